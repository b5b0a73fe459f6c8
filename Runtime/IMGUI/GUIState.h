#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

struct GUIDisplayState;

// One control id a GUI list handed out: matched again by hint in every pass,
// so the same sequence of controls keeps the same ids from frame to frame.
struct ControlIdRecord
{
    int32_t hint = 0;
    int32_t id = 0;
    uint8_t isKeyboardFocusable = 0;
    uint8_t reserved[3] = {0, 0, 0};
    Rectf rect = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
};
static_assert(sizeof(ControlIdRecord) == 28, "a control record is hint, id, four flag bytes and a rectangle");

// The immediate-mode GUI's per-behaviour (or per-window) state: the control
// ids of its OnGUI and the keyboard-focusable ids met in a key-down pass for
// tab cycling. The behaviour creates it on its first GUI event and owns it;
// the GUI module resets it at the start of every OnGUI call. The entries
// never shrink, so ids stay stable across frames.
//
// Thread safety: main thread only.
class BehaviourGUIState
{
public:
    BehaviourGUIState() : entries(kMemDynamicArray) {}

    // Start of an OnGUI call of the owner.
    void Reset();
    // The id for the next control with this hint (-1 during a used event).
    int GetControlID(GUIDisplayState& state, int hint, int focusType);
    // As GetControlID; a focusable control also records its rectangle outside
    // layout and used events.
    int GetControlIDWithRect(GUIDisplayState& state, int hint, int focusType, const Rectf& rect);

    // 1 before the keyboard control was met, 2 right after it, 3 once the
    // control after it is known.
    int tabState = 1;
    int firstKeyboardControl = -1;
    int lastKeyboardControl = -1;
    int previousKeyboardControl = -1;
    int nextKeyboardControl = -1;
    int hasKeyboardControl = 0;
    dynamic_array<ControlIdRecord> entries;
    int position = 0;
};

// Focus types 1 and above 2 take the keyboard focus; 0 and 2 do not.
inline bool IsKeyboardFocusable(int focusType)
{
    return focusType == 1 || focusType > 2;
}
