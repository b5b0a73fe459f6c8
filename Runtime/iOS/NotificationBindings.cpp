/*
 * Exposes local and remote notifications to scripts as native functions registered by class and
 * member name. Each native takes the script object, fetches the native record from its field and
 * forwards to it, turning strings and user-info dictionaries between script and native form on the
 * way. A local record is made by InitWrapper and deleted by Destroy; between the two the script
 * object's field is its only owner. Missing text travels as null in both directions, so that it
 * stays distinct from empty text.
 */
#include "Runtime/iOS/NotificationBindings.h"

#include <string>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/iOS/LocalNotification.h"
#include "Runtime/iOS/NotificationUserInfo.h"
#include "Runtime/iOS/RemoteNotification.h"

namespace
{
// Ends in "::" because Register appends the bare member name, giving for example
// "KemraEngine.iOS.LocalNotification::Destroy".
constexpr const char* kLocalClass = "KemraEngine.iOS.LocalNotification::";
constexpr const char* kRemoteClass = "KemraEngine.iOS.RemoteNotification::";

// Gives a reference to the field itself, so that InitWrapper and DestroyLocal can store through
// it. `self` must not be null here; Local makes that check for the getters and setters.
LocalNotificationHandle*& LocalRecord(ScriptingObjectPtr self)
{
    return ScriptingObjectRecordField<LocalNotificationHandle>(self);
}

// The handle of a live script notification, or null (no object, no record).
LocalNotificationHandle* Local(ScriptingObjectPtr self)
{
    return self != nullptr ? LocalRecord(self) : nullptr;
}

// Returns a copy of the pointer, not the field, which is why DestroyRemote goes back to the field
// to clear it.
RemoteNotificationRecord* Remote(ScriptingObjectPtr self)
{
    return self != nullptr ? ScriptingObjectRecordField<RemoteNotificationRecord>(self) : nullptr;
}

// With `has` true, empty text becomes an empty script string; with `has` false the result is null
// whatever `text` holds.
ScriptingStringPtr StringOrNull(const std::string& text, bool has)
{
    return has ? ScriptingStringNew(text.c_str()) : nullptr;
}

// A null script string is null text.
std::string Text(ScriptingStringPtr text, bool* has)
{
    *has = text != nullptr;
    EngineString utf8;
    if (text != nullptr)
        ScriptingStringToUTF8(utf8, text);
    // Copied through a C string, so the text ends at the first zero character.
    return std::string(utf8.c_str());
}

void InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // A repeated InitWrapper replaces the earlier handle instead of leaking it. On the first call
    // the field is null and the delete does nothing.
    delete LocalRecord(self);
    LocalRecord(self) = new LocalNotificationHandle();
    // The handle is stored even when Create finds no platform class. The other natives then work
    // on an empty handle, just as they would on a full one.
    LocalRecord(self)->Create();
}

void DestroyLocal(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    LocalNotificationHandle* handle = LocalRecord(self);
    // Cleared before the delete, so the script object never refers to a deleted handle. A second
    // Destroy finds null and deletes nothing.
    LocalRecord(self) = nullptr;
    delete handle;  // releases the platform notification
}

double GetFireDate(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    return handle != nullptr ? handle->GetFireDate() : 0.0;
}

void SetFireDate(ScriptingObjectPtr self, double seconds)
{
    if (LocalNotificationHandle* handle = Local(self))
        handle->SetFireDate(seconds);
}

ScriptingStringPtr GetTimeZone(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    // Stays false when there is no handle, so the script gets null and not an empty name.
    bool has = false;
    const std::string name = handle != nullptr ? handle->GetTimeZone(&has) : std::string();
    return StringOrNull(name, has);
}

void SetTimeZone(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    LocalNotificationHandle* handle = Local(self);
    if (handle == nullptr)
        return;
    bool has = false;
    const std::string text = Text(name, &has);
    // `text` has to stay alive across this call, as the handle is given a pointer into it. A null
    // script string is passed on as null, which leaves no zone, and not as an empty name.
    handle->SetTimeZone(has ? text.c_str() : nullptr);
}

int32_t GetRepeatInterval(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    return handle != nullptr ? handle->GetRepeatInterval() : 0;
}

void SetRepeatInterval(ScriptingObjectPtr self, int32_t units)
{
    if (LocalNotificationHandle* handle = Local(self))
        handle->SetRepeatInterval(units);
}

int32_t GetRepeatCalendar(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    return handle != nullptr ? handle->GetRepeatCalendar() : 0;
}

void SetRepeatCalendar(ScriptingObjectPtr self, int32_t identifier)
{
    if (LocalNotificationHandle* handle = Local(self))
        handle->SetRepeatCalendar(identifier);
}

// The text is chosen at compile time, because the registered native receives only the script
// object. Each instantiation is a function of its own with its own address to register.
template<LocalNotificationHandle::Text Which>
ScriptingStringPtr GetText(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    bool has = false;
    const std::string text = handle != nullptr ? handle->GetText(Which, &has) : std::string();
    return StringOrNull(text, has);
}

template<LocalNotificationHandle::Text Which>
void SetText(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    LocalNotificationHandle* handle = Local(self);
    if (handle == nullptr)
        return;
    bool has = false;
    const std::string text = Text(value, &has);
    // Null clears the text while "" sets an empty one, so the two must not be merged here.
    handle->SetText(Which, has ? text.c_str() : nullptr);
}

bool GetHasAction(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    // Without a record the test stops before the handle is used and answers false.
    return handle != nullptr && handle->GetHasAction();
}

void SetHasAction(ScriptingObjectPtr self, bool hasAction)
{
    if (LocalNotificationHandle* handle = Local(self))
        handle->SetHasAction(hasAction);
}

int32_t GetBadgeNumber(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    return handle != nullptr ? handle->GetBadgeNumber() : 0;
}

void SetBadgeNumber(ScriptingObjectPtr self, int32_t badge)
{
    if (LocalNotificationHandle* handle = Local(self))
        handle->SetBadgeNumber(badge);
}

// Takes no script object, so it answers even when no notification was ever made.
ScriptingStringPtr GetDefaultSoundName()
{
    return ScriptingStringNew(LocalNotificationGetDefaultSoundName());
}

// An empty handle answers null; a notification without user info an empty table.
ScriptingObjectPtr GetLocalUserInfo(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = Local(self);
    const PropertyListValue* userInfo = handle != nullptr ? handle->GetUserInfo() : nullptr;
    // A notification without user info holds a value of kind kNull, not a null pointer. The
    // conversion turns a value that is not a dictionary into an empty table.
    return userInfo != nullptr ? PlatformDictionaryToScriptHashtable(*userInfo) : nullptr;
}

// Every entry is converted before anything is stored; null clears the user info.
void SetLocalUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr dictionary)
{
    LocalNotificationHandle* handle = Local(self);
    // Leaves before the conversion, so that on an empty handle even a dictionary that cannot be
    // converted raises nothing.
    if (handle == nullptr || handle->GetUserInfo() == nullptr)
        return;
    PropertyListValue none;
    none.kind = PropertyListValue::kNull;
    // The conversion raises for an unsupported key or value. SetUserInfo is then not reached, and
    // the notification keeps its earlier user info.
    handle->SetUserInfo(dictionary != nullptr ? ScriptDictionaryToPlatformDictionary(dictionary) : none);
}

ScriptingStringPtr GetRemoteAlertBody(ScriptingObjectPtr self)
{
    RemoteNotificationRecord* record = Remote(self);
    // Unlike the local getters there is no `has` flag: a record with no alert text answers an
    // empty string, and null means that there is no record.
    return record != nullptr ? ScriptingStringNew(record->alertBody.c_str()) : nullptr;
}

bool GetRemoteHasAction(ScriptingObjectPtr self)
{
    RemoteNotificationRecord* record = Remote(self);
    return record != nullptr && record->hasAction;
}

int32_t GetRemoteBadgeNumber(ScriptingObjectPtr self)
{
    RemoteNotificationRecord* record = Remote(self);
    return record != nullptr ? record->badgeNumber : 0;
}

ScriptingStringPtr GetRemoteSoundName(ScriptingObjectPtr self)
{
    RemoteNotificationRecord* record = Remote(self);
    return record != nullptr ? ScriptingStringNew(record->soundName.c_str()) : nullptr;
}

ScriptingObjectPtr GetRemoteUserInfo(ScriptingObjectPtr self)
{
    RemoteNotificationRecord* record = Remote(self);
    // The table is built anew on each call, so changes a script makes to it do not reach the
    // record.
    return record != nullptr ? PlatformDictionaryToScriptHashtable(record->userInfo) : nullptr;
}

void DestroyRemote(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    RemoteNotificationRecord* record = Remote(self);
    // Cleared through the field, since `record` is only a copy of it. Later getters then find no
    // record, and a second Destroy deletes null.
    ScriptingObjectRecordField<RemoteNotificationRecord>(self) = nullptr;
    delete record;
}

// F is deduced as the function's own type, so the typed registration sees the real parameter and
// return types. Changing a native's signature therefore changes what is registered.
template<class F>
void Register(const char* scriptClass, const char* member, F* function)
{
    const std::string name = std::string(scriptClass) + member;
    covane::RegisterInternalCallTyped(name.c_str(), function);
}
}

void RegisterNotificationBindings()
{
    using Handle = LocalNotificationHandle;
    // The names have to match the script side's declarations exactly: property accessors go in as
    // get_ or set_ names, plain methods under their own.
    Register(kLocalClass, "InitWrapper", &InitWrapper);
    Register(kLocalClass, "Destroy", &DestroyLocal);
    Register(kLocalClass, "GetFireDate", &GetFireDate);
    Register(kLocalClass, "SetFireDate", &SetFireDate);
    Register(kLocalClass, "get_timeZone", &GetTimeZone);
    Register(kLocalClass, "set_timeZone", &SetTimeZone);
    Register(kLocalClass, "get_repeatInterval", &GetRepeatInterval);
    Register(kLocalClass, "set_repeatInterval", &SetRepeatInterval);
    Register(kLocalClass, "get_repeatCalendar", &GetRepeatCalendar);
    Register(kLocalClass, "set_repeatCalendar", &SetRepeatCalendar);
    // Four texts share the two templates; a new one needs an enumerator in
    // LocalNotificationHandle::Text and a pair of rows here.
    Register(kLocalClass, "get_alertBody", &GetText<Handle::kAlertBody>);
    Register(kLocalClass, "set_alertBody", &SetText<Handle::kAlertBody>);
    Register(kLocalClass, "get_alertAction", &GetText<Handle::kAlertAction>);
    Register(kLocalClass, "set_alertAction", &SetText<Handle::kAlertAction>);
    Register(kLocalClass, "get_alertLaunchImage", &GetText<Handle::kAlertLaunchImage>);
    Register(kLocalClass, "set_alertLaunchImage", &SetText<Handle::kAlertLaunchImage>);
    Register(kLocalClass, "get_soundName", &GetText<Handle::kSoundName>);
    Register(kLocalClass, "set_soundName", &SetText<Handle::kSoundName>);
    Register(kLocalClass, "get_hasAction", &GetHasAction);
    Register(kLocalClass, "set_hasAction", &SetHasAction);
    Register(kLocalClass, "get_applicationIconBadgeNumber", &GetBadgeNumber);
    Register(kLocalClass, "set_applicationIconBadgeNumber", &SetBadgeNumber);
    Register(kLocalClass, "get_defaultSoundName", &GetDefaultSoundName);
    Register(kLocalClass, "get_userInfo", &GetLocalUserInfo);
    Register(kLocalClass, "set_userInfo", &SetLocalUserInfo);

    // There is no InitWrapper row for the remote class: these natives read and delete a record but
    // do not create one.
    Register(kRemoteClass, "get_alertBody", &GetRemoteAlertBody);
    Register(kRemoteClass, "get_hasAction", &GetRemoteHasAction);
    Register(kRemoteClass, "get_applicationIconBadgeNumber", &GetRemoteBadgeNumber);
    Register(kRemoteClass, "get_soundName", &GetRemoteSoundName);
    Register(kRemoteClass, "get_userInfo", &GetRemoteUserInfo);
    Register(kRemoteClass, "Destroy", &DestroyRemote);
}
