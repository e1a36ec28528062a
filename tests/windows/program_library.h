// Loads a Windows program (an .exe) as a library, so that its exports can be
// called as an outside program calls Veltrix.exe's. The system maps such an
// image without running its start-up code. Wine 8 also leaves the imports of
// a program image unbound and, when the image cannot have its preferred base,
// its base relocations unapplied; Windows does both. Whatever the system left
// undone is done here, from the file on disk, and reported, so a test can say
// which loader did what.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ProgramLibrary {
public:
    explicit ProgramLibrary(const std::string& path);
    ~ProgramLibrary();
    ProgramLibrary(const ProgramLibrary&) = delete;
    ProgramLibrary& operator=(const ProgramLibrary&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    template <class Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    uintptr_t base() const { return reinterpret_cast<uintptr_t>(module_); }
    uintptr_t preferredBase() const { return preferredBase_; }
    // What this loader had to do itself.
    bool relocatedHere() const { return relocatedHere_; }
    int importsBoundHere() const { return importsBoundHere_; }

private:
    const uint8_t* fileAt(DWORD rva, size_t size) const;
    uint8_t* mapped(DWORD rva) const { return reinterpret_cast<uint8_t*>(module_) + rva; }
    void relocate(const IMAGE_DATA_DIRECTORY& relocations);
    void bindImports(const IMAGE_DATA_DIRECTORY& imports);

    HMODULE module_ = nullptr;
    std::vector<uint8_t> file_;
    const IMAGE_SECTION_HEADER* sections_ = nullptr;
    int sectionCount_ = 0;
    DWORD headersSize_ = 0;
    uintptr_t preferredBase_ = 0;
    bool relocatedHere_ = false;
    int importsBoundHere_ = 0;
    std::string error_;
};
