/*
 * Drives the GUI clip stack through passes of BeginPass, pushes, pops and EndPass, and checks the
 * clip rectangles and the event that comes along. The event is passed to these calls because its
 * mouse position and delta are rewritten into the coordinates of the top clip. Pushes and pops
 * must balance before EndPass, which logs an error otherwise. The matrix cases check how a
 * rectangle is mapped into clip texture coordinates, including rectangles without area.
 */
#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUIClipStackTests : public IMGUIFixture
{
protected:
    // googletest builds a new fixture object per case, so each one begins with its own stack.
    GUIClipStack m_Clip;
};

// Applies the x and y rows to a point at z 0. The matrix is affine here, so no division by w is
// needed.
Vector2f ClipTexturePoint(const Matrix4x4f& m, float x, float y)
{
    return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3));
}
} // namespace

TEST_F(GUIClipStackTests, TheBaseEntryMakesLocalEqualScreenCoordinates)
{
    GUIEvent event = MakeEvent(GUIEvent::kMouseDown, 30.0f, 40.0f);
    m_Clip.BeginPass(event);
    ASSERT_EQ(1u, m_Clip.GetCount());
    // The base rectangle starts at -10000 and its scroll offset is 10000, so the two cancel: mouse
    // x 30 becomes 30 + 10000 - 10000 = 30.
    EXPECT_EQ(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), m_Clip.GetTop().physicalRect);
    EXPECT_EQ(10000.0f, m_Clip.GetTop().scrollOffset.x);
    EXPECT_EQ(30.0f, event.mousePosition.x);
    EXPECT_EQ(40.0f, event.mousePosition.y);
    EXPECT_EQ(Vector2f(5.0f, 6.0f), m_Clip.Clip(Vector2f(5.0f, 6.0f)));
    EXPECT_EQ(Vector2f(5.0f, 6.0f), m_Clip.Unclip(Vector2f(5.0f, 6.0f)));
    EXPECT_TRUE(m_Clip.IsMouseInsideTopClip());
}

TEST_F(GUIClipStackTests, PushesCutAtTheParentWithTheLeftCutInTheScrollOffsetAndNeverANegativeSize)
{
    struct Case
    {
        const char* name;
        Rectf rect;
        Rectf physical;
        float scrollX;
    };
    // The left case spans -20 to 30 and keeps 0 to 30, with the lost 20 going into the scroll
    // offset as -20. The rectangle at 150 starts beyond the parent's edge at 100 and gets width 0,
    // not -50. At the right and bottom edges only the size shrinks: 80 to 130 keeps 20.
    const Case cases[] = {
        {"cut at the left", Rectf(-20, 0, 50, 50), Rectf(0, 0, 30, 50), -20.0f},
        {"inside", Rectf(10, 10, 20, 20), Rectf(10, 10, 20, 20), 0.0f},
        {"right of the parent", Rectf(150, 0, 50, 50), Rectf(150, 0, 0, 50), 0.0f},
        {"past the right edge", Rectf(80, 90, 50, 50), Rectf(80, 90, 20, 10), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIEvent event = MakeEvent(GUIEvent::kMouseDown, 25.0f, 25.0f);
        m_Clip.BeginPass(event);
        Vector2f scroll(0.0f, 0.0f);
        // A parent of 100 by 100 is pushed first, as the base entry is far too large to cut
        // anything in the table.
        m_Clip.Push(event, Rectf(0, 0, 100, 100), scroll, Vector2f(0, 0), false);
        // Push takes the offset by reference and may change it, so it starts from zero again for
        // the push under examination.
        scroll = Vector2f(0.0f, 0.0f);
        m_Clip.Push(event, c.rect, scroll, Vector2f(0, 0), false);
        const GUIClipEntry& top = m_Clip.GetTop();
        EXPECT_EQ(c.physical, top.physicalRect);
        EXPECT_EQ(c.scrollX, scroll.x);
        EXPECT_EQ(c.scrollX, top.scrollOffset.x);
        EXPECT_GE(top.physicalRect.width, 0.0f);
        // One pop for each of the two pushes, leaving just the base entry for EndPass.
        m_Clip.Pop(event);
        m_Clip.Pop(event);
        m_Clip.EndPass(event);
    }
}

TEST_F(GUIClipStackTests, MouseAndDeltaAreLocalExceptAScrollWheelsDelta)
{
    for (int type : {(int)GUIEvent::kMouseDrag, (int)GUIEvent::kScrollWheel})
    {
        SCOPED_TRACE(type);
        GUIEvent event = MakeEvent(type, 50.0f, 60.0f);
        event.delta = Vector2f(3.0f, 4.0f);
        m_Clip.BeginPass(event);
        Vector2f scroll(0.0f, 0.0f);
        m_Clip.Push(event, Rectf(40, 40, 100, 100), scroll, Vector2f(0, 0), false);
        // The clip starts at 40, so (50, 60) becomes (10, 20). The delta is a difference of
        // positions and does not change under a pure shift.
        EXPECT_EQ(Vector2f(10.0f, 20.0f), event.mousePosition);
        EXPECT_EQ(Vector2f(3.0f, 4.0f), event.delta);
        // The delta of a drag follows the local position; a scroll amount stays.
        event.delta = Vector2f(7.0f, 7.0f);
        m_Clip.Pop(event);
        // Popping recomputes a drag's delta and so overwrites the 7s with the original (3, 4). A
        // wheel's delta is an amount, not a position, and whatever the event holds survives.
        EXPECT_EQ(type == GUIEvent::kScrollWheel ? Vector2f(7.0f, 7.0f) : Vector2f(3.0f, 4.0f), event.delta);
        m_Clip.EndPass(event);
        EXPECT_EQ(Vector2f(50.0f, 60.0f), event.mousePosition);
    }
}

TEST_F(GUIClipStackTests, MisuseIsLoggedWithItsOwnTextsAndSurvives)
{
    LogCapture log;
    GUIEvent event = MakeEvent(GUIEvent::kMouseDown);
    // Before BeginPass the stack is empty, and conversions return zero instead of the point passed
    // in.
    EXPECT_EQ(Vector2f(0, 0), m_Clip.Clip(Vector2f(3, 4)));
    EXPECT_EQ(Vector2f(0, 0), m_Clip.Unclip(Vector2f(3, 4)));
    Vector2f scroll(0, 0);
    m_Clip.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
    EXPECT_TRUE(log.Contains("GUIClip pushing empty stack not allowed."));
    m_Clip.BeginPass(event);
    // The base entry cannot be popped: the attempt is logged and the count stays at 1.
    m_Clip.Pop(event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    EXPECT_EQ(1u, m_Clip.GetCount());
    m_Clip.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
    // One push was never popped, so EndPass finds an entry above the base.
    m_Clip.EndPass(event);
    EXPECT_TRUE(log.Contains(
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
    // Clear removes the base entry as well, which EndPass sees as one pop too many.
    m_Clip.Clear();
    m_Clip.EndPass(event);
    EXPECT_TRUE(log.Contains(
        "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"));
    // Neither balance error for an ignored or used event.
    log.Clear();
    for (int type : {(int)GUIEvent::kIgnore, (int)GUIEvent::kUsed})
    {
        GUIEvent quiet = MakeEvent(type);
        m_Clip.Clear();
        m_Clip.EndPass(quiet);
        m_Clip.BeginPass(quiet);
        m_Clip.Push(quiet, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
        m_Clip.EndPass(quiet);
    }
    EXPECT_EQ(0u, log.CountContaining("GUI Error"));
    // A singular matrix is refused whole.
    m_Clip.BeginPass(event);
    Matrix4x4f flat;
    // A zero Z scale makes the determinant zero, so the matrix has no inverse for turning screen
    // points into local ones.
    flat.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    m_Clip.SetMatrix(event, flat);
    EXPECT_TRUE(log.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                             "Did you scale by 0 on Z-axis?"));
    // Element (2, 2) would be 0 had the matrix been taken over; it is still the identity's 1.
    EXPECT_EQ(Matrix4x4f::Identity().Get(2, 2), m_Clip.GetMatrix().Get(2, 2));
}

TEST_F(GUIClipStackTests, TheClipMatrixMapsTheRectangleIntoTheTexturesInnerTexels)
{
    // The rectangle maps to the range 1/16 to 15/16, a span of 0.875. The X scale is 0.875 / 100 =
    // 0.00875 and the Y scale 0.875 / 50 = 0.0175. The offsets are 0.0625 - 10 * 0.00875 = -0.025
    // and 0.0625 - 20 * 0.0175 = -0.2875.
    const Matrix4x4f m = ComputeGUIClipMatrix(Rectf(10, 20, 100, 50));
    EXPECT_FLOAT_EQ(0.00875f, m.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0175f, m.Get(1, 1));
    EXPECT_FLOAT_EQ(-0.025f, m.Get(0, 3));
    EXPECT_FLOAT_EQ(-0.2875f, m.Get(1, 3));
    EXPECT_FLOAT_EQ(1.0f, m.Get(2, 3));
    // With scale 0 and offset 1, the third output does not depend on the input z.
    EXPECT_FLOAT_EQ(0.0f, m.Get(2, 2));
    // Opposite corners of the rectangle must land on 1/16 and 15/16.
    const Vector2f a = ClipTexturePoint(m, 10, 20);
    const Vector2f b = ClipTexturePoint(m, 110, 70);
    EXPECT_NEAR(0.0625f, a.x, 1e-6f);
    EXPECT_NEAR(0.0625f, a.y, 1e-6f);
    EXPECT_NEAR(0.9375f, b.x, 1e-6f);
    EXPECT_NEAR(0.9375f, b.y, 1e-6f);
    // SetGUIClipRect writes it to the device's built-in GUI clip matrix.
    SetGUIClipRect(Rectf(10, 20, 100, 50));
    EXPECT_FLOAT_EQ(0.00875f, m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClip).Get(0, 0));
    EXPECT_EQ(Rectf(10, 20, 100, 50), GetGUIClipRect());
}

TEST_F(GUIClipStackTests, AnEmptyClipRectangleMapsEveryPointOntoTheTransparentBorder)
{
    // Zero width, zero height and negative sizes. Dividing the inner span by a zero size would put
    // infinities into the matrix, so finiteness is checked first.
    for (const Rectf& rect : {Rectf(0, 0, 0, 10), Rectf(5, 5, 10, 0), Rectf(0, 0, -3, -3)})
    {
        const Matrix4x4f m = ComputeGUIClipMatrix(rect);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(m.m_Data[i])) << i;
        // A point inside the (empty) rectangle samples outside the inner texels.
        const Vector2f p = ClipTexturePoint(m, rect.x, rect.y + 1.0f);
        // Falling below 1/16 on one axis is enough to leave the inner texels.
        EXPECT_TRUE(p.x < 0.0625f || p.y < 0.0625f);
    }
}

TEST_F(GUIClipStackTests, ResetOffsetClipsIgnoreTheMatrixScaleAndTranslation)
{
    GUIEvent event = MakeEvent(GUIEvent::kMouseDown);
    m_Clip.BeginPass(event);
    Matrix4x4f scaled;
    scaled.SetTRS(Vector3f(20.0f, 10.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 1.0f));
    m_Clip.SetMatrix(event, scaled);
    Vector2f scroll(5.0f, 5.0f);
    // With the last argument true, the scroll offset becomes the translation over the scale: 20 /
    // 2 = 10 and 10 / 2 = 5.
    m_Clip.Push(event, Rectf(0, 0, 100, 100), scroll, Vector2f(0, 0), true);
    // The caller's offset is replaced by the matrix translation over its scale.
    EXPECT_NEAR(10.0f, scroll.x, 1e-3f);
    EXPECT_NEAR(5.0f, scroll.y, 1e-3f);
    // The 100 wide rectangle is divided by the scale of 2.
    EXPECT_NEAR(50.0f, m_Clip.GetTop().physicalRect.width, 1e-3f);
}
