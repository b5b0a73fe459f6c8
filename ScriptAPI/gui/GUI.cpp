/*
 * Runs the immediate-mode controls: labels, boxes, buttons, toggles, sliders, selection grids,
 * groups and scroll views. A control that handles input here takes an id from a hint, asks the
 * current event for its type as seen by that id, and reacts to a press, drag, release or repaint;
 * the hot control id ties those separate calls together. Sliders and scroll bars go through a
 * GUISliderInput built for one call, with the drag data kept in a state object per id. Skin,
 * hints, step timer and scroll view stack are statics shared by the controls. Each Begin call
 * pushes a clip that the matching End call pops.
 */
#include "ScriptAPI/gui/GUI.h"

#include <algorithm>
#include <cmath>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Does not return, which lets NotNull hand back its argument as known to be non-null.
[[noreturn]] void RaiseNull()
{
    RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

// Turns a null skin, style, event or array into the script's NullReferenceException at the point
// of use, instead of a native access through a null pointer.
template<class T>
T* NotNull(T* value)
{
    if (value == nullptr)
        RaiseNull();
    return value;
}

Event* Current()
{
    return NotNull(Event::get_current());
}

// The event type as the control with this id sees it. Code that calls get_type instead reads the
// type without regard to an id.
int32_t TypeFor(int32_t id)
{
    return Current()->GetTypeForControl(id);
}

// Event types, compared with the results of get_type and GetTypeForControl. kUsed is what get_type
// reports once an event has been consumed; ScrollBarCore relies on that to notice a mouse-up taken
// by one of its arrows.
constexpr int32_t kMouseDown = 0;
constexpr int32_t kMouseUp = 1;
constexpr int32_t kMouseDrag = 3;
constexpr int32_t kScrollWheel = 6;
constexpr int32_t kRepaint = 7;
constexpr int32_t kLayout = 8;
constexpr int32_t kUsed = 12;
// Not an event type: this is the focus argument of the control id calls and of DoRepeatButton.
// Toggles, sliders and grids pass a literal 0 there.
constexpr int32_t kPassive = 2;

// The hint is the hash of a fixed name per kind of control, computed once in EnsureStatics and
// then passed to the control id calls.
int32_t HintOf(const char* text)
{
    return StringGetHashCode(StringNew(text));
}

// The nearest integer, halves to even.
float RoundEven(float value)
{
    return std::nearbyint(value);
}

// Goes through get_skin, so it needs a GUI pass as well; while no skin is set, it raises.
GUISkin* Skin()
{
    return NotNull(GUI::get_skin());
}
}

// ---------------------------------------------------------------- statics

float GUI::s_ScrollStepSize = 10.0f;
// Id of the scroll bar whose arrow was last active, or 0. ScrollArrowButton compares it with its
// own bar to tell a new press from a held one.
int32_t GUI::s_ScrollControlId = 0;
// The hints are 0 until EnsureStatics fills them, so a control calls it before it takes an id.
int32_t GUI::s_BoxHash = 0;
int32_t GUI::s_RepeatButtonHash = 0;
int32_t GUI::s_ToggleHash = 0;
int32_t GUI::s_ButtonGridHash = 0;
int32_t GUI::s_SliderHash = 0;
int32_t GUI::s_BeginGroupHash = 0;
int32_t GUI::s_ScrollviewHash = 0;
GUISkin* GUI::s_Skin = nullptr;
// One record per open scroll view, the innermost on top. Null also serves as the sign that
// EnsureStatics has not run yet.
GenericStack* GUI::s_ScrollViewStates = nullptr;
// Earliest time of the next repeated step. The arrow buttons and the slider's paging share it: 250
// ms after the first step, 30 ms after later ones.
DateTime GUI::nextScrollStepTime{0};
// Side of the thumb on which a paging press began: 1 beyond its leading edge, -1 before it, 0 when
// the press is not paging.
int32_t GUI::scrollTroughSide = 0;

// Does its work once, with the scroll view stack as the guard. It also clears s_Skin, so code that
// stores a skin must call it first or a later first call would wipe that skin out.
void GUI::EnsureStatics()
{
    if (s_ScrollViewStates != nullptr)
        return;
    s_ScrollStepSize = 10.0f;
    s_ScrollControlId = 0;
    s_BoxHash = HintOf("KemraGUIBox");
    s_RepeatButtonHash = HintOf("KemraGUIRepeatButton");
    s_ToggleHash = HintOf("KemraGUIToggle");
    s_ButtonGridHash = HintOf("KemraGUIButtonGrid");
    s_SliderHash = HintOf("KemraGUISlider");
    s_BeginGroupHash = HintOf("KemraGUIBeginGroup");
    s_ScrollviewHash = HintOf("KemraGUIScrollView");
    s_Skin = nullptr;
    s_ScrollViewStates = GenericStack::New();
    nextScrollStepTime = SystemClock::get_now();
    scrollTroughSide = 0;
}

// ---------------------------------------------------------------- properties

GUISkin* GUI::get_skin()
{
    GUIUtility::RequireGUIPass();
    return s_Skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::RequireGUIPass();
    DoSetSkin(value);
}

// Has no pass check of its own; set_skin adds it for script callers. A null or destroyed skin is
// replaced by the default one, so s_Skin receives a usable skin before MakeCurrent runs on it.
void GUI::DoSetSkin(GUISkin* newSkin)
{
    EnsureStatics();
    if (newSkin == nullptr || !KemraEngine::Object::op_Implicit(newSkin))
        newSkin = GUIUtility::GetDefaultSkin();
    s_Skin = newSkin;
    newSkin->MakeCurrent();
}

Matrix4x4 GUI::get_matrix()
{
    return GUIClip::GetMatrix();
}

void GUI::set_matrix(Matrix4x4 value)
{
    GUIClip::SetMatrix(value);
}

void GUI::INTERNAL_get_color(Color* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_get_color(KemraEngine.Color&)", void(ColorRGBAf*))(NativeColor(value));
}

// The engine writes the color through a pointer, so the wrapper supplies the storage and returns
// it by value.
Color GUI::get_color()
{
    Color value{0.0f, 0.0f, 0.0f, 0.0f};
    INTERNAL_get_color(&value);
    return value;
}

void GUI::INTERNAL_set_contentColor(Color* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_set_contentColor(KemraEngine.Color&)", void(ColorRGBAf*))(
        NativeColor(value));
}

void GUI::set_contentColor(Color value)
{
    INTERNAL_set_contentColor(&value);
}

// The slider and the grid pass true when input drives their value, even if clamping or picking the
// same button leaves it as it was.
void GUI::set_changed(bool value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::set_changed(System.Boolean)", void(bool))(value);
}

bool GUI::get_enabled()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUI::get_enabled()", bool())();
}

void GUI::Internal_SetTooltip(String* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::Internal_SetTooltip(System.String)", void(ScriptingStringPtr))(value);
}

void GUI::set_tooltip(String* value)
{
    Internal_SetTooltip(value);
}

bool GUI::get_usePageScrollbars()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUI::get_usePageScrollbars()", bool())();
}

Material* GUI::get_blendMaterial()
{
    return static_cast<Material*>(KEMRA_GUI_NATIVE("KemraEngine.GUI::get_blendMaterial()", ScriptingObjectPtr())());
}

Material* GUI::get_blitMaterial()
{
    return static_cast<Material*>(KEMRA_GUI_NATIVE("KemraEngine.GUI::get_blitMaterial()", ScriptingObjectPtr())());
}

// Needed while an arrow or a trough is held: the repeated steps happen on repaint events, and
// without new repaints they would stall.
void GUI::InternalRepaintEditorWindow()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::InternalRepaintEditorWindow()", void())();
}

// ---------------------------------------------------------------- simple controls

void GUI::Label(Rect position, String* text)
{
    LabelContent(position, GUIContent::Temp(text), Skin()->m_label);
}

// Unpacks the style to its native pointer for the engine call; a null style raises before the
// engine is reached.
void GUI::LabelContent(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    INTERNAL_CALL_DoLabel(&position, content, NotNull(style)->m_Ptr);
}

void GUI::INTERNAL_CALL_DoLabel(Rect* position, GUIContent* content, void* style)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_CALL_DoLabel", void(Rectf*, ScriptingObjectPtr, void*))(
        NativeRect(position), content, style);
}

void GUI::Box(Rect position, String* text)
{
    BoxContent(position, GUIContent::Temp(text), Skin()->m_box);
}

// The id is taken on every event although only a repaint draws. Taking it just on repaint would
// shift the ids of the controls that follow between one event and the next.
void GUI::BoxContent(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlID(s_BoxHash, kPassive);
    if (Current()->get_type() == kRepaint)
        NotNull(style)->DrawWithId(position, content, id);
}

// The pass check comes first, so a call outside a GUI pass fails before the shared temporary
// content is touched.
bool GUI::Button(Rect position, String* text)
{
    GUIUtility::RequireGUIPass();
    return ButtonContent(position, GUIContent::Temp(text), Skin()->m_button);
}

bool GUI::ButtonContent(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    return INTERNAL_CALL_DoButton(&position, content, NotNull(style)->m_Ptr);
}

bool GUI::INTERNAL_CALL_DoButton(Rect* position, GUIContent* content, void* style)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_CALL_DoButton", bool(Rectf*, ScriptingObjectPtr, void*))(
        NativeRect(position), content, style);
}

bool GUI::Toggle(Rect position, bool value, String* text)
{
    GUIUtility::RequireGUIPass();
    return ToggleContent(position, value, GUIContent::Temp(text), Skin()->m_toggle);
}

// Takes the id on this side, from hint and rectangle, and leaves the rest to the engine, which
// gets the old state and returns the new one.
bool GUI::ToggleContent(Rect position, bool value, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlIDRect(s_ToggleHash, 0, position);
    return INTERNAL_CALL_DoToggle(&position, id, value, content, NotNull(style)->m_Ptr);
}

bool GUI::INTERNAL_CALL_DoToggle(Rect* position, int32_t id, bool value, GUIContent* content, void* style)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_CALL_DoToggle",
        bool(Rectf*, int32_t, bool, ScriptingObjectPtr, void*))(NativeRect(position), id, value, content, style);
}

bool GUI::RepeatButton(Rect position, String* text)
{
    GUIUtility::RequireGUIPass();
    return DoRepeatButton(position, GUIContent::Temp(text), Skin()->m_button, 0);
}

// Returns true on repaints while the button is held with the pointer inside, and once more on a
// release inside. The press itself returns false, so a caller sees the first true on the next
// repaint or on the release.
bool GUI::DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, int32_t focus)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlIDRect(s_RepeatButtonHash, focus, position);
    Event* event = Current();
    switch (event->GetTypeForControl(id))
    {
    case kMouseDown:
        if (position.Contains(event->get_mousePosition()))
        {
            // Becoming the hot control is what lets the later mouse-up and repaint calls recognise
            // this press as their own.
            GUIUtility::set_hotControl(id);
            event->Use();
        }
        return false;
    case kMouseUp:
        if (GUIUtility::get_hotControl() != id)
            return false;
        // The hot control is released even when the pointer has left the button; only the result
        // depends on where the release happens.
        GUIUtility::set_hotControl(0);
        event->Use();
        return position.Contains(event->get_mousePosition());
    case kRepaint:
        NotNull(style)->DrawWithId(position, content, id);
        return id == GUIUtility::get_hotControl() && position.Contains(event->get_mousePosition());
    default:
        return false;
    }
}

float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
{
    GUISkin* skin = Skin();
    return HorizontalSliderStyled(position, value, leftValue, rightValue, skin->m_horizontalSlider,
        skin->m_horizontalSliderThumb);
}

// Passes a size of 0, so the thumb stands for a single value and AllowsPaging is false: a press on
// the track jumps to the pointer.
float GUI::HorizontalSliderStyled(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
    GUIStyle* thumb)
{
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlIDRect(s_SliderHash, 0, position);
    return Slider(position, value, 0.0f, leftValue, rightValue, slider, thumb, true, id);
}

// The one way into the slider logic, for plain sliders and scroll bars alike. The size is the span
// the thumb covers, in value units, and start may be greater than end.
float GUI::Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb,
    bool horiz, int32_t id)
{
    GUIUtility::RequireGUIPass();
    GUISliderInput input{position, value, size, start, end, slider, thumb, horiz, id};
    return input.Handle();
}

// ---------------------------------------------------------------- the slider logic

int32_t GUISliderInput::CurrentEventType()
{
    return TypeFor(id);
}

// Returns the value to use from now on; events that do not concern the slider give back the
// current one. The style check here lets the handlers below use slider and thumb without testing
// them.
float GUISliderInput::Handle()
{
    if (slider == nullptr || thumb == nullptr)
        return currentValue;
    switch (CurrentEventType())
    {
    case kMouseDown:
        return OnMouseDown();
    case kMouseUp:
        return OnMouseUp();
    case kMouseDrag:
        return OnMouseDrag();
    case kRepaint:
        return OnRepaint();
    default:
        return currentValue;
    }
}

float GUISliderInput::MinValue() const
{
    return std::min(start, end);
}

// The value marks the start of the covered span, so the top of the range leaves room for the size.
// Range 0 to 300 with size 100 allows values up to 200.
float GUISliderInput::MaxValue() const
{
    return std::max(start, end) - size;
}

float GUISliderInput::ClampValue(float value) const
{
    return Mathf::Clamp(value, MinValue(), MaxValue());
}

// Length of the thumb at size 0, along the slider's axis. A fixed size of 0 in the style means
// none is set, and the thumb's padding is used instead.
float GUISliderInput::ThumbSize() const
{
    if (horiz)
    {
        const float fixedWidth = thumb->get_fixedWidth();
        return fixedWidth != 0.0f ? fixedWidth : static_cast<float>(thumb->get_padding()->get_horizontal());
    }
    const float fixedHeight = thumb->get_fixedHeight();
    return fixedHeight != 0.0f ? fixedHeight : static_cast<float>(thumb->get_padding()->get_vertical());
}

// Pixels for one unit of value, over the track that is left after padding and thumb. A width of
// 110 without padding, a thumb of 10 and a range of 0 to 100 give (110 - 10) / 100 = 1. When start
// is greater than end the result is negative, and the callers count on that sign.
float GUISliderInput::PixelsPerValue() const
{
    RectOffset* padding = slider->get_padding();
    const float length = horiz ? position.width - static_cast<float>(padding->get_horizontal())
                               : position.height - static_cast<float>(padding->get_vertical());
    return (length - ThumbSize()) / (end - start);
}

// Guards the divisions by PixelsPerValue: 0 comes from a track with no room left, and a non-finite
// result from start equal to end.
bool GUISliderInput::PointerMapsToValues() const
{
    const float p = PixelsPerValue();
    return p != 0.0f && std::isfinite(p);
}

// Measured from the slider's own edge, not from the window's, along the axis in use.
float GUISliderInput::MousePosition()
{
    const Vector2 mouse = Current()->get_mousePosition();
    return horiz ? mouse.x - position.x : mouse.y - position.y;
}

// Offset of the clamped value from start in pixels, plus a length made of the covered span and the
// bare thumb. With 1 pixel per value, range 0 to 100, size 20 and a thumb of 10, value 30 starts
// 30 pixels in and is 30 long, before padding.
Rect GUISliderInput::ThumbRect() const
{
    RectOffset* padding = slider->get_padding();
    const float p = PixelsPerValue();
    const float c = ClampedValue();
    const float thumbSize = ThumbSize();
    const float left = static_cast<float>(padding->get_left());
    const float top = static_cast<float>(padding->get_top());
    if (horiz)
    {
        if (start < end)
            return Rect{(c - start) * p + position.x + left, position.y + top, size * p + thumbSize,
                position.height - static_cast<float>(padding->get_vertical())};
        // In a reversed range the far end of the span lies nearest the left edge, so the offset
        // starts from c + size, and -p makes the length positive. From 100 to 0 with p = -1 and
        // size 0, value 70 lands at (70 - 100) * -1 = 30.
        return Rect{(c + size - start) * p + position.x + left, position.y, size * -p + thumbSize, position.height};
    }
    const float x = position.x + left;
    const float width = position.width - static_cast<float>(padding->get_horizontal());
    if (start < end)
        return Rect{x, (c - start) * p + position.y + top, width, size * p + thumbSize};
    return Rect{x, (c + size - start) * p + position.y + top, width, size * -p + thumbSize};
}

// Widens a small thumb to 12 pixels on each axis around its centre, for presses only. A thumb 8
// wide at x = 20 is hit from 18 to 30, while drawing still uses ThumbRect.
Rect GUISliderInput::ThumbHitRect() const
{
    Rect rect = ThumbRect();
    if (rect.width < 12.0f)
    {
        rect.x -= (12.0f - rect.width) / 2.0f;
        rect.width = 12.0f;
    }
    if (rect.height < 12.0f)
    {
        rect.y -= (12.0f - rect.height) / 2.0f;
        rect.height = 12.0f;
    }
    return rect;
}

// Gives 1 or -1 and not 0, so it cannot match a scrollTroughSide of 0.
int32_t GUISliderInput::TroughSideNow()
{
    const Vector2 mouse = Current()->get_mousePosition();
    const Rect thumbRect = ThumbRect();
    return (horiz ? mouse.x > thumbRect.x : mouse.y > thumbRect.y) ? 1 : -1;
}

// Far edge of the thumb relative to the slider, in the same terms as MousePosition, so the two can
// be compared.
float GUISliderInput::PageStepBound() const
{
    const Rect thumbRect = ThumbRect();
    return horiz ? thumbRect.get_xMax() - position.x : thumbRect.get_yMax() - position.y;
}

// The value that centres the thumb on the pointer, not yet clamped. With p = 1, start 0, size 0
// and a thumb of 10, a pointer at 60 gives 60 - 5 = 55. Divides by PixelsPerValue, so check
// PointerMapsToValues first.
float GUISliderInput::ValueAtPointer()
{
    const Rect thumbRect = ThumbRect();
    const float length = horiz ? thumbRect.width : thumbRect.height;
    return (MousePosition() - length * 0.5f) / PixelsPerValue() + start - size * 0.5f;
}

// Without a size there is no page to step by, whatever the engine's setting says.
bool GUISliderInput::AllowsPaging() const
{
    return size != 0.0f && GUI::get_usePageScrollbars();
}

// One page is 90 percent of the size, so a little of the old view stays visible. With size 20 in a
// rising range the step is 18: value 50 goes to 68 when the pointer is beyond the thumb, otherwise
// to 32. The sign flips in a reversed range, so a step still moves the thumb toward the pointer.
float GUISliderInput::PageStepValue()
{
    const float step = size * (start > end ? -1.0f : 1.0f) * 0.9f;
    if (MousePosition() > PageStepBound())
        return ClampValue(currentValue + step);
    return ClampValue(currentValue - step);
}

// The state object is looked up by id, which carries the drag data from the press to the later
// drag events although each call builds a new GUISliderInput.
SliderState* GUISliderInput::State()
{
    return static_cast<SliderState*>(GUIUtility::GetControlStateObject(TypeOf<SliderState>(), id));
}

// Records pointer and value together; OnMouseDrag works from this pair and not from the previous
// event, so rounding does not add up during a drag.
void GUISliderInput::BeginDragAtValue(float value)
{
    SliderState* state = State();
    state->dragStartPos = MousePosition();
    state->dragStartValue = value;
    state->isDragging = true;
}

// A press takes one of three ways: on the thumb it starts a drag, on the trough with paging it
// moves by a page, and on the trough without paging it jumps to the pointer and drags from there.
float GUISliderInput::OnMouseDown()
{
    Event* event = Current();
    if (!position.Contains(event->get_mousePosition()) || HasEmptyRange())
        return currentValue;
    // Clears the side left by an earlier paging press, since OnRepaint reads it to decide whether
    // this press repeats.
    GUI::scrollTroughSide = 0;
    GUIUtility::set_hotControl(id);
    event->Use();
    if (ThumbHitRect().Contains(event->get_mousePosition()))
    {
        // Grabbing the thumb alone changes nothing, so this returns before the changed flag is
        // set.
        BeginDragAtValue(ClampedValue());
        return currentValue;
    }
    GUI::set_changed(true);
    if (AllowsPaging())
    {
        // A paging press must not turn into a drag, and the state may still say so from an earlier
        // press.
        State()->isDragging = false;
        GUI::nextScrollStepTime = SystemClock::AddMilliseconds(SystemClock::get_now(), 250);
        GUI::scrollTroughSide = TroughSideNow();
        return PageStepValue();
    }
    // A track no longer than its padding and thumb maps no pointer to a value.
    if (!PointerMapsToValues())
        return currentValue;
    // The drag starts from the unclamped value while the caller gets the clamped one, so the thumb
    // keeps its place under the pointer when the pointer comes back from beyond the end.
    const float value = ValueAtPointer();
    BeginDragAtValue(value);
    return ClampValue(value);
}

// Acts only for the press this slider owns, and only if that press began a drag rather than a page
// step.
float GUISliderInput::OnMouseDrag()
{
    if (GUIUtility::get_hotControl() != id)
        return currentValue;
    SliderState* state = State();
    if (!state->isDragging)
        return currentValue;
    GUI::set_changed(true);
    Current()->Use();
    if (!PointerMapsToValues())
        return currentValue;
    // Start value plus the distance moved: from value 30 at pointer 40, with 2 pixels per value, a
    // pointer at 60 gives 30 + 20 / 2 = 40.
    return ClampValue(state->dragStartValue + (MousePosition() - state->dragStartPos) / PixelsPerValue());
}

// Lets go of the hot control without changing the value; the last drag or page step has already
// returned it.
float GUISliderInput::OnMouseUp()
{
    if (GUIUtility::get_hotControl() == id)
    {
        Current()->Use();
        GUIUtility::set_hotControl(0);
    }
    return currentValue;
}

// Draws the slider, then repeats page steps for a held trough. The repeat lives here because a
// pointer that is held still sends no drag events.
float GUISliderInput::OnRepaint()
{
    GUIContent* none = GUIContent::get_none();
    slider->DrawWithId(position, none, id);
    if (!HasEmptyRange())
        thumb->DrawWithId(ThumbRect(), none, id);
    const Vector2 mouse = Current()->get_mousePosition();
    if (GUIUtility::get_hotControl() != id || !position.Contains(mouse) || HasEmptyRange())
        return currentValue;
    if (ThumbRect().Contains(mouse))
    {
        // The thumb has reached the pointer, so paging ends by giving up the hot control;
        // otherwise the next step could carry the thumb past it. A drag has side 0 and keeps the
        // hot control.
        if (GUI::scrollTroughSide != 0)
            GUIUtility::set_hotControl(0);
        return currentValue;
    }
    // Asked for before the time check, so that repaints keep coming during the wait.
    GUI::InternalRepaintEditorWindow();
    const DateTime now = SystemClock::get_now();
    if (SystemClock::IsEarlier(now, GUI::nextScrollStepTime))
        return currentValue;
    // Stops a pointer that moved to the other side of the thumb from paging backwards. A press
    // that is not paging ends here too, as side 0 never matches.
    if (TroughSideNow() != GUI::scrollTroughSide)
        return currentValue;
    GUI::nextScrollStepTime = SystemClock::AddMilliseconds(now, 30);
    if (AllowsPaging())
    {
        State()->isDragging = false;
        GUI::set_changed(true);
        return PageStepValue();
    }
    return ClampedValue();
}

// ---------------------------------------------------------------- selection grid

int32_t GUI::SelectionGrid(Rect position, int32_t selected, Array* contents, int32_t xCount, GUIStyle* style)
{
    if (style == nullptr)
        style = Skin()->m_button;
    return DoSelectionGrid(position, selected, contents, xCount, style, style, style, style);
}

// Returns the new selection, or the old one for events that change nothing. Press and release work
// in the caller's coordinates; the repaint lays the same grid out again inside a clip of its own.
int32_t GUI::DoSelectionGrid(Rect position, int32_t selected, Array* contents, int32_t xCount, GUIStyle* style,
    GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t count = static_cast<int32_t>(ArrayLength(NotNull(contents)));
    if (count == 0)
        return selected;
    if (xCount <= 0)
    {
        Debug::LogWarningMessage(StringNew("You are trying to create a SelectionGrid with zero or less elements to be "
                                           "displayed in the horizontal direction. Set xCount to a positive value."));
        return selected;
    }
    const int32_t id = GUIUtility::GetControlIDRect(s_ButtonGridHash, 0, position);
    // Rounds up, so a partly filled last row counts: 7 buttons in 3 columns make 2 + 1 = 3 rows.
    const int32_t rows = count / xCount + (count % xCount != 0 ? 1 : 0);
    const float totalHorizSpacing = static_cast<float>(CalcGridSpacing(xCount, style, firstStyle, midStyle, lastStyle));
    RectOffset* margin = style->get_margin();
    const float totalVertSpacing =
        static_cast<float>(std::max(margin->get_top(), margin->get_bottom()) * (rows - 1));
    // A fixed size in the style wins; otherwise the buttons share what the gaps leave. A width of
    // 320 with 20 of spacing and 3 columns gives 100 each.
    const float elemWidth = style->get_fixedWidth() != 0.0f ? style->get_fixedWidth()
                                                            : (position.width - totalHorizSpacing) / xCount;
    const float elemHeight = style->get_fixedHeight() != 0.0f ? style->get_fixedHeight()
                                                              : (position.height - totalVertSpacing) / rows;
    Event* event = Current();
    switch (event->GetTypeForControl(id))
    {
    case kMouseDown:
        if (position.Contains(event->get_mousePosition()))
        {
            Array* rects = CalcGridButtonRects(position, count, xCount, elemWidth, elemHeight, style, firstStyle,
                midStyle, lastStyle, false);
            // The nearest button counts, so a press in the gap between two buttons is accepted as
            // well.
            if (GetSelectionGridPointerIndex(rects, event->get_mousePosition(), true) != -1)
            {
                GUIUtility::set_hotControl(id);
                event->Use();
            }
        }
        return selected;
    case kMouseUp:
    {
        if (GUIUtility::get_hotControl() != id)
            return selected;
        GUIUtility::set_hotControl(0);
        event->Use();
        Array* rects = CalcGridButtonRects(position, count, xCount, elemWidth, elemHeight, style, firstStyle, midStyle,
            lastStyle, false);
        set_changed(true);
        // A release outside the grid still selects, taking the button nearest to the pointer.
        return GetSelectionGridPointerIndex(rects, event->get_mousePosition(), true);
    }
    case kMouseDrag:
        if (GUIUtility::get_hotControl() == id)
            event->Use();
        return selected;
    case kRepaint:
        break;
    default:
        return selected;
    }
    // From here on the coordinates start at the grid's own corner, which is why the rectangles are
    // computed afresh from local and the pointer is read after the push. Leaving before the Pop
    // below would unbalance the clip stack.
    GUIClip::Push(position, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), false);
    const Rect local{0.0f, 0.0f, position.width, position.height};
    Array* rects = CalcGridButtonRects(local, count, xCount, elemWidth, elemHeight, style, firstStyle, midStyle,
        lastStyle, false);
    const bool hot = GUIUtility::get_hotControl() == id;
    const Vector2 mouse = event->get_mousePosition();
    // While the grid is held, the nearest button counts as hovered, so the highlight shows what a
    // release would select; otherwise only a button directly under the pointer does.
    const int32_t hover = GetSelectionGridPointerIndex(rects, mouse, hot);
    GUIUtility::set_mouseUsed(GUIUtility::get_mouseUsed() || local.Contains(mouse));
    const bool enabled = get_enabled();
    const auto* buttonRects = reinterpret_cast<const Rect*>(ArrayElements(rects));
    GUIStyle* selectedStyle = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // The style follows the place in the whole list and not in the row: only index 0 gets the
        // first style and only the last index gets the last one.
        GUIStyle* buttonStyle = count == 1 ? style : i == count - 1 ? lastStyle : i == 0 ? firstStyle : midStyle;
        if (i == selected)
        {
            // The selected button is left for after the loop, so that it is painted over its
            // neighbours where they overlap. Its style is kept, since it depends on the index.
            selectedStyle = buttonStyle;
            continue;
        }
        // No hover look while some other control is hot, or on a disabled grid that is not being
        // held.
        const bool isHover = i == hover && (enabled || hot) && (hot || GUIUtility::get_hotControl() == 0);
        NotNull(buttonStyle)->DrawContent(buttonRects[i], static_cast<GUIContent*>(ArrayGetObject(contents, i)),
            isHover, hot && enabled, false, false);
    }
    // A selection outside the list, such as -1, simply draws no button as selected.
    if (selected >= 0 && selected < count)
    {
        const bool isHover = selected == hover && (enabled || hot) && (hot || GUIUtility::get_hotControl() == 0);
        NotNull(selectedStyle)->DrawContent(buttonRects[selected],
            static_cast<GUIContent*>(ArrayGetObject(contents, static_cast<size_t>(selected))), isHover, hot, true,
            false);
    }
    if (hover >= 0)
    {
        auto* content = static_cast<GUIContent*>(ArrayGetObject(contents, static_cast<size_t>(hover)));
        set_tooltip(NotNull(content)->m_Tooltip);
    }
    GUIClip::Pop();
    return selected;
}

// Sum of the gaps in one row, where neighbouring margins overlap and the larger one counts. For 4
// columns with first right 4, mid left 4, mid right 6 and last left 2, the gaps are 4, 6 and 6, or
// 16. Three columns have no mid-to-mid gap, hence xCount - 3.
int32_t GUI::CalcGridSpacing(int32_t xCount, GUIStyle*, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
{
    if (xCount < 2)
        return 0;
    if (xCount == 2)
        return std::max(firstStyle->get_margin()->get_right(), lastStyle->get_margin()->get_left());
    const int32_t midLeft = midStyle->get_margin()->get_left();
    const int32_t midRight = midStyle->get_margin()->get_right();
    return std::max(firstStyle->get_margin()->get_right(), midLeft) + std::max(midLeft, midRight) * (xCount - 3) +
        std::max(midRight, lastStyle->get_margin()->get_left());
}

// Fills a new array row by row, from left to right, with one rectangle per button in the same
// order as the contents.
Array* GUI::CalcGridButtonRects(Rect position, int32_t count, int32_t xCount, float elemWidth, float elemHeight,
    GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, bool addBorders)
{
    static Class* rectClass = ClassFromFullName(Rect::kScriptTypeName);
    Array* rects = ArrayNew(rectClass, static_cast<size_t>(count));
    auto* out = reinterpret_cast<Rect*>(ArrayElements(rects));
    float x = position.get_xMin();
    float y = position.get_yMin();
    int32_t column = 0;
    GUIStyle* leading = count >= 2 ? firstStyle : style;
    for (int32_t i = 0; i < count; ++i)
    {
        Rect r{x, y, elemWidth, elemHeight};
        if (addBorders)
        {
            Rect grown{0.0f, 0.0f, 0.0f, 0.0f};
            RectOffset::INTERNAL_CALL_Add(leading->get_margin(), &r, &grown);
            r = grown;
        }
        // Rounds both edges instead of the width, so buttons that touch still meet on a whole
        // pixel. With x = 33.4 and a width of 33.4 the edges become 33 and 67, so this one is 34
        // wide while the one before it, from 0 to 33, is 33. x is rounded last because the right
        // edge is computed from it.
        r.width = RoundEven(r.get_xMax()) - RoundEven(r.x);
        r.x = RoundEven(r.x);
        out[i] = r;
        GUIStyle* next = i == count - 2 ? lastStyle : midStyle;
        ++column;
        if (column < xCount)
        {
            x += elemWidth +
                static_cast<float>(std::max(leading->get_margin()->get_right(), next->get_margin()->get_left()));
        }
        else
        {
            column = 0;
            // Row gaps use the larger of the top and bottom margins, as totalVertSpacing does in
            // DoSelectionGrid; change one and the rows no longer fill the height.
            y += elemHeight +
                static_cast<float>(std::max(style->get_margin()->get_top(), style->get_margin()->get_bottom()));
            x = position.get_xMin();
        }
    }
    return rects;
}

// The first rectangle that contains the pointer wins. With findNearest set the closest one is
// taken instead of giving up; an empty array gives -1.
int32_t GUI::GetSelectionGridPointerIndex(Array* buttonRects, Vector2 mousePosition, bool findNearest)
{
    const int32_t count = static_cast<int32_t>(ArrayLength(buttonRects));
    const auto* rects = reinterpret_cast<const Rect*>(ArrayElements(buttonRects));
    for (int32_t i = 0; i < count; ++i)
    {
        if (rects[i].Contains(mousePosition))
            return i;
    }
    if (!findNearest || count == 0)
        return -1;
    // A squared distance, so the search reaches about 3162 units; if no rectangle is closer than
    // that, the result stays -1.
    float best = 10000000.0f;
    int32_t nearest = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const Rect& r = rects[i];
        // Clamping the pointer into the rectangle yields its closest point. For a rectangle from 0
        // to 10 and a pointer at x = 13, level with it, dx is 3 and the distance 9.
        const float cx = Mathf::Clamp(mousePosition.x, r.get_xMin(), r.get_xMax());
        const float cy = Mathf::Clamp(mousePosition.y, r.get_yMin(), r.get_yMax());
        const float dx = mousePosition.x - cx;
        const float dy = mousePosition.y - cy;
        const float distance = dx * dx + dy * dy;
        // Strictly less, so of two equally near buttons the one with the lower index is kept.
        if (distance < best)
        {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// ---------------------------------------------------------------- groups and scroll views

void GUI::BeginGroup(Rect position)
{
    BeginGroupStyled(position, GUIContent::get_none(), GUIStyle::get_none());
}

// With the empty content and style that BeginGroup passes, the group only clips. Otherwise it
// paints a background on repaint and on other events marks the mouse as used when the pointer is
// over it.
void GUI::BeginGroupStyled(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlID(s_BeginGroupHash, kPassive);
    if (content != GUIContent::get_none() || style != GUIStyle::get_none())
    {
        Event* event = Current();
        if (event->get_type() == kRepaint)
            NotNull(style)->DrawWithId(position, content, id);
        else if (position.Contains(event->get_mousePosition()))
            GUIUtility::set_mouseUsed(true);
    }
    // Pushed on every event, whatever was drawn, because EndGroup pops without asking.
    GUIClip::Push(position, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), false);
}

void GUI::EndGroup()
{
    GUIUtility::RequireGUIPass();
    GUIClip::Pop();
}

Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
{
    GUISkin* skin = Skin();
    return BeginScrollViewStyled(position, scrollPosition, viewRect, false, false, skin->m_horizontalScrollbar,
        skin->m_verticalScrollbar, skin->m_ScrollView);
}

// Works out which bars are needed, runs them, and pushes a clip shifted by the scroll position.
// The caller keeps the returned position and passes it in next time; the record on the stack
// carries the layout over to EndScrollViewWheel.
Vector2 GUI::BeginScrollViewStyled(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
    bool alwaysShowVertical, GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    const int32_t id = GUIUtility::GetControlID(s_ScrollviewHash, kPassive);
    auto* state = static_cast<ScrollViewRecord*>(
        GUIUtility::GetControlStateObject(TypeOf<ScrollViewRecord>(), id));
    // A wheel turn handled at the end of an earlier pass could not be returned from there, so it
    // is picked up here in place of the caller's position, once.
    if (state->apply)
    {
        scrollPosition = state->scrollPosition;
        state->apply = false;
    }
    state->position = position;
    state->scrollPosition = scrollPosition;
    state->viewRect = viewRect;
    // Starts as the full area at the view's origin and is adjusted below when a bar shows. The
    // wheel's scroll limits are computed from it.
    state->visibleRect = viewRect;
    state->visibleRect.width = position.width;
    state->visibleRect.height = position.height;
    s_ScrollViewStates->Push(state);
    Rect clip = position;
    Event* event = Current();
    const int32_t type = event->get_type();
    GUIStyle* none = GUIStyle::get_none();
    if (type == kLayout)
    {
        // Layout runs no bars, but takes the same six ids in the order the bars would: a slider
        // and two arrows for each. With a different number or order, the controls inside the view
        // would change ids between layout and the other events.
        for (int32_t hint : {s_SliderHash, s_RepeatButtonHash, s_RepeatButtonHash, s_SliderHash, s_RepeatButtonHash,
                 s_RepeatButtonHash})
            GUIUtility::GetControlID(hint, kPassive);
    }
    else if (type != kUsed)
    {
        bool needsHorizontal = alwaysShowHorizontal;
        bool needsVertical = alwaysShowVertical;
        auto applyHorizontal = [&] {
            const float barHeight = horizontalScrollbar->get_fixedHeight();
            const float marginTop = static_cast<float>(horizontalScrollbar->get_margin()->get_top());
            state->visibleRect.height = position.height - barHeight + marginTop;
            clip.height -= barHeight + marginTop;
            needsHorizontal = true;
        };
        // Horizontal goes first, because its bar lowers clip.height and can make the vertical bar
        // necessary.
        if (needsHorizontal || viewRect.width > clip.width)
            applyHorizontal();
        if (needsVertical || viewRect.height > clip.height)
        {
            const float barWidth = verticalScrollbar->get_fixedWidth();
            const float marginLeft = static_cast<float>(verticalScrollbar->get_margin()->get_left());
            state->visibleRect.width = position.width - barWidth + marginLeft;
            clip.width -= barWidth + marginLeft;
            needsVertical = true;
            // The vertical bar has just narrowed the clip, so the width is tested again. In a 200
            // by 100 area, content of 190 by 300 fits at first, but a bar 15 wide leaves 185 and
            // calls for the horizontal bar as well.
            if (!needsHorizontal && viewRect.width > clip.width)
                applyHorizontal();
        }
        if (type == kRepaint && background != none)
        {
            NotNull(background)->Draw(position, position.Contains(event->get_mousePosition()), false,
                needsHorizontal && needsVertical, false);
        }
        if (needsHorizontal && horizontalScrollbar != none)
        {
            // The size is the visible width, so the bar stops when the end of the content comes
            // into view: 300 of content in a clip of 185 scrolls to at most 115.
            const float barHeight = horizontalScrollbar->get_fixedHeight();
            scrollPosition.x = HorizontalScrollbar(Rect{position.x, position.get_yMax() - barHeight, clip.width,
                                                       barHeight},
                scrollPosition.x, std::min(clip.width, viewRect.width), 0.0f, viewRect.width, horizontalScrollbar);
        }
        else
        {
            // Stands in for the three ids of the bar that is not drawn, so that ids further on do
            // not depend on whether it shows.
            GUIUtility::GetControlID(s_SliderHash, kPassive);
            GUIUtility::GetControlID(s_RepeatButtonHash, kPassive);
            GUIUtility::GetControlID(s_RepeatButtonHash, kPassive);
            // With a real bar style the content fits here, so the position goes back to 0. With
            // the empty style the content may still be larger, and the caller's position is kept
            // within bounds.
            scrollPosition.x = horizontalScrollbar != none
                ? 0.0f
                : Mathf::Clamp(scrollPosition.x, 0.0f, std::max(viewRect.width - position.width, 0.0f));
        }
        if (needsVertical && verticalScrollbar != none)
        {
            const float barWidth = verticalScrollbar->get_fixedWidth();
            scrollPosition.y = VerticalScrollbar(Rect{clip.get_xMax() + static_cast<float>(
                                                          verticalScrollbar->get_margin()->get_left()),
                                                     clip.y, barWidth, clip.height},
                scrollPosition.y, std::min(clip.height, viewRect.height), 0.0f, viewRect.height, verticalScrollbar);
        }
        else
        {
            GUIUtility::GetControlID(s_SliderHash, kPassive);
            GUIUtility::GetControlID(s_RepeatButtonHash, kPassive);
            GUIUtility::GetControlID(s_RepeatButtonHash, kPassive);
            scrollPosition.y = verticalScrollbar != none
                ? 0.0f
                : Mathf::Clamp(scrollPosition.y, 0.0f, std::max(viewRect.height - position.height, 0.0f));
        }
    }
    // Moves the content's origin by the scroll position and the view's own origin, rounded so that
    // it lands on whole pixels: a scroll of 40.5 shifts by -40.
    GUIClip::Push(clip,
        Vector2(RoundEven(-scrollPosition.x - viewRect.x), RoundEven(-scrollPosition.y - viewRect.y)),
        Vector2(0.0f, 0.0f), false);
    return scrollPosition;
}

// Closes the innermost scroll view and, if asked, scrolls it by the wheel. Clip and record are
// popped before the early return, so both stacks stay balanced on every event.
void GUI::EndScrollViewWheel(bool handleScrollWheel)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    // Read before the Pop below, which takes the record off the stack.
    auto* state = ScriptCast<ScrollViewRecord>(s_ScrollViewStates->Peek());
    GUIClip::Pop();
    s_ScrollViewStates->Pop();
    Event* event = Current();
    // Runs after the clip is popped, since the recorded position is in the coordinates outside the
    // view.
    if (!handleScrollWheel || event->get_type() != kScrollWheel || !state->position.Contains(event->get_mousePosition()))
        return;
    // Each unit of wheel movement scrolls by 20, so a delta of 3 moves the content by 60.
    const Vector2 delta = event->get_delta();
    // Content smaller than the visible area cannot scroll: the bound is never negative.
    state->scrollPosition.x = Mathf::Clamp(state->scrollPosition.x + delta.x * 20.0f, 0.0f,
        std::max(0.0f, state->viewRect.width - state->visibleRect.width));
    state->scrollPosition.y = Mathf::Clamp(state->scrollPosition.y + delta.y * 20.0f, 0.0f,
        std::max(0.0f, state->viewRect.height - state->visibleRect.height));
    // Hands the new position to the next BeginScrollViewStyled for this id. Using the event keeps
    // an enclosing scroll view from scrolling as well.
    state->apply = true;
    event->Use();
}

namespace
{
// The bar's parts are found by name in the current skin: a bar named "bar" uses "barthumb",
// "barleftbutton" and so on. A custom bar style therefore needs matching names for its thumb and
// arrows.
GUIStyle* Companion(GUIStyle* bar, const char* suffix)
{
    const std::string name = StringToUTF8(NotNull(bar)->get_name()) + suffix;
    return Skin()->GetStyle(StringNew(name.c_str()));
}
}

float GUI::HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
    GUIStyle* style)
{
    return ScrollBarCore(position, value, size, leftValue, rightValue, style, Companion(style, "thumb"),
        Companion(style, "leftbutton"), Companion(style, "rightbutton"), true);
}

float GUI::VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
    GUIStyle* style)
{
    return ScrollBarCore(position, value, size, topValue, bottomValue, style, Companion(style, "thumb"),
        Companion(style, "upbutton"), Companion(style, "downbutton"), false);
}

// Splits the bar into an arrow at each end and a slider between them, and runs the slider first,
// so that the arrows step from its result. With horiz false, leftButton is the upper arrow and
// rightButton the lower one.
float GUI::ScrollBarCore(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider,
    GUIStyle* thumb, GUIStyle* leftButton, GUIStyle* rightButton, bool horiz)
{
    GUIUtility::RequireGUIPass();
    EnsureStatics();
    // The slider's id also names the whole bar, and both arrows pass it on as scrollerID.
    const int32_t id = GUIUtility::GetControlIDRect(s_SliderHash, kPassive, position);
    Rect sliderRect;
    Rect firstRect;
    Rect secondRect;
    if (horiz)
    {
        const float leftWidth = leftButton->get_fixedWidth();
        const float rightWidth = rightButton->get_fixedWidth();
        sliderRect = Rect{position.x + leftWidth, position.y, position.width - leftWidth - rightWidth, position.height};
        firstRect = Rect{position.x, position.y, leftWidth, position.height};
        secondRect = Rect{position.get_xMax() - rightWidth, position.y, rightWidth, position.height};
    }
    else
    {
        const float upHeight = leftButton->get_fixedHeight();
        const float downHeight = rightButton->get_fixedHeight();
        sliderRect = Rect{position.x, position.y + upHeight, position.width, position.height - upHeight - downHeight};
        firstRect = Rect{position.x, position.y, position.width, upHeight};
        secondRect = Rect{position.x, position.get_yMax() - downHeight, position.width, downHeight};
    }
    value = Slider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horiz, id);
    // Read after the slider has had the event: a mouse-up it used already reports kUsed, so only
    // one taken by an arrow passes the test below.
    const bool wasMouseUp = Current()->get_type() == kMouseUp;
    // Keeps the first arrow moving toward leftValue and the second toward rightValue, in a
    // reversed range too.
    const float direction = leftValue < rightValue ? 1.0f : -1.0f;
    if (ScrollArrowButton(id, firstRect, leftButton))
        value -= s_ScrollStepSize * direction;
    if (ScrollArrowButton(id, secondRect, rightButton))
        value += s_ScrollStepSize * direction;
    if (wasMouseUp && Current()->get_type() == kUsed)
        s_ScrollControlId = 0;
    // An arrow may step past the end, so the result is clamped last. In a range of 0 to 300 with
    // size 100, 195 plus a step of 10 gives 205 and returns 200.
    if (leftValue < rightValue)
        return Mathf::Clamp(value, leftValue, rightValue - size);
    return Mathf::Clamp(value, rightValue, leftValue - size);
}

// Thins out the steady true of a held repeat button: one step at once, the next after 250 ms, then
// one every 30 ms at most. A true in between records the bar but does not step.
bool GUI::ScrollArrowButton(int32_t scrollerID, Rect rect, GUIStyle* style)
{
    bool stepped = false;
    if (DoRepeatButton(rect, GUIContent::get_none(), style, kPassive))
    {
        // Compared before the id is stored; the other way round, no press would count as the
        // first.
        const bool firstClick = s_ScrollControlId != scrollerID;
        s_ScrollControlId = scrollerID;
        const DateTime now = SystemClock::get_now();
        if (firstClick)
        {
            stepped = true;
            nextScrollStepTime = SystemClock::AddMilliseconds(now, 250);
        }
        else if (!SystemClock::IsEarlier(now, nextScrollStepTime))
        {
            stepped = true;
            nextScrollStepTime = SystemClock::AddMilliseconds(now, 30);
        }
        // Keeps repaints coming while the arrow is held, since the repeat is driven by them.
        if (Current()->get_type() == kRepaint)
            InternalRepaintEditorWindow();
    }
    return stepped;
}

// ---------------------------------------------------------------- registration

namespace
{
using namespace GUIDeclaration;

constexpr FieldDef kGUIFields[] = {
    COVANE_STATIC_FIELD(GUI, s_ScrollStepSize, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_ScrollControlId, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_BoxHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_RepeatButtonHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_ToggleHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_ButtonGridHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_SliderHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_BeginGroupHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_ScrollviewHash, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_Skin, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, s_ScrollViewStates, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, nextScrollStepTime, kFieldPrivate),
    COVANE_STATIC_FIELD(GUI, scrollTroughSide, kFieldPrivate),
};
// Overloads have separate C++ names but are registered under one script name, as LabelContent is
// under "Label". The plain and the named entry have to stay side by side for script code to see
// both.
constexpr MethodDef kGUIMethods[] = {
    COVANE_METHOD(GUI, get_skin, kStatic),
    COVANE_METHOD(GUI, set_skin, kStatic),
    COVANE_METHOD(GUI, get_matrix, kStatic),
    COVANE_METHOD(GUI, set_matrix, kStatic),
    COVANE_METHOD(GUI, get_color, kStatic),
    COVANE_METHOD(GUI, set_contentColor, kStatic),
    COVANE_METHOD(GUI, INTERNAL_get_color, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, INTERNAL_set_contentColor, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, Internal_SetTooltip, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, set_changed, kStatic),
    COVANE_METHOD(GUI, get_enabled, kStatic),
    COVANE_METHOD(GUI, set_tooltip, kStatic),
    COVANE_METHOD(GUI, get_usePageScrollbars, kStatic),
    COVANE_METHOD(GUI, get_blendMaterial, kStatic),
    COVANE_METHOD(GUI, get_blitMaterial, kStatic),
    COVANE_METHOD(GUI, InternalRepaintEditorWindow, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, Label, kStatic),
    COVANE_METHOD_NAMED("Label", &GUI::LabelContent, kStatic),
    COVANE_METHOD(GUI, Box, kStatic),
    COVANE_METHOD_NAMED("Box", &GUI::BoxContent, kStatic),
    COVANE_METHOD(GUI, Button, kStatic),
    COVANE_METHOD_NAMED("Button", &GUI::ButtonContent, kStatic),
    COVANE_METHOD(GUI, Toggle, kStatic),
    COVANE_METHOD_NAMED("Toggle", &GUI::ToggleContent, kStatic),
    COVANE_METHOD(GUI, RepeatButton, kStatic),
    COVANE_METHOD(GUI, DoRepeatButton, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, HorizontalSlider, kStatic),
    COVANE_METHOD_NAMED("HorizontalSlider", &GUI::HorizontalSliderStyled, kStatic),
    COVANE_METHOD(GUI, Slider, kStatic),
    COVANE_METHOD(GUI, SelectionGrid, kStatic),
    COVANE_METHOD(GUI, DoSelectionGrid, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, CalcGridSpacing, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, CalcGridButtonRects, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, GetSelectionGridPointerIndex, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, BeginGroup, kStatic),
    COVANE_METHOD_NAMED("BeginGroup", &GUI::BeginGroupStyled, kStatic),
    COVANE_METHOD(GUI, EndGroup, kStatic),
    COVANE_METHOD(GUI, BeginScrollView, kStatic),
    COVANE_METHOD_NAMED("BeginScrollView", &GUI::BeginScrollViewStyled, kStatic),
    COVANE_METHOD(GUI, EndScrollView, kStatic),
    COVANE_METHOD_NAMED("EndScrollView", &GUI::EndScrollViewWheel, kStatic),
    COVANE_METHOD(GUI, HorizontalScrollbar, kStatic),
    COVANE_METHOD(GUI, VerticalScrollbar, kStatic),
    COVANE_METHOD(GUI, ScrollBarCore, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, ScrollArrowButton, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, DrawTexture, kStatic),
    COVANE_METHOD_NAMED("DrawTexture", &GUI::DrawTextureScaled, kStatic),
    COVANE_METHOD_NAMED("DrawTexture", &GUI::DrawTextureBlended, kStatic),
    COVANE_METHOD_NAMED("DrawTexture", &GUI::DrawTextureAspect, kStatic),
    COVANE_METHOD(GUI, Window, kStatic),
    COVANE_METHOD_NAMED("Window", &GUI::WindowStyled, kStatic),
    COVANE_METHOD(GUI, DoWindow, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, INTERNAL_CALL_DoWindow, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, INTERNAL_CALL_DoLabel, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, INTERNAL_CALL_DoButton, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, INTERNAL_CALL_DoToggle, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUI, CallWindowDelegate, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(GUI, With(Declare("GUI", "System.Object", kTypePublic, sizeof(GUI)), kGUIFields, kGUIMethods))

constexpr FieldDef kSliderStateFields[] = {
    COVANE_FIELD(SliderState, dragStartPos, kFieldPublic),
    COVANE_FIELD(SliderState, dragStartValue, kFieldPublic),
    COVANE_FIELD(SliderState, isDragging, kFieldPublic),
};
// State() asks for this class by type through GetControlStateObject, so its registration and
// constructor entry belong with the slider code.
constexpr MethodDef kSliderStateMethods[] = {COVANE_METHOD_NAMED(".ctor", &SliderState::Construct, kPublic)};
KEMRA_ENGINE_CLASS(SliderState, With(Declare("SliderState", "System.Object", kTypeSealed, sizeof(SliderState)),
    kSliderStateFields, kSliderStateMethods))

constexpr FieldDef kScrollRecordFields[] = {
    COVANE_FIELD(ScrollViewRecord, position, kFieldPublic),
    COVANE_FIELD(ScrollViewRecord, visibleRect, kFieldPublic),
    COVANE_FIELD(ScrollViewRecord, viewRect, kFieldPublic),
    COVANE_FIELD(ScrollViewRecord, scrollPosition, kFieldPublic),
    COVANE_FIELD(ScrollViewRecord, apply, kFieldPublic),
};
// Likewise for the record that BeginScrollViewStyled requests by type and EndScrollViewWheel casts
// back from the stack.
constexpr MethodDef kScrollRecordMethods[] = {COVANE_METHOD_NAMED(".ctor", &ScrollViewRecord::Construct, kPublic)};
KEMRA_ENGINE_CLASS(ScrollViewRecord, With(Declare("ScrollViewRecord", "System.Object", kTypeSealed,
    sizeof(ScrollViewRecord)), kScrollRecordFields, kScrollRecordMethods))

KEMRA_ENGINE_ENUM(FocusTypeEnum, "KemraEngine", "FocusType")
KEMRA_ENGINE_ENUM(TextAnchorEnum, "KemraEngine", "TextAnchor")
}
}
