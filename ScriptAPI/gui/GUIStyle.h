#pragma once

#include <cstddef>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/math/RectOffset.h"

// The GUI's contents, clip access, styles and skins as scripts see them.
// Styles, style states and offsets hold the address of their engine record
// in their first field (8 bytes, right after the object header); almost
// every member forwards to its internal call. Main thread only.
namespace KemraEngine
{
struct Texture;
struct Texture2D;
struct Font;

// Where a style puts its text in its content rectangle.
enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// Where a style puts a content's image beside its text.
enum class ImagePosition : int32_t
{
    ImageLeft = 0,
    ImageAbove = 1,
    ImageOnly = 2,
    TextOnly = 3,
};

// Whether text wider than its rectangle runs over or is cut.
enum class TextClipping : int32_t
{
    Overflow = 0,
    Clip = 1,
};

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};

// Text, image and tooltip of one control, read by the engine through these
// three fields in this order.
struct GUIContent : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIContent";

    covane::String* m_Text;
    KemraEngine::Object* m_Image;
    covane::String* m_Tooltip;

    // The shared temporaries and the empty content compared by identity.
    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
    static GUIContent* none;

    // Text and tooltip "", no image.
    void Construct();
    void ConstructWithText(covane::String* text);
    // Copies the source's three fields; a null source raises NullReferenceException.
    void ConstructCopy(GUIContent* source);
    static GUIContent* New(covane::String* text);
    covane::String* get_text() { return m_Text; }
    void set_text(covane::String* value) { m_Text = value; }
    covane::String* get_tooltip() { return m_Tooltip; }
    void set_tooltip(covane::String* value) { m_Tooltip = value; }
    KemraEngine::Object* get_image() { return m_Image; }
    void set_image(KemraEngine::Object* value) { m_Image = value; }

    // The one text temporary, now holding `text` and tooltip "".
    static GUIContent* Temp(covane::String* text);
    static GUIContent* TempImage(KemraEngine::Object* image);
    // Text temporary: text null, tooltip ""; image temporary: image null,
    // tooltip ""; the third: text and image null.
    static void ClearTempContents();
    static void EnsureStatics();
    static GUIContent* get_none();
};

struct GUIStyle;

// One state of a style: its background and text colour. A state made by
// its constructor owns its record; one handed out by a style borrows the
// style's record and keeps the style alive.
struct GUIStyleState : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIStyleState";

    void* m_Ptr;
    GUIStyle* m_SourceStyle;
    Texture2D* m_Background;

    void Construct();
    // Borrows `source`'s record; nothing is allocated.
    static GUIStyleState* ForStyle(GUIStyle* style, void* source);
    void Init();
    void Cleanup();
    Texture2D* get_background();
    void set_background(Texture2D* value);
    KemraEngine::Object* GetBackgroundInternal();
    KemraEngine::Object* GetBackgroundInternalFromDeserialization();
    void SetBackgroundInternal(KemraEngine::Object* value);
    void set_textColor(Color value);
    void INTERNAL_set_textColor(Color* value);
    static void Finalize(covane::Object* self);
};
static_assert(offsetof(GUIStyleState, m_Ptr) == covane::kObjectHeaderSize, "the record's address comes first");

// What the draw call hands the engine by reference.
struct Internal_DrawArguments
{
    void* target;
    Rect position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    static constexpr const char* kScriptTypeName = "KemraEngine.Internal_DrawArguments";
};
static_assert(sizeof(Internal_DrawArguments) == 40, "pointer, rectangle, four int32");

struct Internal_DrawWithTextSelectionArguments
{
    void* target;
    Rect position;
    int32_t firstPos;
    int32_t lastPos;
    Color cursorColor;
    Color selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
    static constexpr const char* kScriptTypeName = "KemraEngine.Internal_DrawWithTextSelectionArguments";
};
static_assert(sizeof(Internal_DrawWithTextSelectionArguments) == 88,
    "pointer, rectangle, two int32, two colours, five int32");

struct GUIStyle : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIStyle";

    void* m_Ptr;
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    RectOffset* m_Border;
    RectOffset* m_Margin;
    RectOffset* m_Padding;
    RectOffset* m_Overflow;
    KemraEngine::Object* m_FontInternal;

    static bool showKeyboardFocus;
    static GUIStyle* s_None;

    void Construct();
    void ConstructCopy(GUIStyle* other);
    static GUIStyle* New();
    void Init();
    void InitCopy(GUIStyle* other);
    void Cleanup();
    static void Finalize(covane::Object* self);
    // Called by the script-field reader after the style was read.
    void InternalOnAfterDeserialize();

    // State index 0 normal ... 7 onFocused; the wrapper is made once.
    GUIStyleState* GetState(int32_t index);
    void SetState(int32_t index, GUIStyleState* value);
    // Offset index 0 border, 1 margin, 2 padding, 3 overflow.
    RectOffset* GetOffset(int32_t index);
    void SetOffset(int32_t index, RectOffset* value);
    GUIStyleState* get_normal() { return GetState(0); }
    void set_normal(GUIStyleState* value) { SetState(0, value); }
    GUIStyleState* get_hover() { return GetState(1); }
    void set_hover(GUIStyleState* value) { SetState(1, value); }
    GUIStyleState* get_active() { return GetState(2); }
    void set_active(GUIStyleState* value) { SetState(2, value); }
    GUIStyleState* get_focused() { return GetState(3); }
    void set_focused(GUIStyleState* value) { SetState(3, value); }
    GUIStyleState* get_onNormal() { return GetState(4); }
    void set_onNormal(GUIStyleState* value) { SetState(4, value); }
    GUIStyleState* get_onHover() { return GetState(5); }
    void set_onHover(GUIStyleState* value) { SetState(5, value); }
    GUIStyleState* get_onActive() { return GetState(6); }
    void set_onActive(GUIStyleState* value) { SetState(6, value); }
    GUIStyleState* get_onFocused() { return GetState(7); }
    void set_onFocused(GUIStyleState* value) { SetState(7, value); }
    RectOffset* get_border() { return GetOffset(0); }
    void set_border(RectOffset* value) { SetOffset(0, value); }
    RectOffset* get_margin() { return GetOffset(1); }
    void set_margin(RectOffset* value) { SetOffset(1, value); }
    RectOffset* get_padding() { return GetOffset(2); }
    void set_padding(RectOffset* value) { SetOffset(2, value); }
    RectOffset* get_overflow() { return GetOffset(3); }
    void set_overflow(RectOffset* value) { SetOffset(3, value); }

    void* GetStyleStatePtr(int32_t index);
    void AssignStyleState(int32_t index, void* state);
    void* GetRectOffsetPtr(int32_t index);
    void AssignRectOffset(int32_t index, void* offset);

    covane::String* get_name();
    void set_name(covane::String* value);
    float get_fixedWidth();
    void set_fixedWidth(float value);
    float get_fixedHeight();
    void set_fixedHeight(float value);
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    ImagePosition get_imagePosition();
    void set_imagePosition(ImagePosition value);
    TextAnchor get_alignment();
    void set_alignment(TextAnchor value);
    TextClipping get_clipping();
    void set_clipping(TextClipping value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    FontStyle get_fontStyle();
    void set_fontStyle(FontStyle value);
    bool get_richText();
    void set_richText(bool value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    Vector2 get_clipOffset();
    void set_clipOffset(Vector2 value);
    void INTERNAL_get_contentOffset(Vector2* value);
    void INTERNAL_set_contentOffset(Vector2* value);
    void INTERNAL_get_Internal_clipOffset(Vector2* value);
    void INTERNAL_set_Internal_clipOffset(Vector2* value);
    static float Internal_GetCursorFlashOffset();

    KemraEngine::Object* get_font() { return GetFontInternal(); }
    void set_font(KemraEngine::Object* value);
    KemraEngine::Object* GetFontInternal();
    KemraEngine::Object* GetFontInternalDuringLoadingThread();
    void SetFontInternal(KemraEngine::Object* value);
    static void SetDefaultFont(KemraEngine::Object* font);

    // The engine's line height rounded to the nearest integer, halves to even.
    float get_lineHeight();
    static float Internal_GetLineHeight(void* target);
    bool get_isHeightDependantOnWidth();
    Vector2 CalcScreenSize(Vector2 contentSize);
    Vector2 CalcSize(GUIContent* content);
    Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
    float CalcHeight(GUIContent* content, float width);
    void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
    int32_t GetNumCharactersThatFitWithinWidth(covane::String* text, float width);
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex);
    int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition);
    static void Internal_CalcSize(void* target, GUIContent* content, Vector2* value);
    static void INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* target, GUIContent* content, Vector2* constraints,
        Vector2* value);
    static float Internal_CalcHeight(void* target, GUIContent* content, float width);
    static void Internal_CalcMinMaxWidth(void* target, GUIContent* content, float* minWidth, float* maxWidth);
    static int32_t Internal_GetNumCharactersThatFitWithinWidth(void* target, covane::String* text, float width);
    static void INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, Rect* position, GUIContent* content,
        int32_t cursorStringIndex, Vector2* value);
    static int32_t INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, Rect* position, GUIContent* content,
        Vector2* cursorPixelPosition);
    static void INTERNAL_CALL_Internal_Draw2(void* target, Rect* position, GUIContent* content, int32_t controlID, bool on);
    static void INTERNAL_CALL_Internal_DrawCursor(void* target, Rect* position, GUIContent* content, int32_t character,
        Color* cursorColor);
    // The prefix label's draw: the native side uses a content record of its
    // own, so the label's text survives the control drawn beside it.
    static void INTERNAL_CALL_Internal_DrawPrefixLabel(void* target, Rect* position, GUIContent* content,
        int32_t controlID, bool on);
    // The two draws that take their arguments as one record by reference
    // (script name "Internal_Draw" and "Internal_DrawWithTextSelection").
    static void Internal_DrawRecord(GUIContent* content, Internal_DrawArguments* arguments);
    static void Internal_DrawWithTextSelection(GUIContent* content, Internal_DrawWithTextSelectionArguments* arguments);

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawText(Rect position, covane::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawImage(Rect position, KemraEngine::Object* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawContent(Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
        bool hasKeyboardFocus);
    void DrawWithId(Rect position, GUIContent* content, int32_t controlID) { DrawWithIdOn(position, content, controlID, false); }
    // A null content logs an error and draws nothing.
    void DrawWithIdOn(Rect position, GUIContent* content, int32_t controlID, bool on);
    void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
        int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    void DrawWithTextSelectionPlain(Rect position, GUIContent* content, int32_t controlID, int32_t first, int32_t last)
    {
        DrawWithTextSelection(position, content, controlID, first, last, false);
    }
    static void Internal_Draw(void* target, Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
        bool hasKeyboardFocus);
    // Whether the cursor shows now at `speed` seconds per blink (0: always).
    static bool CursorVisible(float speed, float now, float flashOffset);

    covane::String* ToString();
    static GUIStyle* get_none();
    // The current skin's style of that name (or the error style).
    static GUIStyle* op_Implicit(covane::String* name);

    static constexpr const char* kStateNames[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
        "m_OnHover", "m_OnActive", "m_OnFocused"};
};
static_assert(sizeof(void*) == 8 && offsetof(GUIStyle, m_Ptr) == covane::kObjectHeaderSize,
    "the record's address is the 8-byte first field");

// The clip stack of the current GUI pass.
struct GUIClip : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIClip";

    // The scroll offset the engine adjusts stays on the engine's side.
    static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Pop();
    static Vector2 Unclip(Vector2 pos);
    static void UnclipInPlace(Vector2* pos);
    static Matrix4x4 GetMatrix();
    static void SetMatrix(Matrix4x4 m);
    static void INTERNAL_CALL_Push(Rect* screenRect, Vector2* scrollOffset, Vector2* renderOffset, bool resetOffset);
    static void INTERNAL_CALL_Unclip_Vector2(Vector2* pos);
    static void INTERNAL_CALL_GetMatrix(Matrix4x4* value);
    static void INTERNAL_CALL_SetMatrix(Matrix4x4* m);
};

// Text-editing settings of a skin.
struct GUISettings : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUISettings";

    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;

    void Construct();
    Color get_cursorColor() { return m_CursorColor; }
    Color get_selectionColor() { return m_SelectionColor; }
    // The stored speed when 0 or more, else the system's.
    float get_cursorFlashSpeed();
    static float Internal_GetCursorFlashSpeed();
};

// A font, twenty built-in styles, custom styles and the settings; one skin
// is current at a time.
struct GUISkin : ScriptableObject
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUISkin";
    static constexpr int kBuiltinCount = 20;

    KemraEngine::Object* m_Font;
    GUIStyle* m_box;
    GUIStyle* m_button;
    GUIStyle* m_toggle;
    GUIStyle* m_label;
    GUIStyle* m_spareStyleA;
    GUIStyle* m_spareStyleB;
    GUIStyle* m_window;
    GUIStyle* m_horizontalSlider;
    GUIStyle* m_horizontalSliderThumb;
    GUIStyle* m_verticalSlider;
    GUIStyle* m_verticalSliderThumb;
    GUIStyle* m_horizontalScrollbar;
    GUIStyle* m_horizontalScrollbarThumb;
    GUIStyle* m_horizontalScrollbarLeftButton;
    GUIStyle* m_horizontalScrollbarRightButton;
    GUIStyle* m_verticalScrollbar;
    GUIStyle* m_verticalScrollbarThumb;
    GUIStyle* m_verticalScrollbarUpButton;
    GUIStyle* m_verticalScrollbarDownButton;
    GUIStyle* m_ScrollView;
    covane::Array* m_CustomStyles;  // GUIStyle[]
    GUISettings* m_Settings;
    covane::DictionaryObject* m_Styles;  // name (case-insensitive ordinal) to style

    static GUIStyle* ms_Error;
    static covane::Delegate* m_SkinChanged;  // SkinChangedHandler
    static GUISkin* current;
    static GUISkin* s_PlainSkin;

    // The skin of a player whose data carries no built-in one, made once.
    static GUISkin* MakePlainDefaultSkin();

    void Construct();
    void OnEnable() { Apply(); }
    KemraEngine::Object* get_font() { return m_Font; }
    void set_font(KemraEngine::Object* value);
    // Built-in slot 0 box ... 19 scrollView, in field order.
    GUIStyle*& Slot(int32_t index) { return (&m_box)[index]; }
    GUIStyle* GetBuiltin(int32_t index) { return Slot(index); }
    void SetBuiltin(int32_t index, GUIStyle* value)
    {
        Slot(index) = value;
        Apply();
    }
    // One property per built-in style, named as its field: the getter gives
    // the field (null before the first Apply), the setter stores and applies.
#define KEMRA_SKIN_STYLE_PROPERTY(index, name)                  \
    GUIStyle* get_##name() { return Slot(index); }              \
    void set_##name(GUIStyle* value) { SetBuiltin(index, value); }
    KEMRA_SKIN_STYLE_PROPERTY(0, box)
    KEMRA_SKIN_STYLE_PROPERTY(1, button)
    KEMRA_SKIN_STYLE_PROPERTY(2, toggle)
    KEMRA_SKIN_STYLE_PROPERTY(3, label)
    KEMRA_SKIN_STYLE_PROPERTY(4, spareStyleA)
    KEMRA_SKIN_STYLE_PROPERTY(5, spareStyleB)
    KEMRA_SKIN_STYLE_PROPERTY(6, window)
    KEMRA_SKIN_STYLE_PROPERTY(7, horizontalSlider)
    KEMRA_SKIN_STYLE_PROPERTY(8, horizontalSliderThumb)
    KEMRA_SKIN_STYLE_PROPERTY(9, verticalSlider)
    KEMRA_SKIN_STYLE_PROPERTY(10, verticalSliderThumb)
    KEMRA_SKIN_STYLE_PROPERTY(11, horizontalScrollbar)
    KEMRA_SKIN_STYLE_PROPERTY(12, horizontalScrollbarThumb)
    KEMRA_SKIN_STYLE_PROPERTY(13, horizontalScrollbarLeftButton)
    KEMRA_SKIN_STYLE_PROPERTY(14, horizontalScrollbarRightButton)
    KEMRA_SKIN_STYLE_PROPERTY(15, verticalScrollbar)
    KEMRA_SKIN_STYLE_PROPERTY(16, verticalScrollbarThumb)
    KEMRA_SKIN_STYLE_PROPERTY(17, verticalScrollbarUpButton)
    KEMRA_SKIN_STYLE_PROPERTY(18, verticalScrollbarDownButton)
    KEMRA_SKIN_STYLE_PROPERTY(19, scrollView)
#undef KEMRA_SKIN_STYLE_PROPERTY
    covane::Array* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(covane::Array* value)
    {
        m_CustomStyles = value;
        Apply();
    }
    GUISettings* get_settings() { return m_Settings; }
    static GUIStyle* get_error();
    void Apply();
    void IndexSkinStyles();
    // Never null: the error style, with a warning, for an unknown name.
    GUIStyle* GetStyle(covane::String* styleName);
    GUIStyle* LookUpStyle(covane::String* styleName);
    void MakeCurrent();
    // The cached styles, in the cache's order.
    covane::Array* GetStyles();

    // The built-in names, in field order; the scroll bars find their
    // companions by these (bar name + "thumb", "leftbutton", ...).
    static constexpr const char* kBuiltinNames[kBuiltinCount] = {"box", "button", "toggle", "label", "sparestylea",
        "sparestyleb", "window", "horizontalslider", "horizontalsliderthumb", "verticalslider", "verticalsliderthumb",
        "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton",
        "horizontalscrollbarrightbutton", "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton",
        "verticalscrollbardownbutton", "scrollview"};
    // The order in which IndexSkinStyles enters them: window before the spares.
    static constexpr int kIndexOrder[kBuiltinCount] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
        18, 19};
};
static_assert(offsetof(GUISkin, m_ScrollView) == offsetof(GUISkin, m_box) + 19 * sizeof(void*),
    "the built-in styles are twenty consecutive fields");
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::TextAnchor, "KemraEngine.TextAnchor")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::ImagePosition, "KemraEngine.ImagePosition")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::TextClipping, "KemraEngine.TextClipping")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::FontStyle, "KemraEngine.FontStyle")
