// Ray casts, hit records, collisions, controller hits and the physics
// components from script, over the physics kit's scene: the defaults of the
// short forms, the layer mask, the normalised direction and the choice
// between rigidbody and collider.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/physics/Physics.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/InternalCallKeys.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptingWorld.h"

namespace
{
namespace KE = KemraEngine;
using KE::Vector3;

// The same name goes into Probe's class definition and to StartScriptingWorld, so the registered
// class belongs to the assembly the world is started with.
constexpr const char* kAssembly = "ScriptAPIPhysicsTests.dll";
// No test refers to this class; it exists so that the test assembly has one registered type.
struct Probe : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.Probe";
};
constexpr covane::ClassDef kProbe =
    covane::DeclareClass(kAssembly, "ScriptAPIPhysicsTests", "Probe", "System.Object", covane::kTypePublic, sizeof(Probe));
COVANE_REGISTER_CLASS(Probe, kProbe)

class PhysicsWorld : public testing::Environment
{
public:
    // The manager that start-up returns is kept, because TearDown needs the same one to stop the
    // world.
    void SetUp() override { m_Manager = StartScriptingWorld(kAssembly); }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// Registration happens during static initialisation, before the test run begins, so the scripting
// world is up before the first fixture is built. GoogleTest takes ownership of the environment and
// deletes it, so nothing here may.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new PhysicsWorld());

// Gives the script object that stands for a native one. The cast is unchecked, so T has to be the
// script class matching the native object's class.
template<class T>
T* Script(::Object& native)
{
    return static_cast<T*>(ScriptingObjectFromNative(&native));
}

// A box of size 1 at (0, 0, 5) on layer 2 ("Ignore Raycast") and one at
// (0, 0, 10) on the default layer.
class PhysicsScriptTests : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        Kemra::GameObject& ignored = MakeObject("Ignored", Vector3f(0.0f, 0.0f, 5.0f));
        ignored.SetLayer(2);
        // A unit box centred on z 5 spans 4.5 to 5.5, so a ray from the origin along +z meets it
        // at distance 4.5.
        near = Script<KE::BoxCollider>(AddBox(ignored, Vector3f(1.0f, 1.0f, 1.0f)));
        Kemra::GameObject& plain = MakeObject("Plain", Vector3f(0.0f, 0.0f, 10.0f));
        // This box spans z 9.5 to 10.5 straight behind the first one. A forward ray that passes
        // over the first box therefore reports 9.5, and the distance alone tells which box was
        // hit.
        far = Script<KE::BoxCollider>(AddBox(plain, Vector3f(1.0f, 1.0f, 1.0f)));
    }

    // Builds a collision by class name instead of by simulation, so each test sets just the fields
    // it is about and leaves the others unset. The cast is unchecked and relies on the name given.
    static KE::Collision* NewCollision()
    {
        return static_cast<KE::Collision*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.Collision")));
    }

    KE::BoxCollider* near = nullptr;
    KE::BoxCollider* far = nullptr;
};

const Vector3 kOrigin{0.0f, 0.0f, 0.0f};
const Vector3 kForward{0.0f, 0.0f, 1.0f};
}

TEST_F(PhysicsScriptTests, AZeroDirectionMissesAndClearsTheCollidersFieldEvenFromInsideABox)
{
    KE::RaycastHit hit{};
    // The field is filled before the cast, so the null read afterwards can only come from the call
    // having cleared it. The ray starts at the centre of the far box, which shows that overlapping
    // a collider is not enough to count as a hit.
    hit.m_Collider = far;
    EXPECT_FALSE(KE::Physics::Raycast(Vector3{0.0f, 0.0f, 10.0f}, Vector3{0.0f, 0.0f, 0.0f}, &hit));
    EXPECT_EQ(nullptr, hit.get_collider());
    EXPECT_EQ(nullptr, hit.get_rigidbody()) << "a default hit has no rigidbody and raises nothing";
}

TEST_F(PhysicsScriptTests, TheDefaultMaskSkipsIgnoreRaycastAndMinusOneHitsIt)
{
    KE::RaycastHit hit{};
    // This form takes a range but no mask. The default mask passes over layer 2, so the nearer box
    // is ignored and the far one answers.
    ASSERT_TRUE(KE::Physics::RaycastHitWithin(kOrigin, kForward, &hit, 100.0f));
    EXPECT_EQ(far, hit.get_collider());
    EXPECT_FLOAT_EQ(9.5f, hit.get_distance());
    // A mask of -1 has every bit set, layer 2 included, so the nearer box now stops the ray at
    // 4.5.
    ASSERT_TRUE(KE::Physics::RaycastHitMasked(kOrigin, kForward, &hit, 100.0f, -1));
    EXPECT_EQ(near, hit.get_collider());
    EXPECT_FLOAT_EQ(4.5f, hit.get_distance());
    EXPECT_FALSE(KE::Physics::RaycastHitMasked(kOrigin, kForward, &hit, 4.0f, -1)) << "short of the first box";
    // The short form without range or mask still has to reach a box at 9.5, so its default range
    // cannot be shorter than that.
    EXPECT_TRUE(KE::Physics::RaycastAny(kOrigin, kForward));
    EXPECT_TRUE(KE::Physics::RaycastAll(kOrigin, kForward, KE::Physics::kInfinity, -1, KE::QueryTriggerInteraction::Ignore));
}

TEST_F(PhysicsScriptTests, ALongDirectionHitsAsTheUnitOneWithTheDistanceAlongIt)
{
    KE::RaycastHit unit{};
    KE::RaycastHit longer{};
    ASSERT_TRUE(KE::Physics::Raycast(kOrigin, kForward, &unit));
    // The direction is ten units long. Were it not normalised, the far box would lie at 0.95 times
    // the direction; the expected 9.5 shows that the distance is in world units.
    ASSERT_TRUE(KE::Physics::Raycast(kOrigin, Vector3{0.0f, 0.0f, 10.0f}, &longer));
    EXPECT_EQ(unit.get_collider(), longer.get_collider());
    EXPECT_FLOAT_EQ(unit.get_distance(), longer.get_distance());
    EXPECT_FLOAT_EQ(9.5f, longer.get_point().z);
    // The normal belongs to the box's front face and points back towards the ray's start, hence -1
    // along z.
    EXPECT_FLOAT_EQ(-1.0f, longer.get_normal().z);
    // The ray forms get the same long direction, so they must normalise it as well to report 9.5.
    KE::Ray ray{kOrigin, Vector3{0.0f, 0.0f, 10.0f}};
    KE::RaycastHit byRay{};
    ASSERT_TRUE(KE::Physics::RaycastRayHitAny(ray, &byRay));
    EXPECT_FLOAT_EQ(9.5f, byRay.get_distance());
    EXPECT_TRUE(KE::Physics::RaycastRayAny(ray));
}

TEST_F(PhysicsScriptTests, AHitsRigidbodyIsTheCollidersAttachedOne)
{
    Kemra::GameObject& body = MakeObject("Body", Vector3f(0.0f, 5.0f, 0.0f));
    auto* collider = Script<KE::BoxCollider>(AddBox(body, Vector3f(1.0f, 1.0f, 1.0f)));
    // The rigidbody is added after the box, so the hit also shows that a collider already on the
    // object is attached to a body that arrives later. The ray goes up the y axis, away from the
    // two boxes of the fixture on z.
    auto* rigidbody = Script<KE::Rigidbody>(Add<Rigidbody>(body));
    KE::RaycastHit hit{};
    ASSERT_TRUE(KE::Physics::Raycast(kOrigin, Vector3{0.0f, 1.0f, 0.0f}, &hit));
    EXPECT_EQ(collider, hit.get_collider());
    EXPECT_EQ(rigidbody, hit.get_rigidbody());
}

TEST_F(PhysicsScriptTests, ACollisionChoosesALiveRigidbodyElseTheCollider)
{
    KE::Collision* collision = NewCollision();
    // With only the collider set, the transform, the game object and the other party all have to
    // come from it.
    collision->m_Collider = far;
    collision->m_RelativeVelocity = Vector3{1.0f, -2.0f, 3.0f};
    EXPECT_EQ(far->get_transform(), collision->get_transform());
    EXPECT_EQ(far->get_gameObject(), collision->get_gameObject());
    EXPECT_EQ(far, collision->get_other());
    // The friction sum is zero although the relative velocity is not, so it is not derived from
    // that velocity. The impact velocity does follow the field, as its y of -2 shows.
    const Vector3 friction = collision->get_frictionSum();
    EXPECT_EQ(0.0f, friction.x + friction.y + friction.z);
    EXPECT_EQ(-2.0f, collision->get_impactVelocity().y);

    Kemra::GameObject& body = MakeObject("Body");
    Rigidbody& native = Add<Rigidbody>(body);
    auto* rigidbody = Script<KE::Rigidbody>(native);
    // The collider stays set, so from here the rigidbody has to win over it and not merely fill a
    // gap.
    collision->m_Rigidbody = rigidbody;
    EXPECT_EQ(rigidbody, collision->get_other());
    EXPECT_EQ(rigidbody->get_transform(), collision->get_transform());
    // A destroyed rigidbody no longer counts.
    DestroyObjectImmediate(&native, false);
    // The field still holds the script object, so a plain null test would go on choosing it. The
    // choice has to ask whether the native behind it is alive.
    EXPECT_EQ(far, collision->get_other());

    // With neither a rigidbody, a collider nor a contact array, each of these accessors raises
    // instead of returning null.
    KE::Collision* empty = NewCollision();
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { empty->get_transform(); }).className);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { empty->get_gameObject(); }).className);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { empty->GetEnumerator(); }).className);
}

TEST_F(PhysicsScriptTests, ACollisionEnumeratesItsContacts)
{
    KE::Collision* collision = NewCollision();
    collision->m_Contacts = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.ContactPoint"), 2);
    // The two contacts get different IDs, so the string collected below proves both the count and
    // the order. Contact gives access to the element in place, which is why the write reaches the
    // array.
    collision->Contact(0).m_ThisColliderInstanceID = 11;
    collision->Contact(1).m_ThisColliderInstanceID = 22;
    auto* enumerator = static_cast<KE::ContactEnumerator*>(collision->GetEnumerator());
    std::string seen;
    // Current hands out each contact as a boxed value, so it is unboxed before its field is read.
    while (enumerator->MoveNext())
        seen += std::to_string(
                    static_cast<KE::ContactPoint*>(covane::UnboxValue(enumerator->get_Current()))->m_ThisColliderInstanceID) +
            ";";
    EXPECT_EQ("11;22;", seen);
    // MoveNext has returned false by now, so the enumerator stands past the last contact and has
    // no current element to give.
    EXPECT_EQ("System.InvalidOperationException", RaisedBy([&] { enumerator->get_Current(); }).className);
}

TEST_F(PhysicsScriptTests, AControllerHitReachesThroughItsColliderAndKeepsPushAsABool)
{
    auto* hit = static_cast<KE::ControllerColliderHit*>(
        covane::NewObject(covane::ClassFromFullName("KemraEngine.ControllerColliderHit")));
    // Both reads go through the collider, which is still null here.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { hit->get_transform(); }).className);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { hit->get_rigidbody(); }).className);
    hit->m_Collider = far;
    EXPECT_EQ(far->get_gameObject(), hit->get_gameObject());
    // The far box has no rigidbody. That gives null, whereas a missing collider raises.
    EXPECT_EQ(nullptr, hit->get_rigidbody());
    // The field is an integer while the property is a bool. Any non-zero value such as 7 must read
    // as true, and setting false must store 0.
    hit->m_Push = 7;
    EXPECT_TRUE(hit->get_push());
    hit->set_push(false);
    EXPECT_EQ(0, hit->m_Push);
    // The static form takes the hit as an argument, so a null receiver can be passed and has to
    // raise as an instance call on null would.
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([] { KE::ControllerColliderHit::SetPush(nullptr, true); }).className);
}

TEST_F(PhysicsScriptTests, TheComponentsReachTheirEngineParts)
{
    far->set_size(Vector3{2.0f, 4.0f, 6.0f});
    // Extents are half the size on each axis, so (2, 4, 6) gives (1, 2, 3). Halves and whole
    // numbers are exact in floating point, which is why plain equality is enough.
    const Vector3 extents = far->get_extents();
    EXPECT_EQ(1.0f, extents.x);
    EXPECT_EQ(2.0f, extents.y);
    EXPECT_EQ(3.0f, extents.z);
    far->set_center(Vector3{0.0f, 1.0f, 0.0f});
    EXPECT_EQ(1.0f, far->get_center().y);
    EXPECT_TRUE(far->get_enabled());
    EXPECT_EQ(nullptr, far->get_attachedRigidbody());

    Kemra::GameObject& body = MakeObject("Body");
    auto* rigidbody = Script<KE::Rigidbody>(Add<Rigidbody>(body));
    rigidbody->set_drag(0.5f);
    rigidbody->set_isKinematic(true);
    EXPECT_EQ(0.5f, rigidbody->get_drag());
    EXPECT_TRUE(rigidbody->get_isKinematic());

    // The classes are looked up by name, so these checks cover the declared inheritance and not
    // the C++ one.
    const covane::Class* box = covane::ClassFromFullName("KemraEngine.BoxCollider");
    const covane::Class* spring = covane::ClassFromFullName("KemraEngine.SpringJoint");
    EXPECT_TRUE(covane::ClassIsSubclassOf(box, covane::ClassFromFullName("KemraEngine.Collider")));
    EXPECT_TRUE(covane::ClassIsSubclassOf(spring, covane::ClassFromFullName("KemraEngine.Joint")));
}

// Uses no fixture, since comparing key spellings needs no physics scene.
TEST(PhysicsScriptKeyTests, EveryEngineBackedMemberSpellsItsKeyAndHasANative)
{
    // A key is the full type name, two colons, the method name and the full names of the parameter
    // types, separated by commas without spaces. An ampersand marks a parameter passed by
    // reference. One different character makes a different key.
    const char* const kKeys[] = {
        "KemraEngine.Physics::INTERNAL_CALL_Internal_Raycast(KemraEngine.Vector3&,KemraEngine.Vector3&,KemraEngine.RaycastHit&,"
        "System.Single,System.Int32,KemraEngine.QueryTriggerInteraction)",
        "KemraEngine.Collider::get_enabled()",
        "KemraEngine.Collider::set_enabled(System.Boolean)",
        "KemraEngine.Collider::get_attachedRigidbody()",
        "KemraEngine.Collider::set_isTrigger(System.Boolean)",
        "KemraEngine.Collider::set_material(KemraEngine.PhysicMaterial)",
        "KemraEngine.Rigidbody::get_drag()",
        "KemraEngine.Rigidbody::set_drag(System.Single)",
        "KemraEngine.Rigidbody::get_angularDrag()",
        "KemraEngine.Rigidbody::set_angularDrag(System.Single)",
        "KemraEngine.Rigidbody::get_isKinematic()",
        "KemraEngine.Rigidbody::set_isKinematic(System.Boolean)",
        "KemraEngine.Rigidbody::set_freezeRotation(System.Boolean)",
        "KemraEngine.Joint::get_connectedBody()",
        "KemraEngine.Joint::set_connectedBody(KemraEngine.Rigidbody)",
        "KemraEngine.SpringJoint::set_spring(System.Single)",
        "KemraEngine.SpringJoint::set_damper(System.Single)",
        "KemraEngine.SpringJoint::set_maxDistance(System.Single)",
    };
    // The length is computed from the array, so a key added above is checked without further
    // change.
    ExpectKeysSpelledAndNative(kKeys, sizeof(kKeys) / sizeof(kKeys[0]));
}
