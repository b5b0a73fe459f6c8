#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "ScriptAPI/core/EngineAssembly.h"

// What the engine asks of a component class's attributes when the component
// is added. No component attribute class is declared yet, so no class
// declares one: no family allowing one component only, no required
// components, no editor scripts.
namespace KemraEngine
{
namespace
{
using namespace covane;

struct AttributeHelperEngine : covane::Object
{
    // Read by no code here: the class is declared by its own rows below.
    [[maybe_unused]] static constexpr const char* kScriptTypeName = "KemraEngine.AttributeHelperEngine";

    // The class family of which a game object may hold one component only; null: none.
    static TypeObject* GetParentTypeDisallowingMultipleInclusion(TypeObject*) { return nullptr; }
    static bool CheckIsEditorScript(TypeObject*) { return false; }
    // The component classes `type` requires, as System.Type[]; null: none.
    static covane::Object* GetRequiredComponents(const Method* method, covane::Object*, void** args)
    {
        FrameScope frame(method);
        (void)args;
        return nullptr;
    }
};

constexpr const char* kTypeParameter[] = {"System.Type"};
constexpr MethodDef kAttributeHelperMethods[] = {
    COVANE_METHOD(AttributeHelperEngine, GetParentTypeDisallowingMultipleInclusion, kMethodPrivate),
    COVANE_METHOD_RAW("GetRequiredComponents", &AttributeHelperEngine::GetRequiredComponents, "System.Type[]",
        kTypeParameter, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(AttributeHelperEngine, CheckIsEditorScript, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(AttributeHelperEngine, WithMethods(DeclareEngineClass("KemraEngine", "AttributeHelperEngine",
    "System.Object", kTypePublic | kTypeSealed | kTypeAbstract, sizeof(AttributeHelperEngine)), kAttributeHelperMethods))
}
}
