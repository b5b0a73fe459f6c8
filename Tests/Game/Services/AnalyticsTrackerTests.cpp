/*
 * Drives AnalyticsTracker through its static Log calls and reads back what reached the publisher's
 * queue, so that event contents, order and gating are pinned together. The tracker's state is
 * static and carries from call to call: value and game events are dropped until a launch or button
 * event has gone through. While the run is running and not finished, accepted events wait in the
 * tracker's own queue, and a flush or the next event after the run sends them. The last tests feed
 * button titles to the alert receiver and watch which link is opened.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/NativeAlert.h"
#include "Game/UIKit/Localization.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace services
{
namespace
{


// Gives the tests one profile with known numbers and a run whose flags they set by hand. The flags
// decide whether an event is sent at once or waits, so a test changes them between calls, not only
// at its start.
class AnalyticsTrackerTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The run's state only: its loop stays off.
        m_Run = AddComponent<RunController>("Run", "RunController", false);
        m_Profile = AddComponent<ProfileStore>("Profile", "ProfileStore");
        m_Profile->analyticsTag = Text("tag-7");
        ProfileRecord* record = m_Profile->GetOrCreateProfile(1);
        // These two numbers come back as text in the launch event: 120 behind the coins prefix and
        // 4 as the profile level. Changing them here means changing the expected texts too.
        record->coins = 120;
        record->bestScore = 4;
        m_Profile->SetObjectiveProgress(1, 0, 100.0f, true);
        m_Profile->SetObjectiveProgress(1, 5, 100.0f, true);
        // Without this the helper drops events with an error instead of queuing them for the
        // publisher, and the tests that count sent events would see none.
        AnalyticsHelper::MarkReady();
    }

    static std::vector<QueuedPublisherEvent> Sent() { return QueuedPublisherEvents(); }
    // Keeps the order in which the parameters were sent, so comparing the result with a list
    // checks the order as well as the set of keys.
    static std::vector<std::string> Keys(const QueuedPublisherEvent& call)
    {
        std::vector<std::string> keys;
        for (const auto& entry : call.context)
            keys.push_back(entry.first);
        return keys;
    }
    // A key that was not sent gives "<missing>", which differs from a key sent with an empty
    // value. The check on the reserved key depends on that difference.
    static std::string Value(const QueuedPublisherEvent& call, const char* key)
    {
        for (const auto& entry : call.context)
            if (entry.first == key)
                return entry.second;
        return "<missing>";
    }

    RunController* m_Run = nullptr;
    ProfileStore* m_Profile = nullptr;
};

using T = AnalyticsTracker;

TEST_F(AnalyticsTrackerTests, EachKindSendsItsParametersInOrder)
{
    // The coins call sends the launch event. It has to come before the value and game calls, which
    // would otherwise be dropped and shift the indices below.
    T::LogCoinsEvent();
    T::LogButtonEvent(Text("Play"), Text(""));
    T::LogValueEvent(-30, Text("Magnet"), Text("store"), Text("powerups"), 90);
    // An empty third and a null fourth text both leave their keys out, so this event has two
    // screen keys and the next has four. The button event differs: its empty detail is still sent
    // under its key.
    T::LogScreenEvent(Text("menu"), Text("store"), Text(""), nullptr);
    T::LogScreenEvent(Text("menu"), Text("store"), Text("items"), Text("magnet"));
    T::LogGameEvent(Text("run"), Text("start"), Text("level"), Text("1"));
    // The text passed in becomes the event name itself, with only the tag and the player id as
    // parameters.
    T::LogMenuEvent(Text("menu_open"));
    const std::vector<QueuedPublisherEvent> sent = Sent();
    // Row i describes the i-th call above, so a call added or moved there needs the same change
    // here.
    const struct
    {
        const char* name;
        std::vector<std::string> keys;
    } expected[] = {
        {T::EventLaunch, {T::KeyTag, T::KeyPlayerId, T::KeyReservedA, T::KeyReservedB, T::KeyObjectiveLevel, T::KeyCoins,
                             T::KeyReservedC, T::KeyProfileLevel}},
        {T::EventButton, {T::KeyTag, T::KeyPlayerId, T::KeyButton, T::KeyButtonDetail}},
        {T::EventValue, {T::KeyTag, T::KeyPlayerId, T::KeyKind, T::KeyAmount, T::KeyName, T::KeyLabel, T::KeyReservedD,
                            T::KeyCategory, T::KeyBalance, T::KeyObjectiveLevel}},
        {T::EventScreen, {T::KeyPlayerId, T::KeyScreenFirst, T::KeyScreenSecond}},
        {T::EventScreen, {T::KeyPlayerId, T::KeyScreenFirst, T::KeyScreenSecond, T::KeyScreenThird, T::KeyScreenFourth}},
        {T::EventGame, {T::KeyTag, T::KeyPlayerId, T::KeyCategory, T::KeyAction, T::KeyName, T::KeyValue,
                           T::KeyObjectiveLevel, T::KeyReservedE}},
        {"menu_open", {T::KeyTag, T::KeyPlayerId}},
    };
    // Has to stop the test on a mismatch: the loop runs over the sent events and would read past
    // the end of the expected rows if more had been sent.
    ASSERT_EQ(std::size(expected), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(expected[i].name, sent[i].method) << i;
        EXPECT_EQ(expected[i].keys, Keys(sent[i])) << expected[i].name;
    }
    EXPECT_EQ("tag-7", Value(sent[0], T::KeyTag));
    // The fixture sets no local player id, so the default text is expected.
    EXPECT_EQ(T::TextDefaultPlayerId, Value(sent[0], T::KeyPlayerId));
    EXPECT_EQ("12", Value(sent[0], T::KeyObjectiveLevel));
    EXPECT_EQ(std::string(T::TextCoinsPrefix) + "120", Value(sent[0], T::KeyCoins));
    EXPECT_EQ("4", Value(sent[0], T::KeyProfileLevel));
    EXPECT_EQ("", Value(sent[0], T::KeyReservedA));
    EXPECT_EQ("-30", Value(sent[2], T::KeyAmount));
    EXPECT_EQ("90", Value(sent[2], T::KeyBalance));
    EXPECT_EQ(T::TextValueKind, Value(sent[2], T::KeyKind));
    EXPECT_EQ("level", Value(sent[5], T::KeyName));
}

// Two parameters with the same key make the send raise an argument error, so equal key texts
// within one event would lose that event. A new key constant must be added to this list by hand to
// be covered.
TEST_F(AnalyticsTrackerTests, TheKeyTextsAreDistinct)
{
    const std::vector<std::string> keys = {T::KeyTag, T::KeyPlayerId, T::KeyObjectiveLevel, T::KeyCoins, T::KeyProfileLevel,
        T::KeyButton, T::KeyButtonDetail, T::KeyKind, T::KeyAmount, T::KeyName, T::KeyLabel, T::KeyCategory, T::KeyBalance,
        T::KeyAction, T::KeyValue, T::KeyScreenFirst, T::KeyScreenSecond, T::KeyScreenThird, T::KeyScreenFourth,
        T::KeyReservedA, T::KeyReservedB, T::KeyReservedC, T::KeyReservedD, T::KeyReservedE};
    // Starting j after i compares each pair once and no key with itself; the 24 keys make 276
    // pairs.
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(keys[i], keys[j]);
}

TEST_F(AnalyticsTrackerTests, TheGameServicePlayerIsUsedWhenThereIsOne)
{
    m_Run->localPlayerId = Text("G:1234");
    EXPECT_EQ("G:1234", UTF8(T::GetPlayerId()));
    // An empty id counts as no player, so the answer falls back to the default text.
    m_Run->localPlayerId = Text("");
    EXPECT_EQ(T::TextDefaultPlayerId, UTF8(T::GetPlayerId()));
}

// The early calls are dropped rather than kept for later: the final count is 2, the button event
// and the one value event after it, not 4.
TEST_F(AnalyticsTrackerTests, ValueAndGameEventsWaitForALaunchOrButtonEvent)
{
    T::LogValueEvent(1, Text("a"), Text("b"), Text("c"), 2);
    T::LogGameEvent(Text("a"), Text("b"), Text("c"), Text("d"));
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
    EXPECT_TRUE(T::ShouldLogLaunch());
    T::LogButtonEvent(Text("Play"), Text(""));
    // A button first: the launch event is not logged for the rest of the process.
    EXPECT_FALSE(T::ShouldLogLaunch());
    T::LogValueEvent(1, Text("a"), Text("b"), Text("c"), 2);
    EXPECT_EQ(2u, QueuedPublisherEvents().size());
}

// Walks through the three conditions in turn: an unfinished run blocks the launch event, a
// finished one allows it although the running flag is still set, and once logged it is not due
// again.
TEST_F(AnalyticsTrackerTests, TheLaunchIsNotLoggedDuringARun)
{
    m_Run->running = true;
    EXPECT_FALSE(T::ShouldLogLaunch());
    m_Run->finished = true;
    EXPECT_TRUE(T::ShouldLogLaunch());
    T::LogCoinsEvent();
    EXPECT_FALSE(T::ShouldLogLaunch());
}

TEST_F(AnalyticsTrackerTests, TheStoreLogsItsCoinsOnlyWhileLoggingIsOn)
{
    // During a run logging is off: nothing is sent.
    m_Run->running = true;
    // SetEnabled returns the state it arrives at, so the call is both the step that precedes the
    // store's logging and the check of its outcome.
    EXPECT_FALSE(T::SetEnabled());
    ProfileStore::LogCoinsIfEnabled();
    EXPECT_EQ(0u, Sent().size());
    // Between runs the coins event goes out once; after it analytics counts as
    // switched off, so a second call sends nothing.
    m_Run->finished = true;
    EXPECT_TRUE(T::SetEnabled());
    ProfileStore::LogCoinsIfEnabled();
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ(T::EventLaunch, Sent()[0].method);
    EXPECT_EQ(std::string(T::TextCoinsPrefix) + "120", Value(Sent()[0], T::KeyCoins));
    EXPECT_FALSE(T::SetEnabled());
    ProfileStore::LogCoinsIfEnabled();
    EXPECT_EQ(1u, Sent().size());
}

// Coins and button events give up quietly without a store, and the button press then does not
// count as the first event, so the launch is still due. A menu event has no such guard and raises.
TEST_F(AnalyticsTrackerTests, WithoutAProfileStoreNothingIsSentAndMenuEventsRaise)
{
    ProfileStore::Instance = nullptr;
    T::LogCoinsEvent();
    T::LogButtonEvent(Text("Play"), Text(""));
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
    EXPECT_TRUE(T::ShouldLogLaunch());
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { T::LogMenuEvent(Text("menu")); }).className);
}

TEST_F(AnalyticsTrackerTests, DuringARunFiftyGameEventsWaitAndTheRestAreDropped)
{
    // The button event opens the gate for game events while nothing holds it back. Marking it as
    // seen takes it out of the later counts, which then start from zero.
    T::LogButtonEvent(Text("Play"), Text(""));
    MarkPublisherEventsSeen();
    m_Run->running = true;
    // Values 0 to 49 fill the queue and 50 to 54 find it full, so the newest events are lost and
    // the oldest are kept.
    for (int i = 0; i < 55; ++i)
        T::LogGameEvent(Text("run"), Text("step"), Text("n"), Text(std::to_string(i).c_str()));
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
    EXPECT_EQ(50, T::Queue()->_size);
    // The run is still on here: an explicit flush sends what waits without looking at the run's
    // state.
    T::Flush();
    const std::vector<QueuedPublisherEvent> sent = Sent();
    ASSERT_EQ(50u, sent.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(std::to_string(i), Value(sent[static_cast<size_t>(i)], T::KeyValue));
    EXPECT_EQ(0, T::Queue()->_size);
}

// Events "a" and "pause_menu" wait during the run. Logging "b" after it first empties the queue,
// so the publisher gets them in the order a, pause_menu, b. Menu events wait in the same queue as
// game events.
TEST_F(AnalyticsTrackerTests, OutsideARunQueuedEventsGoOutBeforeTheNewOne)
{
    T::LogButtonEvent(Text("Play"), Text(""));
    MarkPublisherEventsSeen();
    m_Run->running = true;
    T::LogGameEvent(Text("run"), Text("a"), Text(""), Text("1"));
    T::LogMenuEvent(Text("pause_menu"));
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
    m_Run->finished = true;
    T::LogGameEvent(Text("run"), Text("b"), Text(""), Text("2"));
    const std::vector<QueuedPublisherEvent> sent = Sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("a", Value(sent[0], T::KeyAction));
    EXPECT_EQ("pause_menu", sent[1].method);
    EXPECT_EQ("b", Value(sent[2], T::KeyAction));
}

// The run controller is needed before the entry is added, so the error leaves the queue empty
// rather than holding a half-accepted event.
TEST_F(AnalyticsTrackerTests, WithoutARunControllerEnqueueRaisesAndNothingIsQueued)
{
    T::LogButtonEvent(Text("Play"), Text(""));
    RunController::Instance = nullptr;
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { T::Enqueue(Text("x"), nullptr); }).className);
    EXPECT_EQ(0, T::Queue()->_size);
}

// An entry whose sending raises is dropped, the error goes on, and the
// entries after it wait: none goes out twice.
TEST_F(AnalyticsTrackerTests, AFailingEntryIsDroppedAndTheOthersGoOutOnce)
{
    // An unfinished run keeps Enqueue from sending, so that all three entries are waiting when the
    // flush begins.
    m_Run->running = true;
    auto* good = static_cast<ParameterList*>(
        covane::ListNew(covane::ClassFromFullName(ParameterList::kScriptTypeName)));
    auto* repeated = static_cast<ParameterList*>(
        covane::ListNew(covane::ClassFromFullName(ParameterList::kScriptTypeName)));
    // Two parameters under one key make this list fail when it is sent, not when it is queued.
    for (int i = 0; i < 2; ++i)
    {
        AnalyticsParameter* parameter = AnalyticsParameter::New(Text("same"), Text("x"));
        covane::ListAdd(repeated, &parameter);
    }
    T::Enqueue(Text("A"), good);
    T::Enqueue(Text("bad"), repeated);
    T::Enqueue(Text("C"), good);
    // The flush sends A, takes out the bad entry, raises and stops, which leaves only C. The
    // second flush therefore sends C without repeating A.
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { T::Flush(); }).className);
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ("A", Sent()[0].method);
    ASSERT_EQ(1, T::Queue()->_size);
    T::Flush();
    ASSERT_EQ(2u, Sent().size());
    EXPECT_EQ("C", Sent()[1].method);
    EXPECT_EQ(0, T::Queue()->_size);
}

TEST_F(AnalyticsTrackerTests, BeforeTheHelperStartedEventsAreDroppedWithAnError)
{
    AnalyticsHelper::ready = false;
    // Has to exist before the call so that the error is captured.
    LogCapture log;
    T::LogButtonEvent(Text("Play"), Text(""));
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
    EXPECT_TRUE(log.Contains(AnalyticsHelper::TextHelperNotReady));
    // The component's start makes it ready.
    AddComponent<AnalyticsHelper>("Helper", "AnalyticsHelper");
    RunFrames(1);
    EXPECT_TRUE(AnalyticsHelper::ready);
}

// Calls the helper directly, past the tracker's queue. The first "k" is valid by itself, yet
// nothing is queued: an event goes out whole or not at all.
TEST_F(AnalyticsTrackerTests, ARepeatedKeyRaisesTheArgumentError)
{
    auto* parameters = static_cast<ParameterList*>(
        covane::ListNew(covane::ClassFromFullName(ParameterList::kScriptTypeName)));
    for (const char* key : {"k", "k"})
    {
        AnalyticsParameter* parameter = AnalyticsParameter::New(Text(key), Text("v"));
        covane::ListAdd(parameters, &parameter);
    }
    EXPECT_EQ("System.ArgumentException",
        RaisedBy([&] { AnalyticsHelper::SendToPublisher(Text("e"), parameters); }).className);
    EXPECT_EQ(0u, QueuedPublisherEvents().size());
}

// Buttons are told apart by their localised titles, so the answers in these tests must use the
// texts set here, "Open" and "Stay", and not the keys.
class LinkAlertTests : public AnalyticsTrackerTests
{
public:
    void SetUp() override
    {
        AnalyticsTrackerTests::SetUp();
        Localization* texts = Localization::get_Instance();
        texts->Set(Text(T::LinkAlertTitle), Text("Leave the game?"));
        texts->Set(Text(T::LinkAlertMessage), Text("The link opens in the browser."));
        texts->Set(Text(T::LinkAlertCancel), Text("Stay"));
        texts->Set(Text(T::LinkAlertConfirm), Text("Open"));
    }
};

TEST_F(LinkAlertTests, ConfirmingOpensTheLinkOnce)
{
    T::OpenLinkWithAlert(Text("https://example.com/more"));
    ASSERT_EQ(1u, UIAlertView::GetShownAlerts().size());
    const UIAlertView& alert = UIAlertView::GetShownAlerts()[0];
    EXPECT_EQ("Leave the game?", alert.GetTitle());
    EXPECT_EQ((std::vector<std::string>{"Open", "Stay"}), alert.GetButtons());
    // The platform's answer, as the message queue delivers it.
    NativeAlert::s_Receiver->OnAlertButton(Text("Open"));
    EXPECT_EQ(std::vector<std::string>{"https://example.com/more"}, UIApplication::Shared().GetOpenedURLs());
    // Opening the link also clears the stored address, unlike cancelling, which leaves it in
    // place.
    EXPECT_EQ(nullptr, T::pendingLinkUrl);
    // Unsubscribed: a later answer opens nothing.
    NativeAlert::s_Receiver->OnAlertButton(Text("Open"));
    EXPECT_EQ(1u, UIApplication::Shared().GetOpenedURLs().size());
}

TEST_F(LinkAlertTests, CancellingOpensNothingAndKeepsTheLink)
{
    T::OpenLinkWithAlert(Text("https://example.com/more"));
    NativeAlert::s_Receiver->OnAlertButton(Text("Stay"));
    EXPECT_TRUE(UIApplication::Shared().GetOpenedURLs().empty());
    // A stored address is therefore no sign that an alert is still open; the next call replaces
    // the link and shows its own alert.
    EXPECT_EQ("https://example.com/more", UTF8(T::pendingLinkUrl));
    // A title that only differs by case is another button.
    T::OpenLinkWithAlert(Text("https://example.com/other"));
    NativeAlert::s_Receiver->OnAlertButton(Text("open"));
    EXPECT_TRUE(UIApplication::Shared().GetOpenedURLs().empty());
}

// Pressing a button only queues one message, and the receiver hears of it on delivery. The count
// is compared with the one taken before the press, because the queue may already hold other
// messages.
TEST_F(LinkAlertTests, ThePressedButtonComesBackThroughTheMessageQueue)
{
    T::OpenLinkWithAlert(Text("https://example.com/more"));
    ASSERT_EQ(1u, UIAlertView::GetPendingCount());
    const size_t queued = GetPluginMessageQueue().GetQueuedCount();
    EXPECT_TRUE(UIAlertView::PressPending("Open"));
    EXPECT_EQ(0u, UIAlertView::GetPendingCount());
    EXPECT_EQ(queued + 1, GetPluginMessageQueue().GetQueuedCount());
    GetPluginMessageQueue().Deliver();
}
}
}
