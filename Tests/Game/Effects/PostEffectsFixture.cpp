/*
 * Puts recording functions between the scripts and the engine: SetUp registers them in place of
 * the scripts' blit, temporary, GL and mouse calls. The drawing ones note their arguments in one
 * shared Recording and then call the engine's own function, while the mouse ones answer from a
 * shared ScriptedInput. RunChain plays a camera's filters into a pooled destination and returns
 * the blits noted on the way. SetUp also swaps the graphics device and its capabilities, which
 * TearDown puts back, so the two have to stay in step.
 */
#include "Tests/Game/Effects/PostEffectsFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRenderTextureBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRendererBindings.h"

namespace scriptloop
{
// A const at namespace scope has internal linkage in C++; this declaration gives the name external
// linkage so that other translation units can link to it.
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace posteffects
{
namespace
{
constexpr int32_t kDefaultScreen = 64;
constexpr int kHalfFloatFormat = 2;

// Kept outside the fixture because the registered functions are plain function pointers and
// receive no test object. SetUp resets the whole of it, RunChain only the blits and temporaries,
// so vertices, texture coordinates and the quad count add up over a test's chains.
struct Recording
{
    std::vector<Blit> blits;
    std::vector<std::pair<int32_t, int32_t>> temporaries;
    std::vector<std::string> watched;
    std::vector<KemraEngine::Vector3> vertices;
    std::vector<KemraEngine::Vector2> texCoords;
    std::vector<KemraEngine::Vector3> multiTexCoords;
    int32_t quadsBegun = 0;
    ::RenderTexture* chainDestination = nullptr;
};
Recording& Recorded()
{
    static Recording s_Recording;
    return s_Recording;
}

// A null texture, or one whose native side is gone, leaves all three at 0. The format also stays 0
// for a texture that is not a render texture, so 0 alone does not prove that there was none.
void Describe(ScriptingObjectPtr texture, int32_t& width, int32_t& height, int32_t& format)
{
    width = height = format = 0;
    auto* native = static_cast<::Texture*>(texture != nullptr ? ScriptingObjectGetCachedPtr(texture) : nullptr);
    if (native == nullptr)
        return;
    width = native->GetDataWidth();
    height = native->GetDataHeight();
    if (auto* rt = dynamic_cast<::RenderTexture*>(native))
        format = rt->GetColorFormat();
}

// Has to run before the real blit: the watched values are then those the material holds for this
// draw, before the script can change them for the next one.
void Record(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass)
{
    Blit blit{};
    blit.pass = pass;
    blit.shader = "copy";
    Describe(source, blit.sourceWidth, blit.sourceHeight, blit.sourceFormat);
    Describe(destination, blit.destWidth, blit.destHeight, blit.destFormat);
    blit.sameTexture = source != nullptr && source == destination;
    // Compares native pointers, as RunChain stores the destination as a native texture, whereas
    // sameTexture above compares the script objects.
    blit.intoChainDestination = destination != nullptr &&
        ScriptingObjectGetCachedPtr(destination) == Recorded().chainDestination;
    if (material != nullptr)
    {
        auto* script = static_cast<KemraEngine::Material*>(material);
        blit.shader = covane::StringToUTF8(script->get_shader()->get_name());
        // Values are appended in the order given to Watch, so watched[i] belongs to names[i]. A
        // plain copy has no material and leaves the list empty.
        for (const std::string& name : Recorded().watched)
        {
            // rfind with position 0 is a starts-with test. "f:_Intensity" is read as the float
            // _Intensity and put in x; a name without the prefix is read as a vector.
            if (name.rfind("f:", 0) == 0)
            {
                const float value = script->GetFloat(covane::StringNew(name.c_str() + 2));
                blit.watched.push_back(KemraEngine::Vector4{value, 0.0f, 0.0f, 0.0f});
            }
            else
                blit.watched.push_back(script->GetVector(covane::StringNew(name.c_str())));
        }
    }
    Recorded().blits.push_back(blit);
}

void RecordedCopy(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    Record(source, destination, nullptr, -1);
    Graphics_CUSTOM_Blit(source, destination);
}

void RecordedBlit(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass,
    bool setTarget)
{
    Record(source, destination, material, pass);
    Graphics_CUSTOM_Internal_BlitMaterial(source, destination, material, pass, setTarget);
}

ScriptingObjectPtr RecordedTemporary(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite,
    int32_t antiAliasing)
{
    // Notes the size the script asked for, before the pool sees it, so a request of zero would
    // show up in a test.
    Recorded().temporaries.emplace_back(width, height);
    return RenderTexture_CUSTOM_GetTemporary(width, height, depth, format, readWrite, antiAliasing);
}

// A file that cannot be opened gives an empty string and no error; EffectShader turns that into a
// test failure.
std::string EffectSource(const char* file)
{
    std::ifstream in(FindSourceTreeFolder("Data/Shaders/ImageEffects") / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RecordedBegin(int32_t mode)
{
    // Counts batches and not quads, since one Begin may be followed by many vertices. Other modes
    // are passed on without being counted.
    Recorded().quadsBegun += mode == 7 ? 1 : 0;
    GL_CUSTOM_Begin(mode);
}

void RecordedVertex(float x, float y, float z)
{
    Recorded().vertices.push_back(KemraEngine::Vector3{x, y, z});
    GL_CUSTOM_Vertex3(x, y, z);
}

void RecordedTexCoord(float u, float v)
{
    Recorded().texCoords.push_back(KemraEngine::Vector2{u, v});
    GL_CUSTOM_TexCoord2(u, v);
}

void RecordedMultiTexCoord(int32_t unit, float u, float v)
{
    // The unit is stored as a float so that it fits in x beside u and v.
    Recorded().multiTexCoords.push_back(KemraEngine::Vector3{static_cast<float>(unit), u, v});
    GL_CUSTOM_MultiTexCoord2(unit, u, v);
}

ScriptedInput& Scripted()
{
    static ScriptedInput s_Input;
    return s_Input;
}
// Only button 0 can be down; the others answer false whatever the test sets.
bool AnswerMouseDown(int32_t button) { return button == 0 && Scripted().pressed; }
bool AnswerMouseHeld(int32_t button) { return button == 0 && Scripted().held; }
void AnswerMousePosition(Vector3f* value) { *value = Vector3f(Scripted().mouse.x, Scripted().mouse.y, 0.0f); }
float AnswerAxis(ScriptingStringPtr name)
{
    const std::string axis = covane::StringToUTF8(name);
    // An axis other than these two reads as 0.
    return axis == "Mouse X" ? Scripted().axisX : axis == "Mouse Y" ? Scripted().axisY : 0.0f;
}

::Camera& NativeCamera(KemraEngine::Camera* camera)
{
    return *static_cast<::Camera*>(ScriptingObjectGetCachedPtr(camera));
}
}

void PostEffectsTest::SetUp()
{
    ScriptPlayerLoopFixture::SetUp();
    // The registrations last for the process, so they are made once. They still serve later tests
    // because they reach their data through the static recording and input, never through a
    // fixture.
    static bool s_Installed = false;
    if (!s_Installed)
    {
        s_Installed = true;
        covane::RegisterInternalCallTyped("KemraEngine.Graphics::Blit", &RecordedCopy);
        covane::RegisterInternalCallTyped("KemraEngine.Graphics::Internal_BlitMaterial", &RecordedBlit);
        covane::RegisterInternalCallTyped("KemraEngine.RenderTexture::GetTemporary", &RecordedTemporary);
        covane::RegisterInternalCallTyped("KemraEngine.Input::GetMouseButtonDown", &AnswerMouseDown);
        covane::RegisterInternalCallTyped("KemraEngine.Input::GetMouseButton", &AnswerMouseHeld);
        covane::RegisterInternalCallTyped("KemraEngine.Input::INTERNAL_get_mousePosition", &AnswerMousePosition);
        covane::RegisterInternalCallTyped("KemraEngine.Input::GetAxis", &AnswerAxis);
        covane::RegisterInternalCallTyped("KemraEngine.GL::Begin", &RecordedBegin);
        covane::RegisterInternalCallTyped("KemraEngine.GL::Vertex3", &RecordedVertex);
        covane::RegisterInternalCallTyped("KemraEngine.GL::TexCoord2", &RecordedTexCoord);
        covane::RegisterInternalCallTyped("KemraEngine.GL::MultiTexCoord2", &RecordedMultiTexCoord);
    }
    // Nothing may leak from the test before: this drops its watch list and vertices as well as its
    // blits.
    Recorded() = Recording{};
    Scripted() = ScriptedInput{};
    if (GetScreenManagerPtr() == nullptr)
        InitScreenManager();
    m_PreviousDevice = SetGfxDevice(&m_Device);
    // Copied before the lines below change the live structure; TearDown writes this copy back and
    // deletes it.
    m_SavedCaps = new GraphicsCaps(GetGraphicsCaps());
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.npotRT = 2;
    // Starts from no formats and then allows three, so the result does not depend on what was
    // supported before.
    for (bool& format : caps.supportsRenderTextureFormat)
        format = false;
    for (int format : {int(kRTFormatARGB32), int(kRTFormatDepth), kHalfFloatFormat})
        caps.supportsRenderTextureFormat[format] = true;
    // An OpenGL ES 3 device: the shaders' "gles3 " sub-programs are the ones it takes.
    caps.gles.apiLevel = 2;
    // The only prefix the device accepts. UnsupportedShader relies on it by renaming the
    // sub-programs that carry it.
    caps.gles.shaderKeywordPrefixes[0] = "gles3 ";
    caps.gles.shaderKeywordPrefixCount = 1;
    // Remembers whether the pool was made here, so that TearDown does not destroy one that already
    // existed.
    m_OwnPool = GetTemporaryRenderTexturePool() == nullptr;
    if (m_OwnPool)
        TemporaryRenderTexturePool::Create();
}

void PostEffectsTest::TearDown()
{
    // The current camera is cleared first, because the base TearDown that follows may destroy the
    // object it points to.
    GetRenderManager().SetCurrentCamera(nullptr);
    ScriptPlayerLoopFixture::TearDown();
    // Unused pooled textures go while the test's device is still current; it is only swapped out
    // further down.
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->GarbageCollect(0);
    if (m_OwnPool)
        TemporaryRenderTexturePool::Destroy();
    GetGraphicsCaps() = *m_SavedCaps;
    delete m_SavedCaps;
    SetGfxDevice(m_PreviousDevice);
    GetScreenManager().SetResolutionImmediate(kDefaultScreen, kDefaultScreen, false, 0);
}

KemraEngine::Camera* PostEffectsTest::MakeCamera(int32_t width, int32_t height, bool hdr)
{
    // The screen is one global setting, so this resizes it for earlier cameras too. Run a camera's
    // chain before making the next one.
    GetScreenManager().SetResolutionImmediate(width, height, false, 0);
    Kemra::GameObject& object = NewGameObject("Effects Camera");
    auto* scriptObject = static_cast<KemraEngine::GameObject*>(ScriptingObjectFromNative(&object));
    auto* camera = scriptObject->AddComponent<KemraEngine::Camera>();
    NativeCamera(camera).SetHDR(hdr);
    return camera;
}

// Source that does not pack fails the test and gives null, so a caller that carries on must expect
// a null shader. Otherwise the fixture is handed the native shader through Own.
KemraEngine::Shader* PostEffectsTest::ShaderFromSource(const std::string& source)
{
    std::string error;
    ::Shader* shader = shadertests::NewPackedShader(source, error);
    EXPECT_NE(nullptr, shader) << error;
    if (shader == nullptr)
        return nullptr;
    Own(*shader);
    shader->ParseIfNeeded();
    return static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader));
}

KemraEngine::Shader* PostEffectsTest::EffectShader(const char* file)
{
    const std::string source = EffectSource(file);
    EXPECT_FALSE(source.empty()) << file;
    return ShaderFromSource(source);
}

KemraEngine::Shader* PostEffectsTest::UnsupportedShader()
{
    // Without a sub-program for this device its passes have no programs.
    std::string source = EffectSource("BloomAdd.shader");
    // The new name keeps it apart from the real shader. The old name has to be in the file: find
    // would otherwise give npos, and replace throws on that.
    source.replace(source.find("Hidden/BloomAdd"), std::strlen("Hidden/BloomAdd"), "Hidden/Refused");
    // The search can resume at the same spot because the replacement no longer contains the text
    // searched for.
    for (size_t at = source.find("\"gles3 \""); at != std::string::npos; at = source.find("\"gles3 \"", at))
        source.replace(at, std::strlen("\"gles3 \""), "\"gles \"");
    return ShaderFromSource(source);
}

// Returns a reference to the shared list, which the next call overwrites; copy it to keep it. The
// camera is made current for the run and cleared again afterwards.
const std::vector<Blit>& PostEffectsTest::RunChain(KemraEngine::Camera* camera)
{
    ::Camera& native = NativeCamera(camera);
    GetRenderManager().SetCurrentCamera(&native);
    ImageFilters& filters = native.GetRenderLoop().imageFilters;
    filters.Prepare(true, native.GetHDR(), 1);
    // The destination takes the camera's viewport size on screen and comes straight from the
    // native pool, so it does not appear among the recorded temporary requests.
    const RectInt size = native.GetScreenViewportRectInt();
    ::RenderTexture* destination =
        GetTemporaryRenderTexturePool()->GetTexture(size.width, size.height, 0, kRTFormatARGB32, 0, 0, 1);
    m_DestinationWidth = destination->GetDataWidth();
    Recorded().blits.clear();
    Recorded().temporaries.clear();
    Recorded().chainDestination = destination;
    filters.RenderChain(destination, true, false, false, native.GetHDR());
    // Given back before returning, so that OutstandingTemporaries afterwards counts only what the
    // effects failed to release.
    GetTemporaryRenderTexturePool()->Release(destination);
    GetRenderManager().SetCurrentCamera(nullptr);
    return Recorded().blits;
}

void PostEffectsTest::SetRenderTextures(bool supported) { GetGraphicsCaps().hasRenderToTexture = supported; }

// Indexes the capability table directly with the enum's value. The change holds until TearDown
// restores the saved capabilities.
void PostEffectsTest::SetFormat(KemraEngine::RenderTextureFormat format, bool supported)
{
    GetGraphicsCaps().supportsRenderTextureFormat[static_cast<int>(format)] = supported;
}

// Replaces the previous list and stays in force over later chains until it is set again or the
// next test starts.
void PostEffectsTest::Watch(std::vector<std::string> names) { Recorded().watched = std::move(names); }
const std::vector<Blit>& PostEffectsTest::Blits() const { return Recorded().blits; }
const std::vector<std::pair<int32_t, int32_t>>& PostEffectsTest::TemporaryRequests() const
{
    return Recorded().temporaries;
}

const std::vector<KemraEngine::Vector3>& PostEffectsTest::Vertices() const { return Recorded().vertices; }
const std::vector<KemraEngine::Vector2>& PostEffectsTest::TexCoords() const { return Recorded().texCoords; }
const std::vector<KemraEngine::Vector3>& PostEffectsTest::MultiTexCoords() const { return Recorded().multiTexCoords; }
int32_t PostEffectsTest::QuadsBegun() const { return Recorded().quadsBegun; }

ScriptedInput& PostEffectsTest::Input() { return Scripted(); }

// Needs the pool to exist, which holds between SetUp and TearDown.
size_t PostEffectsTest::OutstandingTemporaries() const
{
    return GetTemporaryRenderTexturePool()->GetInUseCount();
}
}
