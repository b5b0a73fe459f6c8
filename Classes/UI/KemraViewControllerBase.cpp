#include "Classes/UI/KemraViewControllerBase.h"

#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

const char* const kKemraViewControllerBaseFile = "Classes/UI/KemraViewControllerBaseiOS";

namespace
{
const char* const kViewHandlingFile = "Classes/UI/KemraAppController+ViewHandling";

const PropertyListValue* InfoValue(const char* key)
{
    return NSBundle::GetMainBundleInfoDictionary().Find(key);
}

KemraOrientationHandler* Handler()
{
    return dynamic_cast<KemraOrientationHandler*>(UIApplication::Shared().GetDelegate());
}
}

bool KemraViewControllerBase::PrefersStatusBarHidden() const
{
    static const bool hidden = [] {
        const PropertyListValue* value = InfoValue("UIStatusBarHidden");
        if (value == nullptr)
            return true;
        return value->kind == PropertyListValue::kBoolean ? value->boolean : value->integer != 0;
    }();
    return hidden;
}

int KemraViewControllerBase::PreferredStatusBarStyle() const
{
    static const int style = [] {
        const PropertyListValue* value = InfoValue("UIStatusBarStyle");
        if (value == nullptr || value->kind != PropertyListValue::kString)
            return 0;
        return value->text == "UIStatusBarStyleBlackOpaque" || value->text == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
    }();
    return style;
}

void KemraViewControllerBase::ViewWillAppear(bool)
{
}

int KemraDefaultViewController::SupportedInterfaceOrientations() const
{
    if (!KemraIsAutorotating())
        NSHandleAssertionFailure(kKemraViewControllerBaseFile, 112,
            "KemraDefaultViewController should be used only if kemra is set to autorotate");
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
    if (KemraOrientationHandler* handler = Handler())
        handler->UpdateAppOrientation(m_Orientation);
    KemraViewControllerBase::ViewWillAppear(animated);
}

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
