/*
 * Turns UIKit's rotation and appearance callbacks into orientation steps for the application
 * delegate, keyboard hiding and showing, and engine notifications. Each controller built refreshes
 * a class table that records which rotation callbacks are in force on the running system, and the
 * rotation overrides consult it before doing their own work. A turn has two halves: the first sets
 * the animation state and takes the keyboard down, the second lays out the view, brings the
 * keyboard back and turns animations on again. A delegate without the orientation interface is
 * passed over.
 */
#include "Classes/UI/KemraViewControllerBase.h"

#include <string>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/ObjCRuntime.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

const char* const kKemraViewControllerBaseFile = "Classes/UI/KemraViewControllerBaseiOS";
const char* const kTransitionToSizeSelector = "viewWillTransitionToSize:withTransitionCoordinator:";
const char* const kWillRotateSelector = "willRotateToInterfaceOrientation:duration:";
const char* const kDidRotateSelector = "didRotateFromInterfaceOrientation:";

namespace
{
const char* const kViewHandlingFile = "Classes/UI/KemraAppController+ViewHandling";

// Null when the key is absent; both status-bar readers turn that into their default.
const PropertyListValue* InfoValue(const char* key)
{
    return NSBundle::GetMainBundleInfoDictionary().Find(key);
}

// Null when the delegate does not derive from KemraOrientationHandler, so callers test the result
// before using it.
KemraOrientationHandler* Handler()
{
    return dynamic_cast<KemraOrientationHandler*>(UIApplication::Shared().GetDelegate());
}

// The class table's entries. The handlers run as the controller's overrides;
// what the table says is which of them is in force.
void UIViewControllerOwnHandler() {}
// Only the addresses of these empty functions count: IsRotationHandlerInstalled tells an installed
// handler from the inherited one by comparing pointers, so they must stay distinct from
// UIViewControllerOwnHandler.
void TransitionHandler() {}
void WillRotateHandler() {}
void DidRotateHandler() {}

struct RotationHandler
{
    const char* const* selector;
    ObjCIMP handler;
    // Objective-C type encoding: the return type and frame size, then each argument with its
    // offset. In "v32@0:8q16d24" the orientation sits at 16 and the duration at 24.
    const char* types;
    // Compared for equality with osAtLeast80, so true means in force from iOS 8 on and false means
    // in force only before it.
    bool sinceiOS8;
};
const RotationHandler kRotationHandlers[] = {
    {&kTransitionToSizeSelector, &TransitionHandler, "v40@0:8{CGSize=dd}16@32", true},
    {&kWillRotateSelector, &WillRotateHandler, "v32@0:8q16d24", false},
    {&kDidRotateSelector, &DidRotateHandler, "v24@0:8q16", false},
};

// "KemraViewControllerBase" on "UIViewController", which has its own three.
ObjCClass* BaseClass()
{
    // Built on first use and kept for the life of the process. The subclass is registered without
    // entries of its own; InstallRotationHandlers gives it those.
    static ObjCClass* const cls = [] {
        ObjCClass* controller = ObjCRegisterClass("UIViewController", ObjCRegisterClass("NSObject", nullptr));
        for (const RotationHandler& entry : kRotationHandlers)
            ObjCAddMethod(controller, *entry.selector, &UIViewControllerOwnHandler, entry.types);
        return ObjCRegisterClass("KemraViewControllerBase", controller);
    }();
    return cls;
}

// Runs for every controller constructed. It writes all three entries each time, so a repeat leaves
// the same table as long as osAtLeast80 has not changed.
void InstallRotationHandlers()
{
    ObjCClass* cls = BaseClass();
    for (const RotationHandler& entry : kRotationHandlers)
    {
        // From iOS 8, the transition entry compares true == true and is wanted, while the older
        // pair compares false == true and is not; before iOS 8 the results swap. The two styles
        // are thus never in force together, and a turn is not handled twice.
        const bool wanted = entry.sinceiOS8 == osAtLeast80;
        // The other system's handler, installed by an earlier start, is
        // UIViewController's own again.
        ObjCSetKnownInstanceMethod(cls, *entry.selector, wanted ? entry.handler : &UIViewControllerOwnHandler);
    }
}

void LayOut(UIViewController& controller)
{
    // A controller without a view has nothing to lay out.
    if (UIView* view = controller.GetView())
        view->LayoutSubviews();
}
}

KemraViewControllerBase::KemraViewControllerBase()
{
    InstallRotationHandlers();
}

// Looks only at the class's own entries, so a selector it has no entry for answers false, as does
// one set back to the inherited handler.
bool KemraViewControllerBase::IsRotationHandlerInstalled(const char* selector)
{
    const ObjCMethod* method = ObjCGetOwnInstanceMethod(BaseClass(), selector);
    return method != nullptr && method->implementation != &UIViewControllerOwnHandler;
}

void KemraViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    if (IsRotationHandlerInstalled(kWillRotateSelector))
    {
        // Must come before StartReorientation, which saves the animation state it finds and puts
        // it back, so that this choice holds for the rest of the turn.
        UIView::SetAnimationsEnabled(KemraUseOSAutorotation() != 0);
        if (KemraOrientationHandler* handler = Handler())
            handler->InterfaceWillChangeOrientationTo(orientation);
        KeyboardDelegate::StartReorientation();
        KemraPostViewControllerNotification(kKemraInterfaceWillChangeOrientation);
    }
    // The inherited step runs whether or not this class's handler is in force.
    UIViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void KemraViewControllerBase::DidRotateFromInterfaceOrientation(int orientation)
{
    if (IsRotationHandlerInstalled(kDidRotateSelector))
    {
        // The view takes its new layout before the delegate hears of the turn and before the
        // keyboard's edit view is added again.
        LayOut(*this);
        if (KemraOrientationHandler* handler = Handler())
            handler->InterfaceDidChangeOrientationFrom(orientation);
        KeyboardDelegate::FinishReorientation();
        // Comes after FinishReorientation, which restores the state it found; that may be the
        // disabled one set at the start of the turn.
        UIView::SetAnimationsEnabled(true);
        KemraPostViewControllerNotification(kKemraInterfaceDidChangeOrientation);
    }
    UIViewController::DidRotateFromInterfaceOrientation(orientation);
}

void KemraViewControllerBase::ViewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator)
{
    if (IsRotationHandlerInstalled(kTransitionToSizeSelector))
    {
        // Read before the turn, because the closure below has to report the orientation being
        // left.
        const int current = ViewControllerOrientation(this);
        // The target is worked out from the current orientation and the coordinator's transform,
        // then tested as a mask bit. A controller locked to 1 supports mask 2; a target of 3 has
        // bit 8, and 2 & 8 is 0, so the turn is refused.
        const int target = ClampOrientation(OrientationAfterTransform(current, coordinator.GetTargetTransform()));
        // Not a turn this controller takes: nothing happens, not even the inherited step.
        if ((SupportedInterfaceOrientations() & OrientationMaskBit(target)) == 0)
            return;
        UIView::SetAnimationsEnabled(KemraUseOSAutorotation() != 0);
        KeyboardDelegate::StartReorientation();
        if (KemraOrientationHandler* handler = Handler())
            handler->InterfaceWillChangeOrientationTo(target);
        // The second half of the turn, run by the coordinator. It captures this as a plain
        // pointer, so the controller must still exist when it runs.
        coordinator.AnimateAlongsideTransition([this, current] {
            LayOut(*this);
            if (KemraOrientationHandler* handler = Handler())
                handler->InterfaceDidChangeOrientationFrom(current);
            KeyboardDelegate::FinishReorientation();
            UIView::SetAnimationsEnabled(true);
        });
    }
    UIViewController::ViewWillTransitionToSize(size, coordinator);
}

KemraDefaultViewController* KemraDefaultViewController::Create()
{
    KemraDefaultViewController* controller = new KemraDefaultViewController();
    // The locked controllers set their orientation in the constructor; this one has none of its
    // own and starts from the status bar's.
    controller->SetInterfaceOrientation(UIApplication::Shared().GetStatusBarOrientation());
    return controller;
}

bool KemraViewControllerBase::PrefersStatusBarHidden() const
{
    // A function-local static, so the first answer is shared by all controllers and kept until the
    // process ends.
    static const bool hidden = [] {
        const PropertyListValue* value = InfoValue("UIStatusBarHidden");
        if (value == nullptr)
            return true;
        // A value of another kind than boolean counts as hidden when its integer is not zero.
        return value->kind == PropertyListValue::kBoolean ? value->boolean : value->integer != 0;
    }();
    return hidden;
}

int KemraViewControllerBase::PreferredStatusBarStyle() const
{
    static const int style = [] {
        const PropertyListValue* value = InfoValue("UIStatusBarStyle");
        // A missing or non-string value gives the default style, 0.
        if (value == nullptr || value->kind != PropertyListValue::kString)
            return 0;
        return value->text == "UIStatusBarStyleBlackOpaque" || value->text == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
    }();
    return style;
}

void KemraViewControllerBase::ViewWillAppear(bool animated)
{
    UIViewController::ViewWillAppear(animated);
    // Posted after the inherited step, so observers run once UIKit's own handling is done; the
    // four handlers below keep the same order.
    KemraPostViewControllerNotification(kKemraViewWillAppear);
}

void KemraViewControllerBase::ViewDidAppear(bool animated)
{
    UIViewController::ViewDidAppear(animated);
    KemraPostViewControllerNotification(kKemraViewDidAppear);
}

void KemraViewControllerBase::ViewWillDisappear(bool animated)
{
    UIViewController::ViewWillDisappear(animated);
    KemraPostViewControllerNotification(kKemraViewWillDisappear);
}

void KemraViewControllerBase::ViewDidDisappear(bool animated)
{
    UIViewController::ViewDidDisappear(animated);
    KemraPostViewControllerNotification(kKemraViewDidDisappear);
}

void KemraViewControllerBase::ViewDidLayoutSubviews()
{
    UIViewController::ViewDidLayoutSubviews();
    KemraPostViewControllerNotification(kKemraViewDidLayoutSubviews);
}

int KemraDefaultViewController::SupportedInterfaceOrientations() const
{
    if (!KemraIsAutorotating())
        NSHandleAssertionFailure(kKemraViewControllerBaseFile, 112,
            "KemraDefaultViewController should be used only if kemra is set to autorotate");
    // With orientations 1 and 3 allowed the mask is 2 | 8 = 10; with none allowed it is 0.
    int mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        if (KemraIsOrientationAllowed(orientation))
            mask |= 1 << orientation;
    }
    return mask;
}

void KemraLockedViewController::ViewWillAppear(bool animated)
{
    // The delegate learns the locked orientation before the base class posts kKemraViewWillAppear,
    // so observers of that notification find it already updated.
    if (KemraOrientationHandler* handler = Handler())
        handler->UpdateAppOrientation(m_Orientation);
    KemraViewControllerBase::ViewWillAppear(animated);
}

// The caller receives a newly allocated controller, or null for an orientation outside 1 to 4, and
// must be ready for the null.
KemraViewControllerBase* CreateKemraViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
        case 1:
            return KemraPortraitOnlyViewController::Create();
        case 2:
            return KemraPortraitUpsideDownOnlyViewController::Create();
        case 3:
            return KemraLandscapeRightOnlyViewController::Create();
        case 4:
            return KemraLandscapeLeftOnlyViewController::Create();
        default:
            NSHandleAssertionFailure(kViewHandlingFile, 62, "bad UIInterfaceOrientation provided");
            return nullptr;
    }
}
