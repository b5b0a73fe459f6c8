// The root's scale, anchors, stretches and the UI cameras on screens of
// several sizes.
#include <string>

#include "Game/UIKit/UIAnchor.h"
#include "Game/UIKit/UIOrthoCamera.h"
#include "Game/UIKit/UIRoot.h"
#include "Game/UIKit/UIStretch.h"
#include "Game/UIKit/UIViewport.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Builds the cameras and anchors of these tests. Cameras whose size is half the screen's pixel
// height show one world unit per pixel with the world origin at the screen's centre, which lets
// many expectations be written in pixels.
class UIRootTest : public UIKitTest
{
protected:
    // An orthographic camera at z -10 looking down +z, of the given size.
    KemraEngine::Camera* MakeCamera(const char* name, float size, KemraEngine::GameObject* parent = nullptr)
    {
        auto* camera = MakeObject(name, parent)->AddComponent<KemraEngine::Camera>();
        camera->set_orthographic(true);
        camera->set_orthographicSize(size);
        TransformOf(camera)->set_position(Vector3(0.0f, 0.0f, -10.0f));
        return camera;
    }
    UIAnchor* MakeAnchor(KemraEngine::Camera* camera, int32_t side, Vector2 offset)
    {
        // The fields are filled in after the component is added but before the caller runs a
        // frame, so the anchor's first frame already sees its camera, side and offset.
        UIAnchor* anchor = MakeWith<UIAnchor>("Anchor");
        anchor->uiCamera = camera;
        anchor->side = side;
        anchor->relativeOffset = offset;
        return anchor;
    }
};

// The label names the table row or the reason in a failure, since the line reported is the same
// for every caller.
void ExpectVector(Vector3 expected, Vector3 actual, const std::string& what, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// The expected scale is 2 / height on all three axes: 2 / 640 = 0.003125 for the automatic root, 2
// / 2 = 1 for the raised height and 2 / 600 for the manual one. Under a camera of size 1, which
// sees two units from bottom to top, a child's unit then covers one pixel of that height.
TEST_F(UIRootTest, TheRootScalesOneUnitToOnePixelOfItsHeight)
{
    const struct
    {
        const char* name;
        bool automatic;
        int32_t manualHeight;
        int screenHeight;
        int32_t height;
    } cases[] = {
        {"automatic on a 640-high screen", true, 800, 640, 640},
        {"manual 1 is raised to 2", false, 1, 640, 2},
        {"manual 600 ignores the screen", false, 600, 320, 600},
    };
    for (const auto& c : cases)
    {
        SetScreenSize(960, c.screenHeight);
        UIRoot* root = MakeWith<UIRoot>("Root");
        root->automatic = c.automatic;
        root->manualHeight = c.manualHeight;
        RunFrames(1);
        // The height in use is read back from manualHeight itself: the automatic root replaces its
        // 800 by the screen's 640, and the manual 1 is stored as 2.
        EXPECT_EQ(c.height, root->manualHeight) << c.name;
        const float s = 2.0f / static_cast<float>(c.height);
        ExpectVector(Vector3(s, s, s), TransformOf(root)->get_localScale(), c.name);
        // Objects live until tear-down, so the root is switched off here to keep it out of the
        // next case's frames.
        root->get_gameObject()->set_active(false);
    }
}

// The root already scales its children to pixels, so a camera below it has to stay at size 1. The
// starting size of 5 shows that the value is really written.
TEST_F(UIRootTest, AnOrthographicCameraBelowTheRootIsDisabledAtSizeOne)
{
    SetScreenSize(480, 320);
    UIRoot* root = MakeWith<UIRoot>("Root");
    KemraEngine::Camera* camera = MakeCamera("Camera", 5.0f, root->get_gameObject());
    UIOrthoCamera* ortho = camera->get_gameObject()->AddComponent<UIOrthoCamera>();
    LogCapture log;
    RunFrames(2);
    // Two frames run but the message is expected once, as the component is disabled after
    // reporting.
    EXPECT_EQ(1u, log.CountContaining("orthographic camera below it is disabled"));
    EXPECT_FALSE(ortho->get_enabled());
    EXPECT_EQ(1.0f, camera->get_orthographicSize());
}

TEST_F(UIRootTest, TheRootListFollowsEnablingAndABroadcastNeedsItsArgument)
{
    UIRoot* root = MakeWith<UIRoot>("Root");
    // One entry right after creation also shows that no other root is listed, which the later
    // counts of 0 and 1 rely on.
    ASSERT_EQ(1, UIRoot::Roots()->_size);
    root->set_enabled(false);
    EXPECT_EQ(0, UIRoot::Roots()->_size);
    root->set_enabled(true);
    // The capture starts after the root is enabled again, so the counts below cover the two
    // broadcasts only.
    LogCapture log;
    UIRoot::BroadcastWith(covane::StringNew("OnLanguage"), nullptr);
    EXPECT_EQ(1u, log.CountContaining("was given none"));
    UIRoot::Broadcast(covane::StringNew("OnLanguage"));
    // Count() takes in every captured line. It stays at the one from the missing argument, so the
    // broadcast that nobody receives has logged nothing.
    EXPECT_EQ(1u, log.Count()) << "no receiver is required";
}

// The expected point is the side's place on the screen plus the offset as a share of the screen's
// size: 480 - 0.1 x 480 = 432 for the top right, 0.05 x 480 = 24 for the left, 0.1 x 600 = 60 for
// the bottom right. The centre of 481 x 321 is (240.5, 160.5) and rounds to (240, 160).
TEST_F(UIRootTest, AnchorsHoldTheirPointOfTheView)
{
    const struct
    {
        const char* name;
        int width;
        int height;
        int32_t side;
        Vector2 offset;
        Vector3 point;
    } cases[] = {
        {"top right less a tenth of the width", 480, 320, UIAnchor::TopRight, {-0.1f, 0.0f}, {432.0f, 320.0f, 0.0f}},
        {"centre", 480, 320, UIAnchor::Center, {0.0f, 0.0f}, {240.0f, 160.0f, 0.0f}},
        {"centre of an odd screen, halves to even", 481, 321, UIAnchor::Center, {0.0f, 0.0f}, {240.0f, 160.0f, 0.0f}},
        {"bottom left", 480, 320, UIAnchor::BottomLeft, {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"left", 480, 320, UIAnchor::Left, {0.05f, 0.0f}, {24.0f, 160.0f, 0.0f}},
        {"bottom right", 800, 600, UIAnchor::BottomRight, {0.0f, 0.1f}, {800.0f, 60.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SetScreenSize(c.width, c.height);
        // With a size of half the pixel height, world positions are screen points less half the
        // screen, which the checks on the world position below use.
        KemraEngine::Camera* camera = MakeCamera("Camera", static_cast<float>(c.height) * 0.5f);
        UIAnchor* anchor = MakeAnchor(camera, c.side, c.offset);
        RunFrames(1);
        ExpectVector(c.point, anchor->ScreenPoint(), c.name);
        const Vector3 world = TransformOf(anchor)->get_position();
        // The tolerance leaves room for half a pixel, because the centre of an odd screen cannot
        // lie on a whole one: on 481 pixels the point 240 is world -0.5.
        EXPECT_NEAR(c.point.x - static_cast<float>(c.width) * 0.5f, world.x, 0.51f) << c.name;
        EXPECT_NEAR(c.point.y - static_cast<float>(c.height) * 0.5f, world.y, 0.51f) << c.name;
        // Both objects are switched off so that the next case, on another screen size, runs with
        // its own camera and anchor alone.
        camera->get_gameObject()->set_active(false);
        anchor->get_gameObject()->set_active(false);
    }
}

// The flag is a one-time request: the anchor clears it and leaves a stretch component on its
// object, with the style Both and the anchor's own camera. The expected scale is the camera's size
// times the aspect, 1 x 480 / 320 = 1.5, across and the size itself, 1, upwards.
TEST_F(UIRootTest, StretchToFillBecomesAStretchOfBothAxes)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* camera = MakeCamera("Camera", 1.0f);
    UIAnchor* anchor = MakeAnchor(camera, UIAnchor::Center, Vector2(0.0f, 0.0f));
    anchor->stretchToFill = true;
    RunFrames(2);
    EXPECT_FALSE(anchor->stretchToFill);
    UIStretch* stretch = anchor->get_gameObject()->GetComponent<UIStretch>();
    // The lines below read through the pointer, so a missing stretch has to end the test here.
    ASSERT_TRUE(Game::IsLive(stretch));
    EXPECT_EQ(UIStretch::Both, stretch->style);
    EXPECT_EQ(camera, stretch->uiCamera.Get());
    ExpectVector(Vector3(1.5f, 1.0f, 1.0f), TransformOf(anchor)->get_localScale(), "size 1 on 480 x 320", 1e-5f);
}

// Half of the relative size gives 160 x 1.5 x 0.5 = 120 across and 160 x 0.5 = 80 upwards. A style
// that leaves an axis out must keep that axis as it was, and z stays 1 in every case.
TEST_F(UIRootTest, StretchStylesScaleTheirAxesOnly)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* camera = MakeCamera("Camera", 160.0f);
    const struct
    {
        int32_t style;
        Vector3 scale;
    } cases[] = {
        {UIStretch::None, {7.0f, 7.0f, 1.0f}},
        {UIStretch::Horizontal, {120.0f, 7.0f, 1.0f}},
        {UIStretch::Vertical, {7.0f, 80.0f, 1.0f}},
        {UIStretch::Both, {120.0f, 80.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        UIStretch* stretch = MakeWith<UIStretch>("Stretch");
        stretch->uiCamera = camera;
        stretch->style = c.style;
        stretch->relativeSize = Vector2(0.5f, 0.5f);
        // The 7 is none of the computed results, so an axis that still holds it was not written.
        TransformOf(stretch)->set_localScale(Vector3(7.0f, 7.0f, 1.0f));
        RunFrames(1);
        ExpectVector(c.scale, TransformOf(stretch)->get_localScale(), std::to_string(c.style), 1e-3f);
    }
}

// An aspect is width over height, which has no usable value for a viewport of height 0. The scale
// must stay as set instead of taking up an infinite or undefined number; 3 and 4 differ so that a
// swap or a reset of the axes would show.
TEST_F(UIRootTest, AStretchOverAViewportWithoutHeightKeepsItsScale)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* camera = MakeCamera("Camera", 1.0f);
    camera->set_rect(Rect{0.0f, 0.5f, 1.0f, 0.0f});
    UIStretch* stretch = MakeWith<UIStretch>("Stretch");
    stretch->uiCamera = camera;
    stretch->style = UIStretch::Both;
    TransformOf(stretch)->set_localScale(Vector3(3.0f, 4.0f, 1.0f));
    RunFrames(2);
    ExpectVector(Vector3(3.0f, 4.0f, 1.0f), TransformOf(stretch)->get_localScale(), "kept");
}

// The camera starts in perspective with size 5, so both properties have to come from the
// component. The size follows the viewport's pixels, not the whole screen's: 320 / 2 = 160, then
// 320 x 0.5 / 2 = 80 once the rect covers half the height.
TEST_F(UIRootTest, TheOrthographicCameraIsHalfItsPixelHeight)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* camera = MakeCamera("Camera", 5.0f);
    camera->set_orthographic(false);
    camera->get_gameObject()->AddComponent<UIOrthoCamera>();
    RunFrames(2);
    EXPECT_TRUE(camera->get_orthographic());
    EXPECT_EQ(160.0f, camera->get_orthographicSize());
    camera->set_rect(Rect{0.0f, 0.0f, 1.0f, 0.5f});
    // The rect changed after the component had already run, so this frame shows that the size is
    // worked out again and not kept from the start.
    RunFrames(1);
    EXPECT_EQ(80.0f, camera->get_orthographicSize());
}

// The source camera maps world (x, y) to pixel (x + 240, y + 160), so the corners land on (0, 360)
// and (480, 160). The bottom is 160 / 320 = 0.5; the top would be 360 / 320 = 1.125 and is cut to
// 1. The size expected is the source's 160 times the visible 0.5, which is 80.
TEST_F(UIRootTest, AViewportCameraKeepsItsTopOnTheScreen)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* source = MakeCamera("Source", 160.0f);
    KemraEngine::GameObject* topLeft = MakeObject("TopLeft");
    KemraEngine::GameObject* bottomRight = MakeObject("BottomRight");
    // 40 px above the screen's top to the middle of its right edge.
    TransformOf(topLeft)->set_position(Vector3(-240.0f, 200.0f, 0.0f));
    TransformOf(bottomRight)->set_position(Vector3(240.0f, 0.0f, 0.0f));
    KemraEngine::Camera* camera = MakeCamera("Viewport", 1.0f);
    UIViewportCamera* fit = camera->get_gameObject()->AddComponent<UIViewportCamera>();
    fit->sourceCamera = source;
    fit->topLeft = TransformOf(topLeft);
    fit->bottomRight = TransformOf(bottomRight);
    // Fit is called directly with no frame before it, so the source and both corners must be set
    // by now.
    fit->Fit();
    const Rect rect = camera->get_rect();
    EXPECT_NEAR(0.0f, rect.x, 1e-5f);
    EXPECT_NEAR(0.5f, rect.y, 1e-5f);
    EXPECT_NEAR(1.0f, rect.width, 1e-5f);
    EXPECT_NEAR(1.0f, rect.get_yMax(), 1e-5f);
    EXPECT_NEAR(80.0f, camera->get_orthographicSize(), 1e-3f) << "in proportion to the visible half";
}

// The corners land on pixels (0, 200) and (240, 160), so the rect is 240 / 480 = 0.5 wide and 40 /
// 320 = 0.125 high. The minimum applies to the camera's orthographic size alone: the rect keeps
// its 0.125.
TEST_F(UIRootTest, AViewportNeverGoesBelowItsMinimumSize)
{
    SetScreenSize(480, 320);
    KemraEngine::Camera* source = MakeCamera("Source", 160.0f);
    KemraEngine::GameObject* topLeft = MakeObject("TopLeft");
    KemraEngine::GameObject* bottomRight = MakeObject("BottomRight");
    TransformOf(topLeft)->set_position(Vector3(-240.0f, 40.0f, 0.0f));
    TransformOf(bottomRight)->set_position(Vector3(0.0f, 0.0f, 0.0f));
    KemraEngine::Camera* camera = MakeCamera("Viewport", 1.0f);
    UIViewport* viewport = camera->get_gameObject()->AddComponent<UIViewport>();
    viewport->sourceCamera = source;
    viewport->topLeft = TransformOf(topLeft);
    viewport->bottomRight = TransformOf(bottomRight);
    viewport->minimumSize = 0.5f;
    // This component is driven by the frames, whereas the test of the viewport camera calls Fit
    // itself.
    RunFrames(2);
    const Rect rect = camera->get_rect();
    EXPECT_NEAR(0.5f, rect.y, 1e-5f);
    EXPECT_NEAR(0.5f, rect.width, 1e-5f);
    EXPECT_NEAR(0.125f, rect.height, 1e-5f);
    EXPECT_EQ(0.5f, camera->get_orthographicSize()) << "0.125 raised to the minimum";
}
}
}
