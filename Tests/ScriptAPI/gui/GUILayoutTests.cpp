// The automatic layout: entries and options, groups, the two passes through
// the probe's OnGUI, the sizers and the layout controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/rendering/Graphics.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/ScriptAPI/gui/GUITestFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace guitests
{
namespace
{
// A style with the same margin on every side and no padding or border.
GUIStyle* MarginStyle(int32_t margin)
{
    // The setters write through to the style's own margin, so the offsets need not be handed back
    // to the style.
    GUIStyle* style = GUIStyle::New();
    RectOffset* m = style->get_margin();
    m->set_left(margin);
    m->set_right(margin);
    m->set_top(margin);
    m->set_bottom(margin);
    return style;
}

// Entries and groups take their options as a script array of the option class, so the C++ list is
// copied into one, in order. The order matters because later options can override earlier ones.
Array* Options(std::initializer_list<GUILayoutOption*> options)
{
    Array* array = ArrayNew(ClassFromFullName(GUILayoutOption::kScriptTypeName), options.size());
    size_t i = 0;
    for (GUILayoutOption* option : options)
        ArraySetObject(array, i++, option);
    return array;
}

GUILayoutOption* MinWidth(float v)
{
    return GUILayoutOption::NewFloat(GUILayoutOption::kMinWidth, v);
}

GUILayoutOption* MaxWidth(float v)
{
    return GUILayoutOption::NewFloat(GUILayoutOption::kMaxWidth, v);
}

// An entry that keeps its width: stretching is switched off as a fixed
// width option would.
GUILayoutItem* Fixed(float width, GUIStyle* style)
{
    // Minimum and maximum are equal in both directions, 10 high, so an entry's size in the
    // expectations comes straight from its width argument. The stretch is cleared after
    // construction because the constructor sets it from the style and the options.
    GUILayoutItem* item = GUILayoutItem::New(width, width, 10.0f, 10.0f, style, nullptr);
    item->stretchWidth = 0;
    return item;
}

// The space style marks the entry as a gap. A row then adds its width to the distance between its
// neighbours without giving it margins of its own.
GUILayoutItem* Space(float width)
{
    return GUILayoutItem::New(width, width, 0.0f, 0.0f, GUILayoutUtility::get_spaceStyle(), nullptr);
}

// Builds a group by hand, outside any OnGUI pass, so its measuring and placing can be tested
// without events.
GUILayoutStack* Row(std::initializer_list<GUILayoutItem*> children)
{
    GUILayoutStack* g = GUILayoutStack::New();
    g->isVertical = false;
    for (GUILayoutItem* child : children)
        g->Add(child);
    return g;
}

// The order is fixed: widths are measured, then placed, and only then are heights measured, since
// a height can depend on the width an entry got. The group receives its own maximum height, so no
// extra height is shared out.
void LayOut(GUILayoutStack* g, float width)
{
    g->CalcWidth();
    g->PlaceHorizontally(0.0f, width);
    g->CalcHeight();
    g->PlaceVertically(0.0f, g->maxHeight);
}

// Compares exactly, without a tolerance. The expected values are whole numbers or fractions such
// as 0.25 that a float holds exactly.
bool SameRect(Rect a, Rect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Show(Rect r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
        std::to_string(r.height);
}
}

// ---------------------------------------------------------------- entries and options

TEST_F(GUITest, EntryOptionsOverrideTheStyleInOrderAndRaiseOnAWrongBoxedType)
{
    // A fixed width in the style wins over its stretch flag: the entry ends with a stretch of 0
    // although the flag was set.
    GUIStyle* stretching = GUIStyle::New();
    stretching->set_stretchWidth(true);
    stretching->set_fixedWidth(20.0f);
    EXPECT_EQ(0, GUILayoutItem::New(0, 0, 0, 0, stretching, nullptr)->stretchWidth);

    struct Case
    {
        const char* name;
        std::vector<GUILayoutOption*> options;
        float minWidth;
        float maxWidth;
        int32_t stretchWidth;
    };
    // The base style stretches and has no fixed width, so an entry starts with a stretch of 1 and
    // the cases show which options clear it.
    GUIStyle* wide = GUIStyle::New();
    wide->set_stretchWidth(true);
    // Options apply one after the other, and the later one pulls the other limit along. Minimum 50
    // raises the maximum to 50, then maximum 30 lowers both to 30; in the opposite order both end
    // at 50. A maximum also clears the stretch, while a minimum alone leaves it at 1.
    const Case cases[] = {
        {"min 50 then max 30", {MinWidth(50), MaxWidth(30)}, 30, 30, 0},
        {"max 30 then min 50", {MaxWidth(30), MinWidth(50)}, 50, 50, 0},
        {"min 80 without a maximum", {MinWidth(80)}, 80, 80, 1},
        {"expand false after a stretching style", {GUILayout::ExpandWidth(false)}, 0, 0, 0},
        {"an unknown kind is ignored", {GUILayoutOption::NewFloat(9, 5.0f)}, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        Array* options = ArrayNew(ClassFromFullName(GUILayoutOption::kScriptTypeName), c.options.size());
        for (size_t i = 0; i < c.options.size(); ++i)
            ArraySetObject(options, i, c.options[i]);
        GUILayoutItem* item = GUILayoutItem::New(0, 0, 0, 0, wide, options);
        EXPECT_EQ(c.minWidth, item->minWidth) << c.name;
        EXPECT_EQ(c.maxWidth, item->maxWidth) << c.name;
        EXPECT_EQ(c.stretchWidth, item->stretchWidth) << c.name;
    }
    // Kind 6 is the one ExpandWidth makes and carries a boxed integer. A boxed float there must
    // raise instead of being converted.
    const Raised raised = RaisedBy([&] {
        GUILayoutItem::New(0, 0, 0, 0, wide, Options({GUILayoutOption::NewFloat(6, 1.0f)}));
    });
    EXPECT_EQ("System.InvalidCastException", raised.className);
    // New needs a style and raises on null, while Construct, called directly below, takes null and
    // falls back to the empty style.
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { GUILayoutItem::New(0, 0, 0, 0, nullptr, nullptr); }).className);
    GUILayoutItem* plain = NewOf<GUILayoutItem>();
    plain->Construct(1, 2, 3, 4, nullptr);
    EXPECT_EQ(GUIStyle::get_none(), plain->get_style());
    EXPECT_TRUE(SameRect(Rect{0, 0, 1, 1}, GUILayoutItem::dummyRect));
}

// ---------------------------------------------------------------- groups

TEST_F(GUITest, HorizontalGroupsCollapseMarginsShareTheExtraByStretchAndRoundHalvesToEven)
{
    GUIStyle* s = MarginStyle(4);
    {
        // Neighbouring margins collapse to the larger one instead of adding up: 50 + max(4, 4) +
        // 70 = 124, and the second entry starts at 54. The outer margins are not part of that
        // width but become the group's own.
        GUILayoutItem* a = Fixed(50, s);
        GUILayoutItem* b = Fixed(70, s);
        GUILayoutStack* g = Row({a, b});
        LayOut(g, 124);
        EXPECT_EQ(124.0f, g->minWidth);
        EXPECT_EQ(4, g->get_margin()->get_left());
        EXPECT_EQ(4, g->get_margin()->get_right());
        EXPECT_TRUE(SameRect(Rect{0, 0, 50, 10}, a->rect)) << Show(a->rect);
        EXPECT_TRUE(SameRect(Rect{54, 0, 70, 10}, b->rect)) << Show(b->rect);
    }
    {
        // Only the second entry stretches, so it takes all that is left: 200 - 50 - 4 = 146.
        GUILayoutItem* b = Fixed(70, s);
        b->stretchWidth = 1;
        GUILayoutStack* g = Row({Fixed(50, s), b});
        LayOut(g, 200);
        EXPECT_EQ(146.0f, b->rect.width);
    }
    {
        // The extra 1000 is shared in proportion to the stretch, 1 to 10000. The entry gets 1000 /
        // 10001, about 0.1, and the space about 999.9, which rounds to 1000. This is how a
        // flexible space keeps stretching neighbours near their minimum.
        GUILayoutItem* a = Fixed(10, s);
        a->stretchWidth = 1;
        GUILayoutItem* space = Space(0);
        space->stretchWidth = 10000;
        GUILayoutStack* g = Row({a, space});
        LayOut(g, 1010);
        EXPECT_EQ(10.0f, a->rect.width);  // a tenth of a pixel, rounded away
        EXPECT_EQ(1000.0f, space->rect.width);
    }
    {
        // The entries have no margins, so the distances come from the spacing option alone: 3 x 10
        // + 2 x 5 = 40, with the entries starting at 0, 15 and 30.
        GUILayoutStack* g = Row({Fixed(10, GUIStyle::New()), Fixed(10, GUIStyle::New()), Fixed(10, GUIStyle::New())});
        g->ApplyHints(Options({GUILayoutOption::NewInt(GUILayoutOption::kSpacing, 5)}));
        LayOut(g, 40);
        EXPECT_EQ(40.0f, g->minWidth);
        // 40 given, 10 taken off again for the spacing: the children keep 10 each.
        EXPECT_EQ(15.0f, g->At(1)->rect.x);
        EXPECT_EQ(30.0f, g->At(2)->rect.x);
    }
    {
        // The space sits between two entries with margins of 4, and these still collapse across
        // it. The last entry starts at 10 + 10 + 4 = 24 and the row needs 34.
        GUILayoutItem* b = Fixed(10, s);
        GUILayoutStack* g = Row({Fixed(10, s), Space(10), b});
        LayOut(g, 34);
        EXPECT_EQ(34.0f, g->minWidth);  // the gap is 10 + max(4, 4)
        EXPECT_EQ(24.0f, b->rect.x);
    }
    {
        // A width limit given to the group itself outranks its children: with a maximum set, the
        // row does not stretch although its child does.
        GUILayoutItem* a = Fixed(10, s);
        a->stretchWidth = 1;
        GUILayoutStack* g = Row({a});
        g->ApplyHints(Options({MaxWidth(300)}));
        g->CalcWidth();
        EXPECT_EQ(0, g->stretchWidth);
        // A fixed width in the group's style replaces the measured one for both limits, here 100
        // although the child needs 500.
        GUIStyle* fixed100 = GUIStyle::New();
        fixed100->set_fixedWidth(100.0f);
        GUILayoutStack* f = Row({Fixed(500, s)});
        f->set_style(fixed100);
        f->CalcWidth();
        EXPECT_EQ(100.0f, f->minWidth);
        EXPECT_EQ(100.0f, f->maxWidth);
    }
    {
        // Widths of 0.5, 1 and 1 from 10 put the edges at 10, 10.5 and 11.5. Halves go to the even
        // neighbour, giving 10 and 12; rounding them up would give 11 and 12.
        GUILayoutItem* a = Fixed(0.5f, GUIStyle::New());
        GUILayoutItem* b = Fixed(1.0f, GUIStyle::New());
        GUILayoutItem* c = Fixed(1.0f, GUIStyle::New());
        GUILayoutStack* g = Row({a, b, c});
        g->CalcWidth();
        g->PlaceHorizontally(10.0f, 2.5f);
        EXPECT_EQ(10.0f, a->rect.x);
        EXPECT_EQ(10.0f, b->rect.x);  // 10.5
        EXPECT_EQ(12.0f, c->rect.x);  // 11.5
    }
}

TEST_F(GUITest, VerticalGroupsMoveTheSmallestMarginsOutAndEmptyGroupsMeasureTheirPadding)
{
    // The margins differ, 10 and 2, so a swap of left and right would show. With one child, the
    // smallest margins are simply that child's.
    GUIStyle* s = GUIStyle::New();
    s->get_margin()->set_left(10);
    s->get_margin()->set_right(2);
    GUILayoutItem* child = GUILayoutItem::New(80, 80, 10, 10, s, nullptr);
    GUILayoutStack* g = GUILayoutStack::New();
    g->Add(child);
    g->CalcWidth();
    EXPECT_EQ(80.0f, g->childMinWidth);
    EXPECT_EQ(10, g->get_margin()->get_left());
    EXPECT_EQ(2, g->get_margin()->get_right());
    // The child starts at the group's own 30 and not at 40, because its left margin now belongs to
    // the group and lies outside it.
    g->PlaceHorizontally(30.0f, 80.0f);
    EXPECT_EQ(30.0f, child->rect.x);
    EXPECT_EQ(80.0f, child->rect.width);

    // Groups without entries must still measure. With no padding the result is 0, and with
    // paddings of 3 and 4 both width limits are 7.
    GUILayoutStack* empty = GUILayoutStack::New();
    empty->CalcWidth();
    empty->CalcHeight();
    EXPECT_EQ(0.0f, empty->minWidth);
    EXPECT_EQ(0.0f, empty->minHeight);
    GUIStyle* padded = GUIStyle::New();
    padded->get_padding()->set_left(3);
    padded->get_padding()->set_right(4);
    GUILayoutStack* boxed = GUILayoutStack::New();
    boxed->set_style(padded);
    boxed->CalcWidth();
    EXPECT_EQ(7.0f, boxed->minWidth);
    EXPECT_EQ(7.0f, boxed->maxWidth);
}

TEST_F(GUITest, ReplayingPastTheEntriesNamesTheCursorTheCountAndTheRawType)
{
    // The group holds one entry. The first GetNext hands it out and moves the cursor to 1, so the
    // second finds nothing and raises. The message must carry the cursor, the count and the
    // event's raw number, which is 7 for a repaint.
    Raised raised;
    During(GUIEvent::kRepaint, [&] {
        GUILayoutStack* g = GUILayoutStack::New();
        g->Add(Fixed(1, GUIStyle::New()));
        g->GetNext();
        raised = RaisedBy([&] { g->GetNext(); });
    });
    Repaint();
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("control 1's")) << raised.message;
    EXPECT_NE(std::string::npos, raised.message.find("only 1 controls")) << raised.message;
    EXPECT_NE(std::string::npos, raised.message.find("doing 7")) << raised.message;
}

// ---------------------------------------------------------------- the two passes

namespace
{
// The known answer: an area with two fixed buttons pushed apart by a
// flexible space. Answers the buttons' rectangles of the last pass.
struct TwoButtons
{
    GUIStyle* style = MarginStyle(4);
    Rect first{};
    Rect second{};
    std::vector<Rect> screen;

    // Runs in the layout pass, which records the entries, and again in the repaint pass, which
    // reads them back in the same order. Both passes must therefore make the same calls. The
    // rectangles of the later pass overwrite those of the earlier one.
    void Draw()
    {
        GUILayout::BeginArea(Rect{20, 30, 300, 200});
        GUILayout::BeginHorizontal(nullptr);
        first = GUILayoutUtility::GetRectContent(GUIContent::get_none(), style,
            Options({GUILayout::Width(50), GUILayout::Height(20)}));
        GUILayout::FlexibleSpace();
        second = GUILayoutUtility::GetRectContent(GUIContent::get_none(), style,
            Options({GUILayout::Width(70), GUILayout::Height(20)}));
        GUILayout::EndHorizontal();
        // The conversion to screen positions depends on the area's clip, so it has to happen
        // before EndArea takes that clip away.
        screen = {Moved(first), Moved(second)};
        GUILayout::EndArea();
    }
    // Only the corner is converted. Clipping shifts positions and leaves sizes alone, so width and
    // height are carried over.
    static Rect Moved(Rect r)
    {
        const Vector2 at = GUIClip::Unclip(Vector2(r.x, r.y));
        return Rect{at.x, at.y, r.width, r.height};
    }
};
}

TEST_F(GUITest, AnAreaWithAFlexibleSpaceBetweenTwoButtonsPlacesThemAtItsEdges)
{
    TwoButtons known;
    Probe::Body() = [&] { known.Draw(); };
    Repaint();
    // The row's outer margins of 4 moved out of it, so the first button starts at 0 and the second
    // ends at the area's edge: 300 - 70 = 230. On screen the area's corner is added, giving 20 and
    // 250.
    EXPECT_TRUE(SameRect(Rect{0, 0, 50, 20}, known.first)) << Show(known.first);
    EXPECT_TRUE(SameRect(Rect{230, 0, 70, 20}, known.second)) << Show(known.second);
    ASSERT_EQ(2u, known.screen.size());
    EXPECT_TRUE(SameRect(Rect{20, 30, 50, 20}, known.screen[0])) << Show(known.screen[0]);
    EXPECT_TRUE(SameRect(Rect{250, 30, 70, 20}, known.screen[1])) << Show(known.screen[1]);
}

TEST_F(GUITest, AfterAControlUsesTheEventLaterControlsGetTheDummyRectangleWithoutAMismatch)
{
    std::vector<Rect> seen;
    Raised raised;
    // The body runs once for each event, so the list is cleared at its start and holds the
    // rectangles of the latest run. The exception record is overwritten in the same way.
    Probe::Body() = [&] {
        raised = RaisedBy([&] {
            seen.clear();
            GUILayout::BeginVertical(nullptr);
            seen.push_back(GUILayoutUtility::GetRectSized(40, 20, GUIStyle::New(), nullptr));
            // The event is used up between the two rectangles: the first is asked for during a
            // live mouse press, while the group and the second come after it.
            if (Event::get_current()->get_type() == GUIEvent::kMouseDown)
                Event::get_current()->Use();
            GUILayout::BeginHorizontal(nullptr);
            seen.push_back(GUILayoutUtility::GetRectSized(40, 20, GUIStyle::New(), nullptr));
            GUILayout::EndHorizontal();
            GUILayout::EndVertical();
        });
    };
    Repaint();
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(SameRect(Rect{0, 20, 40, 20}, seen[1])) << Show(seen[1]);
    // The first rectangle is still the real one. The second is the dummy, because a used event no
    // longer reads the recorded entries. Opening and closing a group in that state must not raise
    // either.
    Send(GUIEvent::kMouseDown, Vector2f(5, 5));
    EXPECT_EQ("", raised.className) << raised.message;
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(SameRect(Rect{0, 0, 40, 20}, seen[0])) << Show(seen[0]);
    EXPECT_TRUE(SameRect(GUILayoutItem::dummyRect, seen[1])) << Show(seen[1]);
    // A further repaint shows that the used event left nothing behind: the second rectangle is
    // back at 20, just below the first.
    Repaint();
    EXPECT_EQ("", raised.className) << raised.message;
    EXPECT_TRUE(SameRect(Rect{0, 20, 40, 20}, seen[1])) << Show(seen[1]);
}

TEST_F(GUITest, AGroupAskedWhereTheLayoutPassRecordedAPlainEntryRaisesTheMismatch)
{
    Raised raised;
    // The two passes differ on purpose. Layout records a plain entry, and the repaint then asks
    // for a group at the same place. The cursor is within range, so it is the entry's kind that
    // has to raise.
    Probe::Body() = [&] {
        if (Event::get_current()->get_type() == GUIEvent::kLayout)
            GUILayoutUtility::GetRectSized(10, 10, GUIStyle::New(), nullptr);
        else
            raised = RaisedBy([] { GUILayout::BeginHorizontal(nullptr); });
    };
    Repaint();
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("Mismatched LayoutGroup.7")) << raised.message;
}

// ---------------------------------------------------------------- sizers and controls

TEST_F(GUITest, GridSizesFromItsStyleAndAColumnCountBelowOneKeepsOnlyItsOptions)
{
    // The side margins differ so that the gap between columns shows which one counts: the larger,
    // 6. Top and bottom margins stay 0, so rows touch.
    GUIStyle* button = GUIStyle::New();
    button->get_margin()->set_left(4);
    button->get_margin()->set_right(6);
    button->set_fixedWidth(40.0f);
    button->set_fixedHeight(10.0f);
    Array* five = ArrayNew(ClassFromFullName(GUIContent::kScriptTypeName), 5);
    for (size_t i = 0; i < 5; ++i)
        ArraySetObject(five, i, GUIContent::New(Text("b")));
    struct Case
    {
        int32_t columns;
        Array* options;
        float minWidth;
        float minHeight;
        int32_t rows;
    };
    // Five contents in 2 columns fill 3 rows: 40 x 2 + 6 = 86 wide and 10 x 3 = 30 high. For 0 or
    // -2 columns nothing is computed from the style or the contents; the grid has 0 rows and no
    // size beyond what an option such as a minimum of 30 gives.
    const Case cases[] = {
        {2, nullptr, 40 * 2 + 6, 10 * 3, 3},
        {0, nullptr, 0, 0, 0},
        {-2, nullptr, 0, 0, 0},
        {-2, Options({MinWidth(30)}), 30, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto* grid = NewOf<GUIGridItem>();
        grid->Construct(five, c.columns, button, c.options);
        EXPECT_EQ(c.minWidth, grid->minWidth) << c.columns;
        EXPECT_EQ(c.minHeight, grid->minHeight) << c.columns;
        EXPECT_EQ(c.rows, grid->get_rows()) << c.columns;
    }
    // The button after a grid of -2 columns follows it instead of lying over it.
    auto* grid = NewOf<GUIGridItem>();
    grid->Construct(five, -2, button, Options({MinWidth(30)}));
    GUILayoutItem* after = Fixed(20, GUIStyle::New());
    GUILayoutStack* row = Row({grid, after});
    LayOut(row, 200);
    EXPECT_GE(after->rect.x, grid->rect.x + grid->rect.width);
}

TEST_F(GUITest, SpaceFollowsTheInnermostGroupsDirectionAndFlexibleSpacesCentreAButton)
{
    std::vector<GUILayoutItem*> entries;
    Rect button{};
    // The same call, Space(20), is made once directly in the area, which stacks vertically, and
    // once inside a horizontal group. The first must become 20 of height and the second 20 of
    // width, with 0 in the other direction.
    Probe::Body() = [&] {
        GUILayout::BeginArea(Rect{0, 0, 200, 100});
        GUILayout::Space(20);
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Space(20);
        GUILayout::EndHorizontal();
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::FlexibleSpace();
        button = GUILayoutUtility::GetRectSized(40, 10, GUIStyle::New(), nullptr);
        GUILayout::FlexibleSpace();
        GUILayout::EndHorizontal();
        // The groups are filled during the layout pass, so the entries are picked up there, before
        // EndArea closes the area. The area's second entry is the horizontal group, and that
        // group's first entry is the inner space.
        if (Event::get_current()->get_type() == GUIEvent::kLayout)
        {
            GUILayoutStack* area = GUILayoutUtility::Current()->topLevel;
            entries = {area->At(0), static_cast<GUILayoutStack*>(area->At(1))->At(0)};
        }
        GUILayout::EndArea();
    };
    Repaint();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(0.0f, entries[0]->minWidth);
    EXPECT_EQ(20.0f, entries[0]->minHeight);
    EXPECT_EQ(20.0f, entries[1]->minWidth);
    EXPECT_EQ(0.0f, entries[1]->minHeight);
    // The area leaves 200 - 40 = 160 beside the button, and two equal flexible spaces take 80
    // each.
    EXPECT_EQ(80.0f, button.x);
    EXPECT_EQ(40.0f, button.width);
}
}

// ---------------------------------------------------------------- windows

namespace guitests
{
// The target of the test windows' functions: runs the test's window body.
struct WindowContent : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.WindowContent";
    // The body is shared by all window contents and not stored per object. Setting a new one also
    // changes what delegates made earlier will run.
    static std::function<void(int32_t)>& Body()
    {
        static std::function<void(int32_t)> s_Body;
        return s_Body;
    }
    void Draw(int32_t id)
    {
        // With the body cleared, as after a test's end, a call does nothing.
        if (Body())
            Body()(id);
    }
};
// The method table lets the runtime find Draw by name and parameter count, which WindowFunctionFor
// relies on to build its delegate.
constexpr MethodDef kWindowContentMethods[] = {COVANE_METHOD(WindowContent, Draw, kMethodPublic)};
constexpr ClassDef kWindowContent = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "WindowContent",
    "System.Object", kTypePublic, sizeof(WindowContent)), kWindowContentMethods);
COVANE_REGISTER_CLASS(GUITestsWindowContent, kWindowContent)

namespace
{
// Turns a C++ function into a script delegate: the body goes into the shared slot, and the
// delegate calls Draw on a new content object, which passes the window's id to that body.
Delegate* WindowFunctionFor(std::function<void(int32_t)> body)
{
    WindowContent::Body() = std::move(body);
    Class* contentClass = ClassFromFullName(WindowContent::kScriptTypeName);
    auto* target = static_cast<WindowContent*>(NewObject(contentClass));
    return DelegateNew(ClassFromFullName(kWindowFunctionTypeName), target, ClassGetMethod(contentClass, "Draw", 1));
}
}

class GUIWindowTest : public GUITest
{
protected:
    void TearDown() override
    {
        // The bodies capture the test's local variables by reference, so the stored function must
        // not outlive the test.
        WindowContent::Body() = nullptr;
        GUITest::TearDown();
    }
};

// A layout window's binding as the window function of a window declared
// with or without its rectangle forced on layout.
Delegate* BindingFor(Delegate* func, Rect screenRect, Array* options)
{
    // The binding wraps the window's function together with its rectangle and options. Its
    // CallInWindow takes the place of that function in the delegate, so the window system calls
    // the binding first.
    auto* binding = NewOf<LayoutWindowBinding>();
    binding->Construct(func, screenRect, options, GUIStyle::get_none());
    Class* bindingClass = ClassFromFullName(LayoutWindowBinding::kScriptTypeName);
    return DelegateNew(ClassFromFullName(kWindowFunctionTypeName), binding,
        ClassGetMethod(bindingClass, "CallInWindow", 1));
}

TEST_F(GUIWindowTest, ALayoutWindowTakesTheWidthItsContentNeedsWithinItsLimits)
{
    struct Case
    {
        const char* name;
        bool forced;
        float contentMin;
        float contentMax;
        float minimum;
        float expected;
    };
    // The window is declared 300 wide. When forced, it can grow to what its content needs, 350,
    // but does not shrink to the content's 200. When free it takes the content's maximum of 200,
    // unless a minimum width of 300 holds it.
    const Case cases[] = {
        {"content needing 350 widens a forced 300 window", true, 350, 350, 0, 350},
        {"a forced window keeps 300 for narrower content", true, 0, 200, 0, 300},
        {"content of at most 200 narrows a free window", false, 0, 200, 0, 200},
        {"a minimum width of 300 keeps a free window from narrowing", false, 0, 200, 300, 300},
    };
    int32_t id = 40;
    for (const Case& c : cases)
    {
        // Each case uses a new id, so that the rectangle kept for one window cannot carry over
        // into the next case.
        ++id;
        Rect shown{};
        const Rect screenRect{10, 10, 300, 100};
        Delegate* func = WindowFunctionFor([&](int32_t) {
            GUILayoutUtility::DoGetRect(c.contentMin, c.contentMax, 20, 20, GUIStyle::New(), nullptr);
        });
        Probe::Body() = [&] {
            // The forced case goes through GUILayout. The free one builds the same kind of binding
            // by hand and passes false as the last argument of GUI::DoWindow, which leaves the
            // rectangle open to change.
            if (c.forced)
                shown = GUILayout::DoWindow(id, screenRect, func, GUIContent::get_none(), GUIStyle::get_none(),
                    nullptr);
            else
                shown = GUI::DoWindow(id, screenRect,
                    BindingFor(func, screenRect, c.minimum != 0 ? Options({MinWidth(c.minimum)}) : nullptr),
                    GUIContent::get_none(), GUIStyle::get_none(), GUI::get_skin(), false);
        };
        Repaint();
        Repaint();
        EXPECT_EQ(c.expected, shown.width) << c.name;
        EXPECT_EQ(10.0f, shown.x) << c.name;
    }
}

TEST_F(GUIWindowTest, TheWindowsSkinIsCurrentInsideItsFunctionAndTheCallersAfterwards)
{
    // A second skin object, different from the current one, makes it visible whose skin is in
    // force. The test owns it and destroys it at the end.
    auto* other = static_cast<GUISkin*>(ScriptableObject::CreateInstanceFromType(TypeOf<GUISkin>()));
    GUISkin* inside = nullptr;
    GUISkin* before = nullptr;
    GUISkin* after = nullptr;
    std::vector<int32_t> layoutEventsInside;
    Delegate* func = WindowFunctionFor([&](int32_t) {
        inside = GUI::get_skin();
        layoutEventsInside.push_back(Event::get_current()->get_type());
    });
    Probe::Body() = [&] {
        // The window is declared in the repaint event alone, so the skins noted before and after
        // belong to the same event.
        if (Event::get_current()->get_type() != GUIEvent::kRepaint)
            return;
        before = GUI::get_skin();
        GUI::DoWindow(7, Rect{0, 0, 100, 100}, func, GUIContent::get_none(), GUIStyle::get_none(), other, true);
        after = GUI::get_skin();
    };
    Repaint();
    Repaint();
    EXPECT_EQ(other, inside);
    EXPECT_EQ(before, after);
    EXPECT_NE(other, before);
    // Shows that the window's function really ran. The list notes the event types it ran in, but
    // only their presence is checked.
    EXPECT_FALSE(layoutEventsInside.empty());
    DestroyObjectImmediate(::Object::IDToPointer(other->instanceID), false);
}
}

// ---------------------------------------------------------------- texture drawing

namespace guitests
{
namespace
{
// The recorder is a plain function and cannot capture anything, so it shares its records with the
// tests through this static list.
std::vector<InternalDrawTextureArguments>& DrawnTextures()
{
    static std::vector<InternalDrawTextureArguments> s_Drawn;
    return s_Drawn;
}
void RecordDrawTexture(InternalDrawTextureArguments* arguments)
{
    // The arguments are copied, since the pointer is only good for the length of the call.
    DrawnTextures().push_back(*arguments);
}
}

class GUITextureTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        // Puts the recorder in place of the engine's drawing call, so tests read the computed
        // rectangles and material instead of pixels.
        RegisterInternalCallTyped("KemraEngine.Graphics::DrawTexture", &RecordDrawTexture);
        DrawnTextures().clear();
    }
    // The records of one repaint pass drawing `draw`.
    std::vector<InternalDrawTextureArguments> Repainted(std::function<void()> draw)
    {
        // The list is emptied before each pass, so the result holds the draws of this pass alone.
        // It is returned as a copy, which a later call leaves unchanged.
        DrawnTextures().clear();
        During(GUIEvent::kRepaint, std::move(draw));
        Repaint();
        return DrawnTextures();
    }
};

TEST_F(GUITextureTest, TheThreeScaleModesPlaceTheTextureByItsAspect)
{
    // Aspects of 2 and 0.5 drawn into a square give each mode a different result and cover both
    // directions.
    Texture2D* wide = Texture2D::New(200, 100);
    Texture2D* tall = Texture2D::New(100, 200);
    struct Case
    {
        const char* name;
        Texture2D* image;
        int32_t mode;
        Rect screen;
        Rect source;
    };
    // Crop fills the square and cuts the texture: at aspect 2 half its width is visible, starting
    // at (1 - 0.5) / 2 = 0.25. Fit keeps the whole texture and shrinks the drawn area instead: 100
    // wide and 50 high, moved down by 25. The tall texture mirrors this.
    const Case cases[] = {
        {"wide, stretch", wide, 0, {0, 0, 100, 100}, {0, 0, 1, 1}},
        {"wide, crop", wide, 1, {0, 0, 100, 100}, {0.25f, 0, 0.5f, 1}},
        {"wide, fit", wide, 2, {0, 25, 100, 50}, {0, 0, 1, 1}},
        {"tall, crop", tall, 1, {0, 0, 100, 100}, {0, 0.25f, 1, 0.5f}},
        {"tall, fit", tall, 2, {25, 0, 50, 100}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        const std::vector<InternalDrawTextureArguments> drawn =
            Repainted([&] { GUI::DrawTextureScaled(Rect{0, 0, 100, 100}, c.image, c.mode); });
        ASSERT_EQ(1u, drawn.size()) << c.name;
        EXPECT_TRUE(SameRect(c.screen, drawn[0].screenRect)) << c.name << ": " << Show(drawn[0].screenRect);
        EXPECT_TRUE(SameRect(c.source, drawn[0].sourceRect)) << c.name << ": " << Show(drawn[0].sourceRect);
        EXPECT_EQ(static_cast<Texture*>(c.image), drawn[0].texture) << c.name;
        EXPECT_EQ(GUI::get_blendMaterial(), drawn[0].mat) << c.name;
    }
    // A given aspect overrides the texture's; an unblended draw copies.
    std::vector<InternalDrawTextureArguments> drawn =
        Repainted([&] { GUI::DrawTextureAspect(Rect{0, 0, 100, 100}, wide, 2, false, 1.0f); });
    // With an aspect of 1 the wide texture fills the whole square in fit mode, where its own
    // aspect of 2 would give a height of 50. Blending is off, so the material is the blit one.
    ASSERT_EQ(1u, drawn.size());
    EXPECT_TRUE(SameRect(Rect{0, 0, 100, 100}, drawn[0].screenRect)) << Show(drawn[0].screenRect);
    EXPECT_EQ(GUI::get_blitMaterial(), drawn[0].mat);
    // A mode outside 0 to 2 draws nothing and does not raise.
    EXPECT_TRUE(Repainted([&] { GUI::DrawTextureScaled(Rect{0, 0, 100, 100}, wide, 3); }).empty());
    DestroyObjectImmediate(::Object::IDToPointer(wide->instanceID), false);
    DestroyObjectImmediate(::Object::IDToPointer(tall->instanceID), false);
}

TEST_F(GUITextureTest, NullTexturesWarnOnlyInRepaintAndEmptyRectanglesDrawNothingQuietly)
{
    LogCapture log;
    Texture2D* wide = Texture2D::New(200, 100);
    EXPECT_TRUE(Repainted([&] { GUI::DrawTextureScaled(Rect{0, 0, 100, 0}, wide, 2); }).empty());
    // Both the rectangle and the texture are unusable here. No warning may appear, so the
    // rectangle has to be checked before the texture.
    EXPECT_TRUE(Repainted([&] { GUI::DrawTextureScaled(Rect{0, 0, -5, 10}, nullptr, 1); }).empty());
    EXPECT_EQ(0u, log.Count());
    // A null texture in the layout event stays silent. Otherwise each frame would warn once for
    // every pass instead of once.
    Probe::Body() = [] {
        if (Event::get_current()->get_type() == GUIEvent::kLayout)
            GUI::DrawTexture(Rect{0, 0, 10, 10}, nullptr);
    };
    Repaint();
    EXPECT_EQ(0u, log.Count());
    EXPECT_TRUE(Repainted([&] { GUI::DrawTexture(Rect{0, 0, 10, 10}, nullptr); }).empty());
    EXPECT_EQ(1u, log.Count());
    // The script object outlives its destroyed engine object. The pointer is not null, yet the
    // draw must treat it like a null texture: nothing drawn and a second warning.
    DestroyObjectImmediate(::Object::IDToPointer(wide->instanceID), false);
    EXPECT_TRUE(Repainted([&] { GUI::DrawTexture(Rect{0, 0, 10, 10}, wide); }).empty());
    EXPECT_EQ(2u, log.Count());
}
}

// ---------------------------------------------------------------- scroll and wrapped-text sizers

namespace guitests
{
namespace
{
// A scroll group with bars 15 thick and one content entry of the given sizes.
GUIScrollStack* ScrollOver(float contentWidth, float contentHeight, bool showVertical)
{
    auto* g = NewOf<GUIScrollStack>();
    g->Construct();
    g->resetCoords = true;
    g->horizontalScrollbar = GUIStyle::New();
    g->horizontalScrollbar->set_fixedHeight(15.0f);
    g->verticalScrollbar = GUIStyle::New();
    g->verticalScrollbar->set_fixedWidth(15.0f);
    // Setting this before the layout stands for a vertical bar that is shown whether or not the
    // content overflows.
    g->needsVerticalScrollbar = showVertical;
    GUILayoutItem* content = GUILayoutItem::New(contentWidth, contentWidth, contentHeight, contentHeight,
        GUIStyle::New(), nullptr);
    g->Add(content);
    return g;
}
}

TEST_F(GUITest, AScrollGroupShowsBarsForOverflowAndKeepsTheContentsSizeAsItsClientSize)
{
    struct Case
    {
        const char* name;
        float contentWidth;
        float contentHeight;
        bool showVertical;
        bool horizontalBar;
        float clientWidth;
        float clientHeight;
        float minHeight;
    };
    // A bar takes 15 from the opposite direction: 100 - 15 = 85 high beside a horizontal bar, 300
    // - 15 = 285 wide beside a vertical one. On an overflowing side the client size is the
    // content's own, 500 or 1000. The minimum height is capped at 32, so 50 + 15 gives 32 while 20
    // stays 20.
    const Case cases[] = {
        {"content 500 wide in 300", 500, 50, false, true, 500, 85, 32},
        {"content 200 wide in 300", 200, 20, false, false, 300, 100, 20},
        {"content 200 wide, vertical bar always shown", 200, 20, true, false, 285, 100, 20},
        {"content 1000 high in 100 narrows for the vertical bar", 100, 1000, false, false, 285, 1000, 32},
    };
    for (const Case& c : cases)
    {
        GUIScrollStack* g = ScrollOver(c.contentWidth, c.contentHeight, c.showVertical);
        g->CalcWidth();
        EXPECT_LE(g->minWidth, 32.0f) << c.name;  // never forces its parent wider
        // Placing the width decides whether the horizontal bar is needed, and CalcHeight
        // afterwards reads that decision. Calling them the other way round would measure without
        // the bar.
        g->PlaceHorizontally(0, 300);
        EXPECT_EQ(c.horizontalBar, g->needsHorizontalScrollbar) << c.name;
        EXPECT_EQ(300.0f, g->rect.width) << c.name;
        g->CalcHeight();
        EXPECT_EQ(c.minHeight, g->minHeight) << c.name;
        // Overflow in height is known only now, after the widths were placed. The 1000 high
        // content therefore has to be narrowed to 285 in this step, while the group's own
        // rectangle stays 300 by 100.
        g->PlaceVertically(0, 100);
        EXPECT_EQ(c.clientWidth, g->clientWidth) << c.name;
        EXPECT_EQ(c.clientHeight, g->clientHeight) << c.name;
        EXPECT_EQ(100.0f, g->rect.height) << c.name;
        EXPECT_EQ(300.0f, g->rect.width) << c.name;
    }
    // The horizontal bar's room counts in the heights the group asks for.
    GUIScrollStack* wide = ScrollOver(500, 10, false);
    wide->CalcWidth();
    wide->PlaceHorizontally(0, 300);
    wide->CalcHeight();
    EXPECT_EQ(25.0f, wide->minHeight);
    EXPECT_EQ(25.0f, wide->maxHeight);
}

TEST_F(GUITest, AWrappedLabelMeasuresItsHeightAtTheWidthItGotUnlessAnOptionFixedIt)
{
    s_LineHeight = 10.0f;
    GUIStyle* wrapping = GUIStyle::New();
    wrapping->set_wordWrap(true);
    GUIContent* text = GUIContent::New(Text("several words that wrap at a narrow width"));
    // With a height option the text is not measured: both limits stay at 50 even at a width of 30,
    // where the text would wrap.
    auto* fixed = NewOf<GUIWrappedTextItem>();
    fixed->Construct(wrapping, text, Options({GUILayout::Height(50)}));
    fixed->CalcWidth();
    fixed->PlaceHorizontally(0, 30);
    fixed->CalcHeight();
    EXPECT_EQ(50.0f, fixed->minHeight);
    EXPECT_EQ(50.0f, fixed->maxHeight);

    auto* free = NewOf<GUIWrappedTextItem>();
    free->Construct(wrapping, text, nullptr);
    // The entry keeps a content object of its own and not the caller's.
    EXPECT_NE(text, free->content);
    free->CalcWidth();
    free->PlaceHorizontally(0, 1000);
    free->CalcHeight();
    const float wide = free->minHeight;
    // Heights measured once are no forced heights: a narrower width measures again.
    free->minHeight = free->maxHeight = 999.0f;
    // The 999 set above must vanish here. An entry that took its earlier heights for an option's
    // would keep it and skip the new measurement.
    free->PlaceHorizontally(0, 30);
    free->CalcHeight();
    // The expected heights come from the style itself at the same widths, so the test does not
    // depend on where the lines break.
    EXPECT_EQ(wrapping->CalcHeight(text, 1000), wide);
    EXPECT_EQ(wrapping->CalcHeight(text, 30), free->minHeight);
    EXPECT_EQ(free->minHeight, free->maxHeight);
}

TEST_F(GUITest, GroupBoxesDrawOnlyForAStyleVerticallyAndForAStyleOrContentHorizontally)
{
    GUIContent* title = GUIContent::New(Text("title"));
    std::vector<int32_t> idsBefore;
    std::vector<int32_t> idsAfter;
    // A box takes a control id: the next id shows whether one was drawn.
    auto nextId = [] { return GUIUtility::GetControlID(0, 2); };
    Probe::Body() = [&] {
        idsBefore.clear();
        idsAfter.clear();
        // The ids are taken around each group within one pass. If the first is n, the second must
        // be n + 1, as no box lies between them, and the third n + 3, as the horizontal group's
        // box took n + 2.
        idsBefore.push_back(nextId());
        GUILayout::BeginVerticalStyled(title, GUIStyle::get_none(), nullptr);
        GUILayout::EndVertical();
        idsAfter.push_back(nextId());
        GUILayout::BeginHorizontalStyled(title, GUIStyle::get_none(), nullptr);
        GUILayout::EndHorizontal();
        idsAfter.push_back(nextId());
    };
    Repaint();
    ASSERT_EQ(2u, idsAfter.size());
    EXPECT_EQ(idsBefore[0] + 1, idsAfter[0]) << "no box for a content alone in a vertical group";
    EXPECT_EQ(idsAfter[0] + 2, idsAfter[1]) << "a box for it in a horizontal group";
}

TEST_F(GUITest, EndAreaInAUsedEventLeavesTheAreaOpenAndTheNextLayoutStartsClean)
{
    Raised raised;
    int32_t groupsAfterUse = -1;
    Probe::Body() = [&] {
        raised = RaisedBy([&] {
            GUILayout::BeginArea(Rect{0, 0, 100, 100});
            if (Event::get_current()->get_type() == GUIEvent::kMouseDown)
                Event::get_current()->Use();
            GUILayout::EndArea();
            // Reached only in the run where the press was used, so the count from other events
            // does not overwrite it.
            if (Event::get_current()->get_type() == GUIEvent::kUsed)
                groupsAfterUse = GUILayoutUtility::Current()->layoutGroups->get_Count();
        });
    };
    Repaint();
    Send(GUIEvent::kMouseDown, Vector2f(5, 5));
    // Two groups remain on the stack, the base one and the area, because EndArea does not pop in a
    // used event. The next layout pass starts the stack anew, so after the repaint the count is
    // back to 1 and nothing has been raised.
    EXPECT_EQ(2, groupsAfterUse);
    Repaint();
    EXPECT_EQ("", raised.className) << raised.message;
    EXPECT_EQ(1, GUILayoutUtility::Current()->layoutGroups->get_Count());
    // Pins the option's kind, 6, and its integer value, 0 for false. The boxed-type test above
    // relies on that kind.
    GUILayoutOption* off = GUILayout::ExpandWidth(false);
    EXPECT_EQ(6, off->type);
    EXPECT_EQ(0, off->IntValue());
}
}

namespace guitests
{
TEST_F(GUITest, ALayoutScrollViewInANarrowAreaScrollsItsWiderContent)
{
    Rect content{};
    GUIScrollStack* group = nullptr;
    Vector2 scrolled{};
    GUIStyle* bar = GUIStyle::New();
    bar->set_fixedHeight(15.0f);
    bar->set_fixedWidth(15.0f);
    Probe::Body() = [&] {
        GUILayout::BeginArea(Rect{0, 0, 300, 100});
        scrolled = GUILayout::BeginScrollViewStyled(Vector2(0, 0), false, false, bar, bar, GUIStyle::get_none(),
            nullptr);
        // BeginScrollViewStyled has just made its group the current one, so it must be fetched
        // here, before EndScrollView leaves it.
        group = static_cast<GUIScrollStack*>(GUILayoutUtility::Current()->topLevel);
        content = GUILayoutUtility::GetRectSized(500, 20, GUIStyle::New(), nullptr);
        GUILayout::EndScrollView();
        GUILayout::EndArea();
    };
    Repaint();
    ASSERT_NE(nullptr, group);
    // Content 500 wide in an area of 300 needs the horizontal bar. The group itself keeps to the
    // area, 300 by 100, while the content gets its full 500 in the scrolled space, and the
    // position stays at 0.
    EXPECT_TRUE(group->needsHorizontalScrollbar);
    EXPECT_EQ(500.0f, group->clientWidth);
    EXPECT_TRUE(SameRect(Rect{0, 0, 300, 100}, group->rect)) << Show(group->rect);
    EXPECT_TRUE(SameRect(Rect{0, 0, 500, 20}, content)) << Show(content);
    EXPECT_EQ(0.0f, scrolled.x);
}
}

namespace guitests
{
TEST_F(GUITest, AnOwnersTopLevelTakesItsContentsWidthUpToTheScreenInPoints)
{
    // The first width fits on the screen and is taken as it is; the second is far too wide and
    // must end at the screen's width.
    for (float wanted : {50.0f, 100000.0f})
    {
        GUILayoutStack* top = nullptr;
        Probe::Body() = [&] {
            top = GUILayoutUtility::Current()->topLevel;
            GUILayoutUtility::DoGetRect(wanted, wanted, 10, 10, GUIStyle::New(), nullptr);
        };
        Repaint();
        ASSERT_NE(nullptr, top);
        // Screen::get_width counts pixels while layout works in points, so the limit has to be
        // divided by the scale.
        const float screen = static_cast<float>(Screen::get_width()) / GUIUtility::get_pixelsPerPoint();
        // On a screen of 50 points or less the first case would meet the limit too and no longer
        // show the content's own width.
        ASSERT_GT(screen, 50.0f);
        EXPECT_EQ(std::min(wanted, screen), top->rect.width) << wanted;
        // A window ID of -1 marks a top level that belongs to no window.
        EXPECT_EQ(-1, top->windowID);
    }
}
}

namespace guitests
{
TEST_F(GUITest, ALayoutGridOfNegativeColumnsTakesNoRoomAndTheNextButtonFollowsIt)
{
    Array* three = ArrayNew(ClassFromFullName(GUIContent::kScriptTypeName), 3);
    for (size_t i = 0; i < 3; ++i)
        ArraySetObject(three, i, GUIContent::New(Text("b")));
    // Fixed-width buttons with margins: a count of -2 would make the grid
    // 40 x -2 + 4 x -3 = -92 wide.
    GUIStyle* button = MarginStyle(4);
    button->set_fixedWidth(40.0f);
    Rect after{};
    GUILayoutStack* row = nullptr;
    Probe::Body() = [&] {
        GUILayout::BeginArea(Rect{0, 0, 300, 100});
        GUILayout::BeginHorizontal(nullptr);
        // The current group is the row just opened, so its entries can be examined after the
        // passes are over.
        row = GUILayoutUtility::Current()->topLevel;
        GUILayout::SelectionGrid(0, three, -2, button, nullptr);
        after = GUILayoutUtility::GetRectSized(20, 10, GUIStyle::New(), nullptr);
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
    };
    Repaint();
    ASSERT_NE(nullptr, row);
    // The grid still records an entry although it has no columns. Both passes thus count the same
    // entries, and the next button finds its own.
    ASSERT_EQ(2, row->Count());
    GUILayoutItem* grid = row->At(0);
    EXPECT_EQ(0.0f, grid->minWidth);
    EXPECT_EQ(0.0f, grid->rect.width);
    // With a width of -92 the grid's right edge would lie left of its start, and the button would
    // be placed over what comes before it.
    EXPECT_GE(after.x, grid->rect.x + grid->rect.width);
}
}
