/*
 * Decides which components may be added to or removed from a game object, and carries out the
 * adding. Rule tables, built on the first query, tell what a class requires, what it conflicts
 * with and whether it may occur more than once. AddComponent works in two phases:
 * CollectComponentsToAdd walks the requirements recursively and runs its checks before anything is
 * created, then AttachNewComponent creates the collected entries in order, requirements first.
 * Hooks run during creation can destroy objects, so the second phase keeps testing that its
 * objects still exist. CanRemoveComponent reads the requirement table from the other side.
 */
#include "Runtime/Objects/ComponentRequirement.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/Transform.h"

namespace
{
typedef std::map<int, ClassIDList, std::less<int>, stl_allocator<std::pair<const int, ClassIDList>, kMemBaseObject>>
    ClassRuleMap;

// Both maps lead from a class ID to a sorted list of class IDs, and a class without an entry has
// no such rule. `filled` separates tables that merely exist from tables with content, because
// CreateRules can run before the classes are registered.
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
    // The guard keeps tables that GetRules already made for an early query; a second allocation
    // would lose them.
    if (s_Rules == nullptr)
        s_Rules = KEMRA_NEW(ComponentRules, kMemBaseObject)();
}

void DestroyRules(void*)
{
    if (s_Rules != nullptr)
        KEMRA_DELETE(s_Rules, kMemBaseObject);
    // With null here, a query after the clean-up builds new tables instead of reading freed
    // memory.
    s_Rules = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RulesRecord(CreateRules, DestroyRules);

// lower_bound finds the first element not less than classID, which is both where a duplicate would
// sit and where an insertion keeps the order. With {4, 20, 54}, adding 20 changes nothing and
// adding 23 puts it before 54. The binary search in IsMultipleComponentsAllowed depends on this
// order.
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
    // Inheritance is expanded once, while the tables are filled, so a lookup needs no walk through
    // base classes. A class registered after the fill gets no inherited rules.
    Object::FindAllDerivedClasses(a, classes, false);
    // `a` gets its entry directly, which keeps the rows for unregistered IDs. If `a` also turns up
    // among the derived classes, InsertSorted absorbs the repeat.
    InsertSorted(map[a], b);
    for (int derived : classes)
        InsertSorted(map[derived], b);
}

void FillRules(ComponentRules& rules)
{
    // The bare numbers are the IDs of classes this system does not register,
    // kept so stored data behaves as written.
    const int requirements[][2] = {
        {kRendererClassID, kTransformClassID},
        {kMeshFilterClassID, kTransformClassID},
        {kParticleAnimatorClassID, kTransformClassID},
        {kEllipsoidParticleEmitterClassID, kTransformClassID},
        {76, kTransformClassID},
        {kParticleSystemClassID, kTransformClassID},
        {kParticleSystemRendererClassID, kTransformClassID},
        {kCameraClassID, kTransformClassID},
        {kLightClassID, kTransformClassID},
        {212, kTransformClassID},
        {kRigidbodyClassID, kTransformClassID},
        {50, kTransformClassID},
        {53, kTransformClassID},
        {230, kTransformClassID},
        {230, 50},
        {247, 50},
        {kGUIElementClassID, kTransformClassID},
        {kAudioSourceClassID, kTransformClassID},
        {kAudioListenerClassID, kTransformClassID},
        {167, kTransformClassID},
        {169, kAudioBehaviourClassID},
        {168, kAudioBehaviourClassID},
        {170, kAudioBehaviourClassID},
        {164, kAudioBehaviourClassID},
        {165, kAudioBehaviourClassID},
        {166, kAudioBehaviourClassID},
        {102, kTransformClassID},
        {102, kMeshRendererClassID},
        {kColliderClassID, kTransformClassID},
        {kJointClassID, kRigidbodyClassID},
        {75, kRigidbodyClassID},
        {kFlareLayerClassID, kCameraClassID},
        {kGUILayerClassID, kCameraClassID},
        {122, kTransformClassID},
        {223, kRectTransformClassID},
        {183, kTransformClassID},
        {183, kSkinnedMeshRendererClassID},
    };
    // In each row the first class requires the second. Rows for the same class add up: 183 ends
    // with both kTransformClassID and kSkinnedMeshRendererClassID.
    for (const auto& rule : requirements)
        AddRule(rules.required, rule[0], rule[1]);

    const int conflicts[][2] = {
        {kMeshFilterClassID, 102},
        {102, kMeshFilterClassID},
        {kMeshFilterClassID, 212},
        {kMeshRendererClassID, 212},
        {212, kMeshFilterClassID},
        {212, kMeshRendererClassID},
    };
    // A conflict is looked up under the class being added, so the pairs above are written in both
    // directions and either class finds the other.
    for (const auto& rule : conflicts)
        AddRule(rules.conflicting, rule[0], rule[1]);
    const int physicsA[] = {kRigidbodyClassID, kColliderClassID, kJointClassID, 75};
    const int physicsB[] = {50, 53, 230};
    // Four classes against three give 12 pairs here, and the next loops enter the same 12 the
    // other way round; AddRule spreads each to the derived classes of its first member.
    for (int a : physicsA)
        for (int b : physicsB)
            AddRule(rules.conflicting, a, b);
    for (int b : physicsB)
        for (int a : physicsA)
            AddRule(rules.conflicting, b, a);
    const int conflictsOf246[] = {kRigidbodyClassID, kColliderClassID, kJointClassID};
    for (int b : conflictsOf246)
        AddRule(rules.conflicting, 246, b);
    // 248 is in its own list, so another 248 counts as a conflict.
    const int conflictsOf248[] = {kRigidbodyClassID, kColliderClassID, 248};
    for (int b : conflictsOf248)
        AddRule(rules.conflicting, 248, b);

    const int multiple[] = {45, 58, 59, 60, 61, 64, kBoxColliderClassID, 68, kAudioSourceClassID,
        kMonoBehaviourClassID, kSphereColliderClassID, 136, 138, 144, kSpringJointClassID, kNetworkViewClassID, 153,
        191, 231, 232, 233, 234, 235, 247, 254, 255, 256, 257};
    // These IDs stand for themselves: nothing is spread to derived classes as AddRule does, so a
    // new class that may occur more than once needs its own entry. InsertSorted makes the order of
    // the literal list unimportant.
    for (int classID : multiple)
        InsertSorted(rules.multipleAllowed, classID);
    // Once this is set the tables are not written again, so the list references handed out by the
    // query functions stay valid until DestroyRules.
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
    // The shared empty list lets the function return a reference for a class without rules as
    // well, so callers can loop over the result without a test.
    static const ClassIDList kEmpty;
    auto it = map.find(classID);
    return it != map.end() ? it->second : kEmpty;
}

// One component of a request. All script components share one class ID, so scriptClass tells them
// apart; a native requirement carries null there.
struct ComponentToAdd
{
    int classID;
    ScriptingClassPtr scriptClass;
};
typedef std::vector<ComponentToAdd, stl_allocator<ComponentToAdd, kMemTempAlloc>> ComponentWorkList;

void SetError(EngineString* error, const EngineString& text)
{
    // Replaces whatever the caller's string held, whereas the creation steps append to it.
    if (error != nullptr)
        *error = text;
}

bool IsAbstractClass(int classID)
{
    const ClassRTTI* rtti = ClassIDToRTTI(classID);
    // An ID without type information counts as abstract, so an unregistered class is refused
    // before any attempt to create it.
    return rtti == nullptr || rtti->isAbstract;
}

// Tells whether a component already planned in this request meets a requirement. A class derived
// from the required one is enough.
bool ConsideredDerivesFrom(const ComponentWorkList& considered, int baseClassID)
{
    for (const ComponentToAdd& entry : considered)
        if (IsDerivedFrom(entry.classID, baseClassID))
            return true;
    return false;
}

// Builds the advice for a requirement that cannot be met automatically because its class is
// abstract. The candidates are joined into one phrase, so classes A and B read as 'A' or 'B', with
// the separator placed before each name but the first.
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
    ComponentWorkList& toAdd, ComponentWorkList& considered, EngineString* error);

// The script class of a component: its script's class for a script
// component, else the script-side class of its native class.
ScriptingClassPtr ScriptClassOfComponent(const Component& component)
{
    IScriptingSeam& seam = GetScriptingSeam();
    if (component.GetClassIDFromFlags() == kMonoBehaviourClassID)
        return seam.GetBehaviourClass(component);
    return seam.GetClassForClassID(component.GetClassIDFromFlags());
}

// The script asset must hold a usable script component class, and the class
// may forbid a second instance of itself on the game object.
bool CheckScriptComponent(GameObject& gameObject, ScriptingClassPtr scriptClass, EngineString* error)
{
    IScriptingSeam& seam = GetScriptingSeam();
    if (Object* script = seam.GetScriptForClass(scriptClass))
    {
        int type = seam.GetScriptType(*script);
        const char* name = seam.GetScriptName(*script);
        // Type 0 passes, and for the rest the order of the tests picks the message. An editor
        // script of type -4 is reported as an editor script, while type -3 wins over both; a value
        // not listed ends in the last branch.
        if (type != 0)
        {
            if (type == -3)
                SetError(error, FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name));
            else if (seam.IsEditorScript(*script))
                SetError(error, FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name));
            else if (type == -5)
                SetError(error, FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
            else if (type == -4)
                SetError(error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
            else if (type == -1)
                SetError(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name));
            else if (type == -6)
                SetError(error, FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
            else
                SetError(error, FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
            return false;
        }
    }

    // The class that forbids a second instance can be a base of scriptClass. If A forbids it and
    // both B and C derive from A, an existing B blocks a new C, and the message names all three.
    ScriptingClassPtr disallowing = seam.GetParentTypeDisallowingMultipleInclusion(scriptClass);
    if (disallowing == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || gameObject.GetComponentClassIDAtIndex(i) != kMonoBehaviourClassID)
            continue;
        ScriptingClassPtr existing = seam.GetBehaviourClass(*component);
        // The test has to hold for the forbidding class itself too, since the shorter message
        // below is for exactly that case.
        if (existing == nullptr || !seam.IsSubclassOf(existing, disallowing))
            continue;
        if (existing != disallowing)
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
                                seam.GetClassName(scriptClass), gameObject.GetName(), seam.GetClassName(existing),
                                seam.GetClassName(disallowing)));
        else
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                seam.GetClassName(scriptClass), gameObject.GetName(), seam.GetClassName(existing)));
        return false;
    }
    return true;
}

// The types a script class requires: native classes by their engine name,
// others as script components of their own script.
bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentWorkList& toAdd,
    ComponentWorkList& considered, EngineString* error)
{
    IScriptingSeam& seam = GetScriptingSeam();
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    seam.GetRequiredComponents(scriptClass, required);
    for (size_t r = 0; r < required.size(); ++r)
    {
        ScriptingClassPtr type = required[r];
        if (type == nullptr)
            continue;
        bool present = false;
        // The planned components are searched first. The requesting script is already among them,
        // so a class that requires itself, or two scripts that require each other, do not recurse
        // forever.
        for (const ComponentToAdd& entry : considered)
        {
            // A native entry has no script class of its own, so its script-side counterpart is
            // used for the comparison.
            ScriptingClassPtr klass = entry.scriptClass != nullptr ? entry.scriptClass : seam.GetClassForClassID(entry.classID);
            if (klass != nullptr && seam.IsSubclassOf(klass, type))
                present = true;
        }
        for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            ScriptingClassPtr klass = component != nullptr ? ScriptClassOfComponent(*component) : nullptr;
            if (klass != nullptr && seam.IsSubclassOf(klass, type))
                present = true;
        }
        if (present)
            continue;

        int requiredClassID = -1;
        ScriptingClassPtr requiredScript = nullptr;
        // Only a type in the engine's own namespace is looked up as a native class. A user class
        // that shares its name with an engine class therefore stays a script.
        int nativeID = std::strcmp(seam.GetClassNamespace(type), "KemraEngine") == 0 ? Object::StringToClassID(seam.GetClassName(type)) : -1;
        // The choice falls in three steps: a native component class, else a type with its own
        // script asset, else the requirement is skipped without an error.
        if (nativeID != -1 && IsDerivedFrom(nativeID, Component::kClassID))
            requiredClassID = nativeID;
        else if (seam.GetScriptForClass(type) != nullptr)
        {
            requiredClassID = kMonoBehaviourClassID;
            requiredScript = type;
        }
        else
            continue;
        if (IsAbstractClass(requiredClassID))
        {
            SetError(error, RequiredTypeMessage(requiredClassID, gameObject));
            return false;
        }
        // The full set of checks runs for the required type, and its own requirements are
        // collected too. A refusal there refuses the whole request, with the message of the inner
        // type.
        if (!CollectComponentsToAdd(gameObject, requiredClassID, requiredScript, toAdd, considered, error))
            return false;
    }
    return true;
}

// Checks one class, then its requirements, depth first. `considered` receives an entry before its
// requirements are visited, `toAdd` after them. For kFlareLayerClassID on an object that has just
// a Transform, `considered` becomes flare layer, camera, while `toAdd` becomes camera, flare
// layer, which is the order of creation. On failure both lists are left partly filled, so the
// caller must discard them.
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
    // Planned components are not on the game object yet, so they need their own test. Without it,
    // two requirements of one script that exclude each other would both be accepted.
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
    // Hide flag 8 sits at flag-word bit 0x20000, the persistent bit at 0x100000.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
    {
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
    // This has to come before the requirements are visited: it ends cycles, and it lets later
    // requirements see that this class is already planned.
    considered.push_back({classID, scriptClass});

    for (int required : FindRequiredComponents(classID))
    {
        // A requirement is met by a component on the object or by a planned one, so a class that
        // several others need is collected once.
        if (gameObject.CountComponentsOfType(required) != 0 || ConsideredDerivesFrom(considered, required))
            continue;
        // There is no way to choose a concrete class for an abstract requirement, so the user is
        // told which ones would do.
        if (IsAbstractClass(required))
        {
            SetError(error, RequiredTypeMessage(required, gameObject));
            return false;
        }
        if (!CollectComponentsToAdd(gameObject, required, nullptr, toAdd, considered, error))
            return false;
    }

    // Script checks come after the native ones, and the script's own restrictions are settled
    // before its requirements are collected.
    if (classID == kMonoBehaviourClassID)
    {
        if (!CheckScriptComponent(gameObject, scriptClass, error))
            return false;
        if (!CollectScriptRequirements(gameObject, scriptClass, toAdd, considered, error))
            return false;
    }

    // Added last, so each entry stands behind everything it requires; AddComponent relies on the
    // requested component being the final one.
    toAdd.push_back({classID, scriptClass});
    return true;
}

// Creates one component, attaches it and runs its start-up steps, returning null if it cannot be
// made or does not survive them. `error` must not be null here, as it is appended to without a
// test; AddComponent passes a local string.
Component* AttachNewComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    // The exact class is compared, so this stops a second plain Transform but says nothing about
    // derived transform classes.
    if (classID == Transform::kClassID && gameObject.QueryComponentByExactClassID(Transform::kClassID) != nullptr)
    {
        *error += FormatString(
            "Can't add a %s component because one is already added.", Object::ClassIDToName(kTransformClassID));
        return nullptr;
    }
    Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    Component* component = CheckedObjectCast<Component>(object);
    // The cast also gives null for an object that is not a Component. Nothing owns that object
    // yet, so it is deleted here.
    if (component == nullptr)
    {
        if (object != nullptr)
            DeleteObject(object);
        *error += FormatString("Can't add component because the component '%s' can't be produced.",
            Object::ClassIDToName(classID));
        return nullptr;
    }
    // The IDs are read while both objects are known to exist, because after a hook the pointers
    // may no longer be dereferenced.
    int32_t gameObjectID = gameObject.GetInstanceID();
    int32_t componentID = component->GetInstanceID();
    // Each hook below may destroy the component or the game object.
    const uint32_t destructions = GetObjectDestructionCount();
    // Pointer, ID and the destruction count taken before the hooks go into the test together. Call
    // it after each step that can run foreign code and before touching either object again.
    auto alive = [&]() {
        return IsObjectStillAlive(&gameObject, gameObjectID, destructions) &&
               IsObjectStillAlive(component, componentID, destructions);
    };
    component->Reset();
    gameObject.AddComponentAndAwake(component);
    if (!alive())
        return nullptr;
    // The script is set once the component is attached. A class with a script asset goes through
    // SetScript, one without gets its instance straight from the class.
    if (classID == kMonoBehaviourClassID)
    {
        IScriptingSeam& seam = GetScriptingSeam();
        if (Object* script = seam.GetScriptForClass(scriptClass))
            seam.SetScript(*component, script);
        else
            seam.RebuildInstance(*component, scriptClass);
        // The script's own code may have destroyed the component.
        if (!alive())
            return nullptr;
    }
    // Reset ran on the bare component above; this one runs with the component attached and, for a
    // script, its script in place.
    component->Reset();
    component->SecondResetHook();
    if (classID == Transform::kClassID || classID == kRectTransformClassID)
        gameObject.CheckTransformConsistency(classID == Transform::kClassID, true);
    // The message carries the component as an integer, so receivers must cast it back. They may
    // also destroy it, hence the test after sending.
    MessageData data;
    data.type = 2;
    data.data = (intptr_t)component;
    gameObject.SendMessage(kDidAddComponent, data);
    if (!alive())
        return nullptr;
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Nothing below uses the game object, so just the component that is about to be returned is
    // tested.
    if (!IsObjectStillAlive(component, componentID, destructions))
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

// Looks for the exact ID; a class derived from a listed one is not covered by its entry.
bool IsMultipleComponentsAllowed(int classID)
{
    const ClassIDList& list = GetRules().multipleAllowed;
    return std::binary_search(list.begin(), list.end(), classID);
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    ComponentWorkList considered;
    ComponentWorkList toAdd;
    // A refusal ends the call before anything has been created, so the game object keeps its
    // components as they were.
    if (!CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, considered, error) || toAdd.empty())
        return nullptr;
    // Taken before the first creation, since the loop must not read the game object after a hook
    // may have destroyed it.
    int32_t gameObjectID = gameObject.GetInstanceID();
    const uint32_t destructions = GetObjectDestructionCount();
    Component* last = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        EngineString text;
        // `last` is overwritten by each entry and ends as the requested component, or null if that
        // one failed. A null for an earlier entry does not stop the loop.
        last = AttachNewComponent(gameObject, entry.classID, entry.scriptClass, &text);
        if (error != nullptr)
            *error += text;
        // A hook may have destroyed the game object; nothing more can be added.
        if (!IsObjectStillAlive(&gameObject, gameObjectID, destructions))
            return nullptr;
    }
    return last;
}

bool AddComponentByName(GameObject& gameObject, const char* name, EngineString* error)
{
    const char kPrefix[] = "KemraEngine.";
    // sizeof counts the terminating zero, hence the minus one: 12 characters are compared and
    // skipped, and "KemraEngine.Camera" becomes "Camera". `name` must not be null.
    if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0)
        name += sizeof(kPrefix) - 1;
    int classID = Object::StringToClassID(name);
    // A native component class wins over a script of the same name. A native class that is not a
    // component falls through, so a script with that name can still be found.
    if (classID != -1 && IsDerivedFrom(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error) != nullptr;
    IScriptingSeam& seam = GetScriptingSeam();
    if (Object* script = seam.GetScriptByName(name))
        return AddComponent(gameObject, kMonoBehaviourClassID, seam.GetScriptClass(*script), error) != nullptr;
    // Both lookups failed by now. The two messages separate an unknown name from a native class of
    // the wrong kind.
    if (classID == -1)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    return false;
}

void AddComponentsByNameList(GameObject& gameObject, const char* const* names)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    for (; *names != nullptr; ++names)
    {
        // A new string for each name, because AddComponent appends to it and text from one name
        // would otherwise show up in the log for the next.
        EngineString error;
        if (!AddComponentByName(gameObject, *names, &error))
            LogString(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, gameObjectID);
        // A component's hook may have destroyed the game object.
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            return;
    }
}

// Collects the components that require this class, and refuses if there are some and this is the
// last instance of its kind. A component that is not on a game object gives false with `error`
// left as it was.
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
    IScriptingSeam& seam = GetScriptingSeam();
    const bool isScript = classID == kMonoBehaviourClassID;
    ScriptingClassPtr scriptClass = isScript ? seam.GetBehaviourClass(component) : nullptr;
    EngineString dependents;
    // The loop also visits `component` itself, so 1 means it is the only one. With one camera and
    // a flare layer the camera must stay; if sameKind were 2, one of the two could go.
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
        // Two scripts are the same kind when their script classes are equal; the class ID alone
        // would lump all scripts together.
        if (isScript ? (otherClass == kMonoBehaviourClassID && seam.GetBehaviourClass(*other) == scriptClass)
                     : otherClass == classID)
            ++sameKind;
    }
    if (!dependents.empty() && sameKind == 1)
    {
        EngineString displayName = isScript ? EngineString(seam.GetBehaviourDisplayName(component)) + " (Script)"
                                            : EngineString(component.GetClassName());
        SetError(error, FormatString("Can't remove %s because %s depends on it", displayName.c_str(), dependents.c_str()));
        return false;
    }
    // Success clears the string, so text left from an earlier call cannot be taken for a refusal.
    SetError(error, "");
    return true;
}
