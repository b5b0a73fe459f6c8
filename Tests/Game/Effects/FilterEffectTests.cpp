// Contrast stretch, blur, glow and film noise on a camera's chain on Mesa.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Effects/FirstGroupFilterEffects.h"
#include "Tests/Game/Effects/EffectsFixture.h"

namespace effects
{
namespace
{
using KemraEngine::Color;

// (0.2, 0.4, 0.6) exactly in bytes.
const Color kSource{51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f};

// Counts the pixels that are off by more than the tolerance in red, green or blue and reports them
// as one failure; alpha is not compared. The message shows the first pixel, which may itself be
// right.
void ExpectEvery(const std::vector<ColorRGBA32>& pixels, int r, int g, int b, int tolerance, const char* what)
{
    int wrong = 0;
    for (const ColorRGBA32& p : pixels)
        if (std::abs(p.r - r) > tolerance || std::abs(p.g - g) > tolerance || std::abs(p.b - b) > tolerance)
            ++wrong;
    EXPECT_EQ(0, wrong) << what << ": first " << int(pixels[0].r) << "," << int(pixels[0].g) << "," << int(pixels[0].b)
                        << " expected " << r << "," << g << "," << b;
}

// The helpers add an effect first and assign its shaders afterwards, so whatever the effect does
// on being added happens before the test's shaders are set. The first Frame comes after both.
class FilterEffectTest : public EffectsTest
{
protected:
    ContrastStretchEffect* Contrast(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<ContrastStretchEffect>(camera);
        effect->luminanceShader = EffectShader("ContrastLuminance.shader");
        effect->reduceShader = EffectShader("ContrastReduce.shader");
        effect->adaptRangeShader = EffectShader("ContrastAdapt.shader");
        effect->applyShader = EffectShader("ContrastApply.shader");
        return effect;
    }
    BlurEffect* Blur(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<BlurEffect>(camera);
        effect->coneBlurShader = EffectShader("ConeBlur.shader");
        return effect;
    }
    GlowEffect* Glow(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<GlowEffect>(camera);
        effect->shrinkShader = EffectShader("GlowShrink.shader");
        effect->glowBlurShader = EffectShader("GlowBlur.shader");
        effect->finishShader = EffectShader("GlowFinish.shader");
        return effect;
    }
    NoiseEffect* Noise(KemraEngine::Camera* camera)
    {
        auto* effect = AddEffect<NoiseEffect>(camera);
        effect->rgbShader = EffectShader("NoiseRGB.shader");
        effect->yuvShader = EffectShader("NoiseYUV.shader");
        // Sixteen entries match the 4 x 4 size given to MakeTexture, which copies that many
        // pixels. With this middle grey in both patterns the tests expect the picture to come
        // through unchanged.
        const std::vector<ColorRGBA32> grey(16, ColorRGBA32(128, 128, 128, 255));
        effect->grainPattern = MakeTexture(4, 4, grey);
        effect->scratchPattern = MakeTexture(4, 4, grey);
        return effect;
    }
};

TEST_F(FilterEffectTest, TheContrastRateFollowsTheFrameTimeWithinItsClamp)
{
    ContrastStretchEffect* effect = Contrast(MakeCamera(kSource));
    EXPECT_FLOAT_EQ(0.01f, effect->AdaptationRate(0.0f));
    // Half a second gives 1 - 0.98^15, about 0.261. The same 30 steps a second over 1/64 s give 1
    // - 0.98^0.469, about 0.0094, which falls under the floor of 0.01.
    EXPECT_NEAR(1.0f - std::pow(0.98f, 15.0f), effect->AdaptationRate(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(0.01f, effect->AdaptationRate(1.0f / 64.0f)) << "0.0094 held to the floor";
    effect->adaptRate = 1.0f;
    EXPECT_FLOAT_EQ(1.0f, effect->AdaptationRate(1.0f / 64.0f));
}

TEST_F(FilterEffectTest, ContrastStretchMakesItsPairOnEnableAndStretchesByTheAdaptedRange)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    ContrastStretchEffect* effect = Contrast(camera);
    // No frame has run yet, so the pair must come from adding the effect.
    ASSERT_TRUE(bool(effect->adaptTexture0));
    ASSERT_TRUE(bool(effect->adaptTexture1));
    EXPECT_EQ(1, effect->adaptTexture0->get_width());
    EXPECT_EQ(61, int(effect->adaptTexture1->get_hideFlags()));
    // A rate of 1 takes the range at once: (min(Y, 0.2), max(Y, 0.6)) = (0.2, 0.6).
    effect->adaptRate = 1.0f;
    // The channels become (0.2 - 0.2) / 0.4 = 0, (0.4 - 0.2) / 0.4 = 0.5 and (0.6 - 0.2) / 0.4 =
    // 1, which are the bytes 0, 128 and 255.
    ExpectEvery(Frame(), 0, 128, 255, 1, "stretched");
    EXPECT_EQ(1, effect->adaptIndex);
    EXPECT_EQ(0u, TemporariesInUse());
    // The reference is taken before the effect is disabled, so the texture can still be asked
    // about afterwards; it then reads as false because the texture has been destroyed.
    KemraEngine::Ref<KemraEngine::RenderTexture> kept = effect->adaptTexture0;
    effect->set_enabled(false);
    EXPECT_FALSE(bool(kept));
    EXPECT_FALSE(bool(effect->luminanceMaterial));
}

TEST_F(FilterEffectTest, BlurKeepsAFlatImageAndCopiesTheDownsampleWithoutPasses)
{
    KemraEngine::Camera* camera = MakeCamera(kSource);
    BlurEffect* blur = Blur(camera);
    // Averaging equal pixels gives the same colour back, so both the blurred and the merely
    // downsampled image have to match the source bytes.
    ExpectEvery(Frame(), 51, 102, 153, 1, "blurred");
    blur->passCount = 0;
    ExpectEvery(Frame(), 51, 102, 153, 1, "downsampled only");
    EXPECT_EQ(52, int(BlurEffect::sharedMaterial->get_hideFlags()));
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(FilterEffectTest, DisablingAnyBlurDestroysTheSharedMaterial)
{
    BlurEffect* first = Blur(MakeCamera(kSource, 8, 16));
    Blur(MakeCamera(kSource, 8, 16));
    Frame(8, 16);
    // Both blurs use this one static material. The pointer is kept so that the old material can be
    // tested after the first blur is disabled, with op_Implicit telling whether it still exists.
    KemraEngine::Material* shared = BlurEffect::sharedMaterial;
    ASSERT_TRUE(KemraEngine::Object::op_Implicit(shared));
    first->set_enabled(false);
    EXPECT_FALSE(KemraEngine::Object::op_Implicit(shared));
    // The second blur has lost the material it was using, so this frame has to make another one.
    ExpectEvery(Frame(8, 16), 51, 102, 153, 1, "the other blur with a new material");
    EXPECT_TRUE(KemraEngine::Object::op_Implicit(BlurEffect::sharedMaterial));
}

TEST_F(FilterEffectTest, GlowClampsItsSettingsAndAddsTheBlurredTintBack)
{
    GlowEffect* glow = Glow(MakeCamera(kSource));
    glow->glowStrength = 1.0f;
    EXPECT_FLOAT_EQ(0.25f, glow->BlurAlpha());
    glow->glowStrength = 12.0f;
    glow->glowPasses = 40;
    glow->glowSpread = 0.1f;
    glow->ClampSettings();
    EXPECT_FLOAT_EQ(10.0f, glow->glowStrength);
    EXPECT_EQ(30, glow->glowPasses);
    EXPECT_FLOAT_EQ(0.5f, glow->glowSpread);
    // Ten times the strength gives only five times the alpha of 0.25 seen above, so the two are
    // not proportional.
    EXPECT_FLOAT_EQ(1.25f, glow->BlurAlpha());

    // With the default tint (alpha 0) nothing glows.
    glow->glowStrength = 1.0f;
    glow->glowPasses = 3;
    ExpectEvery(Frame(), 51, 102, 153, 1, "no glow");
    // A full white tint at strength 1: the flat image's blur is itself, added once.
    glow->glowTintColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Each channel is added to itself: 51 becomes 102, 102 becomes 204, and 153 would become 306
    // and is held at 255.
    ExpectEvery(Frame(), 102, 204, 255, 2, "glow");
    glow->glowPasses = 0;
    ExpectEvery(Frame(), 102, 204, 255, 2, "glow of the downsample");
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(FilterEffectTest, NoiseClampsChoosesItsMaterialAndLeavesAFlatPatternsPictureAlone)
{
    NoiseEffect* noise = Noise(MakeCamera(kSource));
    noise->scratchRate = 0.0f;
    ExpectEvery(Frame(), 51, 102, 153, 1, "grey patterns");
    // The clamp is applied while the frame runs, so the 0 set above reads as 1 afterwards.
    EXPECT_FLOAT_EQ(1.0f, noise->scratchRate);
    EXPECT_GT(noise->scratchHoldLeft, -1.0f / 64.0f);
    EXPECT_LE(noise->scratchHoldLeft, 2.0f);
    EXPECT_EQ(noise->rgbMaterial.Get(), noise->get_material()) << "monochrome grain";
    noise->monochromeGrain = false;
    EXPECT_EQ(noise->yuvMaterial.Get(), noise->get_material());
    ExpectEvery(Frame(), 51, 102, 153, 1, "YUV");
    // The fallback flag outranks the grain setting: monochromeGrain is still false, yet the RGB
    // material is chosen.
    noise->rgbFallbackActive = true;
    EXPECT_EQ(noise->rgbMaterial.Get(), noise->get_material());
    EXPECT_EQ(0u, TemporariesInUse());
}

TEST_F(FilterEffectTest, NoiseWhoseYuvShaderDoesNotRunFallsBackToRgb)
{
    NoiseEffect* noise = Noise(MakeCamera(kSource));
    // The unsupported shader replaces the helper's one before a frame runs. The effect then stays
    // enabled and draws through RGB, whereas a null shader switches it off, as the next test
    // shows.
    noise->yuvShader = UnsupportedShader();
    noise->monochromeGrain = false;
    ExpectEvery(Frame(), 51, 102, 153, 1, "grey patterns through the RGB material");
    EXPECT_TRUE(noise->get_enabled());
    EXPECT_TRUE(noise->rgbFallbackActive);
    EXPECT_EQ(noise->rgbMaterial.Get(), noise->get_material());
    EXPECT_FALSE(bool(noise->yuvMaterial)) << "never made while falling back";
}

TEST_F(FilterEffectTest, NoiseWithoutItsYuvShaderSwitchesOff)
{
    NoiseEffect* noise = Noise(MakeCamera(kSource));
    noise->yuvShader = nullptr;
    // The tolerance is 0 because a switched-off effect must leave the cleared colour exactly as it
    // was.
    ExpectEvery(Frame(), 51, 102, 153, 0, "unchanged");
    EXPECT_FALSE(noise->get_enabled());
}

TEST_F(FilterEffectTest, SmallImagesStillReachTheScreen)
{
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}, {3, 1}};
    for (const auto& size : sizes)
    {
        KemraEngine::Camera* camera = MakeCamera(kSource, size.width, size.height);
        Contrast(camera)->adaptRate = 1.0f;
        Blur(camera);
        GlowEffect* glow = Glow(camera);
        glow->glowTintColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
        glow->glowStrength = 1.0f;
        Noise(camera);
        // Stretched to (0, 0.5, 1), then doubled by the glow.
        ExpectEvery(Frame(size.width, size.height), 0, 255, 255, 2, "small image");
        EXPECT_EQ(0u, TemporariesInUse()) << size.width << "x" << size.height;
        // The cameras share the bottom-left corner, so this one is destroyed before the next size
        // is tried; otherwise it would go on rendering there.
        KemraEngine::Object::DestroyImmediateNow(camera->get_gameObject());
    }
}
}
}
