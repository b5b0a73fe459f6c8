/*
 * Checks the LZ4 and LZMA wrappers: which type numbers the factories accept, output bounds, round
 * trips, refusals, and decoding in one call or piece by piece. Sizes are in-out values: the caller
 * passes the source length and the output capacity, and gets back the bytes consumed and produced.
 * Piecewise decoding needs a state from CreateStreamState, which goes through each
 * DecompressStream call and ends in ReleaseStreamState.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Files/Lz4Compressor.h"
#include "Runtime/Files/LzmaDecompressor.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

TEST(CompressorTest, FactoriesMapTypesToWrappers)
{
    for (int type = 0; type < 6; ++type)
    {
        ICompressor* compressor = CreateCompressor(type, kMemFile);
        EXPECT_EQ(type == 2, compressor != nullptr) << type;
        // The pointer is null for five of the six types, so destroying null has to be accepted.
        DestroyCompressor(compressor, kMemFile);
        IDecompressor* decompressor = CreateDecompressor(type, kMemFile);
        EXPECT_EQ(type >= 1 && type <= 3, decompressor != nullptr) << type;
        if (decompressor != nullptr)
        {
            // The decompressor made for type 3 reports type 2, so the reported type can differ
            // from the one asked for.
            EXPECT_EQ(type == 1 ? 1 : 2, decompressor->GetCompressionType());
        }
        DestroyDecompressor(decompressor, kMemFile);
    }
}

TEST(CompressorTest, Lz4CompressBound)
{
    Lz4Compressor compressor;
    const struct
    {
        uint32_t size;
        // The bound is size + size / 255 + 16, so 255 gives 255 + 1 + 16 = 272. 2113929216 is the
        // largest input LZ4 takes; one byte more gives 0, which means that there is no bound.
        uint32_t bound;
    } rows[] = {{0, 16}, {255, 272}, {2113929216u, 2122219150u}, {2113929217u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(row.bound, compressor.GetCompressBound(row.size)) << row.size;
}

TEST(CompressorTest, Lz4RoundTripAndRefusals)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    std::string data = FixtureBytes(10000, 7);
    std::string packed(compressor.GetCompressBound((uint32_t)data.size()), '\0');
    // Goes in as the capacity and comes back as the compressed length. The decoder needs that
    // length, because packed keeps its larger allocation.
    uint32_t packedSize = (uint32_t)packed.size();
    ASSERT_TRUE(compressor.Compress(data.data(), (uint32_t)data.size(), packed.data(), &packedSize, 9));
    std::string out(data.size(), '\0');
    uint32_t sourceSize = packedSize;
    uint32_t produced = (uint32_t)out.size();
    ASSERT_TRUE(decompressor.Decompress(packed.data(), &sourceSize, out.data(), &produced));
    EXPECT_EQ(packedSize, sourceSize);
    EXPECT_EQ(data.size(), produced);
    EXPECT_EQ(data, out);

    uint32_t tooSmall = 10;
    EXPECT_FALSE(compressor.Compress(data.data(), (uint32_t)data.size(), packed.data(), &tooSmall, 1));
    // A failed compression sets the size to 0, so the capacity can't be mistaken for a result
    // length.
    EXPECT_EQ(0u, tooSmall);
    uint32_t capacity = (uint32_t)packed.size();
    // The claimed length is above LZ4's input limit. The refusal has to come before any reading,
    // since data holds just 10000 bytes.
    EXPECT_FALSE(compressor.Compress(data.data(), 2147483647u, packed.data(), &capacity, 1));
    uint32_t hugeSource = 2147483647u;
    EXPECT_FALSE(decompressor.Decompress(packed.data(), &hugeSource, out.data(), &produced));
    EXPECT_FALSE(decompressor.CreateStreamState(nullptr, 0));
    EXPECT_FALSE(compressor.CreateStreamState(nullptr, 0));
}

namespace
{
// Decodes in one call with size as the output capacity, then cuts the result to the bytes
// produced. A refusal becomes a marker string, so both outcomes can be compared as text.
std::string DecodeWhole(const std::string& packed, size_t size)
{
    LzmaDecompressor decompressor;
    std::string out(size, '\0');
    uint32_t sourceSize = (uint32_t)packed.size();
    uint32_t produced = (uint32_t)size;
    if (!decompressor.Decompress(packed.data(), &sourceSize, out.data(), &produced))
        return "<failed>";
    out.resize(produced);
    return out;
}
}

TEST(CompressorTest, LzmaWholeBufferDecode)
{
    std::string data = FixtureBytes(50000, 3);
    std::string packed = LzmaRawCompress(data);
    EXPECT_EQ(data, DecodeWhole(packed, data.size()));
    // The capacity bounds the output: no end mark is needed to stop.
    EXPECT_EQ(data.substr(0, 1000), DecodeWhole(packed, 1000));
    // LZMA properties take five bytes, so four are too few to set up the decoder.
    EXPECT_EQ("<failed>", DecodeWhole(packed.substr(0, 4), 10));
}

TEST(CompressorTest, LzmaIncrementalInSmallPiecesEqualsWholeBuffer)
{
    std::string data = FixtureBytes(20000, 4);
    std::string packed = LzmaRawCompress(data);
    LzmaDecompressor decompressor;
    void* state = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamState(&state, data.size()));
    uint32_t small = 4;
    char scratch[16];
    uint32_t scratchSize = sizeof(scratch);
    EXPECT_FALSE(decompressor.DecompressStream(state, packed.data(), &small, scratch, &scratchSize, false));

    std::string out;
    size_t position = 0;
    // The first piece is just large enough for the five property bytes, after four were refused
    // above. Pieces of 7 bytes and a 64-byte buffer then make input and output run out at
    // different moments.
    size_t piece = 5;
    while (position < packed.size())
    {
        uint32_t sourceSize = (uint32_t)std::min(piece, packed.size() - position);
        char buffer[64];
        uint32_t produced = sizeof(buffer);
        bool final = position + sourceSize == packed.size();
        ASSERT_TRUE(decompressor.DecompressStream(state, packed.data() + position, &sourceSize, buffer, &produced, final));
        out.append(buffer, produced);
        // Moves on by what the decoder consumed, not by what was offered: when the buffer fills
        // first, the rest of the piece is offered again.
        position += sourceSize;
        piece = 7;
        // A call that neither takes input nor gives output would repeat forever.
        if (sourceSize == 0 && produced == 0)
            break;
    }
    // Output still held by the decoder after the last input.
    for (;;)
    {
        char buffer[64];
        uint32_t sourceSize = 0;
        uint32_t produced = sizeof(buffer);
        ASSERT_TRUE(decompressor.DecompressStream(state, packed.data() + position, &sourceSize, buffer, &produced, true));
        if (produced == 0)
            break;
        out.append(buffer, produced);
    }
    decompressor.ReleaseStreamState(state);
    EXPECT_EQ(DecodeWhole(packed, data.size()), out);
    EXPECT_EQ(data, out);
}

TEST(CompressorTest, LzmaDictionaryIsBoundedByTheOutput)
{
    // The result is the smaller of the requested size and the output size, capped at 32 MiB, yet
    // 100 bytes of output still give 4096. An unknown output size falls back to the cap.
    EXPECT_EQ(4096u, LzmaDecompressor::BoundedDictionarySize(0xFFFFFFFFu, 100));
    EXPECT_EQ(70000u, LzmaDecompressor::BoundedDictionarySize(0xFFFFFFFFu, 70000));
    EXPECT_EQ(65536u, LzmaDecompressor::BoundedDictionarySize(65536, 1 << 20));
    EXPECT_EQ(32u << 20, LzmaDecompressor::BoundedDictionarySize(0xFFFFFFFFu, 0xFFFFFFF0u));
    EXPECT_EQ(32u << 20, LzmaDecompressor::BoundedDictionarySize(0xFFFFFFFFu, IDecompressor::kUnknownSize));
    // Properties that ask for 4 GiB still decode a small block.
    std::string data = FixtureBytes(3000, 5);
    std::string packed = LzmaRawCompress(data, 0xFFFFFFFFu);
    EXPECT_EQ(data, DecodeWhole(packed, data.size()));
    LzmaDecompressor decompressor;
    void* state = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamState(&state, data.size()));
    std::string out(data.size(), '\0');
    uint32_t sourceSize = (uint32_t)packed.size();
    uint32_t produced = (uint32_t)out.size();
    ASSERT_TRUE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out.data(), &produced, true));
    decompressor.ReleaseStreamState(state);
    EXPECT_EQ(data, out.substr(0, produced));
}
