/*
 * Drives the script-facing input API and checks it against the native state behind it: keys, mouse
 * buttons, axes, pointer, composition text, touches and the on-screen keyboard. One global
 * environment starts scripting before any test runs, and each fixture then puts its own state in
 * place, an input manager, a touch view or a table of keyboard hooks. Most tests set that native
 * state and read it back through the static script calls; a few go the other way and look at what
 * a script call left behind. Frame-based state changes only when a test calls NextFrame or
 * UpdateTouches, so the order of those calls is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/IOSPlayerPlatform.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/input/TouchScreenKeyboard.h"
#include "Tests/Runtime/iOS/TouchViewFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace
{
using KemraEngine::Input;
using KemraEngine::TouchPhase;
using KemraEngine::TouchScreenKeyboard;
using KemraEngine::TouchScreenKeyboardType;

// Shared by the Probe declaration and the scripting start-up, so the world opens the same assembly
// that Probe is registered under.
constexpr const char* kAssembly = "ScriptAPIInputTests.dll";

// A class of the test assembly, so that the script manager has one to open.
struct Probe : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIInputTests.Probe";
};
constexpr covane::ClassDef kProbe =
    covane::DeclareClass(kAssembly, "ScriptAPIInputTests", "Probe", "System.Object", covane::kTypePublic, sizeof(Probe));
COVANE_REGISTER_CLASS(Probe, kProbe)

// Scripting once per program, with the platform side's answers installed as
// the player installs them.
class InputWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        // Scripting starts before the platform hooks are installed, and the manager is kept
        // because TearDown has to hand it back to stop the world.
        m_Manager = StartScriptingWorld(kAssembly);
        InstallIOSPlayerPlatform();
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new InputWorld());

covane::String* Text(const char* utf8)
{
    return covane::StringNew(utf8);
}

// An input manager in its slot for the length of a test.
class InputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Whatever held the slot is remembered first, so that the test can swap in a fresh manager
        // without losing it.
        m_Previous = GetManagerFromContext(kInputManager);
        m_Input = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kInputManager, m_Input);
    }
    void TearDown() override
    {
        // The slot is restored before the delete, so it never points at a destroyed manager.
        SetManagerInContext(kInputManager, m_Previous);
        DeleteObject(m_Input);
    }

    InputManager* m_Input = nullptr;
    ::Object* m_Previous = nullptr;
};
}

TEST_F(InputTest, KeyCodesOutsideTheTableRaiseAndNoKeyIsFalse)
{
    // The valid range is 0 to 569. The rows take both ends, a key near the start, and the first
    // value beyond each end; an empty message means that nothing is raised.
    const struct
    {
        int32_t key;
        const char* raised;
    } rows[] = {{0, ""}, {1, ""}, {569, ""}, {570, "Invalid KeyCode enum."}, {-1, "Invalid KeyCode enum."}};
    for (const auto& row : rows)
    {
        for (bool (*query)(int32_t) : {&Input::GetKeyInt, &Input::GetKeyDownInt, &Input::GetKeyUpInt})
        {
            // Starts as true so that the EXPECT_FALSE below passes only if the query really
            // returned false.
            bool answer = true;
            Raised raised = RaisedBy([&] { answer = query(row.key); });
            EXPECT_EQ(row.raised, raised.message) << row.key;
            if (row.raised[0] != '\0')
                EXPECT_EQ("System.ArgumentException", raised.className) << row.key;
            else
                EXPECT_FALSE(answer) << row.key;
        }
    }
    // The enum overload keeps to the same range: None reads as not pressed, and a cast 570 raises
    // just as the integer form does.
    EXPECT_FALSE(Input::GetKey(KemraEngine::KeyCode::None));
    EXPECT_EQ("Invalid KeyCode enum.", RaisedBy([] { Input::GetKey(static_cast<KemraEngine::KeyCode>(570)); }).message);
}

TEST_F(InputTest, KeysReadTheManagersThreeSets)
{
    // One press sets both the held and the down state, while up stays clear until a release.
    m_Input->SetKeyState(static_cast<int>(KemraEngine::KeyCode::Space), 1);
    EXPECT_TRUE(Input::GetKey(KemraEngine::KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown(KemraEngine::KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyUp(KemraEngine::KeyCode::Space));
    // Released within the same frame: the held bit is clear, the down bit
    // still set, so the key reads as held and as gone down.
    m_Input->SetKeyState(static_cast<int>(KemraEngine::KeyCode::Space), 0);
    EXPECT_TRUE(Input::GetKeyInt(32));
    EXPECT_TRUE(Input::GetKeyDownInt(32));
    EXPECT_TRUE(Input::GetKeyUpInt(32));
    // A new frame drops the down and up marks. The key was released, so the held reading goes with
    // them.
    m_Input->NextFrame();
    EXPECT_FALSE(Input::GetKey(KemraEngine::KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyDown(KemraEngine::KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyUp(KemraEngine::KeyCode::Space));
    // Pins the numbers scripts pass to the integer forms: the 32 used above is Space, and 569 is
    // the last key the range test accepts.
    EXPECT_EQ(32, static_cast<int32_t>(KemraEngine::KeyCode::Space));
    EXPECT_EQ(97, static_cast<int32_t>(KemraEngine::KeyCode::A));
    EXPECT_EQ(273, static_cast<int32_t>(KemraEngine::KeyCode::UpArrow));
    EXPECT_EQ(569, static_cast<int32_t>(KemraEngine::KeyCode::Joystick11Button19));
}

TEST_F(InputTest, MouseButtonsAreKeys323OnAndOthersRaise)
{
    // Button n is key 323 + n, so Mouse6 is key 329 and is read back as button 6.
    m_Input->SetKeyState(static_cast<int>(KemraEngine::KeyCode::Mouse6), 1);
    EXPECT_TRUE(Input::GetMouseButton(6));
    EXPECT_TRUE(Input::GetMouseButtonDown(6));
    EXPECT_FALSE(Input::GetMouseButtonUp(6));
    EXPECT_FALSE(Input::GetMouseButton(0));
    // Buttons 7 and -1 would map to keys 330 and 322, both valid key codes. The button index
    // therefore needs its own check, with its own message, before it becomes a key.
    for (int32_t button : {7, -1})
    {
        for (bool (*query)(int32_t) : {&Input::GetMouseButton, &Input::GetMouseButtonDown, &Input::GetMouseButtonUp})
        {
            Raised raised = RaisedBy([&] { query(button); });
            EXPECT_EQ("System.ArgumentException", raised.className) << button;
            EXPECT_EQ("Invalid mouse button index.", raised.message) << button;
        }
    }
}

TEST_F(InputTest, AnAxisOfLargerMagnitudeWinsAndTiesKeepTheFirst)
{
    // Two axes share one name. -0.8 beats 0.5 by magnitude and keeps its sign, 0.5 against -0.5 is
    // a tie that stays with the first, and -0.3 beats 0.2 although it comes second.
    const struct
    {
        float first, second, expected;
    } rows[] = {{-0.8f, 0.5f, -0.8f}, {0.5f, -0.5f, 0.5f}, {0.2f, -0.3f, -0.3f}};
    for (const auto& row : rows)
    {
        // The manager lives through all the rows, so the axes of the previous row must go or they
        // would compete under the same name.
        m_Input->GetAxes().clear();
        m_Input->GetAxes().emplace_back("Twice");
        m_Input->GetAxes().emplace_back("Twice");
        m_Input->GetAxes()[0].SetValue(row.first);
        m_Input->GetAxes()[1].SetValue(row.second);
        EXPECT_EQ(row.expected, Input::GetAxis(Text("Twice"))) << row.first << " " << row.second;
    }
    // Capturing starts after the loop, so the count covers just the unknown name, which reads as
    // zero without logging anything.
    LogCapture log;
    EXPECT_EQ(0.0f, Input::GetAxis(Text("Nothing")));
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InputTest, PointerTextsAndCompositionGoThroughTheManager)
{
    m_Input->SetMousePosition(12.5f, 40.0f);
    // The manager is given two coordinates; the script's vector has three, and z comes out as
    // zero.
    KemraEngine::Vector3 position = Input::get_mousePosition();
    EXPECT_EQ(12.5f, position.x);
    EXPECT_EQ(40.0f, position.y);
    EXPECT_EQ(0.0f, position.z);
    m_Input->m_CompositionString = "kana";
    EXPECT_EQ("kana", covane::StringToUTF8(Input::get_compositionString()));
    EXPECT_EQ("", covane::StringToUTF8(Input::get_inputString()));
    // From here the direction turns round: the script sets the value and the manager's field is
    // checked.
    Input::set_imeCompositionMode(KemraEngine::IMECompositionMode::On);
    EXPECT_EQ(1, m_Input->m_IMECompositionMode);
    Input::set_compositionCursorPos(KemraEngine::Vector2(3.0f, 4.0f));
    EXPECT_EQ(3.0f, m_Input->m_CompositionCursorPos[0]);
    EXPECT_EQ(4.0f, m_Input->m_CompositionCursorPos[1]);
}

namespace
{
// The touch view, read through the script API.
class TouchTest : public TouchViewFixture
{
protected:
    // What a script sees of the frame's touches, through `touches`.
    std::vector<KemraEngine::Touch> Touches()
    {
        // Copies each element out of the script array into a native vector. The stride is
        // sizeof(Touch), so the native struct must have the same layout as the array's elements.
        // An empty array gives an empty vector.
        covane::Array* array = Input::get_touches();
        std::vector<KemraEngine::Touch> touches;
        for (size_t i = 0; i < covane::ArrayLength(array); ++i)
            touches.push_back(*reinterpret_cast<KemraEngine::Touch*>(
                covane::ArrayElementAddress(array, i, sizeof(KemraEngine::Touch))));
        return touches;
    }
};
}

TEST_F(TouchTest, NoTouchesGiveAnEmptyArrayAndGetTouchRaises)
{
    UpdateTouches();
    EXPECT_EQ(0, Input::get_touchCount());
    EXPECT_TRUE(Touches().empty());
    // With no touches even index 0 equals the count, so it is as far out of range as -1.
    for (int32_t index : {0, -1})
    {
        Raised raised = RaisedBy([&] { Input::GetTouch(index); });
        EXPECT_EQ("System.ArgumentException", raised.className) << index;
        EXPECT_EQ("Index out of bounds.", raised.message) << index;
    }
}

TEST_F(TouchTest, AFingerThatBeganAndEndedBetweenFramesReadsBeganThenEnded)
{
    // Both events arrive before the first update. The end must not swallow the beginning, so the
    // phases are spread over successive frames: Began, then Ended, then no touch at all.
    UITouch* touch = Begin(160, 120);
    End(touch);
    UpdateTouches();
    ASSERT_EQ(1, Input::get_touchCount());
    KemraEngine::Touch first = Input::GetTouch(0);
    EXPECT_EQ(TouchPhase::Began, first.phase);
    EXPECT_EQ(0, first.fingerId);
    // The position is scaled, the raw position is not: x is 160 * 2 = 320 against a raw 160. The y
    // value is not merely doubled, as that would give 240.
    EXPECT_EQ(320.0f, first.position.x);
    EXPECT_EQ(720.0f, first.position.y);
    EXPECT_EQ(160.0f, first.rawPosition.x);
    UpdateTouches();
    std::vector<KemraEngine::Touch> second = Touches();
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(TouchPhase::Ended, second[0].phase);
    UpdateTouches();
    EXPECT_EQ(0, Input::get_touchCount());
}

TEST_F(TouchTest, ARestingFingerReadsStationaryWithZeroDelta)
{
    UITouch* touch = Begin(10, 10);
    // Uses up the Began phase, so that the next update can report the move.
    UpdateTouches();
    touch->MoveTo(CGPoint{30, 10});
    touch->phase = UITouch::kMoved;
    Send(touch);
    UpdateTouches();
    EXPECT_EQ(TouchPhase::Moved, Input::GetTouch(0).phase);
    // The finger went from x 10 to 30, and the delta is scaled like the position: 20 * 2 = 40.
    EXPECT_EQ(40.0f, Input::GetTouch(0).deltaPosition.x);
    // Nothing was sent since the last update, so the touch stays in the list but turns Stationary,
    // and its old delta must not linger.
    UpdateTouches();
    std::vector<KemraEngine::Touch> touches = Touches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(TouchPhase::Stationary, touches[0].phase);
    EXPECT_EQ(0.0f, touches[0].deltaPosition.x);
    EXPECT_EQ(0.0f, touches[0].deltaPosition.y);
}

namespace
{
// Records what the keyboard natives hand the platform side, over the
// platform side's own answers.
struct OpenedKeyboard
{
    // The initial values are ones a real call would not produce. The flags are integers rather
    // than bools so that -1 can stand apart from false and true.
    std::string text;
    uint32_t type = 99;
    int autocorrection = -1, multiline = -1, secure = -1, alert = -1;
    std::string placeholder = "unset";
};
// The hook lambdas capture nothing, so what they record has to live in static storage. It outlasts
// a single test, which is why SetUp clears it.
std::vector<OpenedKeyboard>& Opened()
{
    static std::vector<OpenedKeyboard> s_Opened;
    return s_Opened;
}
std::vector<int>& Destroyed()
{
    static std::vector<int> s_Destroyed;
    return s_Destroyed;
}
// The handle whose release is to raise. Handles count from 1, so -1 matches none.
int s_RaisingRecord = -1;

class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Opened().clear();
        Destroyed().clear();
        s_RaisingRecord = -1;
        // Starts from a copy of the installed hooks and replaces just some entries; the others
        // keep the platform's behaviour. The untouched copy is what TearDown puts back.
        m_Platform = GetInputBindingHooks();
        m_Recording = m_Platform;
        m_Recording.openKeyboard = [](const char* text, uint32_t type, bool autocorrection, bool multiline,
                                       bool secure, bool alert, const char* placeholder) -> void* {
            // The text and placeholder are turned into std::string here, so neither may be null;
            // an absent placeholder has to arrive as an empty string.
            Opened().push_back({text, type, autocorrection, multiline, secure, alert, placeholder});
            // Record numbers from 1: a handle is never null.
            return reinterpret_cast<void*>(static_cast<uintptr_t>(Opened().size()));
        };
        m_Recording.destroyKeyboard = [](void* record) {
            int number = static_cast<int>(reinterpret_cast<uintptr_t>(record));
            // Recorded before the possible raise, so a release that fails still shows up as
            // attempted.
            Destroyed().push_back(number);
            if (number == s_RaisingRecord)
                RaiseKemraException("release failed");
        };
        // Done is always true and the text always "typed", so any other answer must come from the
        // keyboard object itself and not from these hooks.
        m_Recording.isKeyboardDone = [] { return true; };
        m_Recording.getKeyboardText = [](std::string& out) { out = "typed"; };
        SetInputBindingHooks(&m_Recording);
    }
    void TearDown() override { SetInputBindingHooks(&m_Platform); }

    InputBindingHooks m_Platform{};
    InputBindingHooks m_Recording{};
};
}

TEST_F(KeyboardTest, TheShortOpenSendsTheDeclaredDefaults)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(Text("name"), TouchScreenKeyboardType::Default);
    ASSERT_EQ(1u, Opened().size());
    const OpenedKeyboard& opened = Opened()[0];
    EXPECT_EQ("name", opened.text);
    EXPECT_EQ(0u, opened.type);
    // Autocorrection is the one flag that defaults to on.
    EXPECT_EQ(1, opened.autocorrection);
    EXPECT_EQ(0, opened.multiline);
    EXPECT_EQ(0, opened.secure);
    EXPECT_EQ(0, opened.alert);
    EXPECT_EQ("", opened.placeholder);
    EXPECT_EQ("typed", covane::StringToUTF8(keyboard->get_text()));
    EXPECT_TRUE(keyboard->get_done());
    // Released while the recording hooks are still installed, so that no later finaliser passes
    // this made-up handle to other hooks.
    keyboard->Destroy();
}

TEST_F(KeyboardTest, TheFullOpenPassesEveryValueAsANumber)
{
    // Every flag is the opposite of its default in the short form, so an argument that got dropped
    // would show.
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(Text("a"), TouchScreenKeyboardType::EmailAddress, false,
        true, true, true, Text("hint"));
    ASSERT_EQ(1u, Opened().size());
    EXPECT_EQ(7u, Opened()[0].type);
    EXPECT_EQ(0, Opened()[0].autocorrection);
    EXPECT_EQ(1, Opened()[0].multiline);
    EXPECT_EQ(1, Opened()[0].secure);
    EXPECT_EQ(1, Opened()[0].alert);
    EXPECT_EQ("hint", Opened()[0].placeholder);
    keyboard->Destroy();
}

TEST_F(KeyboardTest, AfterDestroyTheTextIsEmptyNotDoneAndWritesAreIgnored)
{
    static int s_TextWrites = 0;
    // The counter is static because the lambda cannot capture it, and a repeated run in the same
    // process would otherwise start from the old count.
    s_TextWrites = 0;
    m_Recording.setKeyboardText = [](const char*) { ++s_TextWrites; };
    SetInputBindingHooks(&m_Recording);
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(Text("x"), TouchScreenKeyboardType::Default);
    keyboard->set_text(Text("before"));
    EXPECT_EQ(1, s_TextWrites);
    keyboard->Destroy();
    // The first keyboard opened has handle 1, and it is released exactly once.
    EXPECT_EQ(std::vector<int>{1}, Destroyed());
    EXPECT_EQ(nullptr, keyboard->keyboardWrapper);
    // The hooks would still answer "typed" and true, so these results show that a destroyed
    // keyboard does not ask them.
    EXPECT_EQ("", covane::StringToUTF8(keyboard->get_text()));
    EXPECT_FALSE(keyboard->get_done());
    keyboard->set_text(Text("after"));
    keyboard->set_active(true);
    // Still 1: the write of "before" was counted, the write of "after" never reached the hook.
    EXPECT_EQ(1, s_TextWrites);
    // A second Destroy has nothing to free.
    keyboard->Destroy();
    EXPECT_EQ(std::vector<int>{1}, Destroyed());
}

TEST_F(KeyboardTest, AFinaliserWhoseReleaseRaisesLogsItAndTheNextOneStillRuns)
{
    TouchScreenKeyboard* first = TouchScreenKeyboard::Open(Text("1"), TouchScreenKeyboardType::Default);
    TouchScreenKeyboard* second = TouchScreenKeyboard::Open(Text("2"), TouchScreenKeyboardType::Default);
    // Makes the release of the first keyboard raise, while the second one's succeeds.
    s_RaisingRecord = 1;
    // Both keyboards are of the same class, so one lookup gives the finaliser for both.
    covane::Class* klass = covane::ObjectGetClass(first);
    ASSERT_NE(nullptr, klass->finalizer);
    DispatchCapture log;
    // As the runtime's finaliser pass runs them: one after the other.
    EXPECT_NO_THROW(klass->finalizer(first));
    EXPECT_NO_THROW(klass->finalizer(second));
    // Both releases were attempted, in order, and just one message was logged, so the failure of
    // the first neither escaped nor stopped the second.
    EXPECT_EQ((std::vector<int>{1, 2}), Destroyed());
    EXPECT_EQ(1u, log.CountContaining("release failed"));
    // The handle is cleared even though its release raised, so a later pass over the same object
    // finds nothing left to free.
    EXPECT_EQ(nullptr, first->keyboardWrapper);
    EXPECT_EQ(nullptr, second->keyboardWrapper);
}
