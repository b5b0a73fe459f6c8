#pragma once

#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "ScriptAPI/gui/GUIUtility.h"

// The immediate-mode GUI at explicit rectangles (GUI), the slider logic and
// the scroll views' state. The automatic layout's front is GUILayout.h.
namespace KemraEngine
{
enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2,
};

struct Material;
struct SliderState;
struct ScrollViewRecord;
struct GenericStack;

// The controls at explicit rectangles. Every control raises the GUI-pass
// argument exception outside OnGUI; the plain-text forms use the current
// skin's styles.
struct GUI : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUI";

    static float s_ScrollStepSize;
    static int32_t s_ScrollControlId;
    static int32_t s_BoxHash;
    static int32_t s_RepeatButtonHash;
    static int32_t s_ToggleHash;
    static int32_t s_ButtonGridHash;
    static int32_t s_SliderHash;
    static int32_t s_BeginGroupHash;
    static int32_t s_ScrollviewHash;
    static GUISkin* s_Skin;
    static GenericStack* s_ScrollViewStates;
    static covane::DateTime nextScrollStepTime;
    static int32_t scrollTroughSide;

    // The statics in their order; runs once, before the first control.
    static void EnsureStatics();

    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static void DoSetSkin(GUISkin* newSkin);
    static Matrix4x4 get_matrix();
    static void set_matrix(Matrix4x4 value);
    static Color get_color();
    static void set_contentColor(Color value);
    static void INTERNAL_get_color(Color* value);
    static void INTERNAL_set_contentColor(Color* value);
    static void Internal_SetTooltip(covane::String* value);
    static void set_changed(bool value);
    static bool get_enabled();
    static void set_tooltip(covane::String* value);
    static bool get_usePageScrollbars();
    static Material* get_blendMaterial();
    static Material* get_blitMaterial();
    static void InternalRepaintEditorWindow();

    static void Label(Rect position, covane::String* text);
    static void LabelContent(Rect position, GUIContent* content, GUIStyle* style);
    static void Box(Rect position, covane::String* text);
    static void BoxContent(Rect position, GUIContent* content, GUIStyle* style);
    // True in the pass where the button is released over itself.
    static bool Button(Rect position, covane::String* text);
    static bool ButtonContent(Rect position, GUIContent* content, GUIStyle* style);
    static bool Toggle(Rect position, bool value, covane::String* text);
    static bool ToggleContent(Rect position, bool value, GUIContent* content, GUIStyle* style);
    static bool RepeatButton(Rect position, covane::String* text);
    static bool DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, int32_t focus);
    static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue);
    static float HorizontalSliderStyled(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
        GUIStyle* thumb);
    static float Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
        GUIStyle* thumb, bool horiz, int32_t id);

    // `contents` GUIContent[].
    static int32_t SelectionGrid(Rect position, int32_t selected, covane::Array* contents, int32_t xCount,
        GUIStyle* style);
    static int32_t DoSelectionGrid(Rect position, int32_t selected, covane::Array* contents, int32_t xCount,
        GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle);
    static int32_t CalcGridSpacing(int32_t xCount, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle,
        GUIStyle* lastStyle);
    // Rect[].
    static covane::Array* CalcGridButtonRects(Rect position, int32_t count, int32_t xCount, float elemWidth,
        float elemHeight, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle,
        bool addBorders);
    static int32_t GetSelectionGridPointerIndex(covane::Array* buttonRects, Vector2 mousePosition, bool findNearest);

    static void BeginGroup(Rect position);
    static void BeginGroupStyled(Rect position, GUIContent* content, GUIStyle* style);
    static void EndGroup();
    static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect);
    static Vector2 BeginScrollViewStyled(Rect position, Vector2 scrollPosition, Rect viewRect,
        bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
        GUIStyle* verticalScrollbar, GUIStyle* background);
    static void EndScrollView() { EndScrollViewWheel(true); }
    static void EndScrollViewWheel(bool handleScrollWheel);
    static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
        GUIStyle* style);
    static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
        GUIStyle* style);
    static float ScrollBarCore(Rect position, float value, float size, float leftValue, float rightValue,
        GUIStyle* slider, GUIStyle* thumb, GUIStyle* leftButton, GUIStyle* rightButton, bool horiz);
    static bool ScrollArrowButton(int32_t scrollerID, Rect rect, GUIStyle* style);

    // Repaint only; scale modes 0 stretch to fill, 1 scale and crop, 2 scale
    // to fit. An image aspect of 0 is the texture's own.
    static void DrawTexture(Rect position, Texture* image);
    static void DrawTextureScaled(Rect position, Texture* image, int32_t scaleMode);
    static void DrawTextureBlended(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend);
    static void DrawTextureAspect(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend,
        float imageAspect);

    // `func` a WindowFunction: called with the window's id when the native
    // window list runs the window.
    static Rect Window(int32_t id, Rect clientRect, covane::Delegate* func, covane::String* text);
    static Rect WindowStyled(int32_t id, Rect clientRect, covane::Delegate* func, GUIContent* content,
        GUIStyle* style);
    static Rect DoWindow(int32_t id, Rect clientRect, covane::Delegate* func, GUIContent* title, GUIStyle* style,
        GUISkin* skin, bool forceRectOnLayout);
    static void INTERNAL_CALL_DoWindow(int32_t id, Rect* clientRect, covane::Delegate* func, GUIContent* title,
        GUIStyle* style, GUISkin* skin, bool forceRectOnLayout, Rect* value);
    static void INTERNAL_CALL_DoLabel(Rect* position, GUIContent* content, void* style);
    static bool INTERNAL_CALL_DoButton(Rect* position, GUIContent* content, void* style);
    static bool INTERNAL_CALL_DoToggle(Rect* position, int32_t id, bool value, GUIContent* content, void* style);
    // Engine-called around a window's function: the window's layout record,
    // its skin, and on a layout event its layout.
    static void CallWindowDelegate(covane::Delegate* func, int32_t id, GUISkin* skin, int32_t forceRect, float width,
        float height, GUIStyle* style);
};

constexpr const char* kWindowFunctionTypeName = "KemraEngine.GUI/WindowFunction";

// What a slider remembers between events.
struct SliderState : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SliderState";
    float dragStartPos;
    float dragStartValue;
    bool isDragging;
    void Construct() {}
};

// One scroll view's state, kept under its control id.
struct ScrollViewRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ScrollViewRecord";
    Rect position;
    Rect visibleRect;
    Rect viewRect;
    Vector2 scrollPosition;
    bool apply;
    void Construct() {}
};

// The mouse and drawing logic of one slider or scroll bar for one event;
// built per call, never kept.
struct GUISliderInput
{
    Rect position;
    float currentValue;
    float size;
    float start;
    float end;
    GUIStyle* slider;
    GUIStyle* thumb;
    bool horiz;
    int32_t id;

    float Handle();
    float OnMouseDown();
    float OnMouseDrag();
    float OnMouseUp();
    float OnRepaint();

    int32_t CurrentEventType();
    bool HasEmptyRange() const { return start == end; }
    float MinValue() const;
    float MaxValue() const;
    float ClampValue(float value) const;
    float ClampedValue() const { return ClampValue(currentValue); }
    float ThumbSize() const;
    float PixelsPerValue() const;
    // Zero or not finite: pointer positions cannot be turned into values.
    bool PointerMapsToValues() const;
    float MousePosition();
    Rect ThumbRect() const;
    Rect ThumbHitRect() const;
    int32_t TroughSideNow();
    float PageStepBound() const;
    float ValueAtPointer();
    bool AllowsPaging() const;
    float PageStepValue();
    SliderState* State();
    void BeginDragAtValue(float value);
};

}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::FocusType, "KemraEngine.FocusType")
