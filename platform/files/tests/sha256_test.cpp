// SHA-256 against the FIPS 180 test vectors and the system's sha256sum.
#include "platform/files/sha256.h"
#include "platform/files/disc_image.h"
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace disc_test;

namespace {

// Checks one digest through several routes: the context fed in pieces, the one-call buffer helper,
// the two block functions side by side, and a file read back through a disc image. Fixed vectors
// anchor the first two, the sha256sum tool anchors the buffer and disc routes, and the block
// functions are only compared with each other. A context must go through init, then its updates in
// message order, then final, before the 32 raw bytes can be turned into hex.
std::string digest_in_chunks(const std::string& message, size_t chunk)
{
    Sha256Context context;
    sha256_init(&context);
    // The last piece is cut to what remains: 56 bytes in chunks of 3 make 18 full updates and one
    // of 2. An empty message makes no update at all, so final follows init directly.
    for (size_t at = 0; at < message.size(); at += chunk) {
        sha256_update(&context, message.data() + at, std::min(chunk, message.size() - at));
    }
    uint8_t digest[32];
    sha256_final(&context, digest);
    char hex[65];
    sha256_hex(digest, hex);
    return hex;
}

std::string digest_of(const std::string& message)
{
    char hex[65];
    sha256_buffer_hex(message.data(), message.size(), hex);
    return hex;
}

}  // namespace

TEST(Sha256, FipsVectorsInOneStepAndInChunks)
{
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest_of(c.message), c.digest) << c.message.size() << " bytes";
        // Chunks that straddle the 64-byte block in every way.
        for (size_t chunk : {1u, 3u, 63u, 64u, 65u, 1000u}) {
            EXPECT_EQ(digest_in_chunks(c.message, chunk), c.digest) << c.message.size() << " bytes by " << chunk;
        }
    }
}

TEST(Sha256, AcceleratedAndPortableBlocksAgree)
{
    uint32_t probe[8] = {};
    const uint8_t block[64] = {};
    // The return value tells whether the accelerated code ran, so this call serves only as a probe
    // and its output is dropped. Either way the answer has to match sha256_accelerated().
    if (!sha256_blocks_accelerated(probe, block, 1)) {
        EXPECT_FALSE(sha256_accelerated());
        GTEST_SKIP() << "no SHA extensions on this processor";
    }
    EXPECT_TRUE(sha256_accelerated());
    // Runs of 1 to 9 blocks from varied chaining words and data.
    const std::string data = pattern_bytes(64 * 45, 7);
    uint32_t portable[8], accelerated[8];
    // The step adds the finished run's length before blocks grows, so runs start at bytes 0, 64,
    // 192 and so on without overlapping. 1 + 2 + ... + 9 = 45 blocks, exactly the size of data; a
    // higher limit needs a larger buffer.
    for (size_t blocks = 1, at = 0; blocks <= 9; at += 64 * blocks, ++blocks) {
        for (int i = 0; i < 8; ++i) {
            // The multiplier runs from 9 to 80 over all runs, and no two words share one, so a
            // mixed-up word order shows in the result.
            portable[i] = accelerated[i] = 0x9E3779B9u * static_cast<uint32_t>(blocks * 8 + i + 1);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data() + at);
        sha256_blocks_portable(portable, bytes, blocks);
        ASSERT_TRUE(sha256_blocks_accelerated(accelerated, bytes, blocks));
        EXPECT_TRUE(std::equal(portable, portable + 8, accelerated)) << blocks << " blocks";
    }
}

TEST(Sha256, MatchesSha256sumAcrossPaddingLengths)
{
    TempDir dir;
    std::string disc = dir / "disc";
    make_dirs(disc);
    // 55, 56 and 64 bytes modulo 64 take the one- and two-block paddings.
    for (size_t size : {size_t(55), size_t(56), size_t(64), size_t(200000 + 55), size_t(131072 + 1)}) {
        std::string content = pattern_bytes(size, static_cast<uint32_t>(size));
        write_file(disc + "/DATA.BIN", content);
        FILE* pipe = popen(("sha256sum '" + disc + "/DATA.BIN'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        // sha256sum prints 64 hex digits before the file name, and only those are kept.
        std::string expected(line, 64);

        EXPECT_EQ(digest_of(content), expected) << size;
        ImagePtr image = open_image(disc);
        ASSERT_TRUE(image);
        DiscEntryInfo info{};
        ASSERT_TRUE(disc_image_lookup(image.get(), "DATA.BIN", &info));
        char hex[65] = {};
        ASSERT_EQ(disc_file_sha256(image.get(), &info, hex), 0);
        EXPECT_EQ(std::string(hex), expected) << size;
    }
}
