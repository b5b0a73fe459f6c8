#pragma once

#include "Platform/UIKit/UITouch.h"

class UIViewController;

// What the media classes ask of the application controller, which lives
// above them: its root view, root view controller and top-most controller.
// The controller installs the hooks; a null member falls back to the key
// window's root view controller (and its view), which is the controller's
// own on this host.
struct MediaHostHooks
{
    // Null: the key window's root view controller's view.
    UIView* (*rootView)();
    // Null: the key window's root view controller.
    UIViewController* (*rootViewController)();
    // Null: the root view controller's chain of presented controllers, to its end.
    UIViewController* (*topMostController)();
};
// Copies the hooks; null empties them.
void SetMediaHostHooks(const MediaHostHooks* hooks);
const MediaHostHooks& GetMediaHostHooks();

UIView* MediaRootView();
// The root view's bounds at the origin; empty without a root view.
CGRect MediaRootBounds();
UIViewController* MediaRootViewController();
UIViewController* MediaTopMostController();
