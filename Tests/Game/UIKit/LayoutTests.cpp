// The grid, table and stack layouts over children of known sizes.
#include <string>
#include <vector>

#include "Game/UIKit/UIGrid.h"
#include "Game/UIKit/UIStack.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UIWidget.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Game/UIKit/UIEventListener.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// One counter serves every RepositionCounter, so a test has to zero it before it counts.
int s_Repositioned = 0;
struct RepositionCounter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestRepositionCounter";
    void Count() { ++s_Repositioned; }
};
// The handler finds Count by its name at run time, so the method must stand in this table; a C++
// method that is not listed has no entry to be found by.
constexpr covane::MethodDef kCounterMethods[] = {COVANE_METHOD(RepositionCounter, Count, covane::kMethodPrivate)};
constexpr covane::ClassDef kCounter = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestRepositionCounter",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(RepositionCounter)), kCounterMethods);
COVANE_REGISTER_CLASS(RepositionCounter, kCounter)

class LayoutTest : public UIKitTest
{
protected:
    // `count` children named from `names` (else "c0", "c1", ...).
    std::vector<Transform*> Children(GameObject* parent, int count, const std::vector<std::string>& names = {})
    {
        // The list keeps the order of creation, not the order a layout chooses, so expected
        // positions are written down per created child.
        std::vector<Transform*> made;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = i < static_cast<int>(names.size()) ? names[i] : "c" + std::to_string(i);
            made.push_back(TransformOf(MakeObject(name.c_str(), parent)));
        }
        return made;
    }
    // A child holding a quad widget of the pivot, scaled to width x height.
    Transform* Cell(GameObject* parent, const char* name, float width, float height, int32_t pivot = UIWidget::TopLeft)
    {
        // Only the quad below the cell is scaled. The cell itself keeps its scale, so a layout
        // reads the size from the child's bounds and writes the position to the cell, which is
        // what the test gets back.
        GameObject* cell = MakeObject(name, parent);
        QuadWidget* quad = MakeWith<QuadWidget>("Quad", cell);
        quad->SetPivot(pivot);
        TransformOf(quad)->set_localScale(Vector3(width, height, 1.0f));
        return TransformOf(cell);
    }
    static std::vector<Vector3> Positions(const std::vector<Transform*>& list)
    {
        std::vector<Vector3> out;
        for (Transform* t : list)
            out.push_back(t->get_localPosition());
        return out;
    }
};

void ExpectPositions(const std::vector<Vector2>& expected, const std::vector<Vector3>& got, const char* what)
{
    // Stops before got is indexed out of range. ASSERT leaves this helper alone; the calling test
    // runs on.
    ASSERT_EQ(expected.size(), got.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Only x and y are compared; a test that cares about z has to look at it itself.
        EXPECT_NEAR(expected[i].x, got[i].x, 1e-4f) << what << " child " << i;
        EXPECT_NEAR(expected[i].y, got[i].y, 1e-4f) << what << " child " << i;
    }
}

// Slots are 100 by 50 and y runs downwards. With rows of 3, child 3 opens the second row at (0,
// -50); with columns of 3 it opens the second column at (100, 0). A maxPerLine of 0 never wraps.
TEST_F(LayoutTest, AGridFillsLinesOfItsCellsAndSkipsHiddenChildren)
{
    const struct
    {
        const char* name;
        int32_t arrangement;
        int32_t maxPerLine;
        // Index of the child to deactivate, or -1 for none. A hidden child takes up no slot: with
        // child 1 hidden, child 2 moves up to (100, 0) and child 4 is the first of the next row.
        int hidden;
        std::vector<Vector2> expected;
    } cases[] = {
        {"rows of 3", UIGrid::kHorizontal, 3, -1, {{0, 0}, {100, 0}, {200, 0}, {0, -50}, {100, -50}}},
        {"columns of 3", UIGrid::kVertical, 3, -1, {{0, 0}, {0, -50}, {0, -100}, {100, 0}, {100, -50}}},
        {"one unbroken line", UIGrid::kHorizontal, 0, -1, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}},
        {"the second hidden", UIGrid::kHorizontal, 3, 1, {{0, 0}, {7, 7}, {100, 0}, {200, 0}, {0, -50}}},
    };
    for (const auto& c : cases)
    {
        UIGrid* grid = MakeWith<UIGrid>(c.name);
        grid->arrangement = c.arrangement;
        grid->maxPerLine = c.maxPerLine;
        grid->cellWidth = 100.0f;
        grid->cellHeight = 50.0f;
        std::vector<Transform*> children = Children(grid->get_gameObject(), 5);
        // The odd starting place tells an untouched child from one placed at the origin, and z 3
        // shows that the grid keeps the depth.
        for (Transform* t : children)
            t->set_localPosition(Vector3(7.0f, 7.0f, 3.0f));
        if (c.hidden >= 0)
            children[static_cast<size_t>(c.hidden)]->get_gameObject()->set_active(false);
        // Before started is set the grid moves nothing and only leaves its request in
        // repositionNow; the second call does the work.
        grid->Reposition();
        EXPECT_TRUE(grid->repositionNow) << c.name << ": before start only the request";
        grid->started = true;
        grid->Reposition();
        ExpectPositions(c.expected, Positions(children), c.name);
        EXPECT_EQ(3.0f, children[0]->get_localPosition().z) << c.name;
    }
}

// The names sort as a, b, B, C and take x 0, 10, 20 and 30. Read back in creation order b, B, a,
// C, that is 10, 20, 0, 30.
TEST_F(LayoutTest, ASortedGridOrdersByNameWithoutCaseFirst)
{
    UIGrid* grid = MakeWith<UIGrid>("Sorted");
    grid->cellWidth = 10.0f;
    grid->sorted = true;
    grid->started = true;
    std::vector<Transform*> children = Children(grid->get_gameObject(), 4, {"b", "B", "a", "C"});
    grid->Reposition();
    ExpectPositions({{10, 0}, {20, 0}, {0, 0}, {30, 0}}, Positions(children), "sorted");
}

// Letters decide first and case breaks ties, lower case before upper. "abc" precedes "ABD" because
// c precedes d, though a comparison of character codes would put the capital A first.
TEST_F(LayoutTest, TheInvariantNameComparisonPutsCaseLast)
{
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a", "b", -1}, {"B", "a", 1}, {"a", "A", -1}, {"A", "a", 1}, {"abc", "ABD", -1}, {"ab", "abc", -1}, {"x", "x", 0},
    };
    for (const auto& c : cases)
    {
        const int32_t got = covane::StringCompareInvariant(covane::StringNew(c.a), covane::StringNew(c.b));
        // Folded to -1, 0 or 1, since the comparison promises a sign and no particular size.
        EXPECT_EQ(c.sign, got < 0 ? -1 : (got > 0 ? 1 : 0)) << c.a << " vs " << c.b;
    }
    // A null string sorts before the empty one, so the two are not equal.
    EXPECT_LT(covane::StringCompareInvariant(nullptr, covane::StringNew("")), 0);
}

// Zero columns means one unbroken row, where x adds up the widths: 0, 100, 100 + 50. With two
// columns, c wraps to the next row, 40 lower, which is the height of the first.
TEST_F(LayoutTest, ATableCountsItsRowsFromItsColumns)
{
    for (int32_t columns : {0, 2})
    {
        UITable* table = MakeWith<UITable>("Table");
        table->columns = columns;
        Transform* a = Cell(table->get_gameObject(), "a", 100.0f, 40.0f);
        Transform* b = Cell(table->get_gameObject(), "b", 50.0f, 40.0f);
        Transform* c = Cell(table->get_gameObject(), "c", 80.0f, 40.0f);
        // Start arranges the children itself, so no call of Reposition is needed before the
        // positions are read.
        table->Start();
        EXPECT_EQ(3, table->ChildCount());
        if (columns == 0)
            ExpectPositions({{0, 0}, {100, 0}, {150, 0}}, Positions({a, b, c}), "one row");
        else
            ExpectPositions({{0, 0}, {100, 0}, {0, -40}}, Positions({a, b, c}), "two columns");
    }
}

// Cells are centred on their row: (60 - 40) / 2 lowers the short one by 10, and both centres then
// lie at y -30.
TEST_F(LayoutTest, TheShorterCellOfARowIsLoweredByHalfTheDifference)
{
    UITable* table = MakeWith<UITable>("Table");
    Transform* tall = Cell(table->get_gameObject(), "a", 30.0f, 60.0f);
    Transform* shortOne = Cell(table->get_gameObject(), "b", 30.0f, 40.0f);
    table->Start();
    EXPECT_NEAR(0.0f, tall->get_localPosition().y, 1e-4f);
    EXPECT_NEAR(-10.0f, shortOne->get_localPosition().y, 1e-4f);
    EXPECT_NEAR(30.0f, shortOne->get_localPosition().x, 1e-4f);
}

// The row is 100 + 200 = 300 wide, so each x loses 150: 0 becomes -150 and 100 becomes -50.
TEST_F(LayoutTest, ACentredTableShiftsEveryChildByHalfItsWidth)
{
    UITable* table = MakeWith<UITable>("Table");
    table->centerHorizontally = true;
    Transform* a = Cell(table->get_gameObject(), "a", 100.0f, 20.0f);
    Transform* b = Cell(table->get_gameObject(), "b", 200.0f, 20.0f);
    table->Start();
    ExpectPositions({{-150, 0}, {-50, 0}}, Positions({a, b}), "centred");
}

TEST_F(LayoutTest, TheRepositionCallbackRunsOnlyAfterARequestedArrangement)
{
    s_Repositioned = 0;
    UITable* table = MakeWith<UITable>("Table");
    RepositionCounter* counter = MakeWith<RepositionCounter>("Counter");
    // The combined handler comes back as the result and has to be stored in the field again.
    table->onReposition = UIEventListener::Add(table->onReposition,
        UIEventListener::Handler<UITable::RepositionHandler>(counter, "Count"));
    Cell(table->get_gameObject(), "a", 10.0f, 10.0f);
    // Neither the arrangement of Start nor a direct Reposition calls the handler; it takes
    // repositionNow and RepositionIfRequested. The first such call clears the flag, so the second
    // does nothing and the count stays at 1.
    table->Start();
    table->Reposition();
    EXPECT_EQ(0, s_Repositioned);
    table->repositionNow = true;
    table->RepositionIfRequested();
    table->RepositionIfRequested();
    EXPECT_EQ(1, s_Repositioned);
    EXPECT_FALSE(table->repositionNow);
}

// Creation order is b, a, c, but a comes first at 0. Then b sits at 30 + 5 spacing + 2 own gap =
// 37, and c at 37 + 20 + 5 = 62. The centre pivot of c shifts its y alone, by half its height, to
// -20.
TEST_F(LayoutTest, AStackPlacesItsChildrenInNameOrder)
{
    UIStack* stack = MakeWith<UIStack>("Stack");
    stack->spacing = 5.0f;
    Transform* b = Cell(stack->get_gameObject(), "b", 20.0f, 10.0f);
    Transform* a = Cell(stack->get_gameObject(), "a", 30.0f, 10.0f);
    Transform* c = Cell(stack->get_gameObject(), "c", 40.0f, 40.0f, UIWidget::Center);
    UIStackItem* item = b->get_gameObject()->AddComponent<UIStackItem>();
    item->gap = 2.0f;
    stack->Reposition();
    ExpectPositions({{37, 0}, {0, 0}, {62, -20}}, Positions({b, a, c}), "to the right");

    // Downwards the heights count: b at -(10 + 5 + 2) = -17, ending at -27. The top of c is then
    // at -32, and its centre pivot lies 20 lower at -52.
    stack->vertical = 1;
    stack->Reposition();
    ExpectPositions({{0, -17}, {0, 0}, {0, -52}}, Positions({b, a, c}), "downwards");
}

// Equal names cannot both be sorted in by name, so the stack raises. It does so before it writes
// any position, which leaves both children at (9, 9).
TEST_F(LayoutTest, AStackWithTwoChildrenOfOneNameMovesNothing)
{
    UIStack* stack = MakeWith<UIStack>("Stack");
    Transform* first = Cell(stack->get_gameObject(), "same", 20.0f, 10.0f);
    Transform* second = Cell(stack->get_gameObject(), "same", 20.0f, 10.0f);
    first->set_localPosition(Vector3(9.0f, 9.0f, 0.0f));
    second->set_localPosition(Vector3(9.0f, 9.0f, 0.0f));
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { stack->Reposition(); }).className);
    ExpectPositions({{9, 9}, {9, 9}}, Positions({first, second}), "unmoved");
}
}
}
