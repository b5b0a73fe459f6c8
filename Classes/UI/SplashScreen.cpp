/*
 * Covers the window with a launch picture during start-up and takes it away again, with an
 * optional spinner. KemraShowSplashScreen makes the controller, whose CreateIn computes the
 * settings, builds the splash view and has UpdateOrientation pick a picture. On a turn, a rotating
 * splash gets a new picture, while a fixed one is turned back to its own orientation. The splash,
 * its controller and the spinner live in file-level pointers that the hide functions release and
 * clear, so each can be shown again afterwards.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstring>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/ObjCRuntime.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/IOSUtilities.h"

namespace
{
// Owns the reference from new in CreateIn; KemraHideSplashScreen gives it up.
SplashScreen* s_Splash = nullptr;
SplashScreenController* s_Controller = nullptr;
ActivityIndicator* s_Indicator = nullptr;
// Read by the splash screen's orientation step; the controller computes them.
SplashSettings s_Settings;

// A missing key or a value that is not an array allows nothing; names must match exactly.
bool Allows(const PropertyListValue* orientations, const char* name)
{
    if (orientations == nullptr || orientations->kind != PropertyListValue::kArray)
        return false;
    return std::any_of(orientations->array.begin(), orientations->array.end(), [name](const PropertyListValue& value) {
        return value.kind == PropertyListValue::kString && value.text == name;
    });
}

CGSize MainScreenSize()
{
    return UIScreen::MainScreen()->GetBoundsSize();
}

// Tests both sides, so the answer is the same whichever way the screen is turned.
bool ScreenHas(double points)
{
    const CGSize size = MainScreenSize();
    return size.width == points || size.height == points;
}

double MainScreenScale()
{
    return UIScreen::MainScreen()->GetScale();
}

const char* StoryboardNameFor(bool isPad)
{
    return isPad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
}

// The transition handler with iOS 8 and later, else the older pair, on the
// splash controller's own class; the bodies are the controller's overrides.
void SplashTransitionHandler() {}
// These empty functions serve as markers: InstallSplashRotationHandlers stores their addresses and
// SplashHandlerInstalled compares them. The work itself is in the controller's virtual methods.
void SplashWillRotateHandler() {}
void SplashDidRotateHandler() {}
void UIViewControllerOwnHandler() {}

ObjCClass* SplashControllerClass()
{
    // The static local registers the class on the first call; later calls reuse it.
    static ObjCClass* const cls = ObjCRegisterClass("SplashScreenController", ObjCGetClass("KemraViewControllerBase"));
    return cls;
}

// Enables one family of callbacks and puts UIViewControllerOwnHandler in the other, so that a turn
// is not handled twice.
void InstallSplashRotationHandlers()
{
    ObjCSetKnownInstanceMethod(SplashControllerClass(), kTransitionToSizeSelector,
        osAtLeast80 ? &SplashTransitionHandler : &UIViewControllerOwnHandler);
    ObjCSetKnownInstanceMethod(SplashControllerClass(), kWillRotateSelector,
        osAtLeast80 ? &UIViewControllerOwnHandler : &SplashWillRotateHandler);
    ObjCSetKnownInstanceMethod(SplashControllerClass(), kDidRotateSelector,
        osAtLeast80 ? &UIViewControllerOwnHandler : &SplashDidRotateHandler);
}

bool SplashHandlerInstalled(const char* selector, ObjCIMP handler)
{
    const ObjCMethod* method = ObjCGetOwnInstanceMethod(SplashControllerClass(), selector);
    return method != nullptr && method->implementation == handler;
}

// Falls back to a direction the bundle allows: orientation 3 with portrait alone allowed still
// gives "-Portrait". With nothing allowed the result is "-Landscape".
std::string OrientationSuffix(const SplashSettings& settings, int orientation)
{
    if (!settings.rotates)
        return "";
    const bool portrait = settings.portrait || settings.portraitUpsideDown;
    const bool landscape = settings.landscapeRight || settings.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && portrait)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscape)
        return "-Landscape";
    return portrait ? "-Portrait" : "-Landscape";
}

// With a scale of 2, portrait and iOS 7 or later this gives "LaunchImage-700-Portrait@2x~ipad".
std::string PadFileName(const SplashSettings& settings, int orientation)
{
    const double scale = std::min(MainScreenScale(), 2.0);
    const char* scaleSuffix = scale <= 1.0 ? "" : "@2x";
    return std::string("LaunchImage") + (osAtLeast70 ? "-700" : "") + OrientationSuffix(settings, orientation) +
           scaleSuffix + "~ipad";
}

// The parts run system, orientation, size, scale: a 736-point screen at scale 3 in portrait gives
// "LaunchImage-800-Portrait-736h@3x", and a 568-point one at scale 2 on iOS 7 gives
// "LaunchImage-700-568h@2x", with no orientation because it does not rotate.
std::string PhoneFileName(const SplashSettings& settings, int orientation)
{
    const double scale = std::min(MainScreenScale(), 3.0);
    const char* scaleSuffix = scale <= 1.0 ? "" : scale <= 2.0 ? "@2x" : "@3x";
    const char* sizeSuffix = "";
    const char* systemSuffix = osAtLeast70 ? "-700" : "";
    if (ScreenHas(568))
        sizeSuffix = "-568h";
    else if (ScreenHas(667))
    {
        sizeSuffix = "-667h";
        // Replaces "-700" whatever the system version; the 736-point branch does the same.
        systemSuffix = "-800";
        // The 667-point screen's launch file carries "@2x" at every scale.
        if (MainScreenScale() > 2.0)
            scaleSuffix = "@2x";
    }
    else if (ScreenHas(736))
    {
        sizeSuffix = "-736h";
        systemSuffix = "-800";
    }
    return std::string("LaunchImage") + systemSuffix + OrientationSuffix(settings, orientation) + sizeSuffix +
           scaleSuffix;
}
} // namespace

SplashSettings SplashSettings::Compute()
{
    SplashSettings settings;
    const PropertyListValue& info = NSBundle::GetMainBundleInfoDictionary();
    const PropertyListValue* orientations = info.Find("UISupportedInterfaceOrientations");
    settings.portrait = Allows(orientations, "UIInterfaceOrientationPortrait");
    settings.portraitUpsideDown = Allows(orientations, "UIInterfaceOrientationPortraitUpsideDown");
    settings.landscapeRight = Allows(orientations, "UIInterfaceOrientationLandscapeRight");
    settings.landscapeLeft = Allows(orientations, "UIInterfaceOrientationLandscapeLeft");
    // Compares the first four characters, so any model string that begins with "iPad" counts.
    settings.isPad = std::strncmp(KemraGetDeviceModel(), "iPad", 4) == 0;
    settings.rotates = settings.isPad || ScreenHas(736);
    const char* storyboard = KemraGetLaunchStoryboardName();
    // The null test must come before strcmp. The bundle's storyboard name must equal the one for
    // this kind of device, or launch images are used.
    settings.usesStoryboard =
        storyboard != nullptr && osAtLeast80 && std::strcmp(storyboard, StoryboardNameFor(settings.isPad)) == 0;
    settings.landscapeStoryboard = settings.usesStoryboard && !settings.portrait && !settings.portraitUpsideDown;
    return settings;
}

SplashScreen* SplashScreen::Instance()
{
    return s_Splash;
}

SplashScreen::~SplashScreen()
{
    FreeSubviews();
}

std::string SplashScreen::LaunchImageFileName(const SplashSettings& settings, int orientation)
{
    return settings.isPad ? PadFileName(settings, orientation) : PhoneFileName(settings, orientation);
}

std::string SplashScreen::LaunchImageCatalogueName(const SplashSettings& settings)
{
    // The iPad test comes first, so an iPad never gets a name by screen height.
    if (settings.isPad)
        return "LaunchImage~iPad";
    if (ScreenHas(568))
        return "LaunchImage~568h";
    if (ScreenHas(667))
        return "LaunchImage~667h";
    if (ScreenHas(736))
        return "LaunchImage~736h";
    return "LaunchImage";
}

void SplashScreen::UpdateOrientation(int orientation)
{
    const char* storyboard = StoryboardNameFor(s_Settings.isPad);
    if (s_Settings.usesStoryboard && UINib::Exists(storyboard))
    {
        // The storyboard view is loaded once; later turns keep it, and LayoutSubviews fits it to
        // the new bounds.
        if (m_XibView == nullptr)
        {
            std::vector<UIView*> objects = UINib::LoadNibNamed(storyboard);
            if (!objects.empty())
            {
                m_XibView = objects.front();
                AddSubview(m_XibView);
                LayoutSubviews();
            }
            // Only the first top-level object is kept, to be released by FreeSubviews; the others
            // are given up here. Starting at 1 also copes with an empty list.
            for (size_t i = 1; i < objects.size(); ++i)
                objects[i]->Release();
        }
        return;
    }
    // The catalogue name ignores the orientation; the file name used when the catalogue has no
    // image, or before iOS 7, takes it into account.
    UIImage* image = osAtLeast70 ? UIImage::ImageNamed(LaunchImageCatalogueName(s_Settings)) : nullptr;
    if (image == nullptr)
    {
        const std::string name = LaunchImageFileName(s_Settings, orientation);
        image = UIImage::ImageWithContentsOfFile(NSBundle::GetMainBundlePath() + "/" + name + ".png");
    }
    ShowImage(image);
    // Gives up the reference obtained above; the image is null when both lookups fail.
    if (image != nullptr)
        image->Release();
}

// Later calls swap the picture inside the existing image view, so a turn adds no second subview.
void SplashScreen::ShowImage(UIImage* image)
{
    if (m_ImageView != nullptr)
        m_ImageView->SetImage(image);
    else
    {
        m_ImageView = UIImageView::Create(image);
        AddSubview(m_ImageView);
    }
    LayoutSubviews();
}

void SplashScreen::LayoutSubviews()
{
    const CGRect bounds{CGPoint{0.0, 0.0}, GetBoundsSize()};
    if (m_XibView != nullptr)
        m_XibView->SetFrame(bounds);
    else if (m_ImageView != nullptr)
        m_ImageView->SetFrame(bounds);
}

namespace
{
// Takes the pointer by reference so that the member itself becomes null, which makes a repeated
// call do nothing. FreeSubviews depends on this, as it runs on hiding and again from the
// destructor.
template <typename View>
void Drop(View*& view)
{
    if (view == nullptr)
        return;
    view->RemoveFromSuperview();
    view->Release();
    view = nullptr;
}
} // namespace

void SplashScreen::FreeSubviews()
{
    Drop(m_ImageView);
    Drop(m_XibView);
}

SplashScreenController* SplashScreenController::Instance()
{
    return s_Controller;
}

SplashScreenController* SplashScreenController::Create()
{
    return new SplashScreenController();
}

SplashScreenController::SplashScreenController()
{
    // The rotation callbacks check for these handlers before acting, so they are installed before
    // the controller can be used.
    InstallSplashRotationHandlers();
    SetInterfaceOrientation(UIApplication::Shared().GetStatusBarOrientation());
}

SplashScreenController::~SplashScreenController() = default;

void SplashScreenController::CreateIn(UIWindow* window)
{
    // Both copies start equal, but the narrowing below changes only m_Settings. Picture choice
    // reads s_Settings, which must be filled before UpdateOrientation runs.
    m_Settings = s_Settings = SplashSettings::Compute();
    const CGSize screen = MainScreenSize();
    SplashScreen* splash = new SplashScreen(screen);
    splash->SetContentScaleFactor(MainScreenScale());
    if (m_Settings.rotates)
        splash->SetAutoresizingFlexible(true);
    else
    {
        // A splash that does not rotate keeps one direction: portrait wins when it is allowed at
        // all. For a landscape storyboard allowed both ways, the right one stays, matching the 3
        // that FixedOrientation returns.
        if (m_Settings.portrait || m_Settings.portraitUpsideDown)
            m_Settings.landscapeRight = m_Settings.landscapeLeft = false;
        if (m_Settings.landscapeRight && m_Settings.usesStoryboard)
            m_Settings.landscapeLeft = false;
    }
    SetView(splash);
    window->AddSubview(splash);
    window->SetRootViewController(this);
    window->BringSubviewToFront(splash);
    // The new splash is already the controller's view and in the window when an earlier one is
    // released.
    if (s_Splash != nullptr)
        s_Splash->Release();
    s_Splash = splash;
    const int orientation = ViewControllerOrientation(this);
    splash->UpdateOrientation(orientation);
    // The picture was chosen for the real orientation, but the layout of a non-rotating splash
    // uses the fixed one.
    OrientView(this, splash, m_Settings.rotates ? orientation : FixedOrientation());
}

int SplashScreenController::SupportedInterfaceOrientations() const
{
    // Portrait alone gives 2; both landscapes give 8 + 16 = 24.
    return (m_Settings.portrait ? OrientationMaskBit(1) : 0) | (m_Settings.portraitUpsideDown ? OrientationMaskBit(2) : 0) |
           (m_Settings.landscapeRight ? OrientationMaskBit(3) : 0) | (m_Settings.landscapeLeft ? OrientationMaskBit(4) : 0);
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    // Before iOS 8 a rotating splash changes its picture ahead of the turn. From iOS 8 the marker
    // is not installed and just the base method runs.
    if (SplashHandlerInstalled(kWillRotateSelector, &SplashWillRotateHandler) && m_Settings.rotates && s_Splash != nullptr)
        s_Splash->UpdateOrientation(ClampOrientation(orientation));
    UIViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int orientation)
{
    // The fixed splash is turned back after the turn, when the controller's orientation has
    // changed.
    if (SplashHandlerInstalled(kDidRotateSelector, &SplashDidRotateHandler) && !m_Settings.rotates && s_Splash != nullptr)
        OrientView(this, s_Splash, FixedOrientation());
    UIViewController::DidRotateFromInterfaceOrientation(orientation);
}

void SplashScreenController::ViewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator)
{
    if (SplashHandlerInstalled(kTransitionToSizeSelector, &SplashTransitionHandler))
    {
        // This callback brings a size and a transform but no orientation, so the new one is
        // derived: portrait 1 with a +90 turn becomes 3.
        const int target = OrientationAfterTransform(ViewControllerOrientation(this), coordinator.GetTargetTransform());
        if (m_Settings.rotates && s_Splash != nullptr)
            s_Splash->UpdateOrientation(target);
        // Turning the fixed splash within the transition's animation keeps it in step with the
        // window. s_Splash is read when the block runs, not when it is queued.
        coordinator.AnimateAlongsideTransition([this] {
            if (!m_Settings.rotates && s_Splash != nullptr)
                OrientView(this, s_Splash, FixedOrientation());
        });
    }
    UIViewController::ViewWillTransitionToSize(size, coordinator);
}

ActivityIndicator* ActivityIndicator::Instance()
{
    return s_Indicator;
}

ActivityIndicator::~ActivityIndicator() = default;

void ActivityIndicator::Show(UIView* parent)
{
    // Must be set before LayoutSubviews, which returns early while there is no parent.
    m_Parent = parent;
    parent->AddSubview(this);
    StartAnimating();
    LayoutSubviews();
}

void ActivityIndicator::LayoutSubviews()
{
    if (m_Parent == nullptr)
        return;
    const CGSize size = m_Parent->GetBoundsSize();
    SetCenter(CGPoint{size.width / 2.0, size.height / 2.0});
}

void KemraShowSplashScreen(UIWindow* window)
{
    // While a controller exists, further calls change nothing.
    if (s_Controller != nullptr)
        return;
    s_Controller = SplashScreenController::Create();
    s_Controller->CreateIn(window);
}

void KemraHideSplashScreen()
{
    if (s_Splash != nullptr)
    {
        // The subviews are freed explicitly, so they go now even if something else still holds the
        // splash; the controller lets go of it just below.
        s_Splash->RemoveFromSuperview();
        s_Splash->FreeSubviews();
        s_Splash->Release();
        s_Splash = nullptr;
    }
    if (s_Controller != nullptr)
    {
        s_Controller->SetView(nullptr);
        s_Controller->Release();
        s_Controller = nullptr;
    }
}

void KemraShowActivityIndicator(UIView* view, int style)
{
    // A second request is ignored until KemraHideActivityIndicator clears the pointer.
    if (s_Indicator != nullptr || style < 0 || view == nullptr)
        return;
    s_Indicator = new ActivityIndicator(UIActivityIndicatorView::Style(style));
    s_Indicator->SetContentScaleFactor(MainScreenScale());
    s_Indicator->Show(view);
}

void KemraHideActivityIndicator()
{
    if (s_Indicator == nullptr)
        return;
    s_Indicator->StopAnimating();
    s_Indicator->RemoveFromSuperview();
    s_Indicator->Release();
    s_Indicator = nullptr;
}
