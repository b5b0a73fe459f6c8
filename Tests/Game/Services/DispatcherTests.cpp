/*
 * Checks how CommonEventDispatcher hands numbered events to its listeners and when RealtimeTimer
 * counts an interval as passed. The listener class defined here is registered with the script
 * runtime under the listener interface, and it writes each call as "id:event:argument" into a
 * static list that tests compare whole, order included. That list and the optional hook run from
 * inside a call are shared by the tests, so SetUp clears both. Game time, real time and
 * reachability are set through Answers() before a frame runs or a timer is asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/GameAssembly.h"
#include "Game/Services/CommonEventDispatcher.h"
#include "Game/Services/RealtimeTimer.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/RaisedScriptException.h"

// A listener of the tests' own: records what it hears, and may change the
// dispatcher's lists while it is called.
struct RecordingListener : covane::Object
{
    static constexpr const char* kScriptTypeName = "RecordingListener";
    int32_t id;

    void HandleEvent(int32_t eventNumber, covane::Object* argument);

    static inline std::vector<std::string> heard;
    // Called from HandleEvent when set.
    static inline void (*onEvent)(RecordingListener* self) = nullptr;
};

void RecordingListener::HandleEvent(int32_t eventNumber, covane::Object* argument)
{
    std::string text = std::to_string(id) + ":" + std::to_string(eventNumber) + ":";
    // The null test comes first because the next branch reads the object's class. A boxed bool is
    // unboxed to its value, so event 0 with true heard by listener 1 gives "1:0:true".
    if (argument == nullptr)
        text += "null";
    else if (argument->m_Class == covane::ClassFromFullName("System.Boolean"))
        text += *static_cast<bool*>(covane::UnboxValue(argument)) ? "true" : "false";
    else
        text += "object";
    heard.push_back(text);
    // The call is recorded before the hook runs, so a hook that makes the dispatch fail still
    // leaves this entry in the list.
    if (onEvent != nullptr)
        onEvent(this);
}

namespace
{
using namespace covane;
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(RecordingListener, HandleEvent, kMethodPublic | kMethodVirtual),
};
// The size given here must be that of the struct, because Listener() makes the object through the
// runtime and then writes its id field.
constexpr ClassDef kListenerClass = WithInterfaces(WithMethods(DeclareClass("Game.dll", "", "RecordingListener",
    "System.Object", kTypePublic, sizeof(RecordingListener)), kListenerMethods), "ICommonEventListener");
COVANE_REGISTER_CLASS(RecordingListenerClass, kListenerClass)
}

namespace services
{
namespace
{
class DispatcherTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        RecordingListener::heard.clear();
        RecordingListener::onEvent = nullptr;
    }

    static RecordingListener* Listener(int32_t id)
    {
        auto* listener = static_cast<RecordingListener*>(covane::NewObject(covane::ClassFromFullName("RecordingListener")));
        listener->id = id;
        return listener;
    }
};

TEST_F(DispatcherTests, AnEqualListenerIsKeptOnceAndRemovalAnswersWhetherItWasThere)
{
    CommonEventDispatcher* dispatcher = CommonEventDispatcher::get_Instance();
    RecordingListener* first = Listener(1);
    RecordingListener* second = Listener(2);
    EXPECT_TRUE(dispatcher->AddListener(1, first));
    // Adding the same listener again also answers true, so the return value does not tell whether
    // the list grew; the dispatch below shows that it was kept once.
    EXPECT_TRUE(dispatcher->AddListener(1, first));
    EXPECT_TRUE(dispatcher->AddListener(1, second));
    EXPECT_FALSE(dispatcher->RemoveListener(1, Listener(3)));
    EXPECT_FALSE(dispatcher->RemoveListener(7, first));
    dispatcher->Dispatch(1, nullptr);
    EXPECT_EQ((std::vector<std::string>{"1:1:null", "2:1:null"}), RecordingListener::heard);

    EXPECT_TRUE(dispatcher->RemoveListener(1, first));
    EXPECT_FALSE(dispatcher->RemoveListener(1, first));
    RecordingListener::heard.clear();
    dispatcher->Dispatch(1, nullptr);
    EXPECT_EQ((std::vector<std::string>{"2:1:null"}), RecordingListener::heard);
}

TEST_F(DispatcherTests, AnEventNobodyListensToDoesNothing)
{
    CommonEventDispatcher* dispatcher = CommonEventDispatcher::get_Instance();
    dispatcher->AddListener(1, Listener(1));
    dispatcher->Dispatch(5, nullptr);
    EXPECT_TRUE(RecordingListener::heard.empty());
}

TEST_F(DispatcherTests, InstanceFindsTheSceneDispatcherElseMakesASurvivingOne)
{
    auto* placed = AddComponent<CommonEventDispatcher>("Placed", "CommonEventDispatcher");
    // Clears the cached pointer in case adding the component set it, so the first call has to find
    // the placed component instead of answering from the cache.
    CommonEventDispatcher::instance = nullptr;
    EXPECT_EQ(placed, CommonEventDispatcher::get_Instance());
    EXPECT_EQ(placed, CommonEventDispatcher::get_Instance());
}

TEST_F(DispatcherTests, MadeWhenNoneIsThereOnAnObjectOfItsName)
{
    CommonEventDispatcher* made = CommonEventDispatcher::get_Instance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(CommonEventDispatcher::TextDispatcherObjectName, UTF8(made->get_gameObject()->get_name()));
    EXPECT_EQ(made, CommonEventDispatcher::get_Instance());
}

TEST_F(DispatcherTests, AListenerChangingTheListEndsTheDispatchWithTheListModifiedError)
{
    CommonEventDispatcher* dispatcher = CommonEventDispatcher::get_Instance();
    dispatcher->AddListener(1, Listener(1));
    dispatcher->AddListener(1, Listener(2));
    // The hook adds to the list of event 1 while that event is being delivered. Listener 1 is
    // recorded, then moving on to listener 2 raises, so 2 is not heard.
    RecordingListener::onEvent = [](RecordingListener*) {
        CommonEventDispatcher::get_Instance()->AddListener(1, Listener(9));
    };
    const Raised raised = RaisedBy([&] { dispatcher->Dispatch(1, nullptr); });
    EXPECT_EQ("System.InvalidOperationException", raised.className);
    EXPECT_EQ((std::vector<std::string>{"1:1:null"}), RecordingListener::heard);
}

// Unreachable: every listener of event 0 hears true at start and then each
// time more than five seconds of game time have passed.
TEST_F(DispatcherTests, ConnectivityIsBroadcastAtStartAndEveryFiveSecondsOfGameTime)
{
    Answers().reachability = 0;
    Answers().time = 10.0f;
    auto* dispatcher = AddComponent<CommonEventDispatcher>("Events", "CommonEventDispatcher");
    dispatcher->AddListener(CommonEventDispatcher::kConnectivityEvent, Listener(1));
    RunFrames(1);
    EXPECT_EQ((std::vector<std::string>{"1:0:true"}), RecordingListener::heard);
    // 15.0 is exactly five seconds after 10.0, and only more than five counts, so nothing is sent.
    Answers().time = 15.0f;
    RunFrames(1);
    EXPECT_EQ(1u, RecordingListener::heard.size());
    // Now 5.5 seconds have passed since the first broadcast, and reachability 2 turns the argument
    // to false.
    Answers().time = 15.5f;
    Answers().reachability = 2;
    RunFrames(1);
    EXPECT_EQ((std::vector<std::string>{"1:0:true", "1:0:false"}), RecordingListener::heard);
    RunFrames(3);
    EXPECT_EQ(2u, RecordingListener::heard.size());
}

TEST_F(DispatcherTests, RealtimeTimerRows)
{
    RealtimeTimer* timer = RealtimeTimer::New(1.0f);
    EXPECT_EQ(1.0f, timer->interval);
    EXPECT_EQ(0.001f, timer->minimumStep);
    // The clock is set before Restart, which takes its current value as the start of the interval.
    Answers().realtime = 50.0f;
    timer->Restart();
    const struct
    {
        float now;
        bool expected;
    } rows[] = {
        {50.0f, false},      // right after the restart
        {50.0005f, false},   // below the minimum step
        {50.9f, false},      // within the interval
        {51.0f, true},       // one interval: true, and restarted
        {51.5f, false},
        {52.1f, true},
        {40.0f, false},      // the clock went back
    };
    // The rows share one timer, so their order matters: 51.0 restarts it, 51.5 is then only 0.5
    // seconds in, and 52.1 is 1.1 seconds in and restarts it again.
    for (const auto& row : rows)
    {
        Answers().realtime = row.now;
        EXPECT_EQ(row.expected, timer->Elapsed()) << row.now;
    }
}

TEST_F(DispatcherTests, ATimerWithAnIntervalBelowTheMinimumStepStillNeedsTheStep)
{
    RealtimeTimer* timer = RealtimeTimer::New(0.0f);
    Answers().realtime = 5.0f;
    timer->Restart();
    // With an interval of 0 the minimum step of 0.001 decides: 0.0004 seconds is too little, 0.002
    // is enough.
    Answers().realtime = 5.0004f;
    EXPECT_FALSE(timer->Elapsed());
    Answers().realtime = 5.002f;
    EXPECT_TRUE(timer->Elapsed());
}
}
}
