/*
 * Checks the script class Transform against positions, rotations and hierarchies worked out by
 * hand. Transforms come from the shared fixture, which destroys their game objects afterwards; the
 * one panel made natively is destroyed by its own test. Most results go through two helpers that
 * compare within a tolerance. In the expected values y points up and z forward, and a turn of 90
 * degrees about y takes x onto -z and z onto x. A small component registered here makes a
 * hierarchy change happen in the middle of a deactivation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"
#include "Tests/Support/LogCapture.h"

// In a namespace of its own: the script class Transform hides the engine's.
namespace transformtests
{
using namespace scriptapitests;
using KemraEngine::GameObject;
using KemraEngine::Quaternion;
using KemraEngine::Space;
using KemraEngine::Transform;
using KemraEngine::Vector3;

namespace
{
// An absolute margin for each component, fit for values of a few units. Angles in degrees are
// compared with a wider one.
constexpr float kTolerance = 1e-5f;

// A script component that detaches its transform's children when it is
// disabled, so the detaching runs while its game object is being deactivated.
struct Detacher : KemraEngine::MonoBehaviour
{
    // Must equal the namespace and name given in kDetacher, since the class is looked up by this
    // text.
    static constexpr const char* kScriptTypeName = "ScriptAPITests.Detacher";
    void OnDisable()
    {
        static_cast<Transform*>(get_transform())->DetachChildren();
        // Counted after the detaching, so a count of 1 also shows that DetachChildren returned.
        ++Calls();
    }
    // The count lasts for the whole program, so a test sets it to 0 before use.
    static int& Calls()
    {
        static int s_Calls = 0;
        return s_Calls;
    }
};
constexpr covane::MethodDef kDetacherMethods[] = {COVANE_METHOD(Detacher, OnDisable, covane::kMethodPrivate)};
constexpr covane::ClassDef kDetacher = covane::WithMethods(covane::DeclareClass(kAssembly, "ScriptAPITests",
    "Detacher", "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Detacher)), kDetacherMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsDetacher, kDetacher)

void ExpectNear(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, kTolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, kTolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, kTolerance) << what;
}

// The same rotation: q and -q turn alike.
void ExpectSameRotation(Quaternion expected, Quaternion actual, const std::string& what)
{
    // A negative dot product means the two lie on opposite sides. For (0, 0, 0, 1) and (0, 0, 0,
    // -1) it is -1, so the second is flipped and both compare equal.
    float sign = Quaternion::Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, kTolerance) << what;
    EXPECT_NEAR(expected.y, sign * actual.y, kTolerance) << what;
    EXPECT_NEAR(expected.z, sign * actual.z, kTolerance) << what;
    EXPECT_NEAR(expected.w, sign * actual.w, kTolerance) << what;
}

class TransformTest : public ScriptAPITest
{
protected:
    // The game object is owned by the fixture, so a test can drop the returned pointer without
    // cleaning up.
    Transform* NewTransform(const char* name)
    {
        return static_cast<Transform*>(NewGameObject(name)->get_transform());
    }
};
}

TEST_F(TransformTest, TranslateMovesAlongOwnOrWorldAxes)
{
    const struct
    {
        const char* name;
        Space space;
        Vector3 expected;
    } rows[] = {
        {"Self", Space::Self, Vector3(0.0f, 0.0f, -1.0f)},
        {"World", Space::World, Vector3(1.0f, 0.0f, 0.0f)},
    };
    for (const auto& row : rows)
    {
        Transform* transform = NewTransform(row.name);
        // After this turn the transform's own x axis points along world -z. One unit along x
        // therefore ends at (0, 0, -1) in its own space and at (1, 0, 0) in world space.
        transform->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        transform->Translate(Vector3(1.0f, 0.0f, 0.0f), row.space);
        ExpectNear(row.expected, transform->get_position(), row.name);
    }
    // The overload with three floats is called without a space, and its result must match the Self
    // row.
    Transform* defaulted = NewTransform("Default");
    defaulted->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    defaulted->Translate(1.0f, 0.0f, 0.0f);
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), defaulted->get_position(), "the default space is Self");
}

TEST_F(TransformTest, RotateTwiceByNinetyIsRotateByOneEighty)
{
    const struct
    {
        const char* name;
        Space space;
    } rows[] = {{"Self", Space::Self}, {"World", Space::World}};
    for (const auto& row : rows)
    {
        // Starting unrotated, the own and the world y axis coincide, so both rows expect the same
        // turn; the tilted case below tells the spaces apart.
        Transform* twice = NewTransform("Twice");
        twice->Rotate(Vector3(0.0f, 90.0f, 0.0f), row.space);
        twice->Rotate(Vector3(0.0f, 90.0f, 0.0f), row.space);
        Transform* once = NewTransform("Once");
        once->Rotate(Vector3(0.0f, 180.0f, 0.0f), row.space);
        // Compared as rotations because a half turn has w near 0, where rounding can give either
        // sign.
        ExpectSameRotation(once->get_rotation(), twice->get_rotation(), row.name);
    }
    // In world space the turn is about the world axis, not the tilted own one.
    Transform* tilted = NewTransform("Tilted");
    // This tilt takes the up axis onto world +z, and the world turn about y then takes it onto +x.
    // A turn about its own y axis would leave up at (0, 0, 1).
    tilted->set_rotation(Quaternion::Euler(90.0f, 0.0f, 0.0f));
    tilted->Rotate(0.0f, 90.0f, 0.0f, Space::World);
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), tilted->get_up(), "world turn of a tilted transform");
}

TEST_F(TransformTest, RotateAroundMovesAQuarterCircleAndTurns)
{
    Transform* transform = NewTransform("Orbiter");
    transform->set_position(Vector3(1.0f, 0.0f, 0.0f));
    // A quarter turn about y through the origin takes (1, 0, 0) to (0, 0, -1), and the transform
    // itself must turn by the same 90 degrees.
    transform->RotateAround(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), transform->get_position(), "position");
    ExpectNear(Vector3(0.0f, 90.0f, 0.0f), transform->get_eulerAngles(), "turned");

    // The obsolete form takes radians: 90 of them.
    Transform* radians = NewTransform("Radians");
    radians->RotateAround(Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    // A quaternion holds half the angle, so 90 radians give the sine and cosine of 45, which the
    // standard functions also read as radians.
    ExpectSameRotation(Quaternion(0.0f, std::sin(45.0f), 0.0f, std::cos(45.0f)), radians->get_rotation(),
        "90 radians");
    ExpectNear(Vector3(0.0f, 0.0f, 0.0f), radians->get_position(), "not moved");
}

TEST_F(TransformTest, LookAtItsOwnPositionChangesNothingAndAlongUpStillTurns)
{
    Transform* transform = NewTransform("Looker");
    transform->set_position(Vector3(1.0f, 2.0f, 3.0f));
    transform->set_rotation(Quaternion::Euler(10.0f, 20.0f, 30.0f));
    Quaternion before = transform->get_rotation();
    // The direction to its own position has no length and so names no rotation; the old one must
    // stay.
    transform->LookAt(Vector3(1.0f, 2.0f, 3.0f));
    ExpectSameRotation(before, transform->get_rotation(), "own position");

    // The target lies 10 straight above, so the direction is parallel to world up and leaves the
    // roll undetermined. Only the forward axis is checked for that reason.
    transform->LookAt(Vector3(1.0f, 12.0f, 3.0f));
    ExpectNear(Vector3(0.0f, 1.0f, 0.0f), transform->get_forward(), "straight up");

    Transform* target = NewTransform("Target");
    // From (1, 2, 3) the target is 4 units away along x, so forward becomes (1, 0, 0).
    target->set_position(Vector3(5.0f, 2.0f, 3.0f));
    transform->LookAt(target);
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), transform->get_forward(), "at the target");
    Quaternion atTarget = transform->get_rotation();
    // The cast makes it plain that the overload taking a target is meant. A null target and,
    // below, one whose game object is destroyed must both leave the rotation alone.
    transform->LookAt(static_cast<Transform*>(nullptr));
    KemraEngine::Object::DestroyImmediateNow(target->get_gameObject());
    transform->LookAt(target);
    ExpectSameRotation(atTarget, transform->get_rotation(), "null and destroyed targets");
}

TEST_F(TransformTest, GetChildOutOfRangeRaisesAndTheEnumeratorWalksByIndex)
{
    Transform* parent = NewTransform("Parent");
    std::vector<Transform*> children;
    for (const char* name : {"A", "B", "C"})
    {
        Transform* child = NewTransform(name);
        child->set_parent(parent);
        children.push_back(child);
    }
    EXPECT_EQ(3, parent->get_childCount());
    EXPECT_EQ(3, parent->GetChildCount());
    // With three children, 3 is the first index past the end and -1 the first before the start.
    for (int32_t index : {3, -1})
    {
        Raised raised = RaisedBy([&] { parent->GetChild(index); });
        EXPECT_EQ("KemraEngine.KemraException", raised.className) << index;
        EXPECT_EQ("Transform child out of bounds", raised.message) << index;
    }
    KemraEngine::TransformEnumerator* walk = parent->GetEnumerator();
    // A new enumerator stands before the first child, so reading the current one raises the same
    // error as a bad index until MoveNext is called.
    EXPECT_EQ("Transform child out of bounds", RaisedBy([&] { walk->get_Current(); }).message);
    // The second pass shows that Reset returns the enumerator to its starting place after it has
    // run off the end.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (Transform* child : children)
        {
            ASSERT_TRUE(walk->MoveNext());
            EXPECT_EQ(child, walk->get_Current());
        }
        EXPECT_FALSE(walk->MoveNext());
        walk->Reset();
    }
    EXPECT_EQ(parent, children[0]->get_parent());
    EXPECT_EQ(parent, children[2]->get_root());
    EXPECT_EQ(children[1], parent->Find(Text("B")));
    // Two dots lead from a child to its parent; a name without a match gives null.
    EXPECT_EQ(parent, children[1]->Find(Text("..")));
    EXPECT_EQ(nullptr, parent->Find(Text("D")));
}

TEST_F(TransformTest, DetachChildrenKeepsTheirWorldPlacement)
{
    Transform* parent = NewTransform("Parent");
    parent->set_position(Vector3(10.0f, 0.0f, 0.0f));
    parent->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    parent->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    Transform* child = NewTransform("Child");
    child->set_parent(parent);
    // Scaled to (2, 0, 0), turned onto (0, 0, -2) and moved by 10 along x, the child stands at
    // (10, 0, -2) in the world.
    child->set_localPosition(Vector3(1.0f, 0.0f, 0.0f));
    child->set_localScale(Vector3(1.5f, 1.5f, 1.5f));
    // The world placement is read before detaching, because afterwards the parent no longer
    // contributes to it. The scale is 2 times 1.5, so 3 on each axis.
    Vector3 position = child->get_position();
    Quaternion rotation = child->get_rotation();
    Vector3 scale = child->get_lossyScale();
    ExpectNear(Vector3(3.0f, 3.0f, 3.0f), scale, "scale under the parent");
    parent->DetachChildren();
    EXPECT_EQ(0, parent->get_childCount());
    EXPECT_EQ(nullptr, child->get_parent());
    ExpectNear(position, child->get_position(), "position");
    ExpectSameRotation(rotation, child->get_rotation(), "rotation");
    ExpectNear(scale, child->get_lossyScale(), "scale");
}

TEST_F(TransformTest, DetachChildrenDuringDeactivationReturnsAndRefusesOnce)
{
    // The static makes the script asset once per process, even when the test is repeated. It has
    // to exist before the component is added below.
    static bool s_Script = [] {
        MonoScript::CreateForClass(covane::ClassFromFullName(Detacher::kScriptTypeName));
        return true;
    }();
    (void)s_Script;
    Detacher::Calls() = 0;
    GameObject* parent = NewGameObject("Parent");
    Add<Detacher>(parent);
    for (const char* name : {"A", "B"})
        SetParent(NewGameObject(name), parent);
    LogCapture log;
    // Deactivating the parent runs OnDisable, which tries to detach the children while the
    // hierarchy may not change.
    parent->set_active(false);
    EXPECT_EQ(1, Detacher::Calls());
    // Both children are still attached, yet the refusal is logged once and not per child, so the
    // detaching stopped at the first refusal.
    EXPECT_EQ(2, static_cast<Transform*>(parent->get_transform())->get_childCount());
    EXPECT_EQ(1u, log.CountContaining("Cannot change GameObject hierarchy while activating or deactivating the parent."));
}

TEST_F(TransformTest, ParentOfARectTransformWarnsOnceAndStillReparents)
{
    // Made directly in the engine and so unknown to the fixture; the last line of the test
    // destroys it.
    Kemra::GameObject* panel = CreateGameObject("Panel", "RectTransform");
    auto* rect = static_cast<Transform*>(ScriptingObjectFromNative(panel->QueryTransform()));
    // The C++ pointer says Transform, but the script object behind it must be of the derived
    // class, since the warning depends on that.
    ASSERT_STREQ("KemraEngine.RectTransform", covane::ObjectGetClass(rect)->fullName.c_str());
    Transform* parent = NewTransform("Canvas");
    Transform* plain = NewTransform("Plain");
    LogCapture log;
    rect->set_parent(parent);
    EXPECT_EQ(parent, rect->get_parent());
    std::vector<LogCapture::Entry> entries = log.Entries();
    // Stops the test on an empty list, since the first entry is read below.
    ASSERT_EQ(1u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].message.find("SetParent"));
    EXPECT_EQ(rect->instanceID, entries[0].instanceID);
    EXPECT_EQ(0x4200, entries[0].mode) << "a warning of the script log";
    // An ordinary transform under the same parent adds no warning, so the count stays at 1.
    plain->set_parent(parent);
    EXPECT_EQ(1u, log.Count());
    DestroyObjectImmediate(panel, false);
}

TEST_F(TransformTest, LocalEulerAnglesReadBackWithinOneTurn)
{
    // Angles come back between 0 and 360: -90 reads as 270, and 450 reads as 90. At an x of 90 the
    // y and z turns share one axis, so the read-back must settle on 0 for both.
    const struct
    {
        Vector3 written, read;
    } rows[] = {
        {Vector3(90.0f, 0.0f, 0.0f), Vector3(90.0f, 0.0f, 0.0f)},
        {Vector3(0.0f, -90.0f, 0.0f), Vector3(0.0f, 270.0f, 0.0f)},
        {Vector3(0.0f, 0.0f, 450.0f), Vector3(0.0f, 0.0f, 90.0f)},
    };
    for (const auto& row : rows)
    {
        Transform* transform = NewTransform("Euler");
        transform->set_localEulerAngles(row.written);
        Vector3 read = transform->get_localEulerAngles();
        EXPECT_NEAR(row.read.x, read.x, 1e-3f);
        EXPECT_NEAR(row.read.y, read.y, 1e-3f);
        EXPECT_NEAR(row.read.z, read.z, 1e-3f);
    }
}

TEST_F(TransformTest, PoseMatricesAndConversionsAgree)
{
    Transform* parent = NewTransform("Parent");
    parent->set_position(Vector3(0.0f, 5.0f, 0.0f));
    Transform* transform = NewTransform("Child");
    transform->set_parentInternal(parent);
    transform->set_localPosition(Vector3(1.0f, 0.0f, 0.0f));
    transform->set_localRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    transform->set_localScale(Vector3(3.0f, 3.0f, 3.0f));
    // The parent is neither turned nor scaled, so the world position is just (0, 5, 0) plus (1, 0,
    // 0).
    ExpectNear(Vector3(1.0f, 5.0f, 0.0f), transform->get_position(), "world position");
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), transform->get_localPosition(), "local position");
    // Scaled to (0, 0, -3), turned onto (-3, 0, 0), moved by (1, 5, 0).
    ExpectNear(Vector3(-2.0f, 5.0f, 0.0f), transform->TransformPoint(Vector3(0.0f, 0.0f, -1.0f)), "point");
    // The same steps backwards: less (1, 5, 0) gives (-3, 0, 0), turned back (0, 0, -3), divided
    // by 3 (0, 0, -1).
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), transform->InverseTransformPoint(Vector3(-2.0f, 5.0f, 0.0f)), "inverse");
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), transform->InverseTransformPoint(-2.0f, 5.0f, 0.0f), "inverse of x, y, z");
    // Directions are turned but not scaled; with the scale of 3 the result would be (3, 0, 0).
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), transform->TransformDirection(Vector3(0.0f, 0.0f, 1.0f)), "direction");
    ExpectNear(Vector3(0.0f, 0.0f, 1.0f), transform->InverseTransformDirection(Vector3(1.0f, 0.0f, 0.0f)),
        "inverse direction");
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), transform->get_forward(), "forward");
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), transform->get_right(), "right");
    KemraEngine::Matrix4x4 toWorld = transform->get_localToWorldMatrix();
    ExpectNear(Vector3(1.0f, 5.0f, 0.0f), Vector3(toWorld.m03, toWorld.m13, toWorld.m23), "matrix translation");
    KemraEngine::Matrix4x4 toLocal = transform->get_worldToLocalMatrix();
    // The first row of one matrix times the first column of the other, which is 1 when they are
    // inverses. The fourth term is left out because the bottom row of an affine matrix starts with
    // 0.
    float product = toLocal.m00 * toWorld.m00 + toLocal.m01 * toWorld.m10 + toLocal.m02 * toWorld.m20;
    EXPECT_NEAR(1.0f, product, kTolerance);
    // A null parent makes the transform a root. Keeping the local position instead would put it at
    // (1, 0, 0).
    transform->set_parentInternal(nullptr);
    EXPECT_EQ(nullptr, transform->get_parent());
    ExpectNear(Vector3(1.0f, 5.0f, 0.0f), transform->get_position(), "a root keeps its world position");
    // The vector has length 2 on purpose: the forward axis read back must have length 1.
    transform->set_forward(Vector3(0.0f, 0.0f, -2.0f));
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), transform->get_forward(), "set forward");
}

TEST_F(TransformTest, RotateAroundLocalIgnoresAZeroAxis)
{
    Transform* transform = NewTransform("Local");
    // An axis without length cannot be normalised, so the call must leave the rotation at
    // identity, where the next call starts.
    transform->RotateAroundLocal(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    ExpectSameRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), transform->get_rotation(), "zero axis");
    // The axis has length 2 and the angle is 1 radian, so the half angle is 0.5. Without
    // normalising, y would come out twice as large.
    transform->RotateAroundLocal(Vector3(0.0f, 2.0f, 0.0f), 1.0f);
    ExpectSameRotation(Quaternion(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)), transform->get_rotation(),
        "normalised axis");
}

TEST_F(TransformTest, MembersOfADestroyedTransformRaiseNullReference)
{
    Transform* transform = NewTransform("Gone");
    // Only the engine's side is destroyed; the script object can still be called, and each call
    // must raise.
    KemraEngine::Object::DestroyImmediateNow(transform->get_gameObject());
    // Wrapping the calls in std::function drops their different results, so one loop can cover
    // reading, moving, counting and detaching.
    for (auto call : std::vector<std::function<void()>>{[&] { transform->get_position(); },
             [&] { transform->Translate(Vector3(1.0f, 0.0f, 0.0f)); }, [&] { transform->get_childCount(); },
             [&] { transform->DetachChildren(); }})
        EXPECT_EQ("System.NullReferenceException", RaisedBy(call).className);
}
}
