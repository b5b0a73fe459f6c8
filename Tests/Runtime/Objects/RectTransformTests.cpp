/*
 * Checks how a RectTransform derives its rectangle and position from anchors, pivot and size, and
 * which changes it reports. Tests build small hierarchies under a 200 x 100 canvas, change one
 * property and read back the derived values. Probes added to the objects record events in a shared
 * list, which tests clear after set-up so that they compare just the change under test.
 */
#include "Tests/Runtime/Objects/SceneTestSupport.h"

namespace
{
class RectTransformTests : public SceneTest
{
protected:
    // The cast is unchecked, so the object must have been made with RectTransform::kClassID.
    RectTransform& R(GameObject& g) { return *static_cast<RectTransform*>(g.GetTransformComponent()); }
    // A parent rectangle of (0, 0, 200, 100): stretch anchors around a
    // 200 x 100 size at the origin.
    GameObject& MakeCanvas()
    {
        GameObject& canvas = Make("canvas", nullptr, RectTransform::kClassID);
        R(canvas).SetPivot(Vector2f(0, 0));
        R(canvas).SetSizeDelta(Vector2f(200, 100));
        return canvas;
    }
};
}

TEST_F(RectTransformTests, DefaultsUnderAParentRectangle)
{
    GameObject& canvas = MakeCanvas();
    EXPECT_EQ(Rectf(0, 0, 200, 100), R(canvas).GetRect());
    GameObject& box = Make("box", &T(canvas), RectTransform::kClassID);
    // A new box is 100 x 100 around a central pivot, hence the corner at -50, and its anchors sit
    // at the canvas centre, (100, 50).
    EXPECT_EQ(Rectf(-50, -50, 100, 100), R(box).GetRect());
    EXPECT_EQ(Vector3f(100, 50, 0), R(box).GetLocalPosition());
    EXPECT_TRUE(R(box).GetHasChangeListener());

    R(box).SetAnchorMin(Vector2f(0, 0));
    R(box).SetAnchorMax(Vector2f(1, 1));
    R(box).SetSizeDelta(Vector2f(0, 0));
    // With stretched anchors the size is the parent's plus the size delta, so a zero delta gives
    // 200 x 100.
    EXPECT_EQ(200.0f, R(box).GetRect().width);
    EXPECT_EQ(100.0f, R(box).GetRect().height);
}

TEST_F(RectTransformTests, AMoveIsCopiedIntoTheAnchoredPosition)
{
    GameObject& canvas = MakeCanvas();
    GameObject& box = Make("box", &T(canvas), RectTransform::kClassID);
    R(box).SetLocalPosition(Vector3f(110, 45, 0));
    // The anchor point is (100, 50), so (110, 45) leaves an offset of (10, -5).
    EXPECT_EQ(Vector2f(10, -5), R(box).GetAnchoredPosition());
    EXPECT_EQ(100.0f, R(box).GetRect().width);
    EXPECT_EQ(Vector3f(110, 45, 0), R(box).GetLocalPosition());
}

TEST_F(RectTransformTests, ApproximatelyEqualValuesChangeNothing)
{
    GameObject& box = Make("box", nullptr, RectTransform::kClassID);
    AddProbe(box);
    R(box).SetAnchoredPosition(Vector2f(1000, 0));
    ProbeEvents().clear();
    // The tolerance grows with magnitude: 0.0009 is ignored at 1000, while 0.0001 at zero counts
    // as a change.
    R(box).SetAnchoredPosition(Vector2f(1000.0009f, 0.00007f));
    EXPECT_EQ(Vector2f(1000, 0), R(box).GetAnchoredPosition());
    EXPECT_TRUE(ProbeEvents().empty());
    EXPECT_TRUE(RectTransform::CompareApproximately(0.0f, 0.00007f));
    EXPECT_FALSE(RectTransform::CompareApproximately(0.0f, 0.0001f));
}

TEST_F(RectTransformTests, SizeChangesNotifyDeepestFirstAndStopAtPlainTransforms)
{
    GameObject& canvas = MakeCanvas();
    GameObject& panel = Make("panel", &T(canvas), RectTransform::kClassID);
    GameObject& inner = Make("inner", &T(panel), RectTransform::kClassID);
    // A plain Transform ends the notification, so neither it nor the RectTransform below it
    // appears in the expected events.
    GameObject& plain = Make("plain", &T(panel));
    GameObject& hidden = Make("hidden", &T(plain), RectTransform::kClassID);
    for (GameObject* g : {&panel, &inner})
    {
        R(*g).SetAnchorMin(Vector2f(0, 0));
        R(*g).SetAnchorMax(Vector2f(1, 1));
        R(*g).SetSizeDelta(Vector2f(0, 0));
    }
    for (GameObject* g : {&canvas, &panel, &inner, &plain, &hidden})
        AddProbe(*g);
    ProbeEvents().clear();
    R(canvas).SetSizeDelta(Vector2f(300, 100));
    EXPECT_EQ((std::vector<std::string>{"inner:OnRectTransformDimensionsChange", "panel:OnRectTransformDimensionsChange",
                  "canvas:OnRectTransformDimensionsChange"}),
        Filter(ProbeEvents(), "Dimensions"));
    EXPECT_EQ(300.0f, R(inner).GetRect().width);
}

TEST_F(RectTransformTests, ReparentingKeepsTheRectangleOnScreen)
{
    GameObject& canvas = MakeCanvas();
    GameObject& other = Make("other", &T(canvas), RectTransform::kClassID);
    R(other).SetAnchoredPosition(Vector2f(30, 20));
    GameObject& box = Make("box", &T(canvas), RectTransform::kClassID);
    R(box).SetSizeDelta(Vector2f(40, 20));
    Vector3f before = R(box).GetPosition();
    ASSERT_TRUE(R(box).SetParent(&T(other), kWorldPositionStays));
    Vector3f after = R(box).GetPosition();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(before[i], after[i], 1e-3f);
    EXPECT_NEAR(40.0f, R(box).GetRect().width, 1e-3f);
    // The box stays at x = 100 on the canvas while its new parent's centre is at 100 + 30 = 130,
    // so its offset becomes -30.
    EXPECT_NEAR(-30.0f, R(box).GetAnchoredPosition().x, 1e-3f);
}
