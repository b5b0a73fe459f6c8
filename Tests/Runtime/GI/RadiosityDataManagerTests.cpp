/*
 * Runs a RadiosityDataManager against chunk files that the fixture writes into a folder. Each test
 * first writes a system's files, sometimes damages one, then loads by the radiosity hash and asks
 * the store what it holds. A load makes the data findable at once, but the list of loaded systems
 * changes at Commit. A failed load has to leave no trace of the system.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Tests/Runtime/GI/GITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using namespace gitests;

class RadiosityDataManagerTests : public GIFixture
{
protected:
    TestSystem system{MakeHash(0x11, 1), MakeHash(0x3f, 2)};
};

TEST_F(RadiosityDataManagerTests, LoadsEveryBlockOfASystem)
{
    WriteSystem(system);
    RadiosityDataManager store;
    ASSERT_TRUE(store.LoadSystemData(folder.c_str(), system.radiosity));
    RadiosityData* data = store.FindSystemData(system.radiosity);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_NE(data->visibility.header, nullptr);
    ASSERT_NE(data->core, nullptr);
    // The core block carries the input hash, while the store is searched by the radiosity hash, so
    // the two must not be mixed up.
    EXPECT_EQ(0, std::memcmp(data->core->systemId.bytes, system.input.bytes, 16));
    EXPECT_NE(data->materialData, nullptr);
    EXPECT_NE(data->rgbx, nullptr);
    EXPECT_EQ(data->chartMap.width, 8);
    // Pending until the commit.
    EXPECT_EQ(store.GetLoadedSystems().Size(), 0u);
    store.Commit();
    EXPECT_TRUE(store.GetLoadedSystems().Contains(system.radiosity));
}

TEST_F(RadiosityDataManagerTests, AFailedStepUnloadsTheWholeEntrySoTheNextLoadRetries)
{
    WriteSystem(system);
    const std::string caw = folder + "/" + GetGIChunkRelativeName(system.radiosity, "caw").c_str();
    // One chunk is moved away and the others stay, so the load fails at that step and not for want
    // of the whole system.
    std::filesystem::rename(caw, caw + ".away");
    RadiosityDataManager store;
    {
        LogCapture log;
        EXPECT_FALSE(store.LoadSystemData(folder.c_str(), system.radiosity));
        EXPECT_TRUE(log.Contains("Failed opening GI file"));
    }
    // A half-filled entry left here would make the second load find the system present and not
    // read it again.
    EXPECT_EQ(store.FindSystemData(system.radiosity), nullptr);
    EXPECT_FALSE(store.HoldsSystem(system.radiosity));
    std::filesystem::rename(caw + ".away", caw);
    EXPECT_TRUE(store.LoadSystemData(folder.c_str(), system.radiosity));
    EXPECT_NE(store.FindSystemData(system.radiosity), nullptr);
}

TEST_F(RadiosityDataManagerTests, ADamagedChunkLogsItsReadMessage)
{
    WriteSystem(system);
    const std::string rsc = folder + "/" + GetGIChunkRelativeName(system.radiosity, "rsc").c_str();
    // The file still exists and opens, so the failure comes from reading its 20 remaining bytes.
    std::filesystem::resize_file(rsc, 20);
    RadiosityDataManager store;
    LogCapture log;
    EXPECT_FALSE(store.LoadSystemData(folder.c_str(), system.radiosity));
    EXPECT_TRUE(log.Contains(std::string("Failed reading from: '") +
                             GetGIChunkRelativeName(system.radiosity, "rsc").c_str() + "'."));
    EXPECT_FALSE(store.HoldsSystem(system.radiosity));
}

TEST_F(RadiosityDataManagerTests, UnloadExceptKeepsTheWanted)
{
    const TestSystem other{MakeHash(0x12, 3), MakeHash(0x40, 4)};
    WriteSystem(system);
    WriteSystem(other);
    RadiosityDataManager store;
    ASSERT_TRUE(store.LoadSystemData(folder.c_str(), system.radiosity));
    ASSERT_TRUE(store.LoadSystemData(folder.c_str(), other.radiosity));
    // The final comparison reads the committed list, which stays empty until this call.
    store.Commit();
    SortedHashList wanted;
    wanted.Add(other.radiosity);
    store.UnloadSystemsExcept(wanted);
    EXPECT_FALSE(store.HoldsSystem(system.radiosity));
    EXPECT_TRUE(store.HoldsSystem(other.radiosity));
    EXPECT_EQ(store.GetLoadedSystems(), wanted);
}
}  // namespace
