// SM4 block cipher (GB/T 32907-2016) and the CBC wrappers that protect answer
// PDUs. Every wrapper call builds its own context and starts its chaining from
// the fixed initial value, so nothing chains across calls or transactions.
#pragma once

#include <cstdint>

constexpr int SM4_BLOCK = 16;
constexpr int SM4_ROUNDS = 32;

struct Sm4Ctx {
    int32_t mode;  // 1 encrypt, 0 decrypt
    uint32_t sk[SM4_ROUNDS];
};

// Null pointers are ignored.
void sm4InitEncrypt(Sm4Ctx* ctx, const uint8_t key[16]);
void sm4InitDecrypt(Sm4Ctx* ctx, const uint8_t key[16]);

// One 32-round transform; input and output may be the same block.
void sm4Block(const uint32_t sk[SM4_ROUNDS], const uint8_t in[16], uint8_t out[16]);

// CBC over whole blocks, direction from the context. `iv` is read and updated.
// Returns -1 for a null argument or a length that is not a multiple of 16.
int sm4CbcBlocks(const Sm4Ctx* ctx, int32_t length, uint8_t iv[16], const uint8_t* input, uint8_t* output);

// Pads (PKCS #7) and enciphers with the process-wide key and IV. The output
// holds (inLen & ~15) + 16 bytes and may be the input buffer. Returns 1.
int sm4CbcEncrypt(const uint8_t* input, uint32_t inLen, uint8_t* output, uint32_t* outLen);

// Deciphers `inLen` bytes and reports the plain length from the last byte only:
// inLen - last when last <= 16, else 0. A length that is not a whole number of
// blocks leaves the output as it was. Returns 1.
int sm4CbcDecrypt(const uint8_t* input, int32_t inLen, uint8_t* output, int32_t* plainLen);
