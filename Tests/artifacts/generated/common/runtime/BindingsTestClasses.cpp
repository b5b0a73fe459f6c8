/*
 * Supplies the script classes that the binding tests drive through the engine's natives. Constant
 * tables describe each class by name, parent, size, fields and methods, and the register macros
 * enter them under the test assembly, where TestClass finds them by name. Log forwarding takes a
 * separate path: ListenToScriptLogEvent installs LogListener.Receive as the callback, and Receive
 * appends each line to one list. That list and the listener's flag last for the whole process, so
 * they carry over from test to test unless reset.
 */
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace kemrabindings
{
using namespace covane;

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingClassFromName(ScriptingOpenAssemblyImage(kAssembly), "KemraTests", name);
}

CoroutineEnumerator* Receiver::Routine()
{
    // A full run counts three steps, one before each yield and one after the last, and then sets
    // the done mark. Stopped at the first yield, it leaves 1 step and no mark.
    ++routineSteps;
    co_yield nullptr;
    ++routineSteps;
    co_yield nullptr;
    ++routineSteps;
    routineDone = 1;
}

std::vector<ForwardedLine>& ForwardedLines()
{
    // Built on first use and returned by reference, so callers can clear it as well as read it.
    static std::vector<ForwardedLine> lines;
    return lines;
}

void LogListener::Receive(String* message, String*, int32_t type, bool mainThread)
{
    // The line is stored before the handler logs its own, so it keeps its place ahead of anything
    // that second call may cause.
    ForwardedLines().push_back({StringToUTF8(message), type, mainThread});
    if (s_LogFromHandler)
        LogString("logged by the handler", 0, "LogListener.cs", 9, kLogModeLog);
}

void ListenToScriptLogEvent()
{
    ScriptingMethod method;
    // The 4 is the number of parameters of Receive and has to change with its signature.
    method.method = ClassGetMethod(TestClass("LogListener"), "Receive", 4);
    GetCommonScriptingClasses().callLogCallback = method;
}

namespace
{
constexpr ClassDef Declare(const char* name, const char* parent, size_t size, uint32_t flags = kTypePublic)
{
    return DeclareClass(kAssembly, "KemraTests", name, parent, flags, size);
}

// Private: the counters are run-time state, not stored with the scene.
constexpr FieldDef kReceiverFields[] = {
    COVANE_FIELD(Receiver, pings, kFieldPrivate),
    COVANE_FIELD(Receiver, lastValue, kFieldPrivate),
    COVANE_FIELD(Receiver, ticks, kFieldPrivate),
    COVANE_FIELD(Receiver, routineSteps, kFieldPrivate),
    COVANE_FIELD(Receiver, routineDone, kFieldPrivate),
};
// Names listed here can be looked up by string, as the invoke and coroutine tests do with "Tick"
// and "Routine".
constexpr MethodDef kReceiverMethods[] = {
    COVANE_METHOD(Receiver, Ping, kMethodPublic),
    COVANE_METHOD(Receiver, Tick, kMethodPublic),
    COVANE_METHOD(Receiver, Routine, kMethodPublic),
};
constexpr ClassDef kReceiver = With(Declare("Receiver", "KemraEngine.MonoBehaviour", sizeof(Receiver)),
    kReceiverFields, kReceiverMethods);
COVANE_REGISTER_CLASS(BindingsReceiver, kReceiver)

constexpr ClassDef kBystander = Declare("Bystander", "KemraEngine.MonoBehaviour", sizeof(Bystander));
COVANE_REGISTER_CLASS(BindingsBystander, kBystander)

constexpr FieldDef kSettingsFields[] = {COVANE_FIELD(Settings, value, kFieldPublic)};
// Registered as ".ctor", Construct becomes the script constructor, so the counter shows whether
// creating an object ran it.
constexpr MethodDef kSettingsMethods[] = {COVANE_METHOD_NAMED(".ctor", &Settings::Construct, kMethodPublic)};
constexpr ClassDef kSettings = With(Declare("Settings", "KemraEngine.ScriptableObject", sizeof(Settings),
    kTypePublic | kTypeSerializable), kSettingsFields, kSettingsMethods);
COVANE_REGISTER_CLASS(BindingsSettings, kSettings)

constexpr ClassDef kAbstractSettings = Declare("AbstractSettings", "KemraEngine.ScriptableObject",
    sizeof(AbstractSettings), kTypePublic | kTypeAbstract);
COVANE_REGISTER_CLASS(BindingsAbstractSettings, kAbstractSettings)

constexpr MethodDef kLogListenerMethods[] = {COVANE_METHOD(LogListener, Receive, kMethodPublic | kMethodStatic)};
constexpr ClassDef kLogListener = WithMethods(Declare("LogListener", "System.Object", sizeof(LogListener)),
    kLogListenerMethods);
COVANE_REGISTER_CLASS(BindingsLogListener, kLogListener)
}
}
