/*
 * Checks how an audio route change reaches a script handler and how parsed JSON becomes text
 * records. A route change passes through two stages, the session's notification and the plug-in
 * message queue, so a test must post it, wait, and then deliver the queue before it looks at the
 * counter. The script classes declared here count handler calls and note whether an enumerator was
 * disposed. Those marks are static and outlive a test, so they are reset before use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/Json.h"
#include "Game/Services/JsonRecords.h"
#include "Platform/AudioToolbox/AudioSession.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

// Script objects of the tests: a handler target that counts its calls, and
// an enumerable whose enumerator notes that it was disposed.
struct RouteProbe : covane::Object
{
    // Must match the name given at registration below, since the class is looked up by this text.
    static constexpr const char* kScriptTypeName = "TestRouteProbe";
    static int heard;
    static void Heard() { ++heard; }
};
int RouteProbe::heard = 0;

struct ProbeEnumerator : covane::Object
{
    static constexpr const char* kScriptTypeName = "TestProbeEnumerator";
    // Static because the enumerator is created inside GetEnumerator and the test has no pointer to
    // it.
    static bool disposed;
    covane::ListObject* items;
    int32_t at;
    // Steps first and compares after, so from -1 a list of two items gives true, true, false.
    bool MoveNext() { return ++at < items->_size; }
    // The list hands out the address of a slot, and the slot holds the object pointer, hence the
    // double pointer. There is no range check: it is valid only after MoveNext returned true.
    covane::Object* get_Current() { return *static_cast<covane::Object**>(covane::ListElementAddress(items, at)); }
    void Dispose() { disposed = true; }
};
bool ProbeEnumerator::disposed = false;

struct ProbeEnumerable : covane::Object
{
    static constexpr const char* kScriptTypeName = "TestProbeEnumerable";
    covane::ListObject* items;
    ProbeEnumerator* GetEnumerator()
    {
        auto* enumerator = static_cast<ProbeEnumerator*>(covane::NewObject(covane::ClassFromFullName(ProbeEnumerator::kScriptTypeName)));
        enumerator->items = items;
        // The place before the first item; starting at 0 would make the first MoveNext skip one.
        enumerator->at = -1;
        return enumerator;
    }
};

namespace
{
using namespace covane;
// Registered as static, which lets a delegate be made for it without a target object.
constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(RouteProbe, Heard, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(TestRouteProbeClass, WithMethods(Game::DeclareGameClass("TestRouteProbe", "System.Object", kTypePublic,
    sizeof(RouteProbe)), kProbeMethods))
constexpr FieldDef kEnumeratorFields[] = {
    COVANE_FIELD_TYPED(ProbeEnumerator, items, "System.Collections.Generic.List`1<System.Object>", kFieldPublic),
    COVANE_FIELD(ProbeEnumerator, at, kFieldPublic),
};
// The record classes do not know this C++ type, so the runtime has to learn its methods from this
// table.
constexpr MethodDef kEnumeratorMethods[] = {
    COVANE_METHOD(ProbeEnumerator, MoveNext, kMethodPublic),
    COVANE_METHOD(ProbeEnumerator, get_Current, kMethodPublic),
    COVANE_METHOD(ProbeEnumerator, Dispose, kMethodPublic),
};
KEMRA_GAME_CLASS(TestProbeEnumeratorClass, With(Game::DeclareGameClass("TestProbeEnumerator", "System.Object",
    kTypePublic, sizeof(ProbeEnumerator)), kEnumeratorFields, kEnumeratorMethods))
constexpr FieldDef kEnumerableFields[] = {
    COVANE_FIELD_TYPED(ProbeEnumerable, items, "System.Collections.Generic.List`1<System.Object>", kFieldPublic),
};
constexpr MethodDef kEnumerableMethods[] = {COVANE_METHOD(ProbeEnumerable, GetEnumerator, kMethodPublic)};
KEMRA_GAME_CLASS(TestProbeEnumerableClass, With(Game::DeclareGameClass("TestProbeEnumerable", "System.Object",
    kTypePublic, sizeof(ProbeEnumerable)), kEnumerableFields, kEnumerableMethods))
}

namespace services
{
namespace
{
// Gives the class name without its namespace, such as "InvalidCastException", and an empty text
// when nothing was raised. Other C++ exceptions pass through.
std::string RaisedClass(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carried)
    {
        return covane::ObjectGetClass(carried.Get())->name;
    }
    return "";
}

// Builds a delegate with a null target, as Heard is static; the 0 asks for the overload without
// parameters.
AudioRouteListener::RouteChangedHandler* CountingHandler()
{
    const covane::Method* heard = covane::ClassGetMethod(covane::ClassFromFullName(RouteProbe::kScriptTypeName), "Heard", 0);
    return static_cast<AudioRouteListener::RouteChangedHandler*>(covane::DelegateNew(
        covane::ClassFromFullName(AudioRouteListener::RouteChangedHandler::kScriptTypeName), nullptr, heard));
}

class AudioRouteTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        RouteProbe::heard = 0;
        m_Listener = AddComponent<AudioRouteListener>("Headphones", "AudioRouteListener");
        // One frame lets the listener start before a test posts a change.
        RunFrames(1);
    }

    // A route change for `reason`, its message delivered as a frame's
    // plug-in message step does.
    void RouteChange(int32_t reason)
    {
        AudioSessionPostRouteChange(reason);
        // The notification arrives asynchronously, and delivering before it came would find no
        // message. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
        GetPluginMessageQueue().Deliver();
    }

    AudioRouteListener* m_Listener = nullptr;
};

// Reason 2 goes to the unplugged handler and reason 1 to the plugged-in one. A handler that is not
// set is skipped without an error, so the count goes 1, 1, 2.
TEST_F(AudioRouteTests, UnpluggingCallsTheUnpluggedHandlerOnce)
{
    m_Listener->unpluggedHandler = CountingHandler();
    RouteChange(2);
    EXPECT_EQ(1, RouteProbe::heard);
    RouteChange(1);
    EXPECT_EQ(1, RouteProbe::heard) << "plugging in calls only its own handler, and none is set";
    m_Listener->pluggedInHandler = CountingHandler();
    RouteChange(1);
    EXPECT_EQ(2, RouteProbe::heard);
}

TEST_F(AudioRouteTests, OtherReasonsSendNothingAndTheTearDownEndsTheMessages)
{
    m_Listener->pluggedInHandler = CountingHandler();
    m_Listener->unpluggedHandler = CountingHandler();
    const size_t before = GetPluginMessageQueue().GetQueuedCount();
    // Posts directly instead of using RouteChange, whose delivery step would empty the queue and
    // hide a message that should not be there.
    for (int32_t reason : {3, 4, 0})
    {
        AudioSessionPostRouteChange(reason);
        ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    }
    EXPECT_EQ(before, GetPluginMessageQueue().GetQueuedCount());
    // Destroyed at once, so the tear-down has run before the next change is posted. Reason 2 would
    // otherwise queue a message.
    KemraEngine::Object::DestroyImmediateNow(m_Listener->get_gameObject());
    AudioSessionPostRouteChange(2);
    ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    EXPECT_EQ(before, GetPluginMessageQueue().GetQueuedCount());
    EXPECT_EQ(0, RouteProbe::heard);
}

// The cast is not checked, so the text must have a JSON object at its top level.
JsonTable* Table(const char* json)
{
    return static_cast<JsonTable*>(Json::Deserialize(Text(json)));
}

TEST_F(AudioRouteTests, RecordAReadsItsSixKeysAndShowsFiveOfThem)
{
    JsonRecordA* record = JsonRecordA::New(
        Table(R"({"id": 7, "name": "Nova", "detail": "fast", "link": "x://n", "extra": true, "date": "2026-01-02"})"));
    EXPECT_EQ("7", UTF8(record->aText1)) << "a number in its text form";
    EXPECT_EQ("Nova", UTF8(record->aText2));
    EXPECT_EQ("x://n", UTF8(record->aText4));
    EXPECT_EQ("True", UTF8(record->aText5));
    // The value of "extra" is read into its field but does not appear in this text.
    EXPECT_EQ("Nova <x://n>: fast (2026-01-02, #7)", UTF8(record->ToString()));
    // The keys after "name" are missing here, and a missing key raises instead of leaving a null
    // field.
    EXPECT_EQ("NullReferenceException", RaisedClass([] { JsonRecordA::New(Table(R"({"id": 1, "name": "n"})")); }));
}

// When both optional keys are there, "picture" wins over "image". The record's text is the same
// for all three rows, so the fourth field does not show in it.
TEST_F(AudioRouteTests, RecordBTakesTheSecondOptionalKeyAndLeavesTheFourthNullWithNeither)
{
    const struct
    {
        const char* json;
        const char* fourth;
    } rows[] = {
        {R"({"name": "a", "kind": "b", "link": "c", "image": "first", "picture": "second"})", "second"},
        {R"({"name": "a", "kind": "b", "link": "c", "image": "first"})", "first"},
        {R"({"name": "a", "kind": "b", "link": "c"})", nullptr},
    };
    for (const auto& row : rows)
    {
        JsonRecordB* record = JsonRecordB::New(Table(row.json));
        // A null expectation needs its own branch, because a null character pointer cannot be
        // compared with a string.
        if (row.fourth == nullptr)
            EXPECT_EQ(nullptr, record->bText4);
        else
            EXPECT_EQ(row.fourth, UTF8(record->bText4)) << row.json;
        EXPECT_EQ("a [b] c", UTF8(record->ToString()));
    }
}

TEST_F(AudioRouteTests, FromListMakesOneRecordPerTableAndRaisesOnAnythingElse)
{
    auto* list = static_cast<covane::ListObject*>(
        Json::Deserialize(Text(R"([{"name": "a", "kind": "b", "link": "c"}, {"name": "d", "kind": "e", "link": "f"}])")));
    covane::ListObject* records = JsonRecordB::FromList(list);
    ASSERT_EQ(2, records->_size);
    EXPECT_EQ("d", UTF8((*static_cast<JsonRecordB**>(covane::ListElementAddress(records, 1)))->bText1));
    // An empty list gives an empty list of records, not null.
    EXPECT_EQ(0, JsonRecordA::FromList(Json::Deserialize(Text("[]")))->_size);

    auto* enumerable = static_cast<ProbeEnumerable*>(covane::NewObject(covane::ClassFromFullName(ProbeEnumerable::kScriptTypeName)));
    // The first item is a table and the second a plain text, so the error comes in the middle of
    // the enumeration, when the enumerator is already in use.
    enumerable->items = static_cast<covane::ListObject*>(Json::Deserialize(Text(R"([{"name": "a", "kind": "b", "link": "c"}, "text"])")));
    ProbeEnumerator::disposed = false;
    EXPECT_EQ("InvalidCastException", RaisedClass([&] { JsonRecordB::FromList(enumerable); }));
    EXPECT_TRUE(ProbeEnumerator::disposed) << "disposed on the error too";
    // Shortens the list in place to hide the text item, so the same enumerable now runs to its end
    // and gives one record.
    enumerable->items->_size = 1;
    ProbeEnumerator::disposed = false;
    EXPECT_EQ(1, JsonRecordB::FromList(enumerable)->_size);
    EXPECT_TRUE(ProbeEnumerator::disposed);
}
}
}
