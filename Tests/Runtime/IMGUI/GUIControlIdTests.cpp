/*
 * Checks how controls get their ids and how those ids decide which control may react to an event.
 * The id, focus and button tests drive a display state by hand in the order a pass needs: set the
 * event, begin the clip pass, begin the state pass on a behaviour's list, ask for controls, then
 * end both passes in reverse. The list links one pass to the next, so repeated passes over the
 * same list can answer with the same ids. The hot control is reached through the state's shared
 * pointer, while the keyboard control is a field of the display state itself.
 */
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUIControlIdTests : public IMGUIFixture
{
protected:
    // One OnGUI call's worth of ids for `hints` with `event`.
    std::vector<int> Pass(BehaviourGUIState& list, const GUIEvent& event, const std::vector<int>& hints,
        int focusType = 0)
    {
        GUIDisplayState& state = GetDisplayState(0);
        state.SetEvent(event);
        // The clip pass opens first and closes last, and it works on the state's own event, so
        // SetEvent has to come before it.
        state.clipState.BeginPass(state.GetEvent());
        state.BeginPass(&list);
        std::vector<int> ids;
        for (int hint : hints)
            ids.push_back(state.GetControlID(hint, focusType, nullptr));
        state.EndPass();
        state.clipState.EndPass(state.GetEvent());
        return ids;
    }
};
} // namespace

TEST_F(GUIControlIdTests, TheSameHintsGiveTheSameIdsAndAControlDrawnOnlySometimesShiftsNothingBefore)
{
    BehaviourGUIState list;
    // The layout pass meets an empty list, so these ids are new; the repaint that follows must
    // find them again by hint.
    const std::vector<int> first = Pass(list, MakeEvent(GUIEvent::kLayout), {5, 6, 7});
    EXPECT_EQ(first, Pass(list, MakeEvent(GUIEvent::kRepaint), {5, 6, 7}));
    // A control with hint 9 drawn between 5 and 6 in one frame only.
    const std::vector<int> withExtra = Pass(list, MakeEvent(GUIEvent::kRepaint), {5, 9, 6, 7});
    // Only the id before the extra control is compared; the ids given to 6 and 7 in that frame are
    // left open.
    EXPECT_EQ(first[0], withExtra[0]);
    EXPECT_EQ(first, Pass(list, MakeEvent(GUIEvent::kRepaint), {5, 6, 7}));
    // A used event answers -1 for every request.
    EXPECT_EQ((std::vector<int>{-1, -1}), Pass(list, MakeEvent(GUIEvent::kUsed), {5, 6}));
}

TEST_F(GUIControlIdTests, IdsOutsideOnGUIAreConsecutiveAndRecordNothing)
{
    GUIDisplayState& state = GetDisplayState(0);
    // A null objectGUIState is what "outside OnGUI" means here: there is no list in which a
    // request could be recorded.
    ASSERT_EQ(nullptr, state.objectGUIState);
    const int a = state.GetControlID(1, 0, nullptr);
    EXPECT_EQ(a + 1, state.GetControlID(1, 0, nullptr));
    // The counter holds the next id to hand out, so after a and a + 1 it stands at a + 2.
    EXPECT_EQ(a + 2, GetSharedControlState().nextControlID);
}

TEST_F(GUIControlIdTests, TabMovesTheKeyboardControlForwardAndBackAndToNothingWithoutFocusableControls)
{
    BehaviourGUIState front;
    BehaviourGUIState back;
    GUIEvent key = MakeEvent(GUIEvent::kKeyDown);
    // Focus type 1 makes the controls reachable by Tab; the list further down uses type 2, which
    // Tab passes over.
    const std::vector<int> f = Pass(front, key, {1, 2, 3}, 1);
    const std::vector<int> b = Pass(back, key, {1, 2}, 1);
    // The array order is the Tab order: front's controls come before back's.
    BehaviourGUIState* lists[] = {&front, &back};
    // Nothing focused: forward takes the first list's first control, back the last one's last.
    Pass(front, key, {1, 2, 3}, 1);
    Pass(back, key, {1, 2}, 1);
    EXPECT_EQ(f[0], CycleKeyboardFocus(lists, 2, true));
    EXPECT_EQ(b[1], CycleKeyboardFocus(lists, 2, false));
    // Focus on the front list's last control: forward wraps into the next list.
    GetDisplayState(0).keyboardControl = f[2];
    Pass(front, key, {1, 2, 3}, 1);
    Pass(back, key, {1, 2}, 1);
    EXPECT_EQ(b[0], CycleKeyboardFocus(lists, 2, true));
    // This call still starts from f[2], because the call before it only returned b[0] and did not
    // move the focus. One step back from f[2] is f[1].
    EXPECT_EQ(f[1], CycleKeyboardFocus(lists, 2, false));
    // No keyboard-focusable control anywhere.
    BehaviourGUIState none;
    Pass(none, key, {1, 2}, 2);
    BehaviourGUIState* noneList[] = {&none};
    EXPECT_EQ(0, CycleKeyboardFocus(noneList, 1, true));
    EXPECT_EQ(0, CycleKeyboardFocus(noneList, 1, false));
}

TEST_F(GUIControlIdTests, EventFiltersFollowTheEnabledFlagTheTopClipAndTheHotControl)
{
    GUIDisplayState& state = GetDisplayState(0);
    struct Case
    {
        const char* name;
        int type;
        bool enabled;
        bool inside;
        int hot;
        int id;
        // The expected results of the two filters. A value equal to type means the event gets
        // through, and 11 is the answer when it is withheld.
        int forState;
        int forControl;
    };
    // The two filters differ in the "another hot" row: the state lets a drag outside the clip
    // through because some control is hot, but control 5 is refused because the hot one is 7. The
    // key row passes outside the clip because its id, 9, is the keyboard control. When disabled,
    // the repaint still gets through while the click and the key do not.
    const Case cases[] = {
        {"press inside", 0, true, true, 0, 5, 0, 0},
        {"press outside", 0, true, false, 0, 5, 11, 11},
        {"drag outside, hot", 3, true, false, 5, 5, 3, 3},
        {"drag outside, another hot", 3, true, false, 7, 5, 3, 11},
        {"key outside, keyboard control", 4, true, false, 7, 9, 4, 4},
        {"disabled click", 0, false, true, 0, 5, 11, 11},
        {"disabled repaint", 7, false, false, 0, 5, 7, 7},
        {"disabled key", 4, false, true, 3, 5, 11, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clip pushed below is 100 wide, so x = 5 lies inside it and x = 500 outside.
        GUIEvent event = MakeEvent(c.type, c.inside ? 5.0f : 500.0f, 5.0f);
        state.SetEvent(event);
        state.clipState.BeginPass(state.GetEvent());
        Vector2f scroll(0, 0);
        state.clipState.Push(state.GetEvent(), Rectf(0, 0, 100, 100), scroll, Vector2f(0, 0), false);
        state.passState.enabled = c.enabled ? 1 : 0;
        state.shared->hotControl = c.hot;
        state.keyboardControl = 9;
        EXPECT_EQ(c.forState, GetEventTypeForState(state, state.GetEvent()));
        EXPECT_EQ(c.forControl, GetEventTypeForControl(state, state.GetEvent(), c.id));
        state.clipState.Pop(state.GetEvent());
        state.clipState.EndPass(state.GetEvent());
    }
    state.passState.enabled = 1;
    state.shared->hotControl = 0;
    state.keyboardControl = 0;
}

TEST_F(GUIControlIdTests, AButtonClicksOnReleaseInsideOrOnSpaceWithKeyboardFocus)
{
    GUIStyle style;
    GUIContent content;
    BehaviourGUIState list;
    GUIDisplayState& state = GetDisplayState(0);
    const Rectf rect(10, 10, 50, 20);
    // Every run walks the same list, so the button gets the same id each time and a press in one
    // run can be matched by the release in the next.
    auto run = [&](GUIEvent event) {
        state.SetEvent(event);
        state.clipState.BeginPass(state.GetEvent());
        state.BeginPass(&list);
        const bool clicked = DoButtonControl(rect, content, style);
        state.EndPass();
        state.clipState.EndPass(state.GetEvent());
        return clicked;
    };
    EXPECT_FALSE(run(MakeEvent(GUIEvent::kMouseDown, 20, 20)));
    // DoButtonControl doesn't return its id, so it is read from the hot control that the press has
    // just set. The keyboard part below needs it again.
    const int id = state.shared->hotControl;
    EXPECT_NE(0, id);
    EXPECT_EQ(GUIEvent::kUsed, state.GetEvent().type);
    EXPECT_TRUE(run(MakeEvent(GUIEvent::kMouseUp, 21, 21)));
    EXPECT_EQ(0, state.shared->hotControl);
    EXPECT_EQ(1, state.passState.changed);
    // Pressed inside, released outside: no click, but the hot control goes.
    run(MakeEvent(GUIEvent::kMouseDown, 20, 20));
    // The rectangle spans x from 10 to 60, so a release at 200 misses it.
    EXPECT_FALSE(run(MakeEvent(GUIEvent::kMouseUp, 200, 20)));
    EXPECT_EQ(0, state.shared->hotControl);
    // Space with the keyboard focus.
    state.keyboardControl = id;
    GUIEvent space = MakeEvent(GUIEvent::kKeyDown, 20, 20);
    space.character = 32;
    EXPECT_TRUE(run(space));
    GUIEvent letter = space;
    letter.character = 'a';
    EXPECT_FALSE(run(letter));
    state.keyboardControl = 0;
    // A toggle flips where the button would click.
    state.SetEvent(MakeEvent(GUIEvent::kMouseDown, 20, 20));
    state.clipState.BeginPass(state.GetEvent());
    // The toggle is given its id, 77, by the caller, so only the clip pass is opened and no list
    // is needed. The press returns the value passed in, and the release returns its opposite.
    EXPECT_TRUE(DoToggleControl(rect, 77, true, content, style));
    state.clipState.EndPass(state.GetEvent());
    state.SetEvent(MakeEvent(GUIEvent::kMouseUp, 20, 20));
    state.clipState.BeginPass(state.GetEvent());
    EXPECT_FALSE(DoToggleControl(rect, 77, true, content, style));
    state.clipState.EndPass(state.GetEvent());
}

TEST_F(GUIControlIdTests, TheDisplayStackRefusesPushesPastItsSizeAndTheirPops)
{
    LogCapture log;
    // Two more pushes than the 128 that fit, so exactly two are refused and logged.
    for (int i = 0; i < 130; ++i)
        PushGUIDisplay(i % kGUIDisplayCount);
    EXPECT_EQ(kGUIDisplayStackSize, GetGUIDisplayStackDepth());
    EXPECT_EQ(2u, log.CountContaining("GUI display stack overflow"));
    // The top is still the 128th push's display.
    EXPECT_EQ(127 % kGUIDisplayCount, GetCurrentDisplayState().displayIndex);
    // As many pops as pushes, the two refused ones included. The depth must end at 0 and not below
    // it, and an empty stack answers with display 0.
    for (int i = 0; i < 130; ++i)
        PopGUIDisplay();
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
    EXPECT_EQ(0, GetCurrentDisplayState().displayIndex);
}
