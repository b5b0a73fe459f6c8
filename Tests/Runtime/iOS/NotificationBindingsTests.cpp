// The script notifications' natives, through the script classes, on the
// engine the entry-point tests started: a local notification's fields and
// its user info both ways, what a record-less object answers, and a remote
// notification's record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Hashtable.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/iOS/RemoteNotification.h"
#include "ScriptAPI/core/AdsAndNotifications.h"

using covane::Class;
using covane::HashtableObject;
using covane::String;
using KemraEngine::iOS::LocalNotification;
using KemraEngine::iOS::RemoteNotification;
using ScriptObject = covane::Object;

namespace
{
// Takes the full script name, with generic arguments written between angle brackets when a
// constructed class such as a list of System.Object is wanted; the bare List`1 name gives the
// generic definition that Describe compares against.
Class* C(const char* name)
{
    return covane::ClassFromFullName(name);
}

// Only the address of the value is handed on, so T must have the size and layout of the named
// script class. Callers therefore spell out int64_t(1) << 40 or uint8_t(255): a plain int boxed as
// System.Int64 would be four bytes short.
template<class T>
ScriptObject* Box(const char* className, T value)
{
    return covane::BoxValue(C(className), &value);
}

// Turns the outcome of a call into one comparable text: the class's full name, a colon and the
// message when a script exception is carried out, or "nothing" when the call returns. Other C++
// exceptions pass through and fail the test.
std::string RaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        return std::string(carrier.Get()->m_Class->fullName.c_str()) + ": " + covane::ExceptionGetMessage(carrier.Get());
    }
    return "nothing";
}

// Allocation and construction are separate steps: Construct must run before any field is used,
// since the tests rely on notificationWrapper being set afterwards. The caller ends the record's
// life with Destroy.
LocalNotification* NewLocal()
{
    auto* notification = static_cast<LocalNotification*>(covane::NewObject(C(LocalNotification::kScriptTypeName)));
    notification->Construct();
    return notification;
}

// A null reference reads "(null)", which keeps a text that was never set apart from one that is
// empty. The cast is unchecked, so anything not null must really be a string.
std::string Utf8(ScriptObject* text)
{
    return text != nullptr ? covane::StringToUTF8(static_cast<String*>(text)) : "(null)";
}

// Key=value in the table's order, values in a short text form.
std::string Describe(ScriptObject* value);
// Reads _keys and _values side by side for the first _count slots, so the text also pins the order
// of the entries. Keys are printed as strings without a check, and nested values go back through
// Describe, so a table with other keys, or one that holds itself, must not be passed.
std::string DescribeTable(HashtableObject* table)
{
    std::string text = "{";
    for (int32_t i = 0; i < table->_count; ++i)
        text += (i > 0 ? ", " : "") + Utf8(covane::ArrayGetObject(table->_keys, size_t(i))) + "=" +
            Describe(covane::ArrayGetObject(table->_values, size_t(i)));
    return text + "}";
}

// Each numeric kind gets its own letter, so a comparison checks the class as well as the value: 7
// is "i7" as Int32 but would be "q7" if it came back as Int64. A class without a form here prints
// its full name, which makes an unexpected result visible in the failure text.
std::string Describe(ScriptObject* value)
{
    if (value == nullptr)
        return "null";
    Class* klass = value->m_Class;
    // Taken before the class is known; only the branches for numbers, booleans and dates read
    // through it, while tables, lists and strings use the object itself.
    const void* data = covane::UnboxValue(value);
    if (klass == C("System.Collections.Hashtable"))
        return DescribeTable(static_cast<HashtableObject*>(value));
    // Comparing the generic definition accepts a list of whatever element class, but the items are
    // then read as object references, so this suits lists of objects and not lists that store bare
    // numbers.
    if (klass->genericDefinition == C("System.Collections.Generic.List`1"))
    {
        auto* list = static_cast<covane::ListObject*>(value);
        std::string text = "[";
        for (int32_t i = 0; i < list->_size; ++i)
            text += (i > 0 ? " " : "") + Describe(covane::ArrayGetObject(list->_items, size_t(i)));
        return text + "]";
    }
    if (klass->kind == covane::kTypeString)
        return "'" + Utf8(value) + "'";
    if (klass == C("System.Int32"))
        return "i" + std::to_string(*static_cast<const int32_t*>(data));
    if (klass == C("System.Int64"))
        return "q" + std::to_string(*static_cast<const int64_t*>(data));
    if (klass == C("System.Byte"))
        return "b" + std::to_string(*static_cast<const uint8_t*>(data));
    // std::to_string prints six decimals, so 1.5f becomes "f1.500000"; the tests use fractions
    // that binary floating point holds exactly.
    if (klass == C("System.Single"))
        return "f" + std::to_string(*static_cast<const float*>(data));
    if (klass == C("System.Double"))
        return "d" + std::to_string(*static_cast<const double*>(data));
    if (klass == C("System.Boolean"))
        return *static_cast<const bool*>(data) ? "true" : "false";
    if (klass == C("System.DateTime"))
    {
        // The kind is part of the text: a date that lost its UTC mark ends in "?" instead of "Z"
        // and fails the comparison even when its ticks are right.
        const auto* date = static_cast<const covane::DateTime*>(data);
        return "t" + std::to_string(date->Ticks()) + (date->GetKind() == covane::DateTime::kUtc ? "Z" : "?");
    }
    return klass->fullName.c_str();
}

// ListAdd takes the address of the element, which for a reference is the address of the pointer
// and not the object. A null pointer is added as an element of its own.
covane::ListObject* ObjectList(const std::vector<ScriptObject*>& elements)
{
    covane::ListObject* list = covane::ListNew(C("System.Collections.Generic.List`1<System.Object>"));
    for (ScriptObject* element : elements)
        covane::ListAdd(list, &element);
    return list;
}
}

// The names are resolved as the script side would ask for them, class and member joined by "::",
// so a misspelt or forgotten row shows up here and not at the first script call.
TEST(NotificationBindingsTests, EveryNotificationRowResolvesToANative)
{
    const char* const members[] = {"InitWrapper", "Destroy", "GetFireDate", "SetFireDate", "get_timeZone",
        "set_timeZone", "get_repeatInterval", "set_repeatInterval", "get_repeatCalendar", "set_repeatCalendar",
        "get_alertBody", "set_alertBody", "get_alertAction", "set_alertAction", "get_hasAction", "set_hasAction",
        "get_alertLaunchImage", "set_alertLaunchImage", "get_applicationIconBadgeNumber",
        "set_applicationIconBadgeNumber", "get_soundName", "set_soundName", "get_defaultSoundName", "get_userInfo",
        "set_userInfo"};
    const char* const remote[] = {"Destroy", "get_alertBody", "get_applicationIconBadgeNumber", "get_hasAction",
        "get_soundName", "get_userInfo"};
    std::vector<std::string> names;
    for (const char* member : members)
        names.push_back(std::string("KemraEngine.iOS.LocalNotification::") + member);
    for (const char* member : remote)
        names.push_back(std::string("KemraEngine.iOS.RemoteNotification::") + member);
    // 25 local and 6 remote members. The sum guards the two lists themselves: adding or dropping a
    // name has to be matched here.
    ASSERT_EQ(31u, names.size());
    for (const std::string& name : names)
    {
        // A fresh, zeroed entry for each name, so a function left from the previous lookup cannot
        // satisfy the null check. Both checks are non-fatal, which lets one run report every
        // missing native.
        covane::InternalCallEntry entry{};
        EXPECT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << name;
        EXPECT_NE(nullptr, entry.function) << name << " has no native";
    }
}

TEST(NotificationBindingsTests, ALocalNotificationKeepsItsFieldsAndAnswersNothingWithoutItsRecord)
{
    LocalNotification* notification = NewLocal();
    ASSERT_NE(nullptr, notification->notificationWrapper);
    notification->set_alertBody(covane::StringNew("Come back"));
    notification->set_alertAction(covane::StringNew("Play"));
    notification->set_soundName(covane::StringNew("bell.caf"));
    notification->set_applicationIconBadgeNumber(4);
    notification->set_hasAction(false);
    // A whole number of seconds that a double holds exactly, so reading it back can be compared
    // with plain equality.
    notification->SetFireDate(599565600.0);
    notification->set_timeZone(covane::StringNew("UTC"));
    EXPECT_EQ("Come back", Utf8(notification->get_alertBody()));
    EXPECT_EQ("Play", Utf8(notification->get_alertAction()));
    EXPECT_EQ("bell.caf", Utf8(notification->get_soundName()));
    // The launch image was never set: a missing text is null and not an empty string.
    EXPECT_EQ("(null)", Utf8(notification->get_alertLaunchImage()));
    EXPECT_EQ(4, notification->get_applicationIconBadgeNumber());
    EXPECT_FALSE(notification->get_hasAction());
    EXPECT_EQ(599565600.0, notification->GetFireDate());
    EXPECT_EQ("UTC", Utf8(notification->get_timeZone()));
    EXPECT_EQ("UILocalNotificationDefaultSoundName", Utf8(LocalNotification::get_defaultSoundName()));

    // Null clears a text and a time zone.
    notification->set_alertBody(nullptr);
    notification->set_timeZone(nullptr);
    EXPECT_EQ("(null)", Utf8(notification->get_alertBody()));
    EXPECT_EQ("(null)", Utf8(notification->get_timeZone()));

    // After Destroy there is no record: getters answer nothing, setters do nothing.
    notification->Destroy();
    EXPECT_EQ(nullptr, notification->notificationWrapper);
    // The second call finds the wrapper already null and must leave it at that. The setters after
    // it run on the same empty object, so the badge reads 0 below, neither the 4 stored earlier
    // nor the 9 given now.
    notification->Destroy();
    notification->set_applicationIconBadgeNumber(9);
    notification->set_userInfo(covane::HashtableNew());
    EXPECT_EQ(0, notification->get_applicationIconBadgeNumber());
    EXPECT_EQ(0.0, notification->GetFireDate());
    EXPECT_EQ("(null)", Utf8(notification->get_soundName()));
    // Without a record the answer is a null reference, whereas a live notification without user
    // info answers an empty table, as the next test shows.
    EXPECT_EQ(nullptr, notification->get_userInfo());
}

// One entry for each supported kind goes in and the whole table is compared as one text, so a
// changed class, value or order fails the test.
TEST(NotificationBindingsTests, UserInfoCrossesToThePlatformAndBackByItsKinds)
{
    LocalNotification* notification = NewLocal();
    EXPECT_EQ("{}", Describe(notification->get_userInfo())) << "a notification without user info";

    HashtableObject* nested = covane::HashtableNew();
    nested->Add(covane::StringNew("k"), covane::StringNew("v"));
    // 864000000000 ticks, exactly one day, after the platform's reference date, whose tick count
    // is 631139040000000000.
    const covane::DateTime date = covane::DateTime::FromTicks(631139904000000000, covane::DateTime::kUtc);
    HashtableObject* table = covane::HashtableNew();
    table->Add(covane::StringNew("i"), Box("System.Int32", int32_t(7)));
    // 2 to the 40th is 1099511627776, too large for 32 bits, so a crossing that narrowed integers
    // would change it.
    table->Add(covane::StringNew("q"), Box("System.Int64", int64_t(1) << 40));
    table->Add(covane::StringNew("f"), Box("System.Single", 1.5f));
    table->Add(covane::StringNew("d"), Box("System.Double", 2.25));
    table->Add(covane::StringNew("c"), Box("System.Boolean", true));
    table->Add(covane::StringNew("s"), covane::StringNew("text"));
    table->Add(covane::StringNew("date"), covane::BoxValue(C("System.DateTime"), &date));
    // 255 shows that bytes stay unsigned, and the "b" forms that they come back as a list of
    // System.Byte and not as wider integers.
    table->Add(covane::StringNew("bytes"), ObjectList({Box("System.Byte", uint8_t(1)), Box("System.Byte", uint8_t(255))}));
    table->Add(covane::StringNew("empty"), ObjectList({}));
    // The null in the middle is dropped, not kept as a gap: three elements go in and ['a' i2]
    // comes out.
    table->Add(covane::StringNew("list"), ObjectList({covane::StringNew("a"), nullptr, Box("System.Int32", int32_t(2))}));
    table->Add(covane::StringNew("nested"), nested);
    // An entry whose value is null is left out on the way, so the expected text has no "gone" key.
    table->Add(covane::StringNew("gone"), nullptr);
    notification->set_userInfo(table);

    EXPECT_EQ("{i=i7, q=q1099511627776, f=f1.500000, d=d2.250000, c=true, s='text', date=t631139904000000000Z, "
              "bytes=[b1 b255], empty=[], list=['a' i2], nested={k='v'}}",
        Describe(notification->get_userInfo()));
    notification->Destroy();
}

// Collections are read through their members looked up by name: a generic
// dictionary's pairs come through the explicit members of its enumerator,
// a list through its enumerator, arrays element by element; dates keep
// their fractions of a second.
TEST(NotificationBindingsTests, GenericDictionariesListsArraysAndFractionalDatesCross)
{
    LocalNotification* notification = NewLocal();
    auto* counts = static_cast<covane::DictionaryObject*>(
        covane::NewObject(C("System.Collections.Generic.Dictionary`2<System.String,System.Int32>")));
    // DictionaryAdd takes keys and values by address in the dictionary's own types: here the
    // address of a string reference and that of a bare int32_t, with no box around the number.
    for (const auto& [key, value] : {std::pair<const char*, int32_t>{"a", 1}, {"b", 2}})
    {
        String* text = covane::StringNew(key);
        covane::DictionaryAdd(counts, &text, &value);
    }
    auto* texts = static_cast<covane::Array*>(covane::ArrayNew(C("System.String"), 2));
    covane::ArraySetObject(texts, 0, covane::StringNew("x"));
    covane::ArraySetObject(texts, 1, covane::StringNew("y"));
    auto* bytes = static_cast<covane::Array*>(covane::ArrayNew(C("System.Byte"), 2));
    // Byte elements lie unboxed in the array, so they are written straight into its storage, while
    // the string array above goes through ArraySetObject.
    reinterpret_cast<uint8_t*>(covane::ArrayElements(bytes))[0] = 9;
    reinterpret_cast<uint8_t*>(covane::ArrayElements(bytes))[1] = 8;
    // 5000000 ticks of 100 nanoseconds make half a second. The next date is a single tick past the
    // whole second, which rounding to milliseconds or even microseconds would lose.
    const covane::DateTime halfSecond = covane::DateTime::FromTicks(631139904005000000, covane::DateTime::kUtc);
    const covane::DateTime tick = covane::DateTime::FromTicks(631139904000000001, covane::DateTime::kUtc);

    // The outer table is a generic dictionary too. The expected text shows that kinds are not kept
    // for containers: Describe writes braces for a Hashtable and brackets for a List alone, so
    // dictionaries return as hashtables and arrays as lists.
    auto* table = static_cast<covane::DictionaryObject*>(
        covane::NewObject(C("System.Collections.Generic.Dictionary`2<System.String,System.Object>")));
    const std::pair<const char*, ScriptObject*> entries[] = {
        {"counts", counts},
        {"texts", texts},
        {"bytes", bytes},
        {"list", ObjectList({covane::StringNew("l"), Box("System.Int32", int32_t(3))})},
        {"half", covane::BoxValue(C("System.DateTime"), &halfSecond)},
        {"tick", covane::BoxValue(C("System.DateTime"), &tick)},
    };
    for (const auto& [key, value] : entries)
    {
        String* text = covane::StringNew(key);
        covane::DictionaryAdd(table, &text, &value);
    }
    notification->set_userInfo(table);
    EXPECT_EQ("{counts={a=i1, b=i2}, texts=['x' 'y'], bytes=[b9 b8], list=['l' i3], half=t631139904005000000Z, "
              "tick=t631139904000000001Z}",
        Describe(notification->get_userInfo()));

    // The values would cross, as the "counts" table above shows; the integer keys alone cause the
    // refusal.
    auto* intKeys = static_cast<covane::DictionaryObject*>(
        covane::NewObject(C("System.Collections.Generic.Dictionary`2<System.Int32,System.Int32>")));
    const int32_t one = 1;
    covane::DictionaryAdd(intKeys, &one, &one);
    EXPECT_EQ("KemraEngine.KemraException: Invalid key/value type.",
        RaisedBy([&] { notification->set_userInfo(intKeys); }));
    notification->Destroy();
}

// A first table is stored, then each bad one is tried against it. Reading the user info after
// every attempt proves that a refusal leaves the earlier contents untouched.
TEST(NotificationBindingsTests, UserInfoThatCannotCrossIsRefusedWholeWithTheScriptException)
{
    LocalNotification* notification = NewLocal();
    HashtableObject* kept = covane::HashtableNew();
    kept->Add(covane::StringNew("kept"), Box("System.Int32", int32_t(1)));
    notification->set_userInfo(kept);

    HashtableObject* integerKey = covane::HashtableNew();
    // The good entry comes first, so the conversion has already accepted something when it meets
    // the integer key; "fine" must still not appear in the result.
    integerKey->Add(covane::StringNew("fine"), covane::StringNew("x"));
    integerKey->Add(Box("System.Int32", int32_t(3)), covane::StringNew("y"));
    HashtableObject* selfHolding = covane::HashtableNew();
    // A table holding itself has no finite form on the platform side. It has to end in the same
    // exception and not in endless recursion.
    selfHolding->Add(covane::StringNew("self"), selfHolding);
    HashtableObject* otherClass = covane::HashtableNew();
    otherClass->Add(covane::StringNew("object"), covane::NewObject(C("System.Object")));
    HashtableObject* mixedBytes = covane::HashtableNew();
    // The list starts as bytes and then holds a text. Lists of bytes cross and so do mixed lists
    // such as ['a' i2], but bytes joined by another kind do not.
    mixedBytes->Add(covane::StringNew("bytes"), ObjectList({Box("System.Byte", uint8_t(1)), covane::StringNew("x")}));
    for (HashtableObject* refused : {integerKey, selfHolding, otherClass, mixedBytes})
    {
        EXPECT_EQ("KemraEngine.KemraException: Invalid key/value type.",
            RaisedBy([&] { notification->set_userInfo(refused); }));
        EXPECT_EQ("{kept=i1}", Describe(notification->get_userInfo())) << "nothing stored";
    }
    // Null is a valid argument, not a refused one: it removes the kept table.
    notification->set_userInfo(nullptr);
    EXPECT_EQ("{}", Describe(notification->get_userInfo())) << "null clears the user info";
    notification->Destroy();
}

// Builds the record by parsing a payload, as opposed to the local notification's setters, and
// checks the natives that read it.
TEST(NotificationBindingsTests, ARemoteNotificationReadsItsRecordAndIsDestroyedOnce)
{
    const std::string text = R"(<plist><dict>
        <key>aps</key><dict><key>alert</key><string>Hello</string><key>badge</key><integer>3</integer>
            <key>sound</key><string>ping.caf</string></dict>
        <key>level</key><integer>12</integer></dict></plist>)";
    PropertyListValue payload;
    ASSERT_TRUE(ParsePropertyList(text.data(), text.size(), payload));
    auto* remote = static_cast<RemoteNotification*>(covane::NewObject(C(RemoteNotification::kScriptTypeName)));
    // The record is put in by hand, without Construct. The test never deletes it but leaves that
    // to Destroy, which also nulls the pointer.
    remote->notificationWrapper = new RemoteNotificationRecord(RemoteNotificationRecord::Parse(payload));
    EXPECT_EQ("Hello", Utf8(remote->get_alertBody()));
    EXPECT_TRUE(remote->get_hasAction());
    EXPECT_EQ(3, remote->get_applicationIconBadgeNumber());
    EXPECT_EQ("ping.caf", Utf8(remote->get_soundName()));
    // The "aps" entry is held back and the rest remains. An integer of a property list comes back
    // as Int64, hence "q12" and not "i12".
    EXPECT_EQ("{level=q12}", Describe(remote->get_userInfo()));
    remote->Destroy();
    EXPECT_EQ(nullptr, remote->notificationWrapper);
    remote->Destroy();
    EXPECT_EQ(nullptr, remote->get_userInfo());
    EXPECT_EQ(0, remote->get_applicationIconBadgeNumber());

    // Only an "aps" entry: no user info, an empty table.
    PropertyListValue apsOnly;
    const std::string apsText = "<plist><dict><key>aps</key><dict/></dict></plist>";
    ASSERT_TRUE(ParsePropertyList(apsText.data(), apsText.size(), apsOnly));
    // The same script object can take a new record once Destroy has emptied it. With a record
    // present the user info is an empty table, not the null seen above.
    remote->notificationWrapper = new RemoteNotificationRecord(RemoteNotificationRecord::Parse(apsOnly));
    EXPECT_EQ("{}", Describe(remote->get_userInfo()));
    remote->Destroy();
}
