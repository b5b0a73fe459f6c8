/*
 * Plays through the on-screen text keyboard the way a caller would and checks the text, the done
 * and canceled states and the layout of the edit view. A test sets parameters, shows the keyboard,
 * then feeds simulated typing, bar taps, return presses or frame changes and reads the outcome
 * back through the Kemra functions and the delegate. The fixture gives each test a 320 x 568 main
 * view and a newly initialized delegate, since that delegate is a single shared instance.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
// The assertion handler is a plain function without a context argument, so the text it receives is
// kept here for the test to read.
std::string s_Assertion;
void RecordAssertion(const char*, int, const char* text)
{
    s_Assertion = text;
}

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UIScreen::ConfigureMainScreen(320, 568, 2);
        m_MainView = UIView::Create(320, 568);
        KemraSetMainView(m_MainView);
        KeyboardDelegate::Initialize();
    }
    // The delegate goes first, so that the next SetUp can call Initialize without tripping the
    // second-call assertion. The main view is unregistered before its release, which leaves no
    // registered pointer to a released view.
    void TearDown() override
    {
        KeyboardDelegate::DestroyForTests();
        KemraSetMainView(nullptr);
        m_MainView->Release();
    }
    static void Open(const char* text, int type = 0, int multiline = 0)
    {
        KemraSetKeyboardParams(type, 1, multiline, 0, 0, text, "name");
        KemraShowKeyboard();
    }
    static KeyboardDelegate& Keyboard() { return *KeyboardDelegate::Instance(); }

    UIView* m_MainView = nullptr;
};
}

TEST_F(KeyboardTest, CancelAfterTypingAnswersTheInitialText)
{
    Open("start");
    // Typing appends to the initial text, so canceling has to drop " more" and not the whole
    // content.
    UIKeyboardType(" more");
    EXPECT_EQ(std::string("start more"), KemraGetKeyboardText());
    ASSERT_TRUE(UIKeyboardTapBarItem(UIBarButtonItem::kCancel));
    EXPECT_TRUE(KemraIsKeyboardDone());
    EXPECT_TRUE(Keyboard().IsCanceled());
    EXPECT_EQ(std::string("start"), KemraGetKeyboardText());
}

TEST_F(KeyboardTest, DoneAndReturnAnswerTheTypedText)
{
    // A null initial text opens an empty field: the answer below is exactly what was typed.
    Open(nullptr);
    UIKeyboardType("typed");
    ASSERT_TRUE(UIKeyboardTapBarItem(UIBarButtonItem::kDone));
    EXPECT_TRUE(KemraIsKeyboardDone());
    EXPECT_EQ(std::string("typed"), KemraGetKeyboardText());

    // The done state left by the first round must be cleared by opening again, or a caller polling
    // it would stop at once.
    Open("again");
    EXPECT_FALSE(KemraIsKeyboardDone());
    UIKeyboardPressReturn();
    EXPECT_TRUE(KemraIsKeyboardDone());
    EXPECT_EQ(std::string("again"), KemraGetKeyboardText());
}

TEST_F(KeyboardTest, TheFieldIsHiddenUntilTheKeyboardFrameIsKnownThenSitsOverIt)
{
    KemraSetKeyboardParams(0, 1, 0, 0, 0, "x", nullptr);
    UIView* edit = Keyboard().GetEditView();
    ASSERT_EQ(Keyboard().GetFieldToolbar(), edit);
    // The simulated keyboard reports its frame as the input takes the focus;
    // before that the bar stays hidden.
    UIKeyboardMoveTo(CGRect{{0, 700}, {320, 216}});
    // A keyboard at y 700 lies below the 568-point screen, so it gives the bar no place to sit.
    EXPECT_TRUE(edit->IsHidden());
    KemraShowKeyboard();
    EXPECT_FALSE(edit->IsHidden());
    EXPECT_EQ(m_MainView, edit->GetSuperview());
    const CGRect frame = edit->GetFrame();
    // The keyboard's top is at 568 - 216 = 352. The 64-point bar starts at 268 and ends at 332, 20
    // points above it.
    EXPECT_EQ(568 - 216 - 64 - 20, frame.origin.y);
    EXPECT_EQ(320, frame.size.width);
    EXPECT_EQ(64, frame.size.height);
    EXPECT_EQ(320 - 154, Keyboard().GetTextField()->GetFrame().size.width);
    // Moved off the screen: the system hid it.
    UIKeyboardMoveTo(CGRect{{0, 568}, {320, 216}});
    // A top edge exactly at the screen height, 568, already counts as off the screen.
    EXPECT_TRUE(edit->IsHidden());
    EXPECT_FALSE(Keyboard().IsActive());
}

TEST_F(KeyboardTest, MultilineViewHeightByDensity)
{
    EXPECT_EQ(75.0, KeyboardDelegate::TextViewHeightForDPI(326));
    EXPECT_EQ(100.0, KeyboardDelegate::TextViewHeightForDPI(163));
    Open("lines", 0, 1);
    UITextView* view = Keyboard().GetTextView();
    EXPECT_EQ(view, Keyboard().GetEditView());
    EXPECT_EQ(KeyboardDelegate::TextViewHeightForDPI(KemraGetScreenDPI()), view->GetFrame().size.height);
    // The multiline view starts at 288, 64 points above the keyboard's top at 352, without the
    // 20-point gap of the single-line bar.
    EXPECT_EQ(568 - 216 - 64, view->GetFrame().origin.y);
    EXPECT_NE(nullptr, view->GetInputAccessoryView());
    // The multiline view takes emoji.
    UIKeyboardType("\xF0\x9F\x98\x80");
    EXPECT_EQ(std::string("lines\xF0\x9F\x98\x80"), KemraGetKeyboardText());
}

TEST_F(KeyboardTest, EmojiAreRefusedInTheSingleLineField)
{
    Open("");
    // The second case begins with an ordinary digit yet is refused whole, so not even the 1
    // reaches the field. The third is non-ASCII and accepted, so being multi-byte is no ground for
    // refusal.
    const struct
    {
        const char* typed;
        bool accepted;
    } cases[] = {{"\xF0\x9F\x98\x80", false}, {"1\xE2\x83\xA3", false}, {"\xC3\xA9", true}, {"a", true}};
    std::string expected;
    for (const auto& c : cases)
    {
        UIKeyboardType(c.typed);
        // Accepted strings pile up in the one open field, while a refused one must leave the
        // earlier text as it was.
        if (c.accepted)
            expected += c.typed;
        EXPECT_EQ(expected, KemraGetKeyboardText()) << c.typed;
    }
}

TEST_F(KeyboardTest, ReopeningHidesFirstAndClearsDone)
{
    Open("one");
    UIKeyboardTapBarItem(UIBarButtonItem::kCancel);
    EXPECT_TRUE(KemraIsKeyboardDone());
    Open("two");
    EXPECT_FALSE(KemraIsKeyboardDone());
    EXPECT_FALSE(Keyboard().IsCanceled());
    EXPECT_TRUE(Keyboard().IsActive());
    EXPECT_EQ(std::string("two"), KemraGetKeyboardText());
    // Open again while open: the old one hides first.
    KemraSetKeyboardParams(0, 1, 1, 0, 0, "three", nullptr);
    // Setting parameters alone, without a show, already takes the open bar out of the view tree,
    // and that hiding doesn't count as done.
    EXPECT_EQ(nullptr, Keyboard().GetFieldToolbar()->GetSuperview());
    EXPECT_FALSE(KemraIsKeyboardDone());
}

TEST_F(KeyboardTest, UrlAndEmailKeyboardsStartWithoutCapitals)
{
    const struct
    {
        int type;
        int autocapitalization;
    } cases[] = {{0, 2}, {1, 2}, {3, 0}, {4, 2}, {7, 0}, {9, 2}};
    for (const auto& c : cases)
    {
        // The traits are filled in as the parameters are set, so the keyboard needn't be shown.
        // Autocorrection passed as 0 comes back as 1, UIKit's value for "no".
        KemraSetKeyboardParams(c.type, 0, 0, 1, 1, "", nullptr);
        const UITextInputTraits& traits = Keyboard().GetTextField()->traits;
        EXPECT_EQ(c.autocapitalization, traits.autocapitalizationType) << c.type;
        // Types up to 7 pass through unchanged; 9 falls back to the default keyboard, 0.
        EXPECT_EQ(c.type <= 7 ? c.type : 0, traits.keyboardType);
        EXPECT_EQ(1, traits.autocorrectionType);
        EXPECT_TRUE(traits.secureTextEntry);
        EXPECT_EQ(1, traits.keyboardAppearance);
    }
}

TEST_F(KeyboardTest, AnUnrelatedFieldEndingEditingClosesIt)
{
    Open("x");
    UIKeyboardEndEditingOfAnotherField();
    EXPECT_TRUE(KemraIsKeyboardDone());
    EXPECT_EQ(nullptr, UIGetFirstResponder());
}

TEST_F(KeyboardTest, RotationHidesAndShowsAnOpenKeyboard)
{
    Open("x");
    // Rotation detaches the edit view and attaches it again. The done state stays false
    // throughout, so a caller doesn't take the turn for the end of input.
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(KeyboardDelegate::IsReorienting());
    EXPECT_EQ(nullptr, Keyboard().GetEditView()->GetSuperview());
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(KeyboardDelegate::IsReorienting());
    EXPECT_EQ(m_MainView, Keyboard().GetEditView()->GetSuperview());
    EXPECT_FALSE(KemraIsKeyboardDone());
}

TEST_F(KeyboardTest, ASecondInitializeFailsItsAssertion)
{
    // SetUp has already initialized the delegate, so the call below is the second one. The handler
    // is removed right after it to keep later assertions out of s_Assertion.
    NSSetAssertionHandler(&RecordAssertion);
    KeyboardDelegate::Initialize();
    NSSetAssertionHandler(nullptr);
    EXPECT_EQ("[KeyboardDelegate Initialize] called after creating keyboard", s_Assertion);
}
