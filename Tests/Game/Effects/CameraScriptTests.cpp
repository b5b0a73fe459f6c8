/*
 * Drives the camera scripts, the trigger component and the rigidbody dragger through real frames
 * and checks the transforms and fields they leave. A test wires a component to its target, sets
 * the simulated input where needed, and calls RunFrames; trigger tests call OnTriggerEnter
 * directly instead. The fixture adds a physics manager to the shared effects fixture, which the
 * dragger needs to pick and hold a body. A small script class registered here serves as a receiver
 * for the trigger's broadcast and as a behaviour target.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Effects/CameraScripts.h"
#include "Game/ScriptCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"

namespace posteffects
{
namespace
{
using KemraEngine::Transform;
using KemraEngine::Vector3;

class CameraScriptTest : public PostEffectsTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first. The physics manager is then reset and placed in its
        // context slot before AwakeFromLoad, so it is already registered when it wakes.
        PostEffectsTest::SetUp();
        m_Physics = static_cast<PhysicsManager*>(
            CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Physics->Reset();
        SetManagerInContext(kPhysicsManager, m_Physics);
        m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // The base fixture is torn down while the physics manager is still registered. The slot is
        // cleared before the delete so that it never holds a pointer to a destroyed manager.
        PostEffectsTest::TearDown();
        SetManagerInContext(kPhysicsManager, nullptr);
        DeleteObject(m_Physics);
    }
    PhysicsManager* m_Physics = nullptr;

    KemraEngine::GameObject* Object(const char* name)
    {
        // NewGameObject yields the native object; the tests work with its scripting counterpart.
        return static_cast<KemraEngine::GameObject*>(ScriptingObjectFromNative(&NewGameObject(name)));
    }
    static Transform* TransformOf(KemraEngine::GameObject* object)
    {
        return static_cast<Transform*>(object->get_transform());
    }
};

// The tolerance of 1e-4 absorbs the rounding of rotations and normalised directions.
void ExpectNear(const Vector3& expected, const Vector3& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}
}

TEST(CameraScriptAngles, AnAngleBeyondATurnComesBackOneTurnBeforeItsClamp)
{
    // The turn is taken off before the clamp: 400 becomes 40 and -370 becomes -10, both inside -20
    // to 80. Clamping first would give 80 and -20. Angles within a turn, such as 100, are simply
    // clamped.
    const struct
    {
        float angle, expected;
    } rows[] = {{400.0f, 40.0f}, {-370.0f, -10.0f}, {100.0f, 80.0f}, {-30.0f, -20.0f}, {30.0f, 30.0f}, {800.0f, 80.0f}};
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(row.expected, MouseOrbitCamera::ClampAngle(row.angle, -20.0f, 80.0f)) << row.angle;
}

TEST_F(CameraScriptTest, TheOrbitWithoutATargetLeavesTheCameraAndItsAngles)
{
    KemraEngine::GameObject* holder = Object("Orbit");
    // A position away from the origin, so that a camera moved to a default place would be noticed.
    TransformOf(holder)->set_position(Vector3(1.0f, 2.0f, 3.0f));
    auto* orbit = holder->AddComponent<MouseOrbitCamera>();
    RunFrames(3);
    ExpectNear(Vector3(1.0f, 2.0f, 3.0f), TransformOf(holder)->get_position(), "position");
    EXPECT_FLOAT_EQ(0.0f, orbit->orbitX);
    EXPECT_FLOAT_EQ(0.0f, orbit->orbitY);
}

TEST_F(CameraScriptTest, TheOrbitStandsItsDistanceBehindTheTargetAtItsAngles)
{
    KemraEngine::GameObject* target = Object("Target");
    TransformOf(target)->set_position(Vector3(0.0f, 1.0f, 0.0f));
    KemraEngine::GameObject* holder = Object("Orbit");
    // The orbit takes its starting angles from the holder's rotation, so the pitch is set before
    // the component first runs; orbitY is expected to begin at 30.
    TransformOf(holder)->set_rotation(KemraEngine::Quaternion::Euler(30.0f, 0.0f, 0.0f));
    auto* orbit = holder->AddComponent<MouseOrbitCamera>();
    orbit->orbitTarget = TransformOf(target);
    RunFrames(2);
    EXPECT_NEAR(30.0f, orbit->orbitY, 1e-3f);
    // Pitched 30 degrees down at distance 10: up 5, back 8.66.
    ExpectNear(Vector3(0.0f, 1.0f + 5.0f, -10.0f * std::cos(30.0f * 0.017453292f)), TransformOf(holder)->get_position(),
        "position");
}

TEST_F(CameraScriptTest, AFollowWithoutDampingKeepsItsHeightAndAngleAndLooksAtTheTarget)
{
    KemraEngine::GameObject* target = Object("Target");
    TransformOf(target)->set_position(Vector3(0.0f, 0.0f, 20.0f));
    KemraEngine::GameObject* holder = Object("Follow");
    TransformOf(holder)->set_position(Vector3(0.0f, 3.0f, 0.0f));
    auto* follow = holder->AddComponent<SmoothFollowCamera>();
    follow->followTarget = TransformOf(target);
    // Zero damping means no movement towards the wanted height and angle, so the start height of 3
    // and a yaw of 0 carry through to the result.
    follow->followHeightDamping = 0.0f;
    follow->followTurnDamping = 0.0f;
    RunFrames(1);
    // At the target, the distance back along the unchanged angle, at the unchanged height.
    ExpectNear(Vector3(0.0f, 3.0f, 10.0f), TransformOf(holder)->get_position(), "position");
    const Vector3 forward = TransformOf(holder)->get_forward();
    // From (0, 3, 10) to the target at (0, 0, 20) is (0, -3, 10), with length sqrt(109) = 10.44.
    // Normalised, that is -0.2873 and 0.9578.
    ExpectNear(Vector3(0.0f, -0.2873478f, 0.9578263f), forward, "looks at the target");
}

TEST_F(CameraScriptTest, ALookWithoutSmoothingTurnsAtOnce)
{
    KemraEngine::GameObject* target = Object("Target");
    TransformOf(target)->set_position(Vector3(10.0f, 0.0f, 0.0f));
    KemraEngine::GameObject* holder = Object("Look");
    auto* look = holder->AddComponent<SmoothLookAtCamera>();
    look->lookTarget = TransformOf(target);
    // Without smoothing the full quarter turn towards +x has to be finished within the single
    // frame below.
    look->lookSmooth = false;
    RunFrames(1);
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), TransformOf(holder)->get_forward(), "forward");
}

TEST_F(CameraScriptTest, ATriggerCountOfTwoActsOnTheSecondTriggerOnly)
{
    KemraEngine::GameObject* target = Object("Target");
    KemraEngine::GameObject* holder = Object("Trigger");
    auto* trigger = holder->AddComponent<TriggerActionComponent>();
    // Action 5 deactivates the target, so the target's active state shows whether a trigger acted.
    trigger->triggerAction = 5;
    trigger->triggerTarget = target;
    // The count drops on each of the three calls below: to 1 without acting, to 0 where the action
    // happens, and to -1 where it no longer does.
    trigger->remainingTriggers = 2;
    trigger->OnTriggerEnter(nullptr);
    EXPECT_TRUE(target->get_active());
    trigger->OnTriggerEnter(nullptr);
    EXPECT_FALSE(target->get_active());
    // Reactivated by hand so that a third, unwanted action would show.
    target->set_active(true);
    trigger->OnTriggerEnter(nullptr);
    EXPECT_TRUE(target->get_active());
    EXPECT_EQ(-1, trigger->remainingTriggers);

    // With alwaysTrigger set, the spent count of -1 no longer holds the action back.
    trigger->alwaysTrigger = true;
    trigger->OnTriggerEnter(nullptr);
    EXPECT_FALSE(target->get_active());
}

TEST_F(CameraScriptTest, TheEmptyClassesExist)
{
    KemraEngine::GameObject* holder = Object("Empty");
    EXPECT_NE(nullptr, holder->AddComponent<FirstPassEmptyBehaviourG>());
    EXPECT_NE(nullptr, holder->AddComponent<FirstPassEmptyBehaviourH>());
    // These two are created by name, so the check also covers their registration under exactly
    // these names.
    for (const char* name : {"FirstPassEmptyObjectC", "FirstPassEmptyObjectD"})
        EXPECT_NE(nullptr, covane::NewObject(covane::ClassFromFullName(name))) << name;
}
}

namespace posteffects
{
namespace
{
// Records the trigger's broadcast.
struct TriggerProbe : KemraEngine::MonoBehaviour
{
    // Joins the namespace and class name passed to DeclareClass below; the two have to change
    // together.
    static constexpr const char* kScriptTypeName = "PostEffectsTests.TriggerProbe";
    // Has no initialiser: the broadcast test expects exactly 1 after one message and so relies on
    // new script objects starting zeroed.
    int32_t received;
    void DoActivateTrigger() { ++received; }
};
constexpr covane::FieldDef kProbeFields[] = {COVANE_FIELD(TriggerProbe, received, covane::kFieldPublic)};
// The broadcast finds its receiver by method name, so DoActivateTrigger has to be listed here to
// be heard.
constexpr covane::MethodDef kProbeMethods[] = {
    COVANE_METHOD(TriggerProbe, DoActivateTrigger, covane::kMethodPublic)};
constexpr covane::ClassDef kTriggerProbe = covane::With(covane::DeclareClass("Game.dll", "PostEffectsTests",
    "TriggerProbe", "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(TriggerProbe)), kProbeFields,
    kProbeMethods);
COVANE_REGISTER_CLASS(TriggerProbe, kTriggerProbe)
}

TEST_F(CameraScriptTest, EachTriggerActionActsOnItsTarget)
{
    // Broadcast: the target's children hear it too.
    KemraEngine::GameObject* target = Object("Broadcast Target");
    auto* probe = target->AddComponent<TriggerProbe>();
    KemraEngine::GameObject* holder = Object("Trigger");
    auto* trigger = holder->AddComponent<TriggerActionComponent>();
    trigger->triggerAction = 0;
    trigger->triggerTarget = target;
    trigger->OnTriggerEnter(nullptr);
    EXPECT_EQ(1, probe->received);

    // Enable: a behaviour target is enabled.
    probe->set_enabled(false);
    trigger->triggerAction = 3;
    trigger->triggerTarget = probe;
    // The broadcast has already used up a trigger, so the later actions on this component need
    // alwaysTrigger to go through.
    trigger->alwaysTrigger = true;
    trigger->OnTriggerEnter(nullptr);
    EXPECT_TRUE(probe->get_enabled());

    // Activate: the behaviour's game object.
    target->set_active(false);
    // The trigger's target is still the probe, a behaviour, so the action has to reach the game
    // object that owns it.
    trigger->triggerAction = 2;
    trigger->OnTriggerEnter(nullptr);
    EXPECT_TRUE(target->get_active());

    // Replace: an instance of the source where the target stood; the target goes.
    KemraEngine::GameObject* replacement = Object("Replacement");
    // Moved off the origin so that the clone's position proves it was taken from the target and
    // not from the replacement.
    TransformOf(target)->set_position(Vector3(3.0f, 2.0f, 1.0f));
    trigger->triggerAction = 1;
    trigger->triggerTarget = target;
    trigger->replacementSource = replacement;
    trigger->OnTriggerEnter(nullptr);
    // Destroying an object takes effect at the end of a frame, so one must pass before the target
    // counts as gone.
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(target));
    // Instantiating appends "(Clone)" to the source's name, which tells the new object from the
    // replacement itself.
    KemraEngine::GameObject* clone = KemraEngine::GameObject::Find(covane::StringNew("Replacement(Clone)"));
    ASSERT_TRUE(Game::IsLive(clone));
    ExpectNear(Vector3(3.0f, 2.0f, 1.0f), TransformOf(clone)->get_position(), "clone position");
}
}

namespace posteffects
{
TEST_F(CameraScriptTest, TheOrbitTurnsWithTheMouseAxes)
{
    KemraEngine::GameObject* target = Object("Target");
    KemraEngine::GameObject* holder = Object("Orbit");
    auto* orbit = holder->AddComponent<MouseOrbitCamera>();
    orbit->orbitTarget = TransformOf(target);
    Input().axisX = 1.0f;
    // Negative, because the vertical axis is subtracted: -2 raises the pitch.
    Input().axisY = -2.0f;
    RunFrames(1);
    // 250 x 0.02 = 5 degrees of yaw a frame, 120 x 0.02 x 2 = 4.8 of pitch.
    EXPECT_NEAR(5.0f, orbit->orbitX, 1e-4f);
    EXPECT_NEAR(4.8f, orbit->orbitY, 1e-4f);
    // In total 21 frames of 4.8 degrees would reach 100.8, so the pitch must have stopped at its
    // upper limit of 80.
    RunFrames(20);
    EXPECT_FLOAT_EQ(80.0f, orbit->orbitY);
}

// The dragger's camera looks down +z at a box 5 units ahead.
TEST_F(CameraScriptTest, AKinematicBodyIsNotDraggedAndAFreeOneHangsOnTheSpringWhileTheButtonIsHeld)
{
    KemraEngine::Camera* camera = MakeCamera(64, 48);
    auto* drag = camera->get_gameObject()->AddComponent<RigidbodyMouseDrag>();
    KemraEngine::GameObject* box = Object("Box");
    TransformOf(box)->set_position(Vector3(0.0f, 0.0f, 5.0f));
    box->AddComponent<KemraEngine::BoxCollider>();
    auto* body = box->AddComponent<KemraEngine::Rigidbody>();
    body->set_isKinematic(true);
    // The middle of the 64 by 48 view, so the picking ray runs straight along +z into the box.
    Input().mouse = KemraEngine::Vector2{32.0f, 24.0f};
    // Stays set through the kinematic frame and the next one, so the same press is tried on both
    // kinds of body.
    Input().pressed = true;
    Input().held = true;
    RunFrames(1);
    EXPECT_EQ(nullptr, drag->dragJoint);

    body->set_isKinematic(false);
    // A value unlike the dragger's own 10, set before the body is picked up, so that the restored
    // drag can be recognised at the end.
    body->set_drag(0.5f);
    RunFrames(1);
    // The press lasts for the pick-up frame only; from here the held button alone keeps the drag
    // going.
    Input().pressed = false;
    ASSERT_NE(nullptr, drag->dragJoint);
    EXPECT_EQ(body, drag->dragJoint->get_connectedBody());
    RunFrames(2);
    EXPECT_FLOAT_EQ(10.0f, body->get_drag());
    EXPECT_FLOAT_EQ(5.0f, body->get_angularDrag());
    Input().held = false;
    RunFrames(2);
    EXPECT_FLOAT_EQ(0.5f, body->get_drag());
    // Letting go detaches the body but keeps the joint for later use, so the test destroys the
    // joint's game object itself.
    EXPECT_EQ(nullptr, drag->dragJoint->get_connectedBody());
    KemraEngine::Object::DestroyImmediateNow(drag->dragJoint->get_gameObject());
}
}
