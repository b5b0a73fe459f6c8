/*
 * Covers the screen list, the command-line options that size the main screen, and the view basics
 * of transforms, layout and subview ownership. Screens are process-wide state, so the screen tests
 * reset them before they start and again when they finish. Connecting and disconnecting is
 * observed through the notification center, while the option tests pass argument arrays and then
 * read the main screen to see whether a refusal left it alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace
{
TEST(UIScreenTests, ScreensConnectAndDisconnectWithTheirNotifications)
{
    UIScreen::ResetForTesting();
    // After a reset the main screen has its defaults, 1024 x 768 at scale 1. The same pointer is
    // used after the reconfiguration below, which changes the screen in place.
    UIScreen* main = UIScreen::MainScreen();
    EXPECT_EQ(1024.0, main->GetBoundsSize().width);
    EXPECT_EQ(768.0, main->GetBoundsSize().height);
    EXPECT_EQ(1.0, main->GetScale());
    UIScreen::ConfigureMainScreen(800, 600, 2);
    // The mode's size is in pixels: 800 points at scale 2 make 1600.
    EXPECT_EQ(1600.0, main->GetPreferredMode()->size.width);
    EXPECT_EQ(2.0, main->GetNativeScale());

    std::vector<std::pair<std::string, const void*>> seen;
    NSNotificationCenter& center = NSNotificationCenter::Default();
    // Both observers write to one vector, so it also records the order in which the notifications
    // came.
    const int connect = center.AddObserver(kUIScreenDidConnectNotification, nullptr,
        [&seen](const NSNotification& note) { seen.emplace_back(note.name, note.object); });
    const int disconnect = center.AddObserver(kUIScreenDidDisconnectNotification, nullptr,
        [&seen](const NSNotification& note) { seen.emplace_back(note.name, note.object); });
    UIScreen* external = UIScreen::Connect(640, 480, 1);
    ASSERT_EQ(2u, UIScreen::Screens().size());
    EXPECT_EQ(main, UIScreen::Screens()[0]);
    EXPECT_EQ(external, UIScreen::Screens()[1]);
    // Index 0 is the main screen and cannot be disconnected; with two screens, index 2 is past the
    // end. Neither refusal posts anything, as the count of 2 below shows.
    EXPECT_FALSE(UIScreen::Disconnect(0));
    EXPECT_FALSE(UIScreen::Disconnect(2));
    EXPECT_TRUE(UIScreen::Disconnect(1));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("UIScreenDidConnectNotification", seen[0].first);
    EXPECT_EQ(external, seen[0].second);
    EXPECT_EQ("UIScreenDidDisconnectNotification", seen[1].first);
    EXPECT_EQ(1u, UIScreen::Screens().size());
    // The observers hold a reference to the local vector, so they must be removed before it goes
    // out of scope.
    center.RemoveObserver(connect);
    center.RemoveObserver(disconnect);
    UIScreen::ResetForTesting();
}

TEST(UIViewTests, TransformsConcatenateAndInvert)
{
    // A quarter turn, pi / 2, rounded: its sine, held in b, is 1 to within the tolerance. Two of
    // them make a half turn, whose cosine in a is -1.
    const CGAffineTransform quarter = CGAffineTransformMakeRotation(1.5707964);
    EXPECT_NEAR(1.0, quarter.b, 1e-6);
    const CGAffineTransform half = CGAffineTransformConcat(quarter, quarter);
    EXPECT_NEAR(-1.0, half.a, 1e-6);
    // A transform followed by its inverse is the identity, so a returns to 1 and b to 0. The
    // angle's rounding cancels out, which allows the tighter tolerance.
    const CGAffineTransform back = CGAffineTransformConcat(quarter, CGAffineTransformInvert(quarter));
    EXPECT_NEAR(1.0, back.a, 1e-9);
    EXPECT_NEAR(0.0, back.b, 1e-9);
}

// Counts layout passes, starting from bounds of 10 x 10, so that a test can tell a real size
// change from a repeated one.
class LayoutCountingView : public UIView
{
public:
    LayoutCountingView() : UIView(CGSize{10, 10}) {}
    void LayoutSubviews() override { ++layouts; }
    int layouts = 0;
};

TEST(UIViewTests, ABoundsChangeLaysTheViewOutAndSubviewsAreRetained)
{
    const int live = UIObject::GetLiveCount();
    {
        LayoutCountingView* view = new LayoutCountingView();
        // Setting the size the view already has is no change and must not lay it out.
        view->SetBoundsSize(CGSize{10, 10});
        EXPECT_EQ(0, view->layouts);
        view->SetBoundsSize(CGSize{20, 10});
        EXPECT_EQ(1, view->layouts);
        UIWindow* window = UIWindow::Create(20, 10);
        UIView* other = UIView::Create(1, 1);
        window->AddSubview(view);
        window->AddSubview(other);
        // One reference belongs to the creator and one to the window.
        EXPECT_EQ(2, view->GetRetainCount());
        window->BringSubviewToFront(view);
        // The back of the subview list is the front of the screen; before the call the other view
        // was last.
        EXPECT_EQ(view, window->GetSubviews().back());
        EXPECT_EQ(window, view->GetSuperview());
        view->RemoveFromSuperview();
        // Removal gives back the window's reference. The creator's keeps the view usable until its
        // own release.
        EXPECT_EQ(1, view->GetRetainCount());
        EXPECT_EQ(1u, window->GetSubviews().size());
        view->Release();
        // The window still holds this view, so it is freed with the window on the next line.
        other->Release();
        window->Release();
    }
    EXPECT_EQ(live, UIObject::GetLiveCount());
}
} // namespace

namespace
{
TEST(UIScreenTests, TheMainScreenComesFromTheCommandLine)
{
    UIScreen::ResetForTesting();
    // The unrelated -frames option and its value are passed over, not refused.
    const char* good[] = {"player", "-frames", "3", "-screen-size", "800x600", "-screen-scale", "2"};
    std::string error;
    ASSERT_TRUE(UIScreenConfigureFromArguments(7, const_cast<char**>(good), error)) << error;
    EXPECT_EQ(800.0, UIScreen::MainScreen()->GetBoundsSize().width);
    EXPECT_EQ(600.0, UIScreen::MainScreen()->GetBoundsSize().height);
    EXPECT_EQ(2.0, UIScreen::MainScreen()->GetScale());
    // Each row is refused for one value: a missing or extra dimension, a zero, or text that is not
    // a usable number. The error must quote that value.
    const struct
    {
        const char* option;
        const char* value;
    } bad[] = {{"-screen-size", "800"}, {"-screen-size", "0x600"}, {"-screen-size", "800x600x2"},
        {"-screen-size", "axb"}, {"-screen-scale", "0"}, {"-screen-scale", "two"}, {"-screen-scale", "nan"}};
    for (const auto& c : bad)
    {
        const char* arguments[] = {"player", c.option, c.value};
        error.clear();
        EXPECT_FALSE(UIScreenConfigureFromArguments(3, const_cast<char**>(arguments), error)) << c.value;
        EXPECT_NE(std::string::npos, error.find(c.value)) << error;
    }
    // A refused value changes nothing.
    EXPECT_EQ(800.0, UIScreen::MainScreen()->GetBoundsSize().width);
    UIScreen::ResetForTesting();
}

// Points times the scale make the display's pixels: at most 16384 a side.
TEST(UIScreenTests, TheDisplayMayNotExceedTheLargestTexture)
{
    // The limit applies to the product of size and scale: 1024 * 16 = 16384 is accepted, 1025 * 16
    // = 16400 is not, and 16384 * 1.5 = 24576 is not. Either side over the limit is enough. The
    // last row fails earlier, on the scale's own range.
    const struct
    {
        const char* size;
        const char* scale;
        const char* refusal;  // null: accepted
    } rows[] = {
        {"16384x16384", "1", nullptr},
        {"8192x8192", "2", nullptr},
        {"1024x768", "16", nullptr},
        {"1025x768", "16", "makes a display of 16400 x 12288 pixels; the most is 16384 x 16384"},
        {"16384x16384", "16", "-screen-size 16384x16384 at -screen-scale 16 makes a display of 262144 x 262144 pixels"},
        {"16384x16384", "1.5", "the most is 16384 x 16384"},
        {"1024x768", "1e9", "-screen-scale needs a number above 0 and at most 16, not '1e9'"},
    };
    for (const auto& row : rows)
    {
        // Back to the 1024-point default, so that an accepted row cannot hide whether a later
        // refusal changed the size.
        UIScreen::ResetForTesting();
        const char* arguments[] = {"player", "-screen-size", row.size, "-screen-scale", row.scale};
        std::string error;
        const bool accepted = UIScreenConfigureFromArguments(5, const_cast<char**>(arguments), error);
        EXPECT_EQ(row.refusal == nullptr, accepted) << row.size << " " << row.scale << ": " << error;
        if (row.refusal != nullptr)
        {
            // A refusal may be just a part of the message, so it is searched for, not compared
            // whole.
            EXPECT_NE(std::string::npos, error.find(row.refusal)) << error;
            // The size was acceptable by itself, yet it is not applied when the scale or the
            // product is refused.
            EXPECT_EQ(1024.0, UIScreen::MainScreen()->GetBoundsSize().width) << row.size;
        }
    }
    UIScreen::ResetForTesting();
}
} // namespace
