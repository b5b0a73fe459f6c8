#pragma once

#include <cstddef>
#include <string>

// The platform's small services other engine code calls by function.
// Thread safety: any thread.

// 0 not reachable, 1 through the carrier's data network, 2 through the local
// network.
int GetInternetReachability();
// Hands a link the scripts open to the window system's application, which
// records it and opens web links on a desktop with a window (the link is
// one argument of the opener, never shell text). An empty link does
// nothing. Main thread.
void OpenURLIOS(const char* url);
// The shell's device generation number.
int GetDeviceGenerationIOS();
// The system language value of a language code: the whole code, else its
// first two characters, else 42.
int LookupSystemLanguage(const char* code);
// Of the shell's preferred language, computed once and kept (42 when the
// shell has none).
int GetSystemLanguage();

// True while the application's idle timer may dim the screen.
bool IsScreenSleepAllowed();
void SetScreenSleepAllowed(bool allowed);
// The shell's fallback font names for dynamic fonts, null-terminated.
const char* const* GetSystemFallbackFontNames();

// Device facts as the engine reads them, from the shell's answers.
std::string GetDeviceModel();
std::string GetDeviceUniqueIdentifier();
std::string GetSystemName();
std::string GetSystemVersion();
// "<system name> <system version>".
std::string GetOperatingSystemName();
// The local architecture's name ("x86_64", "aarch64"); "UNKNOWN" without one.
std::string GetProcessorType();
// This platform reports no frequency: 0.
int GetProcessorFrequencyMHz();
struct AdvertisingIdentifier
{
    std::string identifier;
    bool trackingEnabled = false;
};
// Fills `out`; always true.
bool GetAdvertisingIdentifierString(AdvertisingIdentifier& out);
// GetSystemLanguage, for the engine's system-info queries.
int GetPlatformSystemLanguage();

extern "C" {
// The bundle's launch storyboard name (kept), or null.
const char* KemraGetLaunchStoryboardName(void);
}
