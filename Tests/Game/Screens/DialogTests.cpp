/*
 * Builds a small dialog by hand around a UiHelper and checks what it shows and which action it
 * runs. The fixture makes an inactive button prefab, two labels, a text input and a table, then a
 * probe object whose two methods append to a shared list. A test opens the dialog with a message,
 * a question or a text entry, leaves it through a button, the back message or a submit, and
 * compares visibility, captions and the recorded list. No frames are run, so the checks see the
 * state straight after each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Screens/UiHelper.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UIInput.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "Game/UIKit/UITable.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
// Holds the count for both line-limit lambdas of kOneLineLabels, which capture nothing: what the
// setter stores is what the getter returns.
int32_t s_LineLimit = 0;
}
}

// What the dialog's actions ran, in order.
struct DialogProbe : covane::Object
{
    static constexpr const char* kScriptTypeName = "DialogProbe";
    // Static, so it outlives a fixture object and SetUp has to clear it. Tests compare the whole
    // vector, which catches extra runs as well as missing ones.
    static inline std::vector<std::string> ran;

    void First() { ran.push_back("first"); }
    void Second() { ran.push_back("second"); }
};

namespace
{
using namespace covane;
// The two names listed here are the strings that SetUp hands to ScreenAction::New.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(DialogProbe, First, kMethodPublic),
    COVANE_METHOD(DialogProbe, Second, kMethodPublic),
};
// The class name must match the one SetUp looks up when it creates the probe.
constexpr ClassDef kProbeClass = WithMethods(DeclareClass("Game.dll", "", "DialogProbe", "System.Object", kTypePublic,
    sizeof(DialogProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(DialogProbeClass, kProbeClass)
}

namespace screens
{
namespace
{
using Strings = std::vector<std::string>;

// Labels of these tests print one line of a 20-pixel font without a line
// limit, which the fit narrows down to its narrowest scale.
const UILocalizeScale::LabelLines kOneLineLabels = {
    [](UILabel*) { return s_LineLimit; },
    [](UILabel*, int32_t count) { s_LineLimit = count; },
    [](UILabel*, float* size, float* spacing) {
        *size = 20.0f;
        *spacing = 0.0f;
        return true;
    },
};

class DialogTests : public ScreensTest
{
public:
    // The label lines are installed before a label or localiser is created, and the prefab and
    // labels exist before they are assigned to the dialog.
    void SetUp() override
    {
        ScreensTest::SetUp();
        UILocalizeScale::SetLabelLines(&kOneLineLabels);
        DialogProbe::ran.clear();
        m_Probe = static_cast<DialogProbe*>(covane::NewObject(covane::ClassFromFullName("DialogProbe")));
        m_First = ScreenAction::New(m_Probe, "First");
        m_Second = ScreenAction::New(m_Probe, "Second");

        // The button prefab: a message component and a scaled label below it.
        m_Prefab = MakeObject("ButtonPrefab");
        // Must name the dialog's OnButtonClicked, because a click through the component's OnClick
        // reaches the dialog by this name.
        Add<UIButtonMessage>(m_Prefab)->functionName = Text("OnButtonClicked");
        KemraEngine::GameObject* caption = MakeObject("Caption", m_Prefab);
        Add<UILabel>(caption);
        Add<UILocalizeScale>(caption);
        // The three values differ, so a test can tell that x was replaced by the localiser's scale
        // while y and z were copied from the prefab.
        TransformOf(caption)->set_localScale(KemraEngine::Vector3(20.0f, 2.0f, 1.0f));
        // The prefab stays inactive, so a visible button shows that the dialog switched its copy
        // on.
        m_Prefab->set_active(false);

        KemraEngine::GameObject* dialog = MakeObject("Dialog");
        m_Title = MakeWith<UILabel>("Title", dialog);
        KemraEngine::GameObject* message = MakeObject("Message", dialog);
        m_Message = Add<UILabel>(message);
        m_Input = Add<UIInput>(message);
        m_Table = MakeWith<UITable>("Buttons", dialog);
        // The input and the table are not assigned here, yet the tests expect the dialog to drive
        // both.
        m_Dialog = Add<UiHelper>(dialog);
        m_Dialog->buttonPrefab = m_Prefab;
        m_Dialog->titleLabel = m_Title;
        m_Dialog->messageLabel = m_Message;
    }

    // Takes the label hooks out again, so they do not stay installed for tests of other fixtures.
    void TearDown() override
    {
        UILocalizeScale::SetLabelLines(nullptr);
        ScreensTest::TearDown();
    }

    KemraEngine::Transform* Buttons() { return TransformOf(m_Table); }
    // Counts the table's children, inactive ones included, so index 1 stays valid after a dialog
    // that shows one button.
    KemraEngine::GameObject* Button(int index) { return Buttons()->GetChild(index)->get_gameObject(); }
    // Passing true searches inactive objects too, so a hidden button's caption can still be read.
    std::string Caption(int index) { return UTF8(Button(index)->GetComponentInChildren<UILabel>(true)->GetText()); }
    bool Shown() { return IsActive(m_Dialog->get_gameObject()); }

    DialogProbe* m_Probe = nullptr;
    ScreenAction* m_First = nullptr;
    ScreenAction* m_Second = nullptr;
    KemraEngine::GameObject* m_Prefab = nullptr;
    UILabel* m_Title = nullptr;
    UILabel* m_Message = nullptr;
    UIInput* m_Input = nullptr;
    UITable* m_Table = nullptr;
    UiHelper* m_Dialog = nullptr;
};

TEST_F(DialogTests, StartsHiddenAndRegistered)
{
    EXPECT_EQ(m_Dialog, UiHelper::Instance);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(m_Dialog->inputMode);
    // The dialog never fades: it does not look its panel up.
    EXPECT_FALSE(m_Dialog->panel);
}

TEST_F(DialogTests, AMessageMakesOneButtonThatRunsItsActionAfterHiding)
{
    m_Dialog->ShowMessage(Text("Title"), Text("Body"), Text("OK"), m_First);
    EXPECT_TRUE(Shown());
    EXPECT_EQ("Title", UTF8(m_Title->GetText()));
    EXPECT_EQ("Body", UTF8(m_Message->GetText()));
    ASSERT_EQ(1, Buttons()->get_childCount());
    // The number in the name starts at 1, while the child index starts at 0.
    EXPECT_EQ("Button 1 OK", UTF8(Button(0)->get_name()));
    EXPECT_EQ("OK", Caption(0));
    EXPECT_TRUE(IsActive(Button(0)));
    // The column count follows the number of buttons shown: 1 for a message, 2 for a question.
    EXPECT_EQ(1, m_Table->columns);
    EXPECT_TRUE(m_Table->repositionNow);
    // The label's x scale comes from its localiser, y and z stay.
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(UILocalizeScale::kNarrowestScale, 2.0f, 1.0f),
        TransformOf(Button(0)->GetComponentInChildren<UILabel>(true))->get_localScale(), 0.0f);
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3::get_zero(), Buttons()->GetChild(0)->get_localPosition(), 0.0f);

    // Goes through the message component, which also covers the function name set on the prefab.
    // Other tests call OnButtonClicked directly.
    Button(0)->GetComponent<UIButtonMessage>()->OnClick();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Strings{"first"}, DialogProbe::ran);
}

TEST_F(DialogTests, TheBackMessageRunsTheChosenAction)
{
    const struct
    {
        bool backUsesFirst;
        const char* expected;
    } rows[] = {{true, "first"}, {false, "second"}};
    for (const auto& row : rows)
    {
        // Each row expects exactly one entry, so the previous row's run has to go first.
        DialogProbe::ran.clear();
        m_Dialog->ShowQuestion(Text("Q"), Text("?"), Text("Yes"), Text("No"), m_First, m_Second, row.backUsesFirst);
        EXPECT_EQ(2, m_Table->columns);
        EXPECT_EQ("Yes", Caption(0));
        EXPECT_EQ("No", Caption(1));
        m_Dialog->OnBack();
        EXPECT_FALSE(Shown());
        EXPECT_EQ(Strings{row.expected}, DialogProbe::ran) << row.backUsesFirst;
    }
}

// The back flag is true, which would choose the first action. Getting "second" shows that a click
// goes by the button passed in and not by the back choice.
TEST_F(DialogTests, EachButtonRunsItsOwnAction)
{
    m_Dialog->ShowQuestion(Text("Q"), Text("?"), Text("Yes"), Text("No"), m_First, m_Second, true);
    m_Dialog->OnButtonClicked(Button(1));
    EXPECT_EQ(Strings{"second"}, DialogProbe::ran);
}

// Buttons are reused: the question makes two children, then the message takes child 0 with a new
// caption and switches child 1 off, so the child count stays 2 while the columns drop to 1.
TEST_F(DialogTests, AOneButtonDialogAfterATwoButtonOneLeavesTheSecondInactive)
{
    m_Dialog->ShowQuestion(Text("Q"), Text("?"), Text("Yes"), Text("No"), m_First, m_Second, true);
    m_Dialog->OnBack();
    m_Dialog->ShowMessage(Text("M"), Text("!"), Text("OK"), m_Second);
    ASSERT_EQ(2, Buttons()->get_childCount());
    EXPECT_TRUE(IsActive(Button(0)));
    EXPECT_FALSE(IsActive(Button(1)));
    EXPECT_EQ("OK", Caption(0));
    EXPECT_EQ(1, m_Table->columns);
}

// Leaves through a button and then through the back message, since both have to cope with a
// missing action.
TEST_F(DialogTests, ANullActionOnlyHides)
{
    m_Dialog->ShowMessage(Text("M"), Text("!"), Text("OK"), nullptr);
    m_Dialog->OnButtonClicked(Button(0));
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(DialogProbe::ran.empty());
    m_Dialog->ShowMessage(Text("M"), Text("!"), Text("OK"), nullptr);
    m_Dialog->OnBack();
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(DialogProbe::ran.empty());
}

TEST_F(DialogTests, TextEntrySubmitsTheTypedTextOnce)
{
    m_Dialog->ShowInput(Text("Name"), Text(""), m_First);
    EXPECT_TRUE(m_Dialog->inputMode);
    EXPECT_TRUE(m_Input->get_enabled());
    EXPECT_TRUE(m_Input->IsSelected());
    EXPECT_EQ(UiHelper::kInputCancelKey, Caption(0));
    EXPECT_EQ(UiHelper::kInputConfirmKey, Caption(1));

    // Stands in for typing: the input sits on the message label's object, and the submit takes its
    // text from that label.
    m_Message->SetText(Text("Ada"));
    m_Dialog->OnSubmit();
    EXPECT_EQ("Ada", UTF8(m_Dialog->enteredText));
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(m_Dialog->inputMode);
    EXPECT_FALSE(m_Input->get_enabled());
    EXPECT_FALSE(m_Input->IsSelected());
    EXPECT_EQ(Strings{"first"}, DialogProbe::ran);
    // Submitting drops the action, so it cannot run a second time from the same entry.
    EXPECT_EQ(nullptr, m_Dialog->submitAction);

    // The first button has no action; clicking it keeps the text and runs nothing.
    m_Dialog->ShowInput(Text("Name"), Text(""), m_Second);
    m_Message->SetText(Text("Bo"));
    m_Dialog->OnButtonClicked(Button(0));
    EXPECT_EQ("Bo", UTF8(m_Dialog->enteredText));
    // The list is not cleared between the entries, so it still holds the one run from the submit
    // above.
    EXPECT_EQ(Strings{"first"}, DialogProbe::ran);
    // The back message runs the entry's action.
    m_Dialog->ShowInput(Text("Name"), Text(""), m_Second);
    m_Dialog->OnBack();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Strings{"first", "second"}), DialogProbe::ran);
}
}
}
