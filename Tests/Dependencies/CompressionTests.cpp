/*
 * Checks that zlib, LZ4 and liblzma behave as expected when called directly. Checksums are
 * compared with known values, while the two codecs compress a repetitive sample block, must shrink
 * it to under a quarter, and must restore it byte for byte. Each codec is also given a spoiled
 * stream, which it has to report as an error.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

namespace
{
// Repetitive enough to compress well, varied enough that a codec returning its
// input unchanged or a truncated copy is caught by the comparison.
std::vector<uint8_t> SampleBlock()
{
    // Each round adds 44 characters and a counter byte, so 200 rounds give 9000 bytes. The counter
    // stops at 199 and never wraps, which keeps the rounds distinct.
    std::vector<uint8_t> block;
    const std::string line = "The archive block holds serialized objects, ";
    for (int i = 0; i < 200; ++i)
    {
        block.insert(block.end(), line.begin(), line.end());
        block.push_back(static_cast<uint8_t>(i));
    }
    return block;
}
}

TEST(ZlibTests, Crc32OfKnownStrings)
{
    const struct { const char* text; uLong crc; } cases[] = {
        {"123456789", 0xCBF43926ul},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339ul},
        {"", 0ul},
    };
    for (const auto& c : cases)
    {
        // Calling with a null buffer yields the starting value, which the next call carries on
        // from. Zero bytes leave it at 0, as the empty case expects.
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(c.text), static_cast<uInt>(strlen(c.text)));
        EXPECT_EQ(crc, c.crc) << c.text;
    }
}

TEST(Lz4Tests, BlockRoundTrip)
{
    const std::vector<uint8_t> input = SampleBlock();
    // LZ4_compressBound gives the worst-case size, so compression can't fail for lack of room.
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(input.size())));
    const int compressedSize = LZ4_compress_default(reinterpret_cast<const char*>(input.data()), compressed.data(),
        static_cast<int>(input.size()), static_cast<int>(compressed.size()));
    ASSERT_GT(compressedSize, 0);
    EXPECT_LT(compressedSize, static_cast<int>(input.size()) / 4);

    std::vector<uint8_t> output(input.size());
    const int decompressedSize = LZ4_decompress_safe(compressed.data(), reinterpret_cast<char*>(output.data()),
        compressedSize, static_cast<int>(output.size()));
    EXPECT_EQ(decompressedSize, static_cast<int>(input.size()));
    EXPECT_EQ(output, input);
}

TEST(Lz4Tests, RefusesTruncatedBlock)
{
    const std::vector<uint8_t> input = SampleBlock();
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(input.size())));
    const int compressedSize = LZ4_compress_default(reinterpret_cast<const char*>(input.data()), compressed.data(),
        static_cast<int>(input.size()), static_cast<int>(compressed.size()));
    // Makes sure that the half passed below still holds at least four bytes, so the refusal is of
    // a cut block and not of empty input.
    ASSERT_GT(compressedSize, 8);
    std::vector<uint8_t> output(input.size());
    EXPECT_LT(LZ4_decompress_safe(compressed.data(), reinterpret_cast<char*>(output.data()), compressedSize / 2,
        static_cast<int>(output.size())), 0);
}

namespace
{
// Runs a raw LZMA1 coder over `input` to the end of its stream.
lzma_ret RunRawLzma1(bool encode, const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    // A raw stream has no header to carry its settings, so encoder and decoder must be given the
    // same options; both get preset 6 here.
    lzma_options_lzma options;
    // lzma_lzma_preset returns true on failure, not on success.
    if (lzma_lzma_preset(&options, 6))
        return LZMA_OPTIONS_ERROR;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret ret = encode ? lzma_raw_encoder(&stream, filters) : lzma_raw_decoder(&stream, filters);
    if (ret != LZMA_OK)
        return ret;
    stream.next_in = input.data();
    stream.avail_in = input.size();
    uint8_t chunk[4096];
    // The whole input is supplied up front, hence LZMA_FINISH from the first call. LZMA_OK means
    // more output is pending: decoding the sample yields 4096 + 4096 + 808 bytes. Any other code,
    // end of stream or error, ends the loop and is returned.
    do
    {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        ret = lzma_code(&stream, LZMA_FINISH);
        // Appends just the filled part of the chunk, which is its size minus the room left over.
        output.insert(output.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
    } while (ret == LZMA_OK);
    lzma_end(&stream);
    return ret;
}
}

TEST(LzmaTests, RawLzma1RoundTrip)
{
    const std::vector<uint8_t> input = SampleBlock();
    std::vector<uint8_t> compressed;
    ASSERT_EQ(RunRawLzma1(true, input, compressed), LZMA_STREAM_END);
    EXPECT_LT(compressed.size(), input.size() / 4);

    std::vector<uint8_t> output;
    ASSERT_EQ(RunRawLzma1(false, compressed, output), LZMA_STREAM_END);
    EXPECT_EQ(output, input);
}

TEST(LzmaTests, RawLzma1RefusesDamagedData)
{
    const std::vector<uint8_t> input = SampleBlock();
    std::vector<uint8_t> compressed;
    ASSERT_EQ(RunRawLzma1(true, input, compressed), LZMA_STREAM_END);
    // The first byte of a raw LZMA1 range-coder stream must be zero.
    compressed[0] = 0xFF;
    std::vector<uint8_t> output;
    EXPECT_EQ(RunRawLzma1(false, compressed, output), LZMA_DATA_ERROR);
}
