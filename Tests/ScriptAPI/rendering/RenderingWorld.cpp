/*
 * Starts scripting once for the whole test program and puts wrappers in front of a handful of
 * engine natives. A script member called by a test lands in its wrapper, which appends a line to
 * one shared list and then runs the engine's binding; the test reads the lines back with CallsOf.
 * The colour space query is the exception: it answers a number the test sets and reaches no engine
 * code. List and number outlive a test, so the fixture resets both before the next one. The
 * fixture also swaps in a recording graphics device, and destroys the objects a test owned before
 * it puts the previous device back.
 */
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"

#include <cstdio>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineApplicationBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMeshBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRenderTextureBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineTextureBindings.h"

namespace renderingtests
{
using namespace covane;

namespace
{
// Used both to declare Probe and to start the scripting world, so the assembly that is opened is
// the one that holds a class.
constexpr const char* kAssembly = "ScriptAPIRenderingTests.dll";

// A class of the test assembly, so that the script manager has one to open.
struct Probe : covane::Object
{
    // Has to stay equal to the namespace and the name given to DeclareClass below, joined by a
    // dot.
    static constexpr const char* kScriptTypeName = "ScriptAPIRenderingTests.Probe";
};
constexpr ClassDef kProbe =
    DeclareClass(kAssembly, "ScriptAPIRenderingTests", "Probe", "System.Object", kTypePublic, sizeof(Probe));
COVANE_REGISTER_CLASS(Probe, kProbe)

std::string Argument(int32_t value)
{
    return std::to_string(value);
}
// Without this overload a bool would be promoted to int32_t, and "Apply true false" would be
// recorded as "Apply 1 0". A pointer type that has no overload of its own converts to bool, so it
// would be listed as true or false instead of by its content.
std::string Argument(bool value)
{
    return value ? "true" : "false";
}
std::string Argument(float value)
{
    // Three decimals are always written, so 1 becomes "1.000". The buffer bounds the text: a
    // number that needs more than 31 characters is cut off.
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", double(value));
    return text;
}
std::string Argument(ScriptingStringPtr value)
{
    // A null string is written without quotes, which keeps it apart from a string whose text is
    // null.
    return value == nullptr ? "null" : "'" + StringToUTF8(value) + "'";
}
std::string Argument(const ColorRGBAf* value)
{
    // A colour takes four fields of the line, in the order r, g, b, a: opaque red reads "1.000
    // 0.000 0.000 1.000".
    return value == nullptr ? "null"
                            : Argument(value->r) + " " + Argument(value->g) + " " + Argument(value->b) + " " +
            Argument(value->a);
}

// The fold over the comma operator runs from left to right, so the fields stand in the order of
// the arguments. With no arguments the line is the bare member name, a form CallsOf accepts too.
template<class... A>
void Record(const char* member, A... arguments)
{
    std::string line = member;
    ((line += " " + Argument(arguments)), ...);
    // The wrappers record before they forward, so a call that the engine refuses with an exception
    // is listed as well.
    WatchedCalls().push_back(line);
}

// A wrapper has the parameters of the native it stands for, with the object first for an instance
// member. The object is left out of the line, so the expected texts do not depend on which texture
// was used.
ScriptingArrayPtr WatchGetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t mipLevel)
{
    Record("GetPixels", x, y, width, height, mipLevel);
    return Texture2D_CUSTOM_GetPixels(self, x, y, width, height, mipLevel);
}

void WatchSetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
    ScriptingArrayPtr colours, int32_t mipLevel)
{
    // The array is recorded by its length: three colours for a 2 x 2 level give "SetPixels 0 0 2 2
    // 3 0". The cast selects the int32_t overload; an unsigned or wider length would fit several
    // overloads equally well and not compile.
    Record("SetPixels", x, y, width, height, int32_t(ArrayLength(colours)), mipLevel);
    Texture2D_CUSTOM_SetPixels(self, x, y, width, height, colours, mipLevel);
}

void WatchApply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Record("Apply", updateMipmaps, makeNoLongerReadable);
    Texture2D_CUSTOM_Apply(self, updateMipmaps, makeNoLongerReadable);
}

void WatchSetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB)
{
    Record("Internal_SetSRGBReadWrite", sRGB);
    RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(self, sRGB);
}

// A static member, so no object comes first. The enumerations arrive as plain numbers and are
// recorded as such, ARGB32 as 0.
ScriptingObjectPtr WatchGetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
    int32_t readWrite, int32_t antiAliasing)
{
    Record("GetTemporary", width, height, depthBuffer, format, readWrite, antiAliasing);
    return RenderTexture_CUSTOM_GetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing);
}

int32_t WatchPropertyToID(ScriptingStringPtr name)
{
    Record("PropertyToID", name);
    return Shader_CUSTOM_PropertyToID(name);
}

void WatchSetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color)
{
    Record("INTERNAL_CALL_SetColor", nameID, static_cast<const ColorRGBAf*>(color));
    Material_CUSTOM_INTERNAL_CALL_SetColor(self, nameID, color);
}

bool WatchHasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    Record("HasProperty", nameID);
    return Material_CUSTOM_HasProperty(self, nameID);
}

void WatchClear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    Record("Clear", keepVertexLayout);
    Mesh_CUSTOM_Clear(self, keepVertexLayout);
}

// Reads the number at each call, so a test can switch the colour space between two steps.
int32_t ActiveColorSpace()
{
    return ActiveColorSpaceForTests();
}

// Scripting once per program, with the watched natives in place of the
// engine's before any script member resolves them.
class RenderingWorld : public testing::Environment
{
public:
    // The test framework runs this before the first test, which is what puts the wrappers in place
    // ahead of the first script call.
    void SetUp() override
    {
        m_Manager = StartScriptingWorld(kAssembly);
        // The names given here carry no parameter list, unlike the keys in RenderingKeyTests.cpp.
        // The part after "::" is also the member name that the wrapper records, so the two have to
        // change together.
        RegisterInternalCallTyped("KemraEngine.Texture2D::GetPixels", &WatchGetPixels);
        RegisterInternalCallTyped("KemraEngine.Texture2D::SetPixels", &WatchSetPixels);
        RegisterInternalCallTyped("KemraEngine.Texture2D::Apply", &WatchApply);
        RegisterInternalCallTyped("KemraEngine.RenderTexture::Internal_SetSRGBReadWrite", &WatchSetSRGBReadWrite);
        RegisterInternalCallTyped("KemraEngine.RenderTexture::GetTemporary", &WatchGetTemporary);
        RegisterInternalCallTyped("KemraEngine.Shader::PropertyToID", &WatchPropertyToID);
        RegisterInternalCallTyped("KemraEngine.Material::INTERNAL_CALL_SetColor", &WatchSetColor);
        RegisterInternalCallTyped("KemraEngine.Material::HasProperty", &WatchHasProperty);
        RegisterInternalCallTyped("KemraEngine.Mesh::Clear", &WatchClear);
        RegisterInternalCallTyped("KemraEngine.QualitySettings::get_activeColorSpace", &ActiveColorSpace);
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// The framework takes ownership of the environment and deletes it, so nothing here may. The
// variable exists to run the registration during static initialisation, before the tests start.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new RenderingWorld());
}

std::vector<std::string>& WatchedCalls()
{
    // Built at the first call, so it can be used whatever the order in which the files' static
    // objects are initialised.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::vector<std::string> CallsOf(const std::string& member)
{
    // The lines are copied in call order, so a result stays valid after WatchedCalls() is cleared.
    // The blank is part of the comparison: for "GetPixels" the first 10 characters must be
    // "GetPixels ", which a longer member name with the same start does not match.
    std::vector<std::string> found;
    for (const std::string& line : WatchedCalls())
        if (line.compare(0, member.size() + 1, member + " ") == 0 || line == member)
            found.push_back(line);
    return found;
}

int& ActiveColorSpaceForTests()
{
    static int s_Space = 0;
    return s_Space;
}

String* Text(const char* utf8)
{
    return StringNew(utf8);
}

std::string Utf8(String* text)
{
    return StringToUTF8(text);
}

void RenderingTest::SetUp()
{
    // The previous device is kept for TearDown. The recording one has to be in place before the
    // test creates its first texture or mesh.
    m_Previous = SetGfxDevice(&m_Device);
    SetWorldPlaying(true);
    WatchedCalls().clear();
    ActiveColorSpaceForTests() = 0;
}

void RenderingTest::TearDown()
{
    // Newest first, so an object goes before those it may have been built from. Ids are kept
    // instead of pointers because the test may already have destroyed an object, and a stored
    // pointer would then be stale.
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        DestroyObjectImmediate(::Object::IDToPointer(*it), false);
    m_Owned.clear();
    SetWorldPlaying(false);
    // Comes after the destruction, so the objects go while the device they were used with is still
    // set. It cannot be left out: m_Device is a member of the fixture and dies with it.
    SetGfxDevice(m_Previous);
}

KemraEngine::GameObject* RenderingTest::NewGameObject(const char* name)
{
    KemraEngine::GameObject* gameObject = KemraEngine::GameObject::New(Text(name));
    m_Owned.push_back(gameObject->instanceID);
    return gameObject;
}
}
