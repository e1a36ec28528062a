// The profile-file reader and the configuration readers over it, with the
// input as the file's contents. Checked: texts are terminated within the
// buffer and their reported length is theirs; the identifier table stays
// terminated by a row with vendor 0.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/posix/profile_file.h"
#include "platform/sim/sim_platform.h"
#include "port/port_config.h"

namespace {

// One directory for the process; the files in it are rewritten per input,
// and it goes when the process ends.
std::string dir;

void removeDirectory() {
    for (const char* name : {"/wystFile.ini", "/dunmarcommtest.ini"}) std::remove((dir + name).c_str());
    rmdir(dir.c_str());
}

const std::string& directory() {
    if (dir.empty()) {
        char pattern[] = "/tmp/veltrix-fuzz-XXXXXX";
        dir = mkdtemp(pattern);
        std::atexit(removeDirectory);
    }
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(16);
    const std::string key = in.ConsumeRandomLengthString(16);
    const uint32_t room = in.ConsumeIntegralInRange<uint32_t>(1, 64);
    const std::string contents = in.ConsumeRemainingBytesAsString();
    for (const char* name : {"/wystFile.ini", "/dunmarcommtest.ini"}) {
        FILE* file = std::fopen((directory() + name).c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
    const std::string path = directory() + "/wystFile.ini";

    std::string out(room, '#');
    const uint32_t n =
        platform::profileFileString(section.c_str(), key.c_str(), "fallback", out.data(), room, path.c_str());
    FUZZ_CHECK(n < room && std::strlen(out.c_str()) == n);
    platform::profileFileInt(section.c_str(), key.c_str(), 7, path.c_str());

    platform::sim::SimPlatform machine;
    machine.setCurrentDirectory(directory());
    machine.setTestConfigPath(directory() + "/dunmarcommtest.ini");
    platform::setPlatform(&machine);
    readWorkIds();
    readTestConfig();
    loadUsbIdList();
    bool terminated = false;
    for (const UsbIdRecord& row : usbIdTable) terminated = terminated || row.vid == 0;
    FUZZ_CHECK(terminated);
    platform::setPlatform(nullptr);
    return 0;
}
