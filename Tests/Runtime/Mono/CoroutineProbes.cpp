#include "CoroutineProbes.h"

#include "KemraTestsAssembly.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace kemratests
{
void CoroutineLog::Add(const std::string& event)
{
    lines.push_back(where != nullptr ? where() + " " + event : event);
}

std::string CoroutineLog::Matching(const std::string& text)
{
    std::string joined;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            joined += (joined.empty() ? "" : " | ") + line;
    return joined;
}

covane::Object* NewYieldInstruction(const char* className, float seconds)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingOpenAssemblyImage("KemraEngine.dll"), "KemraEngine",
        className);
    covane::Object* object = klass != nullptr ? ScriptingNewObject(klass) : nullptr;
    // WaitForSeconds keeps its seconds as its one field, after the header.
    if (object != nullptr && klass->instanceSize > covane::kObjectHeaderSize)
        *reinterpret_cast<float*>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize) = seconds;
    return object;
}

::MonoBehaviour* CoroutineProbe::Native()
{
    return static_cast<::MonoBehaviour*>(ScriptingObjectGetCachedPtr(this));
}

covane::CoroutineEnumerator* CoroutineProbe::Yield(covane::Object* value)
{
    CoroutineLog::Add("Yield begin");
    co_yield value;
    CoroutineLog::Add("Yield resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::YieldTwice(covane::Object* value)
{
    CoroutineLog::Add("YieldTwice begin");
    co_yield value;
    CoroutineLog::Add("YieldTwice middle");
    co_yield value;
    CoroutineLog::Add("YieldTwice resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::Loop()
{
    for (int step = 0;; ++step)
    {
        CoroutineLog::Add("Loop " + std::to_string(step));
        co_yield nullptr;
    }
}

covane::CoroutineEnumerator* CoroutineProbe::NeverYields()
{
    CoroutineLog::Add("NeverYields ran");
    co_return;
}

covane::CoroutineEnumerator* CoroutineProbe::Throws()
{
    CoroutineLog::Add("Throws begin");
    co_yield nullptr;
    CoroutineLog::Add("Throws throwing");
    covane::RaiseNew("System", "InvalidOperationException", "thrown by a coroutine");
}

namespace
{
covane::CoroutineEnumerator* InnerYieldingOnce()
{
    CoroutineLog::Add("Inner begin");
    co_yield nullptr;
    CoroutineLog::Add("Inner end");
}

covane::CoroutineEnumerator* InnerWithoutYield()
{
    CoroutineLog::Add("Inner ran");
    co_return;
}
}

covane::CoroutineEnumerator* CoroutineProbe::Nested()
{
    co_yield InnerYieldingOnce();
    CoroutineLog::Add("Nested resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::NestedDone()
{
    co_yield InnerWithoutYield();
    CoroutineLog::Add("NestedDone resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::StopsItself()
{
    Native()->StopAllCoroutines();
    CoroutineLog::Add("StopsItself stopped");
    co_yield nullptr;
    CoroutineLog::Add("StopsItself resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::Start()
{
    CoroutineLog::Add("Start");
    if (!s_YieldInStart)
        co_return;
    co_yield nullptr;
    CoroutineLog::Add("Start resumed");
}

void CoroutineProbe::Update()
{
    CoroutineLog::Add("Update");
}

void CoroutineProbe::LateUpdate()
{
    CoroutineLog::Add("LateUpdate");
}

void CoroutineProbe::FixedUpdate()
{
    CoroutineLog::Add("FixedUpdate");
}

void CoroutineProbe::OnDestroy()
{
    CoroutineLog::Add("OnDestroy");
    if (s_StartOnDestroy)
        Native()->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", s_OnDestroySeconds));
}

covane::Object* ThrowingCurrent::get_Current()
{
    covane::RaiseNew("System", "InvalidOperationException", "no current value");
}

namespace
{
using namespace covane;

constexpr MethodDef kCoroutineProbeMethods[] = {
    COVANE_METHOD(CoroutineProbe, Yield, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, YieldTwice, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Loop, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, NeverYields, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Throws, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Nested, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, NestedDone, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, StopsItself, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Start, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, Update, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, LateUpdate, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, OnDestroy, kMethodPrivate),
};
constexpr ClassDef kCoroutineProbe = WithMethods(
    DeclareClass(kAssembly, "", "CoroutineProbe", "KemraEngine.MonoBehaviour", kTypePublic, sizeof(CoroutineProbe)),
    kCoroutineProbeMethods);
COVANE_REGISTER_CLASS(KemraTestsCoroutineProbe, kCoroutineProbe)

constexpr MethodDef kThrowingCurrentMethods[] = {
    COVANE_METHOD(ThrowingCurrent, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ThrowingCurrent, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ThrowingCurrent, Reset, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kThrowingCurrent = WithInterfaces(
    WithMethods(DeclareClass(kAssembly, "", "ThrowingCurrent", "System.Object", kTypePublic, sizeof(ThrowingCurrent)),
        kThrowingCurrentMethods),
    "System.Collections.IEnumerator");
COVANE_REGISTER_CLASS(KemraTestsThrowingCurrent, kThrowingCurrent)
}
}
