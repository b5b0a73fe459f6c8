// The view side of the application delegate: the user interface built at
// launch, the game shown once the engine has started, and the root view
// controllers switched when scripts ask for another orientation. The one game
// view moves between the controllers; the controllers are made on first use
// and kept.
#include "Classes/Host/KemraAppController.h"

#include <cstdlib>

#include "Classes/Display/DisplayManager.h"
#include "Classes/Host/KemraView.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

const char* const kKemraViewHandlingFile = "Classes/UI/KemraAppController+ViewHandling";

namespace
{
// The information value as an integer; `fallback` when absent.
int InfoInteger(const char* key, int fallback)
{
    const PropertyListValue* value = NSBundle::GetMainBundleInfoDictionary().Find(key);
    if (value == nullptr)
        return fallback;
    if (value->kind == PropertyListValue::kBoolean)
        return value->boolean ? 1 : 0;
    // The text "2" gives 2, and text that does not start with a number gives 0, not `fallback`,
    // which stands only for a missing key. Values of the remaining kinds are read from the integer
    // field.
    if (value->kind == PropertyListValue::kString)
        return std::atoi(value->text.c_str());
    return int(value->integer);
}

// The orientation the engine asks for as one of the four a locked root
// controller exists for: before the player settings load, or when a damaged
// file gave them a value outside the table, it is portrait.
int RequestedLockedOrientation()
{
    const int requested = KemraGetRequestedOrientation();
    return requested >= 1 && requested <= 4 ? requested : 1;
}

void Assert(bool holds, int line, const char* text)
{
    if (!holds)
        NSHandleAssertionFailure(kKemraViewHandlingFile, line, text);
}
} // namespace

KemraView* KemraAppController::CreateKemraView()
{
    return KemraView::CreateFromMainScreen();
}

KemraViewControllerBase* KemraAppController::CreateAutorotatingKemraViewController()
{
    return KemraDefaultViewController::Create();
}

KemraViewControllerBase* KemraAppController::CreateRootViewControllerForOrientation(int orientation)
{
    // The table has the five entries 0-4, and 0 is the autorotating one's:
    // a locked controller exists for 1-4 only.
    if (orientation < 1 || orientation > 4)
    {
        NSHandleAssertionFailure(kKemraViewHandlingFile, 68, "Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    // A reference to the table's slot, so the assignment below stores the new controller there.
    // Later calls return the same pointer, which matters because the orientation code recognises
    // controllers by comparing pointers.
    KemraViewControllerBase*& kept = m_ViewControllerForOrientation[orientation];
    if (kept == nullptr)
        kept = CreateKemraViewControllerForOrientation(orientation);
    return kept;
}

KemraViewControllerBase* KemraAppController::CreateRootViewController()
{
    KemraViewControllerBase* controller = nullptr;
    if (KemraIsAutorotating())
    {
        KemraViewControllerBase*& kept = m_ViewControllerForOrientation[0];
        if (kept == nullptr)
            kept = CreateAutorotatingKemraViewController();
        controller = kept;
    }
    else
    {
        controller = CreateRootViewControllerForOrientation(RequestedLockedOrientation());
    }
    // An orientation of 0 means none has been set yet. Only then does the new controller decide
    // it; on later calls the orientation is left to the transition code.
    if (m_CurOrientation == 0 && controller != nullptr)
        UpdateAppOrientation(ViewControllerOrientation(controller));
    return controller;
}

// Follows the chain of presented controllers from the window's root: if the root presents A and A
// presents B, the answer is B. Without a window or a root it is null.
UIViewController* KemraAppController::TopMostController() const
{
    UIViewController* top = m_Window != nullptr ? m_Window->GetRootViewController() : nullptr;
    while (top != nullptr && top->GetPresentedViewController() != nullptr)
        top = top->GetPresentedViewController();
    return top;
}

// Holds one reference to the current root. The new controller is retained before the old one is
// released, and setting the same controller again changes nothing, so the counts stay balanced.
// Null is accepted and only gives up the old one.
void KemraAppController::SetRootController(UIViewController* controller)
{
    if (controller == m_RootController)
        return;
    if (controller != nullptr)
        controller->Retain();
    if (m_RootController != nullptr)
        m_RootController->Release();
    m_RootController = controller;
}

void KemraAppController::WillStartWithViewController(UIViewController* controller)
{
    // createUI reports a missing view; there is nothing to install.
    if (m_KemraView == nullptr)
        return;
    m_KemraView->SetContentScaleFactor(ScreenPixelScale(UIScreen::MainScreen()));
    m_KemraView->SetAutoresizingFlexible(true);
    // The root view is the game view itself, with no container around it, so handing m_RootView to
    // another controller moves the game.
    m_RootView = m_KemraView;
    // Full-screen layout is the only layout this host's controllers have.
    if (controller != nullptr)
        controller->SetView(m_RootView);
}

// There is one root view for all controllers, so the old controller gives it up before the new one
// receives it; at no point do both hold it.
void KemraAppController::WillTransitionToViewController(UIViewController* to, UIViewController* from)
{
    if (from != nullptr)
        from->SetView(nullptr);
    if (to != nullptr)
        to->SetView(m_RootView);
}

// m_RootController still names the outgoing controller in the first call, so the view has to move
// before SetRootController replaces and releases it. Layout comes last, when the view already
// belongs to the new root. The window must exist.
void KemraAppController::TransitionToViewController(UIViewController* controller)
{
    WillTransitionToViewController(controller, m_RootController);
    SetRootController(controller);
    m_Window->SetRootViewController(controller);
    if (m_RootView != nullptr)
        m_RootView->LayoutSubviews();
}

void KemraAppController::InterfaceWillChangeOrientationTo(int orientation)
{
    // Kept before m_CurOrientation is overwritten, because the view is told both the new and the
    // former orientation.
    const int previous = m_CurOrientation;
    m_CurOrientation = orientation;
    m_KemraView->WillRotateToOrientation(orientation, previous);
}

void KemraAppController::InterfaceDidChangeOrientationFrom(int)
{
    m_KemraView->DidRotate();
}

// Sets the orientation without switching controllers. It is recorded even when there is no view
// yet; a view that exists gets the full rotation pair, with 0 as the former orientation.
void KemraAppController::UpdateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    if (m_KemraView == nullptr)
        return;
    m_KemraView->WillRotateToOrientation(orientation, 0);
    m_KemraView->DidRotate();
}

// Returns null on systems below 8.0 or before there is a root view. If the root view has no
// picture to give, the result is still a view of the same size, only without a picture.
UIView* KemraAppController::CreateSnapshotView()
{
    if (!osAtLeast80 || m_RootView == nullptr)
        return nullptr;
    const CGSize size = m_RootView->GetBoundsSize();
    UIView* snapshot = UIView::Create(size.width, size.height);
    // The picture the root view shows now, kept by the snapshot.
    const std::vector<uint8_t>* rgba = nullptr;
    int width = 0;
    int height = 0;
    if (m_RootView->GetPicture(&rgba, &width, &height))
        snapshot->SetPicture(*rgba, width, height);
    return snapshot;
}

void KemraAppController::CreateUI()
{
    Assert(m_KemraView != nullptr, 157, "_kemraView should be inited at this point");
    Assert(m_Window != nullptr, 158, "_window should be inited at this point");
    // The controller is made first and the view attached to it next. WillStartWithViewController
    // is also what sets m_RootView, so the two checks after it can only hold once both calls are
    // done.
    SetRootController(CreateRootViewController());
    WillStartWithViewController(m_RootController);
    Assert(m_RootView != nullptr, 164, "_rootView  should be inited at this point");
    Assert(m_RootController != nullptr, 165, "_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    // Animations stay off from here until ShowGameUI has drawn the first frames and turns them on
    // again.
    UIView::SetAnimationsEnabled(false);
    KemraShowSplashScreen(m_Window);
    // Comes after the splash screen is shown because the indicator is placed on that instance. The
    // style is -1 when the information dictionary has no such key.
    KemraShowActivityIndicator(SplashScreen::Instance(), InfoInteger("Kemra_LoadingActivityIndicatorStyle", -1));
}

// Swaps the splash screen for the game once the engine runs. The surface is recreated and the view
// put in the window before any frame is drawn. appReady is set before those frames too, because
// Repaint checks the orientation and OrientInterface tells the engine of a change only when the
// flag is set.
void KemraAppController::ShowGameUI()
{
    KemraHideActivityIndicator();
    KemraHideSplashScreen();
    m_KemraView->RecreateGLESSurface();
    m_Window->AddSubview(m_RootView);
    m_Window->SetRootViewController(m_RootController);
    m_Window->BringSubviewToFront(m_RootView);
    GetKemraShellState().appReady = true;
    RunFrameWithoutPresent();
    // The first presented frame.
    Repaint();
    UIView::SetAnimationsEnabled(true);
}

// Runs on every repaint, so it must return quickly when the root already fits the request. For
// autorotation it installs the autorotating controller once and then asks for a turn to the
// device's present orientation.
void KemraAppController::CheckOrientationRequest()
{
    if (KemraIsAutorotating())
    {
        // Slot 0 holds the autorotating controller and may still be empty. Without the null test,
        // an unset root and an empty slot would compare equal and look like a finished switch.
        if (m_RootController != nullptr && m_RootController == m_ViewControllerForOrientation[0])
            return;
        TransitionToViewController(CreateRootViewController());
        KemraAttemptRotationToDeviceOrientation();
        return;
    }
    OrientKemra(RequestedLockedOrientation());
}

void KemraAppController::OrientInterface(int orientation)
{
    const bool autorotatingRoot =
        m_RootController != nullptr && m_RootController == m_ViewControllerForOrientation[0];
    // The same orientation is not enough to stop here. If the autorotating root happens to show
    // orientation 3 and a lock to 3 is requested, the locked controller for 3 must still replace
    // it, or the interface would go on turning with the device.
    if (orientation == m_CurOrientation && !autorotatingRoot)
        return;
    // Fetched before anything is changed, so an orientation outside 1-4 leaves the interface as it
    // was.
    KemraViewControllerBase* controller = CreateRootViewControllerForOrientation(orientation);
    if (controller == nullptr)
        return;
    if (GetKemraShellState().appReady)
        KemraPrepareOrientationChange(-1);
    // From here on there is no early return: the keyboard's start needs its finish below, and the
    // view must hear of the rotation both before and after the controllers are switched.
    KeyboardDelegate::StartReorientation();
    const int previous = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(controller);
    InterfaceDidChangeOrientationFrom(previous);
    UIApplication::Shared().SetStatusBarOrientation(orientation);
    KeyboardDelegate::FinishReorientation();
}
