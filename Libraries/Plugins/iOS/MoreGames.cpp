#include "Libraries/Plugins/iOS/MoreGames.h"

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreViewController.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIViewController.h"

namespace
{
// The application controller's side of the store: its delegate, and the
// one store it holds while the store is shown.
class MoreGamesPresentation : public WQKReferralStoreViewControllerDelegate
{
public:
    void ReferralStoreViewControllerDidFinish(WQKReferralStoreViewController& controller) override
    {
        NSLog("[KemraAppController] referralStoreViewControllerDidFinish:%p", static_cast<void*>(&controller));
        DismissMoreGames();
    }

    WQKReferralStoreViewController* referralStoreController = nullptr;
    // Observes the return to the foreground while the store is shown, so it
    // never survives a trip to the background.
    int foregroundObserver = 0;
};

MoreGamesPresentation& Presentation()
{
    static MoreGamesPresentation s_Presentation;
    return s_Presentation;
}
}

void PushMoreGamesViewController()
{
    MoreGamesPresentation& presentation = Presentation();
    UIViewController* root = KemraGetRootViewController();
    NSLog("[KemraAppController] pushMoreGamesViewController");
    WQKReferralStoreViewController* store = WQKReferralStoreViewController::Init();
    presentation.referralStoreController = store;
    store->SetDelegate(&presentation);
    UIView* rootView = root != nullptr ? root->GetView() : nullptr;
    UIView* storeView = store->LoadViewIfNeeded();
    storeView->SetBoundsSize(rootView != nullptr ? rootView->GetBoundsSize() : CGSize{0.0, 0.0});
    if (rootView != nullptr)
        rootView->AddSubview(storeView);
    presentation.foregroundObserver = NSNotificationCenter::Default().AddObserver(
        kUIApplicationWillEnterForegroundNotification, nullptr, [](const NSNotification&) { DismissMoreGames(); });
}

void DismissMoreGames()
{
    MoreGamesPresentation& presentation = Presentation();
    NSLog("dismissMoreGames");
    WQKReferralStoreViewController* store = presentation.referralStoreController;
    if (store == nullptr)
        return;
    presentation.referralStoreController = nullptr;
    NSNotificationCenter::Default().RemoveObserver(presentation.foregroundObserver);
    presentation.foregroundObserver = 0;
    store->SetDelegate(nullptr);
    if (UIView* view = store->GetView())
        view->RemoveFromSuperview();
    store->Release();
}

WQKReferralStoreViewController* GetMoreGamesStoreController()
{
    return Presentation().referralStoreController;
}

extern "C" void _OpenMoreGames()
{
    NSLog("Kemra called openMoreGames");
    // One store at a time: the scripts open it once and wait for it to close.
    if (Presentation().referralStoreController != nullptr)
    {
        NSLog("openMoreGames: the store is already shown; the call is ignored");
        return;
    }
    PushMoreGamesViewController();
}
