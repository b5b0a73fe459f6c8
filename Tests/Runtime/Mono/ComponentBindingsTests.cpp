/*
 * Exercises the script bindings of components, behaviours, game objects and objects against the
 * native objects behind them. Most tests register the internal calls, look one up by its full
 * script signature and call it with script objects, while a few call a generated binding function
 * directly. Results are checked on the native side, and refusals are caught as script exceptions
 * by RaisedBy or as log text by LogCapture. BoundWrapper supplies a script object that the test
 * itself holds, and clearing its cachedPtr makes it stand for a destroyed object. Each test
 * destroys the native objects it creates.
 */
#include <gtest/gtest.h>

#include <string>

#include "MonoTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEngineComponentBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineObjectBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

using monotests::BoundWrapper;

namespace
{
// Adds nothing to the scripting fixture and only gives these tests a suite name of their own.
class ComponentBindingsTests : public monotests::ScriptingFixture
{
};

// The default tags installed as the project's tag manager while it lives.
struct ScopedTagManager
{
    ScopedTagManager()
    {
        tags = static_cast<TagManager*>(
            CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Reset fills in the default tags, so it runs before the manager is installed and name
        // lookups can reach it.
        tags->Reset();
        SetManagerInContext(kTagManager, tags);
    }
    ~ScopedTagManager()
    {
        // The context lets go of the manager before it is deleted, so that no lookup can reach a
        // deleted object.
        SetManagerInContext(kTagManager, nullptr);
        DeleteObject(tags);
    }
    TagManager* tags;
};
}

// Goes from the transform's script object to its game object, and from the transform to itself,
// since a transform is also a component with a transform.
TEST_F(ComponentBindingsTests, AComponentAnswersItsGameObjectAndTransform)
{
    RegisterAllInternalCalls();
    // The template argument is the C++ signature of the call. It has to fit the script signature
    // passed to Get, because that is given only as text.
    InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> getGameObject;
    InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> getTransform;
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Probe");
    Transform* transform = gameObject->QueryTransform();
    ScriptingObjectPtr transformScript = ScriptingObjectFromNative(transform);
    ASSERT_NE(nullptr, transformScript);

    ScriptingObjectPtr owner = getGameObject.Get("KemraEngine.Component::get_gameObject()")(transformScript);
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ(gameObject, ScriptingObjectGetCachedPtr(owner));
    // The call must hand out the same script object that the native side answers for this game
    // object, not a second one with the same pointer.
    EXPECT_EQ(ScriptingObjectFromNative(gameObject), owner);
    EXPECT_EQ(transformScript, getTransform.Get("KemraEngine.Component::get_transform()")(transformScript));
    DestroyObjectImmediate(gameObject, false);
}

// The two getters differ for a component without a game object: the game object is simply null,
// while asking for the transform raises.
TEST_F(ComponentBindingsTests, AnUnattachedComponentHasNoGameObjectAndItsTransformRaises)
{
    ::Object* transform = monotests::NewNative(4);
    ScriptingObjectPtr script = ScriptingObjectFromNative(transform);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(nullptr, Component_Get_Custom_PropGameObject(script));
    const Raised raised = RaisedBy([&] { Component_Get_Custom_PropTransform(script); });
    EXPECT_EQ("KemraEngine.KemraException", raised.className);
    EXPECT_EQ("The component is not attached to any game object!", raised.message);
    monotests::DestroyNative(transform);
    // With the native object gone, the same getter that answered null above now raises, which
    // tells a destroyed component from an unattached one.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Component_Get_Custom_PropGameObject(script); }).className);
}

TEST_F(ComponentBindingsTests, ABehaviourReadsAndSetsItsEnabledFlag)
{
    RegisterAllInternalCalls();
    InternalCallSlot<bool(ScriptingObjectPtr)> getEnabled;
    InternalCallSlot<void(ScriptingObjectPtr, bool)> setEnabled;
    ::Object* layer = monotests::NewNative(92);
    ScriptingObjectPtr script = ScriptingObjectFromNative(layer);
    ASSERT_NE(nullptr, script);
    setEnabled.Get("KemraEngine.Behaviour::set_enabled(System.Boolean)")(script, false);
    // The cast is unchecked, so the class created above has to derive from Behaviour.
    EXPECT_FALSE(static_cast<Behaviour*>(layer)->GetEnabled());
    EXPECT_FALSE(getEnabled.Get("KemraEngine.Behaviour::get_enabled()")(script));
    // The flag is switched back on so that the getter is seen giving both answers. One that always
    // said false would pass the first half.
    setEnabled.Get("KemraEngine.Behaviour::set_enabled(System.Boolean)")(script, true);
    EXPECT_TRUE(getEnabled.Get("KemraEngine.Behaviour::get_enabled()")(script));
    monotests::DestroyNative(layer);
}

// A refused layer is logged, not raised, and the old value stays.
TEST_F(ComponentBindingsTests, LayersOutsideTheRangeAreRefused)
{
    RegisterAllInternalCalls();
    InternalCallSlot<int32_t(ScriptingObjectPtr)> getLayer;
    InternalCallSlot<void(ScriptingObjectPtr, int32_t)> setLayer;
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Probe");
    BoundWrapper bound(gameObject);
    auto* set = setLayer.Get("KemraEngine.GameObject::set_layer(System.Int32)");
    auto* get = getLayer.Get("KemraEngine.GameObject::get_layer()");
    set(bound.Get(), 31);
    EXPECT_EQ(31, get(bound.Get()));
    // These are the nearest values outside the range on either side. The layer was set to 31
    // before, so reading 31 again shows that neither was stored or clamped to 0.
    for (int32_t refused : {32, -1})
    {
        // A new capture for each value keeps the message logged for 32 from satisfying the check
        // for -1.
        LogCapture capture;
        set(bound.Get(), refused);
        EXPECT_EQ(31, get(bound.Get())) << refused;
        EXPECT_TRUE(capture.Contains("The layer needs to be in the range [0...31]")) << refused;
    }
    DestroyObjectImmediate(gameObject, false);
}

// get_active on a child also depends on its parent, so switching the parent changes the child's
// answer without touching the child.
TEST_F(ComponentBindingsTests, ActiveIsTheHierarchyFlagAndTheTransformIsTheGameObjects)
{
    RegisterAllInternalCalls();
    InternalCallSlot<bool(ScriptingObjectPtr)> getActive;
    InternalCallSlot<void(ScriptingObjectPtr, bool)> setActive;
    InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> getTransform;
    Kemra::GameObject* parent = CreateGameObjectWithTransform("Parent");
    Kemra::GameObject* child = CreateGameObjectWithTransform("Child");
    child->QueryTransform()->SetParent(parent->QueryTransform());
    BoundWrapper parentScript(parent);
    BoundWrapper childScript(child);
    auto* get = getActive.Get("KemraEngine.GameObject::get_active()");
    auto* set = setActive.Get("KemraEngine.GameObject::set_active(System.Boolean)");

    EXPECT_TRUE(get(childScript.Get()));
    set(parentScript.Get(), false);
    EXPECT_FALSE(get(childScript.Get()));
    // The child's own flag is still true here. Only the parent is off, and that is enough for
    // get_active to answer false.
    EXPECT_TRUE(child->IsSelfActive());
    set(parentScript.Get(), true);
    EXPECT_TRUE(get(childScript.Get()));
    EXPECT_EQ(ScriptingObjectFromNative(child->QueryTransform()),
        getTransform.Get("KemraEngine.GameObject::get_transform()")(childScript.Get()));
    DestroyObjectImmediate(parent, false);
}

TEST_F(ComponentBindingsTests, TagsGoByNameAndRefuseNullAndUndefinedNames)
{
    RegisterAllInternalCalls();
    // Names and numbers are matched through the installed tag manager, so it has to live as long
    // as the test uses tags.
    ScopedTagManager tagManager;
    InternalCallSlot<ScriptingStringPtr(ScriptingObjectPtr)> getTag;
    InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr)> setTag;
    InternalCallSlot<bool(ScriptingObjectPtr, ScriptingStringPtr)> compareTag;
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Probe");
    BoundWrapper bound(gameObject);
    ScriptingObjectPtr transformScript = ScriptingObjectFromNative(gameObject->QueryTransform());
    auto* get = getTag.Get("KemraEngine.GameObject::get_tag()");
    auto* set = setTag.Get("KemraEngine.GameObject::set_tag(System.String)");
    auto* compare = compareTag.Get("KemraEngine.Component::CompareTag(System.String)");

    EXPECT_EQ("Untagged", covane::StringToUTF8(get(bound.Get())));
    set(bound.Get(), covane::StringNew("Finish"));
    // The game object keeps a number, not the name: "Finish" is 2 among the default tags.
    EXPECT_EQ(2, gameObject->GetTag());
    EXPECT_EQ("Finish", covane::StringToUTF8(get(bound.Get())));
    EXPECT_TRUE(compare(transformScript, covane::StringNew("Finish")));
    // "Respawn" is a defined tag, so this is a plain mismatch. An undefined name would raise, as
    // the rows below show.
    EXPECT_FALSE(compare(transformScript, covane::StringNew("Respawn")));

    struct Row
    {
        const char* name;
        const char* className;
        const char* message;
    };
    // A null name and an unknown one raise different exception classes, and set_tag and CompareTag
    // must agree on both the class and the message.
    const Row rows[] = {
        {nullptr, "System.NullReferenceException", "Tag: tag name is null."},
        {"NoSuchTag", "KemraEngine.KemraException", "Tag: NoSuchTag is not defined."},
    };
    for (const Row& row : rows)
    {
        // The null row passes a null string pointer, which is a different case from an empty
        // string.
        ScriptingStringPtr name = row.name != nullptr ? covane::StringNew(row.name) : nullptr;
        const Raised bySet = RaisedBy([&] { set(bound.Get(), name); });
        EXPECT_EQ(row.className, bySet.className);
        EXPECT_EQ(row.message, bySet.message);
        const Raised byCompare = RaisedBy([&] { compare(transformScript, name); });
        EXPECT_EQ(row.className, byCompare.className);
        EXPECT_EQ(row.message, byCompare.message);
        // A refused name leaves the earlier tag in place.
        EXPECT_EQ(2, gameObject->GetTag());
    }

    // A number the tag manager has no name for.
    gameObject->SetTag(4);
    // The number was set on the native side, which did not ask for a name. Reading it as a name is
    // what raises.
    const Raised undefined = RaisedBy([&] { get(bound.Get()); });
    EXPECT_EQ("KemraEngine.KemraException", undefined.className);
    EXPECT_EQ("GameObject has undefined tag!", undefined.message);
    DestroyObjectImmediate(gameObject, false);
}

// Find follows a path of names separated by slashes, and answers null instead of raising when
// nothing fits.
TEST_F(ComponentBindingsTests, FindGivesTheActiveGameObjectAtAPath)
{
    RegisterAllInternalCalls();
    InternalCallSlot<ScriptingObjectPtr(ScriptingStringPtr)> find;
    auto* call = find.Get("KemraEngine.GameObject::Find(System.String)");
    Kemra::GameObject* parent = CreateGameObjectWithTransform("FindRoot");
    Kemra::GameObject* child = CreateGameObjectWithTransform("FindChild");
    child->QueryTransform()->SetParent(parent->QueryTransform());

    ScriptingObjectPtr found = call(covane::StringNew("FindRoot/FindChild"));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(child, ScriptingObjectGetCachedPtr(found));
    // The first part of the path exists, so the answer must depend on the last part too.
    EXPECT_EQ(nullptr, call(covane::StringNew("FindRoot/Missing")));
    child->SetActive(false);
    // This is the same path that was found above. The child being inactive is the only change.
    EXPECT_EQ(nullptr, call(covane::StringNew("FindRoot/FindChild")));
    DestroyObjectImmediate(parent, false);
}

// Unlike set_active in the test above, this call writes each object's own flag, so the child's
// IsSelfActive changes as well.
TEST_F(ComponentBindingsTests, SetActiveRecursivelyReachesEveryChild)
{
    Kemra::GameObject* parent = CreateGameObjectWithTransform("Parent");
    Kemra::GameObject* child = CreateGameObjectWithTransform("Child");
    child->QueryTransform()->SetParent(parent->QueryTransform());
    BoundWrapper parentScript(parent);
    // The binding function is called directly, so this test has no need to register the internal
    // calls.
    GameObject_CUSTOM_SetActiveRecursively(parentScript.Get(), false);
    EXPECT_FALSE(parent->IsSelfActive());
    EXPECT_FALSE(child->IsSelfActive());
    GameObject_CUSTOM_SetActiveRecursively(parentScript.Get(), true);
    EXPECT_TRUE(child->IsSelfActive());
    DestroyObjectImmediate(parent, false);
}

TEST_F(ComponentBindingsTests, ToStringNamesTheObjectAndItsClassOrSaysNull)
{
    RegisterAllInternalCalls();
    InternalCallSlot<ScriptingStringPtr(ScriptingObjectPtr)> toString;
    auto* call = toString.Get("KemraEngine.Object::ToString()");
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Probe");
    BoundWrapper bound(gameObject);
    EXPECT_EQ("Probe (KemraEngine.GameObject)", covane::StringToUTF8(call(bound.Get())));
    // A null receiver is answered with text here, where the getters of a destroyed component
    // raise.
    EXPECT_EQ("null", covane::StringToUTF8(call(nullptr)));
    DestroyObjectImmediate(gameObject, false);
    // The wrapper belongs to the test and is cleared by hand, so that it does not keep the address
    // of the destroyed game object.
    bound.wrapper.cachedPtr = nullptr;
    EXPECT_EQ("null", covane::StringToUTF8(call(bound.Get())));
}

TEST_F(ComponentBindingsTests, DontDestroyOnLoadKeepsRootsAndIgnoresNullAndDestroyed)
{
    RegisterAllInternalCalls();
    InternalCallSlot<void(ScriptingObjectPtr)> keep;
    auto* call = keep.Get("KemraEngine.Object::DontDestroyOnLoad(KemraEngine.Object)");
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // The scene manager is shared, so its list is emptied first for the counts below to start from
    // zero, and again at the end so that the destroyed root's ID is not left behind.
    scenes.ClearPendingScenes();
    Kemra::GameObject* root = CreateGameObjectWithTransform("Root");
    Kemra::GameObject* child = CreateGameObjectWithTransform("Child");
    child->QueryTransform()->SetParent(root->QueryTransform());
    BoundWrapper rootScript(root);
    BoundWrapper childScript(child);
    // A second wrapper of the same root is cleared to play a destroyed object, while the root and
    // rootScript stay usable for the last call.
    BoundWrapper destroyed(root);
    destroyed.wrapper.cachedPtr = nullptr;

    LogCapture log;
    call(nullptr);
    call(destroyed.Get());
    EXPECT_TRUE(scenes.GetDontDestroyOnLoadObjects().empty());
    call(childScript.Get());
    // Exactly one message means that the child was refused with a warning and that the null and
    // destroyed calls before it were passed over without one.
    EXPECT_EQ(1u, log.CountContaining("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    EXPECT_TRUE(scenes.GetDontDestroyOnLoadObjects().empty());
    call(rootScript.Get());
    ASSERT_EQ(1u, scenes.GetDontDestroyOnLoadObjects().size());
    // The list keeps instance IDs, not pointers.
    EXPECT_EQ(root->GetInstanceID(), scenes.GetDontDestroyOnLoadObjects()[0]);
    scenes.ClearPendingScenes();
    DestroyObjectImmediate(root, false);
}

TEST_F(ComponentBindingsTests, CloningNamesTheCopyAndADestroyedSourceRaises)
{
    RegisterAllInternalCalls();
    InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> clone;
    // The script signature takes the position and rotation by reference, so they arrive here as
    // pointers.
    InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr, Vector3f*, Quaternionf*)> instantiate;
    Kemra::GameObject* source = CreateGameObjectWithTransform("Probe");
    BoundWrapper bound(source);

    ScriptingObjectPtr copy = clone.Get("KemraEngine.Object::Internal_CloneSingle(KemraEngine.Object)")(bound.Get());
    ASSERT_NE(nullptr, copy);
    auto* copied = static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(copy));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(source, copied);
    // The copy's name is the source's with "(Clone)" added.
    EXPECT_STREQ("Probe(Clone)", copied->GetName());

    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    ScriptingObjectPtr placed = instantiate.Get(
        "KemraEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(KemraEngine.Object,KemraEngine.Vector3&,"
        "KemraEngine.Quaternion&)")(bound.Get(), &position, &rotation);
    ASSERT_NE(nullptr, placed);
    auto* placedObject = static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(placed));
    // The source was never moved, so a y of 2 can only come from the position passed in.
    EXPECT_EQ(2.0f, placedObject->QueryTransform()->GetPosition().y);

    // The copies do not depend on the source: they outlive it and are destroyed on their own at
    // the end.
    DestroyObjectImmediate(source, false);
    bound.wrapper.cachedPtr = nullptr;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { Object_CUSTOM_Internal_CloneSingle(bound.Get()); }).className);
    DestroyObjectImmediate(copied, false);
    DestroyObjectImmediate(placedObject, false);
}

TEST_F(ComponentBindingsTests, DestroyImmediateGoesByTheNativePointer)
{
    RegisterAllInternalCalls();
    InternalCallSlot<void(ScriptingObjectPtr, bool)> destroy;
    auto* call = destroy.Get("KemraEngine.Object::DestroyImmediate(KemraEngine.Object,System.Boolean)");
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Probe");
    // The ID is read now because the object cannot be asked for it after the call.
    const int32_t id = gameObject->GetInstanceID();
    BoundWrapper bound(gameObject);
    bound.wrapper.instanceID = 0;  // the ID is not what finds the object
    // A null object is accepted and nothing happens.
    call(nullptr, false);
    call(bound.Get(), false);
    // The ID no longer leads to an object, which shows that it was destroyed within the call and
    // not put off.
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
}

TEST_F(ComponentBindingsTests, CreatingAGameObjectBindsTheScriptObject)
{
    RegisterAllInternalCalls();
    InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr)> create;
    auto* call = create.Get("KemraEngine.GameObject::Internal_CreateGameObject(KemraEngine.GameObject,System.String)");
    struct Row
    {
        const char* name;
        const char* expected;
    };
    // A null name is allowed and gives the default name "New Game Object".
    for (const Row& row : {Row{"Probe", "Probe"}, Row{nullptr, "New Game Object"}})
    {
        // The script object exists first and has no native object yet. The call creates one and
        // ties it to this script object.
        ScriptingObjectPtr script = covane::NewObject(monotests::EngineClass("Object"));
        ASSERT_NE(nullptr, script);
        call(script, row.name != nullptr ? covane::StringNew(row.name) : nullptr);
        auto* created = static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(script));
        ASSERT_NE(nullptr, created);
        EXPECT_STREQ(row.expected, created->GetName());
        // The tie has to hold both ways: the script object knows the native pointer and ID, and
        // the native object answers this same script object.
        EXPECT_EQ(created->GetInstanceID(), ScriptingObjectGetInstanceID(script));
        // The caller asked only for a name, yet the new game object comes with a transform.
        EXPECT_NE(nullptr, created->QueryTransform());
        EXPECT_EQ(script, ScriptingObjectFromNative(created));
        DestroyObjectImmediate(created, false);
    }
}
