/*
 * Turns command-line words into ReceiverSettings, one option per call. The caller moves on by the
 * returned count: 1 for a bare switch, 2 for an option with a value. Options with values go
 * through readNumber or readWithCommand, which refuse missing or malformed text. After -1 the
 * settings may already be partly changed, so they should not be used.
 */
#include "emulator/emulator_options.h"

#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

struct FaultName {
    const char* name;
    Fault fault;
};

// Searched in order by exact name. A new fault needs its name here and in EMULATOR_OPTIONS_HELP.
constexpr FaultName FAULTS[] = {
    {"foreign-seq", Fault::ForeignSeq},    {"bad-lrc", Fault::BadLrc},
    {"bad-tail", Fault::BadTail},          {"mod2", Fault::Mod2},
    {"short-pdu", Fault::ShortPdu},        {"wrong-echo", Fault::WrongEcho},
    {"reply-9", Fault::ReplyLen9},         {"reply-11", Fault::ReplyLen11},
    {"oversize", Fault::OversizeReply},    {"length-beyond-pdu", Fault::LengthBeyondPdu},
    {"silence", Fault::Silence},           {"bad-padding", Fault::BadPadding},
    {"unaligned", Fault::UnalignedCipher},
};

// A number in the given base that fills the whole text and lies in [0, max].
bool readNumber(const char* text, int base, unsigned long max, unsigned long* value) {
    // Catches an option given last without its value, and empty text, which strtoul would
    // otherwise turn into 0 with nothing left over.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    *value = std::strtoul(text, &end, base);
    // Stopping before the end means stray characters. Too large a number, or \"-1\", becomes a
    // huge value and fails the range test.
    return *end == '\0' && *value <= max;
}

// "VALUE" or "VALUE:CMD", the command byte in hex (0x20..0xFF).
bool readWithCommand(const char* text, char* value, size_t valueSize, uint8_t* command) {
    const char* colon = std::strchr(text, ':');
    const size_t length = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
    // The name must leave room for its terminating zero: at most 31 characters in the 32-byte
    // buffer used below.
    if (length == 0 || length >= valueSize) return false;
    std::memcpy(value, text, length);
    value[length] = '\0';
    *command = 0;
    // Without a colon the command stays 0, which cannot be mistaken for a given one because those
    // start at 0x20.
    if (colon == nullptr) return true;
    unsigned long cmd = 0;
    // A second colon fails here too: in \"mod2:20:21\" the number would be \"20:21\", and strtoul
    // stops at the colon.
    if (!readNumber(colon + 1, 16, 0xFF, &cmd) || cmd < 0x20) return false;
    *command = static_cast<uint8_t>(cmd);
    return true;
}

}  // namespace

const char* const EMULATOR_OPTIONS_HELP =
    "  --kind N            设备信息回复的类型字节 (0 = 接收器) / device kind byte of the\n"
    "                      device-information answer (0 = receiver); default 0\n"
    "  --mouse-on          配对鼠标已打开 / a paired mouse is switched on\n"
    "  --unpaired          没有配对数据 / the receiver holds no pairing data\n"
    "  --protect           回复用 SM4-CBC 加密 / answers protected with SM4-CBC (mod 1)\n"
    "  --status WORD[:CMD] 以十六进制状态字回复 (只对命令 CMD) / answer with this hex status\n"
    "                      word instead of carrying the command out (only chip byte CMD)\n"
    "  --fault NAME[:CMD]  注入故障 (只对命令 CMD) / scripted fault (only for chip byte CMD):\n"
    "                      foreign-seq, bad-lrc, bad-tail, mod2, short-pdu, wrong-echo,\n"
    "                      reply-9, reply-11, oversize, length-beyond-pdu, silence,\n"
    "                      bad-padding, unaligned\n"
    "  --foreign N         foreign-seq 时先发 N 个错序号回复 / foreign answers first (1..3)\n";

int parseEmulatorOption(int argc, char** argv, int index, ReceiverSettings& settings, const char** error) {
    const char* option = argv[index];
    const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
    unsigned long number = 0;
    char text[32];
    if (std::strcmp(option, "--mouse-on") == 0) {
        settings.mouseOn = true;
        return 1;
    }
    if (std::strcmp(option, "--unpaired") == 0) {
        settings.paired = false;
        return 1;
    }
    if (std::strcmp(option, "--protect") == 0) {
        settings.protectAnswers = true;
        return 1;
    }
    if (std::strcmp(option, "--kind") == 0) {
        // Base 0 accepts C notation, so 16, 0x10 and 020 all give 16.
        if (!readNumber(value, 0, 0xFF, &number)) {
            *error = "--kind takes a number from 0 to 255";
            return -1;
        }
        settings.deviceKind = static_cast<uint8_t>(number);
        return 2;
    }
    if (std::strcmp(option, "--foreign") == 0) {
        if (!readNumber(value, 10, 3, &number) || number == 0) {
            *error = "--foreign takes a count from 1 to 3";
            return -1;
        }
        // The count also selects the fault. A later --fault replaces the fault but leaves this
        // count in place.
        settings.fault = Fault::ForeignSeq;
        settings.faultCount = static_cast<int>(number);
        return 2;
    }
    if (std::strcmp(option, "--status") == 0) {
        // The command is stored before the word is checked: \"0:20\" sets statusCmd to 0x20 and is
        // then refused, with forcedStatus untouched.
        if (value == nullptr || !readWithCommand(value, text, sizeof text, &settings.statusCmd) ||
            !readNumber(text, 16, 0xFFFF, &number) || number == 0) {
            *error = "--status takes a non-zero hex status word, optionally :CMD";
            return -1;
        }
        settings.forcedStatus = static_cast<uint16_t>(number);
        return 2;
    }
    if (std::strcmp(option, "--fault") == 0) {
        // A missing value, a bad command and an unknown name all fall through to the one error
        // below.
        if (value != nullptr && readWithCommand(value, text, sizeof text, &settings.faultCmd)) {
            for (const FaultName& f : FAULTS) {
                if (std::strcmp(text, f.name) == 0) {
                    settings.fault = f.fault;
                    return 2;
                }
            }
        }
        *error = "--fault takes a fault name, optionally :CMD (see --help)";
        return -1;
    }
    // Not an emulator option; the caller may try it against its other options.
    return 0;
}

}  // namespace emu
