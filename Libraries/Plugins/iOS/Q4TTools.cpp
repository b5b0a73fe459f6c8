/*
 * C-linkage functions that hand facts about the device and the application to their caller as C
 * strings. Each result goes through PluginHeapCopy, because the text it comes from may be a local
 * that ends with the call. A missing country or language gives an empty text, while a missing
 * version gives null, so callers have to handle both.
 */
#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSUUID.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/LogAssert.h"

extern "C" char* Q4TGetCountry()
{
    NSLog("Q4TGetCountry - [NSLocale currentLocale]");
    const std::string country = KemraGetCurrentCountry();
    if (country.empty())
        NSLog("Q4TGetCountry - countryCode is null");
    else
        NSLog("Q4TGetCountry - return [countryCode UTF8String]");
    return PluginHeapCopy(country.c_str(), country.size());
}

extern "C" char* _KemraGetPreferredLanguage()
{
    const char* language = KemraGetPreferredLanguage();
    return PluginHeapCopy(language != nullptr ? language : "");
}

extern "C" char* Q4TGetCFUUID()
{
    const std::string text = NSUUID::UUIDString();
    // libuuid cannot fail to make one; an empty text would be a fault here.
    if (text.empty())
        LogError("uuidStr != NULL");
    NSLog("Q4TGetCFUUID - %s", text.c_str());
    return PluginHeapCopy(text.c_str(), text.size());
}

extern "C" char* Q4TGetAppVersion()
{
    NSLog("Q4TGetAppVersion - reading the main bundle's version");
    const PropertyListValue& info = NSBundle::GetMainBundleInfoDictionary();
    // An empty dictionary is treated like an absent one.
    if (info.kind != PropertyListValue::kDictionary || info.dictionary.empty())
    {
        NSLog("Q4TGetAppVersion - the bundle has no information dictionary");
        return nullptr;
    }
    const PropertyListValue* version = info.Find("CFBundleShortVersionString");
    if (version == nullptr || version->kind != PropertyListValue::kString)
    {
        NSLog("Q4TGetAppVersion - the bundle has no CFBundleShortVersionString");
        return nullptr;
    }
    // Only a missing or non-string entry gives null; a version that is present but empty is
    // returned as empty text.
    return PluginHeapCopy(version->text.c_str(), version->text.size());
}
