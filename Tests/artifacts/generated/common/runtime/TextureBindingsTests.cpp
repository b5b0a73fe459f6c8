// The texture pixel natives, called through the internal-call registry as
// script code will reach them: a 4 x 4 texture filled through SetPixels and
// encoded to PNG bytes that libpng reads back, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"

namespace
{
// Drives the Texture2D natives by registered name, with a recording device in place of a real one.
// MakeTexture creates a script object and has the native constructor bind a texture to it; the
// tests then pass that object to the natives that Native looks up. The fixture keeps the bound
// texture in m_Texture, so a test can change its native state and TearDown can destroy it.
class TextureBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The device that was current is kept so that TearDown can put it back.
        m_Previous = SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The texture goes while the recording device is still current, and only then does the
        // previous device return. The pointer is null when a test stopped before making a texture.
        if (m_Texture != nullptr)
            DestroyObjectImmediate(m_Texture, false);
        SetGfxDevice(m_Previous);
        BindingsTest::TearDown();
    }

    // The native registered for "KemraEngine.Texture2D::<member>".
    template<class F>
    static F* Native(const char* member)
    {
        // F is the native's function type and is not checked against the registered function, so
        // each caller has to spell out the exact parameters. The empty parentheses do for natives
        // with arguments too, as the lookup does not need the real parameter list. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        covane::InternalCallEntry entry{};
        const std::string name = std::string("KemraEngine.Texture2D::") + member + "()";
        EXPECT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << name;
        EXPECT_NE(nullptr, entry.function) << name;
        return reinterpret_cast<F*>(entry.function);
    }

    ScriptingObjectPtr MakeTexture(int width, int height, int format)
    {
        ScriptingObjectPtr object = ScriptingNewObjectForClassID(Texture2D::kClassID);
        EXPECT_NE(nullptr, object);
        Native<void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, void*)>("Internal_Create")(
            object, width, height, format, false, false, nullptr);
        // Only the latest texture is remembered, so a test should call this once: TearDown would
        // not destroy an earlier one.
        m_Texture = static_cast<Texture2D*>(ScriptingObjectGetCachedPtr(object));
        return object;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    Texture2D* m_Texture = nullptr;
};

// A different colour for each index from 0 to 15, so swapped channels, rows or columns show up.
// Index 6 gives 0.4, 0.6, 2/3 and 0.6, which are the bytes 102, 153, 170 and 153.
ColorRGBAf ColourOf(int i)
{
    return ColorRGBAf(i / 15.0f, 1.0f - i / 15.0f, (i % 4) / 3.0f, (i % 2) != 0 ? 1.0f : 0.6f);
}
} // namespace

TEST_F(TextureBindingsTests, PixelsSetFromScriptEncodeToAPNG)
{
    ScriptingObjectPtr object = MakeTexture(4, 4, kTexFormatRGBA32);
    ScriptingArrayPtr colours = ScriptingNewArray(covane::ClassFromFullName("KemraEngine.Color"), 16);
    ASSERT_NE(nullptr, colours);
    for (int i = 0; i < 16; ++i)
    {
        const ColorRGBAf colour = ColourOf(i);
        // The offset is in bytes: with four floats to a colour, colour 3 starts at byte 48.
        std::memcpy(covane::ArrayElements(colours) + i * sizeof(ColorRGBAf), &colour, sizeof(colour));
    }
    Native<void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t)>("SetPixels")(
        object, 0, 0, 4, 4, colours, 0);
    ScriptingArrayPtr png = Native<ScriptingArrayPtr(ScriptingObjectPtr)>("EncodeToPNG")(object);
    ASSERT_NE(nullptr, png);
    // The bytes are decoded by a separate reader, so the encoder is not checked against itself.
    const ImageFileFixtures::DecodedPNG decoded = ImageFileFixtures::ReadPNG(
        reinterpret_cast<const uint8_t*>(covane::ArrayElements(png)), covane::ArrayLength(png));
    ASSERT_EQ(4, decoded.width);
    ASSERT_EQ(4, decoded.height);
    for (int i = 0; i < 16; ++i)
    {
        // Stored row 0 is the file's last row.
        const int x = i % 4, y = 3 - i / 4;
        // Four bytes to a pixel and four pixels to a row. Index 5 is x 1 and file row 2, so its
        // texel starts at byte (2 * 4 + 1) * 4 = 36.
        const uint8_t* texel = decoded.rgba.data() + (y * 4 + x) * 4;
        const ColorRGBAf colour = ColourOf(i);
        // The bytes can be compared exactly: fifteenths and thirds of 255 are whole steps of 17
        // and 85, and 0.6 gives 153. Adding 0.5 only absorbs the floating-point error before the
        // cast cuts it off.
        EXPECT_EQ(uint8_t(colour.r * 255.0f + 0.5f), texel[0]) << i;
        EXPECT_EQ(uint8_t(colour.g * 255.0f + 0.5f), texel[1]) << i;
        EXPECT_EQ(uint8_t(colour.b * 255.0f + 0.5f), texel[2]) << i;
        EXPECT_EQ(uint8_t(colour.a * 255.0f + 0.5f), texel[3]) << i;
    }

    // A pixel written and sampled back through the single-pixel natives.
    ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Pixel 0 held 0, 1, 0, 0.6 until now, so white can only come from this write.
    Native<void(ScriptingObjectPtr, int32_t, int32_t, ColorRGBAf*)>("INTERNAL_CALL_SetPixel")(object, 0, 0, &white);
    ColorRGBAf sampled;
    Native<void(ScriptingObjectPtr, float, float, ColorRGBAf*)>("INTERNAL_CALL_GetPixelBilinear")(
        object, 0.0f, 0.0f, &sampled);
    // Sampling at 0, 0 has to return the corner pixel alone; any share of its neighbours would
    // make it differ from white.
    EXPECT_EQ(white, sampled);
    // One row of two pixels starting at x 1, which leaves out the pixel just overwritten. The
    // first colour read is therefore still that of index 1.
    ScriptingArrayPtr read =
        Native<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>("GetPixels")(
            object, 1, 0, 2, 1, 0);
    ASSERT_EQ(2u, covane::ArrayLength(read));
    ColorRGBAf first;
    std::memcpy(&first, covane::ArrayElements(read), sizeof(first));
    // Red was 1/15 and went through an 8-bit channel, so a difference of one step is allowed.
    EXPECT_NEAR(ColourOf(1).r, first.r, 1.0f / 255.0f);
}

TEST_F(TextureBindingsTests, UnreadableTexturesAndHugeRectanglesRaise)
{
    ScriptingObjectPtr object = MakeTexture(4, 4, kTexFormatRGBA32);
    auto* getPixels =
        Native<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>("GetPixels");
    // 65536 x 65536 colours would wrap a 32-bit count to 0: refused before allocating.
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { getPixels(object, 0, 0, 65536, 65536, 0); }).className);
    // Set only after the size check above, and followed by a 1 x 1 request, so that neither
    // refusal can be mistaken for the other.
    m_Texture->SetIsReadable(false);
    const Raised raised = RaisedBy([&] { getPixels(object, 0, 0, 1, 1, 0); });
    EXPECT_NE(std::string::npos, raised.message.find("is not readable, the texture memory can not be accessed from "
                                                     "scripts."))
        << raised.className << ": " << raised.message;
    // Encoding the unreadable texture must raise as well. Any exception will do here: an empty
    // class name would mean that none was raised.
    EXPECT_FALSE(RaisedBy([&] { Native<ScriptingArrayPtr(ScriptingObjectPtr)>("EncodeToPNG")(object); })
                     .className.empty());
}
