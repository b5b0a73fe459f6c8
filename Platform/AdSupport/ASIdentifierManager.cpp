/*
 * Answers questions about the advertising identifier from environment variables and offers the
 * answers to the object runtime. ASInstallSystemFramework registers the framework path, then the
 * class with its three methods. Calls through the runtime land in the free functions at the top,
 * which forward to the one shared manager.
 */
#include "Platform/AdSupport/ASIdentifierManager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
ASIdentifierManager* SharedManagerMethod()
{
    return ASIdentifierManager::SharedManager();
}

const char* AdvertisingIdentifierMethod(ASIdentifierManager* self)
{
    return self->AdvertisingIdentifier();
}

bool TrackingEnabledMethod(ASIdentifierManager* self)
{
    return self->IsAdvertisingTrackingEnabled();
}

void* NoSymbols(const char*)
{
    return nullptr;
}
}

const char* const kAdSupportFrameworkPath = "/System/Library/Frameworks/AdSupport.framework";

ASIdentifierManager* ASIdentifierManager::SharedManager()
{
    // Made on the first call and kept until the process ends, so callers may hold the pointer.
    static ASIdentifierManager s_Shared;
    return &s_Shared;
}

const char* ASIdentifierManager::AdvertisingIdentifier() const
{
    // The identifier's text is the system's; it answers the upper-case form.
    static std::string s_Text;
    const char* value = std::getenv("KEMRA_AD_ID");
    if (value == nullptr || value[0] == '\0')
        return nullptr;
    // The static copy keeps the returned pointer valid after the call, but the next call that
    // finds an identifier rewrites it.
    s_Text = value;
    for (char& c : s_Text)
        c = (char)std::toupper((unsigned char)c);
    return s_Text.c_str();
}

bool ASIdentifierManager::IsAdvertisingTrackingEnabled() const
{
    const char* value = std::getenv("KEMRA_AD_TRACKING");
    // An empty value counts as unset and falls through to the identifier. Only the exact text "0"
    // means off: "00" or "false" answers true.
    if (value != nullptr && value[0] != '\0')
        return std::strcmp(value, "0") != 0;
    return AdvertisingIdentifier() != nullptr;
}

void ASInstallSystemFramework()
{
    if (std::getenv("KEMRA_NO_ADSUPPORT") != nullptr)
        return;
    NSBundle::RegisterFramework(kAdSupportFrameworkPath, &NoSymbols);
    ObjCClass* cls = ObjCRegisterClass("ASIdentifierManager", ObjCRegisterClass("NSObject", nullptr));
    ObjCAddClassMethod(cls, "sharedManager", reinterpret_cast<ObjCIMP>(&SharedManagerMethod), "@16@0:8");
    ObjCAddMethod(cls, "advertisingIdentifier", reinterpret_cast<ObjCIMP>(&AdvertisingIdentifierMethod), "@16@0:8");
    ObjCAddMethod(cls, "isAdvertisingTrackingEnabled", reinterpret_cast<ObjCIMP>(&TrackingEnabledMethod), "c16@0:8");
}
