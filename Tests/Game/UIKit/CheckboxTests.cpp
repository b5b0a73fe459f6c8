/*
 * Drives checkboxes through starts, clicks and direct state changes, and compares the messages
 * they send with an exact, ordered list. The fixture gives all checkboxes of a test one receiver,
 * so a radio group's messages land in a single log in the order they were sent. Messages sent at
 * start are in that log too, so a test that is about a later click clears it first. Frames are run
 * by hand, since a checkbox starts, and its mark fades, only as they pass. The last test leaves
 * checkboxes out and calls the controlled scripts directly.
 */
#include <string>
#include <vector>

#include "Game/UIKit/UICheckbox.h"
#include "Tests/Game/UIKit/ControlsFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;

class UICheckboxTest : public ControlsTest
{
protected:
    // A checkbox under `group` (a radio member when given) whose state goes
    // to the receiver, with a check mark; awoken, not started.
    UICheckbox* MakeCheckbox(const char* name, GameObject* group = nullptr, bool startsChecked = true)
    {
        // Made on first use and then shared, so messages from several checkboxes keep their order
        // relative to each other.
        if (m_Receiver == nullptr)
            m_Receiver = MakeReceiver();
        GameObject* object = MakeObject(name, group);
        QuadWidget* mark = MakeWith<QuadWidget>("Mark", object);
        mark->set_material(Material());
        // Marks are kept in the order of the calls, so m_Marks[0] belongs to the first checkbox a
        // test makes.
        m_Marks.push_back(mark);
        auto* checkbox = object->AddComponent<UICheckbox>();
        checkbox->checkSprite = mark;
        checkbox->startsChecked = startsChecked;
        checkbox->eventReceiver = m_Receiver->get_gameObject();
        // Being a child of the group is not enough here: the radio root is set explicitly, and
        // without a group it is left alone.
        if (group != nullptr)
            checkbox->radioButtonRoot = TransformOf(group);
        return checkbox;
    }

    ControlsReceiver* m_Receiver = nullptr;
    std::vector<QuadWidget*> m_Marks;
};

TEST_F(UICheckboxTest, OfTwoRadioMembersStartingCheckedTheFirstToStartStaysOnAndTheOtherStartsOff)
{
    GameObject* group = MakeObject("Group");
    UICheckbox* first = MakeCheckbox("First", group);
    UICheckbox* second = MakeCheckbox("Second", group);
    // One frame lets both checkboxes start, which is when the start states are settled and sent.
    RunFrames(1);
    EXPECT_TRUE(first->GetIsChecked());
    EXPECT_FALSE(second->GetIsChecked());
    // The first's start turned the second's start state off; the second
    // then sent its own off state at its start.
    EXPECT_EQ((std::vector<std::string>{"Receiver.OnActivate(true) current=First",
                  "Receiver.OnActivate(false) current=Second"}),
        Received());
    // The static keeps the last sender after the send.
    EXPECT_EQ(second, UICheckbox::current);

    // Checking the second switches the first off through the same change.
    Received().clear();
    // The click goes by message name rather than by a direct call, so this also covers how OnClick
    // is found. The member switched off reports before the one switched on.
    second->get_gameObject()->SendMessage(covane::StringNew("OnClick"), nullptr,
        KemraEngine::SendMessageOptions::ReceiverOptional);
    EXPECT_FALSE(first->GetIsChecked());
    EXPECT_TRUE(second->GetIsChecked());
    EXPECT_EQ((std::vector<std::string>{"Receiver.OnActivate(false) current=First",
                  "Receiver.OnActivate(true) current=Second"}),
        Received());
}

TEST_F(UICheckboxTest, ClickingTheRadioMemberThatIsOnChangesNothingUnlessItMayBeNone)
{
    GameObject* group = MakeObject("Group");
    UICheckbox* on = MakeCheckbox("On", group);
    MakeCheckbox("Off", group, false);
    RunFrames(1);
    Received().clear();
    // A radio member that is on ignores its own click, otherwise the group would be left with none
    // on.
    on->OnClick();
    EXPECT_TRUE(on->GetIsChecked());
    EXPECT_TRUE(Received().empty());

    on->optionCanBeNone = true;
    on->OnClick();
    EXPECT_FALSE(on->GetIsChecked());
    EXPECT_EQ(std::vector<std::string>{"Receiver.OnActivate(false) current=On"}, Received());
}

TEST_F(UICheckboxTest, AnEmptyFunctionNameFadesTheMarkButSendsNothing)
{
    UICheckbox* checkbox = MakeCheckbox("Box");
    checkbox->functionName = covane::StringNew("");
    RunFrames(1);
    // The start state shows in full after the first frame, without a fade.
    EXPECT_FLOAT_EQ(1.0f, m_Marks[0]->GetAlpha());
    checkbox->OnClick();
    RunSeconds(0.1f);
    const float halfway = m_Marks[0]->GetAlpha();
    // After 0.1 s the alpha must lie strictly between 0 and 1, which shows a gradual change; the
    // exact value is left open. By 0.3 s in all it must have reached 0.
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    RunSeconds(0.2f);
    EXPECT_FLOAT_EQ(0.0f, m_Marks[0]->GetAlpha());
    EXPECT_FALSE(checkbox->GetIsChecked());
    EXPECT_TRUE(Received().empty());
}

TEST_F(UICheckboxTest, AChangeBeforeTheStartShowsAtOnceAndBecomesTheStartState)
{
    UICheckbox* checkbox = MakeCheckbox("Box");
    // No frame has run, so the checkbox has not started. The mark must jump to 0 without a fade,
    // and nothing is sent until the start, which then reports the new state.
    checkbox->Set(false);
    EXPECT_FLOAT_EQ(0.0f, m_Marks[0]->GetAlpha());
    EXPECT_FALSE(checkbox->startsChecked);
    EXPECT_TRUE(Received().empty());
    RunFrames(1);
    EXPECT_FALSE(checkbox->IsChecked());
    EXPECT_EQ(std::vector<std::string>{"Receiver.OnActivate(false) current=Box"}, Received());
}

TEST_F(UICheckboxTest, TheOptionFlagMakesTheParentTheGroupAtWakeUp)
{
    GameObject* parent = MakeObject("Parent");
    GameObject* object = MakeObject("Legacy", parent);
    // The object is inactive while the component is added, which holds back the wake-up until the
    // flag is set. Added to an active object, the component would wake before it could see the
    // flag.
    object->set_active(false);
    auto* checkbox = object->AddComponent<UICheckbox>();
    checkbox->option = true;
    object->set_active(true);
    // The flag is used up by the wake-up: it is cleared once the parent has become the radio root.
    EXPECT_FALSE(checkbox->option);
    EXPECT_EQ(TransformOf(parent), checkbox->radioButtonRoot.Get());
}

TEST_F(UICheckboxTest, ControlledComponentsAndObjectsFollowTheStateOrItsInverse)
{
    const struct
    {
        bool inverse;
        bool state;
        // The expected value is the state, flipped when inverse is set: inverse with state on
        // gives off, inverse with state off gives on.
        bool expected;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.inverse ? "inverse " : "") + (c.state ? "on" : "off");
        ControlsReceiver* behaviour = MakeReceiver("Controlled");
        // Both targets begin opposite to the expected result, so a call that did nothing would
        // fail.
        behaviour->set_enabled(!c.expected);
        GameObject* target = MakeObject("Target");
        target->set_active(!c.expected);
        auto* component = MakeWith<UICheckboxControlledComponent>("ByComponent");
        component->target = behaviour;
        component->inverse = c.inverse;
        auto* object = MakeWith<UICheckboxControlledObject>("ByObject");
        object->target = target;
        object->inverse = c.inverse;
        component->OnActivate(c.state);
        object->OnActivate(c.state);
        EXPECT_EQ(c.expected, behaviour->get_enabled()) << what;
        EXPECT_EQ(c.expected, target->get_active()) << what;

        // A disabled controlled component leaves its target alone.
        component->set_enabled(false);
        // The opposite state is sent to the disabled component. In the first row the target was
        // switched on, and sending off must leave it on.
        component->OnActivate(!c.state);
        EXPECT_EQ(c.expected, behaviour->get_enabled()) << what;
    }
}
}
}
