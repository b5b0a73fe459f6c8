// The application controller's answers to the media classes below it (its
// root view, root view controller and top-most controller), and the ad
// releases of the shell's flat interface, which reach the media classes.
#include "Classes/Host/KemraAppController.h"
#include "Classes/Kemra/KemraAds.h"
#include "Classes/Media/AdWrappers.h"
#include "Classes/Media/MediaHostHooks.h"

namespace
{
UIView* RootView()
{
    KemraAppController* controller = KemraAppController::Current();
    return controller != nullptr ? controller->GetRootView() : nullptr;
}

UIViewController* RootViewController()
{
    KemraAppController* controller = KemraAppController::Current();
    return controller != nullptr ? controller->GetRootViewController() : nullptr;
}

UIViewController* TopMostController()
{
    KemraAppController* controller = KemraAppController::Current();
    return controller != nullptr ? controller->TopMostController() : nullptr;
}

const MediaHostHooks kMediaHooks = {&RootView, &RootViewController, &TopMostController};
const KemraAdHooks kAdHooks = {&ReleaseADBannerOfEngine, &ReleaseInterstitialAdOfEngine};
}

void KemraAppController::InstallMediaHooks()
{
    SetMediaHostHooks(&kMediaHooks);
    KemraSetAdHooks(&kAdHooks);
}
