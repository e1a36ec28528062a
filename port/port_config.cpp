#include "port/port_config.h"

#include <cctype>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr const char* WORK_SECTION = "SE_CONFIG";
constexpr const char* WORK_FILE = "wystFile.ini";
constexpr uint32_t CURRENT_DIR_CHARS = 512;
// Text values are read into 32-character buffers: at most 31 characters count.
constexpr uint32_t VALUE_CHARS = 32;

// The working configuration's full path; false when the current directory and
// the name do not fit, which then counts as a missing file.
bool workingConfigPath(char* path, uint32_t size) {
    char dir[CURRENT_DIR_CHARS];
    if (!platform::os().currentDirectory(dir, sizeof dir)) return false;
    const size_t dirLen = std::strlen(dir);
    if (dirLen + 1 + std::strlen(WORK_FILE) + 1 > size) return false;
    std::memcpy(path, dir, dirLen);
    path[dirLen] = platform::os().directorySeparator();
    std::strcpy(path + dirLen + 1, WORK_FILE);
    return true;
}

// The working configuration as one group of reads sees it: its path is
// made once (the current directory does not change within the group).
class WorkConfig {
public:
    WorkConfig() : found_(workingConfigPath(path_, sizeof path_)) {}

    void text(const char* key, const char* fallback, char* value) const {
        if (!found_) {
            std::strncpy(value, fallback, VALUE_CHARS - 1);
            value[VALUE_CHARS - 1] = '\0';
            return;
        }
        platform::os().profileString(WORK_SECTION, key, fallback, value, VALUE_CHARS, path_);
    }
    int32_t integer(const char* key, int32_t fallback) const {
        return found_ ? platform::os().profileInt(WORK_SECTION, key, fallback, path_) : fallback;
    }

private:
    char path_[CURRENT_DIR_CHARS];
    bool found_;
};

uint16_t firstHex(const char* text) {
    uint32_t value = 0;
    parseHexNumber(text, &value, nullptr);
    return static_cast<uint16_t>(value);
}

}  // namespace

// The built-in rows; a configuration that names a vendor and a product
// replaces them for the rest of the process.
UsbIdRecord usbIdTable[USB_ID_TABLE_SIZE] = {
    {0x2541, 0x2547, 0}, {0x2541, 0x2548, 0}, {0x2541, 0x2549, 0},
    {0x2541, 0x254A, 0}, {0x2541, 0x2550, 0}, {0x2541, 0x2551, 0},
};

bool parseHexNumber(const char* text, uint32_t* value, const char** end) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
    uint32_t result = 0;
    const char* digits = p;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
        result = result * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (end != nullptr) *end = p;
    if (p == digits) {
        *value = 0;
        return false;
    }
    *value = negative ? 0u - result : result;
    return true;
}

namespace {

void readIniUsbId(const WorkConfig& config, uint32_t* vid, uint32_t* pid) {
    char vidText[VALUE_CHARS];
    char pidText[VALUE_CHARS];
    config.text("qvsWorkVid", "0x2541", vidText);
    config.text("qvsWorkPid", "0x2547", pidText);
    *vid = firstHex(vidText);
    *pid = firstHex(pidText);
}

}  // namespace

void readIniUsbId(uint32_t* vid, uint32_t* pid) { readIniUsbId(WorkConfig{}, vid, pid); }

WorkIds readWorkIds() {
    const WorkConfig config;
    uint32_t vid = 0;
    uint32_t pid = 0;
    readIniUsbId(config, &vid, &pid);
    return WorkIds{static_cast<uint16_t>(vid), static_cast<uint16_t>(pid), config.integer("qvsWorkMi", 0)};
}

void loadUsbIdList() {
    const WorkConfig config;
    char vidText[VALUE_CHARS];
    char pidText[VALUE_CHARS];
    config.text("qvsWorkVid", "", vidText);
    config.text("qvsWorkPid", "", pidText);
    const int32_t configuredMi = config.integer("qvsWorkMi", 0);

    const uint16_t vid = firstHex(vidText);
    uint16_t pid = firstHex(pidText);
    if (vid == 0 || pid == 0) return;  // not a complete pair: the table stays
    const uint16_t mi = static_cast<uint16_t>(configuredMi < 0 ? 0 : configuredMi);

    int rows = 0;
    usbIdTable[rows++] = UsbIdRecord{vid, pid, mi};
    // Each comma adds a row; nothing readable after it repeats the previous
    // product. Rows beyond the table's room are dropped.
    for (const char* comma = std::strchr(pidText, ','); comma != nullptr; comma = std::strchr(comma + 1, ',')) {
        uint32_t next = 0;
        if (parseHexNumber(comma + 1, &next, nullptr)) pid = static_cast<uint16_t>(next);
        if (rows < USB_ID_TABLE_SIZE - 1) usbIdTable[rows++] = UsbIdRecord{vid, pid, mi};
    }
    usbIdTable[rows] = UsbIdRecord{0, 0, 0};
}

std::mutex& usbIdTableLock() {
    static std::mutex lock;
    return lock;
}

bool isReceiverIds(uint16_t vid, uint16_t pid) {
    if (vid == TRY_VID && pid == TRY_PID) return true;
    const std::lock_guard<std::mutex> hold(usbIdTableLock());
    loadUsbIdList();
    for (const UsbIdRecord& row : usbIdTable) {
        if (row.vid == 0) break;
        if (row.vid == vid && row.pid == pid) return true;
    }
    return false;
}

TestConfig readTestConfig() {
    platform::Platform& os = platform::os();
    const char* path = os.testConfigPath();
    TestConfig config{false, 0, 0};
    if (os.profileInt("comm", "use", 0, path) == 0) return config;
    config.serial = true;
    config.port = os.profileInt("comm", "port", 0, path);
    config.baud = os.profileInt("comm", "baud", 0, path);
    return config;
}
