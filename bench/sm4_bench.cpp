// SM4-CBC against OpenSSL's EVP sm4-cbc in the same binary: bulk (2048 bytes,
// the largest frame, context made once) and one protected 32-byte answer PDU
// with its key expansion, as the transaction deciphers it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "sdk/sm4.h"
#include "sdk/sm4_setting.h"

namespace {

// Compares two SM4-CBC implementations on equal work. The bulk pair expands the key once and times
// only the blocks, restarting the chaining in each iteration; the PDU pair pays for key setup on
// every call. Ciphertext for the PDU pair comes from sm4CbcEncrypt, so both sides decipher
// identical bytes.
constexpr int BULK = 2048;
const uint8_t KEY[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                         0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const uint8_t IV[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::vector<uint8_t> data(size_t n) {
    std::vector<uint8_t> bytes(n);
    // The multiplier is odd, so 256 successive bytes are all different: 7, 138, then 269 cut to
    // 13.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    return bytes;
}

void ours(benchmark::State& state, bool encrypt) {
    std::vector<uint8_t> in = data(BULK), out(BULK);
    Sm4Ctx ctx;
    encrypt ? sm4InitEncrypt(&ctx, KEY) : sm4InitDecrypt(&ctx, KEY);
    for (auto _ : state) {
        uint8_t chain[16];
        // The chain is passed as a writable buffer, so it is refilled from IV to give each
        // iteration the same start.
        std::memcpy(chain, IV, 16);
        sm4CbcBlocks(&ctx, BULK, chain, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BULK);
}

void openssl(benchmark::State& state, bool encrypt) {
    // EVP_CipherUpdate may write up to one block more than its input, hence the 16 spare bytes.
    std::vector<uint8_t> in = data(BULK), out(BULK + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_sm4_cbc(), nullptr, KEY, IV, encrypt ? 1 : 0);
    // With padding on, decryption would hold back the last block until a final call. Off, all 128
    // blocks come out of the one update, which matches the work in ours().
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int n = 0;
        // The null cipher and key keep the expanded key, and -1 keeps the direction chosen above.
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, IV, -1);  // same key, chaining restarted
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), BULK);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BULK);
}

void BM_Sm4CbcDecrypt2048_Ours(benchmark::State& state) { ours(state, false); }
void BM_Sm4CbcDecrypt2048_OpenSSL(benchmark::State& state) { openssl(state, false); }
void BM_Sm4CbcEncrypt2048_Ours(benchmark::State& state) { ours(state, true); }
void BM_Sm4CbcEncrypt2048_OpenSSL(benchmark::State& state) { openssl(state, true); }

// A protected answer PDU of two blocks (a device-information answer).
void protectedPdu(uint8_t cipher[32]) {
    const uint8_t plain[14] = {0, 0, 10, 0, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint32_t cipherLen = 0;
    // `cipher` needs room for 32 bytes, the length both PDU benchmarks then decipher.
    sm4CbcEncrypt(plain, sizeof plain, cipher, &cipherLen);
}

// One answer PDU: key expanded on every call, as the transaction does.
void BM_Sm4DecryptPdu32_Ours(benchmark::State& state) {
    uint8_t cipher[32];
    protectedPdu(cipher);
    uint8_t out[32];
    for (auto _ : state) {
        int32_t n = 0;
        sm4CbcDecrypt(cipher, 32, out, &n);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Sm4DecryptPdu32_OpenSSL(benchmark::State& state) {
    // sm4CbcEncrypt is given no key, so OpenSSL takes the key and IV from the library's setting.
    const Sm4Setting& setting = sm4Setting();
    uint8_t cipher[32];
    protectedPdu(cipher);
    uint8_t out[48];
    for (auto _ : state) {
        // Made and freed inside the loop so that context and key setup count in every iteration.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, last = 0;
        EVP_DecryptInit_ex(ctx, EVP_sm4_cbc(), nullptr, setting.key, setting.iv);
        EVP_DecryptUpdate(ctx, out, &n, cipher, 32);
        // Padding is on here, so the update releases 16 bytes and keeps the second block; the
        // final call checks its padding and writes what remains behind them.
        EVP_DecryptFinal_ex(ctx, out + n, &last);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_Sm4CbcDecrypt2048_Ours);
BENCHMARK(BM_Sm4CbcDecrypt2048_OpenSSL);
BENCHMARK(BM_Sm4CbcEncrypt2048_Ours);
BENCHMARK(BM_Sm4CbcEncrypt2048_OpenSSL);
BENCHMARK(BM_Sm4DecryptPdu32_Ours);
BENCHMARK(BM_Sm4DecryptPdu32_OpenSSL);

}  // namespace
