/*
 * Finds the root view, the root controller and the top-most controller for the media classes. Each
 * lookup asks its own hook first and turns to the key window only when the hook table or that
 * member is null.
 */
#include "Classes/Media/MediaHost.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace
{
const MediaHostHooks* s_Hooks = nullptr;
}

void SetMediaHostHooks(const MediaHostHooks* hooks)
{
    s_Hooks = hooks;
}

const MediaHostHooks* GetMediaHostHooks()
{
    return s_Hooks;
}

UIViewController* MediaRootViewController()
{
    if (s_Hooks != nullptr && s_Hooks->rootViewController != nullptr)
        return s_Hooks->rootViewController();
    UIWindow* window = UIApplication::Shared().GetKeyWindow();
    return window != nullptr ? window->GetRootViewController() : nullptr;
}

UIView* MediaRootView()
{
    if (s_Hooks != nullptr && s_Hooks->rootView != nullptr)
        return s_Hooks->rootView();
    // An installed controller hook thus also decides the view when there is no view hook.
    UIViewController* root = MediaRootViewController();
    return root != nullptr ? root->GetView() : nullptr;
}

UIViewController* MediaTopMostController()
{
    if (s_Hooks != nullptr && s_Hooks->topMostController != nullptr)
        return s_Hooks->topMostController();
    UIViewController* top = MediaRootViewController();
    // Stops at the controller that presents nothing; without a root the result is null.
    while (top != nullptr && top->GetPresentedViewController() != nullptr)
        top = top->GetPresentedViewController();
    return top;
}
