#pragma once

class UIView;
class UIViewController;

// What the media classes ask of the application controller, which lives
// above them: its root view, root view controller and top-most controller.
// The controller installs the hooks; a null member falls back to the key
// window's root view controller (and its view), which is the controller's
// own on this host.
struct MediaHostHooks
{
    UIView* (*rootView)();
    UIViewController* (*rootViewController)();
    UIViewController* (*topMostController)();
};
// Kept by pointer (static storage); null removes them.
void SetMediaHostHooks(const MediaHostHooks* hooks);
const MediaHostHooks* GetMediaHostHooks();

UIView* MediaRootView();
UIViewController* MediaRootViewController();
UIViewController* MediaTopMostController();
