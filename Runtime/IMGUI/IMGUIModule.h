#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/IIMGUI.h"

// The immediate-mode GUI module: runs every OnGUI behaviour once per queued
// input event and once per display repaint, in layout, input and repaint
// passes, with the windows routed in between.
//
// Thread safety: main thread only.
class IMGUIModule : public IIMGUI
{
public:
    bool DoGUI(int display, BehaviourGUIState& state, int layoutType, int skinMode, const ScriptingMethod& onGUI,
        int32_t behaviourInstanceID) override;
    void AddGUIScript(ListNode<Object>& node) override;
    ScriptingClassPtr GetGUIStyleClass() override;
    int GetGUITargetDisplays(ScriptingClassPtr scriptClass) override;
};

// What a display keeps between dispatches.
struct GUIFocusState
{
    int keyboardControl = 0;
    int keyboardFocusVisible = 1;
    GUIWindowList* windows = nullptr;
    NamedControlMap* namedControls = nullptr;
    int reserved = -1;
};

// One behaviour of a layout pass. The behaviour is kept by instance ID and
// looked up before each call: an OnGUI may destroy another behaviour.
struct SortedGUIScript
{
    int depth;
    int32_t instanceID;
    BehaviourGUIState* state;
};

// The manager of the OnGUI behaviours and of the passes.
class GUIDispatcher
{
public:
    GUIDispatcher();
    ~GUIDispatcher();

    void AddGUIScript(ListNode<Object>& node) { m_GUIScripts.push_back(node); }
    // Runs one event through every OnGUI; `event` takes the final type.
    void DoGUIEvent(GUIEvent& event, bool isInputEvent);
    // The state DoGUI last ran with (the layout pass records it).
    void SetLastState(BehaviourGUIState* state) { m_LastState = state; }

    bool IsMouseUsedByGUI() const { return m_MouseUsedByGUI; }
    float GetLastInputTime(int display) const { return m_LastInputTime[display]; }
    void SetLastInputTime(int display, float time) { m_LastInputTime[display] = time; }
    GUIEvent& GetLastInputEvent(int display) { return m_LastInputEvent[display]; }
    GUIFocusState& GetKeyboardState(int display) { return m_KeyboardState[display]; }
    const dynamic_array<SortedGUIScript>& GetSortedScripts() const { return m_SortedScripts; }

private:
    void LoadKeyboardState(GUIDisplayState& state, int display);
    void StoreKeyboardState(GUIDisplayState& state, int display);
    bool RunBehaviour(Object& behaviour, int layoutType, int display);

    List<Object> m_GUIScripts;
    bool m_MouseUsedByGUI = false;
    dynamic_array<SortedGUIScript> m_SortedScripts;
    float m_LastInputTime[kGUIDisplayCount] = {};
    GUIEvent m_LastInputEvent[kGUIDisplayCount];
    GUIFocusState m_KeyboardState[kGUIDisplayCount];
    BehaviourGUIState* m_LastState = nullptr;
};

// Null when the module is absent.
GUIDispatcher* GetGUIDispatcher();
IMGUIModule* GetIMGUIModule();

// The player-loop hooks: the frame's queued input events, then the repaint
// of one display.
void ProcessQueuedEvents();
void RepaintDisplay(int display);

// The module's creation and destruction (what RegisterModule_IMGUI adds to
// the module callbacks), callable on their own by tests.
void CreateIMGUIModule();
void DestroyIMGUIModule();
void RegisterModule_IMGUI();
