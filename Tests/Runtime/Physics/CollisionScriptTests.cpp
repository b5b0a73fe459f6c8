/*
 * Collision records from a simulated scene are turned into script Collision objects here, and the
 * fields are read back through the script classes. A global environment starts the object model
 * and scripting once for the whole run. During a test the fixture installs Convert as the record
 * observer; it converts each record it is handed and copies the result into s_Converted, which the
 * test then inspects. The observer and that vector are shared state, so the fixture resets both
 * around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics/PhysicsScriptClasses.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "ScriptAPI/physics/Physics.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/ScriptingWorld.h"

namespace
{
// Made in the environment's SetUp and deleted in its TearDown.
MonoManager* s_Scripts = nullptr;

// The object model with the physics test classes, then scripting over the engine assembly.
class ScriptingStartup : public testing::Environment
{
public:
    // The order matters: objects can be created by class ID once the object model runs, and the
    // manager needs scripting to be initialized. The assembly list is filled in before
    // AwakeFromLoad so that the manager finds it there.
    void SetUp() override
    {
        StartObjectModel(&RegisterPhysicsTestClasses);
        const char* argv[] = {"kemra-physics-tests"};
        InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
        s_Scripts = static_cast<MonoManager*>(CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        s_Scripts->GetAssemblyNames() = {"KemraEngine.dll"};
        s_Scripts->AwakeFromLoad(kDidLoadFromDisk);
    }
    // Garbage is collected first, while the manager and the object model that script objects may
    // refer to still exist. The rest undoes SetUp in reverse.
    void TearDown() override
    {
        ScriptingCollectGarbage();
        DeleteObject(s_Scripts);
        CleanupScripting();
        StopObjectModel();
    }
};
// Registration happens during static initialization, ahead of the test run. gtest takes ownership
// of the environment, so nothing here deletes it.
testing::Environment* const s_ScriptingStartup = testing::AddGlobalTestEnvironment(new ScriptingStartup());

// What one conversion gave, read through the script classes.
struct Converted
{
    std::string receiver;
    Vector3f impulse, relativeVelocity;
    int32_t colliderID = 0;
    std::vector<KemraEngine::ContactPoint> contacts;
};
// Holds native copies, so no script object has to outlive the call that made it.
std::vector<Converted> s_Converted;

void Convert(const CollisionRecord& record)
{
    KemraEngine::Collision* collision = reinterpret_cast<KemraEngine::Collision*>(ConvertCollisionToScript(record));
    // A failed assertion leaves just this function. Nothing is pushed then, so the size check in
    // the test fails too.
    ASSERT_NE(nullptr, collision);
    Converted converted;
    // The flag doubles as an index: 0 makes colliders[0] the receiver and 1 makes it colliders[1].
    const int self = record.reversed;
    converted.receiver = record.colliders[self]->GetGameObject().GetName();
    converted.impulse = Vector3f(collision->m_Impulse.x, collision->m_Impulse.y, collision->m_Impulse.z);
    converted.relativeVelocity = Vector3f(collision->m_RelativeVelocity.x, collision->m_RelativeVelocity.y, collision->m_RelativeVelocity.z);
    // A missing collider is stored as 0.
    converted.colliderID = collision->m_Collider != nullptr ? collision->m_Collider->GetInstanceID() : 0;
    for (int32_t i = 0; i < collision->ContactCount(); ++i)
        converted.contacts.push_back(collision->Contact(i));
    s_Converted.push_back(converted);
}
}

class CollisionScriptTests : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        s_Converted.clear();
        CollisionRecordObserver() = &Convert;
    }
    // The observer goes first, so that no record is converted while the scene is being taken down.
    // The materials go last because the colliders refer to them until the base class has removed
    // the objects.
    void TearDown() override
    {
        CollisionRecordObserver() = nullptr;
        PhysicsSceneTest::TearDown();
        for (PhysicMaterial* material : m_Materials)
            DeleteObject(material);
    }
    std::vector<PhysicMaterial*> m_Materials;
};

TEST_F(CollisionScriptTests, ScriptClassesAreFound)
{
    const PhysicsScriptClasses& classes = GetPhysicsScriptClasses();
    EXPECT_TRUE(classes.complete);
    EXPECT_EQ(32u, classes.contactPointSize);
    EXPECT_NE(nullptr, classes.controllerColliderHit);
    EXPECT_NE(nullptr, classes.clothSphereColliderPair);
}

// A 1 kg box sliding at 2 m/s on frictionless ground: each side sees the
// other moving, the normals towards itself, the same impulse, and the other's collider.
TEST_F(CollisionScriptTests, SlidingBoxCollisionFromEachSide)
{
    PhysicMaterial* ice = NewObject<PhysicMaterial>();
    ice->SetDynamicFriction(0.0f);
    ice->SetStaticFriction(0.0f);
    ice->SetFrictionCombine(physx::PxCombineMode::eMIN);
    ice->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Materials.push_back(ice);
    // The ground is 1 thick and centred at -0.5, so its top is at y = 0. The crate's lower face
    // starts there too, and the contact exists without a fall.
    Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    BoxCollider& groundBox = AddBox(ground, Vector3f(20.0f, 1.0f, 20.0f));
    groundBox.SetMaterial(PPtr<PhysicMaterial>(ice));
    Add<ContactRecorder>(ground);
    Kemra::GameObject& crate = MakeObject("Crate", Vector3f(0.0f, 0.5f, 0.0f));
    BoxCollider& crateBox = AddBox(crate, Vector3f(1.0f, 1.0f, 1.0f));
    crateBox.SetMaterial(PPtr<PhysicMaterial>(ice));
    Add<ContactRecorder>(crate);
    Add<Rigidbody>(crate).SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
    {
        // Clearing before each step keeps the results of the last one, when the contact has
        // settled.
        s_Converted.clear();
        SimulateStep();
    }
    // One conversion for each side, since both objects carry a recorder.
    ASSERT_EQ(2u, s_Converted.size());
    for (const Converted& c : s_Converted)
    {
        const bool crateSide = c.receiver == "Crate";
        // The value is the other side's velocity minus the receiver's: the crate sees 0 - 2 = -2
        // and the ground sees 2 - 0 = 2.
        EXPECT_NEAR(crateSide ? -2.0f : 2.0f, c.relativeVelocity.x, 1e-3f) << c.receiver;
        EXPECT_NEAR(0.0f, c.relativeVelocity.y, 1e-3f) << c.receiver;
        // The contact carries the crate's weight for one step: 1 kg * 9.81 * 0.02 s = 0.196.
        EXPECT_NEAR(0.196f, Magnitude(c.impulse), 0.01f) << c.receiver;
        EXPECT_EQ(crateSide ? groundBox.GetInstanceID() : crateBox.GetInstanceID(), c.colliderID) << c.receiver;
        ASSERT_FALSE(c.contacts.empty());
        for (const KemraEngine::ContactPoint& point : c.contacts)
        {
            EXPECT_NEAR(crateSide ? 1.0f : -1.0f, point.m_Normal.y, 1e-3f) << c.receiver;
            EXPECT_EQ(crateSide ? crateBox.GetInstanceID() : groundBox.GetInstanceID(), point.m_ThisColliderInstanceID);
            EXPECT_EQ(crateSide ? groundBox.GetInstanceID() : crateBox.GetInstanceID(), point.m_OtherColliderInstanceID);
        }
    }
    // Unlike the velocity and the normals, the impulse isn't turned round for the second receiver.
    EXPECT_EQ(s_Converted[0].impulse, s_Converted[1].impulse);
}
