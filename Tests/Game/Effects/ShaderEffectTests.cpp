// The shader-effect base, its one-blit effects and the motion blur, each on
// a camera whose image chain runs in a rendered frame on Mesa.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Effects/FirstGroupEffects.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/Effects/EffectsFixture.h"

namespace effects
{
namespace
{
using KemraEngine::Color;

// (0.2, 0.4, 0.6) exactly in bytes.
const Color kSource{51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f};
// This is 0.0598 + 0.2348 + 0.0684 = 0.363, the shared starting point of the grayscale and sepia
// expectations.
const double kLuminance = 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6;

// A 256 x 1 ramp whose texel i holds `at(i)` in every channel.
template<class At>
std::vector<ColorRGBA32> Ramp(At at)
{
    // The values have to stay within 0 to 255, since the cast to a byte would wrap anything
    // outside that range.
    std::vector<ColorRGBA32> texels(256);
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t v = uint8_t(at(i));
        texels[size_t(i)] = ColorRGBA32(v, v, v, 255);
    }
    return texels;
}

// A bilinear look-up of a 256-texel ramp whose texel i is i / 255 x slope + offset.
double RampAt(double u, bool inverted)
{
    // Texel centres lie at (i + 0.5) / 256, hence the half texel taken off; the clamp stands for
    // the edge texels repeating beyond both ends. For u = 0.363 the position is 92.43, a value of
    // 92.43 / 255.
    const double f = std::clamp(u * 256.0 - 0.5, 0.0, 255.0);
    return inverted ? (255.0 - f) / 255.0 : f / 255.0;
}

// Counts the wrong pixels and reports them as one failure, not one for each pixel. The message is
// built only when the check fails, which takes at least one pixel, so pixels[0] exists by then.
void ExpectEvery(const std::vector<ColorRGBA32>& pixels, int r, int g, int b, int tolerance, const char* what)
{
    int wrong = 0;
    for (const ColorRGBA32& p : pixels)
        if (std::abs(p.r - r) > tolerance || std::abs(p.g - g) > tolerance || std::abs(p.b - b) > tolerance)
            ++wrong;
    EXPECT_EQ(0, wrong) << what << ": first " << int(pixels[0].r) << "," << int(pixels[0].g) << "," << int(pixels[0].b)
                        << " expected " << r << "," << g << "," << b;
}

class ShaderEffectTest : public EffectsTest
{
protected:
    // The ramp holds i in texel i, so the look-up gives back the luminance almost unchanged and
    // the expected value can come from RampAt.
    GrayscaleEffect* Grayscale(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<GrayscaleEffect>(camera);
        effect->effectShader = EffectShader("Grayscale.shader");
        effect->colorRamp = MakeTexture(256, 1, Ramp([](int i) { return i; }));
        return effect;
    }
};

TEST_F(ShaderEffectTest, GrayscaleLooksTheLuminanceUpInItsRamp)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    Grayscale(camera);
    // The look-up lands at position 92.43 between texels 92 and 93, giving byte 92. The literal
    // below guards the helper's own arithmetic.
    const int y = Byte(RampAt(kLuminance, false));
    EXPECT_EQ(92, y);
    ExpectEvery(Frame(), y, y, y, 1, "grayscale");
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(ShaderEffectTest, TheRampShiftMovesTheLookUp)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    Grayscale(camera)->rampShift = 0.25f;
    // The shift is added to the luminance before the look-up: 0.363 + 0.25 = 0.613, which is
    // position 156.43 in the ramp.
    const int y = Byte(RampAt(kLuminance + 0.25, false));
    ExpectEvery(Frame(), y, y, y, 1, "shifted grayscale");
}

TEST_F(ShaderEffectTest, SepiaThenAnInvertingRampRunAsAChain)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    // The order in which the effects are added is the order in which they run, so sepia must come
    // first for the expected values to hold.
    AddEffect<SepiaToneEffect>(camera)->effectShader = EffectShader("SepiaTone.shader");
    auto* ramp = AddEffect<ColorCorrectionRampEffect>(camera);
    ramp->effectShader = EffectShader("ColorCorrectionRamp.shader");
    ramp->colorRamp = MakeTexture(256, 1, Ramp([](int i) { return 255 - i; }));
    // The sepia tone as its 8-bit temporary keeps it, then each channel inverted by the ramp.
    const double sepia[3] = {kLuminance + 0.191, kLuminance - 0.054, kLuminance - 0.221};
    int expected[3];
    // The inner Byte stands for the 8-bit image between the two effects. For red, 0.363 + 0.191 =
    // 0.554 becomes byte 141, which samples position 141.05 and inverts to 113.95.
    for (int i = 0; i < 3; ++i)
        expected[i] = Byte(RampAt(Byte(sepia[i]) / 255.0, true));
    ExpectEvery(Frame(), expected[0], expected[1], expected[2], 1, "sepia, inverted");
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(ShaderEffectTest, EdgeDetectionLeavesAFlatImageAlone)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    auto* edges = AddEffect<EdgeDetectColorEffect>(camera);
    edges->effectShader = EffectShader("EdgeDetectColor.shader");
    // Neighbouring pixels are equal, so the colour differences are zero and stay under the default
    // threshold.
    ExpectEvery(Frame(), 51, 102, 153, 1, "flat image");
    // A threshold of 0 (squared, 0) marks every pixel as an edge.
    edges->edgeThreshold = 0.0f;
    // A difference of 0 now reaches the threshold, and edge pixels are drawn black. The same
    // component serves both frames, so the threshold must be read anew for each one.
    ExpectEvery(Frame(), 0, 0, 0, 0, "all edges");
}

TEST_F(ShaderEffectTest, TwirlAndVortexKeepAFlatImageAndSetTheirDistortion)
{
    // Distortion changes where a pixel is sampled and not its colour, so a uniform image cannot
    // show it. The parameters are therefore checked on their own, as defaults before the frame and
    // on the material after it.
    KemraEngine::Camera* camera = MakeCamera(kSource);
    auto* twirl = AddEffect<TwirlEffect>(camera);
    twirl->effectShader = EffectShader("Twirl.shader");
    auto* vortex = AddEffect<VortexEffect>(camera);
    vortex->effectShader = EffectShader("Vortex.shader");
    EXPECT_FLOAT_EQ(0.3f, twirl->distortRadius.x);
    EXPECT_FLOAT_EQ(0.4f, vortex->distortRadius.y);
    EXPECT_FLOAT_EQ(50.0f, vortex->distortAngle);
    ExpectEvery(Frame(), 51, 102, 153, 1, "twirled flat image");
    // Read after the frame, because drawing is what writes the centre, radius and angle to the
    // material.
    KemraEngine::Material* material = vortex->get_material();
    const KemraEngine::Vector4 centre = material->GetVector(covane::StringNew(Game::Effects::kCenterRadius));
    // The vector packs the centre in x and y and the radius in z and w, so z is the horizontal
    // radius.
    EXPECT_FLOAT_EQ(0.4f, centre.z);
    // The component keeps degrees and the shader gets radians: 50 degrees is about 0.873.
    EXPECT_FLOAT_EQ(50.0f * 0.017453292f, material->GetFloat(covane::StringNew(Game::Effects::kAngle)));
}

TEST_F(ShaderEffectTest, MotionBlurBlendsEachFrameIntoItsTrail)
{
    KemraEngine::Camera* camera = MakeCamera(KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
    auto* blur = AddEffect<MotionBlurEffect>(camera);
    blur->effectShader = EffectShader("MotionBlur.shader");
    // Above the accepted range on purpose; the frame stores the clamped 0.92 back into the field,
    // so the check on it comes after the first Frame().
    blur->trailAmount = 1.0f;
    // There is no earlier trail to blend with, so the first frame must show the camera's image
    // exactly.
    ExpectEvery(Frame(), 255, 255, 255, 0, "first frame");
    EXPECT_FLOAT_EQ(0.92f, blur->trailAmount) << "stored clamped";
    // Black frames from now on: the trail keeps 0.92 of the white a frame.
    camera->set_backgroundColor(KemraEngine::Color{0.0f, 0.0f, 0.0f, 1.0f});
    // Follows the trail as a fraction of white, starting from the white frame just drawn.
    double kept = 1.0;
    for (int frame = 0; frame < 3; ++frame)
    {
        // The trail lives in an 8-bit texture, so the model goes through a byte in each frame as
        // well. The first step gives 0.92 x 255 = 234.6 before conversion; without it the model
        // would drift away from the texture.
        kept = Byte(kept * 0.92) / 255.0;
        const int v = Byte(kept);
        ExpectEvery(Frame(), v, v, v, 1, "trail");
    }
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(ShaderEffectTest, AnEffectWithoutItsShaderSwitchesOffAndTheImagePasses)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    // The shader is left unset. The tolerance below is 0 because no effect pass touches the image.
    auto* sepia = AddEffect<SepiaToneEffect>(camera);
    ExpectEvery(Frame(), 51, 102, 153, 0, "unchanged");
    EXPECT_FALSE(sepia->get_enabled());
}

TEST_F(ShaderEffectTest, ADeviceWithoutImageEffectsSwitchesTheEffectsOff)
{
    // The capabilities are global, so the old value is kept to be put back after the one frame
    // that needs it changed.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadRenderTextures = caps.hasRenderToTexture;
    caps.hasRenderToTexture = false;
    KemraEngine::Camera* camera = MakeCamera(kSource);
    auto* sepia = AddEffect<SepiaToneEffect>(camera);
    sepia->effectShader = EffectShader("SepiaTone.shader");
    auto* blur = AddEffect<MotionBlurEffect>(camera);
    blur->effectShader = EffectShader("MotionBlur.shader");
    // Both effects start in this frame, while render textures are reported as absent, and disable
    // themselves.
    RunFrames(1);
    caps.hasRenderToTexture = hadRenderTextures;
    EXPECT_FALSE(sepia->get_enabled());
    EXPECT_FALSE(blur->get_enabled());
    // Render textures are available again here, so the image passes because the effects stayed off
    // and not because the device lacks support.
    ExpectEvery(Frame(), 51, 102, 153, 0, "unchanged");
}

TEST_F(ShaderEffectTest, DisablingDestroysTheMaterialAndTheNextFrameMakesANewOne)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    auto* sepia = AddEffect<SepiaToneEffect>(camera);
    sepia->effectShader = EffectShader("SepiaTone.shader");
    Frame();
    // Held apart from the component so that the old material can still be examined after the
    // component has let go of it.
    KemraEngine::Ref<KemraEngine::Material> first = sepia->createdMaterial;
    ASSERT_TRUE(bool(first));
    EXPECT_EQ(61, int(first->get_hideFlags()));
    sepia->set_enabled(false);
    // No frame runs between the disable and this check, so the destruction cannot be one that
    // waits for the end of a frame.
    EXPECT_FALSE(bool(first)) << "destroyed at once";
    sepia->set_enabled(true);
    // Enabling alone is not relied on to make the material; it is checked after a frame has needed
    // it.
    Frame();
    ASSERT_TRUE(bool(sepia->createdMaterial));
    EXPECT_NE(first.Get(), sepia->createdMaterial.Get());
}

// Every temporary an effect takes has a size of at least one pixel, so the
// chain writes its destination however small the camera's image is.
TEST_F(ShaderEffectTest, SmallImagesStillReachTheScreen)
{
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}};
    for (const auto& size : sizes)
    {
        KemraEngine::Camera* camera = MakeCamera(KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}, size.width, size.height);
        // Blurring a white image over time leaves it white, so the expected colour depends on the
        // sepia effect alone while both effects still take part in the chain.
        auto* blur = AddEffect<MotionBlurEffect>(camera);
        blur->effectShader = EffectShader("MotionBlur.shader");
        blur->extraSoftening = true;
        AddEffect<SepiaToneEffect>(camera)->effectShader = EffectShader("SepiaTone.shader");
        // White in sepia: (1.191, 0.946, 0.779) clamped.
        ExpectEvery(Frame(size.width, size.height), 255, Byte(0.946), Byte(0.779), 1, "small image");
        EXPECT_EQ(0u, TemporariesInUse()) << size.width << "x" << size.height;
        // Without this the camera of the first size would still be there when the second size is
        // rendered.
        KemraEngine::Object::DestroyImmediateNow(camera->get_gameObject());
    }
}
}
}

namespace effects
{
namespace
{
// A source stored upside down (negative texel height) mirrors the centre and
// turns the other way, so the picture turns as the user sees it.
TEST_F(EffectsTest, TheRotatedDistortionMirrorsForASourceStoredUpsideDown)
{
    // No camera takes part here. The test makes the material and borrows both textures itself, so
    // it also has to release them at the end.
    KemraEngine::Material* material = KemraEngine::Material::New(EffectShader("Twirl.shader"));
    KemraEngine::RenderTexture* source = KemraEngine::RenderTexture::GetTemporaryDepth(8, 8, 0);
    KemraEngine::RenderTexture* destination = KemraEngine::RenderTexture::GetTemporaryDepth(8, 8, 0);
    // Only y and the sign of the angle change: 1 - 0.25 = 0.75 and 30 becomes -30. The horizontal
    // centre and both radii are expected to be the same in both rows.
    const struct
    {
        bool upsideDown;
        float centreY, angle;
    } rows[] = {{false, 0.25f, 30.0f}, {true, 0.75f, -30.0f}};
    for (const auto& row : rows)
    {
        // The sign is set on the native texture behind the script object, and the drawing code
        // then sees it through get_texelSize().
        static_cast<::RenderTexture*>(ScriptingObjectGetCachedPtr(source))->SetVerticalTexelSizeSign(row.upsideDown);
        // Stops the test if the flip did not reach the script side, since the values below would
        // then say nothing about mirroring.
        ASSERT_EQ(row.upsideDown, source->get_texelSize().y < 0.0f);
        EffectBlitUtility::DrawRotatedDistortion(material, source, destination, 30.0f,
            KemraEngine::Vector2(0.4f, 0.25f), KemraEngine::Vector2(0.3f, 0.2f));
        const KemraEngine::Vector4 centre = material->GetVector(covane::StringNew(Game::Effects::kCenterRadius));
        EXPECT_FLOAT_EQ(0.4f, centre.x);
        EXPECT_FLOAT_EQ(row.centreY, centre.y);
        EXPECT_FLOAT_EQ(0.3f, centre.z);
        EXPECT_FLOAT_EQ(0.2f, centre.w);
        EXPECT_FLOAT_EQ(row.angle * 0.017453292f, material->GetFloat(covane::StringNew(Game::Effects::kAngle)));
    }
    KemraEngine::RenderTexture::ReleaseTemporary(source);
    KemraEngine::RenderTexture::ReleaseTemporary(destination);
    KemraEngine::Object::DestroyImmediateNow(material);
}
}
}

namespace effects
{
namespace
{
// Reads the messages through the script runtime's attribute records, the way a script compiler or
// tool would find them, and not from the C++ declarations.
TEST_F(EffectsTest, TheTwoOldBlitWrappersSayWhatToCallInstead)
{
    const covane::Class* utility = covane::ClassFromFullName(EffectBlitUtility::kScriptTypeName);
    const struct
    {
        const char* method;
        int32_t parameters;
        const char* message;
    } rows[] = {{"CopyBlit", 2, "Use Graphics.Blit(source,dest) instead"},
        {"MaterialBlit", 3, "Use Graphics.Blit(source, destination, material) instead"}};
    for (const auto& row : rows)
    {
        // The look-up takes the parameter count along with the name, so a change of signature
        // makes it return null and ends the test here, before the method is used.
        const covane::Method* method = covane::ClassGetMethod(utility, row.method, row.parameters);
        ASSERT_NE(nullptr, method) << row.method;
        covane::MetaVector<covane::Object*> records;
        covane::Object* exception = nullptr;
        ASSERT_TRUE(covane::GetAttributesOfKind(covane::GetMethodAttributes(method),
            covane::ClassFromFullName(covane::ObsoleteAttributeObject::kScriptTypeName), records, &exception));
        // Exactly one record is required before its message is read, as an empty list would have
        // no element 0.
        ASSERT_EQ(1u, records.size()) << row.method;
        EXPECT_EQ(row.message,
            covane::StringToUTF8(static_cast<covane::ObsoleteAttributeObject*>(records[0])->message));
    }
}
}
}
