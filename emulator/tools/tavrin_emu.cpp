// tavrin-emu: an emulated Tavrin receiver on a pseudo-terminal, so the real
// serial path (ours on Linux, or a Windows build under Wine) can be tested
// with real OS I/O. It prints the terminal's path, can enter it into a serial
// device map as COM<n>, and answers request frames until it is stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "emulator/emulator_options.h"
#include "emulator/receiver_model.h"
#include "emulator/request_assembler.h"
#include "sdk/sm4_setting.h"

namespace {

// Written by the signal handler and read by the serve loop, hence volatile and sig_atomic_t.
volatile sig_atomic_t stopping = 0;

// Only sets the flag; removing the link and closing the terminal are left to serve() once its loop
// ends.
void onSignal(int) { stopping = 1; }

const char* const HELP =
    "用法 / Usage: tavrin-emu [--map DIR --com N] [--requests N] [emulator options]\n"
    "\n"
    "在伪终端上模拟 Tavrin 接收器, 打印终端路径, 回答请求帧直到被停止。\n"
    "Serves an emulated Tavrin receiver on a pseudo-terminal: prints the terminal's path\n"
    "on the first line of standard output, then answers request frames (ignoring the\n"
    "zero bytes of the serial preamble, as a receiver does) until SIGINT or SIGTERM.\n"
    "\n"
    "  --map DIR      在 DIR 中建立 COM<N> 链接 / enter the terminal into the serial device\n"
    "                 map DIR as COM<N> (a symbolic link, removed on exit)\n"
    "  --com N        COM 端口号 / the COM port number for --map (default 3)\n"
    "  --requests N   回答 N 个请求后退出 / exit after answering N requests\n"
    "  --log          在标准错误上打印每个请求和回复帧 / print every request and answer frame\n"
    "                 on standard error\n"
    "  --help         显示本帮助 / show this help\n"
    "\n"
    "模拟选项 / Emulator options:\n";

struct Options {
    emu::ReceiverSettings settings;
    std::string mapDir;
    int com = 3;
    // -1 means no limit. The parser refuses negative values, and 0 ends the loop before any
    // request is read.
    long requests = -1;
    bool log = false;
};

void logFrame(const char* direction, const uint8_t* frame, size_t len) {
    std::fprintf(stderr, "%s", direction);
    for (size_t i = 0; i < len; ++i) std::fprintf(stderr, "%02X ", frame[i]);
    std::fprintf(stderr, "\n");
}

// Writes all bytes, waiting while the terminal's buffer is full.
bool writeAll(int fd, const uint8_t* data, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd out{fd, POLLOUT, 0};
            // The result is not needed: ready or timed out, the write is simply tried again.
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        // A write may take only part of the data, so the next round continues after the bytes
        // accepted.
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Returns the master side, or -1 on failure, and hands back the slave's path and an open
// descriptor for it. O_NOCTTY keeps the terminal from becoming this process's controlling one.
int openTerminal(std::string& slavePath, int& slaveKeeper) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt, so both come before the open below.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    slavePath = ptsname(master);
    // Holding the slave open keeps the terminal alive between clients and
    // lets us put it in raw mode before anyone uses it.
    slaveKeeper = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slaveKeeper < 0) return -1;
    termios raw{};
    tcgetattr(slaveKeeper, &raw);
    // Raw mode passes bytes such as 0x03 or 0x0A through unchanged. It also turns off echo, which
    // would send written answers back to the master as if they were requests.
    cfmakeraw(&raw);
    tcsetattr(slaveKeeper, TCSANOW, &raw);
    return master;
}

int serve(const Options& options) {
    std::string slavePath;
    int slaveKeeper = -1;
    const int master = openTerminal(slavePath, slaveKeeper);
    if (master < 0) {
        std::perror("tavrin-emu: pseudo-terminal");
        return 1;
    }
    std::string link;
    if (!options.mapDir.empty()) {
        link = options.mapDir + "/COM" + std::to_string(options.com);
        // A link left by an earlier run would make symlink fail. The result is ignored because
        // usually there is nothing to remove.
        unlink(link.c_str());
        if (symlink(slavePath.c_str(), link.c_str()) != 0) {
            std::perror("tavrin-emu: serial device map");
            return 1;
        }
    }
    std::printf("%s\n", slavePath.c_str());
    if (!link.empty()) std::printf("COM%d -> %s\n", options.com, link.c_str());
    // Standard output is fully buffered into a pipe, so without the flush a script waiting for the
    // path would not see it. The link already exists at this point.
    std::fflush(stdout);

    emu::ReceiverModel model(options.settings);
    emu::RequestAssembler assembler;
    long answered = 0;
    int status = 0;
    // Both conditions are looked at between reads, so the frames completed by one read are all
    // handled before the loop ends.
    while (!stopping && (options.requests < 0 || answered < options.requests)) {
        pollfd in{master, POLLIN, 0};
        // A signal ends the wait early; the 200 ms timeout covers one that arrives just before
        // poll starts.
        if (poll(&in, 1, 200) <= 0) continue;
        uint8_t bytes[4096];
        const ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0) continue;  // no client at the moment
        for (ssize_t i = 0; i < n; ++i) {
            if (!assembler.push(bytes[i])) continue;
            if (options.log) logFrame("  -> ", assembler.frame(), assembler.frameLen());
            model.receiveRequest(assembler.frame(), assembler.frameLen());
            // Counts each assembled frame, even one the model drops or leaves unanswered, so a
            // limit set with --requests is also reached under the Silence fault.
            ++answered;
            uint8_t answer[emu::FRAME_MAX];
            // One request can queue up to four answers with ForeignSeq, so the queue is emptied
            // before the next frame is handled.
            for (size_t len; (len = model.takeAnswer(answer, sizeof answer)) > 0;) {
                if (options.log) logFrame("  <- ", answer, len);
                // A failed write shows up in the exit status but does not stop the serving.
                if (!writeAll(master, answer, len)) status = 1;
            }
        }
    }
    // Let the last answer drain to the client before the terminal goes away.
    tcdrain(master);
    // Draining does not prove that the client has read the bytes, so it gets another 0.2 seconds.
    usleep(200000);
    if (!link.empty()) unlink(link.c_str());
    close(slaveKeeper);
    close(master);
    std::fprintf(stderr, "tavrin-emu: %ld requests answered; pairing data %s\n", answered,
                 model.paired() ? "present" : "cleared");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        if (arg == "--log") {
            options.log = true;
            ++i;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", HELP, emu::EMULATOR_OPTIONS_HELP);
            return 0;
        }
        // Without a value after it, the option falls through to the emulator option parser below.
        if ((arg == "--map" || arg == "--com" || arg == "--requests") && i + 1 < argc) {
            const std::string value = argv[i + 1];
            if (arg == "--map") {
                options.mapDir = value;
            } else {
                char* end = nullptr;
                const long number = std::strtol(value.c_str(), &end, 10);
                // Trailing text such as "3x" is refused. Ports start at 1 and request counts at 0;
                // the shared upper limit of 255000 keeps the cast to int below in range.
                if (*end != '\0' || number < (arg == "--com" ? 1 : 0) || number > 255 * 1000) {
                    std::fprintf(stderr, "tavrin-emu: %s takes a number\n", arg.c_str());
                    return 64;
                }
                if (arg == "--com")
                    options.com = static_cast<int>(number);
                else
                    options.requests = number;
            }
            i += 2;
            continue;
        }
        const char* error = "unknown option";
        // The parser returns how many arguments it took; at 0 or below the run ends with the text
        // in error.
        const int used = emu::parseEmulatorOption(argc, argv, i, options.settings, &error);
        if (used <= 0) {
            std::fprintf(stderr, "tavrin-emu: %s: %s (tavrin-emu --help)\n", argv[i], error);
            return 64;
        }
        i += used;
    }
    if (const char* problem = sm4Setting().problem) {
        std::fprintf(stderr, "tavrin-emu: %s is not 32 hex digits; the default is used\n", problem);
    }
    // Installed before serve() creates the link, so that stopping the program goes through the
    // cleanup that removes it.
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    return serve(options);
}
