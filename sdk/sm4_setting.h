// The SM4 key and initial chaining value shared with the receiver's firmware.
//
// One setting for the whole process, read once before the first protected
// answer is deciphered, from the environment:
//   VELTRIX_SM4_KEY  32 hexadecimal digits (16 bytes)
//   VELTRIX_SM4_IV   32 hexadecimal digits (16 bytes)
// A variable that is unset keeps the default below; one that is not exactly
// 32 hex digits is rejected as a whole (the default stays) and
// sm4SettingProblem() names it, so a front end can tell the user.
//
// Defaults: key 0123456789ABCDEFFEDCBA9876543210,
//           IV  000102030405060708090A0B0C0D0E0F.
// They only have to match what the receiver (or the emulator) uses; set the
// variables to the values of your receivers' firmware.
#pragma once

#include <cstdint>

struct Sm4Setting {
    uint8_t key[16];
    uint8_t iv[16];
    // Name of the variable that was present but malformed, or null.
    const char* problem;
};

constexpr const char* SM4_KEY_VARIABLE = "VELTRIX_SM4_KEY";
constexpr const char* SM4_IV_VARIABLE = "VELTRIX_SM4_IV";

// The process-wide setting, loaded on first use from the environment.
const Sm4Setting& sm4Setting();

// Builds a setting from a variable lookup (getenv in the process); kept apart
// so the rules can be tested without touching the process-wide value.
using Sm4VariableLookup = const char* (*)(const char* name);
Sm4Setting sm4LoadSetting(Sm4VariableLookup lookup);

// Reads exactly 32 hexadecimal digits into 16 bytes; false otherwise.
bool sm4ParseHex(const char* text, uint8_t out[16]);
