#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The iOS advertisement and notification classes: script objects owning a
// platform object through a handle. The platform does the work behind
// internal calls; the script side turns the engine's by-name Fire calls into
// events and converts fire dates. Main thread only.
namespace KemraEngine::iOS
{
enum class CalendarIdentifier : int32_t
{
    GregorianCalendar = 0,
    BuddhistCalendar = 1,
    ChineseCalendar = 2,
    HebrewCalendar = 3,
    IslamicCalendar = 4,
    IslamicCivilCalendar = 5,
    JapaneseCalendar = 6,
    RepublicOfChinaCalendar = 7,
    PersianCalendar = 8,
    IndianCalendar = 9,
    ISO8601Calendar = 10,
};
// The platform's calendar-unit numbers, unchanged.
enum class CalendarUnit : int32_t
{
};

struct ADBannerView : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.iOS.ADBannerView";
    void* _bannerView;  // the platform banner

    // Argument-less callbacks, earliest first.
    static covane::Delegate* onBannerWasClicked;
    static covane::Delegate* onBannerWasLoaded;
    static covane::Delegate* onBannerFailedToLoad;
    static void add_onBannerWasClicked(covane::Delegate* handler);
    static void remove_onBannerWasClicked(covane::Delegate* handler);
    static void add_onBannerWasLoaded(covane::Delegate* handler);
    static void remove_onBannerWasLoaded(covane::Delegate* handler);
    static void add_onBannerFailedToLoad(covane::Delegate* handler);
    static void remove_onBannerFailedToLoad(covane::Delegate* handler);
    // Called by the engine: the event's callbacks, when it has any; one that
    // raises ends that event's run and the exception goes to the engine.
    static void FireBannerWasClicked();
    static void FireBannerWasLoaded();
    static void FireBannerFailedToLoad();
    static void Native_DestroyBanner(void* view);
    static void Finalize(covane::Object* self);
};

struct ADInterstitialAd : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.iOS.ADInterstitialAd";
    void* interstitialView;  // the platform interstitial

    static covane::Delegate* onInterstitialWasLoaded;
    static covane::Delegate* onInterstitialWasViewed;
    static void add_onInterstitialWasLoaded(covane::Delegate* handler);
    static void remove_onInterstitialWasLoaded(covane::Delegate* handler);
    static void add_onInterstitialWasViewed(covane::Delegate* handler);
    static void remove_onInterstitialWasViewed(covane::Delegate* handler);
    static void FireInterstitialWasLoaded();
    static void FireInterstitialWasViewed();
    static void Native_DestroyInterstitial(void* view);
    static void Finalize(covane::Object* self);
};

struct LocalNotification : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.iOS.LocalNotification";
    void* notificationWrapper;  // the platform notification; 0 after Destroy

    // Ticks of 2001-01-01 00:00:00 UTC, the platform's reference date; set
    // by the static constructor.
    static int64_t m_NSReferenceDateTicks;
    static void StaticConstruct();

    void Construct();
    void InitWrapper();
    // Reference ticks + trunc(seconds x 10^7) (saturating, NaN 0), of
    // unspecified kind.
    covane::DateTime get_fireDate();
    // The value in universal time (a local or unspecified one shifted by the
    // local offset at that time), as seconds since the reference date.
    void set_fireDate(covane::DateTime value);
    double GetFireDate();
    void SetFireDate(double seconds);
    covane::String* get_timeZone();
    void set_timeZone(covane::String* value);
    CalendarUnit get_repeatInterval();
    void set_repeatInterval(CalendarUnit value);
    CalendarIdentifier get_repeatCalendar();
    void set_repeatCalendar(CalendarIdentifier value);
    covane::String* get_alertBody();
    void set_alertBody(covane::String* value);
    covane::String* get_alertAction();
    void set_alertAction(covane::String* value);
    bool get_hasAction();
    void set_hasAction(bool value);
    covane::String* get_alertLaunchImage();
    void set_alertLaunchImage(covane::String* value);
    int32_t get_applicationIconBadgeNumber();
    void set_applicationIconBadgeNumber(int32_t value);
    covane::String* get_soundName();
    void set_soundName(covane::String* value);
    static covane::String* get_defaultSoundName();
    covane::Object* get_userInfo();
    void set_userInfo(covane::Object* value);
    void Destroy();
    static void Finalize(covane::Object* self);
};

// Made by the engine from a received payload; read only.
struct RemoteNotification : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.iOS.RemoteNotification";
    void* notificationWrapper;

    void Construct() {}
    covane::String* get_alertBody();
    bool get_hasAction();
    int32_t get_applicationIconBadgeNumber();
    covane::String* get_soundName();
    covane::Object* get_userInfo();
    void Destroy();
    static void Finalize(covane::Object* self);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::iOS::CalendarIdentifier, "KemraEngine.iOS.CalendarIdentifier")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::iOS::CalendarUnit, "KemraEngine.iOS.CalendarUnit")
