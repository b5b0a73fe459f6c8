#pragma once

#include <string>

#include "Classes/UI/KemraViewControllerBase.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"

class UIWindow;

// What the splash screen knows of the bundle and the device, computed by the
// controller's Create from the information dictionary, the device model, the
// main screen and the system version.
struct SplashSettings
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    bool isPad = false;
    // On iPads and 736-point screens the splash follows the device's turns.
    bool rotates = false;
    bool usesStoryboard = false;
    bool landscapeStoryboard = false;

    static SplashSettings Compute();
};

// The launch picture shown from launch until the game's first frame: the
// launch storyboard's view, else the launch image that matches the device,
// screen, scale, orientation and system version.
// Thread safety: main thread only.
class SplashScreen : public UIImageView
{
public:
    static SplashScreen* Instance();

    // Picks and shows the storyboard view or the launch image for the
    // interface orientation (1-4).
    void UpdateOrientation(int orientation);
    // The storyboard view, or else the image view, fills the splash screen.
    void LayoutSubviews() override;
    // Releases both subviews.
    void FreeSubviews();

    UIImageView* GetImageView() const { return m_ImageView; }
    UIView* GetXibView() const { return m_XibView; }

    // The bundle file name the launch image is read from, for the settings
    // and the orientation (without the ".png").
    static std::string LaunchImageFileName(const SplashSettings& settings, int orientation);
    // The asset catalogue's launch image name for the device.
    static std::string LaunchImageCatalogueName(const SplashSettings& settings);

private:
    friend class SplashScreenController;
    explicit SplashScreen(CGSize bounds) : UIImageView(bounds) {}
    ~SplashScreen() override;
    void ShowImage(UIImage* image);

    UIImageView* m_ImageView = nullptr;
    UIView* m_XibView = nullptr;
};

// The window's root view controller while the splash screen shows.
// Thread safety: main thread only.
class SplashScreenController : public KemraViewControllerBase
{
public:
    static SplashScreenController* Instance();
    // A controller whose construction installs its rotation handlers.
    static SplashScreenController* Create();

    // Computes the settings, makes the splash screen and puts it in the window.
    void CreateIn(UIWindow* window);
    int SupportedInterfaceOrientations() const override;
    const SplashSettings& GetSettings() const { return m_Settings; }

    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    void ViewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;

private:
    SplashScreenController();
    ~SplashScreenController() override;
    // The orientation the splash is laid out in when it does not rotate.
    int FixedOrientation() const { return m_Settings.landscapeStoryboard ? 3 : 1; }

    SplashSettings m_Settings;
};

// The spinner in the middle of the splash screen.
// Thread safety: main thread only.
class ActivityIndicator : public UIActivityIndicatorView
{
public:
    static ActivityIndicator* Instance();
    // Centred in `parent`, animating.
    void Show(UIView* parent);
    void LayoutSubviews() override;

private:
    friend void KemraShowActivityIndicator(UIView*, int);
    explicit ActivityIndicator(Style style) : UIActivityIndicatorView(style) {}
    ~ActivityIndicator() override;

    UIView* m_Parent = nullptr;
};

// The entries the application controller calls: the splash screen and its
// controller over the window during launch, gone when the game shows.
void KemraShowSplashScreen(UIWindow* window);
void KemraHideSplashScreen();
// Style 0 or more shows a spinner (the first request only); -1 none.
void KemraShowActivityIndicator(UIView* view, int style);
void KemraHideActivityIndicator();
