/*
 * Drives the plugin callback manager with text messages such as "id|file" and checks what it
 * leaves behind: the last log line, the transfer entries, the finish totals and the raised events.
 * Script delegates bound to static probe functions write each event into one shared list, so a
 * test can compare content and order in a single step. The fixture clears that list, adds the
 * manager component and then subscribes the probes, in that order, before each test. The facade's
 * operations are checked through the same manager, which it reaches by a static instance pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/Services/PluginCallbackManager.h"
#include "Game/Services/PluginFacade.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

// Handlers of the tests for the manager's seven events: each writes what it
// received into one list.
struct TransferEventProbe : covane::Object
{
    // Must equal the name registered with DeclareGameClass below, because ProbeHandler finds the
    // class by this text.
    static constexpr const char* kScriptTypeName = "TestTransferEventProbe";
    // Static, since the handlers have no object to write to. It therefore outlives a test and has
    // to be cleared in SetUp.
    static std::vector<std::string> heard;
    static std::string Text(covane::String* text) { return covane::StringToUTF8(text); }
    static void Ready(int32_t count) { heard.push_back("ready " + std::to_string(count)); }
    static void ServiceFailed() { heard.push_back("service failed"); }
    static void Finished(covane::String* id) { heard.push_back("finished " + Text(id)); }
    static void Failed(covane::String* id, covane::String* reason, int32_t code)
    {
        heard.push_back("failed " + Text(id) + " " + Text(reason) + " " + std::to_string(code));
    }
    static void Stopped(covane::String* id) { heard.push_back("stopped " + Text(id)); }
    static void Started(covane::String* id) { heard.push_back("started " + Text(id)); }
    static void Progress(covane::String* id, covane::String* detail) { heard.push_back("progress " + Text(id) + " " + Text(detail)); }
};
std::vector<std::string> TransferEventProbe::heard;

namespace
{
using namespace covane;
// Static methods let ProbeHandler build its delegates with a null target.
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// ProbeHandler looks handlers up by name and parameter count, so a new handler needs an entry here
// as well as its function above.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(TransferEventProbe, Ready, kStatic),
    COVANE_METHOD(TransferEventProbe, ServiceFailed, kStatic),
    COVANE_METHOD(TransferEventProbe, Finished, kStatic),
    COVANE_METHOD(TransferEventProbe, Failed, kStatic),
    COVANE_METHOD(TransferEventProbe, Stopped, kStatic),
    COVANE_METHOD(TransferEventProbe, Started, kStatic),
    COVANE_METHOD(TransferEventProbe, Progress, kStatic),
};
KEMRA_GAME_CLASS(TestTransferEventProbeClass, WithMethods(Game::DeclareGameClass("TestTransferEventProbe",
    "System.Object", kTypePublic, sizeof(TransferEventProbe)), kProbeMethods))
}

namespace services
{
namespace
{
using Manager = PluginCallbackManager;

// Handler picks the delegate class, while method and params pick the probe function. The two must
// agree in signature: EventHandler4, for example, goes with Failed and its three parameters.
template<class Handler>
Handler* ProbeHandler(const char* method, int32_t params)
{
    const covane::Method* target =
        covane::ClassGetMethod(covane::ClassFromFullName(TransferEventProbe::kScriptTypeName), method, params);
    return static_cast<Handler*>(covane::DelegateNew(covane::ClassFromFullName(Handler::kScriptTypeName), nullptr, target));
}

// Returns the short class name of the script exception that call raises, or an empty string if it
// returns normally. Other C++ exceptions pass through to the test framework.
std::string RaisedClass(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carried)
    {
        return covane::ObjectGetClass(carried.Get())->name;
    }
    return "";
}

class PluginCallbackTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        TransferEventProbe::heard.clear();
        m_Manager = AddComponent<Manager>("Service", Manager::kScriptTypeName);
        Manager::add_ServiceReady(ProbeHandler<Manager::EventHandler2>("Ready", 1));
        Manager::add_ServiceFailed(ProbeHandler<Manager::EventHandler1>("ServiceFailed", 0));
        Manager::add_TransferFinished(ProbeHandler<Manager::EventHandler7>("Finished", 1));
        Manager::add_TransferFailed(ProbeHandler<Manager::EventHandler4>("Failed", 3));
        Manager::add_TransferStopped(ProbeHandler<Manager::EventHandler3>("Stopped", 1));
        Manager::add_TransferStarted(ProbeHandler<Manager::EventHandler6>("Started", 1));
        Manager::add_TransferProgress(ProbeHandler<Manager::EventHandler5>("Progress", 2));
    }
    void TearDown() override
    {
        for (const std::string& name : m_Files)
            std::remove(name.c_str());
        ServicesTest::TearDown();
    }

    // A file of `size` bytes in the data folder.
    void DataFile(const char* name, size_t size)
    {
        const std::string path = UTF8(m_Manager->GetDataFilePath(Text(name)));
        std::ofstream(path, std::ios::binary) << std::string(size, 'k');
        m_Files.push_back(path);
    }

    Manager* m_Manager = nullptr;
    std::vector<std::string> m_Files;
};

TEST_F(PluginCallbackTests, StartUpNamesTheObjectForNativeMessagesAndLogsThroughTheFacade)
{
    EXPECT_EQ(m_Manager, Manager::Instance);
    EXPECT_TRUE(m_Manager->IsInitialized());
    EXPECT_EQ(Manager::kScriptTypeName, UTF8(m_Manager->get_gameObject()->get_name()));
    EXPECT_EQ(0x1300000, m_Manager->presetValue);
    // Each logging call replaces lastMessage, so a line has to be checked before the next logging
    // call. Here it still holds the line from start-up.
    EXPECT_EQ(PluginFacade::kInitializeLine, UTF8(m_Manager->lastMessage));
    const std::string folder = UTF8(KemraEngine::Application::get_persistentDataPath());
    EXPECT_EQ(folder + "/pack.meta", UTF8(m_Manager->BuildFilePath2(Text("pack"))));
    EXPECT_EQ(0, PluginFacade::StartTransfers());
    EXPECT_EQ(PluginFacade::kStartTransfersLine, UTF8(m_Manager->lastMessage));
    EXPECT_EQ(0, PluginFacade::GetRequiredAmount());
    EXPECT_EQ(0, PluginFacade::GetTransferAmount(Text("x")));
    EXPECT_EQ(0, PluginFacade::RequestTransfer(Text("x")));
    EXPECT_EQ(std::string(PluginFacade::kRequestTransferLine) + "x", UTF8(m_Manager->lastMessage));
    EXPECT_EQ("", UTF8(PluginFacade::GetVersion()));
}

TEST_F(PluginCallbackTests, WithoutALiveManagerTheLoggingOperationsRaise)
{
    // The component still exists, but the facade can no longer reach it. Operations that log then
    // raise, while plain queries such as IsEnabled still answer.
    Manager::Instance = nullptr;
    EXPECT_EQ("NullReferenceException", RaisedClass([] { PluginFacade::Connect(); }));
    EXPECT_EQ("NullReferenceException", RaisedClass([] { PluginFacade::Pause(); }));
    EXPECT_TRUE(PluginFacade::IsEnabled());
    EXPECT_EQ(0, PluginFacade::GetRequiredAmount());
}

TEST_F(PluginCallbackTests, TenReadyMessagesCountUpAndAFailureIsPassedOn)
{
    // The number the handler hears is the manager's own running count, not part of the message,
    // which is empty here.
    for (int i = 0; i < 10; ++i)
        m_Manager->OnServiceReady(Text(""));
    m_Manager->OnServiceFailed(Text("down"));
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i)
        expected.push_back("ready " + std::to_string(i));
    expected.push_back("service failed");
    EXPECT_EQ(expected, TransferEventProbe::heard);
    EXPECT_EQ(10, m_Manager->GetReadyCount());
    // The failure text reaches the log line alone, because the event has no parameters.
    EXPECT_EQ(std::string(Manager::kServiceFailedLine) + "down", UTF8(m_Manager->lastMessage));
}

TEST_F(PluginCallbackTests, AFinishIsCountedWithItsFileSizeAndTimeOnlyForARecordedStart)
{
    DataFile("a.pak", 300);
    DataFile("b.pak", 45);
    // The realtime set here is the clock the manager reads: "a" starts at 2.0 and finishes at 5.5,
    // which gives the 3.5 seconds expected below.
    Answers().realtime = 2.0f;
    m_Manager->OnTransferStarted(Text("a"));
    // A start time of 0.0 counts as no recorded start, so this transfer adds to the count and the
    // bytes but not to the seconds.
    Answers().realtime = 0.0f;
    m_Manager->OnTransferStarted(Text("zero"));
    Answers().realtime = 5.5f;
    // The empty part between the two bars is dropped, which leaves the two parts a finish needs.
    m_Manager->OnTransferFinished(Text("a||a.pak"));
    EXPECT_EQ(std::string(Manager::kFinishedLine) + "a||a.pak", UTF8(m_Manager->lastMessage));
    m_Manager->OnTransferFinished(Text("zero|b.pak"));
    // With no entry for this id the finish still counts, and b.pak adds its 45 bytes a second
    // time.
    m_Manager->OnTransferFinished(Text("unknown|b.pak"));
    // The file does not exist, so the event is raised but the count stays at 3.
    m_Manager->OnTransferFinished(Text("c|missing.pak"));
    EXPECT_EQ(3, m_Manager->finishedCount);
    EXPECT_FLOAT_EQ(3.5f, m_Manager->finishedSeconds) << "the start at 0.0 s adds nothing";
    EXPECT_EQ(300 + 45 + 45, m_Manager->finishedBytes);
    EXPECT_EQ(0, m_Manager->transfers->_count);
    EXPECT_EQ((std::vector<std::string>{"started a", "started zero", "finished a", "finished zero", "finished unknown",
                  "finished c"}),
        TransferEventProbe::heard);
}

TEST_F(PluginCallbackTests, WrongPartCountsAreLoggedAndOtherwiseIgnored)
{
    // Plain functions rather than member pointers: in the address and
    // undefined-behaviour sanitizer build, the member-pointer call through
    // this table took a wrong fixture address.
    using Handler = void (*)(Manager&, covane::String*);
    const Handler finished = [](Manager& manager, covane::String* text) { manager.OnTransferFinished(text); };
    const Handler failed = [](Manager& manager, covane::String* text) { manager.OnTransferFailed(text); };
    const Handler progress = [](Manager& manager, covane::String* text) { manager.OnTransferProgress(text); };
    // A finish and a progress message need two parts and a failure needs three. Empty parts do not
    // count, so "a|" has one part and is rejected.
    const struct
    {
        Handler handler;
        const char* message;
        const char* line;
    } rows[] = {
        {finished, "a|b|c", Manager::kWrongCountLine},
        {finished, "a|", Manager::kWrongCountLine},
        {failed, "a|reason", Manager::kWrongCountLine},
        {failed, "a|b|1|2", Manager::kWrongCountLine},
        {progress, "a", Manager::kProgressWrongCountLine},
        {progress, "", Manager::kProgressWrongCountLine},
    };
    for (const auto& row : rows)
    {
        row.handler(*m_Manager, Text(row.message));
        EXPECT_EQ(std::string(row.line) + row.message, UTF8(m_Manager->lastMessage));
    }
    // A rejected message raises no event and touches neither the totals nor the entries.
    EXPECT_TRUE(TransferEventProbe::heard.empty());
    EXPECT_EQ(0, m_Manager->finishedCount);
    EXPECT_EQ(0, m_Manager->transfers->_count);
}

TEST_F(PluginCallbackTests, AFailureCarriesItsCodeAndACodeThatIsNoNumberChangesNothing)
{
    // Progress for an unknown id creates its entry, which gives the failure below something to
    // remove.
    m_Manager->OnTransferProgress(Text("a|10%"));
    // Spaces around the code are accepted: " -7 " reaches the handler as the number -7.
    m_Manager->OnTransferFailed(Text("a|disk full| -7 "));
    EXPECT_EQ("PluginCallbackManager: transfer a failed: disk full (code -7)", UTF8(m_Manager->lastMessage));
    EXPECT_EQ(0, m_Manager->transfers->_count);
    m_Manager->OnTransferProgress(Text("b|1%"));
    const std::string before = UTF8(m_Manager->lastMessage);
    // The code is parsed before anything is changed, so a raise leaves the log line, the entry and
    // the event list as they were. 99999999999 is a number but exceeds the int32 maximum of
    // 2147483647, hence the different exception.
    EXPECT_EQ("FormatException", RaisedClass([&] { m_Manager->OnTransferFailed(Text("b|bad|x")); }));
    EXPECT_EQ("OverflowException", RaisedClass([&] { m_Manager->OnTransferFailed(Text("b|bad|99999999999")); }));
    EXPECT_EQ(before, UTF8(m_Manager->lastMessage));
    EXPECT_EQ(1, m_Manager->transfers->_count) << "the entry stays";
    // A stop removes the entry like a failure does, and does not count as a finish.
    m_Manager->OnTransferStopped(Text("b"));
    EXPECT_EQ(0, m_Manager->transfers->_count);
    EXPECT_EQ(0, m_Manager->finishedCount);
    EXPECT_EQ((std::vector<std::string>{"progress a 10%", "failed a disk full -7", "progress b 1%", "stopped b"}),
        TransferEventProbe::heard);
}

TEST_F(PluginCallbackTests, ANewEntryTakesThePlaceholderAndTheNextProgressItsDetail)
{
    Answers().realtime = 4.0f;
    // The first progress creates the entry with the placeholder as its detail and the current time
    // as its start. The text "first" is not stored; from the second message on, the detail is
    // taken over.
    m_Manager->OnTransferProgress(Text("p|first"));
    // Looks the entry up anew and returns a copy, so it has to be called again after each message
    // to see the change.
    auto entry = [&] {
        covane::String* key = Text("p");
        const int32_t index = covane::DictionaryFind(m_Manager->transfers, &key);
        EXPECT_GE(index, 0);
        // The values lie inline in the array as TransferInfo structs, not as object pointers, so
        // the index steps over whole structs.
        return reinterpret_cast<Manager::TransferInfo*>(covane::ArrayElements(m_Manager->transfers->_values))[index];
    };
    EXPECT_EQ(Manager::kPlaceholder, UTF8(entry().detail));
    EXPECT_FLOAT_EQ(4.0f, entry().startTime);
    Answers().realtime = 9.0f;
    m_Manager->OnTransferProgress(Text("p|second"));
    EXPECT_EQ("second", UTF8(entry().detail));
    EXPECT_FLOAT_EQ(4.0f, entry().startTime) << "the start stays";
}

TEST_F(PluginCallbackTests, AFileNameOutsideTheDataFolderCountsAsNoFile)
{
    DataFile("inside.pak", 10);
    m_Manager->OnTransferStarted(Text("id"));
    // An absolute path, a direct climb, a climb hidden behind a folder and the bare parent. In
    // "a/../../x" one step goes down and two go up, which ends one level above the data folder.
    for (const char* message : {"id|/etc/passwd", "id|../x", "id|a/../../x", "id|.."})
    {
        LogCapture log;
        m_Manager->OnTransferFinished(Text(message));
        EXPECT_EQ(std::string(Manager::kUnsafeNameLine) + message, UTF8(m_Manager->lastMessage));
        EXPECT_EQ(0, m_Manager->finishedCount) << message;
        EXPECT_EQ(0, m_Manager->finishedBytes) << message;
    }
    EXPECT_EQ(1, m_Manager->transfers->_count) << "the transfer is not finished";
    // One start and four finishes. Listeners hear a finish even when the manager does not count it
    // and keeps the entry.
    EXPECT_EQ(5u, TransferEventProbe::heard.size()) << "the event is still raised";
    EXPECT_EQ("finished id", TransferEventProbe::heard.back());
    m_Manager->OnTransferFinished(Text("id|./inside.pak"));
    EXPECT_EQ(10, m_Manager->finishedBytes) << "a name inside the folder still counts";
}

TEST_F(PluginCallbackTests, HandlersRunInTheOrderAddedAndARemovedOneNoMore)
{
    auto* first = ProbeHandler<Manager::EventHandler3>("Stopped", 1);
    // Bound to the Started function although it listens to the stop event, so that the list shows
    // which of the two handlers ran.
    auto* second = ProbeHandler<Manager::EventHandler3>("Started", 1);
    // Drops the handler SetUp has added, which would otherwise write "stopped s" once more.
    Manager::TransferStopped = nullptr;
    Manager::add_TransferStopped(first);
    Manager::add_TransferStopped(second);
    m_Manager->OnTransferStopped(Text("s"));
    EXPECT_EQ((std::vector<std::string>{"stopped s", "started s"}), TransferEventProbe::heard);
    Manager::remove_TransferStopped(first);
    Manager::remove_TransferStopped(second);
    // Removing the last handler leaves the event null, and the next stop message must cope with
    // that: the list stays at two lines.
    EXPECT_EQ(nullptr, Manager::TransferStopped);
    m_Manager->OnTransferStopped(Text("t"));
    EXPECT_EQ(2u, TransferEventProbe::heard.size());
}
}
}
