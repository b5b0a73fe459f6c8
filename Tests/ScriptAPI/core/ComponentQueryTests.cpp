/*
 * Runs the script-side component searches against a small hierarchy and checks what they find, in
 * which order, and what they allocate, log or raise. The fixture builds a chain of three game
 * objects with a receiver on each and switches the middle one off, so searches that respect the
 * active state differ from those that do not. Results come back as a single component, a new array
 * or a caller's list, and are compared by pointer with the receivers kept in the fixture. The tag
 * test also installs a tag manager of its own and has to take it out again.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Support/LogCapture.h"

using namespace scriptapitests;
using ScriptBehaviour = KemraEngine::Behaviour;
using ScriptComponent = KemraEngine::Component;
using ScriptGameObject = KemraEngine::GameObject;
using ScriptMonoBehaviour = KemraEngine::MonoBehaviour;
using KemraEngine::TypeOf;

namespace
{
// An active root, an inactive child and a grandchild, each with a Receiver
// (the grandchild's is a DerivedReceiver).
class ComponentQueryTests : public ScriptAPITest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before the first object is created. Parents are set before
        // the receivers are added, and the child is switched off last, when the whole chain is
        // complete.
        ScriptAPITest::SetUp();
        root = NewGameObject("Root");
        child = NewGameObject("Child");
        grandchild = NewGameObject("Grandchild");
        SetParent(child, root);
        SetParent(grandchild, child);
        rootReceiver = Add<Receiver>(root);
        childReceiver = Add<Receiver>(child);
        grandchildReceiver = Add<DerivedReceiver>(grandchild);
        child->set_active(false);
    }

    // These point to script objects, which stay readable after their native side is destroyed; one
    // test destroys the root's receiver and goes on calling it.
    ScriptGameObject* root = nullptr;
    ScriptGameObject* child = nullptr;
    ScriptGameObject* grandchild = nullptr;
    Receiver* rootReceiver = nullptr;
    Receiver* childReceiver = nullptr;
    DerivedReceiver* grandchildReceiver = nullptr;
};

// Makes an empty list of Component by filling the one type parameter of the open generic class.
// ClassInflate takes an array of type arguments and its length, so the address of the single class
// pointer serves as an array of one.
covane::ListObject* NewComponentList()
{
    covane::Class* component = covane::ClassFromFullName(ScriptComponent::kScriptTypeName);
    covane::Class* list = covane::ClassInflate(covane::ClassFromFullName("System.Collections.Generic.List`1"),
        &component, 1);
    return covane::ListNew(list);
}
}

TEST_F(ComponentQueryTests, AddedScriptComponentsAreFoundByTheFastPath)
{
    ASSERT_NE(nullptr, rootReceiver);
    ASSERT_NE(nullptr, grandchildReceiver);
    EXPECT_EQ(rootReceiver, root->GetComponent<Receiver>());
    // A search for a base class also finds a derived component, but not the other way round: the
    // root's plain Receiver is no DerivedReceiver.
    EXPECT_EQ(grandchildReceiver, grandchild->GetComponent<Receiver>());
    EXPECT_EQ(nullptr, root->GetComponent<DerivedReceiver>());
    EXPECT_EQ(rootReceiver, rootReceiver->GetComponent<ScriptMonoBehaviour>());
    EXPECT_EQ(root->get_transform(), rootReceiver->GetComponent<KemraEngine::Transform>());
    // By script class name, a derived class included; by full name through
    // the components' own classes.
    EXPECT_EQ(rootReceiver, root->GetComponentNamed(Text("Receiver")));
    EXPECT_EQ(grandchildReceiver, grandchild->GetComponentNamed(Text("Receiver")));
    EXPECT_EQ(grandchildReceiver, grandchild->GetComponentNamed(Text("ScriptAPITests.DerivedReceiver")));
    // A name that no component on the object answers to gives null and raises nothing.
    EXPECT_EQ(nullptr, root->GetComponentNamed(Text("Unrelated")));
    EXPECT_EQ(root->get_transform(), root->GetComponentNamed(Text("Transform")));
}

TEST_F(ComponentQueryTests, AFastPathThatFindsNothingAllocatesNothing)
{
    // These calls come before the counters are read, so that any work done only on a first search
    // is not counted against the loop.
    root->GetComponent<Unrelated>();
    root->GetComponent<ScriptBehaviour>();
    const uint64_t before = GetMemoryManager().GetAllocationRequestCount();
    const uint64_t arrays = covane::ArraysCreatedForTests();
    // Two searches a round make 200 in all. A single allocation in any of them would move a
    // counter, and the checks below ask for equality.
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(nullptr, root->GetComponent<Unrelated>());
        EXPECT_EQ(nullptr, root->GetComponent<DerivedReceiver>());
    }
    EXPECT_EQ(before, GetMemoryManager().GetAllocationRequestCount());
    EXPECT_EQ(arrays, covane::ArraysCreatedForTests());
}

TEST_F(ComponentQueryTests, TheFastPathThroughADestroyedComponentStoresNullAndRaises)
{
    // From here on rootReceiver is a script object without a native component.
    KemraEngine::Object::DestroyImmediateNow(rootReceiver);
    KemraEngine::ComponentResultSlot slot;
    // The slot starts with a value that is not null, so finding null afterwards proves that the
    // call wrote to it before raising.
    slot.result = root;
    // The call is handed the address of `end`, while the answer is read from `result`, so the
    // order of the two members in the slot matters.
    const Raised raised = RaisedBy([&] { rootReceiver->GetComponentFastPath(TypeOf<Receiver>(), &slot.end); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ(nullptr, slot.result);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { rootReceiver->GetComponent<Receiver>(); }).className);
}

TEST_F(ComponentQueryTests, InChildrenSkipsInactiveSubtreesUnlessAsked)
{
    EXPECT_EQ(rootReceiver, root->GetComponentInChildren<Receiver>());
    // The only DerivedReceiver sits below the inactive child, so the search has to be told to
    // include inactive objects to reach it.
    EXPECT_EQ(nullptr, root->GetComponentInChildren<DerivedReceiver>());
    EXPECT_EQ(grandchildReceiver, root->GetComponentInChildren<DerivedReceiver>(true));
    // The starting game object is searched even when inactive.
    EXPECT_EQ(childReceiver, child->GetComponentInChildren<Receiver>());
    covane::Array* active = root->GetComponentsInChildren<Receiver>();
    EXPECT_EQ(1u, covane::ArrayLength(active));
    covane::Array* all = root->GetComponentsInChildren<Receiver>(true);
    ASSERT_EQ(3u, covane::ArrayLength(all));
    // The order is part of the check: a parent's component comes before those of its children.
    EXPECT_EQ(rootReceiver, covane::ArrayGetObject(all, 0));
    EXPECT_EQ(childReceiver, covane::ArrayGetObject(all, 1));
    EXPECT_EQ(grandchildReceiver, covane::ArrayGetObject(all, 2));
    EXPECT_STREQ("ScriptAPITests.Receiver[]", all->m_Class->fullName.c_str());
    // The untyped call gives an array of Component even though Receiver was asked for; only the
    // template form makes an array of the type itself.
    covane::Array* untyped = root->GetComponentsInChildren(TypeOf<Receiver>(), true);
    EXPECT_STREQ("KemraEngine.Component[]", untyped->m_Class->fullName.c_str());
}

TEST_F(ComponentQueryTests, GetComponentsIncludesInactiveGameObjects)
{
    covane::Array* own = child->GetComponents(TypeOf<ScriptComponent>());
    // Two components, because the transform is a Component as well and comes first.
    ASSERT_EQ(2u, covane::ArrayLength(own));
    EXPECT_EQ(child->get_transform(), covane::ArrayGetObject(own, 0));
    EXPECT_EQ(childReceiver, covane::ArrayGetObject(own, 1));
    EXPECT_EQ(1u, covane::ArrayLength(child->GetComponents<Receiver>()));
}

TEST_F(ComponentQueryTests, AListIsReusedClearedAndVersioned)
{
    covane::ListObject* list = NewComponentList();
    rootReceiver->GetComponents<ScriptComponent>(list);
    // The transform and the receiver. This first fill makes the array that the next ones are
    // expected to keep.
    EXPECT_EQ(2, list->_size);
    covane::Array* items = list->_items;
    const int32_t version = list->_version;
    // A longer array stays and its tail is cleared.
    rootReceiver->GetComponents<Receiver>(list);
    EXPECT_EQ(1, list->_size);
    EXPECT_EQ(items, list->_items);
    EXPECT_EQ(rootReceiver, covane::ArrayGetObject(items, 0));
    // The list went from two entries to one. The freed slot must be null, or the array would go on
    // holding a reference to a component that is no longer in the list.
    EXPECT_EQ(nullptr, covane::ArrayGetObject(items, 1));
    // A fill raises the version by exactly one, however many entries it writes or clears.
    EXPECT_EQ(version + 1, list->_version);
    rootReceiver->GetComponents<Unrelated>(list);
    EXPECT_EQ(0, list->_size);
    EXPECT_EQ(nullptr, covane::ArrayGetObject(items, 0));
}

TEST_F(ComponentQueryTests, InParentPassesInactiveAncestors)
{
    // Both are switched on first, so that after the last call only the child's own flag is off and
    // the grandchild is inactive through its parent alone.
    child->set_active(true);
    grandchild->set_active(true);
    child->set_active(false);
    // The grandchild itself is inactive through its parent: only the
    // include-inactive search sees it and its parent.
    covane::Array* active = grandchild->GetComponentsInParent<Receiver>();
    EXPECT_EQ(1u, covane::ArrayLength(active));
    EXPECT_EQ(rootReceiver, covane::ArrayGetObject(active, 0));
    // The single search skips the inactive grandchild and child in the same way and goes on up to
    // the root.
    EXPECT_EQ(rootReceiver, grandchildReceiver->GetComponentInParent<Receiver>());
    covane::Array* all = grandchild->GetComponentsInParent<Receiver>(true);
    ASSERT_EQ(3u, covane::ArrayLength(all));
    // The search runs upwards, so the starting object comes first and the root last, the reverse
    // of the order downwards.
    EXPECT_EQ(grandchildReceiver, covane::ArrayGetObject(all, 0));
    EXPECT_EQ(rootReceiver, covane::ArrayGetObject(all, 2));
}

TEST_F(ComponentQueryTests, AddComponentRefusalsAreLoggedAndGiveNull)
{
    {
        // Each block has its own capture, so a message from one refusal cannot satisfy the check
        // of another.
        LogCapture capture;
        EXPECT_EQ(nullptr, root->AddComponent(nullptr));
        EXPECT_TRUE(capture.Contains("AddComponent asking for invalid type"));
    }
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, root->AddComponent(KemraEngine::TypeOfName("System.String")));
        // The message carries the class name without its namespace: "String", not "System.String".
        EXPECT_TRUE(capture.Contains("AddComponent asking for \"String\" which is not a Kemra engine type."));
    }
    {
        // A second transform is refused by the engine, with the game object as context.
        LogCapture capture;
        EXPECT_EQ(nullptr, root->AddComponent(TypeOf<KemraEngine::Transform>()));
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(root->instanceID, entries[0].instanceID);
    }
    // AddComponent<T> of a class that comes back as another gives null:
    // ScriptMonoBehaviour itself is no addable script class.
    EXPECT_EQ(nullptr, root->AddComponent<ScriptMonoBehaviour>());
    // The attribute queries behind adding ask the script side, which has no
    // attribute classes yet and answers nothing.
    IScriptingSeam& seam = GetScriptingSeam();
    covane::Class* receiverClass = covane::ClassFromFullName(Receiver::kScriptTypeName);
    EXPECT_EQ(nullptr, seam.GetParentTypeDisallowingMultipleInclusion(receiverClass));
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    seam.GetRequiredComponents(receiverClass, required);
    EXPECT_TRUE(required.empty());
    // With nothing forbidding a second copy, the root gets another Receiver beside the one from
    // SetUp, hence two below.
    Receiver* second = root->AddComponent<Receiver>();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2u, covane::ArrayLength(root->GetComponents<Receiver>()));
}

TEST_F(ComponentQueryTests, TagsFromComponentsAndGameObjects)
{
    TagManager* tags = static_cast<TagManager*>(
        CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    // The tag calls below depend on the manager in the context, so it is filled by Reset and
    // installed before the first tag is set.
    SetManagerInContext(kTagManager, tags);
    root->set_tag(Text("Finish"));
    EXPECT_EQ("Finish", Utf8(rootReceiver->get_tag()));
    EXPECT_TRUE(rootReceiver->CompareTag(Text("Finish")));
    // "Respawn" is a defined tag that the root does not carry, so the answer is false. An
    // undefined one raises instead, as the next check shows.
    EXPECT_FALSE(rootReceiver->CompareTag(Text("Respawn")));
    const Raised unknown = RaisedBy([&] { rootReceiver->CompareTag(Text("NoSuchTag")); });
    EXPECT_EQ("KemraEngine.KemraException", unknown.className);
    EXPECT_EQ("Tag: NoSuchTag is not defined.", unknown.message);
    const Raised null = RaisedBy([&] { root->set_tag(nullptr); });
    EXPECT_EQ("System.NullReferenceException", null.className);
    EXPECT_EQ("Tag: tag name is null.", null.message);
    EXPECT_EQ(root, ScriptGameObject::Find(Text("Root")));
    // An empty name finds nothing, rather than matching the first object.
    EXPECT_EQ(nullptr, ScriptGameObject::Find(Text("")));
    // The context lets go of the manager before it is deleted; the other order would leave it
    // pointing at freed memory for a moment.
    SetManagerInContext(kTagManager, nullptr);
    DeleteObject(tags);
}
