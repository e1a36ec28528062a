/*
 * Checks the SM4 block function against a known example and the CBC functions against OpenSSL,
 * with both sides taking key and IV from sm4Setting so that their outputs can be compared. The
 * remaining tests fix the edge rules: how padding is added, how the plain length is read back, and
 * what happens to partial blocks and null pointers. Where a test needs a block whose padding is
 * not valid, it enciphers with sm4CbcBlocks, which adds none.
 */
#include "sdk/sm4.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "sdk/sm4_setting.h"
#include "support/frames.h"

namespace {

// OpenSSL's SM4-CBC with PKCS #7 padding: an implementation we did not write.
std::vector<uint8_t> opensslSm4Cbc(bool encrypt, const std::vector<uint8_t>& in, bool padding = true) {
    const Sm4Setting& s = sm4Setting();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_sm4_cbc(), nullptr, s.key, s.iv, encrypt ? 1 : 0), 1);
    // Without padding, OpenSSL leaves the pad bytes in the deciphered output, which is how a test
    // can look at them.
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Padding adds at most 16 bytes, so 32 spare ones leave room for both calls. The final call
    // writes behind the n bytes of the first, and the sum of both is the real length.
    std::vector<uint8_t> out(in.size() + 32);
    int n = 0;
    int tail = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

TEST(Sm4, StandardExampleBothWays) {
    const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                             0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    const uint8_t cipher[16] = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
                                0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};
    Sm4Ctx enc;
    sm4InitEncrypt(&enc, key);
    uint8_t block[16];
    sm4Block(enc.sk, key, block);  // the example enciphers the key itself
    EXPECT_EQ(0, std::memcmp(block, cipher, 16));

    // The same sm4Block serves both directions. Only the round keys set up by the init call decide
    // whether it enciphers or deciphers.
    Sm4Ctx dec;
    sm4InitDecrypt(&dec, key);
    sm4Block(dec.sk, block, block);  // in place
    EXPECT_EQ(0, std::memcmp(block, key, 16));
    EXPECT_EQ(enc.mode, 1);
    EXPECT_EQ(dec.mode, 0);
}

TEST(Sm4Cbc, MatchesOpenSslForEveryLengthInAndOutOfPlace) {
    // The lengths cover the empty input and every remainder modulo 16 over several blocks.
    for (uint32_t len = 0; len <= 96; ++len) {
        const std::vector<uint8_t> plain = testsupport::pattern(len, static_cast<uint8_t>(len));
        const std::vector<uint8_t> expected = opensslSm4Cbc(true, plain);

        std::vector<uint8_t> out(len + 16, 0);
        uint32_t outLen = 0;
        EXPECT_EQ(sm4CbcEncrypt(plain.data(), len, out.data(), &outLen), 1);
        // Padding is added even to whole blocks: 15 bytes become 16, but 16 become 32. So len + 16
        // bytes of room are always enough.
        ASSERT_EQ(outLen, (len & ~15u) + 16) << len;
        ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + outLen), expected) << len;

        std::vector<uint8_t> inPlace(len + 16, 0);
        std::copy(plain.begin(), plain.end(), inPlace.begin());
        sm4CbcEncrypt(inPlace.data(), len, inPlace.data(), &outLen);
        inPlace.resize(outLen);
        ASSERT_EQ(inPlace, expected) << "in place " << len;

        // Back again, both ways, compared with OpenSSL's decipherment.
        std::vector<uint8_t> back(outLen, 0);
        // Starts at -1, which is no valid length, so a call that failed to set it would be
        // noticed.
        int32_t plainLen = -1;
        EXPECT_EQ(sm4CbcDecrypt(expected.data(), static_cast<int32_t>(outLen), back.data(), &plainLen), 1);
        ASSERT_EQ(plainLen, static_cast<int32_t>(len));
        ASSERT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + len), opensslSm4Cbc(false, expected));
        sm4CbcDecrypt(inPlace.data(), static_cast<int32_t>(outLen), inPlace.data(), &plainLen);
        ASSERT_EQ(plainLen, static_cast<int32_t>(len));
        ASSERT_EQ(std::vector<uint8_t>(inPlace.begin(), inPlace.begin() + len), plain);
    }
}

// A 15-byte input leaves room for a single pad byte, 0x01, while 16 bytes get a whole extra block
// of 0x10.
TEST(Sm4Cbc, PaddingAndNoChainingAcrossCalls) {
    uint8_t out[48];
    uint32_t outLen = 0;
    const std::vector<uint8_t> fifteen = testsupport::pattern(15);
    sm4CbcEncrypt(fifteen.data(), 15, out, &outLen);
    ASSERT_EQ(outLen, 16u);
    int32_t plainLen = 0;
    uint8_t raw[48];
    // Decipher without looking at padding to see the pad byte itself.
    const std::vector<uint8_t> clear = opensslSm4Cbc(false, std::vector<uint8_t>(out, out + 16), false);
    EXPECT_EQ(clear[15], 0x01);

    const std::vector<uint8_t> sixteen = testsupport::pattern(16);
    sm4CbcEncrypt(sixteen.data(), 16, out, &outLen);
    ASSERT_EQ(outLen, 32u);
    const std::vector<uint8_t> padBlock = opensslSm4Cbc(false, std::vector<uint8_t>(out, out + 32), false);
    EXPECT_EQ(std::vector<uint8_t>(padBlock.begin() + 16, padBlock.end()), std::vector<uint8_t>(16, 0x10));

    // The same input gives the same output a second time, so each call starts from the IV and not
    // from the last block of the call before.
    uint8_t again[48];
    sm4CbcEncrypt(sixteen.data(), 16, again, &outLen);
    EXPECT_EQ(0, std::memcmp(out, again, 32));
    sm4CbcDecrypt(out, 32, raw, &plainLen);
    EXPECT_EQ(plainLen, 16);
}

// Enciphers one block whose plain last byte is `last`, so deciphering it
// shows how the plain length follows from that byte alone.
int32_t plainLengthForLastByte(uint8_t last) {
    uint8_t block[16] = {};
    block[15] = last;
    Sm4Ctx ctx;
    sm4InitEncrypt(&ctx, sm4Setting().key);
    uint8_t chain[16];
    // The IV is copied so that the shared setting stays as it is, whatever the call does with the
    // chain buffer.
    std::memcpy(chain, sm4Setting().iv, 16);
    sm4CbcBlocks(&ctx, 16, chain, block, block);
    int32_t plainLen = -1;
    sm4CbcDecrypt(block, 16, block, &plainLen);
    return plainLen;
}

// The length is 16 minus the last byte and never below 0, so 17 and 0xFF also give 0. The other
// pad bytes are not checked: for 16, the fifteen bytes before it are zeros, yet the whole block
// counts as padding.
TEST(Sm4Cbc, PlainLengthComesFromTheLastByteOnly) {
    EXPECT_EQ(plainLengthForLastByte(0), 16);
    EXPECT_EQ(plainLengthForLastByte(1), 15);
    EXPECT_EQ(plainLengthForLastByte(16), 0);
    EXPECT_EQ(plainLengthForLastByte(17), 0);
    EXPECT_EQ(plainLengthForLastByte(0xFF), 0);
}

TEST(Sm4Cbc, LengthsThatAreNotWholeBlocks) {
    uint8_t data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i);
    // For 20 bytes, not a multiple of 16, the length is still worked out as 20 - 3 = 17, though
    // nothing is deciphered.
    data[19] = 3;
    int32_t plainLen = -1;
    sm4CbcDecrypt(data, 20, data, &plainLen);  // refused: data stays, length from its last byte
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[18], 18);
    EXPECT_EQ(plainLen, 17);
    sm4CbcDecrypt(data, 0, data, &plainLen);
    EXPECT_EQ(plainLen, 0);
    sm4CbcDecrypt(data, -16, data, &plainLen);
    EXPECT_EQ(plainLen, 0);

    Sm4Ctx ctx;
    sm4InitEncrypt(&ctx, sm4Setting().key);
    uint8_t chain[16] = {};
    // A positive partial block is an error, but a negative multiple of 16 is simply nothing to do
    // and gives 0. A null pointer in any place gives -1.
    EXPECT_EQ(sm4CbcBlocks(&ctx, 15, chain, data, data), -1);
    EXPECT_EQ(sm4CbcBlocks(&ctx, -16, chain, data, data), 0);
    EXPECT_EQ(sm4CbcBlocks(nullptr, 16, chain, data, data), -1);
    EXPECT_EQ(sm4CbcBlocks(&ctx, 16, nullptr, data, data), -1);
    EXPECT_EQ(sm4CbcBlocks(&ctx, 16, chain, nullptr, data), -1);
    EXPECT_EQ(sm4CbcBlocks(&ctx, 16, chain, data, nullptr), -1);
}

}  // namespace
