/*
 * Draws and runs the engine's own button, toggle and label on the current display's state. Button
 * and toggle share one routine: a press inside makes the control hot, its release ends that and
 * counts as a click if it is still inside, and repaint draws. A label takes no id and acts on
 * repaint alone.
 */
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIStyle.h"

namespace
{
// DoButtonControl passes the same hint for every button, so within a pass they are told apart by
// call order.
constexpr int kButtonHint = 2001146706;
constexpr int kNativeFocus = 0;
constexpr uint16_t kSpace = 32;

// A button's rules; answers whether it was clicked (released inside, or
// space with the keyboard focus).
bool DoButtonLogic(GUIDisplayState& state, const Rectf& rect, int id, const GUIContent& content, GUIStyle& style,
    bool on)
{
    GUIEvent& event = state.GetEvent();
    const Vector2f& mouse = event.mousePosition;
    switch (GetEventTypeForControl(state, event, id))
    {
        case GUIEvent::kMouseDown:
            if (rect.Contains(mouse.x, mouse.y))
            {
                state.shared->hotControl = id;
                event.type = GUIEvent::kUsed;
            }
            return false;
        case GUIEvent::kMouseUp:
            if (state.shared->hotControl == id)
            {
                // Cleared even when the release is outside, so dragging off the button before
                // letting go cancels the click.
                state.shared->hotControl = 0;
                event.type = GUIEvent::kUsed;
                if (rect.Contains(mouse.x, mouse.y))
                {
                    state.passState.changed = 1;
                    return true;
                }
            }
            return false;
        // The control that holds the mouse uses up the drag, so later controls in the pass see a
        // used event.
        case GUIEvent::kMouseDrag:
            if (state.shared->hotControl == id)
                event.type = GUIEvent::kUsed;
            return false;
        case GUIEvent::kKeyDown:
            if (event.character == kSpace && state.keyboardControl == id)
            {
                event.type = GUIEvent::kUsed;
                state.passState.changed = 1;
                return true;
            }
            return false;
        case GUIEvent::kRepaint:
            style.DrawWithFlags(state, rect, content, id, on);
            return false;
        default:
            return false;
    }
}
}

bool DoButtonControl(const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    GUIDisplayState& state = GetCurrentDisplayState();
    const int id = state.GetControlID(kButtonHint, kNativeFocus, &rect);
    return DoButtonLogic(state, rect, id, content, style, false);
}

bool DoToggleControl(const Rectf& rect, int id, bool value, const GUIContent& content, GUIStyle& style)
{
    GUIDisplayState& state = GetCurrentDisplayState();
    // The value belongs to the caller: a click returns the opposite, any other event returns it as
    // passed.
    return DoButtonLogic(state, rect, id, content, style, value) ? !value : value;
}

void DoLabelControl(const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    GUIDisplayState& state = GetCurrentDisplayState();
    const GUIEvent& event = state.GetEvent();
    if (event.type != GUIEvent::kRepaint)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    const Vector2f& mouse = event.mousePosition;
    // The visible-rectangle test rejects a mouse over a part of the label that the clip cuts off.
    // The tooltip stays in the pass state until EndPass clears it.
    if (content.tooltip.length() != 0 && rect.Contains(mouse.x, mouse.y) &&
        state.clipState.GetVisibleRect().Contains(mouse.x, mouse.y))
        state.passState.mouseTooltip = content.tooltip;
}
