/*
 * Implements the script-visible GUI style classes on top of engine functions, which are reached by
 * name through KEMRA_GUI_NATIVE. A GUIStyle holds an engine pointer and hands out wrappers for its
 * states and offsets that point into the same engine style. Drawing wraps plain text or an image
 * in a shared temporary GUIContent, packs the flags into a record and passes both to the engine.
 * Cursor drawing also takes colours and flash timing from the GUISettings of the current skin. The
 * tables at the end declare the classes, fields and methods to the script runtime.
 */
#include "ScriptAPI/gui/GUIStyle.h"

#include <cmath>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/HandleFinalizer.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/gui/GUIUtility.h"
#include "ScriptAPI/rendering/Textures.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// A null reference has to reach scripts as an exception they can catch, so it is raised here
// before C++ dereferences the pointer. The class is looked up on the first call and kept in a
// function static for later ones.
[[noreturn]] void RaiseNull()
{
    static Class* klass = ClassFromFullName("System.NullReferenceException");
    Raise(ExceptionNew(klass, "Object reference not set to an instance of an object"));
}

// Hands the pointer back so that the check can sit inside an expression, as in
// NotNull(value)->m_Ptr. Nested uses, as in CurrentSettings, test the inner pointer before the
// outer call is made on it.
template<class T>
T* NotNull(T* value)
{
    if (value == nullptr)
        RaiseNull();
    return value;
}

String* Empty()
{
    return StringNew("");
}
}

// ---------------------------------------------------------------- GUIContent

GUIContent* GUIContent::s_Text = nullptr;
GUIContent* GUIContent::s_Image = nullptr;
GUIContent* GUIContent::s_TextImage = nullptr;
// Scripts see this as a plain static field, while C++ callers go through get_none, which creates
// it first.
GUIContent* GUIContent::none = nullptr;

// Shared by the three constructors. The other two run it first and then overwrite fields, so a
// field they leave alone still holds a defined value.
void GUIContent::Construct()
{
    m_Text = Empty();
    m_Image = nullptr;
    m_Tooltip = Empty();
}

// The text is stored as given: a null argument replaces the default and stays null.
void GUIContent::ConstructWithText(String* text)
{
    Construct();
    m_Text = text;
}

// Copies references, not contents: the copy shares the string and image objects with its source,
// but assigning a field on one does not change the other. A null source raises a script exception
// before any field of it is read.
void GUIContent::ConstructCopy(GUIContent* source)
{
    Construct();
    NotNull(source);
    m_Text = source->m_Text;
    m_Image = source->m_Image;
    m_Tooltip = source->m_Tooltip;
}

// Allocation and construction are separate steps in this code. NewOf supplies the object, and the
// constructor method has to be called by hand before the object is used.
GUIContent* GUIContent::New(String* text)
{
    GUIContent* content = NewOf<GUIContent>();
    content->ConstructWithText(text);
    return content;
}

// Creates the four shared contents on first need instead of at program start, because allocating
// script objects needs a running script runtime. Methods that touch the shared contents call this
// first.
void GUIContent::EnsureStatics()
{
    if (none != nullptr)
        return;
    s_Text = New(Empty());
    s_Image = New(Empty());
    s_TextImage = New(Empty());
    // This pointer is also the guard tested at the top, so it is assigned last: once it is set,
    // the other three are known to exist.
    none = New(Empty());
}

GUIContent* GUIContent::get_none()
{
    EnsureStatics();
    return none;
}

// Returns one shared object to spare an allocation per draw call. The next call overwrites it, so
// a caller must use the result at once and not store it: after Temp("A") and then Temp("B"), both
// returned pointers read "B". The tooltip is reset so that one set through an earlier use does not
// carry over.
GUIContent* GUIContent::Temp(String* text)
{
    EnsureStatics();
    s_Text->m_Text = text;
    s_Text->m_Tooltip = Empty();
    return s_Text;
}

// Works like Temp but on a separate object, so a text content and an image content can be in use
// at the same time. Two image contents cannot.
GUIContent* GUIContent::TempImage(KemraEngine::Object* image)
{
    EnsureStatics();
    s_Image->m_Image = image;
    s_Image->m_Tooltip = Empty();
    return s_Image;
}

// Drops the references left behind by the last Temp and TempImage calls. Without this the static
// contents would keep the caller's string and texture reachable for as long as they went unused.
void GUIContent::ClearTempContents()
{
    EnsureStatics();
    s_Text->m_Text = nullptr;
    s_Text->m_Tooltip = Empty();
    s_Image->m_Image = nullptr;
    s_Image->m_Tooltip = Empty();
    s_TextImage->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}

// ---------------------------------------------------------------- GUIStyleState

void GUIStyleState::Construct()
{
    // A null source style marks a state that stands alone and owns its engine data. Finalize reads
    // this field to decide whether to release that data.
    m_SourceStyle = nullptr;
    Init();
}

// Wraps engine data that already exists inside a style. Construct is deliberately not run, since
// its Init call is for states with data of their own. Keeping the style in m_SourceStyle also
// holds a reference to the owner of the memory that m_Ptr points into.
GUIStyleState* GUIStyleState::ForStyle(GUIStyle* style, void* source)
{
    GUIStyleState* state = NewOf<GUIStyleState>();
    state->m_SourceStyle = style;
    state->m_Ptr = source;
    return state;
}

// The text names the engine function, and the type beside it is the signature the call is made
// through. The two are written by hand, so a change on the engine side has to be repeated in both.
// The same holds for the other KEMRA_GUI_NATIVE calls below.
void GUIStyleState::Init()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyleState::Init()", void(ScriptingObjectPtr))(this);
}

// Counterpart of Init, called from Finalize for states without a source style.
void GUIStyleState::Cleanup()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyleState::Cleanup()", void(ScriptingObjectPtr))(this);
}

// A stored style's picture not yet loaded while the style was read (the
// built-in skin's) is fetched, and so loaded, on first use.
Texture2D* GUIStyleState::get_background()
{
    // A null field means "not fetched yet" as well as "no picture", so a state without a
    // background asks the engine again on each read. Once a picture has been found, the field
    // answers without an engine call.
    if (m_Background == nullptr)
        m_Background = static_cast<Texture2D*>(GetBackgroundInternal());
    return m_Background;
}

// Updates both copies, the engine's and the cached field. Setting the engine alone would leave
// get_background returning the old picture, because it trusts a non-null field.
void GUIStyleState::set_background(Texture2D* value)
{
    SetBackgroundInternal(value);
    m_Background = value;
}

KemraEngine::Object* GUIStyleState::GetBackgroundInternal()
{
    return static_cast<KemraEngine::Object*>(KEMRA_GUI_NATIVE("KemraEngine.GUIStyleState::GetBackgroundInternal()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

// Separate entry for use while a stored style is being read. InternalOnAfterDeserialize calls this
// one, whereas get_background and GetState use GetBackgroundInternal.
KemraEngine::Object* GUIStyleState::GetBackgroundInternalFromDeserialization()
{
    return static_cast<KemraEngine::Object*>(KEMRA_GUI_NATIVE(
        "KemraEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void GUIStyleState::SetBackgroundInternal(KemraEngine::Object* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyleState::SetBackgroundInternal(KemraEngine.Texture2D)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

// The color travels by pointer, with NativeColor presenting the script struct as the engine's
// ColorRGBAf.
void GUIStyleState::INTERNAL_set_textColor(Color* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyleState::INTERNAL_set_textColor(KemraEngine.Color&)",
        void(ScriptingObjectPtr, ColorRGBAf*))(this, NativeColor(value));
}

// The parameter is a local copy, so its address stays valid for the length of the engine call and
// the caller's color is not exposed.
void GUIStyleState::set_textColor(Color value)
{
    INTERNAL_set_textColor(&value);
}

void GUIStyleState::Finalize(covane::Object* self)
{
    // The lambda carries the part of the clean-up that belongs to this type. The name passed last
    // is the base class under which the type is declared in the registration below.
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* state = static_cast<GUIStyleState*>(object);
            // A state made by ForStyle borrows its pointer from a style, which releases that data
            // in its own finalizer. Cleaning up here as well would release the same data twice.
            if (state->m_SourceStyle == nullptr)
                state->Cleanup();
        },
        "System.Object");
}

// ---------------------------------------------------------------- GUIStyle

bool GUIStyle::showKeyboardFocus = true;
// Created by get_none on first request and then shared.
GUIStyle* GUIStyle::s_None = nullptr;

void GUIStyle::Construct()
{
    Init();
}

// The engine does the copying through InitCopy. The wrapper and font fields are not copied here:
// state and offset wrappers are created later, on demand, around this style's own data.
void GUIStyle::ConstructCopy(GUIStyle* other)
{
    InitCopy(other);
}

GUIStyle* GUIStyle::New()
{
    GUIStyle* style = NewOf<GUIStyle>();
    style->Construct();
    return style;
}

void GUIStyle::Init()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Init()", void(ScriptingObjectPtr))(this);
}

void GUIStyle::InitCopy(GUIStyle* other)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::InitCopy(KemraEngine.GUIStyle)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, other);
}

void GUIStyle::Cleanup()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Cleanup()", void(ScriptingObjectPtr))(this);
}

// Unlike a GUIStyleState, a style has no borrowed form, so Cleanup runs without a condition.
void GUIStyle::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<GUIStyle*>(object)->Cleanup(); }, "System.Object");
}

// Rebuilds the script-side fields after a stored style has been read, since they are all marked as
// not serialized. Font and states are filled at once, while the offset wrappers are left for
// GetOffset to create.
void GUIStyle::InternalOnAfterDeserialize()
{
    m_FontInternal = GetFontInternalDuringLoadingThread();
    // The eight state fields are addressed as an array that starts at m_Normal. They must
    // therefore stay adjacent, of one type and in the engine's index order: 0 is m_Normal, 3 is
    // m_Focused, 4 is m_OnNormal and 7 is m_OnFocused. Inserting or moving a field breaks this
    // without a compile error.
    for (int32_t index = 0; index < 8; ++index)
    {
        GUIStyleState* state = GUIStyleState::ForStyle(this, GetStyleStatePtr(index));
        // The picture may come back null at this stage. get_background then fetches it on first
        // use, so null is an acceptable value here.
        state->m_Background = static_cast<Texture2D*>(state->GetBackgroundInternalFromDeserialization());
        (&m_Normal)[index] = state;
    }
}

// Returns the cached wrapper for a state, creating it on the first request. The index must be 0 to
// 7, as in InternalOnAfterDeserialize, and is not checked. Repeated calls return the same object,
// so changes made through one reference are seen through the others.
GUIStyleState* GUIStyle::GetState(int32_t index)
{
    // A reference to the field itself, so that the assignment below stores the new wrapper in the
    // style and not in a local variable.
    GUIStyleState*& slot = (&m_Normal)[index];
    if (slot == nullptr)
    {
        GUIStyleState* state = GUIStyleState::ForStyle(this, GetStyleStatePtr(index));
        state->m_Background = static_cast<Texture2D*>(state->GetBackgroundInternal());
        slot = state;
    }
    return slot;
}

// Hands the engine the pointer of the given state and leaves the cached field alone. A later
// GetState still returns the style's own wrapper, not the object passed in. A null value raises
// before the engine is called.
void GUIStyle::SetState(int32_t index, GUIStyleState* value)
{
    AssignStyleState(index, NotNull(value)->m_Ptr);
}

// Same scheme as GetState for the four offsets, which are addressed as an array from m_Border: 0
// border, 1 margin, 2 padding, 3 overflow. Those fields must stay adjacent and in this order.
// ConstructForStyle ties the wrapper to this style and to the engine pointer, so edits to the
// offset act on the style itself.
RectOffset* GUIStyle::GetOffset(int32_t index)
{
    RectOffset*& slot = (&m_Border)[index];
    if (slot == nullptr)
    {
        RectOffset* offset = NewOf<RectOffset>();
        offset->ConstructForStyle(this, GetRectOffsetPtr(index));
        slot = offset;
    }
    return slot;
}

// As with SetState, the engine receives the other object's pointer and the cached wrapper stays in
// place.
void GUIStyle::SetOffset(int32_t index, RectOffset* value)
{
    AssignRectOffset(index, NotNull(value)->nativeOffset);
}

// The pointer leads into data held by the style, so it is valid for as long as the style's engine
// data is. That is why ForStyle also stores the style.
void* GUIStyle::GetStyleStatePtr(int32_t index)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::GetStyleStatePtr(System.Int32)",
        void*(ScriptingObjectPtr, int32_t))(this, index);
}

void GUIStyle::AssignStyleState(int32_t index, void* state)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)",
        void(ScriptingObjectPtr, int32_t, void*))(this, index, state);
}

void* GUIStyle::GetRectOffsetPtr(int32_t index)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::GetRectOffsetPtr(System.Int32)",
        void*(ScriptingObjectPtr, int32_t))(this, index);
}

void GUIStyle::AssignRectOffset(int32_t index, void* offset)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)",
        void(ScriptingObjectPtr, int32_t, void*))(this, index, offset);
}

String* GUIStyle::get_name()
{
    return static_cast<String*>(
        KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::get_name()", ScriptingStringPtr(ScriptingObjectPtr))(this));
}

void GUIStyle::set_name(String* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::set_name(System.String)", void(ScriptingObjectPtr, ScriptingStringPtr))(
        this, value);
}

// Builds a getter and setter pair for a value that lives in the engine and has no script-side
// copy, so each read is an engine call. The name is turned into text to form the lookup key:
// fontSize with "System.Int32" gives "KemraEngine.GUIStyle::set_fontSize(System.Int32)". The
// script type is passed separately because its name differs from the C++ type.
#define KEMRA_STYLE_PROPERTY(Type, name, scriptType)                                                               \
    Type GUIStyle::get_##name()                                                                                     \
    {                                                                                                              \
        return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::get_" #name "()", Type(ScriptingObjectPtr))(this);         \
    }                                                                                                              \
    void GUIStyle::set_##name(Type value)                                                                           \
    {                                                                                                              \
        KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::set_" #name "(" scriptType ")", void(ScriptingObjectPtr, Type))(   \
            this, value);                                                                                          \
    }
// Type and script type must describe the same value: the first decides how the argument is passed,
// the second is part of the setter's key.
KEMRA_STYLE_PROPERTY(float, fixedWidth, "System.Single")
KEMRA_STYLE_PROPERTY(float, fixedHeight, "System.Single")
KEMRA_STYLE_PROPERTY(bool, stretchWidth, "System.Boolean")
KEMRA_STYLE_PROPERTY(bool, stretchHeight, "System.Boolean")
KEMRA_STYLE_PROPERTY(bool, wordWrap, "System.Boolean")
KEMRA_STYLE_PROPERTY(int32_t, fontSize, "System.Int32")
KEMRA_STYLE_PROPERTY(bool, richText, "System.Boolean")
#undef KEMRA_STYLE_PROPERTY

// The engine keeps these as whole numbers; scripts see their enums.
#define KEMRA_STYLE_ENUM_PROPERTY(Enum, name, scriptType)                                                          \
    Enum GUIStyle::get_##name()                                                                                    \
    {                                                                                                              \
        return static_cast<Enum>(                                                                                  \
            KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::get_" #name "()", int32_t(ScriptingObjectPtr))(this));        \
    }                                                                                                              \
    void GUIStyle::set_##name(Enum value)                                                                          \
    {                                                                                                              \
        KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::set_" #name "(" scriptType ")", void(ScriptingObjectPtr, int32_t))( \
            this, static_cast<int32_t>(value));                                                                    \
    }
KEMRA_STYLE_ENUM_PROPERTY(ImagePosition, imagePosition, "KemraEngine.ImagePosition")
KEMRA_STYLE_ENUM_PROPERTY(TextAnchor, alignment, "KemraEngine.TextAnchor")
KEMRA_STYLE_ENUM_PROPERTY(TextClipping, clipping, "KemraEngine.TextClipping")
KEMRA_STYLE_ENUM_PROPERTY(FontStyle, fontStyle, "KemraEngine.FontStyle")
#undef KEMRA_STYLE_ENUM_PROPERTY

void GUIStyle::INTERNAL_get_contentOffset(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_get_contentOffset(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

void GUIStyle::INTERNAL_set_contentOffset(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_set_contentOffset(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

void GUIStyle::INTERNAL_get_Internal_clipOffset(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_get_Internal_clipOffset(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

void GUIStyle::INTERNAL_set_Internal_clipOffset(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

// Structs come back through a pointer argument instead of a return value. The local is set to zero
// first, so it is defined before the engine writes to it.
Vector2 GUIStyle::get_contentOffset()
{
    Vector2 value(0.0f, 0.0f);
    INTERNAL_get_contentOffset(&value);
    return value;
}

void GUIStyle::set_contentOffset(Vector2 value)
{
    INTERNAL_set_contentOffset(&value);
}

// The script name is clipOffset, while the engine's entry is called Internal_clipOffset. The two
// have to be matched by hand here and in the setter.
Vector2 GUIStyle::get_clipOffset()
{
    Vector2 value(0.0f, 0.0f);
    INTERNAL_get_Internal_clipOffset(&value);
    return value;
}

void GUIStyle::set_clipOffset(Vector2 value)
{
    INTERNAL_set_Internal_clipOffset(&value);
}

float GUIStyle::Internal_GetCursorFlashOffset()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_GetCursorFlashOffset()", float())();
}

// Sets the engine's font first and then the script-side reference, so that the two agree. Calling
// SetFontInternal alone would leave m_FontInternal pointing at the previous font.
void GUIStyle::set_font(KemraEngine::Object* value)
{
    SetFontInternal(value);
    m_FontInternal = value;
}

KemraEngine::Object* GUIStyle::GetFontInternal()
{
    return static_cast<KemraEngine::Object*>(
        KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::GetFontInternal()", ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

// Used by InternalOnAfterDeserialize in place of GetFontInternal, parallel to the separate
// background getter for states.
KemraEngine::Object* GUIStyle::GetFontInternalDuringLoadingThread()
{
    return static_cast<KemraEngine::Object*>(KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::GetFontInternalDuringLoadingThread()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void GUIStyle::SetFontInternal(KemraEngine::Object* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::SetFontInternal(KemraEngine.Font)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

// Takes no style: the font is passed without an object or a target pointer, so the setting is not
// tied to one GUIStyle.
void GUIStyle::SetDefaultFont(KemraEngine::Object* font)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::SetDefaultFont(KemraEngine.Font)", void(ScriptingObjectPtr))(font);
}

float GUIStyle::Internal_GetLineHeight(void* target)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", float(void*))(target);
}

// Rounds to a whole number with the current rounding mode. In the default mode halves go to the
// even neighbour, so 12.5 gives 12 and 13.5 gives 14, which differs from std::round.
float GUIStyle::get_lineHeight()
{
    return std::nearbyint(Internal_GetLineHeight(m_Ptr));
}

// Height follows from width when text can wrap into more lines. A fixed height overrides that, and
// an image without text has nothing to wrap, so all three conditions are needed.
bool GUIStyle::get_isHeightDependantOnWidth()
{
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != ImagePosition::ImageOnly;
}

// Turns a content size into the size of the whole element. A non-zero fixed size wins and is
// returned as it stands, without padding or rounding. Otherwise padding is added and the sum
// rounded up so that the content is not cut: width 40.2 with 4 on each side gives 48.2, returned
// as 49. Width and height are decided separately, so one can be fixed and the other computed.
Vector2 GUIStyle::CalcScreenSize(Vector2 contentSize)
{
    RectOffset* padding = get_padding();
    const float fixedWidth = get_fixedWidth();
    const float fixedHeight = get_fixedHeight();
    const float width = fixedWidth != 0.0f
        ? fixedWidth
        : std::ceil(contentSize.x + static_cast<float>(padding->get_left()) + static_cast<float>(padding->get_right()));
    const float height = fixedHeight != 0.0f
        ? fixedHeight
        : std::ceil(contentSize.y + static_cast<float>(padding->get_top()) + static_cast<float>(padding->get_bottom()));
    return Vector2(width, height);
}

// The measuring and drawing entries are static and take the engine pointer as target. The instance
// methods further down supply m_Ptr and turn pointer results into return values.
void GUIStyle::Internal_CalcSize(void* target, GUIContent* content, Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_CalcSize(System.IntPtr,KemraEngine.GUIContent,KemraEngine.Vector2&)",
        void(void*, ScriptingObjectPtr, Vector2f*))(target, content, NativeVector(value));
}

void GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* target, GUIContent* content, Vector2* constraints,
    Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints",
        void(void*, ScriptingObjectPtr, Vector2f*, Vector2f*))(target, content, NativeVector(constraints),
        NativeVector(value));
}

float GUIStyle::Internal_CalcHeight(void* target, GUIContent* content, float width)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_CalcHeight", float(void*, ScriptingObjectPtr, float))(
        target, content, width);
}

// Returns two results through the caller's pointers, which are passed straight to the engine
// without a local in between.
void GUIStyle::Internal_CalcMinMaxWidth(void* target, GUIContent* content, float* minWidth, float* maxWidth)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_CalcMinMaxWidth",
        void(void*, ScriptingObjectPtr, float*, float*))(target, content, minWidth, maxWidth);
}

int32_t GUIStyle::Internal_GetNumCharactersThatFitWithinWidth(void* target, String* text, float width)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
        int32_t(void*, ScriptingStringPtr, float))(target, text, width);
}

void GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, Rect* position, GUIContent* content,
    int32_t cursorStringIndex, Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
        void(void*, Rectf*, ScriptingObjectPtr, int32_t, Vector2f*))(target, NativeRect(position), content,
        cursorStringIndex, NativeVector(value));
}

int32_t GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, Rect* position, GUIContent* content,
    Vector2* cursorPixelPosition)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
        int32_t(void*, Rectf*, ScriptingObjectPtr, Vector2f*))(target, NativeRect(position), content,
        NativeVector(cursorPixelPosition));
}

// The measuring methods from here on share one pattern: a local receives the result, m_Ptr selects
// the style, and struct parameters taken by value are passed on by address. The caller's own
// structs are therefore not altered.
Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    Vector2 value(0.0f, 0.0f);
    Internal_CalcSize(m_Ptr, content, &value);
    return value;
}

Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
{
    Vector2 value(0.0f, 0.0f);
    INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, &constraints, &value);
    return value;
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    return Internal_CalcHeight(m_Ptr, content, width);
}

void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
{
    Internal_CalcMinMaxWidth(m_Ptr, content, minWidth, maxWidth);
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(String* text, float width)
{
    return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
}

// Maps a character index to a point within the given rectangle, and GetCursorStringIndex maps a
// point back to an index. Both need the same position and content for their results to match.
Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    Vector2 value(0.0f, 0.0f);
    INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, &position, content, cursorStringIndex, &value);
    return value;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition)
{
    return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, &position, content, &cursorPixelPosition);
}

// Packs loose arguments into the record that the engine expects. Bools become whole numbers, 1 or
// 0, because the record's flags are whole-number fields that scripts also see as such.
void GUIStyle::Internal_Draw(void* target, Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus)
{
    // The braces zero the record first, so a field added later and not assigned here reaches the
    // engine as zero instead of as leftover stack contents.
    Internal_DrawArguments arguments{};
    arguments.target = target;
    arguments.position = position;
    arguments.isHover = isHover ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    arguments.on = on ? 1 : 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    Internal_DrawRecord(content, &arguments);
}

// The script record is reinterpreted as the engine's struct, not converted. Both must have the
// same fields in the same order and with the same sizes, and a change to one has to be made in the
// other.
void GUIStyle::Internal_DrawRecord(GUIContent* content, Internal_DrawArguments* arguments)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_Draw(KemraEngine.GUIContent,KemraEngine.Internal_DrawArguments&)",
        void(ScriptingObjectPtr, GUIStyleDrawArguments*))(content,
        reinterpret_cast<GUIStyleDrawArguments*>(arguments));
}

// Draws the style without text or image. The engine still receives a content object, so the shared
// empty one stands in for a null.
void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Internal_Draw(m_Ptr, position, GUIContent::get_none(), isHover, isActive, on, hasKeyboardFocus);
}

// Relies on the shared temporary content. That works because the content is handed to the engine
// straight away, before another Temp call can replace the text.
void GUIStyle::DrawText(Rect position, String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Internal_Draw(m_Ptr, position, GUIContent::Temp(text), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawImage(Rect position, KemraEngine::Object* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Internal_Draw(m_Ptr, position, GUIContent::TempImage(image), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawContent(Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus)
{
    Internal_Draw(m_Ptr, position, content, isHover, isActive, on, hasKeyboardFocus);
}

// Here the engine gets the control's ID and the on flag; no hover, active or focus flag is passed,
// unlike in the overloads above. Null content is reported in the log and nothing is drawn, so a
// mistake in one control does not raise out of the calling script.
void GUIStyle::DrawWithIdOn(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    if (content == nullptr)
    {
        Debug::LogErrorMessage(StringNew("Style.Draw may not be called with GUIContent that is null."));
        return;
    }
    INTERNAL_CALL_Internal_Draw2(m_Ptr, &position, content, controlID, on);
}

void GUIStyle::INTERNAL_CALL_Internal_Draw2(void* target, Rect* position, GUIContent* content, int32_t controlID, bool on)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
        void(void*, Rectf*, ScriptingObjectPtr, int32_t, bool))(target, NativeRect(position), content, controlID, on);
}

// Takes the same arguments as INTERNAL_CALL_Internal_Draw2 but leads to a separate engine function
// for prefix labels.
void GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel(void* target, Rect* position, GUIContent* content,
    int32_t controlID, bool on)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
        void(void*, Rectf*, ScriptingObjectPtr, int32_t, bool))(target, NativeRect(position), content, controlID, on);
}

// Decides whether a blinking cursor is in its visible half. The speed is the length of one full
// cycle, in the same unit as now, and flashOffset is the moment from which cycles are counted.
bool GUIStyle::CursorVisible(float speed, float now, float flashOffset)
{
    // Zero means a steady cursor. It needs its own branch because fmod with a zero divisor gives
    // NaN, and comparing NaN with 0.5 is false, which would hide the cursor for good.
    if (speed == 0.0f)
        return true;
    // The remainder is the time since the current cycle began, and dividing by the speed gives its
    // share of the cycle. With speed 2, offset 1 and now 6.5, the remainder of 5.5 is 1.5 and the
    // share 0.75, so the cursor is hidden. At now 5.5 the share is 0.25 and it shows.
    return std::fmod(now - flashOffset, speed) / speed < 0.5f;
}

namespace
{
// Expresses blinking as a color: the setting's cursor color in the visible half, a fully
// transparent one otherwise. Callers can then pass the result on without a branch of their own.
Color CursorColorNow(GUISettings* settings)
{
    const float speed = settings->get_cursorFlashSpeed();
    const float offset = GUIStyle::Internal_GetCursorFlashOffset();
    // Uses real time since startup, so blinking does not depend on scaled game time.
    if (GUIStyle::CursorVisible(speed, Time::get_realtimeSinceStartup(), offset))
        return settings->get_cursorColor();
    return Color{0.0f, 0.0f, 0.0f, 0.0f};
}

// Raises a script exception if there is no skin or the skin has no settings, so callers can use
// the result without a test.
GUISettings* CurrentSettings()
{
    return NotNull(NotNull(GUI::get_skin())->get_settings());
}
}

// The third parameter is unnamed because the control ID has no influence here. It remains part of
// the signature that scripts call.
void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t, int32_t character)
{
    // Event types other than Repaint are ignored, since drawing belongs to the repaint pass. A
    // missing current event raises instead of being skipped.
    if (NotNull(Event::get_current())->get_type() != static_cast<int32_t>(EventType::Repaint))
        return;
    Color cursorColor = CursorColorNow(CurrentSettings());
    INTERNAL_CALL_Internal_DrawCursor(m_Ptr, &position, content, character, &cursorColor);
}

void GUIStyle::INTERNAL_CALL_Internal_DrawCursor(void* target, Rect* position, GUIContent* content, int32_t character,
    Color* cursorColor)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
        void(void*, Rectf*, ScriptingObjectPtr, int32_t, ColorRGBAf*))(target, NativeRect(position), content,
        character, NativeColor(cursorColor));
}

// Draws text with a selection and a cursor through one record. Unlike Internal_Draw, it works out
// the hover, active and focus flags itself, from the mouse position and the control ID. It makes
// no check of the event type, so that is left to the caller.
void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
    int32_t firstSelectedCharacter, int32_t lastSelectedCharacter, bool drawSelectionAsComposition)
{
    GUISettings* settings = CurrentSettings();
    Internal_DrawWithTextSelectionArguments arguments{};
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.firstPos = firstSelectedCharacter;
    arguments.lastPos = lastSelectedCharacter;
    // Blinking is settled here, before the engine is involved: in the hidden half of the cycle the
    // record simply carries a transparent cursor color.
    arguments.cursorColor = CursorColorNow(settings);
    arguments.selectionColor = settings->get_selectionColor();
    const Vector2 mouse = NotNull(Event::get_current())->get_mousePosition();
    arguments.isHover = position.Contains(mouse) ? 1 : 0;
    arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
    arguments.on = 0;
    // The conditional operator binds last, so this reads as (ID matches and showKeyboardFocus) ? 1
    // : 0. Turning the static flag off therefore removes the focused look from every control drawn
    // this way.
    arguments.hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    Internal_DrawWithTextSelection(content, &arguments);
}

// Depends on matching layouts in the same way as Internal_DrawRecord, here between the two text
// selection structs.
void GUIStyle::Internal_DrawWithTextSelection(GUIContent* content, Internal_DrawWithTextSelectionArguments* arguments)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIStyle::Internal_DrawWithTextSelection",
        void(ScriptingObjectPtr, GUIStyleDrawWithTextSelectionArguments*))(content,
        reinterpret_cast<GUIStyleDrawWithTextSelectionArguments*>(arguments));
}

String* GUIStyle::ToString()
{
    const std::string name = StringToUTF8(get_name());
    return StringNew(("GUIStyle '" + name + "'").c_str());
}

// Every caller receives the same object, so a property set on it is seen by all of them. It is
// created through New and so has its own engine data.
GUIStyle* GUIStyle::get_none()
{
    if (s_None == nullptr)
        s_None = New();
    return s_None;
}

// Lets scripts write a style name where a GUIStyle is expected, by looking the name up in the
// current skin. Without a usable skin it logs an error and returns the error style, so the caller
// still gets a style to draw with.
GUIStyle* GUIStyle::op_Implicit(String* name)
{
    GUISkin* skin = GUISkin::current;
    // The pointer test comes first so that the conversion is not called on null. The conversion is
    // needed as well, because a reference that is not null can still count as false, for instance
    // when the engine object behind it has been destroyed.
    if (skin == nullptr || !KemraEngine::Object::op_Implicit(skin))
    {
        Debug::LogErrorMessage(StringNew("Unable to use a named GUIStyle without a current skin. Most likely you need "
                                         "to move your GUIStyle initialization code to OnGUI"));
        return GUISkin::get_error();
    }
    return skin->GetStyle(name);
}

// ---------------------------------------------------------------- GUIClip

void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    INTERNAL_CALL_Push(&screenRect, &scrollOffset, &renderOffset, resetOffset);
}

void GUIClip::INTERNAL_CALL_Push(Rect* screenRect, Vector2* scrollOffset, Vector2* renderOffset, bool resetOffset)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIClip::INTERNAL_CALL_Push", void(Rectf*, Vector2f*, Vector2f*, bool))(
        NativeRect(screenRect), NativeVector(scrollOffset), NativeVector(renderOffset), resetOffset);
}

void GUIClip::Pop()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIClip::Pop()", void())();
}

// The parameter is a copy, so the conversion in place changes the returned value and not the
// caller's vector. UnclipInPlace is the variant that writes to the caller's own.
Vector2 GUIClip::Unclip(Vector2 pos)
{
    UnclipInPlace(&pos);
    return pos;
}

void GUIClip::UnclipInPlace(Vector2* pos)
{
    INTERNAL_CALL_Unclip_Vector2(pos);
}

void GUIClip::INTERNAL_CALL_Unclip_Vector2(Vector2* pos)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", void(Vector2f*))(NativeVector(pos));
}

Matrix4x4 GUIClip::GetMatrix()
{
    // Starts as all zeros, which is not an identity matrix. The meaningful contents come from the
    // engine call that follows.
    Matrix4x4 value{};
    INTERNAL_CALL_GetMatrix(&value);
    return value;
}

void GUIClip::INTERNAL_CALL_GetMatrix(Matrix4x4* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIClip::INTERNAL_CALL_GetMatrix", void(Matrix4x4f*))(NativeMatrix(value));
}

void GUIClip::SetMatrix(Matrix4x4 m)
{
    INTERNAL_CALL_SetMatrix(&m);
}

void GUIClip::INTERNAL_CALL_SetMatrix(Matrix4x4* m)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIClip::INTERNAL_CALL_SetMatrix", void(Matrix4x4f*))(NativeMatrix(m));
}

// ---------------------------------------------------------------- GUISettings

void GUISettings::Construct()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    // A negative value means "not set" and makes get_cursorFlashSpeed ask the engine. Zero could
    // not serve for this, as it already stands for a cursor that does not blink.
    m_CursorFlashSpeed = -1.0f;
    m_SelectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
}

// Picks between the skin's own speed and the engine's. The initial -1 leads to the engine value, 0
// is returned as 0 and gives a steady cursor in CursorVisible, and 0.8 is returned as it is.
float GUISettings::get_cursorFlashSpeed()
{
    return m_CursorFlashSpeed >= 0.0f ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed();
}

float GUISettings::Internal_GetCursorFlashSpeed()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUISettings::Internal_GetCursorFlashSpeed()", float())();
}

// ---------------------------------------------------------------- registration

namespace
{
using namespace GUIDeclaration;

// The typed rows state the script type by name where the C++ member is declared more loosely.
// m_Image is a general engine object in C++ but a KemraEngine.Texture to scripts.
constexpr FieldDef kContentFields[] = {
    COVANE_FIELD(GUIContent, m_Text, kFieldPrivate),
    COVANE_FIELD_TYPED(GUIContent, m_Image, "KemraEngine.Texture", kFieldPrivate),
    COVANE_FIELD(GUIContent, m_Tooltip, kFieldPrivate),
    COVANE_STATIC_FIELD(GUIContent, s_Text, kFieldPrivate),
    COVANE_STATIC_FIELD(GUIContent, s_Image, kFieldPrivate),
    COVANE_STATIC_FIELD(GUIContent, s_TextImage, kFieldPrivate),
    COVANE_STATIC_FIELD(GUIContent, none, kFieldPublic),
};
// Several rows may share one script name, as the three .ctor rows and the two Temp rows do. They
// are told apart by their parameters, which is why the C++ methods behind them need distinct
// names.
constexpr MethodDef kContentMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUIContent::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GUIContent::ConstructWithText, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GUIContent::ConstructCopy, kPublic),
    COVANE_METHOD(GUIContent, get_text, kPublic),
    COVANE_METHOD(GUIContent, set_text, kPublic),
    COVANE_METHOD(GUIContent, get_tooltip, kPublic),
    COVANE_METHOD(GUIContent, set_tooltip, kPublic),
    COVANE_METHOD(GUIContent, get_image, kPublic),
    COVANE_METHOD(GUIContent, set_image, kPublic),
    COVANE_METHOD(GUIContent, Temp, kStatic),
    COVANE_METHOD_NAMED("Temp", &GUIContent::TempImage, kStatic),
    COVANE_METHOD(GUIContent, ClearTempContents, kStatic),
};
// These instance fields lack the kFieldNotSerialized flag that the style's fields carry, so text,
// image and tooltip can be stored with an object that holds the content.
KEMRA_ENGINE_CLASS(GUIContent, With(Declare("GUIContent", "System.Object", kTypePublic | kTypeSerializable,
    sizeof(GUIContent)), kContentFields, kContentMethods))

constexpr FieldDef kStateFields[] = {
    COVANE_FIELD_TYPED(GUIStyleState, m_Ptr, "System.IntPtr", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyleState, m_SourceStyle, "KemraEngine.GUIStyle", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyleState, m_Background, "KemraEngine.Texture2D", kFieldPrivate | kFieldNotSerialized),
};
// Init, Cleanup and the background helpers are registered as private: scripts are meant to use the
// constructor and the properties.
constexpr MethodDef kStateMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUIStyleState::Construct, kPublic),
    COVANE_METHOD(GUIStyleState, Init, kMethodPrivate),
    COVANE_METHOD(GUIStyleState, Cleanup, kMethodPrivate),
    COVANE_METHOD(GUIStyleState, get_background, kPublic),
    COVANE_METHOD(GUIStyleState, set_background, kPublic),
    COVANE_METHOD(GUIStyleState, GetBackgroundInternal, kMethodPrivate),
    COVANE_METHOD(GUIStyleState, GetBackgroundInternalFromDeserialization, kMethodPrivate),
    COVANE_METHOD(GUIStyleState, SetBackgroundInternal, kMethodPrivate),
    COVANE_METHOD(GUIStyleState, set_textColor, kPublic),
    COVANE_METHOD(GUIStyleState, INTERNAL_set_textColor, kMethodPrivate),
};
// Built in a lambda because the finalizer is set on the definition after the tables have been
// attached. Without it, the engine data of states that stand alone would not be released when they
// are collected.
KEMRA_ENGINE_CLASS(GUIStyleState, [] {
    ClassDef def = With(Declare("GUIStyleState", "System.Object", kTypePublic | kTypeSerializable,
        sizeof(GUIStyleState)), kStateFields, kStateMethods);
    def.finalizer = &GUIStyleState::Finalize;
    return def;
}())

constexpr FieldDef kDrawArgumentFields[] = {
    COVANE_FIELD_TYPED(Internal_DrawArguments, target, "System.IntPtr", kFieldPublic),
    COVANE_FIELD(Internal_DrawArguments, position, kFieldPublic),
    COVANE_FIELD(Internal_DrawArguments, isHover, kFieldPublic),
    COVANE_FIELD(Internal_DrawArguments, isActive, kFieldPublic),
    COVANE_FIELD(Internal_DrawArguments, on, kFieldPublic),
    COVANE_FIELD(Internal_DrawArguments, hasKeyboardFocus, kFieldPublic),
};
// The C++ struct of a value type has no object header, so the header size is added to give the
// size of the boxed form. The classes in this section pass sizeof alone. The fields are listed in
// the order the record is laid out for the engine.
KEMRA_ENGINE_CLASS(Internal_DrawArguments, WithFields(Declare("Internal_DrawArguments", "System.ValueType",
    kTypeSealed, kObjectHeaderSize + sizeof(Internal_DrawArguments)), kDrawArgumentFields))

constexpr FieldDef kSelectionArgumentFields[] = {
    COVANE_FIELD_TYPED(Internal_DrawWithTextSelectionArguments, target, "System.IntPtr", kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, position, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, firstPos, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, lastPos, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, cursorColor, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, selectionColor, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, isHover, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, isActive, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, on, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, hasKeyboardFocus, kFieldPublic),
    COVANE_FIELD(Internal_DrawWithTextSelectionArguments, drawSelectionAsComposition, kFieldPublic),
};
// Sized like Internal_DrawArguments, with the object header added for the boxed form.
KEMRA_ENGINE_CLASS(Internal_DrawWithTextSelectionArguments, WithFields(Declare("Internal_DrawWithTextSelectionArguments",
    "System.ValueType", kTypeSealed, kObjectHeaderSize + sizeof(Internal_DrawWithTextSelectionArguments)),
    kSelectionArgumentFields))

constexpr FieldDef kStyleFields[] = {
    COVANE_FIELD_TYPED(GUIStyle, m_Ptr, "System.IntPtr", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Normal, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Hover, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Active, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Focused, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_OnNormal, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_OnHover, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_OnActive, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_OnFocused, "KemraEngine.GUIStyleState", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Border, "KemraEngine.RectOffset", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Margin, "KemraEngine.RectOffset", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Padding, "KemraEngine.RectOffset", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_Overflow, "KemraEngine.RectOffset", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(GUIStyle, m_FontInternal, "KemraEngine.Font", kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(GUIStyle, showKeyboardFocus, kFieldPublic),
    COVANE_STATIC_FIELD(GUIStyle, s_None, kFieldPrivate),
};
// Expands to two rows, a getter and a setter, so it suits properties that have both. Members with
// a getter alone, such as lineHeight, are listed by hand.
#define KEMRA_STYLE_ROWS(name) COVANE_METHOD(GUIStyle, get_##name, kPublic), COVANE_METHOD(GUIStyle, set_##name, kPublic)
// All the drawing overloads appear to scripts as Draw, with the C++ names DrawText, DrawImage,
// DrawContent, DrawWithId and DrawWithIdOn existing just to keep them apart. ToString is marked
// virtual so that a call through a System.Object reference reaches it. A method left out of this
// table is not declared to scripts by it, even if it is defined above.
constexpr MethodDef kStyleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUIStyle::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GUIStyle::ConstructCopy, kPublic),
    COVANE_METHOD(GUIStyle, Init, kMethodPrivate),
    COVANE_METHOD(GUIStyle, InitCopy, kMethodPrivate),
    COVANE_METHOD(GUIStyle, Cleanup, kMethodPrivate),
    COVANE_METHOD(GUIStyle, InternalOnAfterDeserialize, kMethodPrivate),
    KEMRA_STYLE_ROWS(normal), KEMRA_STYLE_ROWS(hover), KEMRA_STYLE_ROWS(active), KEMRA_STYLE_ROWS(focused),
    KEMRA_STYLE_ROWS(onNormal), KEMRA_STYLE_ROWS(onHover), KEMRA_STYLE_ROWS(onActive), KEMRA_STYLE_ROWS(onFocused),
    KEMRA_STYLE_ROWS(border), KEMRA_STYLE_ROWS(margin), KEMRA_STYLE_ROWS(padding), KEMRA_STYLE_ROWS(overflow),
    KEMRA_STYLE_ROWS(name), KEMRA_STYLE_ROWS(fixedWidth), KEMRA_STYLE_ROWS(fixedHeight),
    KEMRA_STYLE_ROWS(stretchWidth), KEMRA_STYLE_ROWS(stretchHeight), KEMRA_STYLE_ROWS(wordWrap),
    KEMRA_STYLE_ROWS(imagePosition), KEMRA_STYLE_ROWS(alignment), KEMRA_STYLE_ROWS(clipping),
    KEMRA_STYLE_ROWS(fontSize), KEMRA_STYLE_ROWS(fontStyle), KEMRA_STYLE_ROWS(richText),
    KEMRA_STYLE_ROWS(contentOffset), KEMRA_STYLE_ROWS(clipOffset), KEMRA_STYLE_ROWS(font),
    COVANE_METHOD(GUIStyle, INTERNAL_get_contentOffset, kMethodPrivate),
    COVANE_METHOD(GUIStyle, INTERNAL_set_contentOffset, kMethodPrivate),
    COVANE_METHOD(GUIStyle, INTERNAL_get_Internal_clipOffset, kMethodPrivate),
    COVANE_METHOD(GUIStyle, INTERNAL_set_Internal_clipOffset, kMethodPrivate),
    COVANE_METHOD(GUIStyle, Internal_GetCursorFlashOffset, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, Internal_CalcSize, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_CalcSizeWithConstraints, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, Internal_CalcHeight, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, Internal_CalcMinMaxWidth, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, Internal_GetNumCharactersThatFitWithinWidth, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_GetCursorPixelPosition, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_GetCursorStringIndex, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_Draw2, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_DrawCursor, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, INTERNAL_CALL_Internal_DrawPrefixLabel, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("Internal_Draw", &GUIStyle::Internal_Draw, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("Internal_Draw", &GUIStyle::Internal_DrawRecord, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, Internal_DrawWithTextSelection, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, GetStyleStatePtr, kMethodPrivate),
    COVANE_METHOD(GUIStyle, AssignStyleState, kMethodPrivate),
    COVANE_METHOD(GUIStyle, GetRectOffsetPtr, kMethodPrivate),
    COVANE_METHOD(GUIStyle, AssignRectOffset, kMethodPrivate),
    COVANE_METHOD(GUIStyle, GetFontInternal, kMethodPrivate),
    COVANE_METHOD(GUIStyle, GetFontInternalDuringLoadingThread, kMethodPrivate),
    COVANE_METHOD(GUIStyle, SetFontInternal, kMethodPrivate),
    COVANE_METHOD(GUIStyle, SetDefaultFont, kStatic),
    COVANE_METHOD(GUIStyle, get_lineHeight, kPublic),
    COVANE_METHOD(GUIStyle, Internal_GetLineHeight, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIStyle, get_isHeightDependantOnWidth, kPublic),
    COVANE_METHOD(GUIStyle, CalcScreenSize, kPublic),
    COVANE_METHOD(GUIStyle, CalcSize, kPublic),
    COVANE_METHOD(GUIStyle, CalcSizeWithConstraints, kPublic),
    COVANE_METHOD(GUIStyle, CalcHeight, kPublic),
    COVANE_METHOD(GUIStyle, GetNumCharactersThatFitWithinWidth, kPublic),
    COVANE_METHOD(GUIStyle, GetCursorPixelPosition, kPublic),
    COVANE_METHOD(GUIStyle, GetCursorStringIndex, kPublic),
    COVANE_METHOD(GUIStyle, Draw, kPublic),
    COVANE_METHOD_NAMED("Draw", &GUIStyle::DrawText, kPublic),
    COVANE_METHOD_NAMED("Draw", &GUIStyle::DrawImage, kPublic),
    COVANE_METHOD_NAMED("Draw", &GUIStyle::DrawContent, kPublic),
    COVANE_METHOD_NAMED("Draw", &GUIStyle::DrawWithId, kPublic),
    COVANE_METHOD_NAMED("Draw", &GUIStyle::DrawWithIdOn, kPublic),
    COVANE_METHOD(GUIStyle, DrawCursor, kPublic),
    COVANE_METHOD(GUIStyle, DrawWithTextSelection, kPublic),
    COVANE_METHOD_NAMED("DrawWithTextSelection", &GUIStyle::DrawWithTextSelectionPlain, kPublic),
    COVANE_METHOD(GUIStyle, ToString, kPublic | kMethodVirtual),
    COVANE_METHOD(GUIStyle, get_none, kStatic),
    COVANE_METHOD(GUIStyle, op_Implicit, kStatic),
};
#undef KEMRA_STYLE_ROWS
// The lambda adds the finalizer, as for GUIStyleState. Here it runs Cleanup for every collected
// style, including the one behind get_none if that is ever released.
KEMRA_ENGINE_CLASS(GUIStyle, [] {
    ClassDef def = With(Declare("GUIStyle", "System.Object", kTypePublic | kTypeSerializable, sizeof(GUIStyle)),
        kStyleFields, kStyleMethods);
    def.finalizer = &GUIStyle::Finalize;
    return def;
}())

constexpr MethodDef kClipMethods[] = {
    COVANE_METHOD(GUIClip, Push, kStatic),
    COVANE_METHOD(GUIClip, Pop, kStatic),
    COVANE_METHOD(GUIClip, INTERNAL_CALL_Push, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIClip, INTERNAL_CALL_Unclip_Vector2, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIClip, INTERNAL_CALL_GetMatrix, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIClip, INTERNAL_CALL_SetMatrix, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIClip, Unclip, kStatic),
    COVANE_METHOD(GUIClip, GetMatrix, kStatic),
    COVANE_METHOD(GUIClip, SetMatrix, kStatic),
};
// Declared with methods alone, since the class has no fields to describe and serves as a holder
// for static calls.
KEMRA_ENGINE_CLASS(GUIClip, WithMethods(Declare("GUIClip", "System.Object", kTypePublic | kTypeSealed,
    sizeof(GUIClip)), kClipMethods))

constexpr FieldDef kSettingsFields[] = {
    COVANE_FIELD(GUISettings, m_DoubleClickSelectsWord, kFieldPrivate),
    COVANE_FIELD(GUISettings, m_TripleClickSelectsLine, kFieldPrivate),
    COVANE_FIELD(GUISettings, m_CursorColor, kFieldPrivate),
    COVANE_FIELD(GUISettings, m_CursorFlashSpeed, kFieldPrivate),
    COVANE_FIELD(GUISettings, m_SelectionColor, kFieldPrivate),
};
// The cursor flash speed has two entries: the public getter applies the fallback rule, and the
// private static one goes straight to the engine.
constexpr MethodDef kSettingsMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUISettings::Construct, kPublic),
    COVANE_METHOD(GUISettings, get_cursorColor, kPublic),
    COVANE_METHOD(GUISettings, get_selectionColor, kPublic),
    COVANE_METHOD(GUISettings, get_cursorFlashSpeed, kPublic),
    COVANE_METHOD(GUISettings, Internal_GetCursorFlashSpeed, kMethodPrivate | kMethodStatic),
};
// The fields are private but not excluded from serialization, so a skin can store its own cursor
// and selection settings. The values set in Construct are the starting point for settings created
// anew.
KEMRA_ENGINE_CLASS(GUISettings, With(Declare("GUISettings", "System.Object", kTypePublic | kTypeSealed |
    kTypeSerializable, sizeof(GUISettings)), kSettingsFields, kSettingsMethods))

KEMRA_ENGINE_ENUM(ImagePositionEnum, "KemraEngine", "ImagePosition")
KEMRA_ENGINE_ENUM(TextClippingEnum, "KemraEngine", "TextClipping")
KEMRA_ENGINE_ENUM(FontStyleEnum, "KemraEngine", "FontStyle")
}
}
