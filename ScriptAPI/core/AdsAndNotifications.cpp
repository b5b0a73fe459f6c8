/*
 * Connects the iOS banner, interstitial and notification script classes to native calls and
 * registers them with the script runtime. Property access and destruction go to an internal call
 * looked up by its script signature. Ad events run the other way: a Fire method takes a static
 * callback list, invokes it, and raises a script exception again for its caller. Fire dates are
 * converted here between script ticks and seconds from a reference date, which the static
 * constructor has to set first. The tables at the end expose methods, static fields and finalizers
 * under their script names.
 */
#include "ScriptAPI/core/AdsAndNotifications.h"

#include <cmath>
#include <limits>

#include "ScriptAPI/core/ScriptHelpers.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/HandleFinalizer.h"

namespace KemraEngine::iOS
{
using namespace covane;

// The destroy calls declare the handles as System.IntPtr while the fields are plain pointers, so a
// 32-bit target stops here at compile time.
static_assert(sizeof(void*) == 8, "the platform handles are pointer-sized");

// The lists belong to the class, not to one view, and the callbacks get no argument that would
// tell which view raised the event. Null means no subscriber, which is the state at start. The
// FieldDef rows further down hold the addresses of these variables, so a renamed or moved list
// needs its row changed too.
Delegate* ADBannerView::onBannerWasClicked = nullptr;
Delegate* ADBannerView::onBannerWasLoaded = nullptr;
Delegate* ADBannerView::onBannerFailedToLoad = nullptr;
Delegate* ADInterstitialAd::onInterstitialWasLoaded = nullptr;
Delegate* ADInterstitialAd::onInterstitialWasViewed = nullptr;
// Stays 0 until StaticConstruct runs; a date converted before that would be off by the whole span
// up to 2001. Both fire date accessors therefore call EnsureStaticallyConstructed first.
int64_t LocalNotification::m_NSReferenceDateTicks = 0;

namespace
{
// One tick is 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10000000;

// The event's callbacks in the order of subscription; nothing without any.
void Fire(Delegate* event)
{
    // An event without subscribers is a normal case, so it ends here before DelegateInvoke is
    // given a null list.
    if (event == nullptr)
        return;
    // Has to start as null, because it is tested after the call whether or not a callback threw.
    covane::Object* exception = nullptr;
    // The null array and the count 0 go together: these callbacks have no parameters.
    DelegateInvoke(event, nullptr, 0, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

// trunc(seconds x 10^7) as int64, saturating; NaN is 0.
int64_t SecondsToTicks(double seconds)
{
    // Rounds toward zero on both sides: 1.5 seconds become 15000000 ticks, and -0.00000025
    // seconds, which is -2.5 ticks, become -2.
    const double ticks = std::trunc(seconds * double(kTicksPerSecond));
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(ticks))
        return 0;
    // As a double the literal rounds to 2^63, the first value that no longer fits in int64_t,
    // hence >= and not >. For example, 1e12 seconds are 1e19 ticks, above 2^63 (about 9.22e18),
    // and give the maximum.
    if (ticks >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    // -2^63 is exact both as a double and as an int64_t, so the case of equality returns the same
    // number the cast would.
    if (ticks <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    // By now the value is whole and within range, so the cast loses nothing.
    return static_cast<int64_t>(ticks);
}
}

// Stops before the argument list: the parentheses written after each use hold the arguments of the
// native call. It also supplies the return, so nothing placed after it in a method would run. In
// void methods it returns a void expression, which C++ allows.
#define IOS_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

// The combined list must be stored back, since this variable is where the event keeps it. The read
// and the write take no lock and rely on the header's main-thread rule.
void ADBannerView::add_onBannerWasClicked(Delegate* handler) { onBannerWasClicked = DelegateCombine(onBannerWasClicked, handler); }
// The result replaces the list even when it is null, which puts the event back into the state that
// Fire skips.
void ADBannerView::remove_onBannerWasClicked(Delegate* handler) { onBannerWasClicked = DelegateRemove(onBannerWasClicked, handler); }
void ADBannerView::add_onBannerWasLoaded(Delegate* handler) { onBannerWasLoaded = DelegateCombine(onBannerWasLoaded, handler); }
void ADBannerView::remove_onBannerWasLoaded(Delegate* handler) { onBannerWasLoaded = DelegateRemove(onBannerWasLoaded, handler); }
void ADBannerView::add_onBannerFailedToLoad(Delegate* handler)
{
    onBannerFailedToLoad = DelegateCombine(onBannerFailedToLoad, handler);
}
void ADBannerView::remove_onBannerFailedToLoad(Delegate* handler)
{
    onBannerFailedToLoad = DelegateRemove(onBannerFailedToLoad, handler);
}
// Registered as public static methods without parameters, so the name is all a caller needs to
// trigger the event.
void ADBannerView::FireBannerWasClicked() { Fire(onBannerWasClicked); }
void ADBannerView::FireBannerWasLoaded() { Fire(onBannerWasLoaded); }
void ADBannerView::FireBannerFailedToLoad() { Fire(onBannerFailedToLoad); }

// Takes the raw handle instead of the object, so the finalizer can pass on just the field.
void ADBannerView::Native_DestroyBanner(void* view)
{
    IOS_NATIVE(void(void*), "KemraEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)")(view);
}

// Reached through def.finalizer in the class registration below. The lambda gets the object as its
// base type, and the downcast holds because this finalizer is registered for ADBannerView alone.
// The last argument names the same base class as that registration.
void ADBannerView::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { Native_DestroyBanner(static_cast<ADBannerView*>(object)->_bannerView); },
        "System.Object");
}

// The interstitial events follow the banner pattern with lists of their own, so subscribing to one
// class has no effect on the other.
void ADInterstitialAd::add_onInterstitialWasLoaded(Delegate* handler)
{
    onInterstitialWasLoaded = DelegateCombine(onInterstitialWasLoaded, handler);
}
void ADInterstitialAd::remove_onInterstitialWasLoaded(Delegate* handler)
{
    onInterstitialWasLoaded = DelegateRemove(onInterstitialWasLoaded, handler);
}
void ADInterstitialAd::add_onInterstitialWasViewed(Delegate* handler)
{
    onInterstitialWasViewed = DelegateCombine(onInterstitialWasViewed, handler);
}
void ADInterstitialAd::remove_onInterstitialWasViewed(Delegate* handler)
{
    onInterstitialWasViewed = DelegateRemove(onInterstitialWasViewed, handler);
}
void ADInterstitialAd::FireInterstitialWasLoaded() { Fire(onInterstitialWasLoaded); }
void ADInterstitialAd::FireInterstitialWasViewed() { Fire(onInterstitialWasViewed); }

void ADInterstitialAd::Native_DestroyInterstitial(void* view)
{
    IOS_NATIVE(void(void*), "KemraEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)")(view);
}

// Same scheme as the banner finalizer; the downcast must match the class that registers it.
void ADInterstitialAd::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            Native_DestroyInterstitial(static_cast<ADInterstitialAd*>(object)->interstitialView);
        },
        "System.Object");
}

// Runs as the script's .cctor. The 978307200 seconds are the 11323 days from 1970-01-01 to
// 2001-01-01 (31 years with 8 leap days) times 86400, which puts the reference 9783072000000000
// ticks after the Unix epoch.
void LocalNotification::StaticConstruct()
{
    // 2001-01-01 00:00:00 UTC.
    m_NSReferenceDateTicks = kUnixEpochTicks + int64_t(978307200) * kTicksPerSecond;
}

// Body of the script's .ctor. The static state comes first, so the reference date is in place
// before an instance is set up. The native call then receives the object itself; no C++ code here
// assigns notificationWrapper.
void LocalNotification::Construct()
{
    EnsureStaticallyConstructed<LocalNotification>();
    InitWrapper();
}

void LocalNotification::InitWrapper()
{
    IOS_NATIVE(void(ScriptingObjectPtr), "KemraEngine.iOS.LocalNotification::InitWrapper()")(this);
}


// A native value of 60.0 becomes 600000000 ticks and so 2001-01-01 00:01:00. The ticks count from
// the UTC reference and are not shifted to local time.
DateTime LocalNotification::get_fireDate()
{
    // Must come before the read of m_NSReferenceDateTicks, which is 0 until then.
    EnsureStaticallyConstructed<LocalNotification>();
    return DateTime::FromTicks(m_NSReferenceDateTicks + SecondsToTicks(GetFireDate()), DateTime::kUnspecified);
}

void LocalNotification::set_fireDate(DateTime value)
{
    EnsureStaticallyConstructed<LocalNotification>();
    // Subtracting as integers first keeps every tick: from 2001 on, tick counts lie beyond 2^53,
    // where a double no longer holds every whole number. One and a half seconds after the
    // reference is 15000000 ticks and gives 1.5; an earlier date gives a negative number.
    SetFireDate(double(value.UniversalTicks() - m_NSReferenceDateTicks) / double(kTicksPerSecond));
}

// Raw seconds relative to the reference date; scripts see this as a private method and use
// fireDate instead.
double LocalNotification::GetFireDate()
{
    IOS_NATIVE(double(ScriptingObjectPtr), "KemraEngine.iOS.LocalNotification::GetFireDate()")(this);
}

void LocalNotification::SetFireDate(double seconds)
{
    IOS_NATIVE(void(ScriptingObjectPtr, double), "KemraEngine.iOS.LocalNotification::SetFireDate(System.Double)")(
        this, seconds);
}

// Defines a getter whose lookup key is built from the class and property names, so the C++ name
// must equal the script name. STRING_PROPERTY(RemoteNotification, soundName) looks up
// KemraEngine.iOS.RemoteNotification::get_soundName().
#define STRING_PROPERTY(Class, name)                                                                              \
    String* Class::get_##name()                                                                                   \
    {                                                                                                             \
        IOS_NATIVE(ScriptingStringPtr(ScriptingObjectPtr), "KemraEngine.iOS." #Class "::get_" #name "()")(this);  \
    }
// A separate macro from the getter, so that a read-only property can be defined by leaving this
// one out, as RemoteNotification does.
#define STRING_SETTER(Class, name)                                                                                \
    void Class::set_##name(String* value)                                                                         \
    {                                                                                                             \
        IOS_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr),                                                  \
            "KemraEngine.iOS." #Class "::set_" #name "(System.String)")(this, value);                             \
    }
// The getter's key has no parameter list to fill, so scriptType goes unused here and is present
// only to match VALUE_SETTER.
#define VALUE_PROPERTY(Class, Type, name, scriptType)                                                             \
    Type Class::get_##name() { IOS_NATIVE(Type(ScriptingObjectPtr), "KemraEngine.iOS." #Class "::get_" #name "()")(this); }
// Here scriptType becomes part of the key and must name the script type that corresponds to Type.
// For hasAction, bool pairs with System.Boolean and the key ends in set_hasAction(System.Boolean).
#define VALUE_SETTER(Class, Type, name, scriptType)                                                               \
    void Class::set_##name(Type value)                                                                            \
    {                                                                                                             \
        IOS_NATIVE(void(ScriptingObjectPtr, Type), "KemraEngine.iOS." #Class "::set_" #name "(" scriptType ")")(  \
            this, value);                                                                                         \
    }

// Each line expands to a complete method definition, and each of these methods also needs a row in
// kLocalMethods or kRemoteMethods to be registered.
STRING_PROPERTY(LocalNotification, timeZone)
STRING_SETTER(LocalNotification, timeZone)
VALUE_PROPERTY(LocalNotification, CalendarUnit, repeatInterval, "")
VALUE_SETTER(LocalNotification, CalendarUnit, repeatInterval, "KemraEngine.iOS.CalendarUnit")
VALUE_PROPERTY(LocalNotification, CalendarIdentifier, repeatCalendar, "")
VALUE_SETTER(LocalNotification, CalendarIdentifier, repeatCalendar, "KemraEngine.iOS.CalendarIdentifier")
STRING_PROPERTY(LocalNotification, alertBody)
STRING_SETTER(LocalNotification, alertBody)
STRING_PROPERTY(LocalNotification, alertAction)
STRING_SETTER(LocalNotification, alertAction)
VALUE_PROPERTY(LocalNotification, bool, hasAction, "")
VALUE_SETTER(LocalNotification, bool, hasAction, "System.Boolean")
STRING_PROPERTY(LocalNotification, alertLaunchImage)
STRING_SETTER(LocalNotification, alertLaunchImage)
VALUE_PROPERTY(LocalNotification, int32_t, applicationIconBadgeNumber, "")
VALUE_SETTER(LocalNotification, int32_t, applicationIconBadgeNumber, "System.Int32")
STRING_PROPERTY(LocalNotification, soundName)
STRING_SETTER(LocalNotification, soundName)
STRING_PROPERTY(RemoteNotification, alertBody)
VALUE_PROPERTY(RemoteNotification, bool, hasAction, "")
VALUE_PROPERTY(RemoteNotification, int32_t, applicationIconBadgeNumber, "")
STRING_PROPERTY(RemoteNotification, soundName)
#undef STRING_PROPERTY
#undef STRING_SETTER
#undef VALUE_PROPERTY
#undef VALUE_SETTER

String* LocalNotification::get_defaultSoundName()
{
    // A static property: the signature has no object parameter, and nothing is passed.
    IOS_NATIVE(ScriptingStringPtr(), "KemraEngine.iOS.LocalNotification::get_defaultSoundName()")();
}

covane::Object* LocalNotification::get_userInfo()
{
    IOS_NATIVE(ScriptingObjectPtr(ScriptingObjectPtr), "KemraEngine.iOS.LocalNotification::get_userInfo()")(this);
}

void LocalNotification::set_userInfo(covane::Object* value)
{
    // The key names IDictionary while the C++ parameter is a plain object; the value is passed on
    // without a type check.
    IOS_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr),
        "KemraEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)")(this, value);
}

void LocalNotification::Destroy()
{
    IOS_NATIVE(void(ScriptingObjectPtr), "KemraEngine.iOS.LocalNotification::Destroy()")(this);
}

// Goes through the public Destroy, so a collected notification and one destroyed by a script are
// released by the same native call.
void LocalNotification::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<LocalNotification*>(object)->Destroy(); }, "System.Object");
}

covane::Object* RemoteNotification::get_userInfo()
{
    IOS_NATIVE(ScriptingObjectPtr(ScriptingObjectPtr), "KemraEngine.iOS.RemoteNotification::get_userInfo()")(this);
}

void RemoteNotification::Destroy()
{
    IOS_NATIVE(void(ScriptingObjectPtr), "KemraEngine.iOS.RemoteNotification::Destroy()")(this);
}

// As for LocalNotification: the finalizer shares the public Destroy.
void RemoteNotification::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<RemoteNotification*>(object)->Destroy(); }, "System.Object");
}
#undef IOS_NATIVE

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;
// Static fields carry offset 0 in their FieldDef, and the address of the C++ variable locates the
// value instead.
constexpr uint16_t kStaticField = static_cast<uint16_t>(kFieldPrivate | kFieldStatic);

// The argument-less callback types of the events.
covane::Object* InvokeEvent(const Method* method, covane::Object* target, void**)
{
    // Covers the whole invocation, since the frame object lives until the function returns.
    FrameScope frame(method);
    // The target is the delegate being invoked, not the object of one callback, so Fire runs its
    // complete list. The argument array is ignored because these callbacks have no parameters.
    Fire(static_cast<Delegate*>(target));
    // Invoke is declared as System.Void, so there is no result to hand back.
    return nullptr;
}
// One table serves all five callback types, as they differ only in name.
constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD_RAW0("Invoke", InvokeEvent, "System.Void", kMethodPublic | kMethodVirtual),
};
// The types add no data of their own, hence the size of a plain Delegate. The slash in the name
// marks a type nested in the class before it.
#define CALLBACK_TYPE(id, name)                                                                                 \
    KEMRA_ENGINE_CLASS(id, WithMethods(DeclareEngineClass("KemraEngine.iOS", name, "System.MulticastDelegate", \
        kTypePublic | kTypeSealed, sizeof(Delegate)), kCallbackMethods))
CALLBACK_TYPE(BannerWasClickedDelegate, "ADBannerView/BannerWasClickedDelegate")
CALLBACK_TYPE(BannerWasLoadedDelegate, "ADBannerView/BannerWasLoadedDelegate")
CALLBACK_TYPE(BannerFailedToLoadDelegate, "ADBannerView/BannerFailedToLoadDelegate")
CALLBACK_TYPE(InterstitialWasLoadedDelegate, "ADInterstitialAd/InterstitialWasLoadedDelegate")
CALLBACK_TYPE(InterstitialWasViewedDelegate, "ADInterstitialAd/InterstitialWasViewedDelegate")
#undef CALLBACK_TYPE

KEMRA_ENGINE_ENUM(CalendarIdentifierEnum, "KemraEngine.iOS", "CalendarIdentifier")
KEMRA_ENGINE_ENUM(CalendarUnitEnum, "KemraEngine.iOS", "CalendarUnit")

constexpr FieldDef kBannerFields[] = {
    COVANE_FIELD(ADBannerView, _bannerView, kFieldPrivate),
    FieldDef{"onBannerWasClicked", "KemraEngine.iOS.ADBannerView/BannerWasClickedDelegate", 0, kStaticField,
        &ADBannerView::onBannerWasClicked, nullptr},
    FieldDef{"onBannerWasLoaded", "KemraEngine.iOS.ADBannerView/BannerWasLoadedDelegate", 0, kStaticField,
        &ADBannerView::onBannerWasLoaded, nullptr},
    FieldDef{"onBannerFailedToLoad", "KemraEngine.iOS.ADBannerView/BannerFailedToLoadDelegate", 0, kStaticField,
        &ADBannerView::onBannerFailedToLoad, nullptr},
};
// Finalize is left out on purpose of the row pattern here and set on the class definition instead;
// the destroy call is private to scripts.
constexpr MethodDef kBannerMethods[] = {
    COVANE_METHOD(ADBannerView, add_onBannerWasClicked, kStatic),
    COVANE_METHOD(ADBannerView, remove_onBannerWasClicked, kStatic),
    COVANE_METHOD(ADBannerView, add_onBannerWasLoaded, kStatic),
    COVANE_METHOD(ADBannerView, remove_onBannerWasLoaded, kStatic),
    COVANE_METHOD(ADBannerView, add_onBannerFailedToLoad, kStatic),
    COVANE_METHOD(ADBannerView, remove_onBannerFailedToLoad, kStatic),
    COVANE_METHOD(ADBannerView, FireBannerWasClicked, kStatic),
    COVANE_METHOD(ADBannerView, FireBannerWasLoaded, kStatic),
    COVANE_METHOD(ADBannerView, FireBannerFailedToLoad, kStatic),
    COVANE_METHOD(ADBannerView, Native_DestroyBanner, kPrivateStatic),
};
// The lambda builds the definition in steps, because the finalizer is set on it after With has
// attached the fields and methods.
KEMRA_ENGINE_CLASS(ADBannerView, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.iOS", "ADBannerView", "System.Object", kTypePublic | kTypeSealed,
        sizeof(ADBannerView)), kBannerFields, kBannerMethods);
    def.finalizer = &ADBannerView::Finalize;
    return def;
}())

constexpr FieldDef kInterstitialFields[] = {
    COVANE_FIELD(ADInterstitialAd, interstitialView, kFieldPrivate),
    FieldDef{"onInterstitialWasLoaded", "KemraEngine.iOS.ADInterstitialAd/InterstitialWasLoadedDelegate", 0,
        kStaticField, &ADInterstitialAd::onInterstitialWasLoaded, nullptr},
    FieldDef{"onInterstitialWasViewed", "KemraEngine.iOS.ADInterstitialAd/InterstitialWasViewedDelegate", 0,
        kStaticField, &ADInterstitialAd::onInterstitialWasViewed, nullptr},
};
constexpr MethodDef kInterstitialMethods[] = {
    COVANE_METHOD(ADInterstitialAd, add_onInterstitialWasLoaded, kStatic),
    COVANE_METHOD(ADInterstitialAd, remove_onInterstitialWasLoaded, kStatic),
    COVANE_METHOD(ADInterstitialAd, add_onInterstitialWasViewed, kStatic),
    COVANE_METHOD(ADInterstitialAd, remove_onInterstitialWasViewed, kStatic),
    COVANE_METHOD(ADInterstitialAd, FireInterstitialWasLoaded, kStatic),
    COVANE_METHOD(ADInterstitialAd, FireInterstitialWasViewed, kStatic),
    COVANE_METHOD(ADInterstitialAd, Native_DestroyInterstitial, kPrivateStatic),
};
// The size, the tables and the finalizer must all belong to the same struct; the finalizer's
// downcast depends on it.
KEMRA_ENGINE_CLASS(ADInterstitialAd, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.iOS", "ADInterstitialAd", "System.Object",
        kTypePublic | kTypeSealed, sizeof(ADInterstitialAd)), kInterstitialFields, kInterstitialMethods);
    def.finalizer = &ADInterstitialAd::Finalize;
    return def;
}())

constexpr FieldDef kLocalFields[] = {
    COVANE_FIELD(LocalNotification, notificationWrapper, kFieldPrivate),
    FieldDef{"m_NSReferenceDateTicks", "System.Int64", 0, kStaticField, &LocalNotification::m_NSReferenceDateTicks,
        nullptr},
};
// The two constructors need COVANE_METHOD_NAMED because their script names, .cctor and .ctor,
// cannot be C++ identifiers. The conversions' raw counterparts, GetFireDate and SetFireDate, are
// private, which keeps scripts on the DateTime property.
constexpr MethodDef kLocalMethods[] = {
    COVANE_METHOD_NAMED(".cctor", &LocalNotification::StaticConstruct, kPrivateStatic),
    COVANE_METHOD_NAMED(".ctor", &LocalNotification::Construct, kPublic),
    COVANE_METHOD(LocalNotification, InitWrapper, kMethodPrivate),
    COVANE_METHOD(LocalNotification, get_fireDate, kPublic),
    COVANE_METHOD(LocalNotification, set_fireDate, kPublic),
    COVANE_METHOD(LocalNotification, GetFireDate, kMethodPrivate),
    COVANE_METHOD(LocalNotification, SetFireDate, kMethodPrivate),
    COVANE_METHOD(LocalNotification, get_timeZone, kPublic),
    COVANE_METHOD(LocalNotification, set_timeZone, kPublic),
    COVANE_METHOD(LocalNotification, get_repeatInterval, kPublic),
    COVANE_METHOD(LocalNotification, set_repeatInterval, kPublic),
    COVANE_METHOD(LocalNotification, get_repeatCalendar, kPublic),
    COVANE_METHOD(LocalNotification, set_repeatCalendar, kPublic),
    COVANE_METHOD(LocalNotification, get_alertBody, kPublic),
    COVANE_METHOD(LocalNotification, set_alertBody, kPublic),
    COVANE_METHOD(LocalNotification, get_alertAction, kPublic),
    COVANE_METHOD(LocalNotification, set_alertAction, kPublic),
    COVANE_METHOD(LocalNotification, get_hasAction, kPublic),
    COVANE_METHOD(LocalNotification, set_hasAction, kPublic),
    COVANE_METHOD(LocalNotification, get_alertLaunchImage, kPublic),
    COVANE_METHOD(LocalNotification, set_alertLaunchImage, kPublic),
    COVANE_METHOD(LocalNotification, get_applicationIconBadgeNumber, kPublic),
    COVANE_METHOD(LocalNotification, set_applicationIconBadgeNumber, kPublic),
    COVANE_METHOD(LocalNotification, get_soundName, kPublic),
    COVANE_METHOD(LocalNotification, set_soundName, kPublic),
    COVANE_METHOD(LocalNotification, get_defaultSoundName, kStatic),
    COVANE_METHOD(LocalNotification, get_userInfo, kPublic),
    COVANE_METHOD(LocalNotification, set_userInfo, kPublic),
    COVANE_METHOD(LocalNotification, Destroy, kPublic),
};
KEMRA_ENGINE_CLASS(LocalNotification, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.iOS", "LocalNotification", "System.Object",
        kTypePublic | kTypeSealed, sizeof(LocalNotification)), kLocalFields, kLocalMethods);
    def.finalizer = &LocalNotification::Finalize;
    return def;
}())

constexpr FieldDef kRemoteFields[] = {COVANE_FIELD(RemoteNotification, notificationWrapper, kFieldPrivate)};
// The .ctor is private and its C++ body is empty, so running it sets up no platform object. There
// are no set_ rows, which makes the properties read only for scripts.
constexpr MethodDef kRemoteMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RemoteNotification::Construct, kMethodPrivate),
    COVANE_METHOD(RemoteNotification, get_alertBody, kPublic),
    COVANE_METHOD(RemoteNotification, get_hasAction, kPublic),
    COVANE_METHOD(RemoteNotification, get_applicationIconBadgeNumber, kPublic),
    COVANE_METHOD(RemoteNotification, get_soundName, kPublic),
    COVANE_METHOD(RemoteNotification, get_userInfo, kPublic),
    COVANE_METHOD(RemoteNotification, Destroy, kPublic),
};
KEMRA_ENGINE_CLASS(RemoteNotification, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.iOS", "RemoteNotification", "System.Object",
        kTypePublic | kTypeSealed, sizeof(RemoteNotification)), kRemoteFields, kRemoteMethods);
    def.finalizer = &RemoteNotification::Finalize;
    return def;
}())
}
}
