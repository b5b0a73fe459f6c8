/*
 * Checks which launch picture the splash screen shows and how it and its spinner come and go. One
 * test compares computed launch image names with a table; the others write a small bundle to a
 * temporary directory, load its Info.plist, show the splash in a window and look at the resulting
 * views. Screen, system version, bundle path and splash instances are process-wide state, so they
 * are set before the splash is shown and the fixture's TearDown hides the views and resets the
 * screen and bundle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/MainBundle.h"

namespace
{
namespace fs = std::filesystem;

TEST(SplashScreenTests, TheLaunchImageFileNameFollowsTheDeviceScreenScaleAndSystem)
{
    struct Case
    {
        const char* what;
        bool isPad;
        bool landscapeAllowed;
        double width, height, scale;
        const char* system;
        int orientation;
        const char* file;
    };
    // The first row has a scale of 3 but still gets the @2x name; the 736-point row is the one
    // that gets @3x. The third asks for orientation 3 with landscape not allowed, so it gets the
    // portrait name, and its scale of 1 adds no suffix. The system 6 row has neither a version nor
    // a height in its name.
    const Case cases[] = {
        {"a 667-point phone at scale 3 on 8", false, false, 375, 667, 3, "8.0", 1, "LaunchImage-800-667h@2x"},
        {"an iPad at scale 2 on 7 in landscape", true, true, 1024, 768, 2, "7.0", 3,
            "LaunchImage-700-Landscape@2x~ipad"},
        {"an iPad upright without landscape", true, false, 768, 1024, 1, "7.0", 3, "LaunchImage-700-Portrait~ipad"},
        {"a 320 x 480 phone at 2 on 6", false, false, 320, 480, 2, "6.0", 1, "LaunchImage@2x"},
        {"a 568-point phone on 7", false, false, 320, 568, 2, "7.1", 1, "LaunchImage-700-568h@2x"},
        {"a 736-point phone turns", false, true, 414, 736, 3, "9.3", 4, "LaunchImage-800-Landscape-736h@3x"},
    };
    for (const Case& row : cases)
    {
        UIScreen::ConfigureMainScreen(row.width, row.height, row.scale);
        KemraComputeOSVersionFlags(row.system);
        SplashSettings settings;
        settings.isPad = row.isPad;
        // Of these devices, iPads and the 736-point phone follow a turn; the remaining phones keep
        // to portrait.
        settings.rotates = row.isPad || row.height == 736;
        settings.portrait = true;
        settings.landscapeRight = row.landscapeAllowed;
        EXPECT_EQ(row.file, SplashScreen::LaunchImageFileName(settings, row.orientation)) << row.what;
    }
    // Screen and version flags outlive the test, so the last row's values are replaced here.
    KemraComputeOSVersionFlags("9.3");
    UIScreen::ResetForTesting();
}

// RGBA rows of one colour, as a PNG file.
void WriteFlatPng(const fs::path& path, int width, int height, uint8_t red)
{
    // The one value fills all four channels, alpha included. The tests tell pictures apart by
    // width, so the colour has no effect on their result.
    const std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, red);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // The zero row stride tells libpng that the rows are tightly packed. ASSERT_NE returns without
    // a value on failure, which is why this helper is void.
    ASSERT_NE(0, png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

// A bundle on disk with its Info.plist; the main screen a 667-point phone.
class SplashBundleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/kemra-splash-XXXXXX";
        m_Bundle = mkdtemp(pattern);
        fs::create_directories(m_Bundle / "Assets");
        UIScreen::ConfigureMainScreen(375, 667, 3);
        KemraComputeOSVersionFlags("9.3");
        setenv("KEMRA_DEVICE_MODEL", "iPhone7,2", 1);
        m_Window = UIWindow::Create(375, 667);
    }
    void TearDown() override
    {
        // The spinner is hidden before the splash screen that contains it, and both before the
        // window is released. The bundle path and loaded info are cleared before the directory
        // they refer to is deleted.
        KemraHideActivityIndicator();
        KemraHideSplashScreen();
        m_Window->Release();
        NSBundle::SetMainBundlePath("");
        LoadMainBundleInfo("");
        UIScreen::ResetForTesting();
        fs::remove_all(m_Bundle);
    }
    // Info.plist with these orientations and an optional launch storyboard.
    void WriteInfo(const std::vector<const char*>& orientations, const char* storyboard = nullptr)
    {
        std::ofstream info(m_Bundle / "Info.plist");
        info << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             << "<key>UISupportedInterfaceOrientations</key><array>";
        for (const char* orientation : orientations)
            info << "<string>" << orientation << "</string>";
        info << "</array>";
        if (storyboard != nullptr)
            info << "<key>UILaunchStoryboardName</key><string>" << storyboard << "</string>";
        info << "</dict></plist>\n";
        // Closing flushes the text to disk; LoadMainBundleInfo reads the file right afterwards and
        // could otherwise find it incomplete.
        info.close();
        NSBundle::SetMainBundlePath(m_Bundle.string());
        LoadMainBundleInfo(m_Bundle.c_str());
    }
    // Identifies the shown picture by its pixel width, as the PNG files within a test differ in
    // size. The result is 0 both without an image view and with a view that has no image. A splash
    // screen must be showing, because the instance is used unchecked.
    static int ShownImageWidth()
    {
        UIImageView* view = SplashScreen::Instance()->GetImageView();
        return view != nullptr && view->GetImage() != nullptr ? view->GetImage()->GetWidth() : 0;
    }

    fs::path m_Bundle;
    UIWindow* m_Window = nullptr;
};
} // namespace

TEST_F(SplashBundleTest, APhoneAllowingPortraitAndTheLandscapesSupportsPortraitOnly)
{
    WriteInfo({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight",
        "UIInterfaceOrientationLandscapeLeft"});
    KemraShowSplashScreen(m_Window);
    SplashScreenController* controller = SplashScreenController::Instance();
    ASSERT_NE(nullptr, controller);
    // Although the plist also lists both landscapes, the mask holds just the bit of orientation 1,
    // which is 2.
    EXPECT_EQ(1 << 1, controller->SupportedInterfaceOrientations());
    EXPECT_FALSE(controller->GetSettings().rotates);
    EXPECT_EQ(controller, m_Window->GetRootViewController());
    ASSERT_EQ(1u, m_Window->GetSubviews().size());
    EXPECT_EQ(SplashScreen::Instance(), m_Window->GetSubviews().front());

    KemraHideSplashScreen();
    // Hiding must clear both shared instances as well as empty the window, or a later show could
    // meet leftovers.
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    EXPECT_TRUE(m_Window->GetSubviews().empty());
}

TEST_F(SplashBundleTest, TheCatalogueImageComesFirstThenTheBundleFileThenNothing)
{
    WriteInfo({"UIInterfaceOrientationPortrait"});
    WriteFlatPng(m_Bundle / "LaunchImage-800-667h@2x.png", 6, 6, 40);
    WriteFlatPng(m_Bundle / "Assets" / "LaunchImage~667h.png", 5, 5, 90);
    KemraShowSplashScreen(m_Window);
    // Both files exist at this point, so a width of 5 proves that the picture in Assets wins over
    // the 6-pixel one beside Info.plist.
    EXPECT_EQ(5, ShownImageWidth());
    // The image view fills the splash screen.
    EXPECT_EQ(375.0, SplashScreen::Instance()->GetImageView()->GetFrame().size.width);

    fs::remove(m_Bundle / "Assets" / "LaunchImage~667h.png");
    // Passing the same orientation again still repeats the file lookup, which is how the deleted
    // picture gets noticed.
    SplashScreen::Instance()->UpdateOrientation(1);
    EXPECT_EQ(6, ShownImageWidth());

    fs::remove(m_Bundle / "LaunchImage-800-667h@2x.png");
    SplashScreen::Instance()->UpdateOrientation(1);
    // With no file left the image view remains and merely has no image, so the 0 below comes from
    // the missing image.
    ASSERT_NE(nullptr, SplashScreen::Instance()->GetImageView());
    EXPECT_EQ(0, ShownImageWidth());
}

TEST_F(SplashBundleTest, TheStoryboardsNibIsShownAndAMissingOneFallsThroughToTheImage)
{
    WriteInfo({"UIInterfaceOrientationPortrait"}, "LaunchScreen-iPhone");
    WriteFlatPng(m_Bundle / "LaunchImage-800-667h@2x.png", 6, 6, 40);
    KemraShowSplashScreen(m_Window);
    // The flag follows the plist entry, not the file: it is true although the nib doesn't exist
    // yet.
    EXPECT_TRUE(SplashScreenController::Instance()->GetSettings().usesStoryboard);
    EXPECT_EQ(nullptr, SplashScreen::Instance()->GetXibView());
    EXPECT_EQ(6, ShownImageWidth());
    KemraHideSplashScreen();

    // The temporary stream is destroyed at the end of this statement, so the nib is completely
    // written before the splash is shown again.
    std::ofstream(m_Bundle / "LaunchScreen-iPhone.nib.json") << R"({"view": {"color": [9, 9, 9, 255]}})";
    KemraShowSplashScreen(m_Window);
    UIView* xib = SplashScreen::Instance()->GetXibView();
    ASSERT_NE(nullptr, xib);
    // The launch PNG is still in the bundle, so a missing image view shows that the nib takes its
    // place.
    EXPECT_EQ(nullptr, SplashScreen::Instance()->GetImageView());
    EXPECT_EQ(667.0, xib->GetFrame().size.height);
}

TEST_F(SplashBundleTest, TheSpinnerShowsForAStyleFromZeroOnceAndGoesWithItsHiding)
{
    WriteInfo({"UIInterfaceOrientationPortrait"});
    KemraShowSplashScreen(m_Window);
    // A negative style means no spinner, so no instance may be created.
    KemraShowActivityIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());

    KemraShowActivityIndicator(SplashScreen::Instance(), 2);
    ActivityIndicator* indicator = ActivityIndicator::Instance();
    ASSERT_NE(nullptr, indicator);
    EXPECT_EQ(UIActivityIndicatorView::kStyleGray, indicator->GetStyle());
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(SplashScreen::Instance(), indicator->GetSuperview());
    // The spinner sits at the middle of the 375-point width, 187.5, and takes over the screen
    // scale of 3.
    EXPECT_EQ(375.0 / 2, indicator->GetCenter().x);
    EXPECT_EQ(3.0, indicator->GetContentScaleFactor());
    // A second request while one shows changes nothing.
    KemraShowActivityIndicator(SplashScreen::Instance(), 0);
    EXPECT_EQ(indicator, ActivityIndicator::Instance());
    EXPECT_EQ(UIActivityIndicatorView::kStyleGray, indicator->GetStyle());

    KemraHideActivityIndicator();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
}

// On a 736-point phone the splash follows the device: a turn to landscape
// shows the landscape launch file.
TEST_F(SplashBundleTest, OnARotatingScreenATurnShowsTheLaunchImageOfTheNewOrientation)
{
    // Replaces the 667-point screen from SetUp; this has to precede the show, because the height
    // of 736 is what makes the splash rotate.
    UIScreen::ConfigureMainScreen(414, 736, 3);
    WriteInfo({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"});
    WriteFlatPng(m_Bundle / "LaunchImage-800-Portrait-736h@3x.png", 7, 7, 10);
    WriteFlatPng(m_Bundle / "LaunchImage-800-Landscape-736h@3x.png", 8, 8, 20);
    m_Window->MakeKeyAndVisible();
    KemraShowSplashScreen(m_Window);
    EXPECT_TRUE(SplashScreenController::Instance()->GetSettings().rotates);
    EXPECT_TRUE(SplashScreen::Instance()->IsAutoresizingFlexible());
    EXPECT_EQ(7, ShownImageWidth());

    // Orientation 3 is a landscape, permitted by the plist above. The picture changes from the
    // 7-pixel to the 8-pixel file without a direct UpdateOrientation call.
    ASSERT_TRUE(UIApplicationRotateInterface(3));
    EXPECT_EQ(8, ShownImageWidth());
    // The shared application must let go of the window before TearDown releases it.
    UIApplication::Shared().SetKeyWindow(nullptr);
}
