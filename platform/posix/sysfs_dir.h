// A sysfs directory held open, its attributes read relative to it: one
// open, read and close per attribute, with no path looked up from the root
// again. The attributes' formats are the kernel's: text ending in a newline
// (which is dropped), numbers in the base the attribute documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SysfsDir {
public:
    // `path` relative to `at` (a SysfsDir's descriptor, or AT_FDCWD);
    // symbolic links are followed, ".." leads to the real parent.
    SysfsDir(int at, const char* path);
    ~SysfsDir();
    SysfsDir(const SysfsDir&) = delete;
    SysfsDir& operator=(const SysfsDir&) = delete;

    bool open() const { return fd_ >= 0; }
    // False once an open or read here failed for want of a resource (no
    // descriptor or memory left) rather than because the entry is not there:
    // what was read then is not the device's truth, and must not be kept.
    bool complete() const { return complete_; }
    int fd() const { return fd_; }
    bool has(const char* name) const;
    // The attribute's text without its trailing newline; "" when missing.
    std::string text(const char* name) const;
    // -1 when missing or not a number.
    long number(const char* name, int base) const;
    // A binary attribute, up to `max` bytes; how many were read.
    size_t bytes(const char* name, uint8_t* out, size_t max) const;

private:
    void note(int error) const;

    int fd_;
    mutable bool complete_ = true;
};

}  // namespace platform
