#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

class GfxDeviceGLES;
class ScriptMapper;

// The image effects in player frames on Mesa: the script-loop world over
// "Game.dll" with the OpenGL ES device on a headless 16 x 16 surface, the
// engine's copy shader, and the effects' shaders read from
// Data/Shaders/ImageEffects. A test puts effects on a camera that clears to
// a flat colour over a corner of the screen; a rendered frame runs the
// camera's image chain and reads the corner back.
namespace effects
{
constexpr int kScreen = 16;

class EffectsTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // A shader of Data/Shaders/ImageEffects (file name), loaded once per test.
    KemraEngine::Shader* EffectShader(const char* file);
    // A shader that parses but that this device does not run.
    KemraEngine::Shader* UnsupportedShader();
    // A camera clearing to `clear` over the bottom-left width x height pixels.
    KemraEngine::Camera* MakeCamera(KemraEngine::Color clear, int width = kScreen, int height = kScreen);
    template<class T>
    T* AddEffect(KemraEngine::Camera* camera)
    {
        T* added = camera->get_gameObject()->AddComponent<T>();
        EXPECT_NE(nullptr, added) << T::kScriptTypeName;
        return added;
    }
    // One player frame (Start and Update run), then the cameras rendered and
    // the bottom-left width x height pixels read back, rows bottom first.
    std::vector<ColorRGBA32> Frame(int width = kScreen, int height = kScreen);
    // A texture of the pixels, bottom row first (owned by the test).
    KemraEngine::Texture2D* MakeTexture(int width, int height, const std::vector<ColorRGBA32>& pixels);
    // The pool's textures handed out and not yet given back.
    static size_t TemporariesInUse();

private:
    GfxDeviceGLES* m_Device = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    ::Object* m_PreviousMapper = nullptr;
};

// Channel bytes of a colour in 0..1, as an 8-bit target stores it.
int Byte(double value);
}
