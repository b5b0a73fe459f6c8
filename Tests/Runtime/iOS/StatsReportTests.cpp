// The hardware statistics report read back from a real player run: the
// player, on Mesa and interactive (no -batchmode), posts its first report to
// a loopback statistics service named by KEMRA_STATS_URL, once per
// installation.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
struct ReceivedReport
{
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
};

class StatsReportTests : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildPlayerDataFixture(m_Data.Path());
        m_Server.Get().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Reports.push_back({request.method, request.path, request.get_header_value("Content-Type"), request.body});
            response.set_content("ok", "text/plain");
        });
    }

    // 90 frames: the request goes out during graphics start-up and is done
    // well before the run ends; the player finishes its live requests then.
    ProcessResult Play()
    {
        return RunProgram("KEMRA_APP_ROOT='" + m_AppRoot.Path() + "' KEMRA_STATS_URL='http://127.0.0.1:" +
            std::to_string(m_Server.Port()) + "/' " + KEMRA_PLAYER_BINARY + " -bundle '" + m_Data.Path() +
            "' -frames 90");
    }

    std::vector<ReceivedReport> Reports()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Reports;
    }

    TemporaryFolder m_Data;
    TemporaryFolder m_AppRoot;
    LoopbackServer m_Server;
    std::mutex m_Mutex;
    std::vector<ReceivedReport> m_Reports;
};

TEST_F(StatsReportTests, TheFirstLaunchPostsTheReportAndTheSecondNothing)
{
    const ProcessResult first = Play();
    ASSERT_EQ(0, first.exitCode) << first.output;
    std::vector<ReceivedReport> reports = Reports();
    ASSERT_EQ(1u, reports.size()) << first.output;
    EXPECT_EQ("POST", reports[0].method);
    EXPECT_EQ("/HWStats.cgi", reports[0].path);
    EXPECT_EQ("application/x-www-form-urlencoded", reports[0].contentType);
    const std::string& body = reports[0].body;
    EXPECT_EQ(0u, body.find("os="));
    size_t last = 0;
    for (const char* key : {"&cpu=", "&gfxname=", "&gfxvendor=", "&gfxversion=", "&gfxdriver=", "&gfxshader=",
             "&gfxapi=", "&gfxtex=", "&gfxrt=", "&gfxflags=", "&cpucount=", "&cpufreq=0&", "&ram=", "&vram=",
             "&screen=", "&dpi=", "&platform=8&", "&flags=", "&hash=", "&appId=", "&uuid=", "&model=", "&kemra=",
             "&build="})
    {
        const size_t at = body.find(key);
        ASSERT_NE(std::string::npos, at) << key << " in " << body;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(std::string::npos, body.find("&gfxvendor=Mesa")) << body;
    // Mesa's version text loses its driver part.
    EXPECT_NE(std::string::npos, body.find("&gfxversion=OpenGL+ES+3.2&")) << body;
    // The hash prefix is the bundle's: it never reaches the log.
    EXPECT_EQ(std::string::npos, first.output.find("kemra-hardware-report-prefix"));

    const ProcessResult second = Play();
    ASSERT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(1u, Reports().size()) << "the installation has reported already";
}
}
