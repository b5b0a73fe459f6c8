/*
 * Runs ten numbered checks of the script bindings from inside a live component and publishes the
 * score. Start makes the first eight and leaves an invoke and a coroutine pending; Update counts
 * frames and, on the eighth, makes the last two, which look at what those left behind. Check feeds
 * file-level counters, so the order of the calls decides the number a failure is reported under.
 * The score then goes to the static s_Passed and s_Failed and into one log line. The tables at the
 * end register the class and its methods with the script runtime.
 */
#include "Tests/artifacts/generated/common/runtime/CoreBindingsProbe.h"

#include <algorithm>
#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"

namespace kemrabindings
{
using namespace covane;

namespace
{
// The members whose script-side classes are only declared, reached through
// their rows as the script side would.
void InvokeLater(covane::Object* behaviour, const char* method, float seconds)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::Invoke(System.String,System.Single)",
        void(covane::Object*, String*, float))(behaviour, StringNew(method), seconds);
}

covane::Object* StartCoroutineByRow(covane::Object* behaviour, const char* method)
{
    // The null fills the row's System.Object argument, since Routine takes no value.
    return KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",
        covane::Object*(covane::Object*, String*, covane::Object*))(
        behaviour, StringNew(method), nullptr);
}

bool SetIntPreference(const char* key, int32_t value)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
        bool(String*, int32_t))(StringNew(key), value);
}

int32_t GetIntPreference(const char* key, int32_t defaultValue)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
        int32_t(String*, int32_t))(StringNew(key), defaultValue);
}

void SetLogCallbackDefined(bool defined)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Application::SetLogCallbackDefined(System.Boolean)", void(bool))(defined);
}

// The message of the script exception `call` raises; "" when none.
template<class Call>
std::string RaisedMessage(Call call)
{
    // Other C++ exceptions pass through uncaught. A script exception with an empty message reads
    // the same as none, so compare the result with a text that is not empty.
    try
    {
        call();
    }
    catch (const ExceptionCarrier& carrier)
    {
        return ExceptionGetMessage(carrier.Get());
    }
    return "";
}

std::string NameOf(KemraEngine::Object* object)
{
    // A null object gives "", so a missing object fails the comparison instead of being
    // dereferenced.
    return object != nullptr ? StringToUTF8(object->get_name()) : "";
}

// The running count: checks are numbered in the order they run.
int s_Checked = 0;
int s_Ok = 0;
std::string s_FailedNumbers;

void Check(bool ok)
{
    // Counted before the test, so the first check is number 1; if checks 3 and 7 fail, the list
    // reads " 3 7".
    ++s_Checked;
    if (ok)
        ++s_Ok;
    else
        s_FailedNumbers += " " + std::to_string(s_Checked);
}

// Frames after Start at which the probe looks at what was queued: the
// invoke is due after 0.05 s (four frames of the test clock).
constexpr int32_t kReportUpdate = 8;
}

void CoreBindingsProbe::Start()
{
    // The counters are static and outlive the component, so a second Start would otherwise add to
    // the first one's score.
    s_Checked = 0;
    s_Ok = 0;
    s_FailedNumbers.clear();

    KemraEngine::ScriptableObject* data = KemraEngine::ScriptableObject::CreateInstance(StringNew("Settings"));
    Check(data != nullptr && ArrayLength(KemraEngine::Object::FindObjectsOfType(KemraEngine::TypeOf<Settings>())) == 1);
    // Receiver is a component, not a ScriptableObject, so null is the right answer here.
    Check(KemraEngine::ScriptableObject::CreateInstance(StringNew("Receiver")) == nullptr);

    KemraEngine::GameObject* self = get_gameObject();
    KemraEngine::Component* light = self->GetComponentInChildren(KemraEngine::TypeOfName("KemraEngine.Light"), false);
    Check(light != nullptr && NameOf(light->get_gameObject()) == "Lamp");

    Receiver* receiver = self->GetComponent<Receiver>();
    const int32_t five = 5;
    self->SendMessage(StringNew("Ping"), BoxValue(ClassFromFullName("System.Int32"), &five),
        KemraEngine::SendMessageOptions::RequireReceiver);
    // Read straight after SendMessage, so the message has to be delivered within that call and not
    // queued.
    Check(receiver != nullptr && receiver->pings == 1 && receiver->lastValue == 5);
    // Without a receiver check 4 has already failed; the guard lets the remaining checks run.
    if (receiver != nullptr)
        InvokeLater(receiver, "Tick", 0.05f);
    StartCoroutineByRow(this, "Routine");

    // Written with "@" and read with "_": this passes only if both spellings reach the same entry.
    // The default 0 differs from 42, so a missing entry fails.
    Check(SetIntPreference("probe@key", 42) && GetIntPreference("probe_key", 0) == 42);
    Check(KemraEngine::Random::RandomRangeInt(5, 5) == 5);

    // Emptied first so that an earlier line can't satisfy the search below.
    ForwardedLines().clear();
    SetLogCallbackDefined(true);
    KemraEngine::Debug::Log(StringNew("a line for the script side"));
    SetLogCallbackDefined(false);
    Check(std::any_of(ForwardedLines().begin(), ForwardedLines().end(), [](const ForwardedLine& line) {
        return line.message == "a line for the script side" && line.type == 3 && line.mainThread;
    }));

    Check(RaisedMessage([&] { static_cast<KemraEngine::Transform*>(get_transform())->GetChild(99); }) == "Transform child out of bounds");
}

covane::CoroutineEnumerator* CoreBindingsProbe::Routine()
{
    co_yield nullptr;
    co_yield nullptr;
    // Stores how many Updates had run when the last yield was resumed; Update compares it with 3.
    routineFinishedAt = updates;
}

void CoreBindingsProbe::Update()
{
    ++updates;
    if (updates != kReportUpdate || reported != 0)
        return;
    reported = 1;
    Receiver* receiver = get_gameObject()->GetComponent<Receiver>();
    Check(receiver != nullptr && receiver->ticks == 1);
    // Started in Start, the coroutine resumes after the Update of each of
    // the next frames: it ends in the third frame's.
    Check(routineFinishedAt == 3);

    // Published after the last check, because the test's frame loop stops once s_Passed is no
    // longer negative.
    s_Passed = s_Ok;
    s_Failed = s_FailedNumbers;
    Array* args = ArrayNew(ClassFromFullName("System.Object"), 3);
    const int32_t total = s_Checked;
    ArraySetObject(args, 0, BoxValue(ClassFromFullName("System.Int32"), &s_Ok));
    ArraySetObject(args, 1, BoxValue(ClassFromFullName("System.Int32"), &total));
    // The joined text is a temporary that lives until this statement ends, long enough for
    // StringNew to read it. Failures 3 and 7 give " (failed: 3 7)".
    ArraySetObject(args, 2, StringNew(s_Failed.empty() ? "" : (" (failed:" + s_Failed + ")").c_str()));
    KemraEngine::Debug::Log(
        KemraEngine::KemraString::Format(StringNew("CoreBindingsProbe: {0} of {1} checks passed{2}"), args));
}

namespace
{
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(CoreBindingsProbe, updates, kFieldPrivate),
    COVANE_FIELD(CoreBindingsProbe, routineFinishedAt, kFieldPrivate),
    COVANE_FIELD(CoreBindingsProbe, reported, kFieldPrivate),
};
// Start asks for "Tick" on the receiver and "Routine" here by string, so renaming Routine means
// changing that string too.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(CoreBindingsProbe, Start, kMethodPrivate),
    COVANE_METHOD(CoreBindingsProbe, Update, kMethodPrivate),
    COVANE_METHOD(CoreBindingsProbe, Routine, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "CoreBindingsProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(CoreBindingsProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredCoreBindingsProbe, kProbe)
}
}
