#include "sdk/sm4.h"

#include <array>
#include <bit>
#include <cstring>

#include "sdk/sm4_setting.h"

namespace {

constexpr uint8_t SBOX[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05, 0x2b, 0x67, 0x9a,
    0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99, 0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef,
    0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62, 0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80,
    0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6, 0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19,
    0xe6, 0x85, 0x4f, 0xa8, 0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d,
    0x35, 0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87, 0xd4, 0x00,
    0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e, 0xea, 0xbf, 0x8a, 0xd2, 0x40,
    0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1, 0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55,
    0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3, 0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23,
    0xab, 0x0d, 0x53, 0x4e, 0x6f, 0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c,
    0x5b, 0x51, 0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8, 0x0a,
    0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0, 0x89, 0x69, 0x97, 0x4a,
    0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84, 0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d,
    0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};

constexpr uint32_t FK[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

// CK(i) byte j is (4i + j) * 7 mod 256; built at compile time into a constant table.
constexpr std::array<uint32_t, SM4_ROUNDS> makeCk() {
    std::array<uint32_t, SM4_ROUNDS> ck{};
    for (uint32_t i = 0; i < SM4_ROUNDS; ++i) {
        uint32_t word = 0;
        for (uint32_t j = 0; j < 4; ++j) word = (word << 8) | (((4 * i + j) * 7) & 0xff);
        ck[i] = word;
    }
    return ck;
}
constexpr std::array<uint32_t, SM4_ROUNDS> CK = makeCk();

inline uint32_t loadBe(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline void storeBe(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

constexpr uint32_t linearL(uint32_t b) {
    return b ^ std::rotl(b, 2) ^ std::rotl(b, 10) ^ std::rotl(b, 18) ^ std::rotl(b, 24);
}
constexpr uint32_t linearKeyL(uint32_t b) { return b ^ std::rotl(b, 13) ^ std::rotl(b, 23); }

// The S-box and a linear transform folded together, one table per byte
// position: since the transform is linear over XOR, transforming the
// substituted word equals XOR-ing the transforms of its four bytes in place.
// Built at compile time into constant tables.
using FoldedTables = std::array<std::array<uint32_t, 256>, 4>;
constexpr FoldedTables fold(uint32_t (*linear)(uint32_t)) {
    FoldedTables tables{};
    for (int position = 0; position < 4; ++position)
        for (uint32_t x = 0; x < 256; ++x)
            tables[position][x] = linear(static_cast<uint32_t>(SBOX[x]) << (24 - 8 * position));
    return tables;
}
constexpr FoldedTables ROUND_TABLES = fold(linearL);
constexpr FoldedTables KEY_TABLES = fold(linearKeyL);

// The four look-ups are combined as a balanced tree: two levels of XOR after
// the loads rather than three, on the path from round to round.
inline uint32_t folded(const FoldedTables& t, uint32_t x) {
    return (t[0][x >> 24] ^ t[1][(x >> 16) & 0xff]) ^ (t[2][(x >> 8) & 0xff] ^ t[3][x & 0xff]);
}

// Round function T (substitution, then L) and key-expansion function T'
// (substitution, then L').
inline uint32_t roundT(uint32_t x) { return folded(ROUND_TABLES, x); }
inline uint32_t keyT(uint32_t x) { return folded(KEY_TABLES, x); }

void expandKey(const uint8_t key[16], uint32_t sk[SM4_ROUNDS]) {
    uint32_t k[4];
    for (int i = 0; i < 4; ++i) k[i] = loadBe(key + 4 * i) ^ FK[i];
    for (int i = 0; i < SM4_ROUNDS; ++i) {
        const uint32_t next = k[0] ^ keyT(k[1] ^ k[2] ^ k[3] ^ CK[i]);
        sk[i] = next;
        k[0] = k[1];
        k[1] = k[2];
        k[2] = k[3];
        k[3] = next;
    }
}

}  // namespace

void sm4InitEncrypt(Sm4Ctx* ctx, const uint8_t key[16]) {
    if (ctx == nullptr || key == nullptr) return;
    ctx->mode = 1;
    expandKey(key, ctx->sk);
}

void sm4InitDecrypt(Sm4Ctx* ctx, const uint8_t key[16]) {
    if (ctx == nullptr || key == nullptr) return;
    ctx->mode = 0;
    expandKey(key, ctx->sk);
    for (int i = 0; i < SM4_ROUNDS / 2; ++i) {
        const uint32_t t = ctx->sk[i];
        ctx->sk[i] = ctx->sk[SM4_ROUNDS - 1 - i];
        ctx->sk[SM4_ROUNDS - 1 - i] = t;
    }
}

namespace {

// The state of one block: the four words, rotated by naming instead of by
// moving them. Each round's input XOR is split so that only the newest word
// joins it on the path from one round to the next.
struct BlockState {
    uint32_t a, b, c, d;

    void load(const uint8_t* in) {
        a = loadBe(in);
        b = loadBe(in + 4);
        c = loadBe(in + 8);
        d = loadBe(in + 12);
    }
    void store(uint8_t* out) const {
        storeBe(d, out);
        storeBe(c, out + 4);
        storeBe(b, out + 8);
        storeBe(a, out + 12);
    }
    void fourRounds(const uint32_t* sk) {
        a ^= roundT((b ^ c ^ sk[0]) ^ d);
        b ^= roundT((c ^ d ^ sk[1]) ^ a);
        c ^= roundT((d ^ a ^ sk[2]) ^ b);
        d ^= roundT((a ^ b ^ sk[3]) ^ c);
    }
};

// A block's four words in the order the cipher's output holds them, for
// chaining without going through bytes.
struct Words {
    uint32_t w[4];
    void load(const uint8_t* in) {
        for (int i = 0; i < 4; ++i) w[i] = loadBe(in + 4 * i);
    }
};

// Several independent blocks at once (CBC decryption's blocks do not depend
// on one another): their rounds interleave, so the processor overlaps the
// table look-ups of one block with those of the others. Three, measured: with
// four on x86-64 the states no longer fit the registers beside the table
// addresses, and the gain is gone.
constexpr int PARALLEL_BLOCKS = 3;

// CBC-deciphers N consecutive blocks and moves the chaining on. Input and
// output may coincide: the blocks' ciphertext is read whole before any of
// their output is stored.
template <int N>
void decipherBlocks(const uint32_t sk[SM4_ROUNDS], const uint8_t* in, uint8_t* out, Words& chain) {
    BlockState state[N];
    Words cipher[N];
    for (int k = 0; k < N; ++k) {
        state[k].load(in + SM4_BLOCK * k);
        cipher[k].load(in + SM4_BLOCK * k);
    }
    for (int i = 0; i < SM4_ROUNDS; i += 4)
        for (int k = 0; k < N; ++k) state[k].fourRounds(sk + i);
    for (int k = 0; k < N; ++k) {
        const Words& previous = k == 0 ? chain : cipher[k - 1];
        state[k].d ^= previous.w[0];
        state[k].c ^= previous.w[1];
        state[k].b ^= previous.w[2];
        state[k].a ^= previous.w[3];
        state[k].store(out + SM4_BLOCK * k);
    }
    chain = cipher[N - 1];
}

}  // namespace

void sm4Block(const uint32_t sk[SM4_ROUNDS], const uint8_t in[16], uint8_t out[16]) {
    BlockState state;
    state.load(in);
    for (int i = 0; i < SM4_ROUNDS; i += 4) state.fourRounds(sk + i);
    state.store(out);
}

// The chaining stays in words from block to block: a block built from bytes
// just stored would make the processor wait for the stores.
int sm4CbcBlocks(const Sm4Ctx* ctx, int32_t length, uint8_t iv[16], const uint8_t* input, uint8_t* output) {
    if (ctx == nullptr || iv == nullptr || input == nullptr || output == nullptr) return -1;
    if (length % SM4_BLOCK != 0) return -1;
    Words chain;
    chain.load(iv);
    if (ctx->mode == 1) {
        for (int32_t done = 0; done < length; done += SM4_BLOCK) {
            BlockState state;
            state.load(input + done);
            state.a ^= chain.w[0];
            state.b ^= chain.w[1];
            state.c ^= chain.w[2];
            state.d ^= chain.w[3];
            for (int i = 0; i < SM4_ROUNDS; i += 4) state.fourRounds(ctx->sk + i);
            state.store(output + done);
            chain = Words{{state.d, state.c, state.b, state.a}};
        }
    } else {
        int32_t done = 0;
        for (; length - done >= SM4_BLOCK * PARALLEL_BLOCKS; done += SM4_BLOCK * PARALLEL_BLOCKS)
            decipherBlocks<PARALLEL_BLOCKS>(ctx->sk, input + done, output + done, chain);
        for (; done < length; done += SM4_BLOCK) decipherBlocks<1>(ctx->sk, input + done, output + done, chain);
    }
    for (int i = 0; i < 4; ++i) storeBe(chain.w[i], iv + 4 * i);
    return 0;
}

int sm4CbcEncrypt(const uint8_t* input, uint32_t inLen, uint8_t* output, uint32_t* outLen) {
    const Sm4Setting& setting = sm4Setting();
    uint8_t chain[SM4_BLOCK];
    std::memcpy(chain, setting.iv, SM4_BLOCK);
    Sm4Ctx ctx;
    sm4InitEncrypt(&ctx, setting.key);
    const uint32_t full = inLen & ~static_cast<uint32_t>(SM4_BLOCK - 1);
    const uint32_t rest = inLen % SM4_BLOCK;
    if (full != 0) sm4CbcBlocks(&ctx, static_cast<int32_t>(full), chain, input, output);
    uint8_t last[SM4_BLOCK];
    if (rest != 0) std::memcpy(last, input + full, rest);  // before the output overwrites it
    std::memset(last + rest, static_cast<int>(SM4_BLOCK - rest), SM4_BLOCK - rest);
    sm4CbcBlocks(&ctx, SM4_BLOCK, chain, last, output + full);
    if (outLen != nullptr) *outLen = full + SM4_BLOCK;
    return 1;
}

int sm4CbcDecrypt(const uint8_t* input, int32_t inLen, uint8_t* output, int32_t* plainLen) {
    int32_t plain = 0;
    if (inLen > 0) {
        const Sm4Setting& setting = sm4Setting();
        uint8_t chain[SM4_BLOCK];
        std::memcpy(chain, setting.iv, SM4_BLOCK);
        Sm4Ctx ctx;
        sm4InitDecrypt(&ctx, setting.key);
        sm4CbcBlocks(&ctx, inLen, chain, input, output);
        const uint8_t pad = output[inLen - 1];
        plain = pad <= SM4_BLOCK ? inLen - pad : 0;
    }
    if (plainLen != nullptr) *plainLen = plain;
    return 1;
}
