/*
 * Builds a world in which a script camera renders through an OpenGL ES device, and supplies tests
 * with shaders, cameras, textures and the pixels read back. The device and two engine shaders sit
 * in statics and outlive a single test, while the script mapper is made for each test and swapped
 * into the manager context. A test creates its camera and effects after SetUp, then calls Frame to
 * step the scripts, render and read the result. TearDown takes the hooks and the mapper out again.
 */
#include "Tests/Game/Effects/EffectsFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace scriptloop
{
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace effects
{
namespace
{
::Shader* LoadShader(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    ::Shader* shader = shadertests::NewPackedShader(source, error);
    // A file that cannot be opened reads as an empty source. A failed pack is reported here with
    // its path but does not end the test, so callers have to check for null.
    EXPECT_NE(nullptr, shader) << path << ": " << error;
    if (shader != nullptr)
        shader->ParseIfNeeded();
    return shader;
}

// The built-in shaders the camera looks up by name: its depth-and-normals
// pass, read from Data/Shaders as the player-data builder packs it.
::Shader* s_DepthNormals = nullptr;
Object* BuiltinShader(int classID, const char* name)
{
    // Both class and exact name have to match. Other lookups get null, and so does this one until
    // SetUp has loaded the shader.
    if (classID == ::Shader::kClassID && std::string(name) == "Camera-DepthNormalTexture.shader")
        return s_DepthNormals;
    return nullptr;
}
const ShaderAssetHooks kBuiltinShaders = {&BuiltinShader, nullptr};

// A shader with Metal programs only: it parses, and no OpenGL ES device runs it.
const char* const kMetalOnly = R"TESSLAR(// The copy of Graphics.Blit: "_MainTex" (placed by "_MainTex_ST") written
// as it is, no depth test or writes, both faces.
Shader "Hidden/Test/MetalOnly" {
    Properties { _MainTex ("Texture", 2D) = "white" {} }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "texcoord" ATTR1
                    ConstBuffer "$Globals" 80
                    Matrix 0 [glstate_matrix_mvp]
                    Vector 64 [_MainTex_ST]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesMultiTexCoord0 [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    float2 xlv_TEXCOORD0;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4 _MainTex_ST;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_TEXCOORD0 = ((_mtl_i._glesMultiTexCoord0.xy * _mtl_u._MainTex_ST.xy) + _mtl_u._MainTex_ST.zw);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "metal " {
                    SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float2 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _MainTex.sample(_mtlsmp__MainTex, _mtl_i.xlv_TEXCOORD0);
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
)TESSLAR";
}

// Adding a half before the truncating cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 =
// 128, 0.2 gives 51.5 and so 51, and 1.7 is first held to 1 and gives 255.
int Byte(double value) { return int(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5); }

void EffectsTest::SetUp()
{
    ScriptPlayerLoopFixture::SetUp();
    SetWorldPlaying(true);
    if (GetScreenManagerPtr() == nullptr)
        InitScreenManager();
    GetScreenManager().SetResolutionImmediate(kScreen, kScreen, false, 0);
    // One device for the whole program, as a player has: the engine keeps
    // its copy material, whose programs belong to the device that made them.
    static GfxDeviceGLES* s_Device = nullptr;
    // The first test fills the static and later ones reuse it. If creation fails it stays null, so
    // the next test tries again.
    if (s_Device == nullptr)
    {
        HeadlessGLESHooks::Install(kScreen, kScreen);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        s_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, s_Device);
    }
    m_Device = s_Device;
    SetGfxDevice(m_Device);
    // The player makes the temporary pool at start-up; the chain and the
    // effects take every temporary from it.
    TemporaryRenderTexturePool::Create();
    // The installed mapper is remembered before it is replaced, because TearDown has to put it
    // back.
    m_PreviousMapper = GetManagerFromContext(kScriptMapper);
    m_Mapper = static_cast<ScriptMapper*>(
        CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kScriptMapper, m_Mapper);
    // The engine keeps its copy material (and so its shader) for the whole
    // run, as the player does: the shader is loaded once per program.
    static ::Shader* s_Copy = LoadShader(FindSourceTreeFolder("Data/Shaders") / "Internal-BlitCopy.shader");
    // The static above is initialised once, so a failed load is not retried and this check fails
    // in later tests too. The depth-normals shader below is tried again while it is null. Neither
    // is passed to Own, since later tests reuse both.
    ASSERT_NE(nullptr, s_Copy);
    m_Mapper->AddShader(s_Copy, s_Copy->GetName());
    if (s_DepthNormals == nullptr)
        s_DepthNormals = LoadShader(FindSourceTreeFolder("Data/Shaders") / "Camera-DepthNormalTexture.shader");
    SetShaderAssetHooks(&kBuiltinShaders);
    RunFrames(1);
}

void EffectsTest::TearDown()
{
    // The base class is torn down first, while the pool, the hooks and the mapper are still in
    // place.
    ScriptPlayerLoopFixture::TearDown();
    if (TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get())
        pool->ReleaseAll();
    SetShaderAssetHooks(nullptr);
    // The context gets the earlier mapper back before this test's mapper is deleted, so it is not
    // left pointing at a deleted object.
    SetManagerInContext(kScriptMapper, m_PreviousMapper);
    DeleteObject(m_Mapper);
}

// Each call reads and packs the file again, so two calls for one file give two shader objects. A
// shader the device refuses is reported as a test failure yet still returned.
KemraEngine::Shader* EffectsTest::EffectShader(const char* file)
{
    ::Shader* shader = LoadShader(FindSourceTreeFolder("Data/Shaders/ImageEffects") / file);
    if (shader == nullptr)
        return nullptr;
    Own(*shader);
    m_Mapper->AddShader(shader, shader->GetName());
    EXPECT_TRUE(shader->IsSupported()) << file;
    return static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader));
}

KemraEngine::Shader* EffectsTest::UnsupportedShader()
{
    std::string error;
    ::Shader* shader = shadertests::NewPackedShader(kMetalOnly, error);
    EXPECT_NE(nullptr, shader) << error;
    if (shader == nullptr)
        return nullptr;
    Own(*shader);
    shader->ParseIfNeeded();
    // Packing and parsing succeed and only the support check fails, which is the case the callers
    // need. Unlike the shaders from EffectShader, this one is not added to the mapper.
    EXPECT_FALSE(shader->IsSupported());
    return static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader));
}

KemraEngine::Camera* EffectsTest::MakeCamera(KemraEngine::Color clear, int width, int height)
{
    KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Camera"));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(object)));
    auto* camera = object->AddComponent<KemraEngine::Camera>();
    EXPECT_NE(nullptr, camera);
    camera->set_orthographic(true);
    camera->set_backgroundColor(clear);
    // The viewport is a fraction of the 16-pixel screen: a width of 8 gives 0.5 and a width of 3
    // gives 0.1875. The cast to float comes before the division, which would otherwise drop the
    // fraction.
    camera->set_rect(KemraEngine::Rect{0.0f, 0.0f, float(width) / kScreen, float(height) / kScreen});
    static_cast<::Camera*>(ScriptingObjectGetCachedPtr(camera))->SetClearFlags(::Camera::kSolidColor);
    return camera;
}

std::vector<ColorRGBA32> EffectsTest::Frame(int width, int height)
{
    RunFrames(1);
    std::vector<ColorRGBA32> pixels(size_t(width) * height);
    PlayerRenderFrame(false);
    // The read sits between rendering and EndFrame, so it takes the image of the frame just drawn.
    EXPECT_TRUE(m_Device->ReadPixels(0, 0, width, height, pixels.data()));
    m_Device->EndFrame();
    return pixels;
}

KemraEngine::Texture2D* EffectsTest::MakeTexture(int width, int height, const std::vector<ColorRGBA32>& pixels)
{
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, nullptr);
    texture->ApplySettings();
    texture->UnshareTextureData();
    // Four bytes are copied for each pixel, 64 for a 4 x 4 texture, so the vector must hold at
    // least width times height entries. The update call has to follow this copy to pick up the new
    // pixels.
    std::copy_n(reinterpret_cast<const uint8_t*>(pixels.data()), size_t(width) * height * 4,
        texture->GetRawImageData());
    texture->UpdateImageDataDontTouchMipmap();
    Own(*texture);
    return static_cast<KemraEngine::Texture2D*>(ScriptingObjectFromNative(texture));
}

size_t EffectsTest::TemporariesInUse()
{
    TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
    // A missing pool counts as nothing in use.
    return pool != nullptr ? pool->GetInUseCount() : 0;
}
}
