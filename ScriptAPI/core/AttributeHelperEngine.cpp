#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/ComponentAttributes.h"
#include "ScriptAPI/core/EngineAssembly.h"

// What the engine asks of a component class's attributes when the component
// is added: the family allowing one component per game object, the required
// components, and (looked up only) whether a class runs in edit mode. Each
// question reads a class's own records only, walking its bases up to, not
// including, MonoBehaviour.
namespace KemraEngine
{
namespace
{
using namespace covane;

Class* MonoBehaviourClass()
{
    static Class* klass = ClassFromFullName("KemraEngine.MonoBehaviour");
    return klass;
}

Class* KindClass(const char* fullName)
{
    return ClassFromFullName(fullName);
}

// The class's own (not inherited) records of `kind`.
MetaVector<covane::Object*> OwnRecords(Class* klass, Class* kind)
{
    MetaVector<covane::Object*> records;
    covane::Object* exception = nullptr;
    if (kind != nullptr && !GetClassAttributesOfKind(klass, kind, false, records, &exception))
        Raise(static_cast<Exception*>(exception));
    return records;
}

bool HasOwnRecord(Class* klass, Class* kind)
{
    return !OwnRecords(klass, kind).empty();
}

// The class and its bases, nearest first, ending before MonoBehaviour.
MetaVector<Class*> ClassesBelowMonoBehaviour(Class* klass)
{
    MetaVector<Class*> chain;
    for (Class* k = klass; k != nullptr && k != MonoBehaviourClass(); k = k->parent)
        chain.push_back(k);
    return chain;
}

TypeObject* TypeOfClass(Class* klass)
{
    return static_cast<TypeObject*>(ClassGetReflectionType(klass));
}

struct AttributeHelperEngine : covane::Object
{
    // Read by no code here: the class is declared by its own rows below.
    [[maybe_unused]] static constexpr const char* kScriptTypeName = "KemraEngine.AttributeHelperEngine";

    // The most basic class of the family carrying its own
    // DisallowMultipleInclusion record; null: none.
    static TypeObject* GetParentTypeDisallowingMultipleInclusion(TypeObject* type)
    {
        static Class* kind = KindClass(DisallowMultipleInclusion::kScriptTypeName);
        MetaVector<Class*> chain = ClassesBelowMonoBehaviour(ClassFromReflectionType(type));
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (HasOwnRecord(*it, kind))
                return TypeOfClass(*it);
        return nullptr;
    }

    static bool CheckIsEditorScript(TypeObject* type)
    {
        static Class* kind = KindClass("KemraEngine.ExecuteInEditMode");
        for (Class* k : ClassesBelowMonoBehaviour(ClassFromReflectionType(type)))
            if (HasOwnRecord(k, kind))
                return true;
        return false;
    }

    // The component classes `type` requires, as System.Type[], derived
    // class first; null: none. One record directly under MonoBehaviour
    // answers its three slots as they stand, nulls included.
    static covane::Object* GetRequiredComponents(const Method* method, covane::Object*, void** args)
    {
        FrameScope frame(method);
        static Class* kind = KindClass(RequireComponent::kScriptTypeName);
        static Class* typeClass = ClassFromFullName("System.Type");
        MetaVector<TypeObject*> list;
        bool listMade = false;
        for (Class* k : ClassesBelowMonoBehaviour(ClassFromReflectionType(static_cast<covane::Object*>(args[0]))))
        {
            MetaVector<covane::Object*> records = OwnRecords(k, kind);
            for (covane::Object* object : records)
            {
                auto* record = ScriptCast<RequireComponent>(object);
                TypeObject* const types[] = {record->requiredType0, record->requiredType1, record->requiredType2};
                if (!listMade && records.size() == 1 && k->parent == MonoBehaviourClass())
                {
                    Array* array = ArrayNew(typeClass, 3);
                    for (size_t i = 0; i < 3; ++i)
                        ArraySetObject(array, i, types[i]);
                    return array;
                }
                listMade = true;
                for (TypeObject* required : types)
                    if (required != nullptr)
                        list.push_back(required);
            }
        }
        if (!listMade)
            return nullptr;
        Array* array = ArrayNew(typeClass, int64_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            ArraySetObject(array, i, list[i]);
        return array;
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

// The component attributes that game classes carry.
constexpr FieldDef kAddComponentMenuFields[] = {
    COVANE_FIELD(AddComponentMenu, menuPath, kFieldPrivate),
    COVANE_FIELD(AddComponentMenu, order, kFieldPrivate),
};
constexpr MethodDef kAddComponentMenuMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AddComponentMenu::Construct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AddComponentMenu, With(DeclareEngineClass("KemraEngine", "AddComponentMenu", "System.Attribute",
    kTypePublic | kTypeSealed, sizeof(AddComponentMenu)), kAddComponentMenuFields, kAddComponentMenuMethods))

constexpr FieldDef kRequireComponentFields[] = {
    COVANE_FIELD(RequireComponent, requiredType0, kFieldPublic),
    COVANE_FIELD(RequireComponent, requiredType1, kFieldPublic),
    COVANE_FIELD(RequireComponent, requiredType2, kFieldPublic),
};
constexpr MethodDef kRequireComponentMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RequireComponent::Construct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(RequireComponent, With(DeclareEngineClass("KemraEngine", "RequireComponent", "System.Attribute",
    kTypePublic | kTypeSealed, sizeof(RequireComponent)), kRequireComponentFields, kRequireComponentMethods))

constexpr MethodDef kDisallowMultipleInclusionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &DisallowMultipleInclusion::Construct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(DisallowMultipleInclusion, WithMethods(DeclareEngineClass("KemraEngine", "DisallowMultipleInclusion",
    "System.Attribute", kTypePublic | kTypeSealed, sizeof(DisallowMultipleInclusion)), kDisallowMultipleInclusionMethods))
}
}
