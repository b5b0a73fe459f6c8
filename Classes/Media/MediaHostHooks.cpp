/*
 * Answers where media views and controllers attach, from the installed hooks or else from the key
 * window. The lookups build on each other: the root view and the top-most controller fall back to
 * the root controller, and the bounds come from the root view.
 */
#include "Classes/Media/MediaHostHooks.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(MediaHostHooks)

UIViewController* MediaRootViewController()
{
    if (s_Hooks.Get().rootViewController != nullptr)
        return s_Hooks.Get().rootViewController();
    UIWindow* window = UIApplication::Shared().GetKeyWindow();
    return window != nullptr ? window->GetRootViewController() : nullptr;
}

UIView* MediaRootView()
{
    if (s_Hooks.Get().rootView != nullptr)
        return s_Hooks.Get().rootView();
    UIViewController* root = MediaRootViewController();
    return root != nullptr ? root->GetView() : nullptr;
}

UIViewController* MediaTopMostController()
{
    if (s_Hooks.Get().topMostController != nullptr)
        return s_Hooks.Get().topMostController();
    UIViewController* top = MediaRootViewController();
    while (top != nullptr && top->GetPresentedViewController() != nullptr)
        top = top->GetPresentedViewController();
    return top;
}

CGRect MediaRootBounds()
{
    const UIView* root = MediaRootView();
    // In the root view's own coordinates, so it can be used directly as the frame of a child.
    return CGRect{CGPoint{0, 0}, root != nullptr ? root->GetBoundsSize() : CGSize{0, 0}};
}
