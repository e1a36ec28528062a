#include "platform/posix/sysfs_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

SysfsDir::SysfsDir(int at, const char* path) : fd_(openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Below a directory that could not be opened the failure is that one's.
    if (fd_ < 0 && at != -1) note(errno);
}

void SysfsDir::note(int error) const {
    if (error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS || error == EAGAIN ||
        error == EINTR)
        complete_ = false;
}

SysfsDir::~SysfsDir() {
    if (fd_ >= 0) close(fd_);
}

bool SysfsDir::has(const char* name) const {
    if (fd_ < 0) return false;
    if (faccessat(fd_, name, F_OK, 0) == 0) return true;
    note(errno);
    return false;
}

size_t SysfsDir::bytes(const char* name, uint8_t* out, size_t max) const {
    if (fd_ < 0) return 0;
    const int file = openat(fd_, name, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        note(errno);
        return 0;
    }
    size_t got = 0;
    // sysfs hands an attribute over in one read; a short read is its end.
    while (got < max) {
        const size_t want = max - got;
        const ssize_t n = read(file, out + got, want);
        if (n < 0) note(errno);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < want) break;
    }
    close(file);
    return got;
}

std::string SysfsDir::text(const char* name) const {
    uint8_t buffer[4096];  // a sysfs attribute is at most a page
    size_t got = bytes(name, buffer, sizeof buffer);
    while (got > 0 && (buffer[got - 1] == '\n' || buffer[got - 1] == '\r')) --got;
    return std::string(reinterpret_cast<const char*>(buffer), got);
}

long SysfsDir::number(const char* name, int base) const {
    const std::string value = text(name);
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, base);
    return value.empty() || end == value.c_str() ? -1 : n;
}

}  // namespace platform
