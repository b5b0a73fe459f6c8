/*
 * Writes the binary chunks of a small lighting system, reads them back, and then damages them to
 * see that the readers refuse them. The fixture makes a valid system for each test; its chunks are
 * copied, one field is overwritten or the tail cut off, and a null record is the expected answer.
 * Refusal must also come early, which an allocator that remembers its largest request makes
 * visible. The byte offsets used here mirror the chunk layouts, so a change of layout means
 * changing them too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Platform/Enlighten/GeoStream.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Tests/Platform/Enlighten/EnlightenTestSupport.h"

namespace
{
using namespace enlightentests;

// Records the largest block asked for while installed.
class RecordingAllocator : public Geo::AnsiAllocator
{
public:
    // Installed for exactly the life of the object. The destructor passes null, which ends the use
    // of this object before it goes away, so two of them must not overlap.
    RecordingAllocator() { Geo::SetMemoryAllocator(this); }
    ~RecordingAllocator() override { Geo::SetMemoryAllocator(nullptr); }
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override
    {
        largest = std::max(largest, size);
        return Geo::AnsiAllocator::Allocate(size, alignment, file, line, tag);
    }
    size_t largest = 0;
};

// Reads a chunk by its kind and returns it without its type, so the caller must pass the same kind
// to Release. Any kind not named here is read as an rgb texture.
void* ReadKind(const std::string& kind, const std::vector<uint8_t>& bytes)
{
    Geo::MemoryStream stream(bytes.data(), bytes.size());
    if (kind == "iws")
        return Enlighten::ReadInputWorkspace(stream);
    if (kind == "rsc")
        return Enlighten::ReadRadiositySystemCore(stream);
    if (kind == "caw")
        return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
    if (kind == "rpc")
        return Enlighten::ReadRadiosityProbeSetCore(stream);
    return Geo::GeoRGBXTexture::Load(stream, -1);
}

void Release(const std::string& kind, void* record)
{
    // The texture has a release method of its own, while the other records go back through
    // ReleaseChunk.
    if (kind == "rgb")
        static_cast<Geo::GeoRGBXTexture*>(record)->Release();
    else
        Enlighten::ReleaseChunk(record);
}

// Builds a probe set by hand, because the made system is not the source of this kind. It has 3
// probes, 2 clusters and 4 floats for each pair, 24 weights in all, each a different number.
std::vector<uint8_t> ProbeSetBytes()
{
    Enlighten::RadiosityProbeSetCore* core = Enlighten::CreateRadiosityProbeSetCore(3, 2);
    for (int i = 0; i < 3 * 2 * 4; ++i)
        core->weights[i] = (float)i;
    Geo::MemoryStream stream;
    Enlighten::WriteRadiosityProbeSetCore(stream, *core);
    Enlighten::ReleaseChunk(core);
    return stream.Bytes();
}

std::vector<uint8_t> Bytes(const GIMadeSystem& made, const std::string& kind)
{
    return kind == "rpc" ? ProbeSetBytes() : SystemChunkBytes(made, kind.c_str());
}

// Overwrites four bytes in place. The copy has no need of an aligned offset, but the offset plus 4
// must lie within the bytes.
void Poke(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

class ChunkReaderTests : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure here keeps the test body from running on a half-made system.
        ASSERT_TRUE(MakeGISystem(FacingQuads(0.2f, 4), made, error)) << error;
    }
    GIMadeSystem made;
};

TEST_F(ChunkReaderTests, EveryKindReadsBackWhatWasWritten)
{
    for (const char* kind : {"iws", "rsc", "caw", "rgb", "rpc"})
    {
        const std::vector<uint8_t> bytes = Bytes(made, kind);
        void* record = ReadKind(kind, bytes);
        ASSERT_NE(record, nullptr) << kind;
        Release(kind, record);
    }
    Geo::MemoryStream stream;
    Geo::MemoryStream written;
    const std::vector<uint8_t> rsc = Bytes(made, "rsc");
    Geo::MemoryStream in(rsc.data(), rsc.size());
    Enlighten::RadiositySystemCore* core = Enlighten::ReadRadiositySystemCore(in);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(0, std::memcmp(core->systemId.bytes, made.core->systemId.bytes, 16));
    // Two quads with tiles 4 texels wide stand side by side, which gives 8; each quad is one
    // cluster.
    EXPECT_EQ(core->outputWidth, 8);
    EXPECT_EQ(core->clusterCount, 2);
    Enlighten::WriteRadiositySystemCore(written, *core);
    // Writing the record that was read gives the same bytes, so no field is lost or changed on the
    // way.
    EXPECT_EQ(written.Bytes(), rsc);
    Enlighten::ReleaseChunk(core);
}

TEST_F(ChunkReaderTests, MalformedChunksAreRefused)
{
    // Offsets: magic 0, version 4, then each kind's first count.
    const struct
    {
        const char* kind;
        const char* name;
        // Counted from the start of the chunk, with the sum showing the parts skipped. For the caw
        // row with a bad instance cluster that is 8 for magic and version, 24 for the sizes, 3 * 4
        // = 12, 32 * 4 = 128, 2 * 16 = 32 and 3 * 4 = 12, or byte 216. Four bytes earlier, at 212,
        // lies the last instance offset.
        size_t offset;
        int32_t value;
    } cases[] = {
        {"iws", "bad magic", 0, 0x12345678},
        {"iws", "bad version", 4, 7},
        {"iws", "negative point count", 8, -1},
        {"iws", "point count past the end", 8, 1000},
        {"iws", "point count overflowing 32 bits", 8, std::numeric_limits<int32_t>::max()},
        {"iws", "point cluster outside the clusters", 8 + 8 + 24, 99},
        {"rsc", "negative width", 8 + 16, -4},
        {"rsc", "huge height", 8 + 16 + 4, 1 << 30},
        {"rsc", "negative weight count", 8 + 16 + 20, -1},
        {"rsc", "weight count past the end", 8 + 16 + 20, 1 << 20},
        {"caw", "negative cluster count", 8, -3},
        {"caw", "texel count past the end", 8 + 12, 1 << 24},
        {"caw", "negative instance count", 8 + 16, -1},
        {"caw", "instance clusters past the end", 8 + 20, 1 << 24},
        // After the sizes, 3 cluster offsets, 32 texels, 2 identifiers and 3 instance offsets.
        {"caw", "instance cluster outside the clusters", 8 + 24 + 12 + 128 + 32 + 12, 5},
        {"caw", "instance offsets not ending at the instance clusters", 8 + 24 + 12 + 128 + 32 + 8, 1},
        {"rgb", "negative width", 8, -1},
        {"rgb", "size past the end", 8, 1 << 15},
        {"rpc", "probe count past the end", 8 + 32, 1 << 20},
        {"rpc", "negative cluster count", 8 + 36, -2},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each row, so that exactly one field is wrong at a time.
        std::vector<uint8_t> bytes = Bytes(made, c.kind);
        Poke(bytes, c.offset, c.value);
        // Created after the chunk is built, so that only the reader's own requests are measured.
        RecordingAllocator allocator;
        void* record = ReadKind(c.kind, bytes);
        EXPECT_EQ(record, nullptr) << c.kind << ": " << c.name;
        if (record)
            Release(c.kind, record);
        // Refused before anything the size asks for is allocated.
        EXPECT_LE(allocator.largest, bytes.size() * 2 + 1024) << c.kind << ": " << c.name;
    }
}

// A width and height whose product's byte count would overflow: refused
// before the sizes are summed (the sum must not overflow either).
TEST_F(ChunkReaderTests, ASystemCoreOfTheLargestSizesIsRefusedWithoutOverflow)
{
    std::vector<uint8_t> bytes = Bytes(made, "rsc");
    // Each side is 2147483647, so the product is just under 2 to the 62nd; at four bytes each it
    // would pass the largest signed 64-bit value.
    Poke(bytes, 8 + 16, std::numeric_limits<int32_t>::max());
    Poke(bytes, 8 + 16 + 4, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ReadKind("rsc", bytes), nullptr);
}

TEST_F(ChunkReaderTests, TruncatedChunksAreRefused)
{
    for (const char* kind : {"iws", "rsc", "caw", "rgb", "rpc"})
    {
        const std::vector<uint8_t> whole = Bytes(made, kind);
        // Nothing at all, a cut inside the version field, half the chunk, and all but the last
        // byte. The last one shows that a reader cannot stop checking before the end.
        for (size_t cut : {(size_t)0, (size_t)6, whole.size() / 2, whole.size() - 1})
        {
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + (long)cut);
            EXPECT_EQ(ReadKind(kind, bytes), nullptr) << kind << " cut at " << cut;
        }
    }
}

TEST_F(ChunkReaderTests, VisibilityFixupChecksTheTableInsideTheBlock)
{
    // The fixup is given writable memory, so it works on a copy and the fixture's block stays as
    // it was made.
    std::vector<uint8_t> good = made.visibility;
    EXPECT_NE(Enlighten::FixupVisibilityData(good.data(), good.size()), nullptr);
    EXPECT_EQ(Enlighten::FixupVisibilityData(good.data(), good.size() - 1), nullptr);
    // The cluster count lies at byte 8 and the first table offset at 12. The block holds 2
    // clusters, so a count of 3 asks for more than is there; offset 4 points back into the header,
    // and 17 is not a multiple of 4.
    const struct { const char* name; size_t offset; int32_t value; } cases[] = {
        {"bad magic", 0, 1},
        {"negative clusters", 8, -1},
        {"clusters past the block", 8, 3},
        {"offset past the block", 12, 1 << 20},
        {"offset inside the header", 12, 4},
        {"unaligned offset", 12, 17},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = made.visibility;
        Poke(bytes, c.offset, c.value);
        EXPECT_EQ(Enlighten::FixupVisibilityData(bytes.data(), bytes.size()), nullptr) << c.name;
    }
}

TEST_F(ChunkReaderTests, EqualInputMakesEqualBytes)
{
    // Made separately from the same description, so any unset padding or dependence on addresses
    // in the output would show up as a difference.
    GIMadeSystem again;
    std::string error;
    ASSERT_TRUE(MakeGISystem(FacingQuads(0.2f, 4), again, error));
    for (const char* kind : {"iws", "vis", "rsc", "caw", "rgb", "ecm"})
        EXPECT_EQ(SystemChunkBytes(made, kind), SystemChunkBytes(again, kind)) << kind;
}
}  // namespace
