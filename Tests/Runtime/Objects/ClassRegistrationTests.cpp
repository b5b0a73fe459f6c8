// A program of its own: it watches the registry and the run-time ID counter
// from before start-up on: one test, whose steps run in order in a fresh process.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

namespace
{
// Shared trace of the recording callbacks: 1 and 2 come from RecordA and RecordB, 321 and 323 from
// the cleanups. The steps that compare it clear it first, since it lives as long as the process.
std::vector<int> s_Order;
void RecordA()
{
    s_Order.push_back(1);
}
void RecordB()
{
    s_Order.push_back(2);
}
void CleanupLow()
{
    s_Order.push_back(321);
}
void CleanupHigh()
{
    s_Order.push_back(323);
}

// A class whose base is registered on demand, before it.
typedef ObjectPlaceholder<322, EditorExtension, "TestBase", true> TestBase;
// The derived ID is lower than its base's, and 322 gets no callback set of its own, so registering
// 321 has to bring in the record of 322.
typedef ObjectPlaceholder<321, TestBase, "TestDerived"> TestDerived;
void RegisterTestDerived()
{
    RegisterObjectClass<TestDerived>();
}
}

static void BeforeStartupNoClassIsKnown()
{
    EXPECT_EQ(nullptr, ClassIDToRTTI(4));
    EXPECT_EQ(-1, Object::StringToClassID("Transform"));
    EXPECT_STREQ("", Object::ClassIDToName(4));
    EXPECT_FALSE(IsDerivedFrom(4, 0));
    EXPECT_EQ(0, GetRegisteredClassCount());
}

static void TheMapStartsWith131072Buckets()
{
    SetCurrentThreadAsMainThread();
    GetRuntimeInitializeCleanupTable().ExecuteInitializations();
    EXPECT_EQ(131072u, Object::GetInstanceIDMapBucketCount());
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
}

// RegisterAllClasses only stores callbacks, which is why 89 sets stand beside 0 class records; the
// records appear once InitializeAllClasses runs.
static void DuplicateCallbacksAreLoggedAndTheLaterSetWins()
{
    RegisterAllClasses();
    EXPECT_EQ(89, GetRegisteredClassCallbackCount());
    EXPECT_EQ(0, GetRegisteredClassCount());
    RegisterClassCallbacks(323, RecordA, RecordA, nullptr, CleanupHigh);
    LogCapture log;
    // A repeated ID replaces the whole set and does not merge with it: the initialize slot held
    // RecordA and must now be null.
    RegisterClassCallbacks(323, RecordB, nullptr, RecordB, CleanupHigh);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("ClassID: 323 is already registered. ClassID's have to be unique", log.Entries()[0].message);
    EXPECT_EQ(0x8011, log.Entries()[0].mode);
    ClassCallback r, i, p, c;
    ASSERT_TRUE(GetClassCallbacks(323, r, i, p, c));
    EXPECT_EQ(&RecordB, r);
    EXPECT_EQ(nullptr, i);
    EXPECT_EQ(&RecordB, p);
    // The register callback of 323 only records; 321 registers itself and its base.
    RegisterClassCallbacks(321, RegisterTestDerived, nullptr, nullptr, CleanupLow);
}

static void IDsOutsideTheRegistryAreRefused()
{
    // 323 was accepted above, while these IDs lie outside the range on both sides. The two
    // messages per ID cover one refused call to RegisterClassCallbacks and one to RegisterClass.
    for (int classID : {-1, 327, 1011})
    {
        LogCapture log;
        RegisterClassCallbacks(classID, RecordA, nullptr, nullptr, nullptr);
        RegisterClass(classID, 0, "Outside", 8, ProduceNothing, true);
        EXPECT_EQ(2u, log.CountContaining("outside the registry's range")) << classID;
    }
    ClassCallback r, i, p, c;
    EXPECT_FALSE(GetClassCallbacks(327, r, i, p, c));
    // 89 listed sets plus 321 and 323; the repeated and the refused registrations add nothing.
    EXPECT_EQ(91, GetRegisteredClassCallbackCount());
}

static void InitializeRegistersBasesFirstAndBuildsTheMatrix()
{
    s_Order.clear();
    InitializeAllClasses();
    // RecordB fills both the register and the post-initialize slot of 323, so a single 2 means
    // that post-initialize callbacks do not run here.
    EXPECT_EQ(std::vector<int>{2}, s_Order);
    // 89 listed classes, the root Object, 321 and 322. 323 has callbacks but registers no class,
    // so it does not count.
    EXPECT_EQ(92, GetRegisteredClassCount());
    ASSERT_NE(nullptr, ClassIDToRTTI(322));
    EXPECT_EQ(ClassIDToRTTI(322), ClassIDToRTTI(321)->base);
    EXPECT_TRUE(IsDerivedFrom(321, 322));
    EXPECT_TRUE(IsDerivedFrom(321, 18));
    EXPECT_FALSE(IsDerivedFrom(322, 321));
    // First record wins.
    RegisterClass(321, 0, "Renamed", 8, ProduceNothing, true);
    EXPECT_STREQ("TestDerived", Object::ClassIDToName(321));
    EXPECT_EQ(-1, Object::StringToClassID("Renamed"));
}

static void RunTimeIDsCountDownAndSkipTheReservedRangeOnce()
{
    MessageRegistry::Create();
    Object* first = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    // Class 8 is abstract, so nothing is created and no ID is used up: the objects made before and
    // after it get -12 and -14, a single step of two apart.
    EXPECT_EQ(nullptr, CreateObjectFromClassID(8, 0, kMemBaseObject, kCreateObjectDefault));
    Object* second = CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(-12, first->GetInstanceID());
    EXPECT_EQ(-14, second->GetInstanceID());
    // The first skip makes the next ID -10002. The second one, below, must leave the counter
    // alone, so the ID after it is simply two lower, -10004.
    SkipReservedNegativeInstanceIDs();
    Object* third = CreateObjectFromClassID(321, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(-10002, third->GetInstanceID());
    SkipReservedNegativeInstanceIDs();
    EXPECT_EQ(-10004, AllocateInstanceIDNoLock());
    for (Object* object : {first, second, third})
        DeleteObject(object);
}

static void CleanupRunsInAscendingOrderAndFreesTheTable()
{
    s_Order.clear();
    ASSERT_NE(nullptr, GetMessageRegistry());
    // 323 was registered before 321, so the expected 321, 323 is the order of the IDs, not of
    // registration.
    CallClassCleanupCallbacks();
    EXPECT_EQ((std::vector<int>{321, 323}), s_Order);
    // GameObject's cleanup takes the message registry down.
    EXPECT_EQ(nullptr, GetMessageRegistry());
    EXPECT_EQ(0, GetRegisteredClassCallbackCount());
    CallClassCleanupCallbacks();
    EXPECT_EQ(2u, s_Order.size());
    GetRuntimeInitializeCleanupTable().ExecuteCleanup();
    EXPECT_EQ(nullptr, ClassIDToRTTI(4));
    EXPECT_FALSE(IsDerivedFrom(4, 0));
}

TEST(ClassRegistrationTests, StartupStepsInOrder)
{
    void (*const steps[])() = {BeforeStartupNoClassIsKnown, TheMapStartsWith131072Buckets, DuplicateCallbacksAreLoggedAndTheLaterSetWins, IDsOutsideTheRegistryAreRefused, InitializeRegistersBasesFirstAndBuildsTheMatrix, RunTimeIDsCountDownAndSkipTheReservedRangeOnce, CleanupRunsInAscendingOrderAndFreesTheTable};
    for (auto step : steps)
    {
        step();
        // An ASSERT inside a step returns from that step only. Without this check the later steps
        // would run on the state a failed one left behind.
        if (HasFatalFailure())
            return;
    }
}
