#pragma once

#include "Classes/UI/ViewControllerNotifications.h"
#include "Platform/UIKit/UIViewController.h"

// What the view controllers ask of the application delegate: its view
// handling's orientation steps. The delegate that has them derives from this.
class KemraOrientationHandler
{
public:
    virtual ~KemraOrientationHandler() = default;
    virtual void UpdateAppOrientation(int orientation) = 0;
    virtual void InterfaceWillChangeOrientationTo(int orientation) = 0;
    virtual void InterfaceDidChangeOrientationFrom(int orientation) = 0;
};


// The controllers that host the game view: an autorotating one and four
// locked to one orientation, with the status-bar answers of the bundle.
// Thread safety: main thread only.
class KemraViewControllerBase : public UIViewController
{
public:
    bool ShouldAutorotate() const { return true; }
    // "UIStatusBarHidden" of the main bundle's information (YES when absent),
    // read once.
    bool PrefersStatusBarHidden() const;
    // 1 (light content) for "UIStatusBarStyleBlackOpaque" and
    // "UIStatusBarStyleBlackTranslucent", else 0; read once.
    int PreferredStatusBarStyle() const;
    // The mask of the orientations the controller supports (bit 1 << o).
    int SupportedInterfaceOrientations() const override = 0;
    // Each calls the inherited handler, then posts its notification; locked
    // controllers tell the application their orientation first.
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    void ViewDidLayoutSubviews() override;

    // The rotation handlers: the constructor installs, through the object
    // runtime, the transition handler with iOS 8 or later, else the older
    // pair; a selector without the installed handler is UIViewController's
    // own. A transition towards an orientation the controller does not
    // support changes nothing.
    void ViewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    // Whether the handler for the selector is installed on the class.
    static bool IsRotationHandlerInstalled(const char* selector);

protected:
    KemraViewControllerBase();
};

extern const char* const kTransitionToSizeSelector;
extern const char* const kWillRotateSelector;
extern const char* const kDidRotateSelector;

class KemraDefaultViewController : public KemraViewControllerBase
{
public:
    // Shows the interface in the orientation the status bar has.
    static KemraDefaultViewController* Create();
    // Every orientation the screen manager allows; asked while not
    // autorotating it is a programming error.
    int SupportedInterfaceOrientations() const override;
};

// A controller locked to one orientation (1-4).
class KemraLockedViewController : public KemraViewControllerBase
{
public:
    int GetLockedOrientation() const { return m_Orientation; }
    int SupportedInterfaceOrientations() const override { return 1 << m_Orientation; }
    void ViewWillAppear(bool animated) override;

protected:
    explicit KemraLockedViewController(int orientation) : m_Orientation(orientation)
    {
        SetInterfaceOrientation(orientation);
    }

private:
    int m_Orientation;
};

class KemraPortraitOnlyViewController : public KemraLockedViewController
{
public:
    static KemraPortraitOnlyViewController* Create() { return new KemraPortraitOnlyViewController(); }

private:
    KemraPortraitOnlyViewController() : KemraLockedViewController(1) {}
};

class KemraPortraitUpsideDownOnlyViewController : public KemraLockedViewController
{
public:
    static KemraPortraitUpsideDownOnlyViewController* Create() { return new KemraPortraitUpsideDownOnlyViewController(); }

private:
    KemraPortraitUpsideDownOnlyViewController() : KemraLockedViewController(2) {}
};

class KemraLandscapeRightOnlyViewController : public KemraLockedViewController
{
public:
    static KemraLandscapeRightOnlyViewController* Create() { return new KemraLandscapeRightOnlyViewController(); }

private:
    KemraLandscapeRightOnlyViewController() : KemraLockedViewController(3) {}
};

class KemraLandscapeLeftOnlyViewController : public KemraLockedViewController
{
public:
    static KemraLandscapeLeftOnlyViewController* Create() { return new KemraLandscapeLeftOnlyViewController(); }

private:
    KemraLandscapeLeftOnlyViewController() : KemraLockedViewController(4) {}
};

// A new controller locked to the orientation; outside 1-4 the assertion
// "bad UIInterfaceOrientation provided" and null.
KemraViewControllerBase* CreateKemraViewControllerForOrientation(int orientation);

extern const char* const kKemraViewControllerBaseFile;
