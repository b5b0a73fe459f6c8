/*
 * Checks a text input against a keyboard that lives in memory and is installed through the input
 * binding hooks. Selecting the input opens that keyboard; a test then writes a text or the done
 * flag into `s_Keyboard`, and the next frame lets the input take it over, filter it, update its
 * label and, when done, submit to the receiver. The assertions read the label, the input's own
 * text, the keyboard's counters and the receiver's log. `s_Keyboard` outlives the fixture, so
 * SetUp resets it, and the hooks must be in place before an input is selected.
 */
#include <string>
#include <vector>

#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UIInput.h"
#include "Game/UIKit/UIInputSaved.h"
#include "Game/UIKit/UILabel.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Tests/Game/UIKit/ControlsFixture.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::GameObject;

// The on-screen keyboard as the platform side answers it: one text, a done
// flag, and what the input asked of it.
struct Keyboard
{
    std::string text;
    bool done = false;
    int opened = 0;
    int destroyed = 0;
    int writes = 0;
    bool secure = false;
    bool autocorrection = true;
    // Starts at a value other than the 0 the password test expects, so that check passes only once
    // openKeyboard has stored a type.
    uint32_t type = 99;
};
// The hook lambdas capture nothing, so they reach the keyboard through this one object instead of
// through the fixture.
Keyboard s_Keyboard;

const Color kGrey(0.5f, 0.5f, 0.5f, 1.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

class UIInputTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        s_Keyboard = Keyboard();
        m_Platform = GetInputBindingHooks();
        // Starting from a copy of the platform's hooks keeps those not replaced below working;
        // m_Platform stays unchanged for TearDown to put back.
        m_Hooks = m_Platform;
        m_Hooks.openKeyboard = [](const char* text, uint32_t type, bool autocorrection, bool, bool secure, bool,
                                   const char*) -> void* {
            s_Keyboard.text = text;
            s_Keyboard.type = type;
            s_Keyboard.autocorrection = autocorrection;
            s_Keyboard.secure = secure;
            ++s_Keyboard.opened;
            // The input needs some handle for an open keyboard, and the address of the fake
            // serves. destroyKeyboard ignores its argument and only counts.
            return &s_Keyboard;
        };
        m_Hooks.destroyKeyboard = [](void*) { ++s_Keyboard.destroyed; };
        m_Hooks.isKeyboardDone = [] { return s_Keyboard.done; };
        m_Hooks.getKeyboardText = [](std::string& out) { out = s_Keyboard.text; };
        m_Hooks.setKeyboardText = [](const char* text) {
            s_Keyboard.text = text;
            // Counts only writes made through the hook. A test that assigns `s_Keyboard.text`
            // directly plays the user typing and leaves the count alone.
            ++s_Keyboard.writes;
        };
        m_Hooks.setKeyboardActive = [](bool) {};
        SetInputBindingHooks(&m_Hooks);
    }
    void TearDown() override
    {
        // Deselects while the fake hooks are still installed, so a keyboard left open by the test
        // is closed on the fake and not on the platform.
        UICamera::SetSelectedObject(nullptr);
        SetInputBindingHooks(&m_Platform);
        ControlsTest::TearDown();
    }

    // An input on a label with the test font showing "Name" in grey; its
    // submit goes to the receiver. Started unless `start` is false.
    template<class T = UIInput>
    T* MakeInput(bool start = true)
    {
        MakeEventCamera();
        auto* font = MakeWith<UIFont>("Font");
        font->bmFont = fontfixture::MakeData(true);
        GameObject* object = MakeObject("Input");
        UILabel* label = MakeWith<UILabel>("Label", object);
        label->SetFont(font);
        label->SetText(covane::StringNew("Name"));
        label->SetColor(kGrey);
        TransformOf(label)->set_localScale(KemraEngine::Vector3(10.0f, 10.0f, 1.0f));
        m_Label = label;
        T* input = object->AddComponent<T>();
        // The receiver sits on an object of its own, apart from the input, so submits are logged
        // under "Receiver".
        input->eventReceiver = MakeReceiver()->get_gameObject();
        // The first frame starts the input. With `start` false the caller can still set fields or
        // add components that must be there at the start, and then runs that frame itself.
        if (start)
            RunFrames(1);
        return input;
    }
    // What the label displays, caret or default text included; TextOf gives the input's value
    // without them.
    std::string Shown() { return covane::StringToUTF8(m_Label->GetText()); }
    static std::string TextOf(UIInput* input) { return covane::StringToUTF8(input->GetText()); }

    InputBindingHooks m_Platform{};
    InputBindingHooks m_Hooks{};
    UILabel* m_Label = nullptr;
};

TEST_F(UIInputTest, SelectingAnEmptyInputShowsOnlyTheCaretAndDeselectingTheDefaultText)
{
    UIInput* input = MakeInput();
    // The default text is taken from what the label showed before the input started.
    EXPECT_EQ("Name", covane::StringToUTF8(input->defaultText));
    input->SetSelected(true);
    EXPECT_TRUE(input->IsSelected());
    EXPECT_EQ("|", Shown());
    ExpectColor(kWhite, m_Label->GetColor(), "selected");
    EXPECT_EQ(1, s_Keyboard.opened);

    input->SetSelected(false);
    EXPECT_EQ("Name", Shown());
    ExpectColor(kGrey, m_Label->GetColor(), "deselected");
    EXPECT_EQ(1, s_Keyboard.destroyed);
}

TEST_F(UIInputTest, TheTextSetterShowsTheDefaultWhileEmptyAndTheCaretWhileSelected)
{
    UIInput* input = MakeInput();
    input->SetText(covane::StringNew("Ana"));
    EXPECT_EQ("Ana", Shown());
    ExpectColor(kWhite, m_Label->GetColor(), "real text");
    EXPECT_FALSE(m_Label->GetEncoding());
    input->SetText(covane::StringNew(""));
    EXPECT_EQ("Name", Shown());
    ExpectColor(kGrey, m_Label->GetColor(), "default text");
}

TEST_F(UIInputTest, APasswordInputOpensASecureKeyboardWithoutAutocorrection)
{
    UIInput* input = MakeInput();
    input->isPassword = true;
    // A type other than 0 is set so that the 0 checked below shows the password overriding it.
    input->type = 4;
    input->SetSelected(true);
    EXPECT_TRUE(s_Keyboard.secure);
    EXPECT_FALSE(s_Keyboard.autocorrection);
    EXPECT_EQ(0u, s_Keyboard.type);
    EXPECT_TRUE(m_Label->GetPassword());
}

// The keyboard's text is rebuilt through maxChars before it is compared:
// "abcd" becomes "abc", the keyboard is told so once, and the next frame
// finds nothing to rebuild.
TEST_F(UIInputTest, MaxCharsCutsTheKeyboardsTextAndWritesItBackOnce)
{
    UIInput* input = MakeInput();
    input->maxChars = 3;
    input->SetSelected(true);
    s_Keyboard.text = "abcd";
    RunFrames(1);
    EXPECT_EQ("abc", TextOf(input));
    EXPECT_EQ("abc", s_Keyboard.text);
    EXPECT_EQ(1, s_Keyboard.writes);
    EXPECT_EQ("abc|", Shown());
    RunFrames(3);
    EXPECT_EQ(1, s_Keyboard.writes);
    EXPECT_EQ("abc", TextOf(input));
}

TEST_F(UIInputTest, TheKeyboardsDoneSubmitsOnceWithCurrentSetThenDeselects)
{
    UIInput* input = MakeInput();
    input->SetSelected(true);
    s_Keyboard.text = "Ana";
    RunFrames(1);
    s_Keyboard.done = true;
    RunFrames(1);
    // The first frame took over "Ana", the second saw the done flag. The receiver logs `current`
    // during the call, so it names the input there although it is null again afterwards.
    EXPECT_EQ(std::vector<std::string>{"Receiver.OnSubmit current=Input"}, Received());
    EXPECT_EQ(nullptr, UIInput::current);
    EXPECT_FALSE(input->IsSelected());
    EXPECT_EQ("Ana", Shown());
    // The done flag is still true here; the input is deselected and must not submit a second time.
    RunFrames(2);
    EXPECT_EQ(1u, Received().size());
}

TEST_F(UIInputTest, OffTheKeyboardPlatformsTypedTextEditsAndReturnSubmits)
{
    UIInput* input = MakeInput();
    // Platform 0 takes the typed path, which is why selecting opens no keyboard.
    input->platform = 0;
    GameObject* own = input->get_gameObject();
    // OnInputChanged goes to the input's own object, so a second receiver there is needed to log
    // it.
    own->AddComponent<ControlsReceiver>();
    input->SetSelected(true);
    EXPECT_EQ(0, s_Keyboard.opened);
    // The literal is split because "\x01c" would read as one hex escape. a, b and c are appended,
    // the control character 1 is ignored and the backspace removes c, which leaves "ab" after four
    // changes.
    input->OnInput(covane::StringNew("ab\x01" "c\b"));
    EXPECT_EQ("ab", TextOf(input));
    EXPECT_EQ("ab|", Shown());
    EXPECT_EQ(4u, Received().size()) << "a, b, c and the backspace changed the text";
    Received().clear();
    // x is appended, the return submits and deselects, and the y behind it is dropped.
    input->OnInput(covane::StringNew("x\ry"));
    EXPECT_EQ("abx", TextOf(input));
    EXPECT_EQ((std::vector<std::string>{"Input.OnInputChanged", "Receiver.OnSubmit current=Input"}), Received());
    EXPECT_FALSE(input->IsSelected());

    // On the keyboard platforms the typed path is not used.
    input->platform = UIInput::kPhonePlatform;
    input->SetSelected(true);
    input->OnInput(covane::StringNew("z"));
    EXPECT_EQ("abx", TextOf(input));
}

TEST_F(UIInputTest, TheValidatorsKeepToTheirRules)
{
    const struct
    {
        int32_t logic;
        const char* typed;
        const char* expected;
    } cases[] = {
        {UIInputValidator::Integer, "-12-3", "-123"},
        {UIInputValidator::Integer, "1-", "1"},
        {UIInputValidator::Float, "-1.5.2", "-1.52"},
        {UIInputValidator::Alphanumeric, "a1 _B", "a1B"},
        {UIInputValidator::Username, "AnA_9", "ana9"},
        {UIInputValidator::Name, "anna o'neil", "Anna O'neil"},
        {UIInputValidator::Name, " x  'y''", "X Y'"},
        {UIInputValidator::Name, "mcDONALD", "Mcdonald"},
        {UIInputValidator::None, "a -.", "a -."},
    };
    for (const auto& c : cases)
    {
        // The text grows by what the validator returned, so each rule sees the accepted text and
        // not the typed one. Integer with "-12-3": the first minus passes on an empty text, the
        // second yields 0 and is skipped, leaving "-123".
        std::u16string text;
        for (const char* p = c.typed; *p != '\0'; ++p)
            if (char16_t out = UIInputValidator::Apply(c.logic, text, static_cast<char16_t>(*p)); out != 0)
                text += out;
        EXPECT_EQ(std::u16string(c.expected, c.expected + std::char_traits<char>::length(c.expected)), text)
            << c.typed;
    }
}

TEST_F(UIInputTest, TheValidatorComponentFiltersTheKeyboardsText)
{
    // Left unstarted so that the validator is already on the object when the first frame starts
    // the input.
    UIInput* input = MakeInput(false);
    input->get_gameObject()->AddComponent<UIInputValidator>()->logic = UIInputValidator::Integer;
    RunFrames(1);
    input->SetSelected(true);
    s_Keyboard.text = "1a2";
    RunFrames(1);
    EXPECT_EQ("12", TextOf(input));
    EXPECT_EQ("12", s_Keyboard.text);
}

TEST_F(UIInputTest, TheSavedInputRestoresItsTextAtStartAndWritesItOnceAtTheEnd)
{
    PlayerPrefsDeleteAll();
    // The value must be stored, and the field name set below, before the first frame, because the
    // text is restored at start.
    PlayerPrefsSetString("kit.test", "Bo");
    UIInputSaved* input = MakeInput<UIInputSaved>(false);
    input->playerPrefsField = covane::StringNew("kit.test");
    RunFrames(1);
    EXPECT_EQ("Bo", TextOf(input));
    EXPECT_EQ("Bo", Shown());
    input->SetText(covane::StringNew("Ana"));
    input->OnApplicationQuit();
    EXPECT_EQ("Ana", PlayerPrefsGetString("kit.test", ""));
    // Quitting has already saved "Ana", so destroying the object must not save this later text.
    input->SetText(covane::StringNew("Later"));
    KemraEngine::Object::DestroyImmediateNow(input->get_gameObject());
    EXPECT_EQ("Ana", PlayerPrefsGetString("kit.test", "")) << "written once";
    // The preferences outlive the fixture; clearing them keeps the key from reaching other tests.
    PlayerPrefsDeleteAll();
}
}
}
