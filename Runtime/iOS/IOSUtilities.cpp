/*
 * Answers the engine's questions about the device and the system, and carries out small requests
 * such as opening a link or keeping the screen awake. Much of it forwards to the shell's device
 * functions or to UIApplication. The decisions made here are how reachability flags become one of
 * three values and how a language code becomes a number. The language is looked up once and kept,
 * while reachability is worked out on each call.
 */
#include "Runtime/iOS/IOSUtilities.h"

#include <cstdio>
#include <cstring>
#include <sys/utsname.h>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplication.h"
#include "Runtime/iOS/MainBundle.h"

namespace
{
struct LanguageRow
{
    const char* code;
    int value;
};

// Codes may share a value, as "he" and "iw" share 17. Order matters where rows begin with the same
// two letters: "zh" stands before its longer forms, so the prefix search gives 6 for "zh-TW".
const LanguageRow kLanguages[] = {
    {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"zh-Hans", 40},
    {"zh-Hant", 41}, {"zh-HK", 41}, {"hr", 31}, {"cs", 7}, {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11},
    {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18},
    {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25},
    {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
constexpr int kUnknownLanguage = 42;
}

int GetInternetReachability()
{
    uint32_t flags = 0;
    // A failed query counts as no connection.
    if (!GetZeroAddressReachabilityFlags(flags) || (flags & kReachabilityReachable) == 0)
        return 0;
    // A link that must first be brought up counts as none, unless it is cellular: reachable with
    // connection required gives 0, and the same flags with WWAN give 1.
    if ((flags & kReachabilityConnectionRequired) != 0 && (flags & kReachabilityIsWWAN) == 0)
        return 0;
    return (flags & kReachabilityIsWWAN) != 0 ? 1 : 2;
}

void OpenURLIOS(const char* url)
{
    // An empty link opens nothing and is not worth a line in the log.
    if (url == nullptr || url[0] == '\0')
        return;
    UIApplication::Shared().OpenURL(url);
}

int GetSystemLanguage()
{
    // Set on the first call only, so a language changed while the process runs is not noticed.
    static const int s_Language = LookupSystemLanguage(KemraGetPreferredLanguage());
    return s_Language;
}

int GetDeviceGenerationIOS()
{
    return KemraGetDeviceGeneration();
}

// Tries the whole code first, then its first two letters. "zh-Hans" matches its own row and gives
// 40, where the prefix alone would give 6; "en-GB" has no row and falls back to "en", 10.
int LookupSystemLanguage(const char* code)
{
    if (code == nullptr)
        return kUnknownLanguage;
    for (const LanguageRow& row : kLanguages)
    {
        if (std::strcmp(row.code, code) == 0)
            return row.value;
    }
    if (std::strlen(code) < 2)
        return kUnknownLanguage;
    for (const LanguageRow& row : kLanguages)
    {
        if (std::strncmp(row.code, code, 2) == 0)
            return row.value;
    }
    return kUnknownLanguage;
}

bool IsScreenSleepAllowed()
{
    // The idle timer is what puts the screen to sleep, so the platform's flag is the inverse of
    // this one, here and in the setter.
    return !UIApplication::Shared().IsIdleTimerDisabled();
}

void SetScreenSleepAllowed(bool allowed)
{
    UIApplication::Shared().SetIdleTimerDisabled(!allowed);
}

const char* const* GetSystemFallbackFontNames()
{
    return KemraGetFallbackFontNames();
}

std::string GetDeviceModel()
{
    return KemraGetDeviceModel();
}

std::string GetDeviceUniqueIdentifier()
{
    return KemraGetDeviceUniqueIdentifier();
}

std::string GetSystemName()
{
    return KemraGetSystemName();
}

std::string GetSystemVersion()
{
    return KemraGetSystemVersion();
}

std::string GetOperatingSystemName()
{
    return GetSystemName() + " " + GetSystemVersion();
}

std::string GetProcessorType()
{
    struct utsname names;
    // A failed call leaves the structure without usable content, so the result is tested before
    // the name is read.
    if (uname(&names) != 0 || names.machine[0] == '\0')
        return "UNKNOWN";
    return names.machine;
}

int GetProcessorFrequencyMHz()
{
    return 0;
}

bool GetAdvertisingIdentifierString(AdvertisingIdentifier& out)
{
    const char* identifier = KemraGetAdvertisingIdentifier();
    // A null identifier becomes an empty string and the function still returns true, so callers
    // tell a missing one by its emptiness.
    out.identifier = identifier != nullptr ? identifier : "";
    out.trackingEnabled = KemraIsAdvertisingTrackingEnabled() != 0;
    return true;
}

int GetPlatformSystemLanguage()
{
    return GetSystemLanguage();
}

extern "C" const char* KemraGetLaunchStoryboardName(void)
{
    return GetLaunchStoryboardName();
}
