/*
 * Checks the on-disk cache of generated textures, first its names and file format, then whole
 * loads that write and reuse a file. The format tests encode a small result, damage one field or
 * the length at a time and expect the reader to reject it. The run tests point the cache at a
 * temporary root, load a material once to fill it and load a second one with the same hash. The
 * kit's compute count tells whether a result was read back or generated again.
 */
#include "Runtime/Substance/ProceduralTextureCache.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/Substance/substance.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Tests/Runtime/Substance/SubstanceTestSupport.h"

namespace
{
const float kTint[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Encodes a result filled with 0x5A. The buffer is twice the size of the first level, which is
// enough for a full mip chain, as that needs only about a third more.
std::vector<uint8_t> EncodedSolid(int size, int mipCount)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4 * 2, 0x5A);
    SubstanceTextureResult result{pixels.data(), pixels.size(), size, size, mipCount, Substance_PF_RGBA};
    std::vector<uint8_t> file;
    EXPECT_TRUE(ProceduralTextureCache::EncodeTextureBytes(result, kTexFormatRGBA32, file));
    return file;
}

// Overwrites four bytes in little-endian order, the order of the file's header fields.
void PutUInt32(std::vector<uint8_t>& file, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = uint8_t(value >> (8 * i));
}

TEST(ProceduralTextureCacheTests, FolderAndFileNames)
{
    Hash128 hash;
    // Each of the sixteen bytes is written as a plain decimal number without padding: 1, 0 and 255
    // give 10255, and the thirteen zero bytes add one 0 each.
    hash.bytes[0] = 1;
    hash.bytes[1] = 0;
    hash.bytes[2] = 255;
    EXPECT_EQ("10255" + std::string(13, '0'), ProceduralTextureCache::GetFolderName(hash));
    ProceduralOutputDesc output;
    // The file is named after the upper half of the 64-bit UID, and the 7 below is dropped.
    // 3000000000 does not fit a signed 32-bit integer, so it also shows that the number is printed
    // unsigned.
    output.m_SubstanceTextureUID = uint64_t(3000000000u) << 32 | 7;
    EXPECT_EQ("3000000000.cache", ProceduralTextureCache::GetFileName(output));
}

TEST(ProceduralTextureCacheTests, OnlyFilesThatFitTheirResultAreValid)
{
    const std::vector<uint8_t> good = EncodedSolid(8, 1);
    // These four bytes are the magic number 0xF0000D01 in little-endian order; the damaged copies
    // below rely on this start.
    ASSERT_EQ(0x01, good[0]);
    ASSERT_EQ(0x0D, good[1]);
    ASSERT_EQ(0x00, good[2]);
    ASSERT_EQ(0xF0, good[3]);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        bool valid;
    };
    std::vector<Case> cases = {{"as written", good, true}};
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte longer", longer, false});
    cases.push_back({"one byte shorter", std::vector<uint8_t>(good.begin(), good.end() - 1), false});
    std::vector<uint8_t> shortU = good;
    // Offset 16 holds the unpacked size. 8 * 8 * 4 needs 256 bytes, so 255 has to be refused even
    // though the packed data is untouched.
    PutUInt32(shortU, 16, 8 * 8 * 4 - 1);
    cases.push_back({"u one byte short", shortU, false});
    std::vector<uint8_t> unknownFormat = good;
    unknownFormat[8] = 5;
    cases.push_back({"unknown kit format", unknownFormat, false});
    std::vector<uint8_t> zeroWidth = good;
    // The width is a 16-bit field at offset 4, so both bytes are cleared.
    zeroWidth[4] = zeroWidth[5] = 0;
    cases.push_back({"zero width", zeroWidth, false});
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 0;
    cases.push_back({"bad magic", badMagic, false});
    // Byte 10 is the mip count, where 0 asks for the full chain. That would need 256 + 64 + 16 + 4
    // = 340 bytes, and the file holds only the first 256.
    cases.push_back({"full chain for a one-level file", [&] {
        std::vector<uint8_t> f = good;
        f[10] = 0;
        return f;
    }(), false});
    for (const Case& c : cases)
    {
        SubstanceTextureResult result;
        EXPECT_EQ(c.valid, ProceduralTextureCache::ReadTextureBytes(c.file, result, false)) << c.what;
        if (c.valid)
        {
            ASSERT_NE(nullptr, result.pixels);
            // Index 255 is the last byte of the 256, so the unpacking must have run to the end.
            EXPECT_EQ(0x5A, result.pixels[255]);
            // On success the reader hands over a buffer that the caller must free under the same
            // memory label.
            FreeWithLabel(result.pixels, kMemSubstance);
        }
    }
}

// Materials of loading behaviour 4 write their results below a fresh cache
// root and read them back at the next load, with no computation.
class ProceduralCacheRunTests : public SubstanceFixture
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/kemra_procedural_cache_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // The order matters. The variable is set first, then the remembered directories and the
        // caching manager are dropped so that neither keeps an earlier root, and only then does
        // the common setup run.
        setenv("KEMRA_APP_ROOT", m_Root.c_str(), 1);
        KemraResetDirectories();
        DestroyCachingManager();
        SubstanceFixture::SetUp();
    }
    void TearDown() override
    {
        // The fixture and the caching manager go before the folder is removed, so neither can
        // still be using files in it.
        SubstanceFixture::TearDown();
        DestroyCachingManager();
        std::filesystem::remove_all(m_Root);
    }

    ProceduralMaterial* LoadCachedMaterial(SubstanceArchive* package)
    {
        ProceduralMaterial* material = MakeTintMaterial(package, kProceduralCacheOnLoad, kTint);
        // The hash picks the cache folder and has to be set before the material awakes. It is the
        // same at every call, so a later load looks for the file an earlier one wrote.
        material->GetData().m_Hash.bytes[0] = 1;
        material->GetData().m_Hash.bytes[2] = 255;
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        GetSubstanceSystemForLoad().WaitWhileBusy();
        return material;
    }

    std::string m_Root;
};

TEST_F(ProceduralCacheRunTests, AGeneratedResultIsCachedAndReadBack)
{
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* first = LoadCachedMaterial(package);
    // The folder comes from the hash bytes 1, 0 and 255 followed by zeros, and the file name from
    // output 10.
    const std::string file = std::string(GetCacheRootPath().c_str()) + "/Shared/10255" + std::string(13, '0') +
        "/10.cache";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(0xF0000D01u, uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24));
    EXPECT_EQ(8, bytes[4]);
    EXPECT_EQ(8, bytes[6]);
    // Offset 12 holds the packed size. With the header of 20 bytes it must account for the whole
    // file, which is how a longer or shorter file is recognised.
    const uint32_t c = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24;
    EXPECT_EQ(c + 20u, bytes.size());
    const std::vector<uint8_t> generated = LastUpload(TextureOf(first))->bytes;

    // The count is taken after the first load, so any computation by the second one would show.
    // Comparing the uploads then proves that the cached pixels are the generated ones.
    const uint64_t computations = substanceGetComputeCount();
    ProceduralMaterial* second = LoadCachedMaterial(package);
    EXPECT_EQ(computations, substanceGetComputeCount()) << "read from the cache, not computed";
    EXPECT_EQ(generated, LastUpload(TextureOf(second))->bytes);
}

TEST_F(ProceduralCacheRunTests, ADamagedFileIsDeletedAndTheOutputGeneratedAgain)
{
    SubstanceArchive* package = MakePackage();
    LoadCachedMaterial(package);
    const std::string file = std::string(GetCacheRootPath().c_str()) + "/Shared/10255" + std::string(13, '0') +
        "/10.cache";
    // One appended byte leaves header and data intact but breaks the length rule, so the file is
    // rejected.
    std::ofstream(file, std::ios::binary | std::ios::app) << 'x';
    const uint64_t computations = substanceGetComputeCount();
    ProceduralMaterial* again = LoadCachedMaterial(package);
    // Exactly one more computation: the damaged file was not used, and the output was not
    // generated twice.
    EXPECT_EQ(computations + 1, substanceGetComputeCount());
    const uint8_t expected[4] = {64, 128, 191, 255};
    EXPECT_EQ(expected[0], LastUpload(TextureOf(again))->bytes[0]);
    EXPECT_EQ(expected[3], LastUpload(TextureOf(again))->bytes[3]);
}
} // namespace
