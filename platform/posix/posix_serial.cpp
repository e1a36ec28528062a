/*
 * Finds the tty for a COM number in the map directory, opens and locks it, and moves bytes through
 * it with blocking writes and time-limited reads. The handle given out is the file descriptor
 * itself, and an entry in readTimeouts_ is what marks it as an open port, so the port calls look
 * there before touching the descriptor. A caller opens, configures, sets the read limit and then
 * transfers. The map calls are separate: mapOpen takes a sorted snapshot of the directory's names,
 * mapValue reads from it by index and mapClose drops it.
 */
#include "platform/posix/posix_serial.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/last_error.h"

namespace platform {

namespace {

// The number in a name of the form COM<n> (any case), or -1.
long comNumber(const char* name) {
    // The length test comes first so that the three letters and one more character exist before
    // they are read.
    if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(name + 3, &end, 10);
    // The digits must run to the end of the text: COM12 gives 12, while COM and COM3x give -1.
    // COM03 and COM3 both give 3.
    return (end == name + 3 || *end != '\0') ? -1 : number;
}

// The flag tells an unlisted rate from a real one. B0 must not reach the port as a speed, since
// termios takes it as a request to hang up.
speed_t speedFor(int32_t baud, bool* known) {
    struct Rate {
        int32_t baud;
        speed_t speed;
    };
    static const Rate rates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const Rate& r : rates) {
        if (r.baud == baud) {
            *known = true;
            return r.speed;
        }
    }
    *known = false;
    return B0;
}

// The monotonic clock keeps a read's deadline in place when the wall clock is set. 2 s and
// 350000000 ns give 2350.
int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int fdOf(OsHandle port) { return static_cast<int>(port); }

}  // namespace

std::string serialMapDirectory() {
    const char* configured = std::getenv("VELTRIX_SERIAL_MAP");
    return configured != nullptr ? configured : "/dev/veltrix";
}

OsHandle PosixSerial::open(const char* name) {
    // The Windows name ends in COM<n>; find the map entry for the same n.
    const char* com = name;
    // Tries each C as the start of COM<n>. In \\.\COM12 the match leaves com at COM12; without a
    // match com stays at the whole name, which then yields -1.
    for (const char* p = name; *p != '\0'; ++p)
        if (std::toupper(static_cast<unsigned char>(*p)) == 'C' && comNumber(p) >= 0) com = p;
    const long wanted = comNumber(com);
    if (wanted < 0) return INVALID_OS_HANDLE;
    const std::string dir = serialMapDirectory();
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return INVALID_OS_HANDLE;
    std::string path;
    // The first match in directory order wins when two entries read as the same number, such as
    // COM3 and com3.
    while (const dirent* entry = readdir(listing)) {
        if (comNumber(entry->d_name) == wanted) {
            path = dir + "/" + entry->d_name;
            break;
        }
    }
    closedir(listing);
    if (path.empty()) return INVALID_OS_HANDLE;

    // O_NOCTTY stops the port from becoming the process's controlling terminal, and O_CLOEXEC
    // keeps programs started later from inheriting it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        veltrix::noteOsError("open", path.c_str(), errno);
        return INVALID_OS_HANDLE;
    }
    // Exclusive, as a COM port is on Windows: no second opener, ours or another's.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return INVALID_OS_HANDLE;
    }
    const OsHandle handle = static_cast<OsHandle>(fd);
    const std::lock_guard<std::mutex> hold(lock_);
    // This entry makes the port count as open. With the limit at 0, a read returns true with no
    // bytes until setTimeouts raises it.
    readTimeouts_[handle] = 0;
    return handle;
}

// Takes lock_ itself, so it must not be called with lock_ held: std::mutex is not recursive.
bool PosixSerial::isOpen(OsHandle port) {
    const std::lock_guard<std::mutex> hold(lock_);
    return readTimeouts_.count(port) != 0;
}

bool PosixSerial::configure(OsHandle port, int32_t baud) {
    termios settings{};
    if (!isOpen(port) || tcgetattr(fdOf(port), &settings) != 0) return false;
    if (baud <= 0) return false;  // as Windows refuses a baud rate of 0
    // Binary transfer needs the line discipline out of the way; then 8N1 with
    // no flow control. A rate termios has no constant for keeps the port's
    // speed (a pseudo-terminal has none anyway).
    cfmakeraw(&settings);
    // cfmakeraw leaves the stop bits, CRTSCTS, IXOFF and IXANY as the last user set them, so they
    // are cleared here and below.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // cfmakeraw sets VMIN to 1. With both at 0 a read never waits, which leaves the waiting to
    // poll in read().
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    bool known = false;
    const speed_t speed = speedFor(baud, &known);
    if (known) {
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
    }
    return tcsetattr(fdOf(port), TCSANOW, &settings) == 0;
}

void PosixSerial::setTimeouts(OsHandle port, int32_t readTimeoutMs) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = readTimeouts_.find(port);
    // Looks the port up rather than using operator[], which would insert an unknown handle and so
    // make it pass as open.
    if (it != readTimeouts_.end()) it->second = readTimeoutMs;
}

void PosixSerial::purge(OsHandle port) {
    if (isOpen(port)) tcflush(fdOf(port), TCIOFLUSH);
}

bool PosixSerial::write(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written) {
    *written = 0;
    if (!isOpen(port)) return false;
    // A blocking write returns when everything is handed over.
    while (*written < len) {
        // A write may take only part: if 60 of 100 bytes go, the next round sends 40 from data +
        // 60. On failure *written keeps what was already handed over.
        const ssize_t n = ::write(fdOf(port), data + *written, len - *written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        *written += static_cast<uint32_t>(n);
    }
    return true;
}

// Running out of time is not a failure: the result is true and *got tells how many bytes came.
// False means an unknown port, or a hangup or read error before the first byte.
bool PosixSerial::read(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got) {
    *got = 0;
    int32_t timeoutMs = 0;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = readTimeouts_.find(port);
        if (it == readTimeouts_.end()) return false;
        timeoutMs = it->second;
    }
    // One deadline covers the whole call. With a limit of 500 ms and some bytes after 200 ms, the
    // next poll waits at most 300 ms.
    const int64_t deadline = nowMs() + timeoutMs;
    while (*got < len) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) break;
        pollfd waiting{fdOf(port), POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(fdOf(port), buffer + *got, len - *got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return *got > 0;  // the other side went away
        *got += static_cast<uint32_t>(n);
    }
    return true;
}

bool PosixSerial::close(OsHandle port) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // The entry goes before the descriptor is closed. The system may reuse the number at once,
        // and erasing afterwards could remove the entry of a port just opened under it.
        if (readTimeouts_.erase(port) == 0) return false;
    }
    ::close(fdOf(port));
    return true;
}

OsHandle PosixSerial::mapOpen(uint32_t* valueCount, uint32_t* longestName) {
    DIR* listing = opendir(serialMapDirectory().c_str());
    if (listing == nullptr) return NO_OS_HANDLE;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(listing);
    // Directory order means nothing; a sorted one keeps listings repeatable.
    std::sort(names.begin(), names.end());
    size_t longest = 0;
    // The length leaves out the terminator: for COM3 and COM12 it is 5, and mapValue then needs
    // buffers of 6.
    for (const std::string& n : names) longest = std::max(longest, n.size());
    *valueCount = static_cast<uint32_t>(names.size());
    *longestName = static_cast<uint32_t>(longest);
    const std::lock_guard<std::mutex> hold(lock_);
    // Map handles count up on their own and may equal a port's handle, so they are good only for
    // mapValue and mapClose.
    const OsHandle map = nextMap_++;
    maps_[map] = names;
    return map;
}

bool PosixSerial::mapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data,
                           uint32_t dataCapacity, uint32_t* dataSize) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = maps_.find(map);
    if (it == maps_.end() || index >= it->second.size()) return false;
    const std::string& entry = it->second[index];
    // The entry's name plus its terminator stands for the registry value's data.
    if (entry.size() + 1 > nameCapacity || entry.size() + 1 > dataCapacity) return false;
    std::memcpy(name, entry.c_str(), entry.size() + 1);
    std::memcpy(data, entry.c_str(), entry.size() + 1);
    *dataSize = static_cast<uint32_t>(entry.size() + 1);
    return true;
}

void PosixSerial::mapClose(OsHandle map) {
    const std::lock_guard<std::mutex> hold(lock_);
    maps_.erase(map);
}

}  // namespace platform
