// The game's post-processor: its pyramid and combined sizes, the combine
// shader it chooses, the grading matrix and the adaptation rate as tables,
// then whole frames on Mesa through the camera's chain.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Effects/GamePostProcessor.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Game/Effects/EffectsFixture.h"

namespace effects
{
namespace
{
using KemraEngine::Vector4;

class PostProcessorTest : public EffectsTest
{
protected:
    // Assigns all six shaders before any frame runs, so a test can still replace or clear one and
    // have the start in the first frame see that change.
    GamePostProcessor* Make(KemraEngine::Camera* camera)
    {
        auto* post = AddEffect<GamePostProcessor>(camera);
        post->shrinkShader = EffectShader("PostShrink.shader");
        post->finishShader = EffectShader("PostFinish.shader");
        post->combineShader = EffectShader("PostCombine.shader");
        post->combineShaderVariant1 = EffectShader("PostCombineDetail.shader");
        post->combineShaderVariant2 = EffectShader("PostCombineSoft.shader");
        post->adaptShader = EffectShader("PostAdapt.shader");
        return post;
    }
    // A grey of 0.6 is exactly byte 153, which the frame tests use as their source value. No frame
    // has run on return, so fields set by the caller count as values present at start.
    GamePostProcessor* MakeUnstarted()
    {
        return Make(MakeCamera(KemraEngine::Color{0.6f, 0.6f, 0.6f, 1.0f}));
    }
    static float Float(KemraEngine::Material* material, const char* name)
    {
        return material->GetFloat(covane::StringNew(name));
    }
};

// Columns 0 to 2 hold what the red, green and blue inputs give to the output, and column 3 holds
// the constant offset. The column number goes into each message because the same four checks serve
// them all.
void ExpectColumn(const KemraEngine::Matrix4x4& m, int column, Vector4 expected)
{
    const Vector4 got = m.GetColumn(column);
    EXPECT_NEAR(expected.x, got.x, 1e-6f) << "column " << column;
    EXPECT_NEAR(expected.y, got.y, 1e-6f) << "column " << column;
    EXPECT_NEAR(expected.z, got.z, 1e-6f) << "column " << column;
    EXPECT_NEAR(expected.w, got.w, 1e-6f) << "column " << column;
}

TEST(PostProcessorSizes, EveryPyramidLevelHalvesAndStaysAtLeastOnePixel)
{
    const struct
    {
        int32_t source;
        int32_t levels[GamePostProcessor::kLevels];
    } rows[] = {
        {1, {1, 1, 1, 1, 1, 1, 1}},
        {3, {1, 1, 1, 1, 1, 1, 1}},
        {1023, {511, 255, 127, 63, 31, 15, 7}},
        {320, {160, 80, 40, 20, 10, 5, 2}},
    };
    // Level 0 is already half the source, so level n is the source divided by 2 to the power n +
    // 1, truncated. For 320, level 6 is 320 / 128 = 2.5, kept as 2; for 3, level 1 would be 0 and
    // is held at 1.
    for (const auto& row : rows)
        for (int32_t level = 0; level < GamePostProcessor::kLevels; ++level)
            EXPECT_EQ(row.levels[level], GamePostProcessor::LevelSize(row.source, level)) << row.source << " " << level;
}

TEST_F(PostProcessorTest, TheCombinedImageIsHalfSizeTruncatedOrFullAndNeverEmpty)
{
    GamePostProcessor* post = MakeUnstarted();
    EXPECT_EQ(511, post->CombinedSize(1023));
    EXPECT_EQ(1, post->CombinedSize(1)) << "half of one pixel would be none";
    post->fullResolution = true;
    EXPECT_EQ(1023, post->CombinedSize(1023));
}

TEST_F(PostProcessorTest, TheCombineShaderFollowsTheVariantOnlyWhenItRunsAndParamFIsOn)
{
    GamePostProcessor* post = MakeUnstarted();
    // The three pointers are kept outside the component because the loop clears the first variant
    // in one row and has to put it back for the others.
    KemraEngine::Shader* base = post->combineShader.Get();
    KemraEngine::Shader* first = post->combineShaderVariant1.Get();
    KemraEngine::Shader* second = post->combineShaderVariant2.Get();
    const struct
    {
        float paramF;
        bool plainWhenOff;
        int32_t variant;
        bool firstMissing;
        KemraEngine::Shader* chosen;
    } rows[] = {
        {0.0f, true, 1, false, base},
        {0.01f, true, 1, false, first},
        {0.0f, false, 1, false, first},
        {1.0f, true, 2, false, second},
        {1.0f, true, 0, false, base},
        // A missing first variant falls back to the base, not the second.
        {1.0f, true, 1, true, base},
    };
    // A variant is used when the parameter is above zero, or at zero when plainWhenParamFOff is
    // false. Rows 1 and 3 differ in that flag alone and give the base and the first variant;
    // variant 0 gives the base even with the parameter at 1.
    for (const auto& row : rows)
    {
        post->combineParamF = row.paramF;
        post->plainWhenParamFOff = row.plainWhenOff;
        post->combineVariant = row.variant;
        // Assigned in each row, not just in the one that clears it, so no row inherits a missing
        // shader from the row before.
        post->combineShaderVariant1 = row.firstMissing ? nullptr : first;
        EXPECT_EQ(row.chosen, post->ChosenCombineShader()) << row.paramF << " " << row.variant;
        // The material follows the choice.
        EXPECT_EQ(row.chosen, post->get_combineMaterial()->get_shader());
    }
}

TEST_F(PostProcessorTest, AFirstVariantThatDoesNotRunFallsBackToTheBaseEveryFrame)
{
    GamePostProcessor* post = MakeUnstarted();
    post->combineShaderVariant1 = UnsupportedShader();
    post->combineVariant = 1;
    // The second frame starts with a material that already exists, so it shows that the fallback
    // holds when the material is reused as well as when it is first made.
    for (int frame = 0; frame < 2; ++frame)
    {
        for (const ColorRGBA32& p : Frame())
            ASSERT_NEAR(174, p.r, 2);
        // Reads the field and not get_combineMaterial(), which brings the shader up to date itself
        // and would hide what the frame really drew with.
        EXPECT_EQ(post->combineShader.Get(), post->combineMaterial->get_shader());
    }
    // A variant is optional: one that cannot run costs its look but not the effect. A missing
    // finishShader, by contrast, disables the component.
    EXPECT_TRUE(post->get_enabled());
}

TEST_F(PostProcessorTest, TheGradingMatrixMixesTintsSaturatesAndScales)
{
    GamePostProcessor* post = MakeUnstarted();
    // With the default settings the matrix must pass colours through unchanged: unit columns for
    // the three inputs and no offset. The uniform grey test relies on this identity.
    KemraEngine::Matrix4x4 m = post->GradingMatrix();
    ExpectColumn(m, 0, Vector4(1, 0, 0, 0));
    ExpectColumn(m, 1, Vector4(0, 1, 0, 0));
    ExpectColumn(m, 2, Vector4(0, 0, 1, 0));
    ExpectColumn(m, 3, Vector4(0, 0, 0, 0));

    // With no saturation all three outputs get the same weights, 0.35 red, 0.5 green and 0.15
    // blue. They add up to 1, so a grey input keeps its brightness.
    post->saturation = 0.0f;
    m = post->GradingMatrix();
    ExpectColumn(m, 0, Vector4(0.35f, 0.35f, 0.35f, 0));
    ExpectColumn(m, 1, Vector4(0.5f, 0.5f, 0.5f, 0));
    ExpectColumn(m, 2, Vector4(0.15f, 0.15f, 0.15f, 0));

    // Red mixed half toward (0, 1, 0), a quarter tint of (1, 0, 0), contrast
    // 2 shifted by 1 (c 2.5, b -0.5 + 0.25).
    post->saturation = 1.0f;
    // The first three components are the colour to mix toward and the fourth is the amount: (1, 0,
    // 0) moved half way to (0, 1, 0) is (0.5, 0.5, 0).
    post->redMix = Vector4(0.0f, 1.0f, 0.0f, 0.5f);
    post->tint = Vector4(1.0f, 0.0f, 0.0f, 0.25f);
    post->contrast = 2.0f;
    post->brightness = 0.25f;
    // The offset -0.5 + 0.25 = -0.25 is expected as it stands in column 3; the factor 2.5 applies
    // to the colour columns and not to it.
    post->contrastShift = 1.0f;
    m = post->GradingMatrix();
    // red row (0.5, 0.5, 0) -> x 0.75 + (0.25, 0, 0) = (0.625, 0.375, 0), x 2.5
    ExpectColumn(m, 0, Vector4(1.5625f, 0.9375f, 0.0f, 0));
    // green row (0, 1, 0) -> (0.25, 0.75, 0), x 2.5
    ExpectColumn(m, 1, Vector4(0.625f, 1.875f, 0.0f, 0));
    ExpectColumn(m, 3, Vector4(-0.25f, -0.25f, -0.25f, 0));
}

TEST_F(PostProcessorTest, TheAdaptationRateIsClampedToAHalf)
{
    GamePostProcessor* post = MakeUnstarted();
    // The argument is the frame's time step. A long step of 2 is cut to the upper limit of 0.5,
    // while 0.1 gives 0.05, which lies inside the range and passes untouched.
    EXPECT_FLOAT_EQ(0.5f, post->AdaptationRate(2.0f));
    EXPECT_FLOAT_EQ(0.05f, post->AdaptationRate(0.1f));
    // A negative speed would push the rate below zero; the lower end of the clamp turns it into no
    // adaptation at all.
    post->adaptationSpeed = -1.0f;
    EXPECT_FLOAT_EQ(0.0f, post->AdaptationRate(0.1f));
}

// A uniform grey: every pyramid level equals the source, so the combine
// gives g + max(g - 0.5, 0) x (1 / 3.6) x 3 and the identity grading keeps it.
TEST_F(PostProcessorTest, AUniformGreyComesOutAsTheCompositeFormulaSays)
{
    GamePostProcessor* post = MakeUnstarted();
    const double g = 153.0 / 255.0;
    // With g = 0.6 the excess over 0.5 is 0.1, so the result is 0.6 + 0.1 / 3.6 x 3 = 0.6833, or
    // 174.25 in bytes.
    const int expected = Byte(g + std::max(g - 0.5, 0.0) / 3.6 * 3.0);
    // Pins the computed value to a literal, because other tests here compare against 174 directly.
    EXPECT_EQ(174, expected);
    for (const ColorRGBA32& p : Frame())
    {
        ASSERT_NEAR(expected, p.r, 2);
        ASSERT_NEAR(expected, p.g, 2);
        ASSERT_NEAR(expected, p.b, 2);
    }
    EXPECT_TRUE(post->get_enabled());
    // The pyramid and the combined image are borrowed for the frame; a count above zero would mean
    // that one of them was not given back.
    EXPECT_EQ(0u, TemporariesInUse());
    // Without adaptation the composite gets finals 0, 0 and 100 and no adapted texture.
    KemraEngine::Material* finish = post->finishMaterial.Get();
    EXPECT_FLOAT_EQ(0.0f, Float(finish, Game::Effects::kFinalA));
    EXPECT_FLOAT_EQ(0.0f, Float(finish, Game::Effects::kFinalB));
    EXPECT_FLOAT_EQ(100.0f, Float(finish, Game::Effects::kFinalC));
    EXPECT_EQ(nullptr, finish->GetTexture(covane::StringNew(Game::Effects::kAdaptedTexture)));
    KemraEngine::Material* combine = post->combineMaterial.Get();
    // These are the two factors of the formula above, 1 / 3.6 and 3, read back from the material
    // after the frame has set them.
    EXPECT_FLOAT_EQ(1.0f / 3.6f, Float(combine, Game::Effects::kCombineA));
    EXPECT_FLOAT_EQ(3.0f, Float(combine, Game::Effects::kCombineB));
    EXPECT_FLOAT_EQ(1.0f, Float(combine, Game::Effects::kCombineOne));
}

TEST_F(PostProcessorTest, AdaptationHandsEachFramesAdaptedValueOnAsTheNextPrevious)
{
    GamePostProcessor* post = MakeUnstarted();
    post->adaptationEnabled = true;
    post->finalParamA = 0.5f;
    // The first frame runs the start and fills adaptedLuminance, so the loop has a texture to
    // follow from its first pass.
    Frame();
    for (int frame = 0; frame < 3; ++frame)
    {
        // Has to be read before the frame, which moves this texture to previousLuminance. The
        // check compares the texture object itself and not its contents.
        KemraEngine::RenderTexture* adapted = post->adaptedLuminance.Get();
        Frame();
        EXPECT_EQ(adapted, post->previousLuminance.Get()) << frame;
        EXPECT_EQ(0u, TemporariesInUse());
    }
    KemraEngine::Material* finish = post->finishMaterial.Get();
    // With adaptation on, finalParamA arrives in the third value, while the first two become 1 and
    // 1.2 in place of the 0, 0 and 100 used without adaptation.
    EXPECT_FLOAT_EQ(1.0f, Float(finish, Game::Effects::kFinalA));
    EXPECT_FLOAT_EQ(1.2f, Float(finish, Game::Effects::kFinalB));
    EXPECT_FLOAT_EQ(0.5f, Float(finish, Game::Effects::kFinalC));
    KemraEngine::Material* adapt = post->adaptMaterial.Get();
    // The rendered frames advance by 1/64 of a second, so the rate the shader received must be the
    // one computed for that step.
    EXPECT_FLOAT_EQ(post->AdaptationRate(1.0f / 64.0f), Float(adapt, Game::Effects::kAdaptRate));
}

TEST_F(PostProcessorTest, APlayerRestoresTheSnapshotTakenAtStart)
{
    // Values set here, before the first frame, are what the start records. The later 7 and 3 are
    // overwritten during the second frame by the recorded 2 and 0.5.
    GamePostProcessor* post = MakeUnstarted();
    post->combineParamA = 2.0f;
    post->saturation = 0.5f;
    Frame();
    post->combineParamA = 7.0f;
    post->saturation = 3.0f;
    post->finalParamA = 4.0f;
    Frame();
    EXPECT_FLOAT_EQ(2.0f, post->combineParamA);
    EXPECT_FLOAT_EQ(0.5f, post->saturation);
    EXPECT_FLOAT_EQ(4.0f, post->finalParamA) << "not among the snapshot's parameters";
}

TEST_F(PostProcessorTest, StartSwitchesOffWithoutTheHalfFloatFormatOrAShader)
{
    // The capabilities are shared by the whole process, so the old value is kept and put back
    // before the second half, which needs the half-float format again.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadHalf = caps.supportsRenderTextureFormat[2];
    caps.supportsRenderTextureFormat[2] = false;
    GamePostProcessor* noHalf = MakeUnstarted();
    // The start has to run while the format is reported as absent; the capability is restored
    // straight afterwards, before the checks.
    RunFrames(1);
    caps.supportsRenderTextureFormat[2] = hadHalf;
    EXPECT_FALSE(noHalf->get_enabled());
    EXPECT_EQ(2, int(noHalf->hdrFormat));
    EXPECT_EQ(0, int(noHalf->blurChainFormat));

    GamePostProcessor* noShader = Make(MakeCamera(KemraEngine::Color{0.6f, 0.6f, 0.6f, 1.0f}));
    // Cleared after Make but before the first frame, so the start is what finds the shader
    // missing.
    noShader->finishShader = nullptr;
    for (const ColorRGBA32& p : Frame())
        ASSERT_EQ(153, p.r) << "the image passes unchanged";
    EXPECT_FALSE(noShader->get_enabled());
}

TEST_F(PostProcessorTest, SmallImagesStillReachTheScreen)
{
    // With adaptation on, the composite uses other final values, so 174 no longer applies. Those
    // rows check that the frame completes and that its temporaries are returned.
    const struct
    {
        int width, height;
        bool adaptation;
    } rows[] = {{1, 1, false}, {3, 2, false}, {1, 1, true}, {3, 2, true}};
    for (const auto& row : rows)
    {
        KemraEngine::Camera* camera = MakeCamera(KemraEngine::Color{0.6f, 0.6f, 0.6f, 1.0f}, row.width, row.height);
        GamePostProcessor* post = Make(camera);
        post->adaptationEnabled = row.adaptation;
        const std::vector<ColorRGBA32> pixels = Frame(row.width, row.height);
        if (!row.adaptation)
        {
            for (const ColorRGBA32& p : pixels)
                EXPECT_NEAR(174, p.r, 2) << row.width << "x" << row.height;
        }
        EXPECT_EQ(0u, TemporariesInUse()) << row.width << "x" << row.height;
        // Removes the camera together with its effect, so that it does not draw into the frame of
        // the next row.
        KemraEngine::Object::DestroyImmediateNow(camera->get_gameObject());
    }
}
}
}
