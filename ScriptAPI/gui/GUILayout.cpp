/*
 * Runs the script-facing layout calls against the group tree held by GUILayoutUtility. Short forms
 * fill in the skin's style or empty content and pass on to a styled or Do form, which does the
 * work. Areas and scroll views write their group settings in the layout event only, and the other
 * events use what was stored then. Begin and End calls must be paired, because areas and scroll
 * views open a layout group and a positioned GUI group together.
 */
#include "ScriptAPI/gui/GUILayout.h"

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/gui/GUINative.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Sizes a layout slider through the slider style: its measured size becomes
// the slider's natural size.
constexpr const char* kSliderPlaceholder = "mmmm";

GUISkin* Skin()
{
    return GUI::get_skin();
}

// Outside event handling there is no current event, and the script gets a null reference exception
// instead of a crash here.
int32_t EventTypeNow()
{
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    return current->get_type();
}

bool IsLayoutEvent()
{
    return EventTypeNow() == static_cast<int32_t>(EventType::Layout);
}

// Wraps a single option as the GUILayoutOption[] that the layout calls expect. The class is looked
// up once and kept.
Array* OneOption(GUILayoutOption* option)
{
    static Class* optionClass = ClassFromFullName(GUILayoutOption::kScriptTypeName);
    Array* options = ArrayNew(optionClass, 1);
    ArraySetObject(options, 0, option);
    return options;
}

// A new stack starts out vertical, so the direction is written here after opening, in whatever
// event is running.
GUILayoutStack* BeginGroup(GUIStyle* style, Array* options, bool vertical)
{
    GUILayoutStack* g = GUILayoutUtility::BeginLayoutStack(style, options, TypeOf<GUILayoutStack>());
    g->isVertical = vertical;
    return g;
}
}

void GUILayout::Label(String* text, Array* options)
{
    DoLabel(GUIContent::Temp(text), Skin()->m_label, options);
}

void GUILayout::LabelStyled(String* text, GUIStyle* style, Array* options)
{
    DoLabel(GUIContent::Temp(text), style, options);
}

void GUILayout::DoLabel(GUIContent* content, GUIStyle* style, Array* options)
{
    // The same content and style go to the measuring and the drawing call, so the rectangle fits
    // what is drawn.
    GUI::LabelContent(GUILayoutUtility::GetRectContent(content, style, options), content, style);
}

bool GUILayout::Button(String* text, Array* options)
{
    return DoButton(GUIContent::Temp(text), Skin()->m_button, options);
}

bool GUILayout::ButtonContent(GUIContent* content, GUIStyle* style, Array* options)
{
    return DoButton(content, style, options);
}

bool GUILayout::DoButton(GUIContent* content, GUIStyle* style, Array* options)
{
    return GUI::ButtonContent(GUILayoutUtility::GetRectContent(content, style, options), content, style);
}

bool GUILayout::Toggle(bool value, String* text, Array* options)
{
    return DoToggle(value, GUIContent::Temp(text), Skin()->m_toggle, options);
}

bool GUILayout::DoToggle(bool value, GUIContent* content, GUIStyle* style, Array* options)
{
    return GUI::ToggleContent(GUILayoutUtility::GetRectContent(content, style, options), value, content, style);
}

int32_t GUILayout::SelectionGrid(int32_t selected, Array* contents, int32_t xCount, GUIStyle* style, Array* options)
{
    // The grid is measured with the same column count and style that it is drawn with, so the
    // cells fit the rectangle.
    return GUI::SelectionGrid(GUIGridItem::GetRect(contents, xCount, style, options), selected, contents, xCount,
        style);
}

float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, Array* options)
{
    return DoHorizontalSlider(value, leftValue, rightValue, Skin()->m_horizontalSlider,
        Skin()->m_horizontalSliderThumb, options);
}

float GUILayout::DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider,
    GUIStyle* thumb, Array* options)
{
    // A slider has no text of its own, so the placeholder stands in as the content to be measured
    // with the slider's style.
    const Rect position =
        GUILayoutUtility::GetRectContent(GUIContent::Temp(StringNew(kSliderPlaceholder)), slider, options);
    return GUI::HorizontalSliderStyled(position, value, leftValue, rightValue, slider, thumb);
}

void GUILayout::Space(float pixels)
{
    GUIUtility::RequireGUIPass();
    GUIStyle* space = GUILayoutUtility::get_spaceStyle();
    // The gap runs along the enclosing group's direction. Space(10) in a vertical group asks for 0
    // by 10 with a fixed height of 10, and the fixed option also clears that stretch, so the gap
    // does not grow.
    if (GUILayoutUtility::Current()->topLevel->isVertical)
        GUILayoutUtility::GetRectSized(0.0f, pixels, space, OneOption(Height(pixels)));
    else
        GUILayoutUtility::GetRectSized(pixels, 0.0f, space, OneOption(Width(pixels)));
}

void GUILayout::FlexibleSpace()
{
    GUIUtility::RequireGUIPass();
    // Only the group's own direction stretches. The option comes with a boxed 1, which is replaced
    // by the large share below.
    GUILayoutOption* option =
        GUILayoutUtility::Current()->topLevel->isVertical ? ExpandHeight(true) : ExpandWidth(true);
    // A share so large that every other stretching entry keeps its size.
    const int32_t share = 10000;
    static Class* int32Class = ClassFromFullName("System.Int32");
    // The box must be a System.Int32, as IntValue raises on any other class. With a share of 10000
    // beside an entry of 1, 100 spare pixels give that entry about 0.01.
    option->value = BoxValue(int32Class, &share);
    GUILayoutUtility::GetRectSized(0.0f, 0.0f, GUILayoutUtility::get_spaceStyle(), OneOption(option));
}

void GUILayout::BeginHorizontal(Array* options)
{
    BeginHorizontalStyled(GUIContent::get_none(), GUIStyle::get_none(), options);
}

void GUILayout::BeginHorizontalStyled(GUIContent* content, GUIStyle* style, Array* options)
{
    GUILayoutStack* g = BeginGroup(style, options, false);
    // Either a style or some content is enough for a box. A plain group draws nothing.
    if (style != GUIStyle::get_none() || content != GUIContent::get_none())
        GUI::BoxContent(g->rect, content, style);
}

void GUILayout::EndHorizontal()
{
    GUILayoutUtility::EndLayoutStack();
}

void GUILayout::BeginVertical(Array* options)
{
    BeginVerticalStyled(GUIContent::get_none(), GUIStyle::get_none(), options);
}

void GUILayout::BeginVerticalStyled(GUIContent* content, GUIStyle* style, Array* options)
{
    GUILayoutStack* g = BeginGroup(style, options, true);
    // Here the style alone decides whether a box is drawn.
    if (style != GUIStyle::get_none())
        GUI::BoxContent(g->rect, content, style);
}

void GUILayout::EndVertical()
{
    GUILayoutUtility::EndLayoutStack();
}

void GUILayout::BeginArea(Rect screenRect)
{
    BeginAreaStyled(screenRect, GUIContent::get_none(), GUIStyle::get_none());
}

void GUILayout::BeginAreaStyled(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    GUILayoutStack* g = GUILayoutUtility::BeginLayoutArea(style, TypeOf<GUILayoutStack>());
    if (IsLayoutEvent())
    {
        // The area is also a GUI group with its own origin, so its children are placed from 0
        // instead of from the area's screen position.
        g->resetCoords = true;
        // Equal minimum and maximum pin the area to the requested size.
        g->minWidth = g->maxWidth = screenRect.width;
        g->minHeight = g->maxHeight = screenRect.height;
        // The far edges are taken before the origin is overwritten and then held in place. A
        // rectangle from 0 with width 1000 and a new x of 100 becomes 900 wide.
        const float right = g->rect.x + g->rect.width;
        const float bottom = g->rect.y + g->rect.height;
        g->rect.x = screenRect.x;
        g->rect.y = screenRect.y;
        g->rect.width = right - screenRect.x;
        g->rect.height = bottom - screenRect.y;
    }
    GUI::BeginGroupStyled(g->rect, content, style);
}

void GUILayout::EndArea()
{
    GUIUtility::RequireGUIPass();
    // A used event leaves the area open; the next layout event rebuilds the tree.
    if (EventTypeNow() == static_cast<int32_t>(EventType::Used))
        return;
    // Both groups opened by BeginAreaStyled are closed here, the layout group first.
    GUILayoutUtility::EndLayoutStack();
    GUI::EndGroup();
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, Array* options)
{
    return BeginScrollViewShown(scrollPosition, false, false, options);
}

Vector2 GUILayout::BeginScrollViewShown(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
    Array* options)
{
    GUISkin* skin = Skin();
    return BeginScrollViewStyled(scrollPosition, alwaysShowHorizontal, alwaysShowVertical,
        skin->m_horizontalScrollbar, skin->m_verticalScrollbar, skin->m_ScrollView, options);
}

Vector2 GUILayout::BeginScrollViewStyled(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
    GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background, Array* options)
{
    GUIUtility::RequireGUIPass();
    // The options are held back with a null here and applied below, after the stretch defaults.
    GUILayoutStack* group = GUILayoutUtility::BeginLayoutStack(background, nullptr, TypeOf<GUIScrollStack>());
    static Class* scrollClass = ClassFromFullName(GUIScrollStack::kScriptTypeName);
    // The match is exact. A group of another class raises before the scroll-only fields are
    // touched.
    if (ObjectGetClass(group) != scrollClass)
        RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
    auto* g = static_cast<GUIScrollStack*>(group);
    if (IsLayoutEvent())
    {
        g->resetCoords = true;
        g->isVertical = true;
        // A scroll view fills its space by default. ApplyHints has to come after these lines, so
        // that a fixed width, for example, can set stretchWidth back to 0.
        g->stretchWidth = 1;
        g->stretchHeight = 1;
        g->verticalScrollbar = verticalScrollbar;
        g->horizontalScrollbar = horizontalScrollbar;
        g->needsVerticalScrollbar = alwaysShowVertical;
        g->needsHorizontalScrollbar = alwaysShowHorizontal;
        g->ApplyHints(options);
    }
    // The scrollable content area uses the client size stored in the group, with its origin at 0.
    const Rect view{0.0f, 0.0f, g->clientWidth, g->clientHeight};
    return GUI::BeginScrollViewStyled(g->rect, scrollPosition, view, alwaysShowHorizontal, alwaysShowVertical,
        horizontalScrollbar, verticalScrollbar, background);
}

void GUILayout::EndScrollViewWheel(bool handleScrollWheel)
{
    GUILayoutUtility::EndLayoutStack();
    GUI::EndScrollViewWheel(handleScrollWheel);
}

GUILayoutOption* GUILayout::Width(float width)
{
    // Sizes are boxed as floats and the stretch options below as integers. FloatValue and IntValue
    // do not convert between them.
    return GUILayoutOption::NewFloat(GUILayoutOption::kFixedWidth, width);
}

GUILayoutOption* GUILayout::Height(float height)
{
    return GUILayoutOption::NewFloat(GUILayoutOption::kFixedHeight, height);
}

GUILayoutOption* GUILayout::ExpandWidth(bool expand)
{
    return GUILayoutOption::NewInt(GUILayoutOption::kStretchWidth, expand ? 1 : 0);
}

GUILayoutOption* GUILayout::ExpandHeight(bool expand)
{
    return GUILayoutOption::NewInt(GUILayoutOption::kStretchHeight, expand ? 1 : 0);
}
}
