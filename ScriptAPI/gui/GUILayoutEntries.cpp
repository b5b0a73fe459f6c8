/*
 * Measures and places the entries of the automatic layout. Measuring goes up the tree: a group
 * first has its children calculate their sizes, then combines them into its own minimum, maximum
 * and stretch. Placing goes down: a group takes a position and length and divides them among its
 * children. An axis has to be measured before it is placed, since placing reads the stored child
 * sums and stretch count. The entry points of GUILayoutItem pick the plain, text, group or scroll
 * form by the object's class. Style settings come first and options are applied over them.
 */
#include "ScriptAPI/gui/GUILayoutEntries.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/gui/GUILayoutUtility.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr const char* kObjectList = "System.Collections.Generic.List`1<System.Object>";

[[noreturn]] void RaiseInvalidCast()
{
    RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
}

[[noreturn]] void RaiseNull()
{
    RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

Class* SingleClass()
{
    static Class* klass = ClassFromFullName("System.Single");
    return klass;
}

Class* Int32Class()
{
    static Class* klass = ClassFromFullName("System.Int32");
    return klass;
}

// Compares the exact class, so a derived class does not count as its base. Each T keeps its own
// looked-up class.
template<class T>
bool Is(const covane::Object* object)
{
    static Class* klass = ClassFromFullName(T::kScriptTypeName);
    return ObjectGetClass(const_cast<covane::Object*>(object)) == klass;
}

// Groups are the stack and the scroll stack; everything else is a leaf.
bool IsGroup(const covane::Object* object)
{
    // Both classes are named because Is does not see a scroll stack as a stack.
    return Is<GUILayoutStack>(object) || Is<GUIScrollStack>(object);
}

GUILayoutOption* OptionAt(Array* options, size_t i)
{
    return static_cast<GUILayoutOption*>(ArrayGetObject(options, i));
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float Lerp(float a, float b, float t)
{
    // The factor is held to 0..1, so the result stays between a and b.
    return a + (b - a) * Clamp(t, 0.0f, 1.0f);
}

// Halves go to the even neighbour, as the placement wants.
float Nearest(float v)
{
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(v);
}

// The two directions a group measures and places in, so that the width and
// height forms of each algorithm are one code path.
struct Axis
{
    // True selects widths, left and right; false selects heights, top and bottom.
    bool horizontal;

    // The size accessors return references, so the algorithms below both read and write the fields
    // through them.
    float& Min(GUILayoutItem* e) const { return horizontal ? e->minWidth : e->minHeight; }
    float& Max(GUILayoutItem* e) const { return horizontal ? e->maxWidth : e->maxHeight; }
    int32_t& Stretch(GUILayoutItem* e) const { return horizontal ? e->stretchWidth : e->stretchHeight; }
    float& ChildMin(GUILayoutStack* g) const { return horizontal ? g->childMinWidth : g->childMinHeight; }
    float& ChildMax(GUILayoutStack* g) const { return horizontal ? g->childMaxWidth : g->childMaxHeight; }
    int32_t& StretchCount(GUILayoutStack* g) const { return horizontal ? g->stretchableCountX : g->stretchableCountY; }
    bool PadEdges(GUILayoutStack* g) const { return horizontal ? g->padHorizontalEdges : g->padVerticalEdges; }
    int32_t Near(RectOffset* m) const { return horizontal ? m->get_left() : m->get_top(); }
    int32_t Far(RectOffset* m) const { return horizontal ? m->get_right() : m->get_bottom(); }
    void SetEdges(RectOffset* m, int32_t nearEdge, int32_t farEdge) const
    {
        if (horizontal)
        {
            m->set_left(nearEdge);
            m->set_right(farEdge);
        }
        else
        {
            m->set_top(nearEdge);
            m->set_bottom(farEdge);
        }
    }
    float Fixed(GUIStyle* s) const { return horizontal ? s->get_fixedWidth() : s->get_fixedHeight(); }
    bool StyleStretches(GUIStyle* s) const { return horizontal ? s->get_stretchWidth() : s->get_stretchHeight(); }
    void Calc(GUILayoutItem* e) const { horizontal ? e->CalcWidth() : e->CalcHeight(); }
    void Place(GUILayoutItem* e, float at, float length) const
    {
        horizontal ? e->PlaceHorizontally(at, length) : e->PlaceVertically(at, length);
    }
};

// The outer margins a measurement found, near meaning left or top and far meaning right or bottom.
struct Edges
{
    int32_t nearEdge = 0;
    int32_t farEdge = 0;
};

// Children spanning the group across `axis`: the smallest outer margins move
// out to the group's edges. Child margins count in width only.
Edges MeasureAcross(GUILayoutStack* g, const Axis& axis)
{
    Edges edges;
    bool first = true;
    const bool countMargins = axis.horizontal;
    for (int32_t i = 0; i < g->Count(); ++i)
    {
        GUILayoutItem* c = g->At(i);
        // The child has to be calculated first, because the sizes read below may be set by this
        // call.
        axis.Calc(c);
        RectOffset* m = c->get_margin();
        // A space has no say in margins or in the size across the group, but its stretch is still
        // counted.
        if (!c->IsSpace())
        {
            const int32_t n = axis.Near(m);
            const int32_t f = axis.Far(m);
            // The first real child sets the edges, since starting from the initial 0 would keep
            // the minimum at 0 for positive margins.
            edges.nearEdge = first ? n : std::min(n, edges.nearEdge);
            edges.farEdge = first ? f : std::min(f, edges.farEdge);
            first = false;
            const float room = countMargins ? static_cast<float>(n + f) : 0.0f;
            axis.ChildMin(g) = std::max(axis.Min(c) + room, axis.ChildMin(g));
            axis.ChildMax(g) = std::max(axis.Max(c) + room, axis.ChildMax(g));
        }
        axis.StretchCount(g) += axis.Stretch(c);
    }
    if (countMargins)
    {
        // The moved margins were counted in each child's room and come off again. Widths 50 and 60
        // with margins 4/4 and 10/2 give edges 4 and 2, a largest room of 72, and a child minimum
        // of 66.
        const float moved = static_cast<float>(edges.nearEdge + edges.farEdge);
        axis.ChildMin(g) -= moved;
        axis.ChildMax(g) -= moved;
    }
    return edges;
}

// Children stacked along `axis`: neighbouring margins collapse to the larger
// one, across spaces too; a space adds only its own sizes.
Edges MeasureAlong(GUILayoutStack* g, const Axis& axis)
{
    Edges edges;
    int32_t previousFar = 0;
    bool first = true;
    for (int32_t i = 0; i < g->Count(); ++i)
    {
        GUILayoutItem* c = g->At(i);
        axis.Calc(c);
        RectOffset* m = c->get_margin();
        // The near edge comes from the first entry even if it is a space, whereas the far edge
        // comes from the last entry that is not one.
        if (i == 0)
            edges.nearEdge = axis.Near(m);
        if (!c->IsSpace())
        {
            // The first child's near margin is left out, as it is reported through the edges.
            // Later a far margin of 4 meeting a near margin of 6 adds 6, not 10. A space leaves
            // previousFar alone, which is how margins collapse across it.
            const float gap = first ? 0.0f : static_cast<float>(std::max(previousFar, axis.Near(m)));
            first = false;
            axis.ChildMin(g) += axis.Min(c) + g->spacing + gap;
            axis.ChildMax(g) += axis.Max(c) + g->spacing + gap;
            previousFar = axis.Far(m);
        }
        else
        {
            axis.ChildMin(g) += axis.Min(c);
            axis.ChildMax(g) += axis.Max(c);
        }
        axis.StretchCount(g) += axis.Stretch(c);
    }
    // Spacing was added once per real child but is needed only between them. Three children with
    // spacing 5 added 15, and 10 remains.
    axis.ChildMin(g) -= g->spacing;
    axis.ChildMax(g) -= g->spacing;
    edges.farEdge = previousFar;
    return edges;
}

void Measure(GUILayoutStack* g, const Axis& axis)
{
    GUIStyle* style = g->m_Style;
    RectOffset* padding = style->get_padding();
    // An empty group is as large as its padding. It returns before the child sums are reset or the
    // fixed size is looked at.
    if (g->Count() == 0)
    {
        const float pad = static_cast<float>(axis.Near(padding) + axis.Far(padding));
        axis.Min(g) = axis.Max(g) = pad;
        return;
    }
    // The sums are stored in the group and would otherwise build on the last measurement.
    axis.ChildMin(g) = axis.ChildMax(g) = 0.0f;
    axis.StretchCount(g) = 0;
    // A vertical group stacks its children in height and lets them span its width; a horizontal
    // one does the reverse.
    const bool stacksAlong = g->isVertical != axis.horizontal;
    const Edges edges = stacksAlong ? MeasureAlong(g, axis) : MeasureAcross(g, axis);
    float padNear = 0.0f;
    float padFar = 0.0f;
    // A styled group keeps the children's outer margins inside, where the larger of padding and
    // margin wins: padding 4 and margin 6 give 6. A plain group without the pad flag takes them
    // over as its own margin instead, for its parent to handle.
    if (style != GUIStyle::get_none() || axis.PadEdges(g))
    {
        padNear = static_cast<float>(std::max(axis.Near(padding), edges.nearEdge));
        padFar = static_cast<float>(std::max(axis.Far(padding), edges.farEdge));
    }
    else
        axis.SetEdges(g->m_Margin, edges.nearEdge, edges.farEdge);
    // A minimum already set, by an option for instance, can grow to fit the children but does not
    // shrink.
    axis.Min(g) = std::max(axis.Min(g), axis.ChildMin(g) + padNear + padFar);
    // A maximum of 0 means that none was given. The group then takes the children's maximum and
    // their stretch. Any other maximum stops it from stretching.
    if (axis.Max(g) == 0.0f)
    {
        axis.Stretch(g) += axis.StretchCount(g) + (axis.StyleStretches(style) ? 1 : 0);
        axis.Max(g) = axis.ChildMax(g) + padNear + padFar;
    }
    else
        axis.Stretch(g) = 0;
    axis.Max(g) = std::max(axis.Max(g), axis.Min(g));
    // The style's fixed size is applied last, so it overrides both the children and the options.
    const float fixedSize = axis.Fixed(style);
    if (fixedSize != 0.0f)
    {
        axis.Min(g) = axis.Max(g) = fixedSize;
        axis.Stretch(g) = 0;
    }
}

// A stretching child takes the whole length. Others are held to their own limits: with length 200,
// minimum 50 and maximum 100 the child gets 100.
void PlaceChild(GUILayoutItem* c, const Axis& axis, float at, float length)
{
    axis.Place(c, at, axis.Stretch(c) != 0 ? length : Clamp(length, axis.Min(c), axis.Max(c)));
}

// Every child spans the group across `axis`.
void PlaceAcross(GUILayoutStack* g, const Axis& axis, float at, float length)
{
    GUIStyle* style = g->m_Style;
    if (style != GUIStyle::get_none())
    {
        RectOffset* padding = style->get_padding();
        for (int32_t i = 0; i < g->Count(); ++i)
        {
            GUILayoutItem* c = g->At(i);
            RectOffset* m = c->get_margin();
            // Margin and padding overlap instead of adding up. With length 100, margins 4/4 and
            // padding 10/2 the child starts at 10 and has 100 - 4 - 10 = 86 left.
            const float lead = static_cast<float>(std::max(axis.Near(m), axis.Near(padding)));
            const float childLength = length - static_cast<float>(std::max(axis.Far(m), axis.Far(padding))) - lead;
            PlaceChild(c, axis, at + lead, childLength);
        }
        return;
    }
    // Undo the margins that the measurement moved out to the group's edges.
    const float base = at - static_cast<float>(axis.Near(g->m_Margin));
    // A group at 10 with length 100 and margins 4/4 gives base 6 and room 108. A child with
    // margins 10/4 then starts at 16 with length 94 and ends at 110, the group's far edge.
    const float room = length + static_cast<float>(axis.Near(g->m_Margin) + axis.Far(g->m_Margin));
    for (int32_t i = 0; i < g->Count(); ++i)
    {
        GUILayoutItem* c = g->At(i);
        RectOffset* m = c->get_margin();
        PlaceChild(c, axis, base + static_cast<float>(axis.Near(m)),
            room - static_cast<float>(axis.Near(m) + axis.Far(m)));
    }
}

// Children side by side along `axis`, between their minimum and maximum
// sizes, the extra shared by stretch.
void PlaceAlong(GUILayoutStack* g, const Axis& axis, float at, float length)
{
    const int32_t count = g->Count();
    if (g->m_Style != GUIStyle::get_none())
    {
        RectOffset* padding = g->m_Style->get_padding();
        int32_t lead = axis.Near(padding);
        int32_t trail = axis.Far(padding);
        if (count > 0)
        {
            // Only the outermost entries touch the padding, so only their outer margins are
            // compared with it.
            lead = std::max(lead, axis.Near(g->At(0)->get_margin()));
            trail = std::max(trail, axis.Far(g->At(count - 1)->get_margin()));
        }
        at += static_cast<float>(lead);
        length -= static_cast<float>(trail + lead);
    }
    // The spacing comes off again here although the children's sizes already
    // hold it: groups with spacing have always been laid out so.
    const float available = length - g->spacing * static_cast<float>(count - 1);
    const float childMin = axis.ChildMin(g);
    const float childMax = axis.ChildMax(g);
    // Stays 0 when the minimum and maximum sums are equal, which also avoids a division by zero
    // below.
    float t = 0.0f;
    // The same fraction moves all children from minimum towards maximum. With sums of 100 and 200
    // and 150 available, t is 0.5.
    if (childMin != childMax)
        t = Clamp((available - childMin) / (childMax - childMin), 0.0f, 1.0f);
    float extra = 0.0f;
    // Space beyond the maximum sum is divided by stretch units, not by children. With 260
    // available, a maximum of 200 and a count of 2, one unit is worth 30.
    if (available > childMax && axis.StretchCount(g) > 0)
        extra = (available - childMax) / static_cast<float>(axis.StretchCount(g));
    int32_t previousFar = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutItem* c = g->At(i);
        float size = Lerp(axis.Min(c), axis.Max(c), t);
        if (!c->IsSpace())
        {
            RectOffset* m = c->get_margin();
            // The first child's near margin has already been dealt with at the group's edge, so it
            // adds no gap here.
            const int32_t gap = first ? 0 : axis.Near(m);
            first = false;
            at += static_cast<float>(std::max(gap, previousFar));
            previousFar = axis.Far(m);
        }
        size += extra * static_cast<float>(axis.Stretch(c));
        // Only the placed values are rounded. The running position keeps its fraction, so rounding
        // errors do not add up: three sizes of 33.33 start at 0, 33 and 67.
        axis.Place(c, Nearest(at), Nearest(size));
        at += size + g->spacing;
    }
}

std::string Format(float v)
{
    char buffer[32];
    // Prints up to six significant digits without trailing zeros, so 10.0 appears as 10.
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(v));
    return buffer;
}

std::string Indentation()
{
    // A negative indent is raised to 0, because converted to size_t it would ask for a huge
    // string.
    return std::string(static_cast<size_t>(std::max(GUILayoutItem::indent, 0)), ' ');
}
}

// ---------------------------------------------------------------- options

void GUILayoutOption::Construct(int32_t kind, covane::Object* boxed)
{
    type = kind;
    value = boxed;
}

GUILayoutOption* GUILayoutOption::New(int32_t kind, covane::Object* boxed)
{
    auto* option = NewOf<GUILayoutOption>();
    option->Construct(kind, boxed);
    return option;
}

// Boxes the number as System.Single, the only class that FloatValue accepts.
GUILayoutOption* GUILayoutOption::NewFloat(int32_t kind, float v)
{
    return New(kind, BoxValue(SingleClass(), &v));
}

GUILayoutOption* GUILayoutOption::NewInt(int32_t kind, int32_t v)
{
    return New(kind, BoxValue(Int32Class(), &v));
}

// Reads the boxed number without converting it. A missing value raises a null reference, and a
// boxed integer raises an invalid cast.
float GUILayoutOption::FloatValue() const
{
    if (value == nullptr)
        RaiseNull();
    if (ObjectGetClass(value) != SingleClass())
        RaiseInvalidCast();
    return *static_cast<float*>(UnboxValue(value));
}

int32_t GUILayoutOption::IntValue() const
{
    if (value == nullptr)
        RaiseNull();
    if (ObjectGetClass(value) != Int32Class())
        RaiseInvalidCast();
    return *static_cast<int32_t*>(UnboxValue(value));
}

// ---------------------------------------------------------------- entries

Rect GUILayoutItem::dummyRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
// Shared by nested ToString calls: a group raises it around its children and lowers it again.
int32_t GUILayoutItem::indent = 0;

void GUILayoutItem::Construct(float minW, float maxW, float minH, float maxH, GUIStyle* style)
{
    rect = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    minWidth = minW;
    maxWidth = maxW;
    minHeight = minH;
    maxHeight = maxH;
    // A null style becomes the none style here, while ConstructWithOptions passes its style on
    // unchanged.
    set_style(style != nullptr ? style : GUIStyle::get_none());
}

void GUILayoutItem::ConstructWithOptions(float minW, float maxW, float minH, float maxH, GUIStyle* style,
    Array* options)
{
    rect = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    minWidth = minW;
    maxWidth = maxW;
    minHeight = minH;
    maxHeight = maxH;
    // The style has to come before the options, because it writes both stretch values and would
    // wipe out an option such as ExpandWidth.
    set_style(style);
    ApplyHints(options);
}

GUILayoutItem* GUILayoutItem::New(float minW, float maxW, float minH, float maxH, GUIStyle* style, Array* options)
{
    auto* item = NewOf<GUILayoutItem>();
    item->ConstructWithOptions(minW, maxW, minH, maxH, style, options);
    return item;
}

void GUILayoutItem::set_style(GUIStyle* value)
{
    m_Style = value;
    ApplyStyleSettings(value);
}

// Spaces are recognised by the identity of the shared space style. The null test keeps an entry
// without a style from matching while that shared style is still unset.
bool GUILayoutItem::IsSpace()
{
    return m_Style == GUILayoutUtility::s_SpaceStyle && m_Style != nullptr;
}

RectOffset* GUILayoutItem::get_margin()
{
    // A group answers with its own margin, which measuring may have changed, and a plain entry
    // with its style's.
    if (IsGroup(this))
        return static_cast<GUILayoutStack*>(this)->StackMargin();
    return m_Style->get_margin();
}

// Chooses the form by class instead of a virtual call. A plain entry matches no branch and keeps
// the sizes it was built with.
void GUILayoutItem::CalcWidth()
{
    if (Is<GUIScrollStack>(this))
        static_cast<GUIScrollStack*>(this)->ScrollCalcWidth();
    else if (Is<GUILayoutStack>(this))
        static_cast<GUILayoutStack*>(this)->StackCalcWidth();
    else if (Is<GUIWrappedTextItem>(this))
        static_cast<GUIWrappedTextItem*>(this)->WrappedCalcWidth();
}

void GUILayoutItem::CalcHeight()
{
    if (Is<GUIScrollStack>(this))
        static_cast<GUIScrollStack*>(this)->ScrollCalcHeight();
    else if (Is<GUILayoutStack>(this))
        static_cast<GUILayoutStack*>(this)->StackCalcHeight();
    else if (Is<GUIWrappedTextItem>(this))
        static_cast<GUIWrappedTextItem*>(this)->WrappedCalcHeight();
}

void GUILayoutItem::PlaceHorizontally(float x, float width)
{
    if (Is<GUIScrollStack>(this))
        static_cast<GUIScrollStack*>(this)->ScrollPlaceHorizontally(x, width);
    else if (Is<GUILayoutStack>(this))
        static_cast<GUILayoutStack*>(this)->StackPlaceHorizontally(x, width);
    else
    {
        // A leaf has nothing below it, so placing only stores the result.
        rect.x = x;
        rect.width = width;
    }
}

void GUILayoutItem::PlaceVertically(float y, float height)
{
    // The scroll test must stay first, since IsGroup is true for scroll stacks as well.
    if (Is<GUIScrollStack>(this))
        static_cast<GUIScrollStack*>(this)->ScrollPlaceVertically(y, height);
    else if (IsGroup(this))
        static_cast<GUILayoutStack*>(this)->StackPlaceVertically(y, height);
    else
    {
        rect.y = y;
        rect.height = height;
    }
}

void GUILayoutItem::ApplyStyleSettings(GUIStyle* style)
{
    if (IsGroup(this))
        static_cast<GUILayoutStack*>(this)->StackApplyStyleSettings(style);
    else
        ItemApplyStyleSettings(style);
}

// A group's form runs the plain handling itself and then adds the options that only groups know.
void GUILayoutItem::ApplyHints(Array* options)
{
    if (IsGroup(this))
        static_cast<GUILayoutStack*>(this)->StackApplyHints(options);
    else
        ItemApplyHints(options);
}

void GUILayoutItem::ItemApplyStyleSettings(GUIStyle* style)
{
    if (style == nullptr)
        RaiseNull();
    // A fixed size in the style rules out stretching on that axis, even if the style asks for it.
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

void GUILayoutItem::ItemApplyHints(Array* options)
{
    if (options == nullptr)
        return;
    // Options apply in array order, so a later one overrides an earlier one on the same field.
    // ExpandWidth after Width makes a fixed entry stretch again.
    for (size_t i = 0; i < ArrayLength(options); ++i)
    {
        GUILayoutOption* option = OptionAt(options, i);
        if (option == nullptr)
            RaiseNull();
        switch (option->type)
        {
            case GUILayoutOption::kFixedWidth:
                minWidth = maxWidth = option->FloatValue();
                stretchWidth = 0;
                break;
            case GUILayoutOption::kFixedHeight:
                minHeight = maxHeight = option->FloatValue();
                stretchHeight = 0;
                break;
            case GUILayoutOption::kMinWidth:
                minWidth = option->FloatValue();
                // The limit given last wins and pulls the other along: a minimum of 80 over a
                // maximum of 50 makes both 80.
                if (maxWidth < minWidth)
                    maxWidth = minWidth;
                break;
            case GUILayoutOption::kMaxWidth:
                maxWidth = option->FloatValue();
                // The reverse case: a maximum of 50 under a minimum of 80 lowers the minimum to
                // 50. A maximum also ends stretching, unlike a minimum.
                if (minWidth > maxWidth)
                    minWidth = maxWidth;
                stretchWidth = 0;
                break;
            case GUILayoutOption::kMinHeight:
                minHeight = option->FloatValue();
                if (maxHeight < minHeight)
                    maxHeight = minHeight;
                break;
            case GUILayoutOption::kMaxHeight:
                maxHeight = option->FloatValue();
                if (minHeight > maxHeight)
                    minHeight = maxHeight;
                stretchHeight = 0;
                break;
            case GUILayoutOption::kStretchWidth:
                stretchWidth = option->IntValue();
                break;
            case GUILayoutOption::kStretchHeight:
                stretchHeight = option->IntValue();
                break;
            // Other kinds pass silently. Spacing is one of them and is picked up by
            // StackApplyHints.
            default:
                break;
        }
    }
    // A maximum of 0 is left alone, as Measure reads it as not given.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

String* GUILayoutItem::ToString()
{
    if (IsGroup(this))
        return static_cast<GUILayoutStack*>(this)->StackToString();
    const std::string styleName = m_Style != nullptr ? StringToUTF8(m_Style->get_name()) : "NULL";
    // Prints left, right, top and bottom, followed by the minimum and maximum per axis. A plus
    // sign marks an axis that stretches.
    const std::string text = Indentation() + styleName + " " + std::string(ObjectGetClass(this)->name) + " (" +
        Format(rect.x) + "," + Format(rect.x + rect.width) + "|" + Format(rect.y) + "," +
        Format(rect.y + rect.height) + ")   -   W: " + Format(minWidth) + "-" + Format(maxWidth) +
        (stretchWidth != 0 ? "+" : "") + ", H: " + Format(minHeight) + "-" + Format(maxHeight) +
        (stretchHeight != 0 ? "+" : "");
    return StringNew(text.c_str());
}

// ---------------------------------------------------------------- groups

void GUILayoutStack::Construct()
{
    entries = ListNew(ClassFromFullName(kObjectList));
    isVertical = true;
    resetCoords = false;
    spacing = 0.0f;
    isWindow = false;
    windowID = -1;
    cursor = 0;
    stretchableCountX = stretchableCountY = 100;
    padHorizontalEdges = padVerticalEdges = false;
    childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100.0f;
    // The margin object must exist before the base Construct below, which sets the style and so
    // copies the style's margins into it.
    m_Margin = NewOf<RectOffset>();
    m_Margin->Construct();
    GUILayoutItem::Construct(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
}

GUILayoutStack* GUILayoutStack::New()
{
    auto* g = NewOf<GUILayoutStack>();
    g->Construct();
    return g;
}

int32_t GUILayoutStack::Count()
{
    return entries->_size;
}

GUILayoutItem* GUILayoutStack::At(int32_t index)
{
    return *static_cast<GUILayoutItem**>(ListElementAddress(entries, index));
}

void GUILayoutStack::Add(GUILayoutItem* e)
{
    ListAdd(entries, &e);
}

// Hands out the entries in the order they were added, one per call. Callers must therefore ask for
// them in that same order.
GUILayoutItem* GUILayoutStack::GetNext()
{
    if (cursor < Count())
        return At(cursor++);
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNull();
    // Raised when more entries are requested than the group holds. With two entries the third
    // request reports control 2 in a group with only 2, and the cursor stays where it is.
    const std::string text = "Getting control " + std::to_string(cursor) + "'s position in a group with only " +
        std::to_string(Count()) + " controls when doing " + std::to_string(current->get_rawType()) +
        "\nAborting";
    static Class* argument = ClassFromFullName("System.ArgumentException");
    Raise(ExceptionNew(argument, text.c_str()));
}

void GUILayoutStack::StackApplyStyleSettings(GUIStyle* style)
{
    // Comes first because it raises on a null style, before the margin is read below.
    ItemApplyStyleSettings(style);
    RectOffset* source = style->get_margin();
    // The numbers are copied instead of sharing the style's margin object. Measure overwrites
    // m_Margin for plain groups, and with a shared object that would change the style itself.
    m_Margin->set_left(source->get_left());
    m_Margin->set_right(source->get_right());
    m_Margin->set_top(source->get_top());
    m_Margin->set_bottom(source->get_bottom());
}

void GUILayoutStack::StackApplyHints(Array* options)
{
    if (options == nullptr)
        return;
    // This pass raises on a null option, so the loop below can use the entries without testing
    // them again.
    ItemApplyHints(options);
    for (size_t i = 0; i < ArrayLength(options); ++i)
    {
        GUILayoutOption* option = OptionAt(options, i);
        switch (option->type)
        {
            case GUILayoutOption::kFixedWidth:
            case GUILayoutOption::kMinWidth:
            case GUILayoutOption::kMaxWidth:
                padVerticalEdges = true;
                break;
            case GUILayoutOption::kFixedHeight:
            case GUILayoutOption::kMinHeight:
            case GUILayoutOption::kMaxHeight:
                padHorizontalEdges = true;
                break;
            case GUILayoutOption::kSpacing:
                // Spacing is read as an integer option, so a boxed float raises here.
                spacing = static_cast<float>(option->IntValue());
                break;
            default:
                break;
        }
    }
}

void GUILayoutStack::StackCalcWidth()
{
    Measure(this, Axis{true});
}

void GUILayoutStack::StackCalcHeight()
{
    Measure(this, Axis{false});
}

void GUILayoutStack::StackPlaceHorizontally(float x, float width)
{
    // The group's own rectangle keeps the position given by its parent, even if resetCoords makes
    // the children start from 0.
    rect.x = x;
    rect.width = width;
    PlaceAxis(x, width, true);
}

void GUILayoutStack::StackPlaceVertically(float y, float height)
{
    rect.y = y;
    rect.height = height;
    if (Count() == 0)
        return;
    PlaceAxis(y, height, false);
}

void GUILayoutStack::PlaceAxis(float at, float length, bool horizontal)
{
    // Areas and scroll views set this flag because their contents are drawn in a coordinate system
    // of their own.
    if (resetCoords)
        at = 0.0f;
    const Axis axis{horizontal};
    // A vertical group placed horizontally, or a horizontal one placed vertically, lets its
    // children span it. The other two cases lay them out one after another. This has to agree with
    // the choice made in Measure.
    if (isVertical == horizontal)
        PlaceAcross(this, axis, at, length);
    else
        PlaceAlong(this, axis, at, length);
}

String* GUILayoutStack::StackToString()
{
    const std::string head = Indentation() + (m_Style != nullptr ? StringToUTF8(m_Style->get_name()) : "NULL") +
        " " + std::string(ObjectGetClass(this)->name) + " (" + Format(rect.x) + "," + Format(rect.x + rect.width) +
        "|" + Format(rect.y) + "," + Format(rect.y + rect.height) + ")   -   W: " + Format(minWidth) + "-" +
        Format(maxWidth) + (stretchWidth != 0 ? "+" : "") + ", H: " + Format(minHeight) + "-" + Format(maxHeight) +
        (stretchHeight != 0 ? "+" : "");
    std::string text = head + " Margins: " + Format(childMinHeight) + " {\n";
    // The children read the raised indent while they print themselves, so deeper groups move in by
    // four more. It is lowered again before the closing brace, which then lines up with the head.
    indent += 4;
    for (int32_t i = 0; i < Count(); ++i)
        text += StringToUTF8(At(i)->ToString()) + "\n";
    indent -= 4;
    text += Indentation() + "}";
    return StringNew(text.c_str());
}
}
