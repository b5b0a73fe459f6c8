// Script components driven through the player loop by their script-side
// members: delayed calls, coroutines started and stopped by enumerator, name
// and handle, waits, printing, data objects and the state behaviour's
// messages. Lines are "frame/pass/who.event" (ScriptPlayerLoopFixture).
#include <gtest/gtest.h>

#include <string>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Debug.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace scriptloop
{
// A const at namespace scope has internal linkage by default in C++, so the extern declaration has
// to come before the definition. Without it, another translation unit that names this symbol would
// not link.
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "ScriptAPIBehaviours.dll";
}

namespace
{
using namespace covane;

// A script component whose methods note what runs, by game object name.
struct Mover : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIBehaviours.Mover";

    // Records the event under the game object's name. A component whose cachedPtr is null is
    // recorded as "(gone)", so a call that arrives without a native object still leaves a line
    // instead of dereferencing null.
    void Note(const std::string& event)
    {
        ::MonoBehaviour* native = static_cast<::MonoBehaviour*>(cachedPtr);
        scriptloop::RecordScriptEvent(native != nullptr ? native->GetName() : "(gone)", event.c_str());
    }
    void Tick() { Note("Tick"); }
    // Three steps, one a frame.
    CoroutineEnumerator* Steps()
    {
        // The note comes before the yield, so "step 0" is recorded by the first run of the body.
        // After the third yield one more resume is needed to leave the loop, and only then has the
        // coroutine ended.
        for (int step = 0; step < 3; ++step)
        {
            Note("step " + std::to_string(step));
            co_yield nullptr;
        }
    }
    CoroutineEnumerator* WaitZero()
    {
        // A function-local static, so the class is looked up on the first run only and kept for
        // later ones.
        static Class* waitClass = ClassFromFullName(KemraEngine::WaitForSeconds::kScriptTypeName);
        auto* wait = static_cast<KemraEngine::WaitForSeconds*>(NewObject(waitClass));
        // NewObject is given nothing but the class, so the length of the wait has to be set here,
        // before the object is yielded.
        wait->Construct(0.0f);
        Note("wait begin");
        co_yield wait;
        Note("wait resumed");
    }
    // Yields the handle it is given and notes its name once resumed. The coroutine keeps a copy of
    // the pointer `who`, not of the text, so the text must outlive the suspension; the tests pass
    // string literals. It has no row in kMoverMethods and is started from its enumerator.
    CoroutineEnumerator* Await(covane::Object* handle, const char* who)
    {
        co_yield handle;
        Note(std::string(who) + " awaited");
    }
};

// A script data object of its own class, and one of another.
struct DataA : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "ScriptAPIBehaviours.DataA";
};
// DataA and DataB both derive straight from ScriptableObject and neither from the other, which is
// why a cast between them has to fail.
struct DataB : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "ScriptAPIBehaviours.DataB";
};
// A state behaviour that overrides one message.
struct EnterOnly : KemraEngine::StateMachineBehaviour
{
    // There is no C++ member for the message: the override exists only as a row in
    // kEnterOnlyMethods.
    static constexpr const char* kScriptTypeName = "ScriptAPIBehaviours.EnterOnly";
};

constexpr const char* kAssembly = "ScriptAPIBehaviours.dll";
// Tests hand Tick, Steps and WaitZero over as text, so the spelling of a row has to match the
// string used there. A new method that is to be called by name needs a row as well.
constexpr MethodDef kMoverMethods[] = {
    COVANE_METHOD(Mover, Tick, kMethodPrivate),
    COVANE_METHOD(Mover, Steps, kMethodPrivate),
    COVANE_METHOD(Mover, WaitZero, kMethodPrivate),
};
// Namespace and name join to "ScriptAPIBehaviours.Mover", which must equal Mover::kScriptTypeName,
// as that is the name NewMover adds the script by. The size is that of the C++ struct, so fields
// added to Mover are counted too.
constexpr ClassDef kMover = WithMethods(DeclareClass(kAssembly, "ScriptAPIBehaviours", "Mover",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(Mover)), kMoverMethods);
COVANE_REGISTER_CLASS(ScriptAPIBehavioursMover, kMover)
constexpr ClassDef kDataA = DeclareClass(kAssembly, "ScriptAPIBehaviours", "DataA", "KemraEngine.ScriptableObject",
    kTypePublic, sizeof(DataA));
COVANE_REGISTER_CLASS(ScriptAPIBehavioursDataA, kDataA)
constexpr ClassDef kDataB = DeclareClass(kAssembly, "ScriptAPIBehaviours", "DataB", "KemraEngine.ScriptableObject",
    kTypePublic, sizeof(DataB));
COVANE_REGISTER_CLASS(ScriptAPIBehavioursDataB, kDataB)
covane::Object* EnterOnlyMessage(const Method*, covane::Object*, void**)
{
    // The tests look this method up but do not call it, so it has nothing to do but satisfy the
    // row.
    return nullptr;
}
// Three parameters, because the base class has OnStateEnter with three and with four. This list
// makes the row override the shorter one and leaves the longer one to the base.
const char* const kEnterParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32"};
constexpr MethodDef kEnterOnlyMethods[] = {
    COVANE_METHOD_RAW("OnStateEnter", EnterOnlyMessage, "System.Void", kEnterParams, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kEnterOnly = WithMethods(DeclareClass(kAssembly, "ScriptAPIBehaviours", "EnterOnly",
    "KemraEngine.StateMachineBehaviour", kTypePublic, sizeof(EnterOnly)), kEnterOnlyMethods);
COVANE_REGISTER_CLASS(ScriptAPIBehavioursEnterOnly, kEnterOnly)

class BehaviourTests : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    // Gives the script-side instance, not the native component. The static_cast holds because the
    // script is added under Mover's own type name.
    Mover* NewMover(const char* name, bool active = true)
    {
        Kemra::GameObject& gameObject = NewGameObject(name, active);
        return static_cast<Mover*>(AddScript(gameObject, Mover::kScriptTypeName).GetInstance());
    }
    // Counts the lines that contain the text anywhere, at most once a line. Lines start with frame
    // and pass, so "Once.Tick" is matched whichever frame it ran in; callers put the object's name
    // in front to keep other objects out.
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : Events())
            count += line.find(text) != std::string::npos;
        return count;
    }
};

String* Text(const char* text)
{
    return StringNew(text);
}
}

TEST_F(BehaviourTests, InvokeRepeatingWithRateZeroCallsOnceAndATinyRateRaises)
{
    Mover* mover = NewMover("Once");
    // A rate of zero asks for a single call after 0.05 seconds, not for a call without pause.
    mover->InvokeRepeating(Text("Tick"), 0.05f, 0.0f);
    EXPECT_TRUE(mover->IsInvoking(Text("Tick")));
    EXPECT_TRUE(mover->IsInvokingAny());
    // The frames must run well past the delay: a call that wrongly repeated would then be counted
    // more than once, and would still be pending below.
    RunFrames(20);
    EXPECT_EQ(1u, Count("Once.Tick"));
    EXPECT_FALSE(mover->IsInvokingAny());
    // The rate is a tenth of the limit but not zero, so it is not taken as the call-once case and
    // is refused instead.
    const Raised raised = RaisedBy([&] { mover->InvokeRepeating(Text("Tick"), 0.0f, 0.000001f); });
    EXPECT_EQ("KemraEngine.KemraException", raised.className);
    EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", raised.message);
    mover->Invoke(Text("Tick"), 0.05f);
    mover->CancelInvokeAll();
    RunFrames(10);
    // The count is still the one from the first part: the second Tick was cancelled before its
    // delay ran out.
    EXPECT_EQ(1u, Count("Once.Tick"));
}

TEST_F(BehaviourTests, ACoroutineOnAnInactiveObjectIsLoggedNullAndNeverSteps)
{
    Mover* mover = NewMover("Asleep", false);
    // The capture has to exist before the start, since the refusal is logged during that call.
    LogCapture log;
    EXPECT_EQ(nullptr, mover->StartCoroutine(mover->Steps()));
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the the game object 'Asleep' is inactive!"));
    RunFrames(2);
    EXPECT_EQ(0u, Count("Asleep.step"));
}

TEST_F(BehaviourTests, NullYieldsOnceAFrameAndAZeroWaitResumesNextFrame)
{
    Mover* mover = NewMover("Stepper");
    KemraEngine::Coroutine* handle = mover->StartCoroutine(mover->Steps());
    EXPECT_NE(nullptr, handle);
    mover->StartCoroutine(mover->WaitZero());
    // StartCoroutine runs the body up to its first yield before it returns, so both first notes
    // are there before a frame has run.
    EXPECT_EQ(1u, Count("Stepper.step 0"));
    EXPECT_EQ(1u, Count("Stepper.wait begin"));
    RunFrames(1);
    EXPECT_EQ(1u, Count("Stepper.step 1"));
    // Even a wait of zero seconds gives up the current call and is resumed in the next frame,
    // alongside "step 1".
    EXPECT_EQ(1u, Count("Stepper.wait resumed"));
    EXPECT_EQ(0u, Count("Stepper.step 2"));
    RunFrames(1);
    EXPECT_EQ(1u, Count("Stepper.step 2"));
}

TEST_F(BehaviourTests, StoppingByTheStartingNameStopsAndAnotherNameDoesNot)
{
    Mover* mover = NewMover("Named");
    EXPECT_NE(nullptr, mover->StartCoroutineNamedNoValue(Text("Steps")));
    // WaitZero was not started here, so this stop must leave the running Steps alone, as "step 1"
    // in the next frame shows.
    mover->StopCoroutine(Text("WaitZero"));
    RunFrames(1);
    EXPECT_EQ(1u, Count("Named.step 1"));
    mover->StopCoroutine(Text("Steps"));
    // Two frames are enough: a Steps that had not been stopped would note "step 2" in the first of
    // them.
    RunFrames(2);
    EXPECT_EQ(0u, Count("Named.step 2"));
    // By handle and by enumerator too.
    KemraEngine::Coroutine* handle = mover->StartCoroutine(mover->Steps());
    mover->StopCoroutineHandle(handle);
    CoroutineEnumerator* steps = mover->Steps();
    mover->StartCoroutine(steps);
    // The stop finds the coroutine by its enumerator, so it must get the same pointer that was
    // started; a fresh mover->Steps() would be a different enumerator.
    mover->StopCoroutineEnumerator(reinterpret_cast<KemraEngine::EnumeratorReference*>(steps));
    RunFrames(2);
    EXPECT_EQ(0u, Count("Named.step 2"));
}

TEST_F(BehaviourTests, OnlyTheFirstOfTwoWaitersResumesAndTheSecondIsLogged)
{
    Mover* mover = NewMover("Waited");
    KemraEngine::Coroutine* steps = mover->StartCoroutine(mover->Steps());
    LogCapture log;
    mover->StartCoroutine(mover->Await(steps, "first"));
    mover->StartCoroutine(mover->Await(steps, "second"));
    EXPECT_TRUE(log.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                             "can wait for another coroutine!"));
    // Steps notes "step 1" and "step 2" in the first two frames and ends in the third, which lets
    // the first waiter go on. The fourth frame leaves room for a late resume, so a second waiter
    // that was wrongly kept would show.
    RunFrames(4);
    EXPECT_EQ(1u, Count("Waited.first awaited"));
    EXPECT_EQ(0u, Count("Waited.second awaited"));
}

TEST_F(BehaviourTests, PrintLogsAsDebugLogAtTheLogType)
{
    LogCapture log;
    KemraEngine::MonoBehaviour::print(Text("printed"));
    KemraEngine::Debug::Log(Text("logged"));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("printed", entries[0].message);
    // Debug.Log's script message at type Log (0x400), as Debug.Log itself gives.
    EXPECT_EQ(0x4400, entries[0].mode);
    EXPECT_EQ(entries[1].mode, entries[0].mode);
}

TEST_F(BehaviourTests, CreateInstanceMakesItsClassAndACastToAnotherClassRaises)
{
    DataA* data = KemraEngine::ScriptableObject::CreateInstance<DataA>();
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ(DataA::kScriptTypeName, ObjectGetClass(data)->fullName.c_str());
    KemraEngine::ScriptableObject* other = KemraEngine::ScriptableObject::CreateInstanceOfType(KemraEngine::TypeOf<DataB>());
    const Raised raised = RaisedBy([&] { KemraEngine::ScriptCast<DataA>(other); });
    EXPECT_EQ("System.InvalidCastException", raised.className);
    // Only the two class names are looked for, so the wording around them may change.
    EXPECT_NE(std::string::npos, raised.message.find(DataA::kScriptTypeName)) << raised.message;
    EXPECT_NE(std::string::npos, raised.message.find(DataB::kScriptTypeName)) << raised.message;
    KemraEngine::Object::DestroyImmediateNow(data);
    KemraEngine::Object::DestroyImmediateNow(other);
}

TEST_F(BehaviourTests, TheStateBehavioursFourteenMessagesAreOverridableRows)
{
    const Class* base = ClassFromFullName(KemraEngine::StateMachineBehaviour::kScriptTypeName);
    // `fewer` is the parameter count of the shorter form; the longer form takes one more. Seven
    // names with two forms each give the fourteen rows counted below.
    const struct
    {
        const char* name;
        int32_t fewer;
    } messages[] = {{"OnStateEnter", 3}, {"OnStateUpdate", 3}, {"OnStateExit", 3}, {"OnStateMove", 3}, {"OnStateIK", 3},
        {"OnStateMachineEnter", 2}, {"OnStateMachineExit", 2}};
    size_t rows = 0;
    for (const auto& message : messages)
    {
        for (int32_t count : {message.fewer, message.fewer + 1})
        {
            const Method* method = ClassGetMethod(base, message.name, count);
            // This must be an ASSERT, since the next line reads through the method.
            ASSERT_NE(nullptr, method) << message.name << " " << count;
            EXPECT_NE(0u, method->flags & kMethodVirtual) << message.name;
            ++rows;
        }
    }
    EXPECT_EQ(14u, rows);
    // A subclass's override is found first, by name and count.
    const Class* derived = ClassFromFullName(EnterOnly::kScriptTypeName);
    // EnterOnly has a row for three parameters only, so the lookup with four goes on to the base
    // class.
    EXPECT_EQ(derived, ClassGetMethod(derived, "OnStateEnter", 3)->klass);
    EXPECT_EQ(base, ClassGetMethod(derived, "OnStateEnter", 4)->klass);
}
