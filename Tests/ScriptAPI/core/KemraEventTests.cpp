/*
 * Builds script events through the script runtime and checks the state they are left in by
 * construction and by reading stored data. Two event classes, of one and four arguments, are
 * registered under their full names, and a template helper creates instances by that name, so the
 * registered .ctor runs as it would for script code. The tests then read the event's fields
 * directly: the argument array, the runtime and persistent call lists, and the flags that ask for
 * those lists to be rebuilt. A separate table checks how stored type names are shortened.
 */
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/KemraEvent.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

namespace
{
// Concrete events of one and four arguments, as game code declares them.
struct OneArgumentEvent : KemraEngine::KemraEvent1
{
    // Constructed looks the class up by this text, so it has to equal the namespace and class name
    // given to DeclareClass, joined by a dot.
    static constexpr const char* kScriptTypeName = "ScriptAPITests.OneArgumentEvent";
};
struct FourArgumentEvent : KemraEngine::KemraEvent4
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.FourArgumentEvent";
};
constexpr covane::MethodDef kOneMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &OneArgumentEvent::Construct, covane::kMethodPublic)};
// The parent is given as text and the instance size by sizeof, so the C++ base struct and the
// parent name must be changed together.
constexpr covane::ClassDef kOne = covane::WithMethods(covane::DeclareClass(scriptapitests::kAssembly, "ScriptAPITests",
    "OneArgumentEvent", "KemraEngine.Events.KemraEvent1", covane::kTypePublic, sizeof(OneArgumentEvent)), kOneMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsOneArgumentEvent, kOne)
constexpr covane::MethodDef kFourMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FourArgumentEvent::Construct, covane::kMethodPublic)};
constexpr covane::ClassDef kFour = covane::WithMethods(covane::DeclareClass(scriptapitests::kAssembly, "ScriptAPITests",
    "FourArgumentEvent", "KemraEngine.Events.KemraEvent4", covane::kTypePublic, sizeof(FourArgumentEvent)), kFourMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsFourArgumentEvent, kFour)

template<class Event>
Event* Constructed()
{
    // With a slot for the exception, a throwing constructor shows up as a failed expectation. The
    // pointer is returned either way, which is why callers assert that it is not null before using
    // it.
    covane::Object* exception = nullptr;
    auto* event = static_cast<Event*>(
        covane::NewObjectConstructed(covane::ClassFromFullName(Event::kScriptTypeName), &exception));
    EXPECT_EQ(nullptr, exception);
    return event;
}
}

TEST(KemraEventTests, EventsSizeTheirArgumentsAndTheBaseMakesItsLists)
{
    OneArgumentEvent* one = Constructed<OneArgumentEvent>();
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(1u, covane::ArrayLength(one->invokeArguments));
    EXPECT_TRUE(one->m_CallsDirty);
    EXPECT_NE(nullptr, one->m_Calls);
    EXPECT_NE(nullptr, one->m_PersistentCalls);
    FourArgumentEvent* four = Constructed<FourArgumentEvent>();
    ASSERT_NE(nullptr, four);
    EXPECT_EQ(4u, covane::ArrayLength(four->invokeArguments));
    // Two events must not share a call list, or a listener added to one would be heard through the
    // other.
    EXPECT_NE(one->m_Calls, four->m_Calls);
}

TEST(KemraEventTests, StoredTypeNamesLoseTheirVersionCultureAndKeyParts)
{
    using KemraEngine::CallArgumentRecord;
    // In the third row everything from ", Version=" on is cut, which leaves "Game.Coin, Game". The
    // fourth row has the key part before the version and gives the same result, so the order of
    // the parts must not matter.
    const struct
    {
        const char* stored;
        const char* kept;
    } rows[] = {
        {"Game.Coin", "Game.Coin"},
        {"Game.Coin, Game, Culture=neutral", "Game.Coin, Game"},
        {"Game.Coin, Game, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", "Game.Coin, Game"},
        {"Game.Coin, Game, PublicKeyToken=null, Version=1.0.0.0", "Game.Coin, Game"},
        {"", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(row.kept, covane::StringToUTF8(CallArgumentRecord::Shortened(covane::StringNew(row.stored))));
    }
    // Null comes back as null and is not turned into an empty string.
    EXPECT_EQ(nullptr, CallArgumentRecord::Shortened(nullptr));
}

TEST(KemraEventTests, ANewEventIsDirtyWithEmptyListsAndAfterReadingItsStoredCallsAreCleared)
{
    OneArgumentEvent* event = Constructed<OneArgumentEvent>();
    ASSERT_NE(nullptr, event);
    // The name an event gives itself is the full assembly-qualified one, with the parts that
    // Shortened would remove.
    EXPECT_EQ("ScriptAPITests.OneArgumentEvent, ScriptAPITests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
        covane::StringToUTF8(event->m_TypeName));
    EXPECT_EQ(0, event->m_Calls->m_RuntimeCalls->_size);
    EXPECT_TRUE(event->m_Calls->m_NeedsUpdate);
    EXPECT_EQ(0, event->m_PersistentCalls->m_Calls->_size);
    // The list is only counted here, so the event itself can serve as the stale entry.
    covane::Object* stale = event;
    covane::ListAdd(event->m_Calls->m_PersistentCalls, &stale);
    // Both flags are lowered and the name is overwritten first, so the checks below can pass only
    // if OnAfterDeserialize sets them again.
    event->m_Calls->m_NeedsUpdate = false;
    event->m_CallsDirty = false;
    event->m_TypeName = covane::StringNew("old");
    event->OnAfterDeserialize();
    EXPECT_EQ(0, event->m_Calls->m_PersistentCalls->_size);
    EXPECT_TRUE(event->m_Calls->m_NeedsUpdate);
    EXPECT_TRUE(event->m_CallsDirty);
    EXPECT_NE("old", covane::StringToUTF8(event->m_TypeName));
    covane::Object* exception = nullptr;
    auto* call = static_cast<KemraEngine::StoredCall*>(covane::NewObjectConstructed(
        covane::ClassFromFullName(KemraEngine::StoredCall::kScriptTypeName), &exception));
    ASSERT_NE(nullptr, call);
    // A new stored call starts in state 2 and already has its arguments object.
    EXPECT_EQ(2, call->m_CallState);
    EXPECT_NE(nullptr, call->m_Arguments);
}
