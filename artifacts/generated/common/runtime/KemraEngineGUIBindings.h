/*
 * Declares the entry points by which script code reaches the native GUI, and the memory layouts
 * both sides share. A style is named in two ways: as `self`, the script object whose first field
 * holds the record, or as `void* style`, the record's own address. Vectors, rectangles, colours
 * and matrices cross by pointer, and results of these types come back through a pointer parameter.
 * Init must run before other members use an object, and Cleanup frees its record. The size
 * assertions stop the build when an argument structure no longer has the expected size.
 */
#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/ScriptingTypes.h"

// A forward declaration is enough, since the structures below hold only a pointer to the style.
class GUIStyle;

// Natives of the immediate-mode GUI's script classes: KemraEngine.Event,
// GUI, GUILayoutUtility, GUISettings, GUIStyleState, GUIStyle, GUIUtility and
// GUIClip. The script objects of Event, GUIStyle and GUIStyleState hold their
// native record (GUIEvent, GUIStyle, GUIStyleState) in their first field; a
// member that takes such an object raises NullReferenceException "GetRef"
// when the object or its record is missing. Static members act on the
// current display's GUI state. Main thread, from script code.

// The script GUIContent's fields in their order after the object header:
// text, image (a Texture or null), tooltip.
struct ScriptGUIContentFields
{
    // Overlaid on the live script object, so the order is fixed: with 8-byte references text is at
    // 0, image at 8 and tooltip at 16 after the header. Null text is read as empty.
    ScriptingStringPtr text;
    // Read only to obtain the texture's instance ID; null gives 0.
    ScriptingObjectPtr image;
    ScriptingStringPtr tooltip;
};

// What Internal_Draw and Internal_DrawWithTextSelection receive by reference:
// the style record's address first (8 bytes here), then the rectangle and
// 32-bit values.
struct GUIStyleDrawArguments
{
    // The address of the native record, not of the script object; null raises
    // NullReferenceException.
    GUIStyle* style;
    Rectf position;
    // The flags are four bytes wide to match the script side's int; any nonzero value counts as
    // true. Changing them to bool would shift every flag after the first.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};
// 8 for the pointer, 16 for the rectangle and 4 * 4 for the flags make 40, with no padding. The
// test sees only the size: two swapped flags would still pass, so the order has to be kept by
// hand.
static_assert(sizeof(GUIStyleDrawArguments) == 40, "the script side's draw arguments are pointer, rect, four int32");

// Begins like GUIStyleDrawArguments, but the selection and colours come before the flags, so the
// two structures are not interchangeable beyond the rectangle.
struct GUIStyleDrawWithTextSelectionArguments
{
    GUIStyle* style;
    Rectf position;
    // String positions of the selection, handed on unchanged and in this order.
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    // Read only by the selection drawing, after the four flags that both structures share.
    int32_t drawSelectionAsComposition;
};
// The members add up to 8 + 16 + 8 + 32 + 20 = 84 bytes, and the pointer's 8-byte alignment rounds
// that up to 88. The last 4 bytes are padding, so one more int32 at the end would not trip this
// test.
static_assert(sizeof(GUIStyleDrawWithTextSelectionArguments) == 88,
    "the script side's selection arguments are pointer, rect, two int32, two colours, five int32");

// Event.
void Event_CUSTOM_Init(ScriptingObjectPtr self, int32_t displayIndex);
// Does nothing for a null object or one already cleaned up; the same holds for the Cleanup of
// GUIStyleState and GUIStyle.
void Event_CUSTOM_Cleanup(ScriptingObjectPtr self);
// The stored type. get_type and GetTypeForControl pass it through the state of the event's display
// first.
int32_t Event_CUSTOM_get_rawType(ScriptingObjectPtr self);
int32_t Event_CUSTOM_get_type(ScriptingObjectPtr self);
int32_t Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID);
void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value);
void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value);
int32_t Event_CUSTOM_get_modifiers(ScriptingObjectPtr self);
uint16_t Event_CUSTOM_get_character(ScriptingObjectPtr self);
int32_t Event_CUSTOM_get_keyCode(ScriptingObjectPtr self);
ScriptingStringPtr Event_CUSTOM_get_commandName(ScriptingObjectPtr self);
// `record` is the address of a GUIEvent or null; null addresses display 0.
void Event_CUSTOM_Internal_SetNativeEvent(void* record);
// Changes which display's state answers get_type and GetTypeForControl for this event.
void Event_CUSTOM_set_displayIndex(ScriptingObjectPtr self, int32_t value);
void Event_CUSTOM_Use(ScriptingObjectPtr self);

// GUI.
void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* value);
void GUI_CUSTOM_INTERNAL_set_contentColor(ColorRGBAf* value);
void GUI_CUSTOM_set_changed(bool value);
bool GUI_CUSTOM_get_enabled();
void GUI_CUSTOM_Internal_SetTooltip(ScriptingStringPtr value);
// `style` is a record address here and in the button and toggle; null content logs a warning and
// is handled as empty.
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(Rectf* position, ScriptingObjectPtr content, void* style);
bool GUI_CUSTOM_INTERNAL_CALL_DoButton(Rectf* position, ScriptingObjectPtr content, void* style);
bool GUI_CUSTOM_INTERNAL_CALL_DoToggle(Rectf* position, int32_t id, bool value, ScriptingObjectPtr content,
    void* style);
ScriptingObjectPtr GUI_CUSTOM_get_blendMaterial();
ScriptingObjectPtr GUI_CUSTOM_get_blitMaterial();
bool GUI_CUSTOM_get_usePageScrollbars();
void GUI_CUSTOM_InternalRepaintEditorWindow();
// Takes script objects for function, style and skin, as the window holds on to them after the
// call; any of the three may be null and then becomes handle 0.
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, Rectf* clientRect, ScriptingObjectPtr function,
    ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRectOnLayout,
    Rectf* value);

// GUILayoutUtility and GUISettings.
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* value);
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, Rectf* rect);
float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed();

// GUIStyleState.
void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture);
// May load the picture, so it is meant for use outside loading; the FromDeserialization variant
// below only looks it up.
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self);
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, ColorRGBAf* value);

// GUIStyle.
void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self);
// Raises when `other` has no record; otherwise `self` receives its own copy.
void GUIStyle_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other);
void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self);
ScriptingStringPtr GUIStyle_CUSTOM_get_name(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_name(ScriptingObjectPtr self, ScriptingStringPtr value);
// `index` runs from 0 to 7, otherwise IndexOutOfRangeException. The address belongs to the style
// and must not be freed or kept beyond the style's Cleanup.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index);
// As GetStyleStatePtr, with `index` from 0 to 3.
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index);
// `state` is the address of a GUIStyleState record, copied into the style; the caller keeps the
// source.
void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectPtr self, int32_t index, void* state);
void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* offset);
// From here to richText each pair is generated by one macro line in the source file, so a changed
// type has to be changed in both places.
int32_t GUIStyle_CUSTOM_get_imagePosition(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_imagePosition(ScriptingObjectPtr self, int32_t value);
int32_t GUIStyle_CUSTOM_get_alignment(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_alignment(ScriptingObjectPtr self, int32_t value);
bool GUIStyle_CUSTOM_get_wordWrap(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_wordWrap(ScriptingObjectPtr self, bool value);
int32_t GUIStyle_CUSTOM_get_clipping(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_clipping(ScriptingObjectPtr self, int32_t value);
float GUIStyle_CUSTOM_get_fixedWidth(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fixedWidth(ScriptingObjectPtr self, float value);
float GUIStyle_CUSTOM_get_fixedHeight(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fixedHeight(ScriptingObjectPtr self, float value);
bool GUIStyle_CUSTOM_get_stretchWidth(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_stretchWidth(ScriptingObjectPtr self, bool value);
bool GUIStyle_CUSTOM_get_stretchHeight(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_stretchHeight(ScriptingObjectPtr self, bool value);
int32_t GUIStyle_CUSTOM_get_fontSize(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fontSize(ScriptingObjectPtr self, int32_t value);
int32_t GUIStyle_CUSTOM_get_fontStyle(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fontStyle(ScriptingObjectPtr self, int32_t value);
bool GUIStyle_CUSTOM_get_richText(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_richText(ScriptingObjectPtr self, bool value);
void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font);
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self);
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self);
// Anything that is not a font, null included, sets no default font.
void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font);
float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style);
// The script fills the structure and passes its address; the content travels separately as an
// object.
void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectPtr content, GUIStyleDrawArguments* arguments);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t controlID, bool on);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t controlID, bool on);
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectPtr content,
    GUIStyleDrawWithTextSelectionArguments* arguments);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t index, ColorRGBAf* cursorColor);
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset();
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, Rectf* position,
    ScriptingObjectPtr content, int32_t cursorStringIndex, Vector2f* value);
int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, Rectf* position,
    ScriptingObjectPtr content, Vector2f* cursorPixelPosition);
// Takes a plain string rather than a GUIContent, and counts for the given width.
int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringPtr text,
    float width);
void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectPtr content,
    Vector2f* maxSize, Vector2f* value);
float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width);
// Writes both outputs, so neither pointer may be null.
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
    float* maxWidth);

// GUIUtility.
float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint();
int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType);
// As GetControlID, but with the control's rectangle.
int32_t GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType, Rectf* rect);
int32_t GUIUtility_CUSTOM_Internal_GetHotControl();
// Applies to all displays, since the hot control is shared between them.
void GUIUtility_CUSTOM_Internal_SetHotControl(int32_t value);
int32_t GUIUtility_CUSTOM_get_keyboardControl();
ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t skinMode);
void GUIUtility_CUSTOM_Internal_ExitGUI();
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth();
bool GUIUtility_CUSTOM_get_mouseUsed();
void GUIUtility_CUSTOM_set_mouseUsed(bool value);

// GUIClip.
void GUIClip_CUSTOM_INTERNAL_CALL_Push(Rectf* screenRect, Vector2f* scrollOffset, Vector2f* renderOffset,
    bool resetOffset);
// Closes the area of the latest Push.
void GUIClip_CUSTOM_Pop();
// Converts in place, so the caller's original value is lost.
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2f* pos);
void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(Matrix4x4f* value);
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(Matrix4x4f* m);
