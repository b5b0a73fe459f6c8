#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/iOS/HardwareInfoReporter.h"
#include "Runtime/iOS/IOSInput.h"
#include "Tests/Support/LogCapture.h"

namespace
{
double s_Now = 0.0;
double FakeClock()
{
    return s_Now;
}

bool s_FetchSucceeds = false;
int s_Fetches = 0;
bool FakeFetch(HardwareInfoReporter& reporter)
{
    ++s_Fetches;
    if (s_FetchSucceeds)
        reporter.SetAdvertisingIdentifier("id-1234", true);
    return s_FetchSucceeds;
}

struct RecordingListener : IAdsIdListener
{
    std::vector<std::string> told;
    void OnAdvertisingIdentifier(HardwareInfoReporter&, const char* identifier, bool limitAdTracking) override
    {
        told.push_back(std::string(identifier) + (limitAdTracking ? " limited" : ""));
    }
};

class HardwareInfoReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 1000.0;
        s_FetchSucceeds = false;
        s_Fetches = 0;
    }
};
}

TEST_F(HardwareInfoReporterTest, AFetchThatSucceedsAtOnceTellsTheListener)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener listener;
    s_FetchSucceeds = true;
    EXPECT_TRUE(reporter.Collect(&listener));
    EXPECT_EQ(std::vector<std::string>{"id-1234 limited"}, listener.told);
    EXPECT_FALSE(reporter.IsRequestPending());
    EXPECT_EQ(0u, reporter.GetWaitingListenerCount());
}

TEST_F(HardwareInfoReporterTest, ASecondCollectWithinTheTimeoutTellsEveryWaitingListenerAtOnce)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener first, second;
    reporter.Collect(&first);
    EXPECT_TRUE(first.told.empty());
    EXPECT_TRUE(reporter.IsRequestPending());
    EXPECT_EQ(1u, reporter.GetWaitingListenerCount());

    s_Now += 119.0;
    reporter.Collect(&second);
    EXPECT_EQ(1, s_Fetches);  // the pending request is not asked again
    EXPECT_EQ(1u, first.told.size());
    EXPECT_EQ(1u, second.told.size());
    EXPECT_EQ(0u, reporter.GetWaitingListenerCount());
}

TEST_F(HardwareInfoReporterTest, ARequestPendingForMoreThan120SecondsIsDroppedAndFetchedAgain)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener first, second;
    reporter.Collect(&first);
    s_Now += 121.0;
    reporter.Collect(&second);
    EXPECT_EQ(2, s_Fetches);
    EXPECT_TRUE(first.told.empty());
    EXPECT_EQ(2u, reporter.GetWaitingListenerCount());
    EXPECT_TRUE(reporter.IsRequestPending());

    ReleaseHardwareReporterRequests(reporter);
    EXPECT_FALSE(reporter.IsRequestPending());
    EXPECT_EQ(0u, reporter.GetWaitingListenerCount());
}

TEST_F(HardwareInfoReporterTest, CollectAnswersWhetherTheResultIsNotOne)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener listener;
    reporter.SetResult(1);
    EXPECT_FALSE(reporter.Collect(&listener));
    reporter.SetResult(2);
    EXPECT_TRUE(reporter.Collect(&listener));
}

TEST_F(HardwareInfoReporterTest, ThisHostHasNoAdvertisingIdentifier)
{
    HardwareInfoReporter reporter;
    EXPECT_FALSE(GetAdvertisingIdentifierString(reporter));
    RecordingListener listener;
    reporter.Collect(&listener);
    EXPECT_TRUE(listener.told.empty());
}

TEST_F(HardwareInfoReporterTest, SendBuildsTheReportOnlyWhenAnalyticsAreOnAndSendsNothingWithoutAnEndpoint)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    HardwareReportSettings settings;
    settings.version = "1.4.2";
    settings.bundleIdentifier = "com.example.run";
    settings.cloudProjectId = "cloud-77";
    reporter.SetReportSettings(settings);
    reporter.Send();
    EXPECT_EQ("", reporter.GetReport());

    settings.submitAnalytics = true;
    reporter.SetReportSettings(settings);
    // The process-wide capability record names the GPU; the test puts it back.
    const EngineString savedRenderer = GetGraphicsCaps().rendererString;
    GetGraphicsCaps().rendererString = "Null";
    LogCapture log;
    reporter.Send();
    GetGraphicsCaps().rendererString = savedRenderer;
    const std::string report(reporter.GetReport().c_str());
    for (const char* line : {"app_version=1.4.2\n", "bundle_id=com.example.run\n", "cloud_project_id=cloud-77\n",
             "gfx_name=Null\n", "os=Linux "})
        EXPECT_NE(std::string::npos, report.find(line)) << line;
    EXPECT_EQ(0u, log.Count());

    settings.endpoint = "http://127.0.0.1:9/report";
    reporter.SetReportSettings(settings);
    reporter.Send();
    EXPECT_TRUE(log.Contains("Hardware report not sent to 'http://127.0.0.1:9/report'"));
}

TEST(IOSInputTests, ResetForgetsTheLastAcceleration)
{
    SetLastAcceleration(Vector3f(0.5f, -1.0f, 0.25f));
    EXPECT_EQ(-1.0f, GetLastAcceleration().y);
    ResetIOSInput();
    const Vector3f rest = GetLastAcceleration();
    EXPECT_EQ(0.0f, rest.x);
    EXPECT_EQ(0.0f, rest.y);
    EXPECT_EQ(0.0f, rest.z);
}
