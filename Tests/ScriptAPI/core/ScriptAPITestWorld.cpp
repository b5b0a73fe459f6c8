/*
 * Builds the world the script interface tests run in: a global test environment starts scripting
 * before the first test and stops it after the last, and the fixture turns playing on and off
 * around each test. The probe components append to one shared message list and the enumerator
 * counts into one shared counter; the fixture's set-up resets both, so a test reads its own
 * records. The constexpr tables at the end describe the probe structs to the script runtime, which
 * finds the classes by full name, so tables and structs must agree.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/ScriptingWorld.h"

namespace scriptapitests
{
using namespace covane;

namespace
{
// The object model and scripting once per program: the runtime starts once
// per process.
class ScriptAPIWorld : public testing::Environment
{
public:
    // Only the three component classes get a script asset; Steps and LogCaller derive from
    // System.Object and are never added to a game object.
    void SetUp() override
    {
        m_Manager = StartScriptingWorld(kAssembly);
        // The probes' script assets, as player data would hold them.
        for (const char* name : {Receiver::kScriptTypeName, DerivedReceiver::kScriptTypeName, Unrelated::kScriptTypeName})
            MonoScript::CreateForClass(ClassFromFullName(name));
    }

    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the pointer and deletes it, so nothing here does.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new ScriptAPIWorld());

std::string NameOf(KemraEngine::Component* component)
{
    return Utf8(component->get_gameObject()->get_name());
}

// An enumerator that counts its one step and ends.
struct Steps : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.Steps";
    // False on the first call means a coroutine over this enumerator ends after one step, taking
    // RoutineSteps from 0 to 1.
    bool MoveNext()
    {
        ++RoutineSteps();
        return false;
    }
    covane::Object* get_Current() { return nullptr; }
    void Reset() {}
};
}

// The function-local static exists from the first call on, and returning a reference lets the
// fixture clear the same list the probes fill.
std::vector<std::string>& ReceivedMessages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

int& RoutineSteps()
{
    static int s_Steps = 0;
    return s_Steps;
}

String* Text(const char* utf8)
{
    return StringNew(utf8);
}

std::string Utf8(String* text)
{
    return StringToUTF8(text);
}

void Receiver::Ping()
{
    ReceivedMessages().push_back(NameOf(this) + ".Ping");
}

void Receiver::PingWith(covane::Object* value)
{
    ReceivedMessages().push_back(NameOf(this) + ".PingWith(" + ObjectToDisplayText(value) + ")");
}

// The record comes first because NameOf reads the name through the game object, which the next
// statement destroys.
void Receiver::DestroySelf()
{
    ReceivedMessages().push_back(NameOf(this) + ".DestroySelf");
    KemraEngine::Object::DestroyImmediateNow(get_gameObject());
}

// Works on the engine's objects, reached through cachedPtr. Without children the call is still
// recorded but nothing is destroyed.
void Receiver::DestroyFirstChild()
{
    ReceivedMessages().push_back(NameOf(this) + ".DestroyFirstChild");
    auto* gameObject = static_cast<Kemra::GameObject*>(get_gameObject()->cachedPtr);
    Transform* transform = gameObject->QueryTransform();
    if (transform->GetChildrenCount() > 0)
        DestroyObjectImmediate(&transform->GetChild(0).GetGameObject(), false);
}

// The class is looked up once and kept. The cast only satisfies C++; what makes the object an
// enumerator for the runtime is the interface named in kSteps.
KemraEngine::EnumeratorReference* Receiver::Routine()
{
    ReceivedMessages().push_back(NameOf(this) + ".Routine");
    static Class* stepsClass = ClassFromFullName(Steps::kScriptTypeName);
    return static_cast<KemraEngine::EnumeratorReference*>(NewObject(stepsClass));
}

void LogCaller::LogHello()
{
    KemraEngine::Debug::Log(Text("hello"));
}

void ScriptAPITest::SetUp()
{
    SetWorldPlaying(true);
    ReceivedMessages().clear();
    RoutineSteps() = 0;
}

// Instance IDs are kept instead of pointers because a test may already have destroyed an object
// itself, which would leave a stored pointer dangling.
void ScriptAPITest::TearDown()
{
    for (int32_t id : m_Owned)
        DestroyObjectImmediate(::Object::IDToPointer(id), false);
    m_Owned.clear();
    SetWorldPlaying(false);
}

// The ID is stored at once, so the object is cleaned up even when a failed ASSERT leaves the test
// early.
KemraEngine::GameObject* ScriptAPITest::NewGameObject(const char* name)
{
    KemraEngine::GameObject* gameObject = KemraEngine::GameObject::New(Text(name));
    m_Owned.push_back(gameObject->instanceID);
    return gameObject;
}

void ScriptAPITest::SetParent(KemraEngine::GameObject* child, KemraEngine::GameObject* parent)
{
    auto* childObject = static_cast<Kemra::GameObject*>(child->cachedPtr);
    auto* parentObject = static_cast<Kemra::GameObject*>(parent->cachedPtr);
    childObject->QueryTransform()->SetParent(parentObject->QueryTransform());
}

namespace
{
// In the last name the hex escape stops at the n, which is no hex digit; a letter from a to f
// there would be read as part of it.
constexpr MethodDef kReceiverMethods[] = {
    COVANE_METHOD(Receiver, Ping, kMethodPrivate),
    COVANE_METHOD(Receiver, PingWith, kMethodPrivate),
    COVANE_METHOD(Receiver, DestroySelf, kMethodPrivate),
    COVANE_METHOD(Receiver, DestroyFirstChild, kMethodPrivate),
    COVANE_METHOD_NAMED("Routine", &Receiver::Routine, kMethodPrivate),
    // Names a message may carry beyond plain short ones: one past 63
    // characters and one outside ASCII, both answered by Ping.
    COVANE_METHOD_NAMED("PingUnderANameLongerThanSixtyThreeCharactersThatStillReachesItsReceiver",
        &Receiver::Ping, kMethodPrivate),
    COVANE_METHOD_NAMED("P\xC3\xAFng", &Receiver::Ping, kMethodPrivate),
};
constexpr FieldDef kReceiverFields[] = {COVANE_FIELD(Receiver, mark, kFieldPublic)};
// The instance size follows the struct by itself, but a new script field or method also needs a
// row in the tables above.
constexpr ClassDef kReceiver = With(DeclareClass(kAssembly, "ScriptAPITests", "Receiver",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(Receiver)), kReceiverFields, kReceiverMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsReceiver, kReceiver)
constexpr ClassDef kDerivedReceiver = DeclareClass(kAssembly, "ScriptAPITests", "DerivedReceiver",
    "ScriptAPITests.Receiver", kTypePublic, sizeof(DerivedReceiver));
// This class lists no methods, so whatever messages it answers come from its base, Receiver.
COVANE_REGISTER_CLASS(ScriptAPITestsDerivedReceiver, kDerivedReceiver)
constexpr ClassDef kUnrelated = DeclareClass(kAssembly, "ScriptAPITests", "Unrelated", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(Unrelated));
COVANE_REGISTER_CLASS(ScriptAPITestsUnrelated, kUnrelated)

constexpr MethodDef kStepsMethods[] = {
    COVANE_METHOD(Steps, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Steps, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Steps, Reset, kMethodPublic | kMethodVirtual),
};
// MoveNext, get_Current and Reset are the members of System.Collections.IEnumerator, so all three
// need rows.
constexpr ClassDef kSteps = WithInterfaces(WithMethods(DeclareClass(kAssembly, "ScriptAPITests", "Steps",
    "System.Object", kTypePublic, sizeof(Steps)), kStepsMethods), "System.Collections.IEnumerator");
COVANE_REGISTER_CLASS(ScriptAPITestsSteps, kSteps)

constexpr MethodDef kLogCallerMethods[] = {
    COVANE_METHOD(LogCaller, LogHello, kMethodPublic),
};
constexpr ClassDef kLogCaller = WithMethods(DeclareClass(kAssembly, "ScriptAPITests", "LogCaller", "System.Object",
    kTypePublic, sizeof(LogCaller)), kLogCallerMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsLogCaller, kLogCaller)
}
}
