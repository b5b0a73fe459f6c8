#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/gui/GUIStyle.h"

// The automatic layout's tree: one entry per control, group or space,
// created in the layout event, sized by its group and handed back in the
// following event. Widths are computed and placed before heights, because a
// wrapped text's height depends on the width it received.
//
// The sizing operations are declared virtual to scripts; the C++ side
// dispatches them on the entry's class (Dispatch below), since only the
// classes here derive from the entry.
namespace KemraEngine
{
// One size or stretch request of a script. The value is boxed: a float for
// the size kinds, an int for the stretch and spacing kinds.
struct GUILayoutOption : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutOption";

    enum Kind : int32_t
    {
        kFixedWidth = 0,
        kFixedHeight = 1,
        kMinWidth = 2,
        kMaxWidth = 3,
        kMinHeight = 4,
        kMaxHeight = 5,
        kStretchWidth = 6,
        kStretchHeight = 7,
        kSpacing = 13,
    };

    int32_t type;
    covane::Object* value;

    void Construct(int32_t kind, covane::Object* boxed);
    static GUILayoutOption* New(int32_t kind, covane::Object* boxed);
    static GUILayoutOption* NewFloat(int32_t kind, float v);
    static GUILayoutOption* NewInt(int32_t kind, int32_t v);
    // The value as its kind's boxed type; another type raises InvalidCastException.
    float FloatValue() const;
    int32_t IntValue() const;
};

struct GUILayoutItem : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutItem";

    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchWidth;
    int32_t stretchHeight;
    GUIStyle* m_Style;

    static Rect dummyRect;
    static int32_t indent;

    // A null style becomes the empty style.
    void Construct(float minW, float maxW, float minH, float maxH, GUIStyle* style);
    // A null style raises when its settings are applied; options win over the style.
    void ConstructWithOptions(float minW, float maxW, float minH, float maxH, GUIStyle* style, covane::Array* options);
    static GUILayoutItem* New(float minW, float maxW, float minH, float maxH, GUIStyle* style, covane::Array* options);

    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value);

    // The virtual operations, dispatched on the entry's class.
    RectOffset* get_margin();
    void CalcWidth();
    void CalcHeight();
    void PlaceHorizontally(float x, float width);
    void PlaceVertically(float y, float height);
    void ApplyStyleSettings(GUIStyle* style);
    void ApplyHints(covane::Array* options);
    covane::String* ToString();

    // The plain entry's forms, which the derived classes build on.
    void ItemApplyStyleSettings(GUIStyle* style);
    void ItemApplyHints(covane::Array* options);
    bool IsSpace();
};

struct GUILayoutStack : GUILayoutItem
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutStack";

    covane::ListObject* entries;  // GUILayoutItem
    bool isVertical;
    bool resetCoords;
    float spacing;
    bool isWindow;
    int32_t windowID;
    int32_t cursor;
    int32_t stretchableCountX;
    int32_t stretchableCountY;
    bool padHorizontalEdges;
    bool padVerticalEdges;
    float childMinWidth;
    float childMaxWidth;
    float childMinHeight;
    float childMaxHeight;
    RectOffset* m_Margin;

    void Construct();
    static GUILayoutStack* New();

    int32_t Count();
    GUILayoutItem* At(int32_t index);
    void Add(GUILayoutItem* e);
    void ResetCursor() { cursor = 0; }
    // The next entry of the replay; running past the end raises ArgumentException.
    GUILayoutItem* GetNext();

    RectOffset* StackMargin() { return m_Margin; }
    void StackApplyStyleSettings(GUIStyle* style);
    void StackApplyHints(covane::Array* options);
    void StackCalcWidth();
    void StackCalcHeight();
    void StackPlaceHorizontally(float x, float width);
    void StackPlaceVertically(float y, float height);
    covane::String* StackToString();

private:
    void PlaceAxis(float at, float length, bool horizontal);
};

// The group behind a layout scroll view: measures its content without its
// own limits and keeps the content's size as the client size.
struct GUIScrollStack : GUILayoutStack
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIScrollStack";

    float calcMinWidth;
    float calcMaxWidth;
    float calcMinHeight;
    float calcMaxHeight;
    float clientWidth;
    float clientHeight;
    bool allowHorizontalScroll;
    bool allowVerticalScroll;
    bool needsHorizontalScrollbar;
    bool needsVerticalScrollbar;
    GUIStyle* horizontalScrollbar;
    GUIStyle* verticalScrollbar;

    void Construct();
    void ScrollCalcWidth();
    void ScrollCalcHeight();
    void ScrollPlaceHorizontally(float x, float width);
    void ScrollPlaceVertically(float y, float height);

private:
    float VerticalBarRoom();
    float HorizontalBarRoom();
};

// One entry for a whole grid of buttons, sized at construction.
struct GUIGridItem : GUILayoutItem
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIGridItem";

    int32_t count;
    int32_t xCount;
    float minButtonWidth;
    float maxButtonWidth;
    float minButtonHeight;
    float maxButtonHeight;

    void Construct(covane::Array* contents, int32_t columns, GUIStyle* buttonStyle, covane::Array* options);
    int32_t get_rows();
    static Rect GetRect(covane::Array* contents, int32_t columns, GUIStyle* style, covane::Array* options);
};

// A control whose text wraps: its height is measured once its width is known.
struct GUIWrappedTextItem : GUILayoutItem
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIWrappedTextItem";

    GUIContent* content;
    float forcedMinHeight;
    float forcedMaxHeight;

    void Construct(GUIStyle* style, GUIContent* source, covane::Array* options);
    void WrappedCalcWidth();
    void WrappedCalcHeight();
};
}
