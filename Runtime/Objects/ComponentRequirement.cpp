#include "Runtime/Objects/ComponentRequirement.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"

namespace
{
typedef std::map<int, ClassIDList, std::less<int>, stl_allocator<std::pair<const int, ClassIDList>, kMemBaseObject>>
    ClassRuleMap;

struct ComponentRules
{
    ClassRuleMap required;
    ClassRuleMap conflicting;
    ClassIDList multipleAllowed;
    bool filled = false;
};

ComponentRules* s_Rules = nullptr;

void CreateRules(void*)
{
    if (s_Rules == nullptr)
        s_Rules = KEMRA_NEW(ComponentRules, kMemBaseObject)();
}

void DestroyRules(void*)
{
    if (s_Rules != nullptr)
        KEMRA_DELETE(s_Rules, kMemBaseObject);
    s_Rules = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RulesRecord(CreateRules, DestroyRules);

void InsertSorted(ClassIDList& list, int classID)
{
    auto it = std::lower_bound(list.begin(), list.end(), classID);
    if (it == list.end() || *it != classID)
        list.insert(it, classID);
}

// The rule is entered for `a` and for every registered class derived from it.
void AddRule(ClassRuleMap& map, int a, int b)
{
    std::vector<int> classes;
    Object::FindAllDerivedClasses(a, classes, false);
    InsertSorted(map[a], b);
    for (int derived : classes)
        InsertSorted(map[derived], b);
}

void FillRules(ComponentRules& rules)
{
    const int requirements[][2] = {
        {25, 4}, {33, 4}, {12, 4}, {15, 4}, {76, 4}, {198, 4}, {199, 4}, {20, 4}, {108, 4}, {212, 4}, {54, 4},
        {50, 4}, {53, 4}, {230, 4}, {230, 50}, {247, 50}, {133, 4}, {82, 4}, {81, 4}, {167, 4}, {169, 180},
        {168, 180}, {170, 180}, {164, 180}, {165, 180}, {166, 180}, {102, 4}, {102, 23}, {56, 4}, {57, 54},
        {75, 54}, {124, 20}, {92, 20}, {122, 4}, {223, 224}, {183, 4}, {183, 137},
    };
    for (const auto& rule : requirements)
        AddRule(rules.required, rule[0], rule[1]);

    const int conflicts[][2] = {{33, 102}, {102, 33}, {33, 212}, {23, 212}, {212, 33}, {212, 23}};
    for (const auto& rule : conflicts)
        AddRule(rules.conflicting, rule[0], rule[1]);
    const int physicsA[] = {54, 56, 57, 75};
    const int physicsB[] = {50, 53, 230};
    for (int a : physicsA)
        for (int b : physicsB)
            AddRule(rules.conflicting, a, b);
    for (int b : physicsB)
        for (int a : physicsA)
            AddRule(rules.conflicting, b, a);
    for (int b : {54, 56, 57})
        AddRule(rules.conflicting, 246, b);
    for (int b : {54, 56, 248})
        AddRule(rules.conflicting, 248, b);

    const int multiple[] = {45, 58, 59, 60, 61, 64, 65, 68, 82, 114, 135, 136, 138, 144, 145, 148, 153, 191, 231,
        232, 233, 234, 235, 247, 254, 255, 256, 257};
    for (int classID : multiple)
        InsertSorted(rules.multipleAllowed, classID);
    rules.filled = true;
}

ComponentRules& GetRules()
{
    // Tables live from the runtime initialise table on; a query before it
    // (a start-up fixture) creates them itself.
    if (s_Rules == nullptr)
        CreateRules(nullptr);
    if (!s_Rules->filled)
        FillRules(*s_Rules);
    return *s_Rules;
}

const ClassIDList& Lookup(const ClassRuleMap& map, int classID)
{
    static const ClassIDList kEmpty;
    auto it = map.find(classID);
    return it != map.end() ? it->second : kEmpty;
}

struct ComponentToAdd
{
    int classID;
    ScriptingClassPtr scriptClass;
};
typedef std::vector<ComponentToAdd, stl_allocator<ComponentToAdd, kMemTempAlloc>> ComponentWorkList;

void SetError(EngineString* error, const EngineString& text)
{
    if (error != nullptr)
        *error = text;
}

bool IsAbstractClass(int classID)
{
    const ClassRTTI* rtti = ClassIDToRTTI(classID);
    return rtti == nullptr || rtti->isAbstract;
}

bool ConsideredDerivesFrom(const ComponentWorkList& considered, int baseClassID)
{
    for (const ComponentToAdd& entry : considered)
        if (IsDerivedFrom(entry.classID, baseClassID))
            return true;
    return false;
}

EngineString RequiredTypeMessage(int requiredClassID, const GameObject& gameObject)
{
    std::vector<int> classes;
    Object::FindAllDerivedClasses(requiredClassID, classes, true);
    EngineString names;
    for (size_t i = 0; i < classes.size(); ++i)
    {
        if (i != 0)
            names += " or ";
        names += "'";
        names += Object::ClassIDToName(classes[i]);
        names += "'";
    }
    return FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
        names.c_str(), gameObject.GetName());
}

bool CollectComponentsToAdd(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
    ComponentWorkList& toAdd, ComponentWorkList& considered, EngineString* error)
{
    const char* className = Object::ClassIDToName(classID);
    if (gameObject.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
        return false;
    }
    const ClassIDList& conflicts = FindConflictingComponents(classID);
    if (Component* existing = gameObject.QueryComponentsOfTypes(classID))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                            className, gameObject.GetName(), existing->GetClassName()));
        return false;
    }
    for (const ComponentToAdd& entry : considered)
        for (int conflict : conflicts)
            if (IsDerivedFrom(entry.classID, conflict))
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                    className, gameObject.GetName(), Object::ClassIDToName(entry.classID)));
                return false;
            }
    if ((gameObject.CountComponentsOfType(classID) != 0 && !IsMultipleComponentsAllowed(classID)) ||
        gameObject.QueryComponentsOfTypes(classID) != nullptr)
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                            className, gameObject.GetName()));
        return false;
    }
    const uint32_t kGeneratedPrefabBits = 0x20000 | 0x100000;
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
    {
        (void)kGeneratedPrefabBits;
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                            className, gameObject.GetName()));
        return false;
    }
    if (IsAbstractClass(classID))
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                            className, className));
        return false;
    }
    considered.push_back({classID, scriptClass});

    for (int required : FindRequiredComponents(classID))
    {
        if (gameObject.CountComponentsOfType(required) != 0 || ConsideredDerivesFrom(considered, required))
            continue;
        if (IsAbstractClass(required))
        {
            SetError(error, RequiredTypeMessage(required, gameObject));
            return false;
        }
        if (!CollectComponentsToAdd(gameObject, required, nullptr, toAdd, considered, error))
            return false;
    }

    toAdd.push_back({classID, scriptClass});
    return true;
}

Component* AttachNewComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    (void)scriptClass;
    if (classID == Transform::kClassID && gameObject.QueryComponentByExactClassID(Transform::kClassID) != nullptr)
    {
        *error += FormatString("Can't add a %s component because one is already added.", Object::ClassIDToName(4));
        return nullptr;
    }
    Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    Component* component = CheckedObjectCast<Component>(object);
    if (component == nullptr)
    {
        if (object != nullptr)
            DeleteObject(object);
        *error += FormatString("Can't add component because the component '%s' can't be produced.",
            Object::ClassIDToName(classID));
        return nullptr;
    }
    int32_t gameObjectID = gameObject.GetInstanceID();
    int32_t componentID = component->GetInstanceID();
    // Each hook below may destroy the component or the game object.
    auto alive = [&]() {
        return Object::IDToPointer(gameObjectID) == &gameObject && Object::IDToPointer(componentID) == component;
    };
    component->Reset();
    gameObject.AddComponentAndAwake(component);
    if (!alive())
        return nullptr;
    component->Reset();
    component->SecondResetHook();
    if (classID == Transform::kClassID || classID == 224)
        gameObject.CheckTransformConsistency(classID == Transform::kClassID, true);
    MessageData data;
    data.type = 2;
    data.data = (intptr_t)component;
    gameObject.SendMessage(kDidAddComponent, data);
    if (!alive())
        return nullptr;
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (Object::IDToPointer(componentID) != component)
        return nullptr;
    return component;
}
}

const ClassIDList& FindRequiredComponents(int classID)
{
    return Lookup(GetRules().required, classID);
}

const ClassIDList& FindConflictingComponents(int classID)
{
    return Lookup(GetRules().conflicting, classID);
}

bool IsMultipleComponentsAllowed(int classID)
{
    const ClassIDList& list = GetRules().multipleAllowed;
    return std::binary_search(list.begin(), list.end(), classID);
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    ComponentWorkList considered;
    ComponentWorkList toAdd;
    if (!CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, considered, error) || toAdd.empty())
        return nullptr;
    int32_t gameObjectID = gameObject.GetInstanceID();
    Component* last = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        EngineString text;
        last = AttachNewComponent(gameObject, entry.classID, entry.scriptClass, &text);
        if (error != nullptr)
            *error += text;
        // A hook may have destroyed the game object; nothing more can be added.
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            return nullptr;
    }
    return last;
}

bool AddComponentByName(GameObject& gameObject, const char* name, EngineString* error)
{
    const char kPrefix[] = "KemraEngine.";
    if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0)
        name += sizeof(kPrefix) - 1;
    int classID = Object::StringToClassID(name);
    if (classID != -1 && IsDerivedFrom(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error) != nullptr;
    if (classID == -1)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    return false;
}

void AddComponentsByNames(GameObject& gameObject, const char* firstName, ...)
{
    va_list args;
    va_start(args, firstName);
    for (const char* name = firstName; name != nullptr; name = va_arg(args, const char*))
    {
        EngineString error;
        if (!AddComponentByName(gameObject, name, &error))
            LogString(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID());
    }
    va_end(args);
}

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    int classID = component.GetClassIDFromFlags();
    if (classID == Transform::kClassID)
    {
        SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                            gameObject->GetName()));
        return false;
    }
    EngineString dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other == nullptr)
            continue;
        int otherClass = other->GetClassIDFromFlags();
        const ClassIDList& required = FindRequiredComponents(otherClass);
        if (std::find(required.begin(), required.end(), classID) != required.end())
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += other->GetClassName();
        }
        if (otherClass == classID)
            ++sameKind;
    }
    if (!dependents.empty() && sameKind == 1)
    {
        SetError(error, FormatString("Can't remove %s because %s depends on it", component.GetClassName(), dependents.c_str()));
        return false;
    }
    SetError(error, "");
    return true;
}
