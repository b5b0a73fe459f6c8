/*
 * Tests the UI widgets through a quad subclass: pivot offsets, change marking, registration with a
 * panel, geometry building and removal. Giving a widget a material is the step that attaches it to
 * a panel on the root, so tests that need a panel build their quads through MakeQuad. The geometry
 * tests call UpdateGeometry by hand and read the fill counter, the changed flag and the vertex
 * buffers to tell a rebuild from a mere re-transform. The removal tests compare the panel's node
 * and widget counts, because a node can outlive its widget.
 */
#include <string>
#include <vector>

#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiTools.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Matrix4x4;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

class UIWidgetTest : public UIKitTest
{
protected:
    // Quads made without a parent hang under one root, created on first use, so they share a
    // panel. The material has to be set last: setting it is what looks for the panel, and a quad
    // that has no ancestor at that moment gets none.
    QuadWidget* MakeQuad(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        if (parent == nullptr)
        {
            if (m_Root == nullptr)
                m_Root = MakeObject("UI Root");
            parent = m_Root;
        }
        QuadWidget* quad = MakeWith<QuadWidget>(name, parent);
        quad->set_material(Material());
        return quad;
    }
};

// The tolerance is absolute. Between 64 and 128 neighbouring floats lie about 7.6e-6 apart, so a
// coordinate such as 110 may be one step off; from 128 upwards the step exceeds 1e-5 and the check
// demands equality.
void ExpectNear(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}
}

TEST_F(UIWidgetTest, ThePivotTableGivesItsOffsetsAndOthersGiveZero)
{
    QuadWidget* quad = MakeQuad("Quad");
    // Pivots 0 to 8 run in rows of three: x is -0.5 * (pivot % 3) and y is 0.5 * (pivot / 3), so
    // pivot 5 gives (-1, 0.5). The rows 9 and -1 lie just outside on either side. All the values
    // are exact in binary, which allows comparison with EXPECT_EQ.
    const struct
    {
        int32_t pivot;
        Vector2 offset;
    } rows[] = {{0, {0.0f, 0.0f}}, {1, {-0.5f, 0.0f}}, {2, {-1.0f, 0.0f}}, {3, {0.0f, 0.5f}}, {4, {-0.5f, 0.5f}},
        {5, {-1.0f, 0.5f}}, {6, {0.0f, 1.0f}}, {7, {-0.5f, 1.0f}}, {8, {-1.0f, 1.0f}}, {9, {0.0f, 0.0f}},
        {-1, {0.0f, 0.0f}}};
    for (const auto& row : rows)
    {
        quad->pivot = row.pivot;
        const Vector2 offset = quad->CallPivotOffset();
        EXPECT_EQ(row.offset.x, offset.x) << row.pivot;
        EXPECT_EQ(row.offset.y, offset.y) << row.pivot;
    }
}

TEST_F(UIWidgetTest, TheDefaultsAndTheSettersMarkOnlyADifference)
{
    // The quad has a parent but no material, so the null panel checked below is due to the
    // material and not to a missing ancestor.
    QuadWidget* quad = MakeWith<QuadWidget>("Bare", MakeObject("Root"));
    EXPECT_EQ(1.0f, quad->color.r);
    EXPECT_EQ(1.0f, quad->color.a);
    EXPECT_EQ(UIWidget::Center, quad->pivot);
    EXPECT_EQ(0, quad->depth);
    EXPECT_TRUE(quad->changed);
    EXPECT_EQ(-1, quad->visibleFlag);
    ASSERT_NE(nullptr, quad->geometry);
    EXPECT_NE(nullptr, quad->geometry->panelVerts);
    // Without a material the widget finds no panel.
    EXPECT_EQ(nullptr, quad->GetPanel());

    // The flag starts out true and the setters shown here never clear it, so it is reset by hand
    // before each one; otherwise a true left by an earlier step would hide a setter that marks
    // nothing.
    quad->changed = false;
    quad->SetColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(quad->changed);
    quad->SetColor(Color{1.0f, 0.5f, 1.0f, 1.0f});
    EXPECT_TRUE(quad->changed);
    quad->changed = false;
    quad->SetAlpha(0.25f);
    EXPECT_TRUE(quad->changed);
    // Green still holds the 0.5 given by SetColor, so SetAlpha has to keep it while it replaces
    // the alpha.
    EXPECT_EQ(0.5f, quad->color.g);
    quad->changed = false;
    quad->SetPivot(UIWidget::Center);
    EXPECT_FALSE(quad->changed);
    quad->SetPivot(UIWidget::Left);
    EXPECT_TRUE(quad->changed);
}

TEST_F(UIWidgetTest, AMaterialRegistersTheWidgetWithAPanelAtTheRoot)
{
    QuadWidget* quad = MakeQuad("Quad");
    UIPanel* panel = quad->panel.Get();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(KemraEngine::Object::op_Equality(panel->get_gameObject(), m_Root));
    EXPECT_EQ(1, panel->WidgetCount());
    EXPECT_EQ(quad, panel->WidgetAt(0));
    EXPECT_TRUE(panel->WatchesTransform(TransformOf(quad)));
    // Registration alone already queues the material once, without any call to SetDepth.
    EXPECT_EQ(1, panel->changedMaterials->_size);

    // The same depth does not notify the panel; another depth queues its material with a sort.
    panel->depthChanged = false;
    // Drops the entry queued by the registration. Without this the count of 1 expected after
    // SetDepth(3) could not be told from the old entry.
    panel->changedMaterials->_size = 0;
    quad->SetDepth(0);
    EXPECT_FALSE(panel->depthChanged);
    EXPECT_EQ(0, panel->changedMaterials->_size);
    quad->SetDepth(3);
    EXPECT_TRUE(panel->depthChanged);
    EXPECT_EQ(1, panel->changedMaterials->_size);
}

TEST_F(UIWidgetTest, UpdateGeometryOffsetsByThePivotAndTransformsIntoThePanel)
{
    QuadWidget* quad = MakeQuad("Quad");
    // The local scale serves as the quad's size: the fill makes a unit quad and the transform
    // stretches it to 200 by 40.
    TransformOf(quad)->set_localScale(Vector3(200.0f, 40.0f, 1.0f));
    TransformOf(quad)->set_localPosition(Vector3(10.0f, 20.0f, 0.0f));
    ASSERT_TRUE(quad->UpdateGeometry(Matrix4x4::get_identity(), false));
    EXPECT_EQ(1, quad->fills);
    ASSERT_EQ(4, quad->geometry->verts->size);
    // Centre pivot: the unit quad ends up from (-0.5, 0.5) to (0.5, -0.5).
    ExpectNear(Vector3(-0.5f, 0.5f, 0.0f), quad->geometry->verts->Data()[0], "local first");
    ExpectNear(Vector3(0.5f, -0.5f, 0.0f), quad->geometry->verts->Data()[2], "local third");
    // The matrix is the identity, so panel space equals world space here: x is -0.5 * 200 + 10 =
    // -90 and y is 0.5 * 40 + 20 = 40. The third corner gives 0.5 * 200 + 10 = 110 and -0.5 * 40 +
    // 20 = 0.
    ExpectNear(Vector3(-90.0f, 40.0f, 0.0f), quad->geometry->panelVerts->Data()[0], "panel first");
    ExpectNear(Vector3(110.0f, 0.0f, 0.0f), quad->geometry->panelVerts->Data()[2], "panel third");
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), quad->geometry->panelNormal, "normal");
    EXPECT_NEAR(1.0f, quad->geometry->panelTangent.x, 1e-6f);
    EXPECT_EQ(-1.0f, quad->geometry->panelTangent.w);
    // The rebuild clears the flag itself, which is why the next call finds nothing to do.
    EXPECT_FALSE(quad->changed);

    // Unchanged: OnUpdate still runs, nothing is rebuilt.
    EXPECT_FALSE(quad->UpdateGeometry(Matrix4x4::get_identity(), false));
    EXPECT_EQ(1, quad->fills);

    // A moved parent re-transforms the cached vertices without a fill.
    TransformOf(m_Root)->set_position(Vector3(5.0f, 0.0f, 0.0f));
    // The result reports a rebuild, not a movement: it stays false although the panel vertices
    // shift by the parent's 5 units, from -90 to -85.
    EXPECT_FALSE(quad->UpdateGeometry(Matrix4x4::get_identity(), true));
    EXPECT_EQ(1, quad->fills);
    ExpectNear(Vector3(-85.0f, 40.0f, 0.0f), quad->geometry->panelVerts->Data()[0], "moved first");

    BufferList<Vector3>* v = BufferList<Vector3>::New();
    BufferList<Vector2>* u = BufferList<Vector2>::New();
    BufferList<Color>* c = BufferList<Color>::New();
    BufferList<Vector3>* n = BufferList<Vector3>::New();
    BufferList<KemraEngine::Vector4>* t = BufferList<KemraEngine::Vector4>::New();
    quad->WriteToBuffers(v, u, c, n, t);
    EXPECT_EQ(4, v->size);
    EXPECT_EQ(4, u->size);
    EXPECT_EQ(4, n->size);
    EXPECT_EQ(4, t->size);
    // Writing appends to the lists, so the vertices go from 4 to 8. Null lists for normals and
    // tangents are allowed and leave those streams out, so the normals stay at 4.
    quad->WriteToBuffers(v, u, c, nullptr, nullptr);
    EXPECT_EQ(8, v->size);
    EXPECT_EQ(4, n->size);
}

TEST_F(UIWidgetTest, AnEmptyFillStillReportsARebuildOnceAndWritesNothing)
{
    QuadWidget* quad = MakeQuad("Quad");
    ASSERT_TRUE(quad->UpdateGeometry(Matrix4x4::get_identity(), false));
    // Set only after a first build, so the geometry holds four vertices that the empty fill has to
    // discard. The rebuild is reported as true although it produced nothing.
    quad->fillNothing = true;
    quad->CallMarkAsChanged();
    EXPECT_TRUE(quad->UpdateGeometry(Matrix4x4::get_identity(), false));
    EXPECT_EQ(2, quad->fills);
    EXPECT_EQ(0, quad->geometry->verts->size);
    EXPECT_FALSE(quad->UpdateGeometry(Matrix4x4::get_identity(), true));
    BufferList<Vector3>* v = BufferList<Vector3>::New();
    quad->WriteToBuffers(v, BufferList<Vector2>::New(), BufferList<Color>::New(), nullptr, nullptr);
    EXPECT_EQ(0, v->size);

    // Without a material nothing is rebuilt at all.
    quad->set_material(nullptr);
    // Marked by hand, so that the false result below cannot be put down to an unchanged widget.
    quad->changed = true;
    EXPECT_FALSE(quad->UpdateGeometry(Matrix4x4::get_identity(), false));
    EXPECT_EQ(2, quad->fills);
}

TEST_F(UIWidgetTest, MakePixelPerfectFollowsTheOddSizeRules)
{
    QuadWidget* quad = MakeQuad("Quad");
    KemraEngine::Transform* transform = TransformOf(quad);
    // The scale is rounded first, with z forced to 1, and oddness is judged on the rounded size.
    // In the Top row 30.6 becomes 31, which is odd, so x is ceil(2.2) - 0.5 = 2.5, while 10.5
    // rounds to the even 10 and y simply rounds from 3.2 to 3. The position's z always ends at 0.
    const struct
    {
        int32_t pivot;
        Vector3 scale;
        Vector3 position;
        Vector3 expectedPosition;
        Vector3 expectedScale;
    } rows[] = {
        // Odd width centres on a half pixel; a left pivot rounds.
        {UIWidget::Center, {31.0f, 10.0f, 1.0f}, {10.2f, 3.7f, 0.4f}, {10.5f, 4.0f, 0.0f}, {31.0f, 10.0f, 1.0f}},
        {UIWidget::Left, {31.0f, 10.0f, 1.0f}, {10.2f, 3.7f, 0.0f}, {10.0f, 4.0f, 0.0f}, {31.0f, 10.0f, 1.0f}},
        // Halves round to even.
        {UIWidget::Center, {30.0f, 10.0f, 1.0f}, {2.5f, 3.5f, 0.0f}, {2.0f, 4.0f, 0.0f}, {30.0f, 10.0f, 1.0f}},
        // Odd height with a vertical-centre pivot: ceil(y) - 0.5.
        {UIWidget::Right, {30.0f, 11.0f, 1.0f}, {2.5f, 3.2f, 0.0f}, {2.0f, 3.5f, 0.0f}, {30.0f, 11.0f, 1.0f}},
        {UIWidget::Top, {30.6f, 10.5f, 2.0f}, {2.2f, 3.2f, 0.0f}, {2.5f, 3.0f, 0.0f}, {31.0f, 10.0f, 1.0f}},
        // Negative odd widths do not count as odd.
        {UIWidget::Center, {-31.0f, 10.0f, 1.0f}, {10.2f, 3.0f, 0.0f}, {10.0f, 3.0f, 0.0f}, {-31.0f, 10.0f, 1.0f}},
    };
    for (const auto& row : rows)
    {
        quad->pivot = row.pivot;
        transform->set_localScale(row.scale);
        transform->set_localPosition(row.position);
        quad->CallMakePixelPerfect();
        ExpectNear(row.expectedPosition, transform->get_localPosition(), "position " + std::to_string(row.pivot));
        ExpectNear(row.expectedScale, transform->get_localScale(), "scale " + std::to_string(row.pivot));
    }
}

TEST_F(UIWidgetTest, UpdateResetsTheScaleDepthAndCheckLayerMovesTheWidget)
{
    QuadWidget* quad = MakeQuad("Quad");
    TransformOf(quad)->set_localScale(Vector3(20.0f, 30.0f, 2.0f));
    LogCapture log;
    // The panel's object stays on layer 0, so this makes the two differ. The frame run below puts
    // the widget back on the panel's layer and logs a warning, which is why the capture starts
    // before it.
    quad->get_gameObject()->set_layer(5);
    RunFrames(1);
    ExpectNear(Vector3(20.0f, 30.0f, 1.0f), TransformOf(quad)->get_localScale(), "scale");
    EXPECT_EQ(0, quad->get_gameObject()->get_layer());
    EXPECT_TRUE(log.Contains("layer different than the UIPanel"));
}

TEST_F(UIWidgetTest, AVirtualRowReachesTheSubclassOnFillThroughTheRuntime)
{
    QuadWidget* quad = MakeQuad("Quad");
    const covane::Method* declared = Game::FindScriptMethod(UIWidget::kScriptTypeName, "OnFill", 3);
    // The lookup starts from the base class's method and the object's own class, the way a virtual
    // call does. Getting the same method back would mean that the subclass's override had not been
    // found.
    const covane::Method* actual = covane::MethodGetVirtual(quad, declared);
    ASSERT_NE(declared, actual);
    EXPECT_STREQ("UIKitTestQuad", actual->klass->name);
    quad->CallOnFill(quad->geometry->verts, quad->geometry->uvs, quad->geometry->cols);
    // The count is 1 and not 2 because making the quad and giving it a material does not fill it;
    // filling waits for UpdateGeometry or a direct call like this one.
    EXPECT_EQ(1, quad->fills);
    EXPECT_EQ(4, quad->geometry->verts->size);
}

TEST_F(UIWidgetTest, DestroyingAChildKeepsItsParentWidgetRegistered)
{
    // P with one child C, both widgets: C's removal leaves P's node.
    QuadWidget* parent = MakeQuad("P");
    QuadWidget* child = MakeQuad("C", parent->get_gameObject());
    UIPanel* panel = parent->panel.Get();
    ASSERT_EQ(panel, child->panel.Get());
    ASSERT_EQ(2, panel->WidgetCount());
    // The engine call takes the native object behind the script object. It destroys at once, so
    // the panel can be checked without running a frame.
    DestroyObjectImmediate(static_cast<::Object*>(ScriptingObjectGetCachedPtr(child->get_gameObject())), false);
    EXPECT_EQ(1, panel->WidgetCount());
    EXPECT_EQ(parent, panel->WidgetAt(0));
    UINode* node = panel->GetNode(TransformOf(parent));
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(KemraEngine::Object::op_Equality(node->widget.Get(), parent));
}

TEST_F(UIWidgetTest, RemovingAMiddleWidgetKeepsTheChainBelowItWatched)
{
    // C over D: removing C's widget keeps C's node, so D's chain stays watched.
    QuadWidget* c = MakeQuad("C");
    QuadWidget* d = MakeQuad("D", c->get_gameObject());
    UIPanel* panel = c->panel.Get();
    // One node for each widget; the root that carries the panel has none of its own.
    ASSERT_EQ(2, panel->NodeCount());
    c->set_material(nullptr);
    EXPECT_EQ(1, panel->WidgetCount());
    ASSERT_TRUE(panel->WatchesTransform(TransformOf(c)));
    EXPECT_TRUE(panel->WatchesTransform(TransformOf(d)));
    // The node stays as a bare link in the chain: its widget is empty, but D's node still hangs
    // below it.
    EXPECT_EQ(nullptr, panel->GetNode(TransformOf(c))->widget.Get());
    // D's own removal then takes both nodes.
    d->set_material(nullptr);
    EXPECT_EQ(0, panel->NodeCount());
    EXPECT_EQ(0, panel->WidgetCount());
}

TEST_F(UIWidgetTest, AWidgetWithoutAnAncestorFindsNoPanel)
{
    LogCapture log;
    // Made without a parent, unlike the quads from MakeQuad, so the material finds no ancestor
    // that could carry a panel and none is made on the widget's own object.
    QuadWidget* lone = MakeWith<QuadWidget>("Lone");
    lone->set_material(Material());
    EXPECT_EQ(nullptr, lone->panel.Get());
    EXPECT_EQ(nullptr, UIPanel::Find(TransformOf(lone)));
}
}
