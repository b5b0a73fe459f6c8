/*
 * Sends queued input events and repaint requests through the OnGUI behaviours and windows of a
 * display. DoGUIEvent first runs a layout pass in which behaviours report their depth, then sends
 * the real event front to back for input or back to front for repaint. DoGUI runs a single OnGUI
 * within its clip and id passes. Keyboard focus, windows and named controls rest in the dispatcher
 * and are lent to the display state for one event. CreateIMGUIModule has to come first, since
 * events and repaints are dropped without a dispatcher.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/IMGUI/UserAuthorizationDialog.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
IMGUIModule* s_Module = nullptr;
GUIDispatcher* s_Dispatcher = nullptr;

bool IsTabKey(const GUIEvent& event)
{
    // Clearing bit 4 accepts 25 as well as the tab character 9: 25 & ~16 = 9. The direction comes
    // from the shift modifier, not from the character.
    return event.type == GUIEvent::kKeyDown && (event.character & ~0x10) == 9;
}

constexpr int kShiftModifier = 1;

void EmptyModuleHook()
{
}

double RealTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}
}

// ---------------------------------------------------------------- the module

bool IMGUIModule::DoGUI(int display, BehaviourGUIState& behaviourState, int layoutType, int skinMode,
    const ScriptingMethod& onGUI, int32_t behaviourInstanceID)
{
    GUIDisplayState& state = GetDisplayState(display);
    const IMGUIScriptingHooks& hooks = GetIMGUIScriptingHooks();
    // Lets DoGUIEvent pair the behaviour with its id list, which Tab later cycles through.
    if (s_Dispatcher != nullptr)
        s_Dispatcher->SetLastState(&behaviourState);
    state.clipState.BeginPass(state.GetEvent());
    state.BeginPass(&behaviourState);
    if (hooks.beginGUI != nullptr)
        hooks.beginGUI(skinMode, behaviourInstanceID, layoutType);
    ScriptingObjectPtr exception = nullptr;
    if (hooks.invokeOnGUI != nullptr)
        exception = hooks.invokeOnGUI(onGUI, behaviourInstanceID);
    if (exception == nullptr)
    {
        if (hooks.endGUI != nullptr)
            hooks.endGUI(layoutType);
        state.EndPass();
        state.clipState.EndPass(state.GetEvent());
        return state.GetEvent().type == GUIEvent::kUsed;
    }
    // A script that threw may have left clips pushed, so the clip state is cleared as a whole
    // rather than ended. The exit signal counts as a normal end; after another exception the
    // answer is false even if the event was used.
    const bool exitSignal = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
    // The event keeps the failing pass's local mouse position.
    state.clipState.Clear();
    state.EndPass();
    if (!exitSignal)
    {
        if (hooks.logException != nullptr)
            hooks.logException(exception, behaviourInstanceID);
        return false;
    }
    return state.GetEvent().type == GUIEvent::kUsed;
}

void IMGUIModule::AddGUIScript(ListNode<Object>& node)
{
    if (s_Dispatcher != nullptr)
        s_Dispatcher->AddGUIScript(node);
}

ScriptingClassPtr IMGUIModule::GetGUIStyleClass()
{
    auto get = GetIMGUIScriptingHooks().getStyleClass;
    return get != nullptr ? get() : nullptr;
}

// Without a class or an attribute hook, or for -1, the behaviour draws on display 0 alone. A mask
// of 5 means displays 0 and 2.
int IMGUIModule::GetGUITargetDisplays(ScriptingClassPtr scriptClass)
{
    auto get = GetIMGUIScriptingHooks().getTargetAttrValue;
    if (scriptClass == nullptr || get == nullptr)
        return 1;
    const int mask = get(scriptClass);
    return mask == -1 ? 1 : mask;
}

// ---------------------------------------------------------------- the dispatcher

GUIDispatcher::GUIDispatcher() : m_SortedScripts(kMemEditorGui)
{
    for (int display = 0; display < kGUIDisplayCount; ++display)
        m_LastInputEvent[display].displayIndex = display;
}

GUIDispatcher::~GUIDispatcher()
{
    // Between events the window lists and named controls belong to this state, so they are deleted
    // here.
    for (GUIFocusState& keyboard : m_KeyboardState)
    {
        DestroyGUIWindowList(keyboard.windows);
        keyboard.windows = nullptr;
        KEMRA_DELETE(keyboard.namedControls, kMemEditorGui);
        keyboard.namedControls = nullptr;
    }
    // The behaviours own their list nodes; they only leave the list.
    while (!m_GUIScripts.empty())
        m_GUIScripts.front()->RemoveFromList();
}

// Moves the pointers instead of sharing them, so a list has one owner at a time. A path that loads
// has to store again before it leaves, which also hands over a window list that DoWindow created
// meanwhile.
void GUIDispatcher::LoadKeyboardState(GUIDisplayState& state, int display)
{
    GUIFocusState& keyboard = m_KeyboardState[display];
    state.keyboardControl = keyboard.keyboardControl;
    state.passState.keyboardFocusVisible = keyboard.keyboardFocusVisible;
    state.windows = keyboard.windows;
    state.namedControls = keyboard.namedControls;
    keyboard.windows = nullptr;
    keyboard.namedControls = nullptr;
}

void GUIDispatcher::StoreKeyboardState(GUIDisplayState& state, int display)
{
    GUIFocusState& keyboard = m_KeyboardState[display];
    keyboard.keyboardControl = state.keyboardControl;
    keyboard.keyboardFocusVisible = state.passState.keyboardFocusVisible;
    keyboard.windows = state.windows;
    keyboard.namedControls = state.namedControls;
    state.windows = nullptr;
    state.namedControls = nullptr;
}

bool GUIDispatcher::RunBehaviour(Object& behaviour, int layoutType, int display)
{
    auto run = GetIMGUIScriptingHooks().doBehaviourGUI;
    return run != nullptr && run(behaviour, layoutType, 0, display);
}

// Only the event's type goes back to the caller, where kUsed reports that the GUI consumed it. The
// pushed display and the loaded keyboard state have to be given back on both ways out.
void GUIDispatcher::DoGUIEvent(GUIEvent& callerEvent, bool isInputEvent)
{
    const IMGUIScriptingHooks& hooks = GetIMGUIScriptingHooks();
    int display = callerEvent.displayIndex;
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    GUIDisplayState& state = GetDisplayState(display);
    state.SetEvent(callerEvent);
    GUIEvent& e = state.GetEvent();
    PushGUIDisplay(display);
    LoadKeyboardState(state, display);
    state.pixelsPerPoint = 1.0f;

    // While a user-authorisation request is pending its dialog is the only
    // behaviour the GUI runs.
    Object* dialog = UpdateUserAuthorizationDialog();
    if (dialog == nullptr && m_GUIScripts.empty())
    {
        StoreKeyboardState(state, display);
        m_MouseUsedByGUI = false;
        callerEvent.type = e.type;
        PopGUIDisplay();
        return;
    }

    // Worked out now, since a control may use the event and change its type before the focus is
    // moved.
    const int tabDirection = IsTabKey(e) ? ((e.modifiers & kShiftModifier) ? -1 : 1) : 0;

    // The list as it stands: an OnGUI may add or destroy behaviours.
    dynamic_array<int32_t> listed(kMemTempAlloc);
    if (dialog == nullptr)
        for (ListNode<Object>& node : m_GUIScripts)
            listed.push_back(node.GetData()->GetInstanceID());
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    if (dialog != nullptr)
        candidates.push_back(dialog->GetInstanceID());
    bool usedOutsidePasses = false;
    // Ids are looked up again at each step, because an earlier OnGUI may have destroyed the
    // behaviour. Behaviours without layout run at once, in list order and ahead of the sorted
    // ones, and stop at the first that uses the event.
    for (int32_t id : listed)
    {
        Object* behaviour = Object::IDToPointer(id);
        if (behaviour == nullptr)
            continue;
        const int mask = hooks.targetDisplays != nullptr ? hooks.targetDisplays(*behaviour) : 1;
        if ((mask & (1 << display)) == 0)
            continue;
        if (hooks.usesGUILayout == nullptr || hooks.usesGUILayout(*behaviour))
            candidates.push_back(id);
        else if (!usedOutsidePasses)
            usedOutsidePasses = RunBehaviour(*behaviour, 0, display);
    }

    const bool hasModal = HasModalWindow(state);
    m_SortedScripts.clear();
    if (candidates.size() != 0)
    {
        const int type = e.type;
        e.type = GUIEvent::kLayout;
        BeginWindows(state, false);
        for (int32_t id : candidates)
        {
            Object* behaviour = Object::IDToPointer(id);
            if (behaviour == nullptr)
                continue;
            // Stays null when the behaviour never reaches DoGUI; the Tab code skips such entries.
            m_LastState = nullptr;
            RunBehaviour(*behaviour, 1, display);
            m_SortedScripts.push_back(SortedGUIScript{state.passState.depth, id, m_LastState});
        }
        state.clipState.BeginPass(e);
        EndWindows(state);
        state.clipState.EndPass(e);
        // Lower depths are nearer the front. Equal depths keep the list order.
        std::stable_sort(m_SortedScripts.begin(), m_SortedScripts.end(),
            [](const SortedGUIScript& a, const SortedGUIScript& b) { return a.depth < b.depth; });
        e.type = type;
    }

    bool used = usedOutsidePasses;
    const size_t count = m_SortedScripts.size();
    if (isInputEvent)
    {
        state.mouseUsed = m_MouseUsedByGUI;
        bool windowsDone = false;
        for (size_t i = 0; i < count && !used; ++i)
        {
            const SortedGUIScript entry = m_SortedScripts[i];
            // The windows lie between depth 0 and depth 1. With depths -1, 0 and 2 they get the
            // event just before the script at 2; with 0 and 0, just before the last one. A modal
            // window moves them ahead of the first script.
            const bool windowsNow = !windowsDone &&
                (entry.depth > 0 || i + 1 == count || (hasModal && i == 0));
            if (windowsNow)
            {
                windowsDone = true;
                BeginWindows(state, true);
                used = e.type == GUIEvent::kUsed;
            }
            if (!used)
            {
                if (Object* behaviour = Object::IDToPointer(entry.instanceID))
                    used = RunBehaviour(*behaviour, 1, display);
            }
            // Runs even when a window used the event, so that each BeginWindows in this loop has
            // its EndWindows.
            if (windowsNow)
                EndWindows(state);
        }
        // A press that nothing used takes the keyboard focus away.
        if (e.type == GUIEvent::kMouseDown && !used)
            state.keyboardControl = 0;
        if ((callerEvent.type == GUIEvent::kMouseDown || callerEvent.type == GUIEvent::kMouseUp) && used)
            state.mouseUsed = true;
    }
    else
    {
        // Worked out afresh: a hovered window sets it during the repaint, and the result carries
        // over to later input events.
        state.mouseUsed = false;
        m_MouseUsedByGUI = false;
        BeginWindows(state, true);
        bool windowsPainted = false;
        for (size_t i = count; i-- > 0;)
        {
            const SortedGUIScript entry = m_SortedScripts[i];
            if (Object* behaviour = Object::IDToPointer(entry.instanceID))
                RunBehaviour(*behaviour, 1, display);
            // Mirrors the input order: depths -1, 0 and 2 paint the script at 2, then the windows,
            // then 0 and -1.
            if (!windowsPainted && (i == 0 || m_SortedScripts[i - 1].depth < 1))
            {
                windowsPainted = true;
                state.clipState.BeginPass(e);
                EndWindows(state);
                state.clipState.EndPass(e);
            }
        }
        if (!windowsPainted)
        {
            state.clipState.BeginPass(e);
            EndWindows(state);
            state.clipState.EndPass(e);
        }
        RepaintModalWindow(state);
    }

    // An unused Tab moves the keyboard focus. A focused window keeps the cycle within its own
    // controls; otherwise it passes through the behaviours in depth order.
    if (tabDirection != 0 && !used && count != 0)
    {
        dynamic_array<BehaviourGUIState*> lists(kMemTempAlloc);
        if (GUIWindow* focused = GetFocusedWindow(state))
        {
            lists.push_back(&focused->idList);
        }
        else
        {
            for (const SortedGUIScript& entry : m_SortedScripts)
            {
                if (entry.state != nullptr && Object::IDToPointer(entry.instanceID) != nullptr)
                    lists.push_back(entry.state);
            }
        }
        state.keyboardControl = CycleKeyboardFocus(lists.data(), (int)lists.size(), tabDirection > 0);
    }

    // Catches the handles that EndWindows left, as with a modal window or when the event was used
    // before the windows' turn. It must come before StoreKeyboardState, which takes the window
    // list away from the state.
    ReleaseWindowReferences(state);
    StoreKeyboardState(state, display);
    m_MouseUsedByGUI = state.mouseUsed;
    if (m_MouseUsedByGUI && hooks.setMouseMoved != nullptr)
        hooks.setMouseMoved();
    callerEvent.type = e.type;
    PopGUIDisplay();
}

// ---------------------------------------------------------------- hooks and lifecycle

GUIDispatcher* GetGUIDispatcher()
{
    return s_Dispatcher;
}

IMGUIModule* GetIMGUIModule()
{
    return s_Module;
}

void ProcessQueuedEvents()
{
    if (s_Dispatcher == nullptr)
        return;
    GUIEventManager& queue = GetGUIEventManager();
    for (int display = 0; display < kGUIDisplayCount; ++display)
    {
        if (const GUIEvent* newest = queue.FindEvent(display))
            s_Dispatcher->GetLastInputEvent(display) = *newest;
    }
    dynamic_array<size_t> usedPositions(kMemTempAlloc);
    const size_t count = queue.GetEventCount();
    // The fixed count leaves events queued meanwhile for the next call, and the second test covers
    // a queue that shrinks during the loop.
    for (size_t i = 0; i < count && i < queue.GetEventCount(); ++i)
    {
        // Dispatch writes its outcome into this copy; the loop notes the used positions and the
        // removal follows below.
        GUIEvent copy = queue.GetEvent(i);
        if (copy.type == GUIEvent::kMouseMove)
            continue;
        // Restarts the cursor flash, whose offset GetCursorFlashOffset reads from this time.
        if (copy.type == GUIEvent::kMouseDown || copy.type == GUIEvent::kMouseUp || copy.type == GUIEvent::kKeyDown)
        {
            const int display = copy.displayIndex >= 0 && copy.displayIndex < kGUIDisplayCount ? copy.displayIndex : 0;
            s_Dispatcher->SetLastInputTime(display, (float)RealTime());
        }
        s_Dispatcher->DoGUIEvent(copy, true);
        if (copy.type == GUIEvent::kUsed)
            usedPositions.push_back(i);
    }
    // Last first, so that the earlier positions stay valid.
    for (size_t i = usedPositions.size(); i-- > 0;)
    {
        if (usedPositions[i] < queue.GetEventCount())
            queue.RemoveEvent(usedPositions[i]);
    }
}

void RepaintDisplay(int display)
{
    if (s_Dispatcher == nullptr || display < 0 || display >= kGUIDisplayCount)
        return;
    // A repaint has no input of its own, so it borrows the fields of the last input event, such as
    // the mouse position. The copy keeps that event intact.
    GUIEvent copy = s_Dispatcher->GetLastInputEvent(display);
    copy.type = GUIEvent::kRepaint;
    copy.displayIndex = display;
    s_Dispatcher->DoGUIEvent(copy, false);
}

float GetCursorFlashOffset()
{
    if (s_Dispatcher == nullptr)
        return 0.0f;
    return s_Dispatcher->GetLastInputTime(GetCurrentDisplayState().displayIndex);
}

// A repeated call does nothing. The player loop hooks can be installed before the dispatcher
// exists because they test for it.
void CreateIMGUIModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KEMRA_NEW(IMGUIModule, kMemEditorGui)();
    SetIIMGUI(s_Module);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.entries[PlayerLoopHooks::kGUIProcessEvents] = ProcessQueuedEvents;
    hooks.guiRepaint = RepaintDisplay;
    s_Dispatcher = KEMRA_NEW(GUIDispatcher, kMemEditorGui)();
    CreateGUIDisplayStates();
}

// The published pointer and the hooks are withdrawn before the module is deleted, so that they
// never lead to a deleted object.
void DestroyIMGUIModule()
{
    if (s_Module == nullptr)
        return;
    DestroyGUIDisplayStates();
    KEMRA_DELETE(s_Dispatcher, kMemEditorGui);
    s_Dispatcher = nullptr;
    DestroyGUIMaterials();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.entries[PlayerLoopHooks::kGUIProcessEvents] = nullptr;
    hooks.guiRepaint = nullptr;
    SetIIMGUI(nullptr);
    KEMRA_DELETE(s_Module, kMemEditorGui);
    s_Module = nullptr;
}

void RegisterModule_IMGUI()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(CreateIMGUIModule);
    // Nothing is left to do at this stage, since CreateIMGUIModule installs the player loop hooks
    // itself.
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(DestroyIMGUIModule);
}
