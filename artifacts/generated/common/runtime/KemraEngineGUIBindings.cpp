/*
 * Connects the script classes of the immediate-mode GUI to their native records and to the GUI
 * state of a display. Event, GUIStyle and GUIStyleState objects own a heap record through a slot
 * in the object: Init fills the slot, GetRef reads through it and Cleanup empties it. The drawing
 * and measuring calls take a style's record address instead, load the script content into one of
 * two shared records and hand both on, usually with the current display's state. A shared record
 * is overwritten by the next call that uses it and borrows the script's characters, so whatever
 * must outlast a call is copied first, as DoWindow does.
 */
#include "artifacts/generated/common/runtime/KemraEngineGUIBindings.h"

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Player/Managers/GUIEventManager.h"

namespace
{
// ---------------------------------------------------------------- records

template<class Record>
Record*& RecordSlot(ScriptingObjectPtr self)
{
    // A reference to the pointer field inside the script object, not a copy of the pointer, so
    // Create and Destroy can replace what the object holds.
    return ScriptingObjectRecordField<Record>(self);
}

// Resolves a script object to its record for the members below. Both the object and its slot are
// tested, so an object before Init or after Cleanup raises like a null one.
template<class Record>
Record& GetRef(ScriptingObjectPtr self)
{
    if (self == nullptr || RecordSlot<Record>(self) == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *RecordSlot<Record>(self);
}

// For the members that receive the address of the native record rather than the script object:
// there is no slot to read, and a null address raises the same exception as GetRef.
GUIStyle& StyleFromPointer(void* style)
{
    if (style == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *static_cast<GUIStyle*>(style);
}

// Gives the object a heap copy of `value`, which the object owns until Destroy. Running Init again
// on the same object replaces the record, and addresses taken from the old one end with it.
template<class Record>
void Create(ScriptingObjectPtr self, const Record& value)
{
    if (self == nullptr)
        RaiseNullExceptionFormat("GetRef");
    Record*& slot = RecordSlot<Record>(self);
    // Frees the record of an earlier Init, which would leak once the slot is overwritten. The
    // memory label has to be the one used in KEMRA_NEW below.
    if (slot != nullptr)
        KEMRA_DELETE(slot, kMemEditorGui);
    slot = KEMRA_NEW(Record, kMemEditorGui)(value);
}

// Counterpart of Create. An empty slot is accepted silently, unlike in GetRef, so a second Cleanup
// or one without Init does nothing.
template<class Record>
void Destroy(ScriptingObjectPtr self)
{
    if (self == nullptr || RecordSlot<Record>(self) == nullptr)
        return;
    Record* record = RecordSlot<Record>(self);
    // Emptied before the delete, so the object never points at a freed record and a later GetRef
    // raises instead of reading it.
    RecordSlot<Record>(self) = nullptr;
    KEMRA_DELETE(record, kMemEditorGui);
}

// ---------------------------------------------------------------- contents

// The two shared records: one for prefix labels, one for everything else.
GUIContent s_Content;
// Kept apart so that drawing a prefix label leaves the text, tooltip and image last loaded into
// s_Content as they were.
GUIContent s_PrefixContent;

// Points `out` at the script string's own UTF-16 characters, with the length in 16-bit units, so a
// character outside the basic plane counts as 2. The result may be used only while the script
// string stays alive. Null becomes an empty string.
void BorrowString(UTF16String& out, ScriptingStringPtr text)
{
    if (text == nullptr)
        out = UTF16String();
    else
        out.Borrow(reinterpret_cast<const UTF16Char*>(covane::StringChars(text)), (size_t)covane::StringLength(text));
}

// Turns a script object into the number that records store in place of a pointer. The answer is 0
// for a null reference and also for a script object that no longer has a native object behind it.
int32_t InstanceIDOf(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return 0;
    ::Object* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(object));
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Loads a script GUIContent into a shared record and returns that same record. Both paths write
// text, tooltip and image, so nothing of the previous control shows through. The reference is good
// until the next fill of the same record.
const GUIContent& FillContent(GUIContent& record, ScriptingObjectPtr content)
{
    if (content == nullptr)
    {
        // Null is tolerated: the script gets a warning and the control is handled with empty text
        // and no image, instead of an exception.
        LogWarning("GUIContent is null. Use GUIContent.none.");
        record.text = UTF16String();
        record.tooltip = UTF16String();
        record.image = 0;
        return record;
    }
    // Reads the script object's memory directly: the fields start right after the object header,
    // and ScriptGUIContentFields has to keep the order in which the script class lays them out.
    const ScriptGUIContentFields& fields =
        *reinterpret_cast<const ScriptGUIContentFields*>(reinterpret_cast<const char*>(content) + covane::kObjectHeaderSize);
    BorrowString(record.text, fields.text);
    BorrowString(record.tooltip, fields.tooltip);
    record.image = InstanceIDOf(fields.image);
    return record;
}

// Finds the object by IDToPointer, not by DereferenceInstanceID, the call that
// GetBackgroundInternal uses to have a missing picture loaded.
ScriptingObjectPtr ObjectOf(int32_t instanceID)
{
    return ScriptingObjectFromNative(::Object::IDToPointer(instanceID));
}

GUIDisplayState& Current()
{
    return GetCurrentDisplayState();
}

// The state of the display that the event names, which need not be the display being drawn now.
GUIDisplayState& StateOfEvent(const GUIEvent& event)
{
    return GetDisplayState(event.displayIndex);
}

// Accepts the eight state slots 0 to 7; -1 and 8 both raise. Callers run it before GetState, and
// after GetRef, so a missing style is reported ahead of a bad index.
void CheckStateIndex(int32_t index)
{
    if (index < 0 || index > 7)
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
}

// The same test for the four offset slots, 0 to 3, before GetOffset.
void CheckOffsetIndex(int32_t index)
{
    if (index < 0 || index > 3)
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
}

// Keeps a script object reachable for the garbage collector after the native call has returned.
// Null gives handle 0 and allocates nothing.
ScriptingGCHandle StrongHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? ScriptingGCHandleNew(object) : 0;
}
}

// ---------------------------------------------------------------- Event

void Event_CUSTOM_Init(ScriptingObjectPtr self, int32_t displayIndex)
{
    GUIEvent event(displayIndex);
    // Has to be set before Create, which copies the local event into the heap record; a new event
    // carries kIgnore until its type is changed.
    event.type = GUIEvent::kIgnore;
    Create<GUIEvent>(self, event);
}

void Event_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<GUIEvent>(self);
}

// The type exactly as stored in the record, without asking any display state; get_type is the
// filtered counterpart.
int32_t Event_CUSTOM_get_rawType(ScriptingObjectPtr self)
{
    return GetRef<GUIEvent>(self).type;
}

// The type as the event's own display sees it. GetEventTypeForState may therefore answer
// differently from rawType for the same record.
int32_t Event_CUSTOM_get_type(ScriptingObjectPtr self)
{
    const GUIEvent& event = GetRef<GUIEvent>(self);
    return GetEventTypeForState(StateOfEvent(event), event);
}

// As get_type, but judged for one control, so two controls can receive different types from one
// event.
int32_t Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    const GUIEvent& event = GetRef<GUIEvent>(self);
    return GetEventTypeForControl(StateOfEvent(event), event, controlID);
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value)
{
    *value = GetRef<GUIEvent>(self).mousePosition;
}

void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value)
{
    *value = GetRef<GUIEvent>(self).delta;
}

int32_t Event_CUSTOM_get_modifiers(ScriptingObjectPtr self)
{
    return GetRef<GUIEvent>(self).modifiers;
}

uint16_t Event_CUSTOM_get_character(ScriptingObjectPtr self)
{
    return GetRef<GUIEvent>(self).character;
}

int32_t Event_CUSTOM_get_keyCode(ScriptingObjectPtr self)
{
    return GetRef<GUIEvent>(self).keyCode;
}

ScriptingStringPtr Event_CUSTOM_get_commandName(ScriptingObjectPtr self)
{
    // An event without a command gives a null name, which reaches the script as an empty string.
    const char* name = GetRef<GUIEvent>(self).GetCommandName();
    return ScriptingStringNew(name != nullptr ? name : "");
}

// Takes the address of a native GUIEvent, not a script object. The state chosen is the one the
// event names: with displayIndex 2 the event goes to display 2, while a null record goes to the
// state of display 0.
void Event_CUSTOM_Internal_SetNativeEvent(void* record)
{
    GUIEvent* event = static_cast<GUIEvent*>(record);
    GetDisplayState(event != nullptr ? event->displayIndex : 0).SetNativeEvent(event);
}

// Also redirects later get_type and GetTypeForControl calls, because both pick their state by this
// index.
void Event_CUSTOM_set_displayIndex(ScriptingObjectPtr self, int32_t value)
{
    GetRef<GUIEvent>(self).displayIndex = value;
}

// Overwrites the stored type, so the original one is gone and rawType reports kUsed from here on.
void Event_CUSTOM_Use(ScriptingObjectPtr self)
{
    GetRef<GUIEvent>(self).type = GUIEvent::kUsed;
}

// ---------------------------------------------------------------- GUI

void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* value)
{
    *value = Current().passState.color;
}

void GUI_CUSTOM_INTERNAL_set_contentColor(ColorRGBAf* value)
{
    Current().passState.contentColor = *value;
}

void GUI_CUSTOM_set_changed(bool value)
{
    // Stored as 1 or 0 in the pass state of the current display, not in a process-wide flag.
    Current().passState.changed = value ? 1 : 0;
}

bool GUI_CUSTOM_get_enabled()
{
    return Current().passState.enabled != 0;
}

void GUI_CUSTOM_Internal_SetTooltip(ScriptingStringPtr)
{
}

// Position, content and style are all resolved here, so DoLabelControl works on native records
// only. The same pattern serves the button and the toggle.
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(Rectf* position, ScriptingObjectPtr content, void* style)
{
    DoLabelControl(*position, FillContent(s_Content, content), StyleFromPointer(style));
}

bool GUI_CUSTOM_INTERNAL_CALL_DoButton(Rectf* position, ScriptingObjectPtr content, void* style)
{
    return DoButtonControl(*position, FillContent(s_Content, content), StyleFromPointer(style));
}

// Unlike the button, the toggle receives its control ID from the script. `value` is the state
// before the call and the result is what DoToggleControl makes of it.
bool GUI_CUSTOM_INTERNAL_CALL_DoToggle(Rectf* position, int32_t id, bool value, ScriptingObjectPtr content,
    void* style)
{
    return DoToggleControl(*position, id, value, FillContent(s_Content, content), StyleFromPointer(style));
}

ScriptingObjectPtr GUI_CUSTOM_get_blendMaterial()
{
    return ScriptingObjectFromNative(GetGUIBlendMaterial());
}

ScriptingObjectPtr GUI_CUSTOM_get_blitMaterial()
{
    return ScriptingObjectFromNative(GetGUIBlitMaterial());
}

bool GUI_CUSTOM_get_usePageScrollbars()
{
    return true;
}

void GUI_CUSTOM_InternalRepaintEditorWindow()
{
}

// Registers a window whose callback, style and skin are needed after this call, so the three
// travel as GC handles passed straight to DoWindow. Here `style` is a script object, not a record
// address as in DoLabel. The window's rectangle comes back through `value`.
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, Rectf* clientRect, ScriptingObjectPtr function,
    ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRectOnLayout,
    Rectf* value)
{
    const GUIContent& content = FillContent(s_Content, title);
    // The window keeps its title beyond the call: an owned copy.
    GUIContent owned;
    owned.text = UTF16String(content.text);
    owned.tooltip = UTF16String(content.tooltip);
    // An instance ID is a plain number, so unlike the two strings it needs no copy of its own.
    owned.image = content.image;
    *value = DoWindow(Current(), id, *clientRect, StrongHandle(function), owned, StrongHandle(style),
        StrongHandle(skin), forceRectOnLayout, false);
}

// ---------------------------------------------------------------- GUILayoutUtility and GUISettings

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* value)
{
    *value = GetWindowRect(Current(), windowID);
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, Rectf* rect)
{
    MoveWindow(Current(), windowID, *rect);
}

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}

// ---------------------------------------------------------------- GUIStyleState

void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self)
{
    Create<GUIStyleState>(self, GUIStyleState());
}

void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<GUIStyleState>(self);
}

// Only the texture's instance ID is stored; a null or destroyed texture stores 0.
void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    GetRef<GUIStyleState>(self).m_Background.SetInstanceID(InstanceIDOf(texture));
}

ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self)
{
    // Outside loading a stored picture not yet in memory is loaded.
    return ScriptingObjectFromNative(DereferenceInstanceID(GetRef<GUIStyleState>(self).m_Background.GetInstanceID()));
}

ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self)
{
    // Bound under the registry lock, so safe while loading.
    return ObjectOf(GetRef<GUIStyleState>(self).m_Background.GetInstanceID());
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    GetRef<GUIStyleState>(self).m_TextColor = *value;
}

// ---------------------------------------------------------------- GUIStyle

void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self)
{
    Create<GUIStyle>(self, GUIStyle());
}

void GUIStyle_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // GetRef(other) is evaluated before Create is entered, so a missing source raises while `self`
    // still has the record it had.
    Create<GUIStyle>(self, GetRef<GUIStyle>(other));
}

void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<GUIStyle>(self);
}

ScriptingStringPtr GUIStyle_CUSTOM_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(GetRef<GUIStyle>(self).m_Name.c_str());
}

void GUIStyle_CUSTOM_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    // Converts straight into the style's own UTF-8 name; the getter turns that name back into a
    // script string.
    ScriptingStringToUTF8(style.m_Name, value);
}

// Hands out the address of a state belonging to the style, so writes through it change the style
// at once. It is valid only as long as the style's record: Cleanup or another Init ends it.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckStateIndex(index);
    return &style.GetState(index);
}

// The same borrowed address for one of the four offsets, under the same lifetime rule.
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckOffsetIndex(index);
    return &style.GetOffset(index);
}

// Copies the state's value into the style, so later edits of the source state do not reach it.
// Checks run in the order style, index, source, and nothing is written until all three have
// passed.
void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectPtr self, int32_t index, void* state)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckStateIndex(index);
    if (state == nullptr)
        RaiseNullExceptionFormat("GetRef");
    style.GetState(index) = *static_cast<const GUIStyleState*>(state);
}

// Copies by value like AssignStyleState; the source offset may be freed afterwards.
void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* offset)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckOffsetIndex(index);
    if (offset == nullptr)
        RaiseNullExceptionFormat("GetRef");
    style.GetOffset(index) = *static_cast<const RectOffset*>(offset);
}

// Defines one getter and one setter: the wordWrap line yields GUIStyle_CUSTOM_get_wordWrap and
// GUIStyle_CUSTOM_set_wordWrap. A new line needs both declared in the header with the same types.
// The last two arguments name the conversions out of and into the field.
#define KEMRA_GUISTYLE_FIELD(Name, Type, field, ToScript, FromScript)              \
    Type GUIStyle_CUSTOM_get_##Name(ScriptingObjectPtr self)                       \
    {                                                                              \
        return ToScript(GetRef<GUIStyle>(self).field);                             \
    }                                                                              \
    void GUIStyle_CUSTOM_set_##Name(ScriptingObjectPtr self, Type value)           \
    {                                                                              \
        GetRef<GUIStyle>(self).field = FromScript(value);                          \
    }
// The converters are function-like macros, so a bare name passes through the argument list
// unexpanded and expands only where the template adds the parentheses.
#define KEMRA_SAME(value) (value)
// A nonzero byte in the record reads as true, while the setter stores exactly 1 or 0.
#define KEMRA_TO_BOOL(value) ((value) != 0)
#define KEMRA_FROM_BOOL(value) (uint8_t((value) ? 1 : 0))
// Integer and float values are stored as they come, without a range check. The bool fields use the
// converting pair because the record keeps them as bytes.
KEMRA_GUISTYLE_FIELD(imagePosition, int32_t, m_ImagePosition, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(alignment, int32_t, m_Alignment, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(wordWrap, bool, m_WordWrap, KEMRA_TO_BOOL, KEMRA_FROM_BOOL)
KEMRA_GUISTYLE_FIELD(clipping, int32_t, m_TextClipping, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(fixedWidth, float, m_FixedWidth, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(fixedHeight, float, m_FixedHeight, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(stretchWidth, bool, m_StretchWidth, KEMRA_TO_BOOL, KEMRA_FROM_BOOL)
KEMRA_GUISTYLE_FIELD(stretchHeight, bool, m_StretchHeight, KEMRA_TO_BOOL, KEMRA_FROM_BOOL)
KEMRA_GUISTYLE_FIELD(fontSize, int32_t, m_FontSize, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(fontStyle, int32_t, m_FontStyle, KEMRA_SAME, KEMRA_SAME)
KEMRA_GUISTYLE_FIELD(richText, bool, m_RichText, KEMRA_TO_BOOL, KEMRA_FROM_BOOL)
#undef KEMRA_FROM_BOOL
#undef KEMRA_TO_BOOL
#undef KEMRA_SAME
#undef KEMRA_GUISTYLE_FIELD

void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = GetRef<GUIStyle>(self).m_ContentOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, Vector2f* value)
{
    GetRef<GUIStyle>(self).m_ContentOffset = *value;
}

void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = GetRef<GUIStyle>(self).m_ClipOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value)
{
    GetRef<GUIStyle>(self).m_ClipOffset = *value;
}

// Keeps the font's instance ID, not a pointer. Null stores 0.
void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    GetRef<GUIStyle>(self).m_Font.SetInstanceID(InstanceIDOf(font));
}

// Takes the same lookup as the loading-thread getter below, whereas the two background getters
// differ from each other.
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self)
{
    return ObjectOf(GetRef<GUIStyle>(self).m_Font.GetInstanceID());
}

ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self)
{
    // Bound under the registry lock, so safe while loading.
    return ObjectOf(GetRef<GUIStyle>(self).m_Font.GetInstanceID());
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font)
{
    ::Object* native = font != nullptr ? static_cast<::Object*>(ScriptingObjectGetCachedPtr(font)) : nullptr;
    // The class test has to come first because reinterpret_cast verifies nothing. A null font, one
    // without a native object or an object of another class all pass nullptr as the default font.
    SetDefaultGUIFont(native != nullptr && native->GetClassID() == 128 ? reinterpret_cast<Font*>(native) : nullptr);
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style)
{
    return StyleFromPointer(style).GetLineHeight();
}

// The script decides hover, active, on and focus itself and sends them as 32-bit integers;
// comparing with 0 makes any nonzero value true.
void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectPtr content, GUIStyleDrawArguments* arguments)
{
    GUIStyle& style = StyleFromPointer(arguments->style);
    style.Draw(Current(), arguments->position, FillContent(s_Content, content), arguments->isHover != 0,
        arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

// Hover, active and focus are not passed here; DrawWithFlags gets the control ID and `on` instead.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t controlID, bool on)
{
    StyleFromPointer(style).DrawWithFlags(Current(), *position, FillContent(s_Content, content), controlID, on);
}

// The same drawing call as Internal_Draw2, but through s_PrefixContent.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t controlID, bool on)
{
    StyleFromPointer(style).DrawWithFlags(Current(), *position, FillContent(s_PrefixContent, content), controlID,
        on);
}

void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectPtr content,
    GUIStyleDrawWithTextSelectionArguments* a)
{
    // Fields are picked by name because the structure's order differs from the parameter order:
    // the flags sit last in memory but come first in the call.
    StyleFromPointer(a->style).DrawWithTextSelection(Current(), a->position, FillContent(s_Content, content),
        a->isHover != 0, a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0,
        a->firstPos, a->lastPos, a->cursorColor, a->selectionColor);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, Rectf* position, ScriptingObjectPtr content,
    int32_t index, ColorRGBAf* cursorColor)
{
    StyleFromPointer(style).DrawCursor(Current(), *position, FillContent(s_Content, content), index, *cursorColor);
}

float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    return GetCursorFlashOffset();
}

// Maps a string index to a point; GetCursorStringIndex maps a point to a string index. Both need
// the same rectangle and content to agree with each other.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, Rectf* position,
    ScriptingObjectPtr content, int32_t cursorStringIndex, Vector2f* value)
{
    *value = StyleFromPointer(style).GetCursorPixelPosition(Current(), *position, FillContent(s_Content, content),
        cursorStringIndex);
}

int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, Rectf* position,
    ScriptingObjectPtr content, Vector2f* cursorPixelPosition)
{
    return StyleFromPointer(style).GetCursorStringIndex(Current(), *position, FillContent(s_Content, content),
        *cursorPixelPosition);
}

int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringPtr text,
    float width)
{
    // Works on a bare string, so it borrows into a local and leaves s_Content alone. The style is
    // resolved first, so a null style raises before the text is read; null text is measured as
    // empty.
    GUIStyle& record = StyleFromPointer(style);
    UTF16String units;
    BorrowString(units, text);
    return record.GetNumCharactersThatFitWithinWidth(units, width);
}

void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* value)
{
    *value = StyleFromPointer(style).CalcSize(Current(), FillContent(s_Content, content));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectPtr content,
    Vector2f* maxSize, Vector2f* value)
{
    *value = StyleFromPointer(style).CalcSizeWithConstraints(Current(), FillContent(s_Content, content), *maxSize);
}

float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width)
{
    return StyleFromPointer(style).CalcHeight(Current(), FillContent(s_Content, content), width);
}

// One measurement fills both outputs, which CalcMinMaxWidth receives by reference.
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
    float* maxWidth)
{
    StyleFromPointer(style).CalcMinMaxWidth(Current(), FillContent(s_Content, content), *minWidth, *maxWidth);
}

// ---------------------------------------------------------------- GUIUtility

float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint()
{
    return Current().pixelsPerPoint;
}

int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType)
{
    // The null rectangle marks a control without a known position; GetNextControlID2 makes the
    // same call with one.
    return Current().GetControlID(hint, focusType, nullptr);
}

int32_t GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType, Rectf* rect)
{
    return Current().GetControlID(hint, focusType, rect);
}

// The hot control lives in the state shared by the displays, while keyboardControl below is kept
// per display.
int32_t GUIUtility_CUSTOM_Internal_GetHotControl()
{
    return GetSharedControlState().hotControl;
}

void GUIUtility_CUSTOM_Internal_SetHotControl(int32_t value)
{
    GetSharedControlState().hotControl = value;
}

int32_t GUIUtility_CUSTOM_get_keyboardControl()
{
    return Current().keyboardControl;
}

ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t skinMode)
{
    ::Object* skin = GetDefaultGUISkin(skinMode);
    // A skin that is a MonoBehaviour returns the script instance it carries. Anything else goes
    // through the general wrapper, as does a null skin, since dynamic_cast of null gives null.
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(skin))
        return behaviour->GetInstance();
    return ScriptingObjectFromNative(skin);
}

void GUIUtility_CUSTOM_Internal_ExitGUI()
{
}

int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    return Current().callDepth;
}

bool GUIUtility_CUSTOM_get_mouseUsed()
{
    return Current().mouseUsed;
}

void GUIUtility_CUSTOM_set_mouseUsed(bool value)
{
    Current().mouseUsed = value;
}

// ---------------------------------------------------------------- GUIClip

void GUIClip_CUSTOM_INTERNAL_CALL_Push(Rectf* screenRect, Vector2f* scrollOffset, Vector2f* renderOffset,
    bool resetOffset)
{
    // Held in one variable so that the clip stack and the event come from the same display. Each
    // Push is to be matched by a Pop on that display.
    GUIDisplayState& state = Current();
    // Copies: the adjusted offset stays on this side.
    Vector2f scroll = *scrollOffset;
    // Read into a local as well, so Push is given no reference into the script's memory.
    const Vector2f render = *renderOffset;
    state.clipState.Push(state.GetEvent(), *screenRect, scroll, render, resetOffset);
}

void GUIClip_CUSTOM_Pop()
{
    GUIDisplayState& state = Current();
    state.clipState.Pop(state.GetEvent());
}

// `pos` is both input and output: the clipped point is replaced by the unclipped one.
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2f* pos)
{
    *pos = Current().clipState.Unclip(*pos);
}

void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(Matrix4x4f* value)
{
    *value = Current().clipState.GetMatrix();
}

// The event goes along as in Push and Pop; the read-only GetMatrix and Unclip do without it.
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(Matrix4x4f* m)
{
    GUIDisplayState& state = Current();
    state.clipState.SetMatrix(state.GetEvent(), *m);
}
