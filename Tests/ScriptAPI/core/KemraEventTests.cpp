#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/KemraEvent.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

namespace
{
// Concrete events of one and four arguments, as game code declares them.
struct OneArgumentEvent : KemraEngine::KemraEvent1
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.OneArgumentEvent";
};
struct FourArgumentEvent : KemraEngine::KemraEvent4
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.FourArgumentEvent";
};
constexpr covane::MethodDef kOneMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &OneArgumentEvent::Construct, covane::kMethodPublic)};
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
    EXPECT_NE(one->m_Calls, four->m_Calls);
}
