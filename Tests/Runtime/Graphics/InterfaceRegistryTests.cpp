/*
 * Checks the table that maps interface identifiers to pointers, and the graphics interface
 * published through it. Before each test the fixture builds the registry and registers the
 * graphics interface, and the tests then fetch that interface by identifier, as an outside caller
 * would. Callbacks registered through it land in one process-wide list, which is why the fixture
 * empties it both before and after a test.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Graphics/InterfaceRegistry.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The bodies are empty because the tests compare only the addresses held in the list.
void First(int) {}
void Second(int) {}
void Third(int) {}

class InterfaceRegistryTests : public testing::Test
{
protected:
    // What the runtime initialise table does at start-up.
    void SetUp() override
    {
        // Order matters: the registry has to exist before an interface can be entered in it.
        CreateInterfaceRegistry();
        RegisterGraphicsInterface();
        GlobalCallbacks::Get().gfxDeviceEvent.Clear();
    }
    void TearDown() override { GlobalCallbacks::Get().gfxDeviceEvent.Clear(); }

    IGraphicsInterface& Graphics()
    {
        return *static_cast<IGraphicsInterface*>(GetInterfaceRegistry().getInterface(kGraphicsInterfaceGUID));
    }
};
} // namespace

TEST_F(InterfaceRegistryTests, TheGraphicsInterfaceIsRegisteredAndAnUnknownIdentifierIsNull)
{
    ASSERT_NE(nullptr, GetInterfaceRegistry().getInterface(kGraphicsInterfaceGUID));
    EXPECT_EQ(4, Graphics().getRenderer());
    const InterfaceGUID unknown = {{0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD493u}};
    EXPECT_EQ(nullptr, GetInterfaceRegistry().getInterface(unknown));
}

TEST_F(InterfaceRegistryTests, ASecondRegistrationKeepsTheFirstPointer)
{
    IGraphicsInterface* first = &Graphics();
    int other = 0;
    GetInterfaceRegistry().registerInterface(kGraphicsInterfaceGUID, &other);
    EXPECT_EQ(first, GetInterfaceRegistry().getInterface(kGraphicsInterfaceGUID));

    const InterfaceGUID fresh = {{1u, 2u, 3u, 4u}};
    GetInterfaceRegistry().registerInterface(fresh, &other);
    EXPECT_EQ(&other, GetInterfaceRegistry().getInterface(fresh));
}

TEST_F(InterfaceRegistryTests, KeysCompareByTheLowHalfThenTheHighHalf)
{
    // As a 64-bit number the low half of a is 5, while that of b is 1 << 32, so a sorts first
    // although its high half is larger. Between b and c the low halves tie, and the high halves, 0
    // and 1, decide.
    const InterfaceGUID a = {{5u, 0u, 0u, 9u}};
    const InterfaceGUID b = {{0u, 1u, 0u, 0u}};
    const InterfaceGUID c = {{0u, 1u, 1u, 0u}};
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(a < a);
}

TEST_F(InterfaceRegistryTests, RemovingTheMiddleCallbackKeepsTheOrder)
{
    Graphics().registerDeviceEventCallback(&First);
    Graphics().registerDeviceEventCallback(&Second);
    Graphics().registerDeviceEventCallback(&Third);
    Graphics().unregisterDeviceEventCallback(&Second);
    const CallbackArray<GfxDeviceEventCallbackFunction>& list = GlobalCallbacks::Get().gfxDeviceEvent;
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(&First, list[0]);
    EXPECT_EQ(&Third, list[1]);
    // Removing a callback that is no longer listed changes nothing.
    Graphics().unregisterDeviceEventCallback(&Second);
    EXPECT_EQ(2, list.Count());
}

TEST_F(InterfaceRegistryTests, TheSixtyFifthCallbackIsRefused)
{
    // One function fills all 64 slots, so duplicates are stored separately.
    for (int i = 0; i < 64; ++i)
        Graphics().registerDeviceEventCallback(&First);
    LogCapture log;
    Graphics().registerDeviceEventCallback(&Second);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    const CallbackArray<GfxDeviceEventCallbackFunction>& list = GlobalCallbacks::Get().gfxDeviceEvent;
    EXPECT_EQ(64, list.Count());
    EXPECT_EQ(&First, list[63]);
}
