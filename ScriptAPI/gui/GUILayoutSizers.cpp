/*
 * Computes the minimum and maximum sizes of three kinds of layout entry: a scroll view, a grid of
 * buttons and wrapped text. The scroll view goes through width, horizontal placement, height and
 * vertical placement in that order, later steps reading the calc sizes and bar flag of earlier
 * ones. The grid settles its numbers once, in Construct, while wrapped text has to wait for
 * rect.width. A limit of zero means "not given".
 */
#include <algorithm>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/gui/GUILayoutEntries.h"
#include "ScriptAPI/gui/GUILayoutUtility.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// A scroll view asks its parent for no more than this, so that it can
// shrink inside horizontal groups.
constexpr float kScrollMinimum = 32.0f;
}

// ---------------------------------------------------------------- scroll group

void GUIScrollStack::Construct()
{
    allowHorizontalScroll = true;
    allowVerticalScroll = true;
    GUILayoutStack::Construct();
}

// The left margin counts as the gap between content and bar; the right one is left out. A bar 15
// wide with a left margin of 1 takes 16.
float GUIScrollStack::VerticalBarRoom()
{
    return verticalScrollbar->get_fixedWidth() + static_cast<float>(verticalScrollbar->get_margin()->get_left());
}

float GUIScrollStack::HorizontalBarRoom()
{
    return horizontalScrollbar->get_fixedHeight() + static_cast<float>(horizontalScrollbar->get_margin()->get_top());
}

// Measures the content with the given limits cleared, keeps the result in calcMinWidth and
// calcMaxWidth for the placement, then lays the view's own limits over it. Content of at least 300
// gives calcMinWidth 300 and minWidth 32, or minWidth 100 if 100 was given.
void GUIScrollStack::ScrollCalcWidth()
{
    const float givenMin = minWidth;
    const float givenMax = maxWidth;
    if (allowHorizontalScroll)
        minWidth = maxWidth = 0.0f;
    StackCalcWidth();
    calcMinWidth = minWidth;
    calcMaxWidth = maxWidth;
    if (!allowHorizontalScroll)
        return;
    if (minWidth > kScrollMinimum)
        minWidth = kScrollMinimum;
    if (givenMin != 0.0f)
        minWidth = givenMin;
    if (givenMax != 0.0f)
    {
        maxWidth = givenMax;
        stretchWidth = 0;
    }
}

// Lays the content out at its own minimum width when the view is narrower. Given 200 with a
// vertical bar of 16, cw is 184; content needing 300 is placed at 300, rect.width stays 200 and
// clientWidth becomes 300.
void GUIScrollStack::ScrollPlaceHorizontally(float x, float width)
{
    const float cw = needsVerticalScrollbar ? width - VerticalBarRoom() : width;
    if (allowHorizontalScroll && cw < calcMinWidth)
    {
        needsHorizontalScrollbar = true;
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
        StackPlaceHorizontally(x, calcMinWidth);
        // Comes after the placement, which was given the content's width, so that the view keeps
        // its outer width.
        rect.width = width;
        clientWidth = calcMinWidth;
        return;
    }
    needsHorizontalScrollbar = false;
    if (allowHorizontalScroll)
    {
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
    }
    StackPlaceHorizontally(x, cw);
    rect.width = width;
    clientWidth = cw;
}

// Has to follow the horizontal placement, which decides needsHorizontalScrollbar. The calc heights
// are taken before the bar's room is added, so they describe the content alone.
void GUIScrollStack::ScrollCalcHeight()
{
    const float givenMin = minHeight;
    const float givenMax = maxHeight;
    if (allowVerticalScroll)
        minHeight = maxHeight = 0.0f;
    StackCalcHeight();
    calcMinHeight = minHeight;
    calcMaxHeight = maxHeight;
    if (needsHorizontalScrollbar)
    {
        minHeight += HorizontalBarRoom();
        maxHeight += HorizontalBarRoom();
    }
    if (!allowVerticalScroll)
        return;
    if (minHeight > kScrollMinimum)
        minHeight = kScrollMinimum;
    if (givenMin != 0.0f)
        minHeight = givenMin;
    if (givenMax != 0.0f)
    {
        maxHeight = givenMax;
        stretchHeight = 0;
    }
}

void GUIScrollStack::ScrollPlaceVertically(float y, float height)
{
    const float ah = needsHorizontalScrollbar ? height - HorizontalBarRoom() : height;
    if (allowVerticalScroll && ah < calcMinHeight)
    {
        if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
        {
            // The vertical bar narrows the content, which may grow taller.
            clientWidth = std::max(rect.width - VerticalBarRoom(), calcMinWidth);
            const float width = rect.width;
            // The bar's width is already taken off and needsVerticalScrollbar is false here, so it
            // is not subtracted twice. As clientWidth is at least calcMinWidth, this call cannot
            // turn the horizontal bar on.
            ScrollPlaceHorizontally(rect.x, clientWidth);
            ScrollCalcHeight();
            rect.width = width;
        }
        const float keptMin = minHeight;
        const float keptMax = maxHeight;
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
        StackPlaceVertically(y, calcMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.height = height;
        clientHeight = calcMinHeight;
        return;
    }
    if (allowVerticalScroll)
    {
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
    }
    StackPlaceVertically(y, ah);
    rect.height = height;
    clientHeight = ah;
}

// ---------------------------------------------------------------- grid sizer

int32_t GUIGridItem::get_rows()
{
    // Guards the division below, which rounds up: 7 entries in 3 columns give 2 full rows and 1
    // for the remainder, so 3.
    if (xCount <= 0)
        return 0;
    return count / xCount + (count % xCount != 0 ? 1 : 0);
}

// Settles the button size from the style's fixed size, else from the given limits shared out over
// columns and rows, else from measured content, then multiplies back to the entry's size. A given
// width of 308 with 3 columns and gaps of 4 gives (308 - 8) / 3 = 100 a button.
void GUIGridItem::Construct(Array* contents, int32_t columns, GUIStyle* buttonStyle, Array* options)
{
    // -1 marks a size still open, as zero already means "no limit" in minWidth and its kin.
    minButtonWidth = maxButtonWidth = minButtonHeight = maxButtonHeight = -1.0f;
    GUILayoutItem::Construct(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
    count = static_cast<int32_t>(ArrayLength(contents));
    xCount = columns;
    ItemApplyStyleSettings(buttonStyle);
    ItemApplyHints(options);
    // A column count below one lays out nothing: negative counts would give
    // negative spacings and sizes and lay neighbours over each other.
    if (xCount <= 0 || count == 0)
        return;
    RectOffset* margin = buttonStyle->get_margin();
    const float hs = static_cast<float>(std::max(margin->get_left(), margin->get_right()) * (xCount - 1));
    const float vs = static_cast<float>(std::max(margin->get_top(), margin->get_bottom()) * (get_rows() - 1));
    const float rows = static_cast<float>(get_rows());
    const float columnsF = static_cast<float>(xCount);
    if (buttonStyle->get_fixedWidth() != 0.0f)
        minButtonWidth = maxButtonWidth = buttonStyle->get_fixedWidth();
    if (buttonStyle->get_fixedHeight() != 0.0f)
        minButtonHeight = maxButtonHeight = buttonStyle->get_fixedHeight();
    if (minButtonWidth == -1.0f)
    {
        if (minWidth != 0.0f)
            minButtonWidth = (minWidth - hs) / columnsF;
        if (maxWidth != 0.0f)
            maxButtonWidth = (maxWidth - hs) / columnsF;
    }
    if (minButtonHeight == -1.0f)
    {
        if (minHeight != 0.0f)
            minButtonHeight = (minHeight - vs) / rows;
        if (maxHeight != 0.0f)
            maxButtonHeight = (maxHeight - vs) / rows;
    }
    if (minButtonWidth == -1.0f || maxButtonWidth == -1.0f || minButtonHeight == -1.0f || maxButtonHeight == -1.0f)
    {
        float cw = 0.0f;
        float ch = 0.0f;
        for (size_t i = 0; i < ArrayLength(contents); ++i)
        {
            const Vector2 size = buttonStyle->CalcSize(static_cast<GUIContent*>(ArrayGetObject(contents, i)));
            cw = std::max(cw, size.x);
            ch = std::max(ch, size.y);
        }
        // The measured width is held inside a limit already derived: content 80 wide under a
        // maximum of 60 gives a minimum of 60.
        if (minButtonWidth == -1.0f)
            minButtonWidth = maxButtonWidth != -1.0f ? std::min(cw, maxButtonWidth) : cw;
        if (maxButtonWidth == -1.0f)
            maxButtonWidth = minButtonWidth != -1.0f ? std::max(cw, minButtonWidth) : cw;
        if (minButtonHeight == -1.0f)
            minButtonHeight = maxButtonHeight != -1.0f ? std::min(ch, maxButtonHeight) : ch;
        if (maxButtonHeight == -1.0f)
        {
            // The entry's own maximum, not the content's height.
            if (minButtonHeight != -1.0f)
                maxHeight = std::max(maxHeight, minButtonHeight);
            // With one row, a given minimum of 100 and content 120 high, maxHeight goes from 0 to
            // 100 and so does the button's maximum.
            maxButtonHeight = maxHeight;
        }
    }
    minWidth = minButtonWidth * columnsF + hs;
    maxWidth = maxButtonWidth * columnsF + hs;
    minHeight = minButtonHeight * rows + vs;
    maxHeight = maxButtonHeight * rows + vs;
}

Rect GUIGridItem::GetRect(Array* contents, int32_t columns, GUIStyle* style, Array* options)
{
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    const int32_t type = current->get_type();
    if (type == static_cast<int32_t>(EventType::Used))
        return dummyRect;
    GUILayoutStack* group = GUILayoutUtility::Current()->topLevel;
    if (type == static_cast<int32_t>(EventType::Layout))
    {
        auto* item = NewOf<GUIGridItem>();
        item->Construct(contents, columns, style, options);
        group->Add(item);
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // GetNext steps through the stored entries, so a grid must be asked for at the same point as
    // in the layout event.
    return group->GetNext()->rect;
}

// ---------------------------------------------------------------- word-wrap sizer

void GUIWrappedTextItem::Construct(GUIStyle* style, GUIContent* source, Array* options)
{
    GUILayoutItem::Construct(0.0f, 0.0f, 0.0f, 0.0f, style);
    // Measuring happens later, during the layout, so the entry keeps a content object of its own.
    content = NewOf<GUIContent>();
    content->ConstructCopy(source);
    ItemApplyHints(options);
    // WrappedCalcHeight overwrites minHeight and maxHeight; the hints are kept apart so that it
    // can run again for another width.
    forcedMinHeight = minHeight;
    forcedMaxHeight = maxHeight;
}

void GUIWrappedTextItem::WrappedCalcWidth()
{
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float measuredMin = 0.0f;
    float measuredMax = 0.0f;
    m_Style->CalcMinMaxWidth(content, &measuredMin, &measuredMax);
    if (minWidth == 0.0f)
        minWidth = measuredMin;
    if (maxWidth == 0.0f)
        maxWidth = measuredMax;
}

// Must follow the horizontal placement, since the line breaks depend on rect.width. A hinted
// minimum of 40 and text 60 high give minHeight 40 and maxHeight 60.
void GUIWrappedTextItem::WrappedCalcHeight()
{
    if (forcedMinHeight != 0.0f && forcedMaxHeight != 0.0f)
        return;
    const float h = m_Style->CalcHeight(content, rect.width);
    minHeight = forcedMinHeight != 0.0f ? forcedMinHeight : h;
    maxHeight = forcedMaxHeight != 0.0f ? forcedMaxHeight : h;
}
}
