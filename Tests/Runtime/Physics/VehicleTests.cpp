/*
 * Checks how changed vehicles are marked and stamped, and how the wheel rays are cast and
 * filtered. The fixture registers one single-wheel vehicle by hand in the global vehicle support,
 * whose query results point into the fixture. MarkVehicleChanged queues a vehicle number;
 * UpdateVehicles then writes the stamps into the filter data, empties the queue and casts the
 * rays. A test that needs the chassis excluded from its own ray must therefore mark before it
 * updates. The last test calls the ray filter alone, with hand-made filter words.
 */
#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// A chassis box on a rigid body above a ground box, as a vehicle component
// would register it: vehicle 0 with one wheel under the chassis centre.
class VehicleTest : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
        m_Ground = &AddBox(ground, Vector3f(20.0f, 1.0f, 20.0f));
        Kemra::GameObject& car = MakeObject("Car", Vector3f(0.0f, 0.6f, 0.0f));
        m_Body = &Add<Rigidbody>(car);
        m_Chassis = &AddBox(car, Vector3f(2.0f, 0.4f, 4.0f));
    }
    // The support is global and holds raw pointers to m_Vehicle and m_WheelResult, so its lists
    // are emptied before the vehicle is freed. The vehicle in turn was built on the body's actor
    // and goes before the base class tears down. The wheel count is reset too, as one test sets it
    // without a vehicle.
    void TearDown() override
    {
        VehicleSupport& support = GetVehicleSupport();
        support.vehicles.clear();
        support.wheelQueryResults.clear();
        support.totalWheelCount = 0;
        m_Vehicle.reset();
        PhysicsSceneTest::TearDown();
    }
    // Registers the vehicle in all three places that have to agree: the vehicle list, the result
    // list with one entry per vehicle, and the total wheel count. The support does not own the
    // vehicle; m_Vehicle does.
    physx::PxVehicleWheels& AddVehicle()
    {
        m_Vehicle = std::make_unique<physx::PxVehicleWheels>(*m_Body->GetActor(), 1);
        physx::PxVehicleWheel& wheel = m_Vehicle->getWheel(0);
        wheel.suspensionStart = physx::PxVec3(0.0f, 0.0f, 0.0f);
        wheel.suspensionTravel = 0.3f;
        wheel.radius = 0.5f;
        physx::PxFilterData query;
        SetFilterCollider(query, m_Chassis);
        // The upper 16 bits start at zero and are left for the stamp; the lower ones must survive
        // it.
        query.word2 = 0x1203;
        m_Vehicle->setSceneQueryFilterData(0, query);
        VehicleSupport& support = GetVehicleSupport();
        support.vehicles.push_back(m_Vehicle.get());
        support.wheelQueryResults.push_back(physx::PxVehicleWheelQueryResult {&m_WheelResult, 1});
        support.totalWheelCount = 1;
        return *m_Vehicle;
    }

    BoxCollider* m_Ground = nullptr;
    BoxCollider* m_Chassis = nullptr;
    Rigidbody* m_Body = nullptr;
    std::unique_ptr<physx::PxVehicleWheels> m_Vehicle;
    physx::PxWheelQueryResult m_WheelResult;
};
}

// The stamp replaces the upper 16 bits and keeps the lower: 0xFFFF0042 becomes 0x00010042 on the
// chassis, 0x1203 becomes 0x00011203 on the wheel. Vehicle 0 is stamped as 1, which sets it apart
// from unstamped shapes with 0 there.
TEST_F(VehicleTest, MarkingTwiceStampsOnceAndKeepsTheLowBits)
{
    physx::PxVehicleWheels& vehicle = AddVehicle();
    physx::PxFilterData chassisData = ShapeOf(*m_Chassis).getQueryFilterData();
    chassisData.word2 = 0xFFFF0042u;
    ShapeOf(*m_Chassis).setQueryFilterData(chassisData);

    MarkVehicleChanged(0);
    MarkVehicleChanged(0);
    ASSERT_EQ(GetVehicleSupport().changedVehicles.size(), 1u);
    UpdateVehicles(0.02f);

    EXPECT_EQ(ShapeOf(*m_Chassis).getQueryFilterData().word2, 0x00010042u);
    EXPECT_EQ(vehicle.getSceneQueryFilterData(0).word2, 0x00011203u);
    EXPECT_TRUE(GetVehicleSupport().changedVehicles.empty());
    for (uint32_t word : GetVehicleSupport().changedVehicleBits)
        EXPECT_EQ(word, 0u);
}

// The set was 256 bits: number 300 landed past its end.
TEST_F(VehicleTest, VehicleNumbersBeyondTheFirstSetAreCovered)
{
    // No vehicle is registered, so the update also has to drop a mark whose number has no vehicle
    // behind it.
    MarkVehicleChanged(300);
    MarkVehicleChanged(300);
    VehicleSupport& support = GetVehicleSupport();
    ASSERT_EQ(support.changedVehicles.size(), 1u);
    EXPECT_EQ(support.changedVehicles[0], 300);
    // 300 / 32 is 9, so the bit lies in the tenth word; the assertion also guards the reads below.
    ASSERT_GE(support.changedVehicleBits.size(), 10u);
    EXPECT_NE(support.changedVehicleBits[300 / 32], 0u);
    UpdateVehicles(0.02f);
    EXPECT_TRUE(support.changedVehicles.empty());
    EXPECT_EQ(support.changedVehicleBits[300 / 32], 0u);
}

// The ray starts at the chassis centre, inside the chassis box, so without the filter the chassis
// itself could be the hit.
TEST_F(VehicleTest, TheWheelRayFindsTheGroundNotItsChassis)
{
    AddVehicle();
    MarkVehicleChanged(0);
    UpdateVehicles(0.02f);

    EXPECT_EQ(m_WheelResult.isInAir, 0u);
    EXPECT_EQ(m_WheelResult.tireContactShape, m_Ground->GetShape());
    // The ray starts 0.6 above the ground and reaches 0.8: 0.2 compressed.
    EXPECT_NEAR(m_WheelResult.suspensionCompression, 0.2f, 1e-3f);

    // The result keeps a raw pointer to the shape it hit. Forgetting the shape clears that pointer
    // and puts the wheel in the air until a later cast.
    ForgetWheelHits(m_Ground->GetShape());
    EXPECT_EQ(m_WheelResult.tireContactShape, nullptr);
    EXPECT_EQ(m_WheelResult.isInAir, 1u);
}

TEST_F(VehicleTest, WithoutVehiclesNothingIsCast)
{
    UpdateVehicles(0.02f);
    EXPECT_EQ(m_WheelResult.isInAir, 1u);
    EXPECT_EQ(GetVehicleBatchCapacity(), kVehicleBatchStartCapacity);
}

// The total count alone sets the size, as no vehicle is registered: 200 wheels lead to a capacity
// of 232, 32 more than needed.
TEST_F(VehicleTest, ManyWheelsRegrowTheBatch)
{
    GetVehicleSupport().totalWheelCount = 200;
    UpdateVehicles(0.02f);
    EXPECT_EQ(GetVehicleBatchCapacity(), 232u);
}

// There is no direct UpdateVehicles call: the simulation step has to run the vehicles itself. The
// suspension starts 0.2 compressed, and its push must outweigh gravity within that one step.
TEST_F(VehicleTest, TheCompressedSuspensionPushesTheBodyUp)
{
    AddVehicle();
    MarkVehicleChanged(0);
    SimulateStep();
    EXPECT_GT(m_Body->GetVelocity().y, 0.0f) << "a free fall would move down";
}

// The wheel carries stamp 3 in its upper 16 bits. An object with the same stamp is passed over,
// while stamp 2 or 0 blocks. The last row repeats the ground's word, so the query's word1 alone
// decides it. The shape is null, so the answer has to come from the filter words.
TEST(VehiclePreFilter, PassesOnlyOtherSolidShapes)
{
    physx::PxFilterData wheel;
    wheel.word1 = 1;
    wheel.word2 = 0x00030000u;
    struct Case
    {
        uint32_t queryWord1;
        uint32_t objectWord2;
        physx::PxQueryHitType::Enum expected;
    };
    const Case cases[] = {
        {1, 0x00030001u, physx::PxQueryHitType::eNONE},  // the wheel's own vehicle
        {1, 0x00020001u, physx::PxQueryHitType::eBLOCK}, // another vehicle
        {1, 0x00000001u, physx::PxQueryHitType::eBLOCK}, // the ground
        {1, 0x00000010u, physx::PxQueryHitType::eNONE},  // collisions off
        {0, 0x00000001u, physx::PxQueryHitType::eNONE},  // a query without collider data
    };
    for (const Case& row : cases)
    {
        physx::PxFilterData query = wheel;
        query.word1 = row.queryWord1;
        physx::PxFilterData object;
        object.word2 = row.objectWord2;
        physx::PxHitFlags flags = 0;
        EXPECT_EQ(VehiclePreFilter(query, object, nullptr, 0, flags), row.expected) << std::hex << row.objectWord2;
    }
}
