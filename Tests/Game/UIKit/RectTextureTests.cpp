// The rectangle widget's cached edges and the texture widget's quad.
#include <string>

#include "Game/UIKit/UIRect.h"
#include "Game/UIKit/UITexture.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

class UIRectTest : public UIKitTest
{
};

// The size is 100 x 50 and the transform sits at the origin, so the pivot alone places the edges.
// BottomRight puts the origin in that corner: left -100, right 0, top 50, bottom 0. The unknown
// pivot 42 gives the same edges as TopLeft.
TEST_F(UIRectTest, EdgesFollowTheSizeAndPivot)
{
    const struct
    {
        int32_t pivot;
        float left, right, top, bottom;
    } cases[] = {
        {UIWidget::Center, -50.0f, 50.0f, 25.0f, -25.0f},
        {UIWidget::BottomRight, -100.0f, 0.0f, 50.0f, 0.0f},
        {UIWidget::TopLeft, 0.0f, 100.0f, 0.0f, -50.0f},
        {UIWidget::Top, -50.0f, 50.0f, 0.0f, -50.0f},
        {42, 0.0f, 100.0f, 0.0f, -50.0f},
    };
    for (const auto& c : cases)
    {
        UIRect* rect = MakeWith<UIRect>("Rect");
        rect->SetSize(Vector2(100.0f, 50.0f));
        // The pivot comes after the size here, so setting it has to refresh the edges as well.
        rect->SetRectPivot(c.pivot);
        const std::string what = "pivot " + std::to_string(c.pivot);
        EXPECT_EQ(c.left, rect->GetLeft()) << what;
        EXPECT_EQ(c.right, rect->GetRight()) << what;
        EXPECT_EQ(c.top, rect->GetTop()) << what;
        EXPECT_EQ(c.bottom, rect->GetBottom()) << what;
        EXPECT_EQ(100.0f, rect->GetWorldWidth()) << what;
        EXPECT_EQ(50.0f, rect->GetWorldHeight()) << what;
        // With no move and no scale, local and world edges have the same numbers.
        EXPECT_EQ(c.left, rect->ComputeLocalLeft()) << what;
        EXPECT_EQ(c.top, rect->ComputeLocalTop()) << what;
    }
}

TEST_F(UIRectTest, AMoveKeepsTheOldEdgesUntilTheSizeIsSetAgain)
{
    UIRect* rect = MakeWith<UIRect>("Rect");
    rect->SetRectPivot(UIWidget::Center);
    rect->SetSize(Vector2(100.0f, 50.0f));
    TransformOf(rect)->set_position(Vector3(10.0f, 20.0f, 0.0f));
    RunFrames(1);
    EXPECT_EQ(-50.0f, rect->GetLeft());
    EXPECT_EQ(25.0f, rect->GetTop());
    // The width is the one it already had, yet setting it recomputes the edges from the present
    // position: -50 + 10 = -40 and 25 + 20 = 45.
    rect->SetWidth(100.0f);
    EXPECT_EQ(-40.0f, rect->GetLeft());
    EXPECT_EQ(45.0f, rect->GetTop());
    TransformOf(rect)->set_localScale(Vector3(2.0f, 2.0f, 1.0f));
    // Again an unchanged size, set only to refresh. The doubled scale turns the width of 100 into
    // 200.
    rect->SetHeight(50.0f);
    EXPECT_EQ(200.0f, rect->GetWorldWidth()) << "world edges go through the transform";
}

TEST_F(UIRectTest, ATextureDrawsOneQuadAndTakesItsSizeWhenPixelPerfect)
{
    // Makes a root only when the fixture has none yet.
    if (m_Root == nullptr)
        m_Root = MakeObject("UI Root");
    UITexture* texture = MakeWith<UITexture>("Texture", m_Root);
    texture->CallSetMaterial(MaterialWithTexture(64, 32));
    // Off the pixel grid on purpose: x 0.4 snaps to 0 and y 1.6 to 2, while the scale becomes the
    // texture's 64 x 32.
    TransformOf(texture)->set_localPosition(Vector3(0.4f, 1.6f, 0.0f));
    texture->CallMakePixelPerfect();
    const Vector3 scale = TransformOf(texture)->get_localScale();
    EXPECT_EQ(64.0f, scale.x);
    EXPECT_EQ(32.0f, scale.y);
    EXPECT_EQ(1.0f, scale.z);
    EXPECT_EQ(0.0f, TransformOf(texture)->get_localPosition().x);
    EXPECT_EQ(2.0f, TransformOf(texture)->get_localPosition().y);
    EXPECT_TRUE(texture->CallKeepMaterial());

    auto* verts = BufferList<Vector3>::New();
    auto* uvs = BufferList<Vector2>::New();
    auto* cols = BufferList<KemraEngine::Color>::New();
    texture->SetColor(Game::MakeColor(1.0f, 0.5f, 0.25f, 1.0f));
    texture->CallOnFill(verts, uvs, cols);
    ASSERT_EQ(4, verts->size);
    // The quad is one unit wide and hangs down from the origin, and the transform's scale
    // stretches it to pixels. Corners run top right, bottom right, bottom left, top left, and v is
    // 1 at the top.
    const Vector2 corners[] = {{1.0f, 0.0f}, {1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}};
    const Vector2 coords[] = {{1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(corners[i].x, (*verts)[i].x) << i;
        EXPECT_EQ(corners[i].y, (*verts)[i].y) << i;
        EXPECT_EQ(coords[i].x, (*uvs)[i].x) << i;
        EXPECT_EQ(coords[i].y, (*uvs)[i].y) << i;
        // Green is the one channel with the value 0.5, so a mix-up of channels would show.
        EXPECT_EQ(0.5f, (*cols)[i].g) << i;
    }
}

TEST_F(UIRectTest, ATextureWithoutOneOnlySnaps)
{
    UITexture* texture = MakeWith<UITexture>("Texture");
    TransformOf(texture)->set_localScale(Vector3(10.4f, 20.6f, 1.0f));
    texture->CallMakePixelPerfect();
    EXPECT_EQ(10.0f, TransformOf(texture)->get_localScale().x);
    EXPECT_EQ(21.0f, TransformOf(texture)->get_localScale().y);
}
}
}
