/*
 * Sends events through the GUI dispatcher to fake behaviours and compares the OnGUI calls they
 * record. A dispatch first runs a layout pass over the behaviours that want one, then hands the
 * real event round until one of them uses it. The tests cover the order of those calls, the
 * keyboard focus kept per display between dispatches, the event queue, exceptions, and windows.
 * Events enter either directly through Dispatch or by way of the queue and ProcessQueuedEvents.
 * TakeCalls empties the record, so each comparison sees just the calls made since the last one.
 */
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef std::vector<std::string> Lines;

class GUIDispatchTests : public IMGUIFixture
{
protected:
    void TearDown() override
    {
        // The event queue is reached through a global accessor and outlives the test, so events
        // left unused here would turn up in the next one.
        GetGUIEventManager().Clear();
        IMGUIFixture::TearDown();
    }
    // The event is taken by value, so a test can send the same one again even if a behaviour
    // marked it used. What the dispatch made of its type is kept in m_LastType.
    void Dispatch(GUIEvent event, bool input)
    {
        GetGUIDispatcher()->DoGUIEvent(event, input);
        m_LastType = event.type;
    }
    int m_LastType = -1;
};
} // namespace

TEST_F(GUIDispatchTests, TheModuleFillsThePlayerLoopHooksAndLeavesThemOnDestruction)
{
    EXPECT_EQ(&ProcessQueuedEvents, GetPlayerLoopHooks().entries[PlayerLoopHooks::kGUIProcessEvents]);
    EXPECT_EQ(&RepaintDisplay, GetPlayerLoopHooks().guiRepaint);
    EXPECT_NE(nullptr, GetIIMGUI());
    DestroyIMGUIModule();
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().entries[PlayerLoopHooks::kGUIProcessEvents]);
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().guiRepaint);
    EXPECT_EQ(nullptr, GetIIMGUI());
    // Leaves the module in place, as the test found it.
    CreateIMGUIModule();
}

TEST_F(GUIDispatchTests, AnInputEventRunsLayoutThenInputAndARepaintRunsLayoutThenRepaint)
{
    AddBehaviour("A");
    Dispatch(MakeEvent(GUIEvent::kMouseDown, 5, 5), true);
    // Each line is the behaviour's name and the event type it saw: 8 is layout, 0 a mouse press, 7
    // a repaint and 4 a key press.
    EXPECT_EQ((Lines{"A:8", "A:0"}), TakeCalls());
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    EXPECT_EQ((Lines{"A:8", "A:7"}), TakeCalls());
}

TEST_F(GUIDispatchTests, ABehaviourWithoutLayoutSeesInputFirstAndNeverTheLayoutPass)
{
    AddBehaviour("L");
    FakeGUIBehaviour& plain = AddBehaviour("P");
    plain.layout = false;
    Dispatch(MakeEvent(GUIEvent::kKeyDown), true);
    // P was added last but gets the key before L, and there is no "P:8" because it takes no part
    // in layout.
    EXPECT_EQ((Lines{"P:4", "L:8", "L:4"}), TakeCalls());
}

TEST_F(GUIDispatchTests, DepthsSortStablyAndRepaintRunsBackToFront)
{
    // The depth is set from inside OnGUI, so it is not known until the layout pass has run. That
    // pass therefore goes in added order, and the sorted order shows only in the repaint.
    AddBehaviour("A", [](GUIDisplayState& s) { s.passState.depth = 2; });
    AddBehaviour("B", [](GUIDisplayState& s) { s.passState.depth = 1; });
    AddBehaviour("C", [](GUIDisplayState& s) { s.passState.depth = 1; });
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    // Sorted B, C (added order kept), A; painted back to front.
    EXPECT_EQ((Lines{"A:8", "B:8", "C:8", "A:7", "C:7", "B:7"}), TakeCalls());
}

TEST_F(GUIDispatchTests, AUsedInputEventStopsTheWalkAndAnUnusedClickClearsTheKeyboardControl)
{
    AddBehaviour("A", [](GUIDisplayState& s) {
        if (s.GetEvent().type == GUIEvent::kMouseDown)
            s.GetEvent().type = GUIEvent::kUsed;
    });
    AddBehaviour("B");
    Dispatch(MakeEvent(GUIEvent::kMouseDown, 1, 1), true);
    // Both behaviours get the layout pass, but B never sees the press, because A had already
    // turned it into a used event.
    EXPECT_EQ((Lines{"A:8", "B:8", "A:0"}), TakeCalls());
    EXPECT_EQ(GUIEvent::kUsed, m_LastType);
    EXPECT_TRUE(GetGUIDispatcher()->IsMouseUsedByGUI());
    EXPECT_EQ(1, m_MouseMovedCalls);

    // A focus set by hand. The unused release and the unused key below must leave it alone; an
    // unused press is what clears it.
    GetGUIDispatcher()->GetKeyboardState(0).keyboardControl = 42;
    Dispatch(MakeEvent(GUIEvent::kMouseUp, 1, 1), true);
    EXPECT_EQ(42, GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
    Dispatch(MakeEvent(GUIEvent::kKeyDown), true);
    EXPECT_EQ(42, GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
    // A press nobody used.
    for (auto& entry : m_Behaviours)
        entry.second->onGUI = [](GUIDisplayState&) -> ScriptingObjectPtr { return nullptr; };
    TakeCalls();
    Dispatch(MakeEvent(GUIEvent::kMouseDown, 1, 1), true);
    EXPECT_EQ(0, GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
}

TEST_F(GUIDispatchTests, ABehaviourIsCalledOnlyForTheDisplaysOfItsMask)
{
    FakeGUIBehaviour& second = AddBehaviour("S");
    // Bit n of the mask stands for display n, so this behaviour belongs to display 2 alone. Z
    // keeps its default mask and answers for display 0.
    second.displays = 1 << 2;
    AddBehaviour("Z");
    Dispatch(MakeEvent(GUIEvent::kRepaint, 0, 0, 2), false);
    EXPECT_EQ((Lines{"S:8", "S:7"}), TakeCalls());
    Dispatch(MakeEvent(GUIEvent::kRepaint, 0, 0, 0), false);
    EXPECT_EQ((Lines{"Z:8", "Z:7"}), TakeCalls());
}

TEST_F(GUIDispatchTests, WithoutBehavioursADispatchStoresTheKeyboardStateAndForgetsTheMouse)
{
    GetGUIDispatcher()->GetKeyboardState(0).keyboardControl = 7;
    Dispatch(MakeEvent(GUIEvent::kMouseDown), true);
    // With a behaviour present, an unused press would have cleared this to 0; with none, the
    // stored focus survives.
    EXPECT_EQ(7, GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
    EXPECT_FALSE(GetGUIDispatcher()->IsMouseUsedByGUI());
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}

TEST_F(GUIDispatchTests, AnOnGUIExceptionIsLoggedPerPassWithTheInstanceIDAndTheExitSignalIsSilent)
{
    FakeGUIBehaviour& thrower = AddBehaviour("T");
    // The fake reports a throw by returning the exception object, which the dispatcher receives as
    // the result of the call.
    thrower.onGUI = [](GUIDisplayState&) { return FakeException(); };
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    // Layout and repaint each threw once.
    ASSERT_EQ(2u, m_LoggedExceptions.size());
    EXPECT_EQ(thrower.object->GetInstanceID(), m_LoggedExceptions[0]);
    m_LoggedExceptions.clear();
    // The behaviour goes on throwing, but with the exit signal set nothing may reach the log.
    m_ExitSignal = true;
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    EXPECT_TRUE(m_LoggedExceptions.empty());
    // The pass after an exception left the stacks balanced.
    EXPECT_EQ(0, GetDisplayState(0).callDepth);
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}

TEST_F(GUIDispatchTests, ABehaviourDestroyedByAnotherOnGUIIsSkippedNotCalled)
{
    FakeGUIBehaviour* victim = nullptr;
    AddBehaviour("A", [&](GUIDisplayState& s) {
        // The lambda also runs for layout and holds victim by reference, which is null until B has
        // been added. The id lookup keeps a second press from destroying B again, since the id of
        // a destroyed object no longer resolves.
        if (s.GetEvent().type == GUIEvent::kMouseDown && victim != nullptr &&
            Object::IDToPointer(victim->object->GetInstanceID()) != nullptr)
        {
            // As a behaviour's own list node leaves with it.
            victim->node.RemoveFromList();
            DestroyObjectImmediate(victim->object, true);
        }
    });
    victim = &AddBehaviour("B");
    Dispatch(MakeEvent(GUIEvent::kMouseDown, 1, 1), true);
    // A leaves the press unused, so the walk goes on past it. "B:0" is missing because B was
    // destroyed after its layout call, not because the walk stopped.
    EXPECT_EQ((Lines{"A:8", "B:8", "A:0"}), TakeCalls());
}

TEST_F(GUIDispatchTests, TabMovesFocusUnlessAControlUsedTheKey)
{
    std::vector<int> ids;
    AddBehaviour("A", [&](GUIDisplayState& s) {
        // OnGUI runs twice in a dispatch, so the ids are collected afresh on each call and always
        // hold one pass's two controls.
        ids.clear();
        for (int hint : {1, 2})
            ids.push_back(s.GetControlID(hint, 1, nullptr));
    });
    // Runs the controls once before the first Tab, with nothing focused yet. The focus then goes
    // from nothing to ids[0], on to ids[1], and back to ids[0].
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    GUIEvent tab = MakeEvent(GUIEvent::kKeyDown);
    tab.character = 9;
    Dispatch(tab, true);
    EXPECT_EQ(ids[0], GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
    Dispatch(tab, true);
    EXPECT_EQ(ids[1], GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
    GUIEvent backTab = tab;
    // Moving back is sent as character 25 with modifier 1, not as character 9 with a modifier.
    backTab.character = 25;
    backTab.modifiers = 1;
    Dispatch(backTab, true);
    EXPECT_EQ(ids[0], GetGUIDispatcher()->GetKeyboardState(0).keyboardControl);
}

TEST_F(GUIDispatchTests, UsedQueuedEventsLeaveTheQueueAndUnusedOnesStay)
{
    AddBehaviour("A", [](GUIDisplayState& s) {
        if (s.GetEvent().type == GUIEvent::kMouseDown)
            s.GetEvent().type = GUIEvent::kUsed;
    });
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(MakeEvent(GUIEvent::kMouseDown, 1, 1));
    queue.QueueEvent(MakeEvent(GUIEvent::kMouseMove, 2, 2));
    queue.QueueEvent(MakeEvent(GUIEvent::kMouseUp, 3, 3));
    queue.QueueEvent(MakeEvent(GUIEvent::kMouseDown, 4, 4));
    // The press at (1, 1) is used, the move is passed over, the release goes out but nobody uses
    // it, and the press at (4, 4) is used. The move and the release stay behind in their old
    // order.
    ProcessQueuedEvents();
    // Moves are never dispatched; both used presses are gone.
    EXPECT_EQ((Lines{"A:8", "A:0", "A:8", "A:1", "A:8", "A:0"}), TakeCalls());
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(GUIEvent::kMouseMove, queue.GetEvent(0).type);
    EXPECT_EQ(GUIEvent::kMouseUp, queue.GetEvent(1).type);
    // The repaint goes out at the display's newest event's position.
    RepaintDisplay(0);
    EXPECT_EQ((Lines{"A:8", "A:7"}), TakeCalls());
    // The press at (4, 4) has already left the queue, so this position comes from the dispatcher's
    // own record of the display's last input.
    EXPECT_EQ(Vector2f(4, 4), GetGUIDispatcher()->GetLastInputEvent(0).mousePosition);
}

TEST_F(GUIDispatchTests, WindowsKeepTheirRectangleAcrossFramesAndGoWhenNotDeclared)
{
    LogCapture log;
    bool declare = true;
    // DoWindow's answers, one for each OnGUI call, so a repaint dispatch adds two: layout first,
    // then repaint.
    std::vector<Rectf> answered;
    AddBehaviour("A", [&](GUIDisplayState& s) {
        if (declare)
            answered.push_back(DoWindow(s, 3, Rectf(10, 10, 50, 50), 0, GUIContent(), 0, 0, false, false));
    });
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    EXPECT_EQ((std::vector<Rectf>{Rectf(10, 10, 50, 50), Rectf(10, 10, 50, 50)}), answered);
    answered.clear();
    GUIDisplayState& state = GetDisplayState(0);
    // Between dispatches the windows belong to the display's keyboard state.
    ASSERT_NE(nullptr, GetGUIDispatcher()->GetKeyboardState(0).windows);
    // Lends the stored windows to the display state so that MoveWindow and GetWindowRect can find
    // them outside a dispatch. The pointer is cleared again before the next dispatch.
    state.windows = GetGUIDispatcher()->GetKeyboardState(0).windows;
    MoveWindow(state, 3, Rectf(20, 20, 50, 50));
    EXPECT_EQ(Rectf(20, 20, 50, 50), GetWindowRect(state, 3));
    // An id that no window has gives an empty rectangle.
    EXPECT_EQ(Rectf(), GetWindowRect(state, 4));
    state.windows = nullptr;
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    // The moved rectangle survives the next declaration (the layout pass's) once.
    EXPECT_EQ((std::vector<Rectf>{Rectf(20, 20, 50, 50), Rectf(10, 10, 50, 50)}), answered);
    declare = false;
    Dispatch(MakeEvent(GUIEvent::kRepaint), false);
    // The list itself stays with the keyboard state; only the window that was not declared again
    // has gone from it.
    EXPECT_EQ(0u, GetGUIDispatcher()->GetKeyboardState(0).windows->windows.size());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(GUIDispatchTests, WindowMisuseIsLoggedWithItsOwnTexts)
{
    LogCapture log;
    GUIDisplayState& state = GetDisplayState(0);
    DoWindow(state, 1, Rectf(0, 0, 10, 10), 0, GUIContent(), 0, 0, false, true);
    // The last argument asks for a modal window. Window 1 is already modal, so this request is
    // logged, but the call still answers with the rectangle passed in.
    EXPECT_EQ(Rectf(5, 5, 10, 10), DoWindow(state, 2, Rectf(5, 5, 10, 10), 0, GUIContent(), 0, 0, false, true));
    EXPECT_TRUE(log.Contains("You cannot show two modal windows at once"));
    DoWindow(state, 3, Rectf(0, 0, 10, 10), 0, GUIContent(), 0, 0, false, false);
    DoWindow(state, 3, Rectf(0, 0, 10, 10), 0, GUIContent(), 0, 0, false, true);
    EXPECT_TRUE(log.Contains("Attempting to show modal windows at once; the newer windows will not be modal"));
    // Pretends that a window's function is running, which is what makes the next DoWindow a nested
    // call. That call is refused with an empty rectangle.
    state.windows->currentWindow = state.windows->windows[0];
    EXPECT_EQ(Rectf(), DoWindow(state, 4, Rectf(1, 1, 1, 1), 0, GUIContent(), 0, 0, false, false));
    EXPECT_TRUE(log.Contains("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it "
                             "in a OnGUI code path."));
    state.windows->currentWindow = nullptr;
    // These windows were made straight on the display state and no dispatch takes them over, so
    // the test has to destroy them. Clearing the pointer keeps the state from holding a freed
    // list.
    DestroyGUIWindowList(state.windows);
    state.windows = nullptr;
}
