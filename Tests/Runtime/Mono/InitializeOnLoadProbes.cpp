/*
 * Each probe method passes its own label to one helper, which appends it to a shared list and
 * prints it, so both the order of calls and the log can be checked. The methods are registered
 * with the script runtime by name, which lets tables of method names reach them. One method raises
 * after recording itself, and two share a registered name to exercise overload lookup.
 */
#include "Tests/Runtime/Mono/InitializeOnLoadProbes.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/LogAssert.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace initonloadprobes
{
namespace
{
void Call(const char* what)
{
    Calls().push_back(what);
    ConsolePrintf("InitOnLoadProbe: %s\n", what);
}
}

std::vector<std::string>& Calls()
{
    // A function-local static is built on first use, so a probe may record before other static
    // objects exist. Nothing here empties it, and callers get a reference through which they can.
    static std::vector<std::string> calls;
    return calls;
}

void InitOnLoadProbe::EngineBefore() { Call("engine before"); }
void InitOnLoadProbe::GameBefore() { Call("game before"); }
void InitOnLoadProbe::EngineAfter() { Call("engine after"); }
void InitOnLoadProbe::GameAfter() { Call("game after"); }
void InitOnLoadProbe::Again() { Call("again"); }
void InitOnLoadProbe::Throws()
{
    // Recorded before the raise, so the list shows that the method ran although it never returns
    // normally.
    Call("throws");
    covane::RaiseNew("System", "InvalidOperationException", "thrown at load time");
}
void InitOnLoadProbe::OverloadFirst() { Call("overload first"); }
void InitOnLoadProbe::OverloadSecond(int32_t) { Call("overload second"); }
void InitOnLoadProbe::Instance() { Call("instance"); }
void InitOnLoadProbe::OneParameter(int32_t) { Call("one parameter"); }
void InitOnLoadProbe::Awake() { Call("awake"); }

namespace
{
using namespace covane;

// The two Overload rows stand in declaration order, and swapping them could change which one a
// lookup by name finds first.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(InitOnLoadProbe, EngineBefore, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, GameBefore, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, EngineAfter, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, GameAfter, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, Again, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, Throws, kMethodPublic),
    COVANE_METHOD_NAMED("Overload", &InitOnLoadProbe::OverloadFirst, kMethodPublic),
    COVANE_METHOD_NAMED("Overload", &InitOnLoadProbe::OverloadSecond, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, Instance, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, OneParameter, kMethodPublic),
    COVANE_METHOD(InitOnLoadProbe, Awake, kMethodPrivate),
};
constexpr ClassDef kInitOnLoadProbe = WithMethods(DeclareClass(kemratests::kAssembly, "Probe", "InitOnLoadProbe",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(InitOnLoadProbe)), kMethods);
COVANE_REGISTER_CLASS(InitOnLoadProbe, kInitOnLoadProbe)
}
}
