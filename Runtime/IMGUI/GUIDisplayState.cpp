/*
 * Holds the GUI state of each display, the stack that selects the current one, the control ids and
 * the event filters. BeginPass rewinds the given BehaviourGUIState, and controls then ask for
 * their ids in call order, which matches them with the records of earlier events. During a
 * key-down pass that walk also notes the neighbours of the keyboard control, which
 * CycleKeyboardFocus reads afterwards. The id counter and the hot control are shared by all
 * displays.
 */
#include "Runtime/IMGUI/GUIDisplayState.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"

namespace
{
GUIDisplayState* s_States[kGUIDisplayCount] = {};
SharedControlState* s_Shared = nullptr;
int s_DisplayStack[kGUIDisplayStackSize];
int s_DisplayTop = -1;
// Pushes refused at a full stack, whose pops are refused too.
int s_RefusedPushes = 0;

const IMGUIScriptingHooks kNoScriptingHooks = {};
const IMGUIScriptingHooks* s_ScriptingHooks = nullptr;

bool IsPointerType(int type)
{
    return type == 0 || type == 1 || type == 9 || type == 10 || type == 16;
}
}

void SetIMGUIScriptingHooks(const IMGUIScriptingHooks* hooks)
{
    // The table is borrowed, not copied, so it has to outlive its registration.
    s_ScriptingHooks = hooks;
}

const IMGUIScriptingHooks& GetIMGUIScriptingHooks()
{
    // Callers get a table in either case and test just the member they need.
    return s_ScriptingHooks != nullptr ? *s_ScriptingHooks : kNoScriptingHooks;
}

// ---------------------------------------------------------------- the states

GUIDisplayState::GUIDisplayState(int display) : displayIndex(display), m_OwnEvent(display), currentEvent(&m_OwnEvent)
{
    m_OwnEvent.type = GUIEvent::kIgnore;
    shared = &GetSharedControlState();
}

GUIDisplayState::~GUIDisplayState()
{
    // Between dispatches the windows and names belong to the keyboard state.
    DestroyGUIWindowList(windows);
    windows = nullptr;
    KEMRA_DELETE(namedControls, kMemEditorGui);
    namedControls = nullptr;
}

void GUIDisplayState::SetEvent(const GUIEvent& event)
{
    // The copy goes to whichever record currentEvent points at once the hook has returned, so a
    // record set through SetNativeEvent is overwritten.
    if (auto make = GetIMGUIScriptingHooks().makeMasterEventCurrent)
        make(event.displayIndex);
    *currentEvent = event;
}

void GUIDisplayState::SetNativeEvent(GUIEvent* event)
{
    currentEvent = event != nullptr ? event : &m_OwnEvent;
}

void GUIDisplayState::BeginPass(BehaviourGUIState* objectState)
{
    passState.color = passState.backgroundColor = passState.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    passState.enabled = 1;
    passState.changed = 0;
    passState.depth = 1;
    // One slot, not a stack: EndPass sets it to null, and ids asked for after that come straight
    // from the shared counter.
    objectGUIState = objectState;
    if (objectState != nullptr)
        objectState->Reset();
    ++callDepth;
}

void GUIDisplayState::EndPass()
{
    // Tooltips and a name that no control took end with the call, so tooltips have to be read
    // before this.
    passState.nextControlName.clear();
    passState.hasNextControlName = false;
    passState.mouseTooltip = UTF16String();
    passState.keyTooltip = UTF16String();
    objectGUIState = nullptr;
    --callDepth;
}

int GUIDisplayState::GetControlID(int hint, int focusType, const Rectf* rect)
{
    if (objectGUIState == nullptr)
        return shared->nextControlID++;
    const int id = rect != nullptr ? objectGUIState->GetControlIDWithRect(*this, hint, focusType, *rect)
                                   : objectGUIState->GetControlID(*this, hint, focusType);
    if (focusType != 2 && passState.hasNextControlName)
    {
        if (namedControls == nullptr)
            namedControls = KEMRA_NEW(NamedControlMap, kMemEditorGui)();
        // An id carries one name at a time, so its older names are erased first. Giving a name
        // already in use moves it to this control.
        for (auto it = namedControls->begin(); it != namedControls->end();)
            it = it->second.id == id ? namedControls->erase(it) : std::next(it);
        NamedControl named;
        named.id = id;
        if (windows != nullptr && windows->currentWindow != nullptr)
            named.windowID = windows->currentWindow->id;
        (*namedControls)[passState.nextControlName] = named;
        passState.nextControlName.clear();
        passState.hasNextControlName = false;
    }
    return id;
}

SharedControlState& GetSharedControlState()
{
    if (s_Shared == nullptr)
        s_Shared = KEMRA_NEW(SharedControlState, kMemEditorGui)();
    return *s_Shared;
}

void CreateGUIDisplayStates()
{
    for (int display = 0; display < kGUIDisplayCount; ++display)
    {
        if (s_States[display] == nullptr)
            s_States[display] = KEMRA_NEW(GUIDisplayState, kMemEditorGui)(display);
    }
}

void DestroyGUIDisplayStates()
{
    // The states go first because each holds a pointer to the shared record.
    for (GUIDisplayState*& state : s_States)
    {
        KEMRA_DELETE(state, kMemEditorGui);
        state = nullptr;
    }
    KEMRA_DELETE(s_Shared, kMemEditorGui);
    s_Shared = nullptr;
    s_DisplayTop = -1;
    s_RefusedPushes = 0;
}

GUIDisplayState* GetDisplayStatePtr(int display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return nullptr;
    return s_States[display];
}

GUIDisplayState& GetDisplayState(int display)
{
    // An index out of range falls back to display 0, where GetDisplayStatePtr answers null.
    // Missing states are made on demand.
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    if (s_States[display] == nullptr)
        CreateGUIDisplayStates();
    return *s_States[display];
}

GUIDisplayState& GetCurrentDisplayState()
{
    return GetDisplayState(s_DisplayTop >= 0 ? s_DisplayStack[s_DisplayTop] : 0);
}

void PushGUIDisplay(int display)
{
    if (s_DisplayTop + 1 >= kGUIDisplayStackSize)
    {
        LogError("GUI display stack overflow");
        ++s_RefusedPushes;
        return;
    }
    s_DisplayStack[++s_DisplayTop] = display;
}

void PopGUIDisplay()
{
    // Pushes and pops nest, so refused pushes are undone first: after 129 pushes the first pop
    // lowers the count to 0 and the 128 entries stay.
    if (s_RefusedPushes > 0)
    {
        --s_RefusedPushes;
        return;
    }
    if (s_DisplayTop >= 0)
        --s_DisplayTop;
}

int GetGUIDisplayStackDepth()
{
    return s_DisplayTop + 1;
}

// ---------------------------------------------------------------- control ids

void BehaviourGUIState::Reset()
{
    // The entries are kept and just the reading position goes back, which gives a control the same
    // id in the next event. tabState is 1 while the keyboard control is looked for, 2 when the
    // focusable control after it is wanted and 3 once that is found.
    position = 0;
    firstKeyboardControl = lastKeyboardControl = previousKeyboardControl = nextKeyboardControl = -1;
    hasKeyboardControl = 0;
    tabState = 1;
}

int BehaviourGUIState::GetControlID(GUIDisplayState& state, int hint, int focusType)
{
    const GUIEvent& event = state.GetEvent();
    if (event.type == GUIEvent::kUsed)
        return -1;
    const bool focusable = IsKeyboardFocusable(focusType);
    int id = 0;
    // The search starts behind the last match and skips records of controls absent this time. With
    // hints A, B, C stored, calls for A, C, B match A and C, then find nothing after C, so B gets
    // a new id at the end.
    for (size_t i = (size_t)position; i < entries.size(); ++i)
    {
        if (entries[i].hint == hint)
        {
            position = (int)i + 1;
            id = entries[i].id;
            break;
        }
    }
    if (id == 0)
    {
        ControlIdRecord record;
        record.hint = hint;
        record.id = state.shared->nextControlID++;
        record.isKeyboardFocusable = focusable ? 1 : 0;
        entries.push_back(record);
        position = (int)entries.size();
        id = record.id;
    }
    // With focusable controls 11, 12, 13 and the focus on 12, 11 becomes first and previous, 12
    // switches tabState to 2, and 13 becomes next and last.
    if (event.type == GUIEvent::kKeyDown && focusable && state.passState.enabled)
    {
        if (tabState == 2)
        {
            nextKeyboardControl = id;
            tabState = 3;
        }
        else if (tabState == 1)
        {
            if (firstKeyboardControl == -1)
                firstKeyboardControl = id;
            if (id == state.keyboardControl)
            {
                tabState = 2;
                hasKeyboardControl = 1;
            }
            else
            {
                previousKeyboardControl = id;
            }
        }
        lastKeyboardControl = id;
    }
    return id;
}

int BehaviourGUIState::GetControlIDWithRect(GUIDisplayState& state, int hint, int focusType, const Rectf& rect)
{
    const int id = GetControlID(state, hint, focusType);
    const int type = state.GetEvent().type;
    // position - 1 is the record GetControlID just matched or added. For a used event it returned
    // -1 without moving, so that index would belong to another control.
    if (type != GUIEvent::kLayout && type != GUIEvent::kUsed && IsKeyboardFocusable(focusType) && position > 0)
        entries[(size_t)position - 1].rect = rect;
    return id;
}

int CycleKeyboardFocus(BehaviourGUIState* const* lists, int count, bool forward)
{
    if (count <= 0)
        return 0;
    int current = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[i]->hasKeyboardControl)
        {
            current = i;
            break;
        }
    }
    if (forward)
    {
        if (current >= 0 && lists[current]->nextKeyboardControl != -1)
            return lists[current]->nextKeyboardControl;
        // The last step comes back to the current list, so the focus wraps to its own first
        // control when the other lists have none.
        const int start = current >= 0 ? (current + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const BehaviourGUIState& list = *lists[(start + step) % count];
            if (list.firstKeyboardControl != -1)
                return list.firstKeyboardControl;
        }
        return 0;
    }
    if (current >= 0 && lists[current]->previousKeyboardControl != -1)
        return lists[current]->previousKeyboardControl;
    const int start = current >= 0 ? (current - 1 + count) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        // Adding count keeps the index from going negative: with 3 lists and current 0, start is 2
        // and the order is 2, 1, 0.
        const BehaviourGUIState& list = *lists[(start - step + count) % count];
        if (list.lastKeyboardControl != -1)
            return list.lastKeyboardControl;
    }
    return 0;
}

// ---------------------------------------------------------------- event filters

int GetEventTypeForState(GUIDisplayState& state, const GUIEvent& event)
{
    const int type = event.type;
    if (state.passState.enabled)
    {
        if (IsPointerType(type) && !state.clipState.IsMouseInsideTopClip())
            return GUIEvent::kIgnore;
        return type;
    }
    if (type == GUIEvent::kRepaint || type == GUIEvent::kLayout || type == GUIEvent::kUsed)
        return type;
    return GUIEvent::kIgnore;
}

int GetEventTypeForControl(GUIDisplayState& state, const GUIEvent& event, int controlID)
{
    const int hot = state.shared->hotControl;
    if (hot == 0)
        return GetEventTypeForState(state, event);
    const int type = event.type;
    const bool inside = state.clipState.IsMouseInsideTopClip();
    // While a control holds the mouse, it gets these types even outside the top clip; the others
    // get them just inside it.
    if (type >= 0 && type <= 3)
    {
        if (!state.passState.enabled)
            return GUIEvent::kIgnore;
        return inside || controlID == hot ? type : (int)GUIEvent::kIgnore;
    }
    if (type >= 4 && type <= 6)
    {
        // Here the keyboard control is let through as well, wherever the mouse is.
        if (state.passState.enabled && (inside || controlID == hot || controlID == state.keyboardControl))
            return type;
        return GUIEvent::kIgnore;
    }
    return type;
}
