/*
 * Checks the two jobs of HardwareInfoReporter: getting an advertising identifier to listeners and
 * posting a hardware report. Clocks, the fetch and the posting function are replaced by fakes that
 * read and write file-level variables, so a test moves time by hand and no request leaves the
 * process. Collect runs or joins a fetch and tells listeners, while Send posts the first report or
 * registers for later updates, which HardwareStatsPauseCallback sends after a long enough pause.
 * Report state also lives in preferences and global callbacks, so the fixture clears it around
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Settings.h"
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
// Succeeds inside the call by setting the identifier on the reporter, as a platform with a ready
// answer would. On failure it sets nothing, which leaves the request pending.
bool FakeFetch(HardwareInfoReporter& reporter)
{
    ++s_Fetches;
    if (s_FetchSucceeds)
        reporter.SetAdvertisingIdentifier("id-1234", true);
    return s_FetchSucceeds;
}

// Keeps one entry for each time it is told, so the tests can check both the text and that it
// happened just once.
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
        // Starts well above zero, so a request made at the start can't be mistaken for one with no
        // time set.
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
    // The fetch sets the identifier before Collect returns, so the listener has been told by now
    // and nobody is left waiting.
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

    // One second short of the limit of 120, so the request still counts as pending.
    s_Now += 119.0;
    reporter.Collect(&second);
    EXPECT_EQ(1, s_Fetches);  // the pending request is not asked again
    // No fetch has succeeded, yet both listeners are told: a second Collect within the limit ends
    // the wait instead of adding to it.
    EXPECT_EQ(1u, first.told.size());
    EXPECT_EQ(1u, second.told.size());
    EXPECT_EQ(0u, reporter.GetWaitingListenerCount());
}

TEST_F(HardwareInfoReporterTest, ARequestPendingForMoreThan120SecondsIsDroppedAndFetchedAgain)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener first, second;
    reporter.Collect(&first);
    // One second past the limit. The old request no longer counts, so a new fetch starts, but the
    // first listener stays in line with the second and neither has been told.
    s_Now += 121.0;
    reporter.Collect(&second);
    EXPECT_EQ(2, s_Fetches);
    EXPECT_TRUE(first.told.empty());
    EXPECT_EQ(2u, reporter.GetWaitingListenerCount());
    EXPECT_TRUE(reporter.IsRequestPending());

    // Clears the pending mark and the waiting listeners together. The listeners are locals of this
    // test, so the reporter must not keep pointers to them.
    ReleaseHardwareReporterRequests(reporter);
    EXPECT_FALSE(reporter.IsRequestPending());
    EXPECT_EQ(0u, reporter.GetWaitingListenerCount());
}

TEST_F(HardwareInfoReporterTest, CollectAnswersWhetherTheResultIsNotOne)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    RecordingListener listener;
    // The return value depends on this number and not on the fetch, which fails in both halves of
    // the test.
    reporter.SetResult(1);
    EXPECT_FALSE(reporter.Collect(&listener));
    reporter.SetResult(2);
    EXPECT_TRUE(reporter.Collect(&listener));
}

TEST_F(HardwareInfoReporterTest, ThisHostHasNoAdvertisingIdentifier)
{
    // Built without fakes, so the platform's own fetch and clock are used here.
    HardwareInfoReporter reporter;
    EXPECT_FALSE(GetAdvertisingIdentifierString(reporter));
    RecordingListener listener;
    reporter.Collect(&listener);
    EXPECT_TRUE(listener.told.empty());
}

namespace
{
// The statistics service as the reporter sees it: every post recorded, no
// request made; a clock and an interactive flag set by the test.
struct ReportPost
{
    std::string url;
    std::string body;
};
std::vector<ReportPost> s_Posts;
int64_t s_Seconds = 0;
bool s_Interactive = true;

WWW* RecordPost(const std::string& url, const std::string& body)
{
    s_Posts.push_back({url, body});
    // There is no request object to give back, so the reporter has to cope with null.
    return nullptr;
}
int64_t TestSeconds()
{
    return s_Seconds;
}
bool TestInteractive()
{
    return s_Interactive;
}

// Installs the fake services and a complete set of settings. With these a first report would be
// posted, so a test needs to change only the one condition it is about.
class HardwareReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static because only its address is handed over, and the table has to stay alive until
        // TearDown puts null in its place.
        static const HardwareReportServices kServices = {&RecordPost, &TestSeconds, &TestInteractive};
        SetHardwareReportServices(&kServices);
        ResetHardwareReporterRegistration();
        // The mark is kept in preferences and would outlast the test. Left over from an earlier
        // run, it would suppress the first report.
        PlayerPrefsDeleteKey("StatsDone");
        s_Posts.clear();
        s_Seconds = 1000000;
        s_Interactive = true;
        m_Settings.submitAnalytics = true;
        m_Settings.bundleIdentifier = "com.example.run";
        m_Settings.cloudProjectId = "cloud-77";
        m_Settings.version = "1.4.2";
        m_Settings.baseURL = "https://127.0.0.1:8446/";
        m_Settings.hashPrefix = "kemra-hardware-report-prefix";
    }
    void TearDown() override
    {
        ResetHardwareReporterRegistration();
        SetHardwareReportServices(nullptr);
        PlayerPrefsDeleteKey("StatsDone");
    }

    HardwareReportSettings m_Settings;
};

// Lists the keys in the order of the body, each with the ampersand before it. For "os=a&cpu=b" the
// result is "os" and "&cpu", so a body that starts with an ampersand can be told from one that
// does not.
std::vector<std::string> KeysOf(const std::string& body)
{
    std::vector<std::string> keys;
    size_t at = 0;
    while (at < body.size())
    {
        const size_t equals = body.find('=', at);
        // Searches from one further on, because after the first round the position is that of the
        // ampersand itself and would be found again.
        const size_t next = body.find('&', at + 1);
        keys.push_back(body.substr(at, equals - at));
        if (next == std::string::npos)
            break;
        at = next;
    }
    return keys;
}
}

TEST(HardwareReportValues, EscapesAreTheFormEncodingOfTheReport)
{
    // A space becomes a plus, while the ampersand is written as hex; left as it is, it would start
    // a new field.
    EXPECT_EQ("a+b%26c", EscapeStatsValue("a b&c"));
    EXPECT_EQ("x%2fy%3az", EscapeStatsValue("x/y:z"));
    EXPECT_EQ("%40%3b%3c%3e%3d%3f%22%27%5c%21%23%25%2b", EscapeStatsValue("@;<>=?\"'\\!#%+"));
    // Works byte by byte with lowercase hex: the two bytes c3 a9 of one accented letter give two
    // escapes. The four marks at the end stay as they are.
    EXPECT_EQ("%0a%7f%c3%a9-_.~", EscapeStatsValue("\n\x7f\xc3\xa9-_.~"));
}

TEST(HardwareReportValues, TheDriverIsRemovedFromTheVersionOnlyAfterItsStart)
{
    struct Row
    {
        const char* version;
        const char* driver;
        const char* expected;
    };
    // The first row loses the driver and the space before it. The others stay unchanged: the
    // driver stands at the very start, is empty, is longer than the version, or does not occur.
    for (const Row& row : {Row{"OpenGL ES 3.2 Mesa 22.3.6", "22.3.6", "OpenGL ES 3.2 Mesa"},
             Row{"22.3.6 OpenGL ES", "22.3.6", "22.3.6 OpenGL ES"}, Row{"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
             Row{"ES 3", "a much longer driver", "ES 3"}, Row{"OpenGL ES 3.2", "Mesa", "OpenGL ES 3.2"}})
        EXPECT_EQ(row.expected, RemoveDriverFromVersion(row.version, row.driver)) << row.version;
}

TEST(HardwareReportValues, TheHashIsTheMD5OfThePrefixAndTheDeviceFacts)
{
    HardwareReportFacts facts;
    facts.uuid = "0123456789abcdef";
    facts.os = "Linux 6.1.0";
    facts.cpu = "x86_64";
    facts.rendererName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    facts.rendererVendor = "Mesa";
    facts.rendererVersion = "OpenGL ES 3.2 Mesa";
    // The expected digest is fixed, so a change to the prefix, to the order of the facts or to how
    // they are joined makes this fail.
    EXPECT_EQ("8b90f64be7b6ab94fe3102004df9c52c", HardwareStatsHash("kemra-hardware-report-prefix", facts));
}

namespace
{
// The decimal value of `key` in the body.
std::string FieldOf(const std::string& body, const std::string& key)
{
    const size_t at = body.find(key);
    if (at == std::string::npos)
        return "<none>";
    const size_t start = at + key.size();
    // For the last field there is no further ampersand; the length then becomes very large and
    // substr stops at the end of the body.
    return body.substr(start, body.find('&', start) - start);
}
}

// Each support bit is the report format's position of its format.
TEST_F(HardwareReportTest, FormatSupportFillsTheBitsAtTheirPositions)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so they are copied here and put back before the results are
    // compared.
    const GraphicsCaps saved = caps;
    std::fill(std::begin(caps.supportsTextureFormat), std::end(caps.supportsTextureFormat), false);
    std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), false);
    // With no texture format supported the field is still 1, so the lowest bit does not depend on
    // support.
    EXPECT_EQ("1", FieldOf(BuildHardwareReport(m_Settings, {}), "&gfxtex="));
    caps.supportsTextureFormat[12] = true;
    caps.supportsTextureFormat[18] = true;
    caps.supportsRenderTextureFormat[1] = true;
    caps.supportsRenderTextureFormat[13] = true;
    const std::string body = BuildHardwareReport(m_Settings, {});
    caps = saved;
    // Formats 12 and 18 add two bits to the constant one: 1 + 2 + 512 = 515. The bit is not the
    // format's own index, so a new format needs a position in the report.
    EXPECT_EQ(std::to_string(1 | 2 | 0x200), FieldOf(body, "&gfxtex="));
    EXPECT_EQ(std::to_string(1 | 2 | 0x80), FieldOf(body, "&gfxrt="));
    // No development or simulator build: 1 | 64 | 2048 | 0x40000000 and the device bits.
    const int flags = std::stoi(FieldOf(body, "&flags="));
    EXPECT_EQ(1 | 64 | 2048 | 0x40000000, flags & ~(0x1000000 | 0x2000000));
}

TEST_F(HardwareReportTest, TheFirstReportIsPostedOnceWithItsFieldsInOrder)
{
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    reporter.SetReportSettings(m_Settings);
    reporter.Send();
    ASSERT_EQ(1u, s_Posts.size());
    EXPECT_EQ("https://127.0.0.1:8446/HWStats.cgi", s_Posts[0].url);
    const std::vector<std::string> expected = {"os", "&cpu", "&gfxname", "&gfxvendor", "&gfxversion", "&gfxdriver",
        "&gfxshader", "&gfxapi", "&gfxtex", "&gfxrt", "&gfxflags", "&cpucount", "&cpufreq", "&ram", "&vram", "&screen",
        "&dpi", "&platform", "&flags", "&hash", "&appId", "&uuid", "&model", "&kemra", "&build", "&projectId"};
    std::vector<std::string> keys = KeysOf(s_Posts[0].body);
    // "&gfxapi=" only with a device: this program has none unless one was made.
    std::vector<std::string> wanted = expected;
    // The expected list is adjusted to the body, so the test holds with or without a graphics
    // device while the order of the other keys is still checked.
    if (std::find(keys.begin(), keys.end(), "&gfxapi") == keys.end())
        wanted.erase(std::find(wanted.begin(), wanted.end(), "&gfxapi"));
    EXPECT_EQ(wanted, keys);
    EXPECT_NE(std::string::npos, s_Posts[0].body.find("&appId=com.example.run&"));
    EXPECT_NE(std::string::npos, s_Posts[0].body.find("&platform=8&"));
    EXPECT_NE(std::string::npos, s_Posts[0].body.find("&build=1.4.2&projectId=cloud-77"));
    // Sending leaves this mark, and the second half of the test depends on it.
    EXPECT_TRUE(GetSettingBool("StatsDone", false));

    // A second launch: registered again, nothing posted.
    ResetHardwareReporterRegistration();
    HardwareInfoReporter second(FakeFetch, FakeClock);
    second.SetReportSettings(m_Settings);
    second.Send();
    EXPECT_EQ(1u, s_Posts.size());
    const CallbackArray<PauseStateCallbackFunction>& callbacks = GlobalCallbacks::Get().pauseStateChanged;
    bool registered = false;
    // Other callbacks may be in the list, so it is searched for this one instead of being compared
    // as a whole.
    for (int i = 0; i < callbacks.Count(); ++i)
        registered |= callbacks[i] == &HardwareStatsPauseCallback;
    EXPECT_TRUE(registered);
}

TEST_F(HardwareReportTest, NothingIsPostedWithoutAnInteractiveSessionAnalyticsOrAURL)
{
    struct Row
    {
        bool interactive;
        bool analytics;
        const char* url;
    };
    // Each row takes away one condition and keeps the other two, so each is shown to be enough on
    // its own to stop the report.
    for (const Row& row : {Row{false, true, "https://127.0.0.1:8446/"}, Row{true, false, "https://127.0.0.1:8446/"},
             Row{true, true, ""}})
    {
        ResetHardwareReporterRegistration();
        // Without the mark a report would be due, so its absence in each row comes from the
        // missing condition.
        PlayerPrefsDeleteKey("StatsDone");
        s_Interactive = row.interactive;
        m_Settings.submitAnalytics = row.analytics;
        m_Settings.baseURL = row.url;
        HardwareInfoReporter reporter(FakeFetch, FakeClock);
        reporter.SetReportSettings(m_Settings);
        reporter.Send();
        EXPECT_TRUE(s_Posts.empty()) << row.interactive << row.analytics << row.url;
    }
}

TEST_F(HardwareReportTest, AnUpdateFollowsOnlyAResumeThirtyMinutesAfterThePause)
{
    // Marks the first report as done, so Send only registers and any later post must be an update.
    PlayerPrefsSetString("StatsDone", "yes");
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    reporter.SetReportSettings(m_Settings);
    reporter.Send();
    ASSERT_TRUE(s_Posts.empty());

    HardwareStatsPauseCallback(true);
    // A pause sets the due time 1800 seconds ahead: 1000000 gives 1001800. The resume at 1001799
    // is one second too early.
    EXPECT_EQ(s_Seconds + 1800, GetHardwareStatsDueTime());
    s_Seconds += 1799;
    HardwareStatsPauseCallback(false);
    EXPECT_TRUE(s_Posts.empty()) << "a resume within 30 minutes";
    HardwareStatsPauseCallback(true);
    // Exactly 1800 seconds after the second pause, which is enough: the limit itself counts as
    // due.
    s_Seconds += 1800;
    HardwareStatsPauseCallback(false);
    ASSERT_EQ(1u, s_Posts.size());
    EXPECT_EQ("https://127.0.0.1:8446/HWStatsUpdate.cgi", s_Posts[0].url);
    const std::vector<std::string> keys = KeysOf(s_Posts[0].body);
    // The update carries a short set of fields, and its body begins with an ampersand, unlike the
    // first report.
    EXPECT_EQ((std::vector<std::string>{"&projectId", "&lang", "&kemra", "&os", "&appId", "&uuid", "&platform"}), keys);
    // Sending moves the due time on by another 1800 seconds, here from 1003599 to 1005399.
    EXPECT_EQ(s_Seconds + 1800, GetHardwareStatsDueTime());

    // With analytics off nothing is sent and the due time stays.
    m_Settings.submitAnalytics = false;
    // Handed over again because changing the fixture's settings alone is not relied on to reach
    // the reporter.
    reporter.SetReportSettings(m_Settings);
    const int64_t due = GetHardwareStatsDueTime();
    s_Seconds += 5000;
    HardwareStatsPauseCallback(true);
    HardwareStatsPauseCallback(false);
    EXPECT_EQ(1u, s_Posts.size());
    EXPECT_EQ(due, GetHardwareStatsDueTime());
    ReleaseHardwareReporterRequests(reporter);
}

TEST_F(HardwareReportTest, AFullCallbackListLogsItsMessage)
{
    CallbackArray<PauseStateCallbackFunction>& callbacks = GlobalCallbacks::Get().pauseStateChanged;
    std::vector<PauseStateCallbackFunction> kept;
    // The list is global, so its entries are saved here and registered again in the same order at
    // the end.
    for (int i = 0; i < callbacks.Count(); ++i)
        kept.push_back(callbacks[i]);
    callbacks.Clear();
    static void (*const kFiller)(bool) = [](bool) {};
    // The same function is registered again and again, so this relies on the list accepting
    // duplicates; if it ignored them, the count would not rise and the loop would not end.
    while (callbacks.Count() < CallbackArray<PauseStateCallbackFunction>::kMaxCallback)
        ASSERT_TRUE(callbacks.Register(kFiller));
    LogCapture log;
    HardwareInfoReporter reporter(FakeFetch, FakeClock);
    reporter.SetReportSettings(m_Settings);
    // Send tries to register its pause callback, finds no room and logs the message instead.
    reporter.Send();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    callbacks.Clear();
    for (PauseStateCallbackFunction function : kept)
        callbacks.Register(function);
}

TEST(IOSInputTests, ResetForgetsTheLastAcceleration)
{
    SetLastAcceleration(Vector3f(0.5f, -1.0f, 0.25f));
    EXPECT_EQ(-1.0f, GetLastAcceleration().y);
    // The acceleration is kept outside this test, so it would carry over to later readers. After
    // the reset all three axes read zero, not just the one checked above.
    ResetIOSInput();
    const Vector3f rest = GetLastAcceleration();
    EXPECT_EQ(0.0f, rest.x);
    EXPECT_EQ(0.0f, rest.y);
    EXPECT_EQ(0.0f, rest.z);
}
