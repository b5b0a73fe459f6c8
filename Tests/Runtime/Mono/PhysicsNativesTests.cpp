/*
 * Checks the physics internal calls at two levels: that each listed name has one table row which
 * resolves to the same function, and that the generated natives act correctly on real components.
 * The fixture registers the calls and installs a physics manager before each test. Tests then make
 * game objects, attach components, and pass their script objects to the natives, comparing the
 * outcome with the native component's own getters. Objects made through the fixture are destroyed
 * before the manager is taken away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEnginePhysicsBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// The physics members, in the order of their table.
const char* const kPhysicsNatives[] = {"KemraEngine.Physics::INTERNAL_CALL_Internal_Raycast", "KemraEngine.Rigidbody::get_drag",
    "KemraEngine.Rigidbody::set_drag", "KemraEngine.Rigidbody::get_angularDrag", "KemraEngine.Rigidbody::set_angularDrag",
    "KemraEngine.Rigidbody::get_isKinematic", "KemraEngine.Rigidbody::set_isKinematic", "KemraEngine.Rigidbody::set_freezeRotation",
    "KemraEngine.Rigidbody::INTERNAL_get_centerOfMass", "KemraEngine.Rigidbody::INTERNAL_get_rotation",
    "KemraEngine.Rigidbody::INTERNAL_CALL_MoveRotation", "KemraEngine.Joint::get_connectedBody", "KemraEngine.Joint::set_connectedBody",
    "KemraEngine.Joint::INTERNAL_set_anchor", "KemraEngine.SpringJoint::set_spring", "KemraEngine.SpringJoint::set_damper",
    "KemraEngine.SpringJoint::set_maxDistance", "KemraEngine.Collider::get_enabled", "KemraEngine.Collider::set_enabled",
    "KemraEngine.Collider::get_attachedRigidbody", "KemraEngine.Collider::set_isTrigger", "KemraEngine.Collider::set_material",
    "KemraEngine.Collider::INTERNAL_get_bounds", "KemraEngine.BoxCollider::INTERNAL_get_center",
    "KemraEngine.BoxCollider::INTERNAL_set_center", "KemraEngine.BoxCollider::INTERNAL_get_size",
    "KemraEngine.BoxCollider::INTERNAL_set_size"};

// Formats every table row into its full name and compares it with the wanted one. It goes on after
// a match so that a duplicate gives a count of 2 instead of passing unnoticed. With several
// matches the last row is left in found; with none, found is not written, so the caller must
// initialise it.
int RowsNamed(const std::string& name, const InternalCallRow** found)
{
    int count = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        char text[kMaxInternalCallNameLength];
        FormatInternalCallName(row, text, sizeof(text));
        if (name == text)
        {
            ++count;
            *found = &row;
        }
    }
    return count;
}

// Creates the component by class ID and attaches it to the game object. The cast is unchecked, so
// T::kClassID must be the ID of T itself.
template<class T>
T& AddComponentOf(Kemra::GameObject& gameObject)
{
    T* component = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before the component is added, so it awakes with its default values already in
    // place.
    component->Reset();
    gameObject.AddComponentAndAwake(component);
    return *component;
}

// Gives each test its own physics manager and keeps track of the game objects the test makes.
class PhysicsNativesTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        RegisterAllInternalCalls();
        m_Physics = static_cast<PhysicsManager*>(CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Physics->Reset();
        // The manager enters the context before it awakes, so code reached from the awake can
        // already find it there.
        SetManagerInContext(kPhysicsManager, m_Physics);
        m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // The game objects go first, while the manager their colliders and bodies belong with is
        // still installed. The context entry is then cleared before the manager is deleted, so it
        // does not hold a dangling pointer.
        for (Kemra::GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject, false);
        SetManagerInContext(kPhysicsManager, nullptr);
        DeleteObject(m_Physics);
        ScriptingFixture::TearDown();
    }
    // The new object is owned by the fixture from here on. A test may destroy a component of it,
    // but not the object itself, since teardown destroys everything in m_Made.
    Kemra::GameObject& Make(const char* name, const Vector3f& position)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        gameObject->GetTransformComponent()->SetPosition(position);
        m_Made.push_back(gameObject);
        return *gameObject;
    }
    PhysicsManager* m_Physics = nullptr;
    std::vector<Kemra::GameObject*> m_Made;
};
}

TEST_F(PhysicsNativesTests, EveryPhysicsNameIsRegisteredOnceWithItsNative)
{
    for (const char* name : kPhysicsNatives)
    {
        const InternalCallRow* row = nullptr;
        ASSERT_EQ(1, RowsNamed(name, &row)) << name;
        EXPECT_NE(nullptr, row->function) << name;
        covane::InternalCallEntry entry{};
        // The lookup gets an empty parameter list even for members that take arguments, such as
        // set_drag, so this relies on the name before the parenthesis being enough to find the
        // row.
        ASSERT_TRUE(covane::ResolveInternalCall((std::string(name) + "()").c_str(), entry)) << name;
        EXPECT_EQ(row->function, entry.function) << name;
    }
}

TEST_F(PhysicsNativesTests, RaycastNormalisesTheDirectionAndRefusesAZeroOne)
{
    ASSERT_NE(nullptr, GetPxScene());
    Kemra::GameObject& box = Make("Box", Vector3f(0.0f, 0.0f, 5.0f));
    BoxCollider& collider = AddComponentOf<BoxCollider>(box);
    Vector3f origin(0.0f, 0.0f, 0.0f);
    ScriptRaycastHit hit{};
    // Filled in beforehand so that the null check after the refused cast proves the native cleared
    // the field, and not that it was empty all along.
    hit.collider = ScriptingObjectFromNative(&box);

    // Not exactly zero: a length of 1e-6 is already too short to give a direction.
    Vector3f zero(0.0f, 0.0f, 1e-6f);
    EXPECT_FALSE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &zero, &hit, 100.0f, -1, 0));
    EXPECT_EQ(nullptr, hit.collider);

    // The direction has length 2. The box is centred at z = 5 and its near face is at 4.5, so the
    // distance must read 4.5; counted in lengths of the direction it would be 2.25.
    Vector3f longDirection(0.0f, 0.0f, 2.0f);
    ASSERT_TRUE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &longDirection, &hit, 100.0f, -1, 0));
    EXPECT_EQ(4.5f, hit.distance);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 4.5f), hit.point);
    EXPECT_EQ(-1, hit.faceID);
    EXPECT_EQ(ScriptingObjectFromNative(&collider), hit.collider);
    // A limit of 4 stops short of the face at 4.5. Were the limit scaled by the direction's
    // length, it would reach 8 and hit.
    EXPECT_FALSE(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &longDirection, &hit, 4.0f, -1, 0));
}

TEST_F(PhysicsNativesTests, DestroyedOrNullComponentsRaiseWithoutMessage)
{
    Kemra::GameObject& gameObject = Make("Body", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = AddComponentOf<Rigidbody>(gameObject);
    // Fetched while the body is alive and kept past its destruction, to check that a script object
    // without its native raises just as a null reference does.
    ScriptingObjectPtr script = ScriptingObjectFromNative(&body);
    Rigidbody_Set_Custom_PropDrag(script, 0.75f);
    EXPECT_EQ(0.75f, Rigidbody_Get_Custom_PropDrag(script));
    DestroyObjectImmediate(&body, false);
    // The calls run while this list is being built, which is after the destroy above.
    for (const Raised& raised : {RaisedBy([&] { Rigidbody_Get_Custom_PropDrag(script); }),
             RaisedBy([&] { Rigidbody_Get_Custom_PropDrag(nullptr); }), RaisedBy([&] { Collider_Get_Custom_PropEnabled(nullptr); })})
    {
        EXPECT_EQ("System.NullReferenceException", raised.className);
        EXPECT_EQ("", raised.message);
    }
}

TEST_F(PhysicsNativesTests, AnyNonZeroBooleanIsTrue)
{
    Kemra::GameObject& gameObject = Make("Kinematic", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = AddComponentOf<Rigidbody>(gameObject);
    BoxCollider& box = AddComponentOf<BoxCollider>(gameObject);
    // Booleans arrive as integers here. The lowest bit of 2 is clear, so a conversion that kept
    // only that bit would wrongly give false.
    Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectFromNative(&body), 2);
    EXPECT_TRUE(body.GetIsKinematic());
    EXPECT_TRUE(Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectFromNative(&body)));
    Collider_Set_Custom_PropIsTrigger(ScriptingObjectFromNative(&box), -1);
    EXPECT_TRUE(box.GetIsTrigger());
    // The box was given no body explicitly; it reports the one on its own game object.
    EXPECT_EQ(ScriptingObjectFromNative(&body), Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectFromNative(&box)));
    Collider_Set_Custom_PropEnabled(ScriptingObjectFromNative(&box), 0);
    EXPECT_FALSE(box.GetEnabled());
    EXPECT_FALSE(Collider_Get_Custom_PropEnabled(ScriptingObjectFromNative(&box)));
    // A disabled collider has no shape, so no body either.
    EXPECT_EQ(nullptr, Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectFromNative(&box)));
}

TEST_F(PhysicsNativesTests, ConnectedBodyIsSetReadAndClearedThroughScriptObjects)
{
    Kemra::GameObject& hanging = Make("Hanging", Vector3f(0.0f, 5.0f, 0.0f));
    AddComponentOf<Rigidbody>(hanging);
    Kemra::SpringJoint& joint = AddComponentOf<Kemra::SpringJoint>(hanging);
    Kemra::GameObject& anchor = Make("Anchor", Vector3f(0.0f, 6.0f, 0.0f));
    Rigidbody& anchorBody = AddComponentOf<Rigidbody>(anchor);
    ScriptingObjectPtr self = ScriptingObjectFromNative(&joint);
    EXPECT_EQ(nullptr, Joint_Get_Custom_PropConnectedBody(self));
    Joint_Set_Custom_PropConnectedBody(self, ScriptingObjectFromNative(&anchorBody));
    EXPECT_EQ(anchorBody.GetInstanceID(), joint.GetConnectedBody().GetInstanceID());
    EXPECT_EQ(ScriptingObjectFromNative(&anchorBody), Joint_Get_Custom_PropConnectedBody(self));
    // Null is a valid value here and clears the link, which then reads as instance ID 0 instead of
    // raising an error.
    Joint_Set_Custom_PropConnectedBody(self, nullptr);
    EXPECT_EQ(0, joint.GetConnectedBody().GetInstanceID());
    // A negative spring is clamped, so -3 is stored as 0.
    SpringJoint_Set_Custom_PropSpring(self, -3.0f);
    EXPECT_EQ(0.0f, joint.GetSpring());
    SpringJoint_Set_Custom_PropMaxDistance(self, 2.0f);
    EXPECT_EQ(2.0f, joint.GetMaxDistance());
    Vector3f anchorPoint(0.0f, 1.0f, 0.0f);
    Joint_CUSTOM_INTERNAL_set_anchor(self, &anchorPoint);
    EXPECT_EQ(anchorPoint, joint.GetAnchor());
}

TEST_F(PhysicsNativesTests, BoundsComeFromTheCollidersOwnClass)
{
    Kemra::GameObject& ball = Make("Ball", Vector3f(1.0f, 2.0f, 3.0f));
    SphereCollider& sphere = AddComponentOf<SphereCollider>(ball);
    sphere.SetRadius(2.0f);
    AABB bounds;
    Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectFromNative(&sphere), &bounds);
    // Compared exactly, since the native should return the sphere's own bounds; the radius of 2 is
    // checked with a tolerance.
    EXPECT_EQ(sphere.GetBounds(), bounds);
    EXPECT_NEAR(2.0f, bounds.m_Extent.x, 1e-3f);

    Kemra::GameObject& crate = Make("Crate", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& box = AddComponentOf<BoxCollider>(crate);
    ScriptingObjectPtr self = ScriptingObjectFromNative(&box);
    Vector3f size(2.0f, 3.0f, 4.0f), center(0.5f, 0.0f, 0.0f), read;
    BoxCollider_CUSTOM_INTERNAL_set_size(self, &size);
    BoxCollider_CUSTOM_INTERNAL_set_center(self, &center);
    BoxCollider_CUSTOM_INTERNAL_get_size(self, &read);
    EXPECT_EQ(size, read);
    BoxCollider_CUSTOM_INTERNAL_get_center(self, &read);
    EXPECT_EQ(center, read);
    // The call goes through the Collider native but must use the box's size: a height of 3 gives a
    // half extent of 1.5. The centre offset is along x and leaves it unchanged.
    Collider_CUSTOM_INTERNAL_get_bounds(self, &bounds);
    EXPECT_NEAR(1.5f, bounds.m_Extent.y, 1e-3f);
}
