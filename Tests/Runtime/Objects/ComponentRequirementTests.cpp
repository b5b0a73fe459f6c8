/*
 * Checks the rules that decide which components a game object may hold: what a class requires,
 * what it excludes, whether it may repeat, and when it may be removed. One test reads the rule
 * tables directly; the others go through AddComponent, its by-name variants and
 * CanRemoveComponent, then compare the component list and the exact error text. Objects come from
 * the scene fixture's Make, which supplies a Transform, or from Bare, which doesn't.
 */
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ComponentRequirementTests : public SceneTest
{
protected:
    // The object starts without components, so whatever a test finds on it was put there by the
    // call under test. Pointer and instance ID are pushed as a pair to keep the fixture's two root
    // lists in step.
    GameObject& Bare(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->SetName(name);
        m_Roots.push_back(gameObject);
        m_RootIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
};
}

TEST_F(ComponentRequirementTests, RuleTablesIncludeDerivedClasses)
{
    EXPECT_EQ((ClassIDList{54}), FindRequiredComponents(145));
    EXPECT_EQ((ClassIDList{4}), FindRequiredComponents(23));
    // The list for 102 names both 23 and 4, although 23 already requires 4 by itself, as the line
    // above shows.
    EXPECT_EQ((ClassIDList{4, 23}), FindRequiredComponents(102));
    EXPECT_EQ((ClassIDList{20}), FindRequiredComponents(124));
    EXPECT_EQ((ClassIDList{50, 53, 230}), FindConflictingComponents(65));
    // 248 stands in its own conflict list, so a caller must be ready to meet the queried class in
    // the answer.
    EXPECT_EQ((ClassIDList{54, 56, 248}), FindConflictingComponents(248));
    EXPECT_TRUE(FindRequiredComponents(4).empty());
    EXPECT_TRUE(IsMultipleComponentsAllowed(82));
    EXPECT_TRUE(IsMultipleComponentsAllowed(114));
    EXPECT_FALSE(IsMultipleComponentsAllowed(20));
    EXPECT_FALSE(IsMultipleComponentsAllowed(56));
}

TEST_F(ComponentRequirementTests, RequiredComponentsAreAddedFirst)
{
    GameObject& g = Bare("g");
    EngineString error;
    // One request yields two components: 23 requires 4, the object has none, so 4 goes in at index
    // 0 and 23 follows at index 1. The returned pointer is the requested component, not the
    // dependency added on the way.
    Component* renderer = AddComponent(g, 23, nullptr, &error);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(23, renderer->GetClassIDFromFlags());
    ASSERT_EQ(2, g.GetComponentCount());
    EXPECT_EQ(4, g.GetComponentClassIDAtIndex(0));
    EXPECT_EQ(renderer, g.GetComponentPtrAtIndex(1));
    EXPECT_EQ(&g, renderer->GetGameObjectPtr());
    EXPECT_TRUE(error.empty());
}

TEST_F(ComponentRequirementTests, MultipleComponentRules)
{
    GameObject& g = Make("g");
    EngineString error;
    ASSERT_NE(nullptr, AddComponent(g, 20, nullptr, &error));
    EXPECT_EQ(nullptr, AddComponent(g, 20, nullptr, &error));
    EXPECT_EQ("Can't add component 'Camera' to g because such a component is already added to the game object!", error);
    EXPECT_NE(nullptr, AddComponent(g, 82, nullptr, &error));
    EXPECT_NE(nullptr, AddComponent(g, 82, nullptr, &error));
    EXPECT_EQ(2, g.CountComponentsOfType(82));
    EXPECT_EQ(nullptr, AddComponent(g, 4, nullptr, &error));
    EXPECT_EQ("Can't add component 'Transform' to g because such a component is already added to the game object!", error);
}

TEST_F(ComponentRequirementTests, RefusalsNameTheirReason)
{
    GameObject& g = Make("g");
    const struct { int classID; const char* message; } cases[] = {
        {1, "Can't add component because 'GameObject' is not derived from Component."},
        {56, "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {27, "Can't add component because 'Texture' is not derived from Component."},
    };
    for (const auto& c : cases)
    {
        // A fresh string per row, so text left by the previous refusal can't satisfy this one.
        EngineString error;
        EXPECT_EQ(nullptr, AddComponent(g, c.classID, nullptr, &error)) << c.classID;
        EXPECT_EQ(c.message, error) << c.classID;
    }
    // The one component is the Transform from Make: no refusal left anything half added.
    EXPECT_EQ(1, g.GetComponentCount());

    // Marks the object as being destroyed without freeing it, so g can still be used. A Camera
    // would otherwise be accepted here; only the object's state refuses it.
    g.WillDestroyGameObject();
    EngineString error;
    EXPECT_EQ(nullptr, AddComponent(g, 20, nullptr, &error));
    EXPECT_EQ("Can't add component to object that is being destroyed.", error);
}

TEST_F(ComponentRequirementTests, AddingByName)
{
    GameObject& g = Make("g");
    EngineString error;
    EXPECT_TRUE(AddComponentByName(g, "KemraEngine.Light", &error));
    EXPECT_EQ(1, g.CountComponentsOfType(108));
    GameObject& h = Make("h");
    EXPECT_TRUE(AddComponentByName(h, "Light", &error));
    EXPECT_EQ(1, h.CountComponentsOfType(108));
    EXPECT_FALSE(AddComponentByName(h, "NoSuchThing", &error));
    EXPECT_EQ("Can't add component because class 'NoSuchThing' doesn't exist!", error);
    EXPECT_FALSE(AddComponentByName(h, "Texture2D", &error));
    EXPECT_EQ("Can't add component because 'Texture2D' is not derived from Component.", error);
    LogCapture log;
    // The null pointer ends the list of names. No error string is passed, so the failure for
    // "Nope" is looked for in the log, and Camera is added regardless.
    AddComponentsByNames(h, "Camera", "Nope", (const char*)nullptr);
    EXPECT_EQ(1, h.CountComponentsOfType(20));
    EXPECT_EQ(1u, log.CountContaining("Can't add component because class 'Nope' doesn't exist!"));
}

TEST_F(ComponentRequirementTests, RemovalIsRefusedWhileAnotherComponentNeedsIt)
{
    GameObject& g = Make("g");
    EngineString error;
    Component* camera = AddComponent(g, 20, nullptr, &error);
    ASSERT_NE(nullptr, AddComponent(g, 124, nullptr, &error));
    // FlareLayer is class 124, which requires a Camera, and this is the only one on the object.
    EXPECT_FALSE(CanRemoveComponent(*camera, &error));
    EXPECT_EQ("Can't remove Camera because FlareLayer depends on it", error);
    EXPECT_FALSE(CanRemoveComponent(*g.GetTransformComponent(), &error));
    EXPECT_EQ("Can't destroy Transform component of 'g'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
        error);
    // A second camera (added past the rules, as loading could) makes one removable.
    Component* second = static_cast<Component*>(CreateObjectFromClassID(20, 0, kMemBaseObject, kCreateObjectDefault));
    g.AddComponentInternal(second);
    // error still holds the Transform refusal at this point, so the empty string below shows that
    // a successful check clears old text.
    EXPECT_TRUE(CanRemoveComponent(*camera, &error));
    EXPECT_TRUE(error.empty());
}

TEST_F(ComponentRequirementTests, AddingARectTransformReplacesTheTransform)
{
    GameObject& g = Make("g");
    T(g).SetLocalPosition(Vector3f(3, 4, 5));
    GameObject& child = Make("child", &T(g));
    EngineString error;
    Component* rect = AddComponent(g, RectTransform::kClassID, nullptr, &error);
    ASSERT_NE(nullptr, rect);
    ASSERT_EQ(1, g.GetComponentCount());
    EXPECT_EQ(rect, g.GetTransformComponent());
    // Position and child link have to be carried over to the new component; otherwise the child
    // would still point at the Transform that was replaced.
    EXPECT_EQ(Vector3f(3, 4, 5), g.GetTransformComponent()->GetLocalPosition());
    EXPECT_EQ(g.GetTransformComponent(), T(child).GetParent());
    // A Transform cannot come back: the rect transform already is one.
    EXPECT_EQ(nullptr, AddComponent(g, Transform::kClassID, nullptr, &error));
}
