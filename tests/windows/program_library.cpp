/*
 * Loads a program image with LoadLibraryA, after checking its headers in a copy read from disk,
 * and then finishes what the system left undone: base relocations first, import address tables
 * second. The constructor runs all of it in order, and the first failure writes error_, which ok()
 * tests and which stops the later steps. The bytes in file_ serve as the reference: fileAt finds
 * what the disk holds for an image address, mapped gives the live place, and comparing the two
 * shows whether the system did the work. sections_ points into file_, so file_ must stay unchanged
 * after the constructor fills it.
 */
#include "program_library.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Makes [at, at + size) writable for the duration of one fix-up.
class Writable {
public:
    // Protection changes by whole pages, so neighbours of the range become writable too; execute
    // access stays on so that code sharing a page can still run.
    Writable(void* at, size_t size) : at_(at), size_(size) {
        ok_ = VirtualProtect(at_, size_, PAGE_EXECUTE_READWRITE, &old_) != FALSE;
    }
    ~Writable() {
        DWORD ignored = 0;
        // old_ holds the former protection only if the first call succeeded. VirtualProtect fails
        // without a place for the old value, hence the unused variable.
        if (ok_) VirtualProtect(at_, size_, old_, &ignored);
    }
    bool ok() const { return ok_; }

private:
    void* at_;
    size_t size_;
    DWORD old_ = 0;
    bool ok_ = false;
};

}  // namespace

ProgramLibrary::ProgramLibrary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the vector empty, so the size test below catches it
    // along with one that is too short.
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file_.size() < sizeof(IMAGE_DOS_HEADER)) {
        error_ = "cannot read " + path;
        return;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file_.data());
    // e_lfanew is signed: zero and negative values are refused before the cast, which would turn a
    // negative one into a huge offset.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
        file_.size() < static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS)) {
        error_ = path + " is not a program image";
        return;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(file_.data() + dos->e_lfanew);
    // The image must be of this process's own kind (IMAGE_NT_HEADERS is the
    // 32-bit or the 64-bit form, as this program is built).
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
        error_ = path + " is not a program image of this architecture";
        return;
    }
    sections_ = IMAGE_FIRST_SECTION(nt);
    sectionCount_ = nt->FileHeader.NumberOfSections;
    // The count comes from the file itself, so the table's end is checked before fileAt walks it.
    if (reinterpret_cast<const uint8_t*>(sections_ + sectionCount_) > file_.data() + file_.size()) {
        error_ = path + ": section table cut short";
        return;
    }
    headersSize_ = nt->OptionalHeader.SizeOfHeaders;
    preferredBase_ = static_cast<uintptr_t>(nt->OptionalHeader.ImageBase);
    const IMAGE_DATA_DIRECTORY relocations = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    const IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    module_ = LoadLibraryA(path.c_str());
    if (module_ == nullptr) {
        error_ = "LoadLibraryA failed with error " + std::to_string(GetLastError());
        return;
    }
    if (base() != preferredBase_) relocate(relocations);
    if (ok()) bindImports(imports);
}

ProgramLibrary::~ProgramLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}

// Turns an image address into a pointer into file_. With a section at 0x1000 whose raw data starts
// at file offset 0x400, rva 0x1010 gives offset 0x410. The result is null when the range is not
// wholly backed by one section's raw data, as in a zero-filled tail.
const uint8_t* ProgramLibrary::fileAt(DWORD rva, size_t size) const {
    // Headers are mapped at the offsets they have in the file, so no translation is needed.
    if (rva < headersSize_) return rva + size <= file_.size() ? file_.data() + rva : nullptr;
    for (int i = 0; i < sectionCount_; ++i) {
        const IMAGE_SECTION_HEADER& s = sections_[i];
        if (rva >= s.VirtualAddress && rva + size <= s.VirtualAddress + s.SizeOfRawData) {
            const size_t offset = s.PointerToRawData + (rva - s.VirtualAddress);
            return offset + size <= file_.size() ? file_.data() + offset : nullptr;
        }
    }
    return nullptr;
}

// The relocations were applied when a relocated slot no longer holds what the
// file holds there.
void ProgramLibrary::relocate(const IMAGE_DATA_DIRECTORY& relocations) {
    if (relocations.Size == 0) {
        error_ = "the image was moved and carries no relocations";
        return;
    }
#ifdef _WIN64
    constexpr int SLOT_TYPE = IMAGE_REL_BASED_DIR64;
#else
    constexpr int SLOT_TYPE = IMAGE_REL_BASED_HIGHLOW;
#endif
    // Unsigned wrap-around makes a move downwards work too: from 0x400000 to 0x350000, a stored
    // 0x401000 plus delta gives 0x351000.
    const uintptr_t delta = base() - preferredBase_;
    bool checked = false;
    DWORD offset = 0;
    while (ok() && offset + sizeof(IMAGE_BASE_RELOCATION) <= relocations.Size) {
        const auto* block = reinterpret_cast<const IMAGE_BASE_RELOCATION*>(mapped(relocations.VirtualAddress + offset));
        // A smaller size would make the count below wrap around, and a zero size would never
        // advance the loop.
        if (block->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION)) break;
        const auto* entries = reinterpret_cast<const WORD*>(block + 1);
        const size_t count = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(WORD);
        for (size_t i = 0; i < count; ++i) {
            // The top four bits are the type, the low twelve the offset in the block's page:
            // 0xA010 is type 10 at offset 0x010.
            const int type = entries[i] >> 12;
            if (type == IMAGE_REL_BASED_ABSOLUTE) continue;  // padding
            if (type != SLOT_TYPE) {
                error_ = "relocation of unexpected type " + std::to_string(type);
                return;
            }
            const DWORD rva = block->VirtualAddress + (entries[i] & 0x0FFF);
            const uint8_t* original = fileAt(rva, sizeof(uintptr_t));
            if (original == nullptr) {
                error_ = "relocated slot outside the file";
                return;
            }
            uintptr_t value = 0;
            std::memcpy(&value, original, sizeof value);
            // The first slot decides for the whole image; the slots after it are rewritten without
            // comparison.
            if (!checked) {
                uintptr_t now = 0;
                std::memcpy(&now, mapped(rva), sizeof now);
                if (now == value + delta) return;  // the system did it
                if (now != value) {
                    error_ = "a relocated slot holds neither the file's value nor the moved one";
                    return;
                }
                checked = true;
                relocatedHere_ = true;
            }
            Writable writable(mapped(rva), sizeof value);
            if (!writable.ok()) {
                error_ = "VirtualProtect failed";
                return;
            }
            value += delta;
            std::memcpy(mapped(rva), &value, sizeof value);
        }
        offset += block->SizeOfBlock;
    }
}

// A module's imports are bound when its first address-table slot no longer
// holds what the file holds there (the name's address within the image).
void ProgramLibrary::bindImports(const IMAGE_DATA_DIRECTORY& imports) {
    if (imports.Size == 0) return;
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(mapped(imports.VirtualAddress));
         module->Name != 0; ++module) {
        const char* name = reinterpret_cast<const char*>(mapped(module->Name));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(mapped(module->FirstThunk));
        const auto* fileSlots =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(fileAt(module->FirstThunk, sizeof(IMAGE_THUNK_DATA)));
        if (fileSlots == nullptr) {
            error_ = std::string("address table of ") + name + " outside the file";
            return;
        }
        if (slots->u1.Function != fileSlots->u1.Function) continue;  // bound by the system
        HMODULE dll = LoadLibraryA(name);
        if (dll == nullptr) {
            error_ = std::string("cannot load ") + name;
            return;
        }
        // The lookup table names what each slot wants; it stays as in the file.
        const auto* wanted = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            mapped(module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk));
        size_t count = 0;
        while (wanted[count].u1.AddressOfData != 0) ++count;
        Writable writable(slots, count * sizeof *slots);
        if (!writable.ok()) {
            error_ = "VirtualProtect failed";
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const bool byOrdinal = IMAGE_SNAP_BY_ORDINAL(wanted[i].u1.Ordinal);
            // GetProcAddress takes an ordinal as a small number in place of the name pointer, so
            // in that case this is no string and must not be printed.
            const char* what =
                byOrdinal ? reinterpret_cast<const char*>(static_cast<uintptr_t>(IMAGE_ORDINAL(wanted[i].u1.Ordinal)))
                          : reinterpret_cast<const char*>(
                                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(mapped(wanted[i].u1.AddressOfData))->Name);
            FARPROC address = GetProcAddress(dll, what);
            if (address == nullptr) {
                error_ = std::string(name) + " lacks " + (byOrdinal ? "an ordinal" : what);
                return;
            }
            // Without a separate lookup table, wanted and slots are the same memory: entry i must
            // be read before this write, and the count taken before the loop.
            slots[i].u1.Function = reinterpret_cast<uintptr_t>(address);
        }
        // Counts whole tables, one per import descriptor, not single functions.
        ++importsBoundHere_;
    }
}
