/*
 * Checks that UIEventListener turns notifications sent by name into calls of attached handlers,
 * and that UIForwardEvents passes chosen notifications on to another object. A test attaches
 * ListenerLog's handlers, sends messages directly or plays touches over frames, and compares the
 * lines the handlers left in s_Calls. NotificationsOf gives a second view: what an object's own
 * receiver saw, whether or not a callback was attached. Rows pairs each notification with its
 * argument and expected line, and the listener and forwarding tests share it. s_Calls is shared by
 * all tests here, so SetUp empties it, and tests that send in several rounds empty it between
 * them.
 */
#include <string>
#include <vector>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIForwardEvents.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;
using KemraEngine::TouchPhase;
using KemraEngine::Vector2;

std::vector<std::string> s_Calls;

std::string NameOf(GameObject* go)
{
    return covane::StringToUTF8(go->get_name());
}

// The handlers a test attaches to listeners: each records "Handler(object,argument)".
struct ListenerLog : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestListenerLog";

    static void Add(const std::string& line) { s_Calls.push_back(line); }
    void First(GameObject* go) { Add("First(" + NameOf(go) + ")"); }
    void Second(GameObject* go) { Add("Second(" + NameOf(go) + ")"); }
    void Flag(GameObject* go, bool value) { Add("Flag(" + NameOf(go) + "," + (value ? "true" : "false") + ")"); }
    // std::to_string prints six decimals, so 0.25 is recorded as "0.250000"; the expected lines in
    // Rows are written that way.
    void Amount(GameObject* go, float value) { Add("Amount(" + NameOf(go) + "," + std::to_string(value) + ")"); }
    void Moved(GameObject* go, Vector2 delta)
    {
        Add("Moved(" + NameOf(go) + "," + std::to_string(delta.x) + "," + std::to_string(delta.y) + ")");
    }
    void Dropped(GameObject* go, GameObject* dropped) { Add("Dropped(" + NameOf(go) + "," + NameOf(dropped) + ")"); }
    void Typed(GameObject* go, covane::String* text) { Add("Typed(" + NameOf(go) + "," + covane::StringToUTF8(text) + ")"); }
};

using namespace covane;
// Handlers are attached by method name, so the names given to L::Handler must stand in this table.
constexpr MethodDef kLogMethods[] = {
    COVANE_METHOD(ListenerLog, First, kMethodPublic),
    COVANE_METHOD(ListenerLog, Second, kMethodPublic),
    COVANE_METHOD(ListenerLog, Flag, kMethodPublic),
    COVANE_METHOD(ListenerLog, Amount, kMethodPublic),
    COVANE_METHOD(ListenerLog, Moved, kMethodPublic),
    COVANE_METHOD(ListenerLog, Dropped, kMethodPublic),
    COVANE_METHOD(ListenerLog, Typed, kMethodPublic),
};
constexpr ClassDef kLog = WithMethods(DeclareClass("Game.dll", "", "UIKitTestListenerLog", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(ListenerLog)), kLogMethods);
COVANE_REGISTER_CLASS(ListenerLog, kLog)

using L = UIEventListener;

// Every callback of `listener` calls a handler of `log`.
void AttachAll(UIEventListener* listener, ListenerLog* log)
{
    // Add returns the combined callback, which has to be stored back. Several callbacks share a
    // handler (First for submit and click, Flag for hover, press and select), so a line alone does
    // not tell which callback ran; tests tell them apart by what they send.
    listener->onSubmit = L::Add(listener->onSubmit, L::Handler<L::VoidHandler>(log, "First"));
    listener->onClick = L::Add(listener->onClick, L::Handler<L::VoidHandler>(log, "First"));
    listener->onExtraClick = L::Add(listener->onExtraClick, L::Handler<L::VoidHandler>(log, "Second"));
    listener->onHover = L::Add(listener->onHover, L::Handler<L::BoolHandler>(log, "Flag"));
    listener->onPress = L::Add(listener->onPress, L::Handler<L::BoolHandler>(log, "Flag"));
    listener->onSelect = L::Add(listener->onSelect, L::Handler<L::BoolHandler>(log, "Flag"));
    listener->onScroll = L::Add(listener->onScroll, L::Handler<L::FloatHandler>(log, "Amount"));
    listener->onDrag = L::Add(listener->onDrag, L::Handler<L::VectorHandler>(log, "Moved"));
    listener->onDrop = L::Add(listener->onDrop, L::Handler<L::ObjectHandler>(log, "Dropped"));
    listener->onInput = L::Add(listener->onInput, L::Handler<L::StringHandler>(log, "Typed"));
}

void Send(GameObject* to, const char* name, covane::Object* argument)
{
    // ReceiverOptional lets a test send to an object where nothing handles the message without
    // that counting as an error.
    to->SendMessage(covane::StringNew(name), argument, KemraEngine::SendMessageOptions::ReceiverOptional);
}

std::string Joined(const std::vector<std::string>& lines)
{
    // Ends each line with a line break, so a failed comparison shows the whole sequence of calls,
    // not just a differing element.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Base for the listener and forwarding tests: one log component on an object of its own, so
// messages sent to a button reach the log through attached callbacks, and one object to serve as
// the dropped argument.
class EventListenerTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        s_Calls.clear();
        m_Log = MakeWith<ListenerLog>("Log");
        m_Dropped = MakeObject("Dropped");
    }

    // The ten notifications, each with its argument, and the handler line
    // it gives on an object named `name` with AttachAll.
    struct Row
    {
        const char* notification;
        covane::Object* argument;
        std::string line;
    };
    // Boxes values and uses m_Dropped, so it can be called only after SetUp. The order of the rows
    // matters: EachFlagForwardsItsNotificationWithTheSameArgument matches its flags to them by
    // index.
    std::vector<Row> Rows(const std::string& name)
    {
        return {
            {"OnSubmit", nullptr, "First(" + name + ")"},
            {"OnClick", nullptr, "First(" + name + ")"},
            {"OnExtraClick", nullptr, "Second(" + name + ")"},
            {"OnHover", Game::Box(true), "Flag(" + name + ",true)"},
            {"OnPress", Game::Box(false), "Flag(" + name + ",false)"},
            {"OnSelect", Game::Box(true), "Flag(" + name + ",true)"},
            {"OnScroll", Game::Box(0.25f), "Amount(" + name + ",0.250000)"},
            {"OnDrag", Game::Box(Vector2(3.0f, -2.0f)), "Moved(" + name + ",3.000000,-2.000000)"},
            {"OnDrop", m_Dropped, "Dropped(" + name + ",Dropped)"},
            {"OnInput", covane::StringNew("ab"), "Typed(" + name + ",ab)"},
        };
    }

    ListenerLog* m_Log = nullptr;
    GameObject* m_Dropped = nullptr;
};

TEST_F(EventListenerTest, GetAddsOneListenerAndAnswersItAgain)
{
    GameObject* object = MakeObject("Button");
    UIEventListener* first = UIEventListener::Get(object);
    ASSERT_TRUE(Game::IsLive(first));
    // A second Get must return the same component; the count below shows that no further one was
    // added unnoticed.
    EXPECT_EQ(first, UIEventListener::Get(object));
    EXPECT_EQ(1u, covane::ArrayLength(object->GetComponents<UIEventListener>()));
    EXPECT_EQ(nullptr, first->onClick);
    EXPECT_EQ(nullptr, first->parameter);
}

TEST_F(EventListenerTest, EachNotificationCallsItsCallbackWithTheObjectAndTheArgument)
{
    GameObject* object = MakeObject("Button");
    AttachAll(UIEventListener::Get(object), m_Log);
    for (const Row& row : Rows("Button"))
    {
        // Emptied for each row, so a callback that ran for the wrong notification shows up as an
        // extra or different line.
        s_Calls.clear();
        Send(object, row.notification, row.argument);
        EXPECT_EQ(Joined({row.line}), Joined(s_Calls)) << row.notification;
    }
}

TEST_F(EventListenerTest, WithoutCallbacksNotificationsDoNothing)
{
    GameObject* object = MakeObject("Button");
    UIEventListener::Get(object);
    for (const Row& row : Rows("Button"))
        Send(object, row.notification, row.argument);
    EXPECT_TRUE(s_Calls.empty()) << Joined(s_Calls);
}

TEST_F(EventListenerTest, HandlersRunInAttachOrderAndRemovingTakesOneOut)
{
    GameObject* object = MakeObject("Button");
    UIEventListener* listener = UIEventListener::Get(object);
    // Second is attached before First, so the expected order can come only from attaching, not
    // from the names or the method table.
    listener->onClick = L::Add(listener->onClick, L::Handler<L::VoidHandler>(m_Log, "Second"));
    listener->onClick = L::Add(listener->onClick, L::Handler<L::VoidHandler>(m_Log, "First"));
    Send(object, "OnClick", nullptr);
    EXPECT_EQ("Second(Button)\nFirst(Button)\n", Joined(s_Calls));

    s_Calls.clear();
    // The handler passed here is newly made, so removal has to match by object and method rather
    // than by the identity of the one attached above.
    listener->onClick = L::Remove(listener->onClick, L::Handler<L::VoidHandler>(m_Log, "Second"));
    Send(object, "OnClick", nullptr);
    EXPECT_EQ("First(Button)\n", Joined(s_Calls));
}

TEST_F(EventListenerTest, AHandlerOfTheWrongShapeIsRefused)
{
    // First takes only the object while a BoolHandler also passes a bool. The mismatch is refused
    // when the handler is made, not later when a notification arrives.
    EXPECT_THROW(L::Handler<L::BoolHandler>(m_Log, "First"), covane::ExceptionCarrier);
}

TEST_F(EventListenerTest, ATapOfAnObjectWithOnlyAPressCallbackCallsItTwice)
{
    MakeObject("Services")->AddComponent<AudioHelper>();
    MakeEventCamera();
    GameObject* button = MakeButton("Button", 0.0f, 0.0f);
    UIEventListener* listener = UIEventListener::Get(button);
    listener->onPress = L::Add(listener->onPress, L::Handler<L::BoolHandler>(m_Log, "Flag"));
    RunFrames(1);
    // Began and Ended at the same point, one frame apart, make a tap: the press callback gets true
    // in the first frame and false in the second.
    Input().touches = {Touch(0, TouchPhase::Began, ScreenOf(0.0f, 0.0f))};
    RunFrames(1);
    Input().touches = {Touch(0, TouchPhase::Ended, ScreenOf(0.0f, 0.0f))};
    RunFrames(1);
    EXPECT_EQ("Flag(Button,true)\nFlag(Button,false)\n", Joined(s_Calls));
    // The click did happen: the object's own receiver saw it.
    EXPECT_EQ("OnPress(true)\nOnPress(false)\nOnSelect(true)\nOnClick\n", Joined(NotificationsOf("Button")));
}

// Sets up a source that forwards and a target that listens. Only the target carries a listener, so
// each line in s_Calls stands for a notification that got through to it; what the source itself
// received is read with NotificationsOf.
class ForwardEventsTest : public EventListenerTest
{
protected:
    void SetUp() override
    {
        EventListenerTest::SetUp();
        m_Source = MakeButton("Source", -200.0f, 0.0f);
        m_Target = MakeButton("Target", 200.0f, 0.0f);
        m_Forward = m_Source->AddComponent<UIForwardEvents>();
        // The target's listener shows what reaches it, OnSubmit and OnExtraClick too.
        AttachAll(UIEventListener::Get(m_Target), m_Log);
    }

    GameObject* m_Source = nullptr;
    GameObject* m_Target = nullptr;
    UIForwardEvents* m_Forward = nullptr;
};

TEST_F(ForwardEventsTest, StartsWithoutTargetAndForwardsNothing)
{
    // With no target set, each of the ten notifications must end at the source.
    EXPECT_FALSE(m_Forward->target);
    for (const Row& row : Rows("Target"))
        Send(m_Source, row.notification, row.argument);
    EXPECT_TRUE(s_Calls.empty()) << Joined(s_Calls);
}

TEST_F(ForwardEventsTest, OnlyTheClickFlagForwardsOnlyTheClickWhileTheSourceGetsEverything)
{
    m_Forward->target = m_Target;
    m_Forward->onClick = true;
    // All ten are sent though one flag is on, so a notification forwarded under the wrong flag
    // would add a line.
    for (const Row& row : Rows("Target"))
        Send(m_Source, row.notification, row.argument);
    EXPECT_EQ("First(Target)\n", Joined(s_Calls));
    EXPECT_EQ("OnClick\n", Joined(NotificationsOf("Target")));
    // The source keeps receiving its own notifications, the forwarded click included: forwarding
    // copies a notification, it does not divert it.
    EXPECT_EQ("OnClick\nOnHover(true)\nOnPress(false)\nOnSelect(true)\nOnScroll(0.250000)\nOnDrag\nOnDrop(Dropped)\n"
              "OnInput(ab)\n",
        Joined(NotificationsOf("Source")));
}

TEST_F(ForwardEventsTest, EachFlagForwardsItsNotificationWithTheSameArgument)
{
    m_Forward->target = m_Target;
    // Member pointers in the same order as Rows, index by index; the null at index 6 stands beside
    // OnScroll. A row added or moved in Rows needs the same change here.
    bool UIForwardEvents::*const flags[] = {&UIForwardEvents::onSubmit, &UIForwardEvents::onClick,
        &UIForwardEvents::onExtraClick, &UIForwardEvents::onHover, &UIForwardEvents::onPress, &UIForwardEvents::onSelect,
        nullptr, &UIForwardEvents::onDrag, &UIForwardEvents::onDrop, &UIForwardEvents::onInput};
    const std::vector<Row> rows = Rows("Target");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The forwarder has no scroll flag: OnScroll is never forwarded.
        if (flags[i] == nullptr)
            continue;
        // Just one flag is on in each round while all ten notifications are sent, so the single
        // expected line proves both that this flag works and that it forwards nothing else.
        m_Forward->*flags[i] = true;
        s_Calls.clear();
        for (const Row& row : rows)
            Send(m_Source, row.notification, row.argument);
        EXPECT_EQ(Joined({rows[i].line}), Joined(s_Calls)) << rows[i].notification;
        // Switched off again, or the next round would forward two notifications.
        m_Forward->*flags[i] = false;
    }
}

TEST_F(ForwardEventsTest, ADestroyedTargetDropsTheNotification)
{
    m_Forward->target = m_Target;
    m_Forward->onClick = true;
    // Destroyed at once, not at the end of the frame, so the send below meets a target that is
    // already gone while the forwarder's field still refers to it.
    KemraEngine::Object::DestroyImmediateNow(m_Target);
    Send(m_Source, "OnClick", nullptr);
    EXPECT_TRUE(s_Calls.empty()) << Joined(s_Calls);
    EXPECT_EQ("OnClick\n", Joined(NotificationsOf("Source")));
}

TEST_F(ForwardEventsTest, ATargetWithoutAReceiverIsNoError)
{
    // This object has neither a listener nor a receiver, so the forwarded message finds no
    // handler; it is tried with an argument and without one.
    GameObject* bare = MakeObject("Bare");
    m_Forward->target = bare;
    m_Forward->onPress = true;
    m_Forward->onSubmit = true;
    EXPECT_NO_THROW(Send(m_Source, "OnPress", Game::Box(true)));
    EXPECT_NO_THROW(Send(m_Source, "OnSubmit", nullptr));
}
}
}
