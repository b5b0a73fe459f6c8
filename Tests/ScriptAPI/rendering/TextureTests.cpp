// Textures from script: the size arithmetic of the whole-level pixel forms,
// the default arguments, the render texture's constructor sequence and the
// refusals of an unreadable texture, through the engine's natives.
#include <gc.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/LogCapture.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"

using namespace renderingtests;
using KemraEngine::Color;
using KemraEngine::RenderTexture;
using KemraEngine::Texture2D;

namespace
{
// Adds textures that are destroyed at tear-down and access to script arrays of colours. The arrays
// hold a level row by row, bottom row first, so the colour at (x, y) has the index y * width + x.
class TextureTests : public RenderingTest
{
protected:
    Texture2D* NewTexture(int32_t width, int32_t height)
    {
        return Own(Texture2D::New(width, height));
    }

    static covane::Array* Colours(std::initializer_list<Color> colours)
    {
        // The element class is looked up by its full name. The elements are the colours
        // themselves, not references, which is why they are addressed in steps of sizeof(Color).
        covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Color"), int64_t(colours.size()));
        size_t i = 0;
        for (const Color& colour : colours)
            *reinterpret_cast<Color*>(covane::ArrayElementAddress(array, i++, sizeof(Color))) = colour;
        return array;
    }

    static Color At(covane::Array* colours, size_t index)
    {
        return *reinterpret_cast<Color*>(covane::ArrayElementAddress(colours, index, sizeof(Color)));
    }
};

const Color kRed = Color::Make(1, 0, 0, 1);
const Color kGreen = Color::Make(0, 1, 0, 1);
const Color kBlue = Color::Make(0, 0, 1, 1);
const Color kWhite = Color::Make(1, 1, 1, 1);

// Exact comparison suits the colours above: their components are 0 or 1, which come back from a
// texture without rounding.
bool SameColour(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The highest use any of the memory manager's allocators has seen.
size_t PeakOfAllAllocators()
{
    MemoryManager& manager = GetMemoryManager();
    // The result is the largest single peak, not a sum. A peak does not fall when memory is freed,
    // so a huge block that was taken and given back between two readings still shows.
    size_t peak = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            peak = std::max(peak, allocator->GetPeakAllocatedMemorySize());
    if (BaseAllocator* fallback = manager.GetFallbackAllocator())
        peak = std::max(peak, fallback->GetPeakAllocatedMemorySize());
    return peak;
}
}

TEST_F(TextureTests, AWholeLevelAsksForTheLevelsBlockShiftedByTheLowFiveBitsOfTheLevel)
{
    Texture2D* texture = NewTexture(16, 4);
    struct Case
    {
        int32_t level;
        const char* asked;
    };
    // 16 >> 3 = 2 and 4 >> 3 = 0, raised to 1; level 33 shifts by 1 and goes on as 33.
    const Case kCases[] = {{3, "GetPixels 0 0 2 1 3"}, {33, "GetPixels 0 0 8 2 33"}, {0, "GetPixels 0 0 16 4 0"}};
    // Level 33 has the low five bits 1, so 16 >> 1 = 8 and 4 >> 1 = 2. The native still receives
    // 33 and logs it as invalid, while the levels 3 and 0 must log nothing.
    for (const Case& c : kCases)
    {
        WatchedCalls().clear();
        // One capture per case, so the message of level 33 cannot be taken for one of level 0,
        // which follows it.
        LogCapture log;
        texture->GetPixelsLevel(c.level);
        // An assertion, since the next line reads element 0 of the list.
        ASSERT_EQ(1u, CallsOf("GetPixels").size()) << c.level;
        EXPECT_EQ(c.asked, CallsOf("GetPixels")[0]);
        EXPECT_EQ(c.level == 33, log.Contains("Invalid mip level")) << c.level;
    }
    WatchedCalls().clear();
    texture->GetPixelsAll();
    EXPECT_EQ(std::vector<std::string>{"GetPixels 0 0 16 4 0"}, CallsOf("GetPixels"));
}

TEST_F(TextureTests, ApplyWithoutArgumentsRebuildsMipLevelsAndStaysReadable)
{
    Texture2D* texture = NewTexture(4, 4);
    texture->ApplyAll();
    EXPECT_EQ(std::vector<std::string>{"Apply true false"}, CallsOf("Apply"));
    // Reading would raise on a texture that had become unreadable; the 4 * 4 = 16 colours show
    // that it did not.
    EXPECT_EQ(16u, covane::ArrayLength(texture->GetPixelsAll()));
}

TEST_F(TextureTests, ARenderTextureAsksForSRGBInTheLinearSpaceOnly)
{
    for (int space : {1, 0})
    {
        // Set before the constructor runs, because the constructor itself asks for the colour
        // space and passes on the answer.
        ActiveColorSpaceForTests() = space;
        WatchedCalls().clear();
        RenderTexture* target = Own(RenderTexture::New(256, 256, 16));
        ASSERT_EQ(1u, CallsOf("Internal_SetSRGBReadWrite").size());
        EXPECT_EQ(space == 1 ? "Internal_SetSRGBReadWrite true" : "Internal_SetSRGBReadWrite false",
            CallsOf("Internal_SetSRGBReadWrite")[0]);
        // The size goes through the render texture's own calls, which the
        // overridable properties answer.
        EXPECT_EQ(256, target->Width());
        EXPECT_EQ(256, target->Height());
    }
}

TEST_F(TextureTests, TemporaryRenderTexturesTakeTheDefaultsOfTheShortForms)
{
    // The fields are width, height, depth, format, read-write mode and antialiasing. This form
    // leaves out all but the size and gets 0, 7, 0 and 1; the next one gives a depth of 24, and
    // the third a format, which replaces the 7.
    RenderTexture* first = RenderTexture::GetTemporarySized(64, 64);
    RenderTexture* second = RenderTexture::GetTemporaryDepth(32, 16, 24);
    RenderTexture* third = RenderTexture::GetTemporaryFormat(8, 8, 0, KemraEngine::RenderTextureFormat::ARGB32);
    const std::vector<std::string> expected = {
        "GetTemporary 64 64 0 7 0 1", "GetTemporary 32 16 24 7 0 1", "GetTemporary 8 8 0 0 0 1"};
    EXPECT_EQ(expected, CallsOf("GetTemporary"));
    // Temporaries go back through ReleaseTemporary and are therefore not handed to Own.
    for (RenderTexture* temporary : {first, second, third})
        RenderTexture::ReleaseTemporary(temporary);
}

TEST_F(TextureTests, AnUnreadableTextureRaisesWithItsNameAndStaysUnchanged)
{
    Texture2D* texture = NewTexture(2, 2);
    texture->set_name(Text("Sealed"));
    texture->SetPixelsAll(Colours({kRed, kGreen, kBlue, kWhite}));
    // The second argument gives up the readable copy. The colours and the name have to be set
    // before it, since setting pixels raises from here on.
    texture->Apply(false, true);
    const std::string message = "Texture 'Sealed' is not readable, the texture memory can not be accessed from "
                                "scripts. You can make the texture readable in the Texture Import Settings.";
    const Raised setting = RaisedBy([&] { texture->SetPixelsAll(Colours({kWhite, kWhite, kWhite, kWhite})); });
    EXPECT_EQ("KemraEngine.KemraException", setting.className);
    EXPECT_EQ(message, setting.message);
    EXPECT_EQ(message, RaisedBy([&] { texture->GetPixelsAll(); }).message);
    EXPECT_EQ(message, RaisedBy([&] { texture->EncodeToPNG(); }).message);
    // The pixels can no longer be read, so the size is what is left to compare.
    EXPECT_EQ(2, texture->get_width());
}

TEST_F(TextureTests, SetPixelsPassesTheArraysLengthAndTheTextureLogsAShortOne)
{
    Texture2D* texture = NewTexture(2, 2);
    {
        LogCapture log;
        // Three colours for four pixels: the call is logged and does not raise.
        texture->SetPixelsAll(Colours({kRed, kGreen, kBlue}));
        EXPECT_TRUE(log.Contains("Array size must be at least width*height"));
    }
    // A missing array reaches the native too and is recorded with the length 0.
    texture->SetPixelsAll(nullptr);
    const std::vector<std::string> expected = {"SetPixels 0 0 2 2 3 0", "SetPixels 0 0 2 2 0 0"};
    EXPECT_EQ(expected, CallsOf("SetPixels"));
}

TEST_F(TextureTests, EncodeToPNGGivesThePixelsBack)
{
    Texture2D* texture = NewTexture(2, 2);
    texture->SetPixelsAll(Colours({kRed, kGreen, kBlue, kWhite}));
    texture->ApplyAll();
    covane::Array* bytes = texture->EncodeToPNG();
    ASSERT_NE(nullptr, bytes);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(0, png_image_begin_read_from_memory(&image, covane::ArrayElements(bytes), covane::ArrayLength(bytes)));
    // The output format must be chosen between the two read calls and before the buffer is sized,
    // because PNG_IMAGE_SIZE depends on it: 2 * 2 pixels of 4 bytes make 16.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_NE(0, png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    ASSERT_EQ(2u, image.width);
    ASSERT_EQ(2u, image.height);
    // PNG rows run top down; the texture's first row is its bottom one.
    const std::vector<unsigned char> expected = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(expected, rgba);
}

TEST_F(TextureTests, BlockReadsOfNegativeOrHugeRectanglesAskForNoMemoryAndSmallOnesGiveTheirCount)
{
    Texture2D* texture = NewTexture(4, 2);
    EXPECT_EQ(8u, covane::ArrayLength(texture->GetPixels(0, 0, 4, 2, 0)));
    // 65536 x 65536 colours would be 64 GiB; a product taken in 32 bits
    // would wrap to none. Neither the script heap nor the engine's
    // allocators may see a request of that size.
    const size_t heapBefore = GC_get_heap_size();
    // Both readings are taken after the small read above, so the memory that one needed is already
    // counted.
    const size_t peakBefore = PeakOfAllAllocators();
    // The first block has a negative side, the second a product of 65536 * 65536 = 2^32, which is
    // 0 in 32 bits. Both must be refused with the same exception.
    for (const auto& block : {std::pair{-1, 5}, std::pair{65536, 65536}})
    {
        const Raised refused = RaisedBy([&] { texture->GetPixels(0, 0, block.first, block.second, 0); });
        EXPECT_EQ("System.ArgumentException", refused.className) << block.first;
    }
    // 64 MiB of slack absorbs ordinary growth and is still a thousandth of the 64 GiB the large
    // block would take.
    constexpr size_t kLarge = size_t(64) << 20;
    EXPECT_LT(GC_get_heap_size(), heapBefore + kLarge);
    EXPECT_LT(PeakOfAllAllocators(), peakBefore + kLarge);
}

TEST_F(TextureTests, APlainTexturesSizeCannotBeSetAndFilteringReachesTheTexture)
{
    Texture2D* texture = NewTexture(8, 4);
    // The size setters of the base class raise for a plain texture. The texel size below, 1/8 by
    // 1/4, still follows from the 8 x 4 it was made with.
    EXPECT_EQ("System.Exception", RaisedBy([&] { texture->set_width(3); }).className);
    EXPECT_EQ("System.Exception", RaisedBy([&] { texture->set_height(3); }).className);
    texture->set_filterMode(KemraEngine::FilterMode::Point);
    texture->set_wrapMode(KemraEngine::TextureWrapMode::Clamp);
    texture->set_anisoLevel(2);
    const KemraEngine::Vector2 texel = texture->get_texelSize();
    EXPECT_FLOAT_EQ(1.0f / 8.0f, texel.x);
    EXPECT_FLOAT_EQ(1.0f / 4.0f, texel.y);
    EXPECT_EQ(KemraEngine::TextureFormat::ARGB32, texture->get_format());
}

TEST_F(TextureTests, OnePixelWrittenIsReadBackAndSampledBilinear)
{
    Texture2D* texture = NewTexture(2, 2);
    texture->SetPixelsAll(Colours({kWhite, kWhite, kWhite, kWhite}));
    texture->SetPixel(0, 0, kRed);
    texture->set_filterMode(KemraEngine::FilterMode::Point);
    // Index 0 is the pixel written and index 3 the opposite corner, which must keep its white. No
    // Apply stands between writing and reading, so the read sees the written pixel without it.
    EXPECT_TRUE(SameColour(kRed, At(texture->GetPixelsAll(), 0)));
    EXPECT_TRUE(SameColour(kWhite, At(texture->GetPixelsAll(), 3)));
    // Red and white agree in red wherever the sample falls; blue lies between.
    const Color sampled = texture->GetPixelBilinear(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(1.0f, sampled.r);
    EXPECT_LT(sampled.b, 1.0f);
}

TEST_F(TextureTests, ABilinearSampleWeighsTheFourTexelsAroundItExactly)
{
    // Rows bottom first: red, green / blue, white. (0.125, 0.375) on 2 x 2
    // lies at texel coordinates (0.25, 0.75): a quarter of the way from red
    // to green and from blue to white, then three quarters up between them.
    Texture2D* texture = NewTexture(2, 2);
    texture->SetPixelsAll(Colours({kRed, kGreen, kBlue, kWhite}));
    const Color sampled = texture->GetPixelBilinear(0.125f, 0.375f);
    // Red is 0.75 along the bottom row and 0.25 along the top one, so 0.25 * 0.75 + 0.75 * 0.25 =
    // 0.375. Green is 0.25 in both rows; blue is 0 below and 1 above, which gives 0.75. These
    // fractions are exact in binary, so plain equality is used.
    EXPECT_EQ(0.375f, sampled.r);
    EXPECT_EQ(0.25f, sampled.g);
    EXPECT_EQ(0.75f, sampled.b);
    EXPECT_EQ(1.0f, sampled.a);
}
