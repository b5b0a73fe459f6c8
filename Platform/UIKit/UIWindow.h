#pragma once

#include "Platform/UIKit/UITouch.h"

class UIScreen;
class UIViewController;

// A window: the view at the root of a screen's views, with the controller
// whose view fills it. The window made key receives the keyboard and is where
// the engine's own views (sign-in and service views, the web view) go.
// Thread safety: main thread only.
class UIWindow : public UIView
{
public:
    static UIWindow* Create(double width, double height) { return new UIWindow(CGSize{width, height}); }

    // Retained while set; null clears it. The controller that goes hears
    // that its view disappears, the one that comes that its view appears.
    UIViewController* GetRootViewController() const { return m_RootViewController; }
    void SetRootViewController(UIViewController* controller);

    // Becomes the application's key window (the former one resigns) and is
    // shown.
    void MakeKeyAndVisible();
    bool IsKeyWindow() const;
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    // The screen the window shows on (not retained: screens outlive windows
    // on them); the main screen until set.
    UIScreen* GetScreen() const;
    void SetScreen(UIScreen* screen) { m_Screen = screen; m_ScreenSet = true; }

protected:
    explicit UIWindow(CGSize bounds) : UIView(bounds) {}
    ~UIWindow() override;

private:
    UIViewController* m_RootViewController = nullptr;
    bool m_Hidden = true;
    UIScreen* m_Screen = nullptr;
    bool m_ScreenSet = false;
};
