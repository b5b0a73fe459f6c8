/*
 * Checks the stored form of a texture from both ends: the type tree and bytes that writing
 * produces, and what reading makes of good, byte-swapped, older and damaged bytes. Typically
 * MakeSource builds a small texture, WriteObjectBytes turns it into bytes, the test patches them
 * at fixed offsets, and a fresh Target reads them back. Those offsets hold only while the
 * texture's name is empty. Tests of the load itself go on to call AwakeFromLoad and look at the
 * recording device to see whether pixels went up.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Byte offsets of the stored fields of a texture with an empty name.
enum
{
    // The four bytes before this are the length word of the name, zero here. A name with
    // characters in it would shift every offset below.
    kWidthAt = 4,
    kHeightAt = 8,
    kImageSizeAt = 12,
    kFormatAt = 16,
    kMipCountAt = 20,
    // Two one-byte bools, readable and read allowed, followed by two bytes of alignment up to 28.
    kReadableAt = 24,
    kImageCountAt = 28,
    kDimensionAt = 32,
    // Four words: filter mode at 36, aniso at 40, mip bias at 44 and wrap mode at 48.
    kSettingsAt = 36,
    kLightmapAt = 52,
    kColorSpaceAt = 56,
    kDataSizeAt = 60,
    // The image bytes are padded to a multiple of four. The streaming info comes after the
    // padding: offset, size and path length, then the path.
    kDataAt = 64,
};

// Overwrites four bytes that must already be there; the vector does not grow. The copy is
// bytewise, so `at` needs no alignment, and the value goes in with the byte order of the host.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

int32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Reverses one word in place: 04 00 00 00 becomes 00 00 00 04.
void Swap32(std::vector<uint8_t>& bytes, size_t at)
{
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
}

class Texture2DSerializeTests : public TextureFixture
{
protected:
    // A 4 x 2 RGB565 texture with mips whose pixels count up.
    Texture2D* MakeSource()
    {
        // The three levels have 8, 2 and 1 texels of two bytes, so 16 + 4 + 2 = 22 bytes. That is
        // no multiple of four, which brings the padding after the image bytes into each test that
        // uses this texture.
        Texture2D* texture = Make(4, 2, kTexFormatRGB565, Texture2D::kMipmapMask);
        // The four sampler settings get different values, so two of them read in the wrong order
        // would not compare equal.
        texture->GetSettings().m_FilterMode = 2;
        texture->GetSettings().m_Aniso = 3;
        texture->GetSettings().m_MipBias = 0.5f;
        texture->GetSettings().m_WrapMode = 1;
        texture->SetUsageMode(2);
        texture->SetStoredColorSpace(1);
        for (size_t i = 0; i < texture->GetRawImageDataSize(); ++i)
            texture->GetRawImageData()[i] = uint8_t(i);
        return texture;
    }

    // Left without InitTexture, so the size, format and pixels a test finds in it can only have
    // come from the reader.
    Texture2D* Target()
    {
        Texture2D* texture = Texture2D::CreateFromCode();
        m_Textures.push_back(texture);
        return texture;
    }

    static void ExpectSame(const Texture2D& expected, const Texture2D& actual)
    {
        EXPECT_EQ(expected.GetDataWidth(), actual.GetDataWidth());
        EXPECT_EQ(expected.GetDataHeight(), actual.GetDataHeight());
        EXPECT_EQ(expected.GetTextureFormat(), actual.GetTextureFormat());
        EXPECT_EQ(expected.CountMipmaps(), actual.CountMipmaps());
        EXPECT_EQ(expected.GetUsageMode(), actual.GetUsageMode());
        EXPECT_EQ(expected.GetStoredColorSpace(), actual.GetStoredColorSpace());
        EXPECT_EQ(expected.GetSettings().m_FilterMode, actual.GetSettings().m_FilterMode);
        EXPECT_EQ(expected.GetSettings().m_Aniso, actual.GetSettings().m_Aniso);
        EXPECT_EQ(expected.GetSettings().m_MipBias, actual.GetSettings().m_MipBias);
        EXPECT_EQ(expected.GetSettings().m_WrapMode, actual.GetSettings().m_WrapMode);
        // Has to be fatal, because the memcmp after it reads the expected number of bytes from
        // both buffers and would run past a shorter one. It leaves only this helper; the calling
        // test goes on.
        ASSERT_EQ(expected.GetRawImageDataSize(), actual.GetRawImageDataSize());
        EXPECT_EQ(0, std::memcmp(expected.GetRawImageData(), actual.GetRawImageData(), expected.GetRawImageDataSize()));
    }

    // The little-endian bytes made big-endian, field by field.
    static std::vector<uint8_t> BigEndian(std::vector<uint8_t> bytes)
    {
        // Read before any swapping, because the size word at 60 is itself reversed in the loop
        // that follows.
        const uint32_t dataSize = uint32_t(Get32(bytes, kDataSizeAt));
        // Offset 24 is left out on purpose: it holds single-byte bools, which have no byte order.
        for (size_t at : {0, 4, 8, 12, 16, 20, 28, 32, 36, 40, 44, 48, 52, 56, 60})
            Swap32(bytes, at);
        // The pixels are 16-bit words, so bytes are exchanged in pairs and not in fours. The
        // padding behind them is left alone.
        for (size_t i = kDataAt; i + 1 < kDataAt + dataSize; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        // With 22 pixel bytes padded to 24 the streaming info starts at 64 + 24 = 88. Its path is
        // empty, so the three words are all there is to swap.
        const size_t info = kDataAt + (dataSize + 3) / 4 * 4;
        for (size_t at : {info, info + 4, info + 8})
            Swap32(bytes, at);
        return bytes;
    }
};
} // namespace

TEST_F(Texture2DSerializeTests, TheStoredFieldsComeInOrderWithTheirFlags)
{
    Texture2D* source = MakeSource();
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    const struct
    {
        const char* name;
        const char* type;
        uint32_t meta;
    } fields[] = {{"m_Name", "string", 0}, {"m_Width", "int", 16}, {"m_Height", "int", 16},
        {"m_CompleteImageSize", "int", 16}, {"m_TextureFormat", "int", 1}, {"m_MipCount", "int", 16},
        {"m_IsReadable", "bool", 0}, {"m_ReadAllowed", "bool", 16}, {"m_ImageCount", "int", 16},
        {"m_TextureDimension", "int", 1}, {"m_TextureSettings", "GLTextureSettings", 0}, {"m_LightmapFormat", "int", 0},
        {"m_ColorSpace", "int", 0}, {"image data", "TypelessData", 1}, {"m_StreamData", "StreamingInfo", 0}};
    TypeTreeIterator child = TypeTreeIterator(tree).FirstChild();
    for (const auto& field : fields)
    {
        // Fatal, so that a tree with too few fields ends the test here instead of asking a null
        // iterator for its name.
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(field.name, child.GetName());
        EXPECT_STREQ(field.type, child.GetTypeName());
        if (std::strcmp(field.name, "m_Name") != 0)
        {
            // The alignment bits are masked out of the comparison; the one that shapes the layout,
            // on m_ReadAllowed, has its own check below.
            const uint32_t alignment = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
            EXPECT_EQ(field.meta, child.GetNode().m_MetaFlag & ~alignment) << field.name;
        }
        child = child.NextSibling();
    }
    // Catches an extra field at the end, which the loop over the expected names would not notice.
    EXPECT_TRUE(child.IsNull());
    // This flag rounds the two bools up to four bytes. Without it m_ImageCount would start at 26
    // instead of 28.
    EXPECT_NE(0u, FindTreeChild(TypeTreeIterator(tree), "m_ReadAllowed").GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ(2, TypeTreeIterator(tree).GetNode().m_Version);
    const TypeTreeIterator settings = FindTreeChild(TypeTreeIterator(tree), "m_TextureSettings");
    const char* names[] = {"m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapMode"};
    TypeTreeIterator setting = settings.FirstChild();
    for (const char* name : names)
    {
        EXPECT_STREQ(name, setting.GetName());
        setting = setting.NextSibling();
    }
}

TEST_F(Texture2DSerializeTests, EveryReaderReadsWhatTheWriterWrote)
{
    Texture2D* source = MakeSource();
    const std::vector<uint8_t> little = WriteObjectBytes(*source);
    // Spot checks that the writer's layout agrees with the offset constants, on which the byte
    // swapping below depends.
    EXPECT_EQ(4, Get32(little, kWidthAt));
    EXPECT_EQ(3, Get32(little, kMipCountAt));
    EXPECT_EQ(1, Get32(little, kImageCountAt));
    EXPECT_EQ(int32_t(source->GetRawImageDataSize()), Get32(little, kDataSizeAt));

    Texture2D* streamed = Target();
    // The return value is compared with the full size, so the reader must also have gone through
    // the padding and the streaming info, with nothing left over.
    EXPECT_EQ(little.size(), ReadObjectBytes<StreamedReader>(*streamed, little));
    ExpectSame(*source, *streamed);

    // Swapped data swaps the 16-bit words of RGB565 pixels back.
    const std::vector<uint8_t> big = BigEndian(little);
    Texture2D* swapped = Target();
    EXPECT_EQ(big.size(), ReadObjectBytes<StreamedSwapReader>(*swapped, big));
    ExpectSame(*source, *swapped);

    TypeTree tree;
    // The remaining two reads are guided by the tree instead of the fixed order of the fields,
    // once in each byte order, and must give the same texture.
    GenerateTypeTree(*source, tree, 0);
    Texture2D* typed = Target();
    EXPECT_EQ(little.size(), ReadObjectWithTypeTree(tree, little, *typed));
    ExpectSame(*source, *typed);
    Texture2D* typedSwapped = Target();
    EXPECT_EQ(big.size(), ReadObjectWithTypeTree(tree, big, *typedSwapped, kSwapEndianess));
    ExpectSame(*source, *typedSwapped);
}

// The device's sampler tables are indexed by the stored modes: a value out
// of range (a damaged file's) is brought into range as it is read.
TEST_F(Texture2DSerializeTests, StoredSamplerModesOutOfRangeReadClamped)
{
    // The first pair is patched into the bytes, the second pair is what must come out.
    struct Row
    {
        int32_t filter, wrap;
        int32_t readFilter, readWrap;
    };
    // Filter modes are held to 0..2 and wrap modes to 0..1. 0x00FF0001 is 16711681 and reads as 2;
    // cut down to its low byte it would be a valid 1, so the row also shows that the whole word is
    // judged. Row three lies just past both limits, and the last two rows are in range and must
    // stay as they are.
    const Row rows[] = {
        {0x00FF0001, 7, 2, 1},
        {-1, -5, 0, 0},
        {3, 2, 2, 1},
        {2, 1, 2, 1},
        {0, 0, 0, 0},
    };
    Texture2D* source = MakeSource();
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // Each row starts from freshly written bytes and goes through both readers, as each of them
    // has to do the clamping.
    for (const Row& row : rows)
    {
        std::vector<uint8_t> bytes = WriteObjectBytes(*source);
        Put32(bytes, kSettingsAt, row.filter);
        Put32(bytes, kSettingsAt + 12, row.wrap);
        Texture2D* streamed = Target();
        EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
        Texture2D* typed = Target();
        EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *typed));
        for (Texture2D* read : {streamed, typed})
        {
            EXPECT_EQ(row.readFilter, read->GetSettings().m_FilterMode) << row.filter;
            EXPECT_EQ(row.readWrap, read->GetSettings().m_WrapMode) << row.wrap;
        }
    }
}

TEST_F(Texture2DSerializeTests, AVersionOneMipMapFlagTakesThePaddedChain)
{
    GetGraphicsCaps().npot = 1;
    Texture2D* source = Make(6, 6, kTexFormatRGBA32, Texture2D::kMipmapMask);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // Version 1 stored a "m_MipMap" bool where version 2 stores the count.
    tree.Nodes()[0].m_Version = 1;
    // Found by its present name first, because after the renaming no child is called m_MipCount
    // any more.
    const TypeTreeIterator mipCount = FindTreeChild(TypeTreeIterator(tree), "m_MipCount");
    TypeTreeNode& node = tree.Nodes()[mipCount.GetPosition()];
    tree.InternString(node.m_NameStrOffset, "m_MipMap");
    tree.InternString(node.m_TypeStrOffset, "bool");
    // The size has to follow the type: one byte for the bool where the count took four.
    node.m_ByteSize = 1;
    // mip map, readable, read allowed, one byte of alignment.
    bytes.erase(bytes.begin() + kMipCountAt + 4, bytes.begin() + kImageCountAt);
    // The erase took out bytes 24 to 27, so the three bools and one byte of padding now share 20
    // to 23, and the image count follows at 24.
    for (int i = 0; i < 4; ++i)
        bytes[kMipCountAt + i] = i < 3 ? 1 : 0;
    // Without padding, 6 x 6 would give three levels (6, 3, 1). The four expected below are those
    // of 8, 4, 2, 1, while the width stays at the stored 6.
    Texture2D* read = Target();
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *read));
    // 6 x 6 pads to 8 x 8 on restricted support: four levels.
    EXPECT_EQ(4, read->CountMipmaps());
    EXPECT_EQ(6, read->GetDataWidth());
}

TEST_F(Texture2DSerializeTests, DamagedDescriptionsAreRefusedAndTheRestStillReads)
{
    Texture2D* source = MakeSource();
    const std::vector<uint8_t> good = WriteObjectBytes(*source);
    const int32_t dataSize = Get32(good, kDataSizeAt);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The quotes in the message enclose the texture's name, which is empty here.
    const char* kInconsistent = "Texture '' has inconsistent image data and was not loaded.";
    // The width, negative height and format cases fail on a single value. The others break the
    // agreement between fields: 4 x 2 has three levels and not five, and a width of 64 needs far
    // more than the 22 bytes stored.
    const Case cases[] = {
        {"width", [](std::vector<uint8_t>& b) { Put32(b, kWidthAt, 16385); }, "Texture has out of range width / height"},
        {"negative height", [](std::vector<uint8_t>& b) { Put32(b, kHeightAt, -2); },
            "Texture has out of range width / height"},
        {"format", [](std::vector<uint8_t>& b) { Put32(b, kFormatAt, 9999); }, "TextureFormat is invalid!"},
        {"image count", [](std::vector<uint8_t>& b) { Put32(b, kImageCountAt, 6); }, kInconsistent},
        {"mip count", [](std::vector<uint8_t>& b) { Put32(b, kMipCountAt, 5); }, kInconsistent},
        {"no mips", [](std::vector<uint8_t>& b) { Put32(b, kMipCountAt, 0); }, kInconsistent},
        {"small image size", [](std::vector<uint8_t>& b) { Put32(b, kImageSizeAt, 8); }, kInconsistent},
        {"large image size", [](std::vector<uint8_t>& b) { Put32(b, kImageSizeAt, 1 << 20); }, kInconsistent},
        {"larger width", [](std::vector<uint8_t>& b) { Put32(b, kWidthAt, 64); }, kInconsistent},
        {"zero height with bytes", [](std::vector<uint8_t>& b) { Put32(b, kHeightAt, 0); }, kInconsistent},
    };
    for (const Case& c : cases)
    {
        // A new copy for each case, so that one damage does not add to the next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        Texture2D* read = Target();
        LogCapture log;
        // A refused texture must still consume all of its bytes, or whatever is read after it
        // would start at the wrong place.
        EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*read, bytes)) << c.what;
        EXPECT_EQ(1u, log.CountContaining(c.message)) << c.what;
        EXPECT_EQ(nullptr, read->GetSharedTextureData()) << c.what;
        // The fields after the image bytes still read.
        EXPECT_TRUE(read->GetStreamData().path.empty()) << c.what;
        // Cleared so that only calls made by AwakeFromLoad are counted. With no data to send, it
        // must not upload.
        m_Device.calls.clear();
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(0u, m_Device.CountOf("UploadTexture2D")) << c.what;
    }
    (void)dataSize;
}

TEST_F(Texture2DSerializeTests, AnEmptyTextureReadsBackAsItWasWritten)
{
    GetGraphicsCaps().npot = 1;
    Texture2D* empty = Target();
    empty->GetSettings().m_WrapMode = 0;
    const std::vector<uint8_t> first = WriteObjectBytes(*empty);
    Texture2D* read = Target();
    LogCapture log;
    ReadObjectBytes<StreamedReader>(*read, first);
    EXPECT_EQ(0u, log.Count());
    // No size rule applies to a texture without pixels: the wrap mode stays.
    EXPECT_EQ(0, read->GetSettings().m_WrapMode);
    // Writing the result again and comparing all bytes covers every stored field without naming
    // each one.
    EXPECT_EQ(first, WriteObjectBytes(*read));
}

TEST_F(Texture2DSerializeTests, AStoredByteCountOtherThanTheImageIsRefused)
{
    Texture2D* source = MakeSource();
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // Two bytes fewer, with the streaming info moved up to follow them.
    const int32_t dataSize = Get32(bytes, kDataSizeAt);
    // Taking out four bytes leaves the padding unchanged: 22 and 18 both need two more bytes to
    // reach a multiple of four. The stored image size is not touched, so the byte count is what
    // disagrees with it.
    Put32(bytes, kDataSizeAt, dataSize - 4);
    bytes.erase(bytes.begin() + kDataAt + dataSize - 4, bytes.begin() + kDataAt + dataSize);
    Texture2D* read = Target();
    LogCapture log;
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*read, bytes));
    EXPECT_EQ(1u, log.CountContaining("has inconsistent image data and was not loaded."));
    EXPECT_EQ(nullptr, read->GetRawImageData());
}

TEST_F(Texture2DSerializeTests, NoStoredBytesWithoutAStreamIsRefused)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*MakeSource());
    // The image bytes dropped; the empty streaming info follows the size at once.
    const int32_t dataSize = Get32(bytes, kDataSizeAt);
    // Zero bytes inside the object are accepted when the streaming info names a file to read from.
    // Here its path is empty, so the pixels have no source.
    Put32(bytes, kDataSizeAt, 0);
    bytes.erase(bytes.begin() + kDataAt, bytes.begin() + kDataAt + (dataSize + 3) / 4 * 4);
    Texture2D* read = Target();
    LogCapture log;
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*read, bytes));
    EXPECT_EQ(1u, log.CountContaining("has inconsistent image data and was not loaded."));
    EXPECT_EQ(nullptr, read->GetSharedTextureData());
    // The size goes as well, so the texture does not claim dimensions it has no pixels for.
    EXPECT_EQ(0, read->GetDataWidth());
}

TEST_F(Texture2DSerializeTests, ALoadedTextureUploadsAndAnUnreadableOneLetsGo)
{
    Texture2D* source = MakeSource();
    source->SetIsReadable(false);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    Texture2D* read = Target();
    ReadObjectBytes<StreamedReader>(*read, bytes);
    // Cleared so that the count below covers just the upload made while waking up.
    m_Device.textureUploads.clear();
    read->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    EXPECT_EQ(kTexFormatRGB565, m_Device.textureUploads[0].format);
    EXPECT_EQ(3, m_Device.textureUploads[0].mipCount);
    EXPECT_EQ(nullptr, read->GetRawImageData());
    // Not in a file: nothing to re-read it from.
    m_Device.textureUploads.clear();
    read->UploadToGfxDevice();
    EXPECT_TRUE(m_Device.textureUploads.empty());
}

TEST_F(Texture2DSerializeTests, StreamedPixelsAreReadFromTheirFileAndNotKept)
{
    Texture2D* source = MakeSource();
    const size_t pixels = source->GetRawImageDataSize();
    const std::string path = testing::TempDir() + "texture_stream.resS";
    // Sixteen filler bytes lie ahead of the pixels, so a read that ignored the stored offset would
    // upload 0xEE bytes and fail the comparison.
    std::vector<uint8_t> file(16 + pixels, 0xEE);
    std::memcpy(file.data() + 16, source->GetRawImageData(), pixels);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // No bytes inside the object; the streaming info names the file.
    const int32_t dataSize = Get32(bytes, kDataSizeAt);
    // Cuts off the padding and the old streaming info too. A new one is appended below: offset 16,
    // the byte count, the path length and the path.
    bytes.erase(bytes.begin() + kDataAt, bytes.end());
    Put32(bytes, kDataSizeAt, 0);
    auto append32 = [&bytes](uint32_t value) {
        // Low byte first, to match the little-endian bytes written before it.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    append32(16);
    append32(uint32_t(dataSize));
    append32(uint32_t(path.size()));
    bytes.insert(bytes.end(), path.begin(), path.end());
    // Strings are padded to four bytes like the image bytes, and the reader expects to consume
    // that padding.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);

    Texture2D* read = Target();
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*read, bytes));
    m_Device.textureUploads.clear();
    read->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    EXPECT_EQ(0, std::memcmp(source->GetRawImageData(), m_Device.textureUploads[0].bytes.data(), pixels));
    EXPECT_EQ(nullptr, read->GetRawImageData());

    // An offset whose range runs past the file's end leaves the texture without data.
    std::vector<uint8_t> shortBytes = bytes;
    // Counted back from the end, because the path length varies: the padded path, then 12 bytes to
    // the offset word. The range would be 40 + 22 = 62, while the file has 16 + 22 = 38 bytes.
    Put32(shortBytes, shortBytes.size() - (path.size() + 3) / 4 * 4 - 12, 40);
    Texture2D* broken = Target();
    ReadObjectBytes<StreamedReader>(*broken, shortBytes);
    m_Device.textureUploads.clear();
    // Static because the hook is a lambda without captures, which could not use an ordinary local
    // variable.
    static std::string s_Console;
    s_Console.clear();
    SetConsolePrintHook([](int, const char* format, va_list args) {
        s_Console += VFormatString(format, args).c_str();
        return 0;
    });
    broken->AwakeFromLoad(kDidLoadFromDisk);
    SetConsolePrintHook(nullptr);
    EXPECT_TRUE(m_Device.textureUploads.empty());
    EXPECT_NE(std::string::npos, s_Console.find("async texture load: failed to load")) << s_Console;
    EXPECT_EQ(nullptr, broken->GetRawImageData());

    // A stored size that does not match the description reads nothing.
    std::vector<uint8_t> wrongSize = bytes;
    // The size word lies 8 bytes before the path and now says 18 instead of 22. The offset is
    // still 16, so the range fits inside the file and only the mismatch can be the reason for
    // refusing it.
    Put32(wrongSize, wrongSize.size() - (path.size() + 3) / 4 * 4 - 8, uint32_t(dataSize - 4));
    Texture2D* mismatched = Target();
    ReadObjectBytes<StreamedReader>(*mismatched, wrongSize);
    LogCapture log;
    mismatched->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(m_Device.textureUploads.empty());
    EXPECT_EQ(1u, log.CountContaining("could not read its streamed pixels"));
    std::remove(path.c_str());
}
