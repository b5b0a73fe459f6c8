#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// The game's own full-screen effect: a seven-level blur pyramid of the
// camera image combined with it into an HDR buffer, an optional measured
// and adapted scene luminance, and a composite that grades the colours
// through one matrix (channel mixing, tint, saturation, contrast and
// brightness).
//
// Messages: "Awake" makes the three 1 x 1 luminance textures (it runs before
// "Start"); "Start" checks the device and the shaders and takes the settings
// snapshot; "Update" is the restore step after it (a player copies the
// snapshot back every frame, so later changes to those settings do not last).
struct GamePostProcessor : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GamePostProcessor";
    static constexpr int32_t kLevels = 7;

    // The parameters the snapshot keeps.
    struct Settings : covane::Object
    {
        static constexpr const char* kScriptTypeName = "GamePostProcessor/Settings";
        float combineParamA, combineParamB, combineParamC, combineParamD;
        KemraEngine::Vector4 redMix, greenMix, blueMix, tint;
        // (saturation, contrast, brightness, contrastShift)
        KemraEngine::Vector4 grading;
        float combineParamE, combineParamF;
    };

    float combineParamA;
    float combineParamB;
    float combineParamC;
    float combineParamD;
    KemraEngine::Color combineColor;
    bool adaptationEnabled;
    float finalParamA;
    float finalParamB;
    float finalParamC;
    float adaptationSpeed;
    KemraEngine::Vector4 redMix;
    KemraEngine::Vector4 greenMix;
    KemraEngine::Vector4 blueMix;
    KemraEngine::Vector4 tint;
    float saturation;
    float contrast;
    float brightness;
    float contrastShift;
    KemraEngine::RenderTextureFormat blurChainFormat;
    KemraEngine::RenderTextureFormat hdrFormat;
    int32_t combineVariant;
    float combineParamE;
    float combineParamF;
    bool plainWhenParamFOff;
    bool fullResolution;
    bool omitSourceInComposite;
    Settings* settingsSnapshot;
    KemraEngine::Ref<KemraEngine::RenderTexture> adaptedLuminance;
    KemraEngine::Ref<KemraEngine::RenderTexture> currentLuminance;
    KemraEngine::Ref<KemraEngine::RenderTexture> previousLuminance;
    KemraEngine::Ref<KemraEngine::Shader> shrinkShader;
    KemraEngine::Ref<KemraEngine::Material> shrinkMaterial;
    KemraEngine::Ref<KemraEngine::Shader> finishShader;
    KemraEngine::Ref<KemraEngine::Material> finishMaterial;
    KemraEngine::Ref<KemraEngine::Shader> combineShader;
    KemraEngine::Ref<KemraEngine::Shader> combineShaderVariant1;
    KemraEngine::Ref<KemraEngine::Shader> combineShaderVariant2;
    KemraEngine::Ref<KemraEngine::Material> combineMaterial;
    KemraEngine::Ref<KemraEngine::Shader> adaptShader;
    KemraEngine::Ref<KemraEngine::Material> adaptMaterial;

    void Construct();
    void Awake();
    void Start();
    void Update();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);

    KemraEngine::Material* get_shrinkMaterial();
    KemraEngine::Material* get_finishMaterial();
    KemraEngine::Material* get_adaptMaterial();
    // Made from the chosen combine shader; remade when the choice changes.
    KemraEngine::Material* get_combineMaterial();
    KemraEngine::Shader* ChosenCombineShader();
    // The colour-grading matrix of the current settings.
    KemraEngine::Matrix4x4 GradingMatrix();
    // Clamp(speed x dt x 0.5, 0, 0.5).
    float AdaptationRate(float deltaTime);
    // The size of pyramid level `level` (0 to 6) of a source.
    static int32_t LevelSize(int32_t sourceSize, int32_t level);
    // The combined image's size: full or half, at least 1.
    int32_t CombinedSize(int32_t sourceSize);
    void Downsample(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* target);

private:
    void CheckSupport();
    void TakeSnapshot();
    // The reduction's temporaries are kept on the stack: a reduction halves
    // the width, so a 32-bit width needs fewer than kMaxReductions steps.
    static constexpr int32_t kMaxReductions = 32;
    int32_t MeasureAndAdapt(KemraEngine::RenderTexture* level6, KemraEngine::RenderTexture* measure,
        KemraEngine::RenderTexture* combined, KemraEngine::Matrix4x4 grading,
        KemraEngine::RenderTexture* (&extras)[kMaxReductions]);
};

// The property names of the post-processor's shaders.
namespace Game::Effects
{
constexpr const char* kShrinkScale = "_Scale";
constexpr const char* kLevelTextures[GamePostProcessor::kLevels] = {"_Level0", "_Level1", "_Level2", "_Level3",
    "_Level4", "_Level5", "_Level6"};
constexpr const char* kCombineA = "_ParamA";
constexpr const char* kCombineB = "_ParamB";
constexpr const char* kCombineC = "_ParamC";
constexpr const char* kCombineD = "_ParamD";
constexpr const char* kCombineColor = "_CombineColor";
constexpr const char* kCombineOne = "_One";
constexpr const char* kCombineE = "_ParamE";
constexpr const char* kCombineF = "_ParamF";
constexpr const char* kCombinedTexture = "_CombinedTex";
constexpr const char* kAdaptedTexture = "_AdaptedLumTex";
constexpr const char* kFinalA = "_FinalA";
constexpr const char* kFinalB = "_FinalB";
constexpr const char* kFinalC = "_FinalC";
constexpr const char* kGradingMatrix = "_GradingMatrix";
constexpr const char* kCurrentLuminance = "_CurrentLumTex";
constexpr const char* kAdaptRate = "_Rate";
}
