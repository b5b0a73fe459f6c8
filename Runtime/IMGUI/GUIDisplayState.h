#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Player/Managers/GUIEventManager.h"

class BehaviourGUIState;
class GUIStyle;
struct GUIContent;
struct GUIWindowList;

// The GUI values one OnGUI call starts from and changes.
struct GUIPassState
{
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int enabled = 1;
    int changed = 0;
    // 0 at construction, 1 at the start of every OnGUI call.
    int depth = 0;
    // False inside a window that is not focused.
    int keyboardFocusVisible = 1;
    int reserved = 0;
    // The name the next control takes, or empty for none.
    EngineString nextControlName;
    bool hasNextControlName = false;
    UTF16String mouseTooltip;
    UTF16String keyTooltip;
};

// What every display shares: control ids only grow, and one control holds
// the mouse at a time.
struct SharedControlState
{
    int nextControlID = 1;
    int hotControl = 0;
    uint8_t mouseNotOverWindow = 1;
};

// A named control: its id and the window whose function named it (-1: none).
struct NamedControl
{
    int id = 0;
    int windowID = -1;
};
typedef std::map<EngineString, NamedControl, std::less<EngineString>,
    stl_allocator<std::pair<const EngineString, NamedControl>, kMemEditorGui>>
    NamedControlMap;

// Everything one display's GUI pass needs: the current event, the keyboard
// control, the windows, the clip stack and the colours. One for each of the
// eight displays, made with the GUI module.
//
// Thread safety: main thread only.
struct GUIDisplayState
{
    explicit GUIDisplayState(int display);
    ~GUIDisplayState();
    GUIDisplayState(const GUIDisplayState&) = delete;
    GUIDisplayState& operator=(const GUIDisplayState&) = delete;

    // Tells the script side that this display's event is the master event,
    // then copies `event` into the state's own record.
    void SetEvent(const GUIEvent& event);
    // The current event becomes the caller's record (null: the state's own).
    void SetNativeEvent(GUIEvent* event);
    GUIEvent& GetEvent() { return *currentEvent; }

    // Start and end of one OnGUI call with that behaviour's (or window's) ids.
    void BeginPass(BehaviourGUIState* objectState);
    void EndPass();

    // The id for a control (see BehaviourGUIState); without a running OnGUI
    // simply the next id.
    int GetControlID(int hint, int focusType, const Rectf* rect);

    int keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowList* windows = nullptr;
    GUIPassState passState;
    BehaviourGUIState* objectGUIState = nullptr;
    GUIClipStack clipState;
    bool mouseUsed = false;
    SharedControlState* shared = nullptr;
    int callDepth = 0;
    float pixelsPerPoint = 1.0f;
    int displayIndex = 0;

private:
    GUIEvent m_OwnEvent;
    GUIEvent* currentEvent;
};

constexpr int kGUIDisplayCount = 8;
constexpr int kGUIDisplayStackSize = 128;

// Null before the module made the states.
GUIDisplayState* GetDisplayStatePtr(int display);
GUIDisplayState& GetDisplayState(int display);
// The state of the display on top of the display stack, or of display 0.
GUIDisplayState& GetCurrentDisplayState();
// A push beyond the stack's 128 entries is refused (logged), and so is the
// pop that matches it.
void PushGUIDisplay(int display);
void PopGUIDisplay();
int GetGUIDisplayStackDepth();
SharedControlState& GetSharedControlState();

// Made and destroyed by the module.
void CreateGUIDisplayStates();
void DestroyGUIDisplayStates();

// The event type a control sees: presses and releases outside the top clip
// and everything but repaint and layout in a disabled GUI are Ignore.
int GetEventTypeForState(GUIDisplayState& state, const GUIEvent& event);
int GetEventTypeForControl(GUIDisplayState& state, const GUIEvent& event, int controlID);

// The three controls the engine draws itself.
bool DoButtonControl(const Rectf& rect, const GUIContent& content, GUIStyle& style);
bool DoToggleControl(const Rectf& rect, int id, bool value, const GUIContent& content, GUIStyle& style);
void DoLabelControl(const Rectf& rect, const GUIContent& content, GUIStyle& style);

// The keyboard control after (or before) the current one over `lists`, front
// to back; 0 for none.
int CycleKeyboardFocus(BehaviourGUIState* const* lists, int count, bool forward);
