// tavrin-usb: an emulated Tavrin receiver (or another HID device) presented
// to the running kernel as a real USB device. It attaches itself to the
// vhci-hcd host controller through a socket pair and then speaks USB/IP on
// its end: the kernel's USB core enumerates it, usbhid and hidraw bind to
// it, and reports travel as interrupt transfers. Needs root and vhci-hcd;
// the virtual-machine bed (tests/vm) is where it runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "emulator/emulator_options.h"
#include "emulator/hid_device_options.h"
#include "emulator/hid_function.h"
#include "emulator/receiver_model.h"
#include "emulator/usb_device.h"
#include "sdk/sm4_setting.h"

namespace {

// Bad arguments exit with 64, while die() exits with 1, so a calling script can tell a mistake on
// the command line from a failure at run time.
constexpr int EXIT_USAGE = 64;
// Only the first vhci-hcd controller is used. The attach and detach files and the root hub
// directories are all looked up under this path.
constexpr const char* VHCI = "/sys/devices/platform/vhci_hcd.0";

// USB/IP command codes. The kernel sends the two CMD codes, and this program answers them with the
// two RET codes.
constexpr uint32_t CMD_SUBMIT = 1;
constexpr uint32_t CMD_UNLINK = 2;
constexpr uint32_t RET_SUBMIT = 3;
constexpr uint32_t RET_UNLINK = 4;
// Each message in either direction starts with a header of this fixed size, and unused fields stay
// zero. Data, when there is any, follows directly after it.
constexpr size_t HEADER = 48;
constexpr uint32_t DIR_IN = 1;
// Statuses travel as negative Linux errno values. In reply(), -32 becomes 0xFFFFFFE0 and goes out
// as the bytes FF FF FF E0.
constexpr int32_t STALL = -32;       // -EPIPE
constexpr int32_t CANCELLED = -104;  // -ECONNRESET
// Upper bound on the length a submit may name, checked before a buffer of that size is allocated.
// Exactly 1 MiB is still accepted.
constexpr uint32_t MAX_TRANSFER = 1 << 20;

// Ends with the heading of the device kinds, so main() has to print the kind help directly after
// it, and the emulator options after that.
const char* const HELP =
    "用法 / Usage: tavrin-usb [options] [emulator options]\n"
    "\n"
    "把模拟的 Tavrin 接收器作为 USB 设备接到 vhci-hcd (USB/IP), 直到被停止。\n"
    "Attaches an emulated Tavrin receiver to this kernel's vhci-hcd host controller as a\n"
    "full-speed USB HID device (USB/IP over a socket pair) and serves it until SIGINT or\n"
    "SIGTERM; SIGUSR1 unplugs it, SIGUSR2 plugs it in again. Needs root and vhci-hcd.\n"
    "\n"
    "  --port N            vhci 端口 / the host controller's port, 0-based (default 0)\n"
    "  --vid HEX --pid HEX 设备标识 / the device's identifiers (2541, 2547)\n"
    "  --serial TEXT       序列号 / the serial number string (default VX<port>)\n"
    "  --product TEXT      产品名 / the product string, UTF-8 (default Tavrin emulated receiver)\n"
    "  --device KIND       每个给出一个接口 / one interface per use, numbered in order\n"
    "                      (default: one receiver); kinds as below\n"
    "  --unplug-after N    交出 N 个输入报告后拔出 / unplug after N input reports\n"
    "  --socket FD         测试用 / for tests: speak USB/IP on this connected socket instead\n"
    "                      of attaching to vhci-hcd\n"
    "  --help              显示本帮助 / show this help\n"
    "\n"
    "设备种类 / Device kinds:\n";

// What the command line asked for. Connection holds a reference to it and writes to it as well:
// attach() uses up socket, and answerReports() zeroes device.unplugAfter once the limit is
// reached.
struct Options {
    emu::ReceiverSettings settings;
    emu::HidDeviceOptions device;
    emu::UsbIdentity identity;
    std::vector<emu::HidKind> kinds;
    unsigned port = 0;
    bool serialGiven = false;
    int socket = -1;  // --socket: a connected stream socket to serve instead of vhci-hcd
    // Kept apart from socket because attach() sets socket back to -1. This flag goes on telling
    // detach() and main() that no vhci-hcd port is involved.
    bool socketGiven = false;
};

// Header fields are big-endian. Each high byte is widened to uint32_t before its shift, since a
// byte of 0x80 or more shifted by 24 as an int would run into the sign bit.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "tavrin-usb: %s\n", what);
    std::exit(1);
}

// Writes a sysfs attribute in a single write, because each write there is taken as one complete
// command. A short write counts as failure.
bool writeFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The full-speed root hub of the controller (usbN whose speed is 480; the
// other one serves SuperSpeed ports).
std::string highSpeedBus() {
    // Bus numbers depend on which other controllers the machine has, so each possible usbN
    // directory under the controller is tried. The result is the number as text, or an empty
    // string when no hub reports 480.
    for (int bus = 1; bus < 256; ++bus) {
        const std::string dir = std::string(VHCI) + "/usb" + std::to_string(bus);
        FILE* f = std::fopen((dir + "/speed").c_str(), "r");
        if (f == nullptr) continue;
        int speed = 0;
        const bool read = std::fscanf(f, "%d", &speed) == 1;
        std::fclose(f);
        if (read && speed == 480) return std::to_string(bus);
    }
    return "";
}

// A submit the device has not answered yet: interrupt IN transfers wait
// here until the device has a report.
struct Pending {
    uint32_t seqnum;
    uint32_t endpoint;
    uint32_t length;
};

// The device's end of the USB/IP stream. serveOne() reads a command and passes it to the
// UsbDevice, and an interrupt IN that cannot be answered yet waits in pending_ until
// answerReports() finds a report for it. fd_ is -1 while unplugged. One object lives through any
// number of unplugs and replugs, so detach() has to clear whatever belongs to a single plug-in.
class Connection {
public:
    Connection(Options& options, emu::UsbDevice& device) : options_(options), device_(device) {}

    bool attached() const { return fd_ >= 0; }
    long pollingStarts() const { return pollingStarts_; }

    // Call only while detached, since fd_ is overwritten without being closed. A failure here ends
    // the program through die().
    void attach() {
        if (options_.socket >= 0) {
            // A peer of the caller's plays the host controller: nothing to attach.
            fd_ = options_.socket;
            options_.socket = -1;
            std::fprintf(stderr, "tavrin-usb: serving the socket given\n");
            return;
        }
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) die("socketpair failed");
        // The device id has a bus number in its upper half and a device number in its lower half.
        // Port 0 gives 0x10002, or 65538 in the decimal form written below.
        const uint32_t devid = (1u << 16) | (options_.port + 2);
        // Speed 2: full speed.
        const std::string line =
            std::to_string(options_.port) + " " + std::to_string(pair[1]) + " " + std::to_string(devid) + " 2";
        if (!writeFile(std::string(VHCI) + "/attach", line)) {
            const std::string why = std::string("cannot attach to ") + VHCI + "/attach (port " +
                                    std::to_string(options_.port) + "): " + std::strerror(errno);
            die(why.c_str());
        }
        // The kernel took its own reference to this end during the write. If our copy stayed open,
        // read() on the other end would never report that the kernel had closed the connection.
        close(pair[1]);
        fd_ = pair[0];
        std::fprintf(stderr, "tavrin-usb: plugged in at port %u\n", options_.port);
    }

    // Unplugs the device; the kernel then closes its end of the socket.
    void detach() {
        // Makes a second call harmless. main() calls detach() on its way out whether or not the
        // device is still plugged in.
        if (fd_ < 0) return;
        // The result is ignored on purpose: when the kernel has dropped the device by itself, the
        // port may already be free and the write may fail.
        if (!options_.socketGiven) writeFile(std::string(VHCI) + "/detach", std::to_string(options_.port));
        close(fd_);
        fd_ = -1;
        // The waiting sequence numbers belong to the connection just closed. Answering them after
        // a new attach would complete transfers the new connection never submitted.
        pending_.clear();
        // Reports queued for the old plug-in must not show up after the next one. This also puts
        // the device back into the unconfigured state.
        device_.dropPendingReports();
        unplugDue_ = false;
        std::fprintf(stderr, "tavrin-usb: unplugged from port %u\n", options_.port);
    }

    int fd() const { return fd_; }
    // Set by answerReports() when the report limit is reached. main() polls with a 100 ms timeout
    // while it is true, and detaches if the host stays quiet that long.
    bool unplugDue() const { return unplugDue_; }

    // Serves one command of the kernel's. False when the kernel has let
    // the device go (detached from its side).
    bool serveOne() {
        uint8_t h[HEADER];
        // The end of the stream is acceptable only here, between two commands. 0 bytes means the
        // peer has closed, while 1 to 47 bytes is a broken header and fatal.
        const ssize_t got = readExact(h, HEADER, true);
        if (got == 0) return false;
        if (got < static_cast<ssize_t>(HEADER)) die("short header from the kernel");
        // The arrival of another command shows that the host has moved on from the last report.
        // The command is dropped unanswered, and true is returned because detach() has already
        // done what the caller would do on false.
        if (unplugDue_) {
            detach();
            return true;
        }
        const uint32_t command = be32(h);
        const uint32_t seqnum = be32(h + 4);
        const uint32_t direction = be32(h + 12);
        const uint32_t endpoint = be32(h + 16);
        if (command == CMD_UNLINK) {
            // In an unlink the word at offset 20 names the submit to cancel, while seqnum is the
            // unlink's own number.
            unlink(seqnum, be32(h + 20));
            return true;
        }
        if (command != CMD_SUBMIT) {
            char what[64];
            std::snprintf(what, sizeof what, "unknown command 0x%08x from the kernel", command);
            // Fatal, since the stream has no marker to resynchronise on: after an unknown command
            // it is unclear where the next header begins.
            die(what);
        }
        const uint32_t length = be32(h + 24);
        if (length > MAX_TRANSFER) die("transfer longer than the device can take");
        std::vector<uint8_t> data;
        // Only OUT transfers carry data after the header. These bytes must be consumed before
        // anything is answered, even with a stall, or the next header would be read from the
        // middle of them.
        if (direction != DIR_IN && length > 0) {
            data.resize(length);
            if (readExact(data.data(), length, false) != static_cast<ssize_t>(length))
                die("short data from the kernel");
        }
        if (endpoint == 0) {
            // The eight setup bytes keep USB's little-endian order, unlike the rest of the header.
            // Bytes 00 22 at offsets 42 and 43 give the value 0x2200, which asks for descriptor
            // type 0x22, index 0.
            const emu::SetupPacket setup{h[40], h[41], static_cast<uint16_t>(h[42] | h[43] << 8),
                                         static_cast<uint16_t>(h[44] | h[45] << 8),
                                         static_cast<uint16_t>(h[46] | h[47] << 8)};
            // A refused request is still an answered one. reply() returns true, so the connection
            // goes on after a stall.
            if (!device_.control(setup, data)) return reply(seqnum, STALL, nullptr, 0, direction);
            if (direction == DIR_IN) return reply(seqnum, 0, data.data(), data.size(), direction);
            // For OUT the reply reports the full length as taken and carries no data.
            return reply(seqnum, 0, nullptr, length, direction);
        }
        if (direction == DIR_IN) {
            // The header gives a bare endpoint number with a separate direction, while UsbDevice
            // uses addresses with the direction in bit 7: IN on endpoint 1 becomes 0x81.
            const uint8_t address = static_cast<uint8_t>(0x80 | endpoint);
            // An unknown endpoint is stalled at once. Put into pending_, its transfer would wait
            // for a report that can never come.
            if (!device_.isInterruptIn(address)) return reply(seqnum, STALL, nullptr, 0, direction);
            // usbhid keeps one IN transfer going while the node is open; a
            // transfer that arrives when none is pending (the first, or the
            // first after a cancel) is the device's polling being started.
            if (!pendingOn(endpoint) && lastWasCancelled_) ++pollingStarts_;
            lastWasCancelled_ = false;
            pending_.push_back({seqnum, endpoint, length});
            // A report may already be queued from before this transfer arrived. In that case the
            // transfer is completed right away.
            answerReports();
            return true;
        }
        if (!device_.interruptOut(static_cast<uint8_t>(endpoint), data.data(), data.size()))
            return reply(seqnum, STALL, nullptr, 0, direction);
        // The OUT transfer is completed before any report it caused is handed out, so the host
        // sees its request finish before the answer arrives.
        reply(seqnum, 0, nullptr, length, direction);
        answerReports();
        return true;
    }

private:
    // Reads n bytes, waiting at most 5 s for the rest once a command has
    // begun. Returns what was read (0 at a clean end before anything).
    ssize_t readExact(uint8_t* out, size_t n, bool mayEnd) {
        size_t done = 0;
        while (done < n) {
            // With mayEnd set, the first read has no timeout; main() calls in after poll() has
            // signalled the socket. From then on, or at once when mayEnd is false, each wait is
            // limited to 5 s.
            if (done > 0 || !mayEnd) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0) return static_cast<ssize_t>(done);
            }
            const ssize_t r = read(fd_, out + done, n - done);
            if (r < 0 && errno == EINTR) continue;
            // An end of stream or an error returns the count so far. Callers compare it with n, so
            // a message cut off halfway is never taken for a whole one.
            if (r <= 0) return static_cast<ssize_t>(done);
            done += static_cast<size_t>(r);
        }
        return static_cast<ssize_t>(done);
    }

    bool pendingOn(uint32_t endpoint) const {
        for (const Pending& p : pending_)
            if (p.endpoint == endpoint) return true;
        return false;
    }

    // Sends the answer to a submit. It returns true in all cases so that serveOne() can end with
    // "return reply(...)"; a failed send shows up at the next read instead.
    bool reply(uint32_t seqnum, int32_t status, const uint8_t* data, size_t actual, uint32_t direction) {
        std::vector<uint8_t> out(HEADER, 0);
        putBe32(out.data(), RET_SUBMIT);
        putBe32(out.data() + 4, seqnum);
        putBe32(out.data() + 20, static_cast<uint32_t>(status));
        putBe32(out.data() + 24, static_cast<uint32_t>(actual));
        // The actual length above must equal the number of bytes appended here, because the
        // receiver uses it to find the start of the next message.
        if (direction == DIR_IN && data != nullptr) out.insert(out.end(), data, data + actual);
        send(out);
        return true;
    }

    void send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        // A stream socket may take only part of a message. The loop sends the remainder, as a gap
        // would shift all the messages that follow.
        while (done < bytes.size()) {
            const ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;  // the kernel let go; the next read says so
            done += static_cast<size_t>(w);
        }
    }

    // Cancels a waiting submit. If submit 7 waits and unlink 8 names it, 7 is removed without a
    // reply of its own, and 8 is answered with -104. Status 0 means 7 was not waiting, for
    // instance because it had already been answered.
    void unlink(uint32_t seqnum, uint32_t victim) {
        int32_t status = 0;
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->seqnum != victim) continue;
            pending_.erase(it);
            status = CANCELLED;
            lastWasCancelled_ = true;
            break;
        }
        std::vector<uint8_t> out(HEADER, 0);
        putBe32(out.data(), RET_UNLINK);
        putBe32(out.data() + 4, seqnum);
        putBe32(out.data() + 20, static_cast<uint32_t>(status));
        send(out);
    }

    // Hands waiting reports to waiting IN transfers, oldest first.
    void answerReports() {
        for (auto it = pending_.begin(); it != pending_.end() && fd_ >= 0;) {
            const uint8_t address = static_cast<uint8_t>(0x80 | it->endpoint);
            std::vector<uint8_t> report;
            // Nothing queued for this endpoint, so its transfer keeps its place. Later entries are
            // still tried, since another interface may have a report ready.
            if (!device_.takeInterruptIn(address, report)) {
                ++it;
                continue;
            }
            // The host must not receive more than it asked for. The rest of a longer report is
            // discarded and is not kept for the next transfer.
            if (report.size() > it->length) report.resize(it->length);
            // Copied before the erase, which destroys the element. erase() returns the iterator to
            // go on with, as it invalidates those held into a deque.
            const Pending done = *it;
            it = pending_.erase(it);
            reply(done.seqnum, 0, report.data(), report.size(), DIR_IN);
            // Counts only while a limit is set. With a limit of 3, the third report handed over
            // sets unplugDue_. Zeroing the limit makes this happen once per run, so a device
            // plugged in again stays.
            if (options_.device.unplugAfter > 0 && ++delivered_ >= options_.device.unplugAfter) {
                // Unplugged once the host has the report: at its next
                // command (usbhid resubmits at once) or after a short quiet.
                options_.device.unplugAfter = 0;
                unplugDue_ = true;
                return;
            }
        }
    }

    Options& options_;
    emu::UsbDevice& device_;
    // Kept in order of arrival, so an endpoint with several waiting transfers fills the oldest
    // first.
    std::deque<Pending> pending_;
    int fd_ = -1;
    long delivered_ = 0;
    long pollingStarts_ = 0;
    // Starts out true so that the first IN submit counts as a start of polling. A submit that
    // merely follows a completed one finds it false and does not count.
    bool lastWasCancelled_ = true;
    bool unplugDue_ = false;
};

int usage(const char* what, const char* problem) {
    std::fprintf(stderr, "tavrin-usb: %s: %s (tavrin-usb --help)\n", what, problem);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // There is no increment here: each branch advances i by the number of arguments it used, two
    // for an option with a value.
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s\n模拟选项 / Emulator options:\n%s", HELP, emu::HID_KIND_HELP, emu::EMULATOR_OPTIONS_HELP);
            return 0;
        }
        if (arg == "--port" || arg == "--serial" || arg == "--socket" || arg == "--product") {
            if (i + 1 >= argc) return usage(arg.c_str(), "needs a value");
            const char* value = argv[i + 1];
            if (arg == "--serial") {
                options.identity.serial = value;
                options.serialGiven = true;
            } else if (arg == "--product") {
                options.identity.product = value;
            } else {
                char* end = nullptr;
                const unsigned long number = std::strtoul(value, &end, 10);
                // Two checks are needed: "12x" leaves end at the x, while an empty value leaves
                // end at the terminator and passes the first test.
                if (*end != '\0' || *value == '\0') return usage(value, "not a number");
                if (arg == "--port") options.port = static_cast<unsigned>(number);
                if (arg == "--socket") {
                    options.socket = static_cast<int>(number);
                    options.socketGiven = true;
                }
            }
            i += 2;
            continue;
        }
        const char* error = "unknown option";
        // A parser returns the number of arguments it used, or 0 if the option is not one of its
        // own. The emulator parser is asked only after a 0, and error keeps its initial text when
        // neither sets another.
        int used = emu::parseHidDeviceOption(argc, argv, i, options.device, &error);
        if (used == 0) used = emu::parseEmulatorOption(argc, argv, i, options.settings, &error);
        if (used <= 0) return usage(argv[i], error);
        i += used;
    }
    options.identity.vid = options.device.vid;
    options.identity.pid = options.device.pid;
    // A descriptor of the caller's own is one more interface when kinds are
    // named, the only one otherwise.
    std::vector<std::string> kindNames = options.device.kinds;
    // The default receiver is added only when neither a kind nor a descriptor was given, as the
    // device would otherwise get an interface nobody asked for.
    if (kindNames.empty() && options.device.descriptor.empty()) kindNames.push_back("receiver");
    for (const std::string& name : kindNames) {
        emu::HidKind kind;
        kind.name = name;
        kind.reportLen = options.device.reportLen;
        kind.padTo = options.device.padTo;
        if (!emu::buildDescriptor(kind)) return usage(name.c_str(), "unknown device kind");
        options.kinds.push_back(kind);
    }
    if (!options.device.descriptor.empty()) {
        emu::HidKind kind;
        kind.descriptor = options.device.descriptor;
        // No name to look up here, so the result is not checked as it is for the named kinds
        // above.
        emu::buildDescriptor(kind);
        options.kinds.push_back(kind);
    }
    // Set after parsing, when the port is final. Port 3 gives "VX3", so devices on different ports
    // differ in their serial numbers by default.
    if (!options.serialGiven) options.identity.serial = "VX" + std::to_string(options.port);
    if (const char* problem = sm4Setting().problem)
        std::fprintf(stderr, "tavrin-usb: %s is not 32 hex digits; the default is used\n", problem);

    emu::ReceiverModel model(options.settings);
    // UsbDevice stores pointers to the elements of options.kinds. The vector must be complete
    // before this line and must not grow afterwards, or those pointers would dangle.
    emu::UsbDevice device(options.identity, options.kinds, model);
    Connection connection(options, device);

    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&handled, sig);
    // Blocked signals are held for the signalfd instead of interrupting the program or killing it.
    // One that arrives during the attach is kept until the loop below reads it.
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
    // Without this, a write to a socket the peer has closed would kill the process. send() relies
    // on getting an error back instead.
    signal(SIGPIPE, SIG_IGN);

    if (!options.socketGiven) {
        const std::string bus = highSpeedBus();
        if (bus.empty()) die("no vhci-hcd host controller here (modprobe vhci-hcd)");
        connection.attach();
        // Where the kernel puts the device: bus, then the 1-based port.
        std::printf("/sys/bus/usb/devices/%s-%u\n", bus.c_str(), options.port + 1);
        std::fflush(stdout);
    } else {
        connection.attach();
    }

    for (bool running = true; running;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {connection.fd(), POLLIN, 0}};
        // While unplugged only the signals are watched, so SIGUSR2 can still plug the device in.
        // The timeout is infinite unless an unplug is due.
        const int ready = poll(fds, connection.attached() ? 2 : 1, connection.unplugDue() ? 100 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            die("poll failed");
        }
        // Only the 100 ms wait can end with nothing ready: the host sent no further command after
        // the last report, so the unplug happens now.
        if (ready == 0) {
            connection.detach();
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (read(signals, &info, sizeof info) != sizeof info) continue;
            if (info.ssi_signo == SIGUSR1) connection.detach();
            if (info.ssi_signo == SIGUSR2 && !connection.attached()) connection.attach();
            if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) running = false;
            // The handler may have closed or replaced the socket, so the events polled for it are
            // stale. The next round polls again.
            continue;
        }
        // A hang-up or error also goes to serveOne(), whose read then returns nothing and yields
        // false. Commands sent before the hang-up are still read first.
        if (connection.attached() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !connection.serveOne()) {
            // The kernel let the device go on its own (a detach from elsewhere),
            // or the peer given with --socket hung up.
            connection.detach();
            if (options.socketGiven) running = false;
        }
    }
    connection.detach();
    std::fprintf(stderr, "tavrin-usb port %u: %ld requests answered; pairing data %s; polling started %ld times\n",
                 options.port, device.requests(), model.paired() ? "present" : "cleared", connection.pollingStarts());
    return 0;
}
