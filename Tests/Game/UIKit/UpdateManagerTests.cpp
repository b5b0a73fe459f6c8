// The update manager: callbacks per frame, late and on real time, delayed
// destruction, and the manager's own coming and going.
#include <string>
#include <vector>

#include "Game/UIKit/UIUpdateManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
// One list for all tickers, so it also shows the order of calls between different objects.
std::vector<std::string> s_Calls;
double s_Offset = 0.0;
// The platform clock is a plain function without arguments, so its offset has to live outside it.
// At offset 0 it reads the same as the fixture's clock.
double OffsetClock()
{
    return scriptloop::ScriptPlayerLoopFixture::Now() + s_Offset;
}

// A component whose callbacks record "name.Method".
struct Ticker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestTicker";
    void Record(const char* method) { s_Calls.push_back(covane::StringToUTF8(get_name()) + "." + method); }
    void Tick(float) { Record("Tick"); }
    void Late(float) { Record("Late"); }
    void Real(float) { Record("Real"); }
    // Registers more work from inside a late update, as a closing popup does.
    void LateRegister(float);
    // In the late update of the frame the watched manager goes idle.
    void LateUpdate()
    {
        // Acts only for a ticker that was given both fields. LateRegister clears doomed, so the
        // work is registered once and not again in later frames.
        if (watched != nullptr && watched->retired && doomed != nullptr)
            LateRegister(0.0f);
    }
    KemraEngine::GameObject* doomed;
    UIUpdateManager* watched;
};

using namespace covane;
constexpr FieldDef kTickerFields[] = {
    COVANE_FIELD(Ticker, doomed, kFieldPublic),
    COVANE_FIELD(Ticker, watched, kFieldPublic),
};
// Callbacks name their method by string, so a renamed method has to change here and in the calls
// that build callbacks for it.
constexpr MethodDef kTickerMethods[] = {
    COVANE_METHOD(Ticker, Tick, kMethodPublic),
    COVANE_METHOD(Ticker, Late, kMethodPublic),
    COVANE_METHOD(Ticker, Real, kMethodPublic),
    COVANE_METHOD(Ticker, LateRegister, kMethodPublic),
    COVANE_METHOD(Ticker, LateUpdate, kMethodPrivate),
};
// The class name here has to stay the same text as kScriptTypeName.
constexpr ClassDef kTicker = With(DeclareClass("Game.dll", "", "UIKitTestTicker", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(Ticker)), kTickerFields, kTickerMethods);
COVANE_REGISTER_CLASS(Ticker, kTicker)

void Ticker::LateRegister(float)
{
    // Recorded before the check, so the test can count how often the call came, whatever it then
    // registers.
    Record("LateRegister");
    if (doomed == nullptr)
        return;
    UIUpdateManager::AddDestroy(doomed, 0.1f);
    UIUpdateManager::AddToCoroutine(this, 0, UIUpdateManager::NewCallback(this, "Real"));
    // Cleared last, since AddDestroy above still needs the object.
    doomed = nullptr;
}

class UIUpdateManagerTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        s_Calls.clear();
        s_Offset = 0.0;
        SetPlatformTimeFunction(&OffsetClock);
        // Each test starts without a manager, so its first registration has to make one.
        UIUpdateManager::instance = nullptr;
    }
    void TearDown() override
    {
        // The manager is made by a registration, not by the test, so it is removed here. It may
        // already have gone idle and destroyed itself, hence the check.
        if (Game::IsLive(UIUpdateManager::instance))
            KemraEngine::Object::DestroyImmediateNow(UIUpdateManager::instance->get_gameObject());
        UIUpdateManager::instance = nullptr;
        UIKitTest::TearDown();
    }
    Ticker* MakeTicker(const char* name) { return MakeWith<Ticker>(name); }
    // Calling this twice for the same ticker and method gives callbacks that count as equal, which
    // the test for duplicates relies on.
    static UIUpdateManager::UpdateCallback* Callback(Ticker* ticker, const char* method)
    {
        return UIUpdateManager::NewCallback(ticker, method);
    }
    // Frames until `seconds` of real time more have passed (frames are 1/64 s).
    void RunRealSeconds(double seconds) { RunFrames(static_cast<int>(seconds * 64.0) + 1); }
    size_t CountOf(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : s_Calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

TEST_F(UIUpdateManagerTest, ADelayedDestructionWaitsForRealTimeAlsoWhenTimeStands)
{
    // With game time stopped, only real time can bring the destruction about.
    m_Time->SetTimeScale(0.0f);
    KemraEngine::GameObject* doomed = KemraEngine::GameObject::New(covane::StringNew("Doomed"));
    UIUpdateManager::AddDestroy(doomed, 0.15f);
    ASSERT_TRUE(Game::IsLive(UIUpdateManager::instance));
    RunFrames(8);  // 0.125 s
    EXPECT_TRUE(Game::IsLive(doomed)) << "not before its time";
    RunFrames(3);  // 0.172 s
    EXPECT_FALSE(Game::IsLive(doomed));
    m_Time->SetTimeScale(1.0f);
}

TEST_F(UIUpdateManagerTest, AnEqualCallbackIsKeptOncePerList)
{
    Ticker* ticker = MakeTicker("A");
    UIUpdateManager::AddToUpdate(ticker, 0, Callback(ticker, "Tick"));
    UIUpdateManager::AddToUpdate(ticker, 0, Callback(ticker, "Tick"));
    // The same method goes into the late list too. Duplicates are looked for within one list, so
    // both lists end up with one entry, and two frames give 2 x 2 = 4 calls.
    UIUpdateManager::AddToLateUpdate(ticker, 0, Callback(ticker, "Tick"));
    UIUpdateManager* manager = UIUpdateManager::instance;
    EXPECT_EQ(1, manager->onUpdate->_size);
    EXPECT_EQ(1, manager->onLateUpdate->_size);
    RunFrames(2);
    EXPECT_EQ(4u, CountOf("A.Tick")) << "once per list per frame";
}

TEST_F(UIUpdateManagerTest, ADisabledOwnerIsSkippedAndADestroyedOneDropped)
{
    Ticker* ticker = MakeTicker("A");
    Ticker* other = MakeTicker("B");
    UIUpdateManager::AddToUpdate(ticker, 0, Callback(ticker, "Tick"));
    UIUpdateManager::AddToUpdate(other, 0, Callback(other, "Tick"));
    RunFrames(1);
    EXPECT_EQ(1u, CountOf("A.Tick"));
    // Disabling only pauses the callback; the entry stays in the list and works again later
    // without a new registration.
    ticker->set_enabled(false);
    RunFrames(2);
    EXPECT_EQ(1u, CountOf("A.Tick"));
    // The object is deactivated before the component is enabled again, so the inactive object is
    // the only thing left that can hold the callback back.
    ticker->get_gameObject()->set_active(false);
    ticker->set_enabled(true);
    RunFrames(1);
    EXPECT_EQ(1u, CountOf("A.Tick")) << "an inactive object pauses it too";
    ticker->get_gameObject()->set_active(true);
    RunFrames(1);
    EXPECT_EQ(2u, CountOf("A.Tick")) << "called again";
    KemraEngine::Object::DestroyImmediateNow(other->get_gameObject());
    // The dead owner's entry goes when the manager next runs its list, so a frame is needed before
    // the size falls from 2 to 1.
    RunFrames(1);
    EXPECT_EQ(1, UIUpdateManager::instance->onUpdate->_size);
}

TEST_F(UIUpdateManagerTest, IndicesRunInAscendingOrderAndUnorderedOnesLastRegisteredFirst)
{
    Ticker* one = MakeTicker("One");
    Ticker* two = MakeTicker("Two");
    Ticker* three = MakeTicker("Three");
    // Registered as 3, 1, 2 to show that the index decides and not the order of the calls. The
    // late callbacks share index 0, where the one registered last runs first.
    UIUpdateManager::AddToUpdate(three, 3, Callback(three, "Tick"));
    UIUpdateManager::AddToUpdate(one, 1, Callback(one, "Tick"));
    UIUpdateManager::AddToUpdate(two, 2, Callback(two, "Tick"));
    UIUpdateManager::AddToLateUpdate(one, 0, Callback(one, "Late"));
    UIUpdateManager::AddToLateUpdate(two, 0, Callback(two, "Late"));
    RunFrames(1);
    EXPECT_EQ((std::vector<std::string>{"One.Tick", "Two.Tick", "Three.Tick", "Two.Late", "One.Late"}), s_Calls);
}

TEST_F(UIUpdateManagerTest, AnIdleManagerGoesAndTheNextRegistrationMakesANewOne)
{
    KemraEngine::GameObject* doomed = KemraEngine::GameObject::New(covane::StringNew("Doomed"));
    UIUpdateManager::AddDestroy(doomed, 0.05f);
    // Manager and object are remembered now, because instance no longer leads to them once the
    // manager has gone.
    UIUpdateManager* first = UIUpdateManager::instance;
    KemraEngine::GameObject* object = first->get_gameObject();
    EXPECT_EQ(UIUpdateManager::kObjectName, covane::StringToUTF8(object->get_name()));
    // Seven frames, or 0.109 s: past the 0.05 s delay, with frames left for the manager to find
    // itself idle and go.
    RunRealSeconds(0.1);
    EXPECT_FALSE(Game::IsLive(doomed));
    EXPECT_FALSE(Game::IsLive(object)) << "idle: gone";
    Ticker* ticker = MakeTicker("A");
    UIUpdateManager::AddToCoroutine(ticker, 0, Callback(ticker, "Real"));
    ASSERT_TRUE(Game::IsLive(UIUpdateManager::instance));
    EXPECT_NE(first, UIUpdateManager::instance);
    RunFrames(3);
    // Only a lower bound, as the test does not fix how often the real-time list runs in three
    // frames.
    EXPECT_GE(CountOf("A.Real"), 1u);
}

TEST_F(UIUpdateManagerTest, RegistrationsInTheFrameTheManagerGoesIdleStillRun)
{
    // Its destruction is the manager's only work, so the manager goes idle once it is done.
    KemraEngine::GameObject* last = KemraEngine::GameObject::New(covane::StringNew("Last"));
    KemraEngine::GameObject* popup = KemraEngine::GameObject::New(covane::StringNew("Popup"));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(popup)));
    UIUpdateManager::AddDestroy(last, 0.05f);
    UIUpdateManager* first = UIUpdateManager::instance;
    Ticker* closer = MakeTicker("Closer");
    // The ticker waits with the popup until the watched manager has retired, then registers it
    // from its late update.
    closer->doomed = popup;
    closer->watched = first;
    // Frames run one at a time so that the checks below see the very frame in which the object
    // goes. The delay of 0.05 s is 3.2 frames, and the limit of 10 ends the loop if the
    // destruction never comes.
    for (int frame = 0; frame < 10 && Game::IsLive(last); ++frame)
        RunFrames(1);
    ASSERT_FALSE(Game::IsLive(last));
    ASSERT_EQ(1u, CountOf("Closer.LateRegister")) << "registered in the frame the manager went idle";
    EXPECT_NE(first, UIUpdateManager::instance) << "the idle manager let go of the instance";
    // 13 frames, or 0.203 s, cover the popup's 0.1 s delay. Both the destruction and the callback
    // have to be carried out by the new manager.
    RunRealSeconds(0.2);
    EXPECT_FALSE(Game::IsLive(popup));
    EXPECT_GE(CountOf("Closer.Real"), 1u);
}

TEST_F(UIUpdateManagerTest, ASecondManagerDestroysItselfAndDestroyingNowOrOfNothingIsSafe)
{
    Ticker* ticker = MakeTicker("A");
    UIUpdateManager::AddToUpdate(ticker, 0, Callback(ticker, "Tick"));
    // Made while the first manager is alive. The newcomer has to give way within two frames, and
    // the registered instance stays.
    UIUpdateManager* second = MakeWith<UIUpdateManager>("Second");
    KemraEngine::GameObject* secondObject = second->get_gameObject();
    RunFrames(2);
    EXPECT_FALSE(Game::IsLive(secondObject));
    EXPECT_TRUE(Game::IsLive(UIUpdateManager::instance));

    // Neither call may leave an entry in the list: null is ignored, and a delay of 0 destroys
    // without queueing. The object still lives until the frame ends, so one frame runs before the
    // check.
    UIUpdateManager::AddDestroy(nullptr, 1.0f);
    KemraEngine::GameObject* now = KemraEngine::GameObject::New(covane::StringNew("Now"));
    UIUpdateManager::AddDestroy(now, 0.0f);
    EXPECT_EQ(0, UIUpdateManager::instance->destroyList->size);
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(now)) << "at the end of the frame";
}
}
}
