// Materials, meshes, renderers and the font notification from script: the
// edge cases of the script-side bodies (names converted on every call, the
// vector stored as a colour, the scale and offset halves, the slot rule),
// through the engine's natives.
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/Font.h"
#include "ScriptAPI/rendering/Font.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"
#include "Tests/Support/LogCapture.h"

using namespace renderingtests;
using KemraEngine::Color;
namespace KE = KemraEngine;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// The tests drive the script-side bodies and check two things: what the script reads back, and the
// text recorded for each native call, which CallsOf returns by native name. The helpers below
// build the script objects and arrays that the tests pass in.
class AssetTests : public RenderingTest
{
protected:
    // A material over an empty shader of the engine's, which has no passes.
    KE::Material* NewMaterial(const char* name)
    {
        // The native shader is created first and its script object taken from it, because the
        // material constructor used below accepts the script object and not the native one.
        auto* shader = static_cast<::Shader*>(
            CreateObjectFromClassID(::Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        auto* script = Own(static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader)));
        KE::Material* material = Own(KE::Material::New(script));
        // The name matters beyond telling materials apart: the message checked in the SetPass test
        // quotes it.
        material->set_name(Text(name));
        return material;
    }

    // The callers depend on the array's length alone, so the elements are left as the allocation
    // made them.
    static covane::Array* Vectors(size_t count)
    {
        return covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector3"), int64_t(count));
    }

    static covane::Array* Materials(std::initializer_list<KE::Material*> materials)
    {
        covane::Array* array =
            covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), int64_t(materials.size()));
        size_t i = 0;
        // The list's order becomes the slot order, which the slot test relies on when it looks for
        // a given material at index 0 or 2.
        for (KE::Material* material : materials)
            covane::ArraySetObject(array, i++, material);
        return array;
    }
};

// Script-side handlers of the font notifications, recording what ran.
struct FontWatcher : covane::Object
{
    // The text is static and outlives a step or a test, so it has to be cleared before each
    // sequence that is compared.
    static inline std::string order;
    // A null font is recorded differently, so a test can see that the handler ran and what it was
    // given.
    static void OnRebuilt(KemraEngine::Font* font) { order += font == nullptr ? "rebuilt(null);" : "rebuilt;"; }
    static void OnCallback() { order += "callback;"; }
};
// The handlers are found by name through this table, so a new one has to be listed here before
// WatcherDelegate can use it.
constexpr covane::MethodDef kWatcherMethods[] = {
    COVANE_METHOD(FontWatcher, OnRebuilt, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(FontWatcher, OnCallback, covane::kMethodPublic | covane::kMethodStatic),
};
// The class adds no instance fields, so its instance size is that of the plain base object.
constexpr covane::ClassDef kWatcher = covane::WithMethods(covane::DeclareClass("ScriptAPIRenderingTests.dll",
    "ScriptAPIRenderingTests", "FontWatcher", "System.Object", covane::kTypePublic, sizeof(covane::Object)),
    kWatcherMethods);
COVANE_REGISTER_CLASS(FontWatcher, kWatcher)

covane::Delegate* WatcherDelegate(const char* delegateClass, const char* method, int parameters)
{
    // The count has to match the handler's own parameters: 1 for OnRebuilt, 0 for OnCallback.
    const covane::Method* found = covane::ClassGetMethod(
        covane::ClassFromFullName("ScriptAPIRenderingTests.FontWatcher"), method, parameters, covane::kLookupStaticOnly);
    // The target is null because the handlers are static.
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), nullptr, found);
}
}

TEST_F(AssetTests, AVectorIsStoredExactlyAsTheSameColourAndNamesConvertOnEveryCall)
{
    KE::Material* material = NewMaterial("Vectors");
    // This conversion is the test's own and happens before the recorded calls are cleared, so it
    // does not count among the two expected below.
    const int32_t id = KemraEngine::Shader::PropertyToID(Text("_Tint"));
    WatchedCalls().clear();
    // Both setters have to arrive at the same colour native with the same four numbers in the same
    // order, x as red through w as alpha. The vector (1, 2, 3, 4) lies outside the usual 0 to 1
    // range, so clamping or conversion would show up.
    material->SetVector(Text("_Tint"), Vector4(1, 2, 3, 4));
    material->SetColor(Text("_Tint"), Color::Make(1, 2, 3, 4));
    const std::string expected = "INTERNAL_CALL_SetColor " + std::to_string(id) + " 1.000 2.000 3.000 4.000";
    EXPECT_EQ((std::vector<std::string>{expected, expected}), CallsOf("INTERNAL_CALL_SetColor"));
    // Two calls with the same name give two conversions, so the ID is not remembered between
    // calls.
    EXPECT_EQ((std::vector<std::string>{"PropertyToID '_Tint'", "PropertyToID '_Tint'"}), CallsOf("PropertyToID"));
    const Vector4 read = material->GetVector(Text("_Tint"));
    EXPECT_EQ(3.0f, read.z);
    // Reading by ID gives the value stored by name, and alpha 4 is the w of the vector.
    EXPECT_EQ(4.0f, material->GetColorByID(id).a);
}

TEST_F(AssetTests, ANullPropertyNameAsksForMinusOneAndIsAbsent)
{
    KE::Material* material = NewMaterial("Null name");
    // The null name is neither converted nor raised on; the native is still asked, with -1 as the
    // ID.
    EXPECT_FALSE(material->HasProperty(nullptr));
    EXPECT_EQ(std::vector<std::string>{"HasProperty -1"}, CallsOf("HasProperty"));
}

TEST_F(AssetTests, ScaleAndOffsetKeepEachOther)
{
    KE::Material* material = NewMaterial("Halves");
    // The offset is stored first and the scale second. A scale setter that wrote both halves
    // afresh would lose the 0.5.
    material->SetTextureOffset(Text("_MainTex"), Vector2(0.5f, 0.0f));
    material->SetTextureScale(Text("_MainTex"), Vector2(2.0f, 2.0f));
    const Vector2 offset = material->GetTextureOffset(Text("_MainTex"));
    EXPECT_EQ(0.5f, offset.x);
    EXPECT_EQ(0.0f, offset.y);
    // The main-texture properties have to see what was stored under _MainTex, so both routes share
    // one value.
    EXPECT_EQ(0.5f, material->get_mainTextureOffset().x);
    EXPECT_EQ(2.0f, material->get_mainTextureScale().y);
    // Now the other way round: writing the offset must leave the scale of 2 alone.
    material->set_mainTextureOffset(Vector2(0.25f, 0.75f));
    EXPECT_EQ(2.0f, material->get_mainTextureScale().x);
    EXPECT_EQ(0.75f, material->get_mainTextureOffset().y);
}

TEST_F(AssetTests, ASingleMaterialSetterKeepsTwoOrMoreSlotsAndMakesExactlyOneOfNone)
{
    KE::Material* first = NewMaterial("First");
    KE::Material* second = NewMaterial("Second");
    KE::Material* third = NewMaterial("Third");
    KE::Material* replacement = NewMaterial("Replacement");
    // Slots is the number of materials before the single setter runs, after the number expected
    // once it has run.
    struct Case
    {
        int slots;
        int after;
    };
    // Three slots stay three, while none and one both end up as exactly one.
    for (const Case& c : {Case{3, 3}, Case{0, 1}, Case{1, 1}})
    {
        KemraEngine::GameObject* owner = NewGameObject("Slots");
        auto* renderer = owner->AddComponent<KemraEngine::MeshRenderer>();
        // For the case of 0 neither branch runs, so the renderer keeps the slots it had when it
        // was added.
        if (c.slots == 3)
            renderer->set_sharedMaterials(Materials({first, second, third}));
        else if (c.slots == 1)
            renderer->set_sharedMaterials(Materials({first}));
        renderer->set_sharedMaterial(replacement);
        covane::Array* slots = renderer->get_sharedMaterials();
        ASSERT_EQ(size_t(c.after), covane::ArrayLength(slots)) << c.slots;
        EXPECT_EQ(replacement, covane::ArrayGetObject(slots, 0));
        if (c.slots == 3)
        {
            // The last slot still holds its old material, so only the first one was replaced.
            EXPECT_EQ(third, covane::ArrayGetObject(slots, 2));
        }
    }
    KemraEngine::GameObject* owner = NewGameObject("Null slots");
    auto* renderer = owner->AddComponent<KemraEngine::MeshRenderer>();
    // A null array is refused with an exception; it is not taken as a request to empty the slots.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { renderer->set_sharedMaterials(nullptr); }).className);
}

TEST_F(AssetTests, AFiltersMeshReadTwiceIsOneInstance)
{
    KE::Mesh* shared = Own(KE::Mesh::New());
    KemraEngine::GameObject* owner = NewGameObject("Filtered");
    auto* filter = owner->AddComponent<KemraEngine::MeshFilter>();
    filter->set_mesh(shared);
    // If the getter made a new copy on each read, the two reads would give different objects. The
    // last check adds that the shared result still counts as a live object.
    KE::Mesh* first = filter->get_mesh();
    EXPECT_EQ(first, filter->get_mesh());
    EXPECT_TRUE(KemraEngine::Object::op_Implicit(first));
}

TEST_F(AssetTests, MeshEdgeCases)
{
    KE::Mesh* mesh = Own(KE::Mesh::New());
    // The short form has to pass true, so the recorded calls differ only in their flag.
    mesh->ClearAll();
    mesh->Clear(false);
    EXPECT_EQ((std::vector<std::string>{"Clear true", "Clear false"}), CallsOf("Clear"));

    struct Case
    {
        size_t vertices;
        bool accepted;
    };
    // 65000 is the largest count allowed and goes through. 65536 is refused as a whole: the mesh
    // keeps 0 vertices and is not cut down to the limit.
    for (const Case& c : {Case{65000, true}, Case{65536, false}})
    {
        // Each round has its own capture and its own mesh, so a message or a count from one case
        // cannot satisfy the other.
        LogCapture log;
        KE::Mesh* sized = Own(KE::Mesh::New());
        sized->set_vertices(Vectors(c.vertices));
        EXPECT_EQ(c.accepted ? int32_t(c.vertices) : 0, sized->get_vertexCount()) << c.vertices;
        EXPECT_EQ(!c.accepted, log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    }

    mesh->set_vertices(Vectors(4));
    LogCapture log;
    // Three normals for four vertices do not match, so the setter logs an error.
    mesh->set_normals(Vectors(3));
    EXPECT_TRUE(log.Contains("Mesh.normals is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array."));
    log.Clear();
    // After the clear, three assignments must stay silent: normals of the right length, null
    // normals, and a second set of texture coordinates with four entries. Null therefore does not
    // count as an array of the wrong length.
    mesh->set_normals(Vectors(4));
    mesh->set_normals(nullptr);
    mesh->set_uv2(covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), 4));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(4, mesh->get_vertexCount());
}

TEST_F(AssetTests, SetPassAtThePassCountLogsAndFails)
{
    KE::Material* material = NewMaterial("Passes");
    // Passes are numbered from 0, so the count itself is the first index out of range. It is read
    // from the material so that the call and the expected message use the same number.
    const int32_t passes = material->get_passCount();
    LogCapture log;
    EXPECT_FALSE(material->SetPass(passes));
    EXPECT_TRUE(log.Contains("Trying to access pass " + std::to_string(passes) + ", but material 'Passes' subshader (0) has only " +
        std::to_string(passes) + " valid passes."));
}

TEST_F(AssetTests, TheFontNotificationRaisesTheStaticHandlersThenTheFontsOwnAndANullFontRaises)
{
    ::Object* native = CreateObjectFromClassID(::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    auto* font = Own(static_cast<KemraEngine::Font*>(ScriptingObjectFromNative(native)));
    covane::Delegate* rebuilt = WatcherDelegate("KemraEngine.Font/TextureRebuiltHandler", "OnRebuilt", 1);
    covane::Delegate* callback = WatcherDelegate("KemraEngine.Font/FontTextureRebuildCallback", "OnCallback", 0);
    // The notification is looked up by name and invoked through the runtime, with the parameter
    // count of 1 as part of the lookup.
    const covane::Method* invoke = covane::ClassGetMethod(
        covane::ClassFromFullName("KemraEngine.Font"), "InvokeTextureRebuilt_Internal", 1, covane::kLookupStaticOnly);
    ASSERT_NE(nullptr, invoke);
    // Invokes the notification with the given font and returns the full class name of the
    // exception, or an empty string when none was raised. The runtime reports the exception
    // through the pointer, so the test goes on after it.
    auto call = [&](KemraEngine::Font* argument) {
        void* arguments[] = {argument};
        covane::Object* exception = nullptr;
        covane::RuntimeInvoke(invoke, nullptr, arguments, 1, nullptr, &exception);
        return exception == nullptr ? std::string() : std::string(exception->m_Class->fullName.c_str());
    };

    FontWatcher::order.clear();
    EXPECT_EQ("", call(font)) << "no handlers at all";
    // Only the font's own callback is set here. The static slot is still empty, so its absence
    // must not end the notification early.
    font->add_textureRebuildCallback(callback);
    EXPECT_EQ("", call(font));
    EXPECT_EQ("callback;", FontWatcher::order) << "the font's own runs without static handlers";
    KemraEngine::Font::add_textureRebuilt(rebuilt);
    FontWatcher::order.clear();
    EXPECT_EQ("", call(font));
    EXPECT_EQ("rebuilt;callback;", FontWatcher::order);
    FontWatcher::order.clear();
    // The static handlers run first and are given the null. Only the following step, reaching for
    // the font's own callback, raises, which is why the record already holds an entry.
    EXPECT_EQ("System.NullReferenceException", call(nullptr));
    EXPECT_EQ("rebuilt(null);", FontWatcher::order);
    // The slot is static and would otherwise keep the handler for later tests. The next step also
    // needs it empty, so that only the native callback can run.
    KemraEngine::Font::textureRebuilt = nullptr;

    // A native rebuild callback is called with no arguments.
    static int nativeCalls = 0;
    // The assignment replaces the script callback, so OnCallback must stay silent below. The
    // lambda captures nothing, which lets the unary plus turn it into a plain function pointer,
    // and that is also why the counter is static.
    font->textureRebuildCallback = covane::DelegateNewNative(
        covane::ClassFromFullName("KemraEngine.Font/FontTextureRebuildCallback"), +[] { ++nativeCalls; });
    FontWatcher::order.clear();
    EXPECT_EQ("", call(font));
    EXPECT_EQ(1, nativeCalls);
    EXPECT_EQ("", FontWatcher::order);
}

TEST_F(AssetTests, FogAndLightColourRoundTrip)
{
    // The scene's render settings, as a loaded scene has them.
    ::Object* saved = GetManagerFromContext(kRenderSettings);
    auto* settings = static_cast<::RenderSettings*>(
        CreateObjectFromClassID(::RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The script properties carry no object and work on whatever settings the context holds, so
    // fresh ones are put in place for the round trip.
    SetManagerInContext(kRenderSettings, settings);
    // All the values are exact in binary, so they can be compared with plain equality.
    const Color fog = Color::Make(0.25f, 0.5f, 0.75f, 1.0f);
    KemraEngine::RenderSettings::set_fogColor(fog);
    KemraEngine::RenderSettings::set_fogDensity(0.125f);
    KemraEngine::RenderSettings::set_fogStartDistance(3.0f);
    KemraEngine::RenderSettings::set_fogEndDistance(30.0f);
    EXPECT_EQ(0.75f, KemraEngine::RenderSettings::get_fogColor().b);
    EXPECT_EQ(0.125f, KemraEngine::RenderSettings::get_fogDensity());
    EXPECT_EQ(3.0f, KemraEngine::RenderSettings::get_fogStartDistance());
    EXPECT_EQ(30.0f, KemraEngine::RenderSettings::get_fogEndDistance());
    // The earlier settings go back before the temporary ones are deleted, so the context never
    // points at a deleted object.
    SetManagerInContext(kRenderSettings, saved);
    DeleteObject(settings);

    KemraEngine::GameObject* owner = NewGameObject("Lamp");
    auto* light = owner->AddComponent<KemraEngine::Light>();
    // Stops here if the component was not made, since the colour calls below need a live light.
    ASSERT_TRUE(KemraEngine::Object::op_Implicit(light));
    light->set_color(Color::Make(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(0.25f, light->get_color().b);
}
