#pragma once

#include <string>
#include <vector>

#include "Game/Effects/GuardedEffectBase.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace posteffects
{
// One blit an effect asked for: the material's shader ("copy" for a plain
// copy), the pass (-1 all), the source and destination sizes and formats
// (0 x 0 for none), whether they were one texture, and the values of the
// watched properties on the material just before it.
struct Blit
{
    std::string shader;
    int32_t pass;
    int32_t sourceWidth, sourceHeight, sourceFormat;
    int32_t destWidth, destHeight, destFormat;
    bool sameTexture;
    bool intoChainDestination;
    std::vector<KemraEngine::Vector4> watched;
};

// What the scripts read of the mouse: button 0 pressed this frame or held,
// its position in pixels, and the two mouse axes.
struct ScriptedInput
{
    bool pressed = false;
    bool held = false;
    KemraEngine::Vector2 mouse{0.0f, 0.0f};
    float axisX = 0.0f;
    float axisY = 0.0f;
};

// The effects' world: a camera on a screen of the test's size, the
// recording device with render textures, the half-float and depth formats
// (each of which a test may take away), the pool of temporaries, and every
// blit and temporary request the scripts make, recorded at the script
// boundary and then carried out by the engine.
class PostEffectsTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // The camera (at the origin, looking down +z) on a screen of this size.
    KemraEngine::Camera* MakeCamera(int32_t width, int32_t height, bool hdr = false);
    template<class T>
    T* AddEffect(KemraEngine::Camera* camera)
    {
        T* effect = camera->get_gameObject()->AddComponent<T>();
        EXPECT_NE(nullptr, effect) << T::kScriptTypeName;
        return effect;
    }
    // A shader of Data/Shaders/ImageEffects, parsed from its source.
    KemraEngine::Shader* EffectShader(const char* file);
    // A shader packed from a Tesslar source as the player data builder packs it.
    KemraEngine::Shader* ShaderFromSource(const std::string& source);
    // A shader the device refuses.
    KemraEngine::Shader* UnsupportedShader();

    // Runs the camera's image-filter chain once from its own target into a
    // pooled destination of the screen's size; returns the blits recorded.
    const std::vector<Blit>& RunChain(KemraEngine::Camera* camera);
    // The destination of the last chain.
    int32_t ChainDestinationWidth() const { return m_DestinationWidth; }

    // Device capabilities the effects test.
    void SetRenderTextures(bool supported);
    void SetFormat(KemraEngine::RenderTextureFormat format, bool supported);

    // Properties whose values each later blit records, in order.
    void Watch(std::vector<std::string> names);
    const std::vector<Blit>& Blits() const;
    // The sizes of every temporary asked for since the chain began.
    const std::vector<std::pair<int32_t, int32_t>>& TemporaryRequests() const;
    // The immediate-mode vertices and texture coordinates drawn, and the
    // quad batches begun.
    const std::vector<KemraEngine::Vector3>& Vertices() const;
    const std::vector<KemraEngine::Vector2>& TexCoords() const;
    // (unit, u, v) of each multi-texture coordinate.
    const std::vector<KemraEngine::Vector3>& MultiTexCoords() const;
    int32_t QuadsBegun() const;
    // The mouse the scripts see (nothing pressed, at 0, 0 at each start).
    ScriptedInput& Input();
    // Temporaries of the pool still out.
    size_t OutstandingTemporaries() const;
    std::string LogText() const;

    RecordingGfxDevice m_Device{kGfxRendererOpenGLES3x};

private:
    GfxDevice* m_PreviousDevice = nullptr;
    bool m_OwnPool = false;
    int32_t m_DestinationWidth = 0;
    std::vector<Object*> m_Shaders;
    GraphicsCaps* m_SavedCaps = nullptr;
};
}
