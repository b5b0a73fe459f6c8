/*
 * Checks what CloneObject and InstantiateObject copy, and what they leave alone. Each test builds
 * a small source, clones it and compares both sides, because the source must come out unchanged.
 * ReferenceHolder, whose Transfer is defined here, is the component that carries references and a
 * plain value through the copy. Clones of game objects and components are handed to Adopt so that
 * the fixture clears them away; a clone without a game object is deleted by its test. The last
 * test copies game object state directly, to share one name more often than its count can hold.
 */
#include <memory>

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Objects/ReferenceHolder.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"

template<class TransferFunction>
void ReferenceHolder::Transfer(TransferFunction& transfer)
{
    // The base class's own fields go first; leaving this out would drop them from the transfer.
    Super::Transfer(transfer);
    transfer.Transfer(m_First, "m_First");
    transfer.Transfer(m_Second, "m_Second");
    transfer.Transfer(m_Third, "m_Third");
    transfer.Transfer(m_List, "m_List");
    transfer.Transfer(m_Value, "m_Value");
}

IMPLEMENT_OBJECT_SERIALIZE(ReferenceHolder)

namespace
{
class CloneObjectTests : public SceneTest
{
protected:
    // Registers a clone's root for the end-of-test clean-up.
    GameObject& Adopt(Object* copy)
    {
        // CloneObject answers the same kind of object it was given, so the copy may be a game
        // object or a component; for a component its owner is registered. Anything else must not
        // be passed, because the second cast is unchecked.
        GameObject* gameObject = dynamic_cast<GameObject*>(copy);
        if (gameObject == nullptr)
            gameObject = static_cast<Component*>(copy)->GetGameObjectPtr();
        // The two lists are filled in step: entry n of one belongs to entry n of the other.
        m_Roots.push_back(gameObject);
        m_RootIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static ReferenceHolder& AddHolder(GameObject& gameObject)
    {
        return *static_cast<ReferenceHolder*>(AddComponent(gameObject, ReferenceHolder::kClassID, nullptr, nullptr));
    }
    // Names in child order, so comparing the result also checks that the copy keeps the order of
    // siblings.
    static std::vector<std::string> ChildNames(Transform& t)
    {
        std::vector<std::string> names;
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            names.push_back(t.GetChild(i).GetName());
        return names;
    }
};

TEST_F(CloneObjectTests, ComponentOfChildCopiesThatGameObjectsHierarchyAndAnswersTheCopiedComponent)
{
    GameObject& root = Make("Root");
    GameObject& arm = Make("Arm", &T(root));
    GameObject& hand = Make("Hand", &T(arm));
    Make("Thumb", &T(hand));
    Make("Finger", &T(hand));
    Make("Wrist", &T(arm));
    ReferenceHolder& holder = AddHolder(hand);
    holder.m_Value = 42;
    // Taken after the source is complete, so the later difference counts the clone's objects
    // alone.
    const size_t before = Object::GetLoadedObjectCount();

    // The argument is a component, yet its whole game object is copied together with the children.
    // Arm above it and Wrist beside it are not.
    Object* copy = CloneObject(holder);
    GameObject& copiedHand = Adopt(copy);

    ASSERT_NE(copy, &holder);
    EXPECT_EQ(ReferenceHolder::kClassID, copy->GetClassIDFromFlags());
    EXPECT_EQ(42, static_cast<ReferenceHolder*>(copy)->m_Value);
    EXPECT_EQ(&copiedHand, static_cast<Component*>(copy)->GetGameObjectPtr());
    // Only the root of the copy gets the suffix; Thumb and Finger keep their names.
    EXPECT_STREQ("Hand(Clone)", copiedHand.GetName());
    // Hand, Thumb, Finger: three game objects, three transforms, one holder.
    EXPECT_EQ(before + 7, Object::GetLoadedObjectCount());
    // Hand had Arm as its parent, but its copy starts a hierarchy of its own.
    EXPECT_EQ(nullptr, T(copiedHand).GetParent());
    EXPECT_EQ((std::vector<std::string>{"Thumb", "Finger"}), ChildNames(T(copiedHand)));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(&T(copiedHand), T(copiedHand).GetChild(i).GetParent());
        EXPECT_NE(&T(hand).GetChild(i), &T(copiedHand).GetChild(i));
    }
    // The source hierarchy is untouched.
    EXPECT_STREQ("Hand", hand.GetName());
    EXPECT_EQ((std::vector<std::string>{"Thumb", "Finger"}), ChildNames(T(hand)));
    EXPECT_EQ(&T(arm), T(hand).GetParent());
}

TEST_F(CloneObjectTests, ReferencesIntoTheHierarchyNameTheCopiesOthersStay)
{
    GameObject& outside = Make("Outside");
    GameObject& body = Make("Body");
    GameObject& arm = Make("Arm", &T(body));
    ReferenceHolder& holder = AddHolder(body);
    // The three fields cover the three cases: a target inside the copied hierarchy, one outside
    // it, and the holder itself. The list repeats the first two, with a null between them that
    // must stay null and keep its place.
    holder.m_First = PPtr<Object>(&T(arm));
    holder.m_Second = PPtr<Object>(&outside);
    holder.m_Third = PPtr<Object>(&holder);
    holder.m_List = {PPtr<Object>(&arm), PPtr<Object>(), PPtr<Object>(&T(outside))};

    GameObject& copy = Adopt(CloneObject(body));

    // Looked up in the copy by exact class, since the clone call answered the game object and not
    // the holder.
    ReferenceHolder* copiedHolder = static_cast<ReferenceHolder*>(copy.QueryComponentByExactClassID(ReferenceHolder::kClassID));
    ASSERT_NE(nullptr, copiedHolder);
    ASSERT_EQ(1, T(copy).GetChildrenCount());
    Transform& copiedArm = T(copy).GetChild(0);
    EXPECT_EQ(copiedArm.GetInstanceID(), copiedHolder->m_First.GetInstanceID());
    EXPECT_EQ(outside.GetInstanceID(), copiedHolder->m_Second.GetInstanceID());
    EXPECT_EQ(copiedHolder->GetInstanceID(), copiedHolder->m_Third.GetInstanceID());
    ASSERT_EQ(3u, copiedHolder->m_List.size());
    EXPECT_EQ(copiedArm.GetGameObjectPtr()->GetInstanceID(), copiedHolder->m_List[0].GetInstanceID());
    EXPECT_EQ(0, copiedHolder->m_List[1].GetInstanceID());
    EXPECT_EQ(T(outside).GetInstanceID(), copiedHolder->m_List[2].GetInstanceID());
    // The source's references are not remapped.
    EXPECT_EQ(T(arm).GetInstanceID(), holder.m_First.GetInstanceID());
    EXPECT_EQ(holder.GetInstanceID(), holder.m_Third.GetInstanceID());
}

TEST_F(CloneObjectTests, ObjectOutsideAHierarchyIsCopiedAlone)
{
    Object* material = CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    material->SetName("Glass");
    // Set to a value other than 0 so that the copy's 0 below shows the flags were dropped, not
    // merely never set.
    material->SetHideFlags(1);
    const size_t before = Object::GetLoadedObjectCount();

    Object* copy = CloneObject(*material);

    ASSERT_NE(nullptr, copy);
    EXPECT_NE(material, copy);
    // Copies get run-time instance IDs, which are negative.
    EXPECT_LT(copy->GetInstanceID(), 0);
    EXPECT_EQ(Material::kClassID, copy->GetClassIDFromFlags());
    EXPECT_STREQ("Glass(Clone)", copy->GetName());
    EXPECT_STREQ("Glass", material->GetName());
    EXPECT_EQ(0, copy->GetHideFlags());
    EXPECT_EQ(before + 1, Object::GetLoadedObjectCount());
    EXPECT_EQ(kMemBaseObject, copy->GetMemoryLabel());
    // A material has no game object, so Adopt cannot take it and both objects are deleted here.
    DeleteObject(copy);
    DeleteObject(material);
}

TEST_F(CloneObjectTests, CopiesKeepOwnActiveFlagsLoseHideFlagsAndAwakeAsCreated)
{
    // Only Parent and OwnOff are switched off themselves. InheritedOff has its own flag on and is
    // inactive just because of Parent, which separates the stored flag from the effective state.
    GameObject& parent = Make("Parent", nullptr, Transform::kClassID, false);
    GameObject& inheritedOff = Make("InheritedOff", &T(parent));
    GameObject& ownOff = Make("OwnOff", &T(inheritedOff), Transform::kClassID, false);
    AddProbe(inheritedOff);
    inheritedOff.SetHideFlags(1);
    ASSERT_FALSE(inheritedOff.IsActiveInHierarchy());
    ASSERT_TRUE(inheritedOff.IsSelfActive());
    ASSERT_FALSE(ownOff.IsSelfActive());
    // Drops the events caused by building the source, so the list compared at the end holds only
    // what cloning caused.
    ProbeEvents().clear();

    GameObject& copy = Adopt(CloneObject(inheritedOff));

    // The root copy has no parent, so only its own flag counts.
    EXPECT_TRUE(copy.IsActiveInHierarchy());
    ASSERT_EQ(1, T(copy).GetChildrenCount());
    GameObject& copiedOwnOff = *T(copy).GetChild(0).GetGameObjectPtr();
    EXPECT_FALSE(copiedOwnOff.IsSelfActive());
    EXPECT_FALSE(copiedOwnOff.IsActiveInHierarchy());
    EXPECT_EQ(0, copy.GetHideFlags());
    for (int i = 0; i < copy.GetComponentCount(); ++i)
        EXPECT_EQ(0, copy.GetComponentPtrAtIndex(i)->GetHideFlags()) << i;
    EXPECT_EQ(1, inheritedOff.GetHideFlags());
    // Exactly one awake, from the copy and not from the source. The event already carries the
    // suffixed name, so the copy is renamed before it awakes.
    EXPECT_EQ((std::vector<std::string>{"InheritedOff(Clone):Awake4"}), Filter(ProbeEvents(), ":Awake"));
}

TEST_F(CloneObjectTests, InstantiatePlacesTheCopyInWorldSpace)
{
    GameObject& parent = Make("Parent");
    // The parent's offset sets local and world space apart for the source. The copy has no parent,
    // so the position passed in must come back as its world position, without the 10 added.
    T(parent).SetPosition(Vector3f(10, 0, 0));
    GameObject& child = Make("Child", &T(parent));
    T(child).SetLocalPosition(Vector3f(1, 2, 3));
    // A quarter turn about y: 0.70710678 is both the sine and the cosine of 45 degrees, half the
    // angle, so the quaternion has unit length.
    const Quaternionf rotation(0.0f, 0.70710678f, 0.0f, 0.70710678f);

    GameObject& copy = Adopt(InstantiateObject(child, Vector3f(-4, 5, 6), rotation));

    EXPECT_STREQ("Child(Clone)", copy.GetName());
    const Vector3f position = T(copy).GetPosition();
    EXPECT_FLOAT_EQ(-4, position.x);
    EXPECT_FLOAT_EQ(5, position.y);
    EXPECT_FLOAT_EQ(6, position.z);
    const Quaternionf copied = T(copy).GetRotation();
    EXPECT_NEAR(rotation.y, copied.y, 1e-6);
    EXPECT_NEAR(rotation.w, copied.w, 1e-6);
    EXPECT_FLOAT_EQ(3, T(child).GetLocalPosition().z);
}

TEST_F(CloneObjectTests, GameObjectWithoutTransformIsCopiedWithItsComponents)
{
    // Created by class ID because Make would add a transform.
    GameObject* bare = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    bare->Reset();
    bare->SetName("Bare");
    ReferenceHolder& holder = AddHolder(*bare);
    holder.m_First = PPtr<Object>(bare);

    GameObject& copy = Adopt(CloneObject(*bare));
    // The source did not come from Make either, so it is put on the clean-up lists by hand, in
    // step as in Adopt.
    m_Roots.push_back(bare);
    m_RootIDs.push_back(bare->GetInstanceID());

    EXPECT_EQ(nullptr, copy.GetTransformComponent());
    ASSERT_EQ(1, copy.GetComponentCount());
    ReferenceHolder& copiedHolder = static_cast<ReferenceHolder&>(copy.GetComponentAtIndex(0));
    // The reference to the owner is remapped even though there is no transform hierarchy to walk.
    EXPECT_EQ(copy.GetInstanceID(), copiedHolder.m_First.GetInstanceID());
    EXPECT_EQ(&copy, copiedHolder.GetGameObjectPtr());
}

TEST_F(CloneObjectTests, RectTransformsCopyTheirLayoutThroughTheirOwnTransfer)
{
    GameObject& panel = Make("Panel", nullptr, RectTransform::kClassID);
    GameObject& button = Make("Button", &T(panel), RectTransform::kClassID);
    RectTransform& rect = static_cast<RectTransform&>(T(button));
    // The four layout numbers all differ, so a swapped axis or a mixed-up field would show.
    rect.SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect.SetSizeDelta(Vector2f(120, 40));

    GameObject& copy = Adopt(CloneObject(panel));

    // Must be an ASSERT: the children are cast to RectTransform below, and a plain Transform there
    // would make the cast invalid.
    ASSERT_EQ(RectTransform::kClassID, T(copy).GetClassIDFromFlags());
    ASSERT_EQ(1, T(copy).GetChildrenCount());
    RectTransform& copiedRect = static_cast<RectTransform&>(T(copy).GetChild(0));
    EXPECT_EQ(RectTransform::kClassID, copiedRect.GetClassIDFromFlags());
    EXPECT_EQ(&T(copy), copiedRect.GetParent());
    EXPECT_FLOAT_EQ(0.25f, copiedRect.GetAnchorMin().x);
    EXPECT_FLOAT_EQ(0.5f, copiedRect.GetAnchorMin().y);
    EXPECT_FLOAT_EQ(120, copiedRect.GetSizeDelta().x);
    EXPECT_FLOAT_EQ(40, copiedRect.GetSizeDelta().y);
    EXPECT_EQ(0, copiedRect.GetChildrenCount());
}

// The name is shared between copies; its count has 16 bits. Run under
// AddressSanitizer this shows the overflow would free a text still in use.
TEST_F(CloneObjectTests, CopyingOneNameMoreTimesThanItsCountHoldsKeepsEveryCopyIntact)
{
    // One more than 65535, the most a 16-bit count can hold. With the source there are 65537
    // holders of the name, so they cannot all share one text.
    constexpr size_t kCopies = 65536;
    std::unique_ptr<GameObject> source(new GameObject(kMemBaseObject));
    source->SetName("A name nobody else uses");
    std::vector<std::unique_ptr<GameObject>> copies;
    copies.reserve(kCopies);
    for (size_t i = 0; i < kCopies; ++i)
    {
        copies.emplace_back(new GameObject(kMemBaseObject));
        GameObject::CopyGameObjectState(*source, *copies.back());
    }

    // Compares addresses, not characters: equal pointers mean one shared text, and the last copy
    // must have a different one. The STREQ checks compare the characters.
    EXPECT_EQ(source->GetName(), copies.front()->GetName()) << "copies share the text";
    EXPECT_NE(source->GetName(), copies.back()->GetName()) << "the copy past the count's maximum owns its text";
    // A sample of 16 copies, from 0 to 61440.
    for (size_t i = 0; i < kCopies; i += 4096)
        EXPECT_STREQ("A name nobody else uses", copies[i]->GetName()) << i;
    // Drops the upper half first, including the last copy with its own text, and then the rest.
    // The source must still read its name after each round, so releasing copies may not free the
    // text it holds.
    copies.resize(kCopies / 2);
    EXPECT_STREQ("A name nobody else uses", source->GetName());
    copies.clear();
    EXPECT_STREQ("A name nobody else uses", source->GetName());
}
}
