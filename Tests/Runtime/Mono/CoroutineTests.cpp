// Coroutines of script components, driven through the player loop: where
// each kind of yield resumes, how coroutines stop, and what their records
// hold on to.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CoroutineProbes.h"
#include "KemraTestsAssembly.h"
#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopHooks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/AsyncOperation.h"
#include "Tests/Platform/ScriptRuntime/TestAssembly.h"
#include "Tests/Support/LogCapture.h"

using kemratests::CoroutineLog;
using kemratests::CoroutineProbe;
using kemratests::NewYieldInstruction;

namespace
{
constexpr double kFrame = 1.0 / 64.0;
constexpr float kFixedStep = 1.0f / 32.0f;

int s_Frame = 0;
const char* s_Pass = "between";
double s_Now = 0.0;

double FakeClock()
{
    return s_Now;
}

std::string Where()
{
    return std::to_string(s_Frame) + "/" + s_Pass;
}

// Each pass label starts at a hook the loop calls right before that pass's
// script calls: the fixed step, the Update list with the first delayed
// pass, the LateUpdate list with the second, and the end-of-frame pass.
template<int kEntry>
void MarkPass()
{
    switch (kEntry)
    {
        case 19: s_Pass = "startup"; break;
        case 31: s_Pass = "fixed"; break;
        case 32: s_Pass = "update"; break;
        case 20: s_Pass = "late"; break;
        case 12: s_Pass = "endOfFrame"; break;
        case 41: s_Pass = "after"; break;
    }
}

// A background operation the test finishes by hand, as the loading queue
// would on the main thread.
class ManualOperation : public AsyncOperation
{
public:
    ManualOperation() : AsyncOperation(1) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    void Finish()
    {
        done = true;
        InvokeCompletionCallback();
    }
    bool done = false;
};

class CoroutineTest : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        m_Manager->images.push_back(ScriptingOpenAssemblyImage(kemratests::kAssembly));
        s_Now = 50.0;
        SetPlatformTimeFunction(&FakeClock);
        SetWorldPlaying(true);
        m_PreviousDevice = SetGfxDevice(&m_Device);

        m_Time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->SetFixedDeltaTime(kFixedStep);
        ASSERT_TRUE(SetManagerInContext(kTimeManager, m_Time));
        m_Calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Calls);
        ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, m_Calls));
        m_Time->ResetTime(true);

        PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        hooks.entries[19] = &MarkPass<19>;
        hooks.entries[31] = &MarkPass<31>;
        hooks.entries[32] = &MarkPass<32>;
        hooks.entries[20] = &MarkPass<20>;
        hooks.entries[12] = &MarkPass<12>;
        hooks.entries[41] = &MarkPass<41>;

        CoroutineProbe::s_YieldInStart = false;
        CoroutineProbe::s_StartOnDestroy = false;
        CoroutineLog::where = &Where;
        // Past the clock's reset, so every later frame is exactly 1/64 s.
        s_Frame = 0;
        RunFrames(2);
        s_Frame = 0;
        CoroutineLog::Clear();
    }

    void TearDown() override
    {
        for (int32_t id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object, true);
        m_GameObjects.clear();
        GetPlayerLoopHooks() = PlayerLoopHooks();
        CoroutineLog::where = nullptr;
        CoroutineLog::Clear();
        SetManagerInContext(kDelayedCallManager, nullptr);
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Calls);
        DeleteObject(m_Time);
        SetGfxDevice(m_PreviousDevice);
        SetPlatformTimeFunction(nullptr);
        ScriptingFixture::TearDown();
    }

    // One frame per step, 1/64 s apart; between frames the position is
    // "<last frame>/between".
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ++s_Frame;
            s_Now += kFrame;
            s_Pass = "begin";
            PlayerLoop(true, true, nullptr);
            s_Pass = "between";
        }
    }

    // A CoroutineProbe on a game object of its own, active unless asked.
    MonoBehaviour* AddProbe(bool active = true)
    {
        const char* const names[] = {"Transform", nullptr};
        Kemra::GameObject* gameObject = CreateGameObjectFromNameList("Probe", 0, 0, names);
        EXPECT_NE(nullptr, gameObject);
        if (gameObject == nullptr)
            return nullptr;
        m_GameObjects.push_back(gameObject->GetInstanceID());
        EngineString error;
        Kemra::Component* component = AddComponent(*gameObject, MonoBehaviour::kClassID,
            kemratests::TestClass("", "CoroutineProbe"), &error);
        EXPECT_NE(nullptr, component) << error;
        if (active)
            gameObject->Activate();
        return static_cast<MonoBehaviour*>(component);
    }

    // A started coroutine's record held by a strong handle on its wrapper,
    // as a script variable would hold it.
    ScriptingObjectPtr StartWrapped(MonoBehaviour& probe, const char* name, ScriptingObjectPtr argument)
    {
        ScriptingObjectPtr wrapper = probe.StartCoroutineByName(name, argument);
        if (wrapper != nullptr)
            m_Handles.push_back(ScriptingGCHandleNew(wrapper));
        return wrapper;
    }

public:
    // A script-side AsyncOperation for `operation`, kept alive by a handle.
    ScriptingObjectPtr WrapOperation(AsyncOperation& operation)
    {
        ScriptingObjectPtr object = ScriptingNewObject(GetCommonScriptingClasses().asyncOperation);
        *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize) = &operation;
        m_Handles.push_back(ScriptingGCHandleNew(object));
        return object;
    }

protected:
    size_t Queued() const { return m_Calls->GetQueuedCallCount(); }

    NullGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<int32_t> m_GameObjects;
    std::vector<ScriptingGCHandle> m_Handles;

public:
    ~CoroutineTest() override
    {
        for (ScriptingGCHandle handle : m_Handles)
            ScriptingGCHandleFree(handle);
    }
};

ScriptingObjectPtr BoxedInt(int32_t value)
{
    return ScriptingBoxValue(covane::ClassFromFullName("System.Int32"), &value);
}

// The frame/pass prefix of the first line containing `text`, or "never".
std::string WhenLogged(const std::string& text)
{
    for (const std::string& line : CoroutineLog::lines)
        if (line.find(text) != std::string::npos)
            return line.substr(0, line.find(' '));
    return "never";
}

size_t CountLogged(const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : CoroutineLog::lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// The index of the first line containing `text` after `from`, or -1.
int IndexOf(const std::string& text, int from = -1)
{
    for (size_t i = static_cast<size_t>(from + 1); i < CoroutineLog::lines.size(); ++i)
        if (CoroutineLog::lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}
}

TEST_F(CoroutineTest, EachKindOfYieldResumesInItsPass)
{
    // Started between frames 0 and 1. A WaitForSeconds delay counts from
    // frame 0's time; frames are 1/64 s apart.
    ManualOperation pending;
    ManualOperation finished;
    finished.done = true;
    const struct
    {
        const char* name;
        ScriptingObjectPtr (*value)(CoroutineTest&, ManualOperation&, ManualOperation&);
        const char* resumed;
    } cases[] = {
        {"null", [](CoroutineTest&, ManualOperation&, ManualOperation&) -> ScriptingObjectPtr { return nullptr; },
            "1/update"},
        {"WaitForSeconds(2 frames)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) {
                return NewYieldInstruction("WaitForSeconds", 2.0f / 64.0f);
            },
            "2/update"},
        {"WaitForSeconds(3 frames)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) {
                return NewYieldInstruction("WaitForSeconds", 3.0f / 64.0f);
            },
            "3/update"},
        {"WaitForSeconds(0)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) { return NewYieldInstruction("WaitForSeconds", 0.0f); },
            "1/update"},
        {"WaitForEndOfFrame",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) { return NewYieldInstruction("WaitForEndOfFrame"); },
            "1/endOfFrame"},
        {"an unlisted value",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) { return BoxedInt(7); }, "1/update"},
        {"a finished operation",
            [](CoroutineTest& test, ManualOperation&, ManualOperation& done) { return test.WrapOperation(done); },
            "1/update"},
        {"an operation without native operation",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) {
                return ScriptingNewObject(GetCommonScriptingClasses().asyncOperation);
            },
            "1/update"},
        {"a pending operation (finished between frames 2 and 3)",
            [](CoroutineTest& test, ManualOperation& waiting, ManualOperation&) { return test.WrapOperation(waiting); },
            "2/between"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour* probe = AddProbe();
        ASSERT_NE(nullptr, probe);
        RunFrames(1);
        s_Frame = 0;
        CoroutineLog::Clear();
        pending.done = false;

        ScriptingObjectPtr value = c.value(*this, pending, finished);
        EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", value));
        RunFrames(2);
        if (!pending.done && pending.HasCompletionCallback())
            pending.Finish();
        RunFrames(2);

        EXPECT_EQ("0/between", WhenLogged("Yield begin"));
        EXPECT_EQ(c.resumed, WhenLogged("Yield resumed"));
        // The step after the yield ended the coroutine: nothing left running.
        EXPECT_TRUE(probe->GetActiveCoroutines().empty());
        // Resumed after the script Update of its frame.
        if (std::string(c.resumed).find("/update") != std::string::npos)
        {
            const int resumed = IndexOf("Yield resumed");
            const int update = IndexOf(std::string(c.resumed) + " Update");
            EXPECT_TRUE(update >= 0 && update < resumed) << CoroutineLog::Matching("/");
        }
        DestroyObjectImmediate(&probe->GetGameObject(), true);
    }
}

TEST_F(CoroutineTest, WaitForFixedUpdateResumesInTheNextFixedStepPass)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    CoroutineLog::Clear();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForFixedUpdate")));
    RunFrames(4);
    // The first fixed step after the start runs FixedUpdate, then the
    // fixed-step delayed pass resumes the coroutine.
    const int fixedUpdate = IndexOf("/fixed FixedUpdate");
    const int resumed = IndexOf("Yield resumed");
    ASSERT_GE(fixedUpdate, 0) << CoroutineLog::Matching("/");
    ASSERT_GT(resumed, fixedUpdate);
    const std::string frame = CoroutineLog::lines[static_cast<size_t>(fixedUpdate)].substr(0,
        CoroutineLog::lines[static_cast<size_t>(fixedUpdate)].find('/'));
    EXPECT_EQ(frame + "/fixed", WhenLogged("Yield resumed"));
    const int nextFixed = IndexOf("FixedUpdate", fixedUpdate);
    EXPECT_TRUE(nextFixed == -1 || nextFixed > resumed) << "resumed only after a later fixed step";
}

TEST_F(CoroutineTest, AYieldInsideAPassWaitsAtLeastForTheNextPassOfItsKind)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    s_Frame = 0;
    CoroutineLog::Clear();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForFixedUpdate")));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldTwice", nullptr));
    RunFrames(6);

    // Fixed: each step in a fixed pass of its own, with a FixedUpdate between.
    const int fixedMiddle = IndexOf("/fixed YieldTwice middle");
    const int fixedResumed = IndexOf("/fixed YieldTwice resumed");
    ASSERT_GE(fixedMiddle, 0) << CoroutineLog::Matching("/");
    ASSERT_GT(fixedResumed, fixedMiddle);
    const int fixedUpdate = IndexOf("FixedUpdate", fixedMiddle);
    EXPECT_TRUE(fixedUpdate > fixedMiddle && fixedUpdate < fixedResumed);
    // Null: the second step waits for the next frame, not the after-LateUpdate pass.
    EXPECT_EQ("1/update YieldTwice middle | 2/update YieldTwice resumed",
        CoroutineLog::Matching("/update YieldTwice"));
    EXPECT_EQ("", CoroutineLog::Matching("/late YieldTwice"));
}

TEST_F(CoroutineTest, NestedEnumeratorsAndAwaitedCoroutinesResumeTheirWaiter)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    s_Frame = 0;
    CoroutineLog::Clear();

    // Nested, yielding once: the inner resumes after Update of frame 1 and
    // finishing it resumes the outer at once.
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Nested", nullptr));
    // Nested, finishing in its first step: the outer resumes next frame, not at once.
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("NestedDone", nullptr));
    EXPECT_EQ("never", WhenLogged("NestedDone resumed"));
    // Awaiting a wrapped coroutine that waits two frames.
    ScriptingObjectPtr awaited = StartWrapped(*probe, "Yield", NewYieldInstruction("WaitForSeconds", 2.0f / 64.0f));
    ASSERT_NE(nullptr, awaited);
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    RunFrames(3);

    EXPECT_EQ("0/between", WhenLogged("Inner begin"));
    EXPECT_EQ("1/update", WhenLogged("Inner end"));
    EXPECT_EQ("1/update", WhenLogged("Nested resumed"));
    EXPECT_EQ(IndexOf("Inner end") + 1, IndexOf("Nested resumed"));
    EXPECT_EQ("0/between", WhenLogged("Inner ran"));
    EXPECT_EQ("1/update", WhenLogged("NestedDone resumed"));
    EXPECT_EQ("2/update Yield resumed | 2/update Yield resumed", CoroutineLog::Matching("Yield resumed"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());

    // A finished coroutine's wrapper continues the waiter within its step.
    CoroutineLog::Clear();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ("3/between Yield begin | 3/between Yield resumed", CoroutineLog::Matching("Yield"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, StartingRunsTheFirstStepAndAnswersARecordOnlyWhileSuspended)
{
    DispatchCapture log;
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    CoroutineLog::Clear();

    Coroutine* record = probe->StartCoroutineManaged("Loop", nullptr);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("1/between Loop 0", CoroutineLog::Matching("Loop"));
    EXPECT_EQ(record, probe->GetActiveCoroutines().front()->GetData());
    EXPECT_EQ(probe, record->m_Behaviour);

    // Never yielding: ran inside the start, no record and no wrapper.
    EXPECT_EQ(nullptr, probe->StartCoroutineByName("NeverYields", nullptr));
    EXPECT_EQ("1/between NeverYields ran", CoroutineLog::Matching("NeverYields"));
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("NeverYields", nullptr));
    // A coroutine that stops itself in its first step is not suspended either.
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("StopsItself", nullptr));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    RunFrames(2);
    EXPECT_EQ("never", WhenLogged("StopsItself resumed"));
    EXPECT_EQ("never", WhenLogged("Loop 1")) << "stopped together with the others";

    // Starting a wrapper answers a KemraEngine.Coroutine that refers to the record.
    ScriptingObjectPtr wrapper = StartWrapped(*probe, "Loop", nullptr);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(GetCommonScriptingClasses().coroutine, ScriptingObjectGetClass(wrapper));
    Coroutine* wrapped =
        *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize);
    EXPECT_EQ(wrapped, probe->GetActiveCoroutines().front()->GetData());
    EXPECT_TRUE(wrapped->m_HasScriptWrapper);
    probe->StopAllCoroutines();
    EXPECT_EQ(0u, log.CountContaining("couldn't be started"));
}

TEST_F(CoroutineTest, StartsThatCannotRunAreRefusedWithTheirMessages)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    MonoBehaviour* inactive = AddProbe(false);
    ASSERT_NE(nullptr, inactive);
    const int32_t probeID = probe->GetInstanceID();
    const int32_t inactiveID = inactive->GetInstanceID();
    const struct
    {
        const char* name;
        void (*start)(MonoBehaviour& probe, MonoBehaviour& inactive);
        const char* message;
        int32_t mode;
        bool onInactive;
    } cases[] = {
        {"missing method", [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.StartCoroutineByName("Missing", nullptr)); },
            "Coroutine 'Missing' couldn't be started!", kLogModeError, false},
        {"a method not returning an enumerator",
            [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.StartCoroutineManaged("Update", nullptr)); },
            nullptr, 0, false},
        {"an object that is no enumerator",
            [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.StartCoroutineEnumerator(BoxedInt(3))); },
            "Coroutine couldn't be started!", kLogModeLog, false},
        {"a null enumerator",
            [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.CreateCoroutine(nullptr, ScriptingMethod())); },
            "Coroutine couldn't be started!", kLogModeLog, false},
        {"a method's result that is no enumerator",
            [](MonoBehaviour& p, MonoBehaviour&) {
                EXPECT_EQ(nullptr, p.CreateCoroutine(BoxedInt(3), p.FindMethod("Loop")));
            },
            "Coroutine 'Loop' couldn't be started!", kLogModeLog, false},
        {"by name on an inactive game object",
            [](MonoBehaviour&, MonoBehaviour& i) { EXPECT_EQ(nullptr, i.StartCoroutineByName("Loop", nullptr)); },
            "Coroutine 'Loop' couldn't be started because the the game object 'Probe' is inactive!", kLogModeError,
            true},
        {"an enumerator on an inactive game object",
            [](MonoBehaviour& p, MonoBehaviour& i) {
                ScriptingInvocation call(p.FindMethod("Loop"));
                call.object = p.GetInstance();
                EXPECT_EQ(nullptr, i.StartCoroutineEnumerator(call.Invoke(nullptr)));
            },
            "Coroutine couldn't be started because the the game object 'Probe' is inactive!", kLogModeError, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CoroutineLog::Clear();
        LogCapture log;
        c.start(*probe, *inactive);
        EXPECT_TRUE(CoroutineLog::lines.empty());
        EXPECT_TRUE(probe->GetActiveCoroutines().empty());
        EXPECT_TRUE(inactive->GetActiveCoroutines().empty());
        if (c.message == nullptr)
            continue;
        std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(c.mode, entries[0].mode & (kLogModeError | kLogModeLog));
        EXPECT_EQ(c.onInactive ? inactiveID : probeID, entries[0].instanceID);
    }
}

TEST_F(CoroutineTest, YieldingNullInStartResumesAfterTheNextFramesUpdate)
{
    CoroutineProbe::s_YieldInStart = true;
    AddProbe();
    RunFrames(3);
    const std::string start = WhenLogged("Start");
    ASSERT_NE("never", start);
    const int startFrame = std::stoi(start);
    const std::string next = std::to_string(startFrame + 1);
    EXPECT_EQ(next + "/update", WhenLogged("Start resumed"));
    EXPECT_LT(IndexOf(next + "/update Update"), IndexOf("Start resumed"));
    EXPECT_LT(IndexOf("Start resumed"), IndexOf(next + "/late LateUpdate"));
}

TEST_F(CoroutineTest, OneWaiterPerCoroutineAndOneCoroutinePerOperation)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    s_Frame = 0;
    CoroutineLog::Clear();
    LogCapture log;

    // Two waiters for one coroutine: the second is told and ends.
    ScriptingObjectPtr awaited = StartWrapped(*probe, "Yield", NewYieldInstruction("WaitForSeconds", 2.0f / 64.0f));
    ASSERT_NE(nullptr, awaited);
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ(1u, log.CountContaining(
        "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"));

    // One operation yielded twice: the second is told and resumes next frame.
    ManualOperation operation;
    ScriptingObjectPtr wrapped = WrapOperation(operation);
    Coroutine* first = probe->StartCoroutineManaged("Yield", wrapped);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, operation.GetRefCount()) << "retained while awaited";
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", wrapped));
    EXPECT_EQ(1u, log.CountContaining("This asynchronous operation is already being yielded from another coroutine. "
                                      "An asynchronous operation can only be yielded once."));
    RunFrames(3);
    operation.Finish();

    // Frame 1: the second operation waiter; frame 2: the awaited coroutine and
    // its one waiter; on completion: the first operation waiter.
    EXPECT_EQ("1/update Yield resumed | 2/update Yield resumed | 2/update Yield resumed | 3/between Yield resumed",
        CoroutineLog::Matching("Yield resumed"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    EXPECT_EQ(1, operation.GetRefCount()) << "released when its coroutine ended";
}

TEST_F(CoroutineTest, DisablingKeepsCoroutinesDeactivatingAndDestroyingEndThem)
{
    MonoBehaviour* disabled = AddProbe();
    MonoBehaviour* deactivated = AddProbe();
    MonoBehaviour* destroyed = AddProbe();
    ASSERT_TRUE(disabled && deactivated && destroyed);
    RunFrames(1);
    const size_t idle = Queued();
    CoroutineLog::Clear();

    ASSERT_NE(nullptr, disabled->StartCoroutineManaged("Loop", nullptr));
    const size_t oneLoop = Queued();
    ASSERT_EQ(idle + 1, oneLoop);
    ASSERT_NE(nullptr, deactivated->StartCoroutineManaged("Loop", nullptr));
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Loop", nullptr));
    // Waiting on an operation and on a delay too: every source is let go.
    ManualOperation operation;
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Yield", WrapOperation(operation)));
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", 1.0f)));
    RunFrames(1);
    CoroutineLog::Clear();

    disabled->SetEnabled(false);
    deactivated->GetGameObject().Deactivate(0);
    EXPECT_TRUE(deactivated->GetActiveCoroutines().empty());
    DestroyObjectImmediate(destroyed, true);
    EXPECT_EQ(1, operation.GetRefCount());
    EXPECT_FALSE(operation.HasCompletionCallback());
    RunFrames(3);

    // Only the disabled behaviour's coroutine still steps, once per frame.
    EXPECT_EQ("3/update Loop 2 | 4/update Loop 3 | 5/update Loop 4", CoroutineLog::Matching("Loop"));
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    EXPECT_EQ(oneLoop, Queued());
    operation.Finish();
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
}

TEST_F(CoroutineTest, StoppingByNameCancelsEveryContinuationOfThatNameButDetachesOnlyTheOldest)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const size_t idle = Queued();
    s_Frame = 0;

    // Both waiting on a queued continuation: both end.
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    Coroutine* other = probe->StartCoroutineManaged("YieldTwice", nullptr);
    ASSERT_NE(nullptr, other);
    probe->StopCoroutineByName("Loop");
    EXPECT_EQ(idle + 1, Queued());
    ASSERT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    EXPECT_EQ(other, probe->GetActiveCoroutines().front()->GetData());

    // Both waiting on an operation: only the oldest listed one is detached.
    ManualOperation first;
    ManualOperation second;
    Coroutine* oldest = probe->StartCoroutineManaged("Yield", WrapOperation(first));
    Coroutine* newest = probe->StartCoroutineManaged("Yield", WrapOperation(second));
    ASSERT_TRUE(oldest && newest);
    probe->StopCoroutineByName("Yield");
    EXPECT_FALSE(first.HasCompletionCallback());
    EXPECT_EQ(1, first.GetRefCount()) << "the detached coroutine ended and let its operation go";
    EXPECT_TRUE(second.HasCompletionCallback());
    CoroutineLog::Clear();
    first.Finish();
    second.Finish();
    EXPECT_EQ("0/between Yield resumed", CoroutineLog::Matching("Yield resumed"));
    EXPECT_EQ(1, second.GetRefCount());

    // A name nothing was started by stops nothing.
    probe->StopCoroutineByName("Loop");
    probe->StopCoroutineByName(nullptr);
    EXPECT_EQ(idle + 1, Queued());
    RunFrames(2);
    EXPECT_EQ("", CoroutineLog::Matching("Loop"));
    EXPECT_EQ("1/update YieldTwice middle", CoroutineLog::Matching("YieldTwice"));
    probe->StopAllCoroutines();
    EXPECT_EQ(idle, Queued());
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, StoppingByEnumeratorOrRecordEndsOnlyThatCoroutine)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const size_t idle = Queued();
    s_Frame = 0;

    ScriptingInvocation call(probe->FindMethod("Loop"));
    call.object = probe->GetInstance();
    ScriptingObjectPtr enumerator = call.Invoke(nullptr);
    ASSERT_NE(nullptr, enumerator);
    ScriptingGCHandle keep = ScriptingGCHandleNew(enumerator);
    ASSERT_NE(nullptr, probe->StartCoroutineEnumerator(enumerator));
    Coroutine* byRecord = probe->StartCoroutineManaged("YieldTwice", nullptr);
    Coroutine* keeps = probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForSeconds", 1.0f / 64.0f));
    ASSERT_TRUE(byRecord && keeps);
    ASSERT_EQ(idle + 3, Queued());

    probe->StopCoroutineByEnumerator(nullptr);
    probe->StopCoroutineByObject(nullptr);
    EXPECT_EQ(idle + 3, Queued());
    probe->StopCoroutineByEnumerator(enumerator);
    probe->StopCoroutineByObject(byRecord);
    EXPECT_EQ(idle + 1, Queued());
    ASSERT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    EXPECT_EQ(keeps, probe->GetActiveCoroutines().front()->GetData());

    CoroutineLog::Clear();
    RunFrames(2);
    EXPECT_EQ("", CoroutineLog::Matching("Loop"));
    EXPECT_EQ("1/update YieldTwice middle | 2/update YieldTwice resumed", CoroutineLog::Matching("YieldTwice"));
    EXPECT_EQ(idle, Queued());
    ScriptingGCHandleFree(keep);
}

TEST_F(CoroutineTest, AContinuationOfADetachedCoroutineReportsAndIsReleased)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const size_t idle = Queued();
    LogCapture log;
    Coroutine* record = probe->StartCoroutineManaged("Loop", nullptr);
    ASSERT_NE(nullptr, record);
    // Detached without cancelling its queued step, which then finds no behaviour.
    Coroutine::RemoveFromList(record);
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    CoroutineLog::Clear();
    RunFrames(2);
    EXPECT_EQ("", CoroutineLog::Matching("Loop"));
    EXPECT_EQ(1u, log.CountContaining("Coroutine continue failure"));
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, AnExceptionInMoveNextOrCurrentEndsThatCoroutineOnly)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const size_t idle = Queued();
    s_Frame = 0;
    DispatchCapture log;

    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Throws", nullptr));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    // Current throwing in the first step: no record, no wrapper.
    EXPECT_EQ(nullptr, probe->StartCoroutineEnumerator(ScriptingNewObject(kemratests::TestClass("", "ThrowingCurrent"))));
    RunFrames(3);

    EXPECT_EQ("0/between Throws begin | 1/update Throws throwing", CoroutineLog::Matching("Throws"));
    EXPECT_EQ("0/between Loop 0 | 1/update Loop 1 | 2/update Loop 2 | 3/update Loop 3", CoroutineLog::Matching("Loop"));
    size_t thrown = 0;
    for (const DispatchCapture::Entry& entry : log.Entries())
        if (entry.mode == kScriptingExceptionLogMode)
        {
            ++thrown;
            EXPECT_EQ(probe->GetInstanceID(), entry.instanceID) << entry.message;
        }
    EXPECT_EQ(2u, thrown);
    EXPECT_EQ(1u, log.CountContaining("thrown by a coroutine"));
    EXPECT_EQ(1u, log.CountContaining("no current value"));
    ASSERT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    probe->StopAllCoroutines();
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, WaitForSecondsFollowsScaledTimeAndANaNDelayNeverComes)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const size_t idle = Queued();
    s_Frame = 0;
    CoroutineLog::Clear();

    // A NaN delay never resumes, and the calls queued around it keep their times.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForSeconds", 3.0f / 64.0f)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", nan)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    RunFrames(8);
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    EXPECT_EQ("3/update YieldTwice middle | 6/update YieldTwice resumed", CoroutineLog::Matching("YieldTwice "));
    EXPECT_EQ("8/update", WhenLogged("Loop 8"));
    probe->StopAllCoroutines();
    EXPECT_EQ(idle, Queued());

    // Time scale 0: scaled time stands still, so no delay comes while it stays 0.
    CoroutineLog::Clear();
    m_Time->SetTimeScale(0.0f);
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", 1.0f / 64.0f)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    RunFrames(6);
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    EXPECT_EQ("14/update", WhenLogged("Loop 6")) << "null still resumes every frame";
    m_Time->SetTimeScale(1.0f);
    RunFrames(2);
    EXPECT_NE("never", WhenLogged("Yield resumed"));
    probe->StopAllCoroutines();
}

namespace
{
std::string DestroyComponent(MonoBehaviour& probe)
{
    DestroyObjectImmediate(&probe, true);
    return "component";
}
std::string DestroyItsGameObject(MonoBehaviour& probe)
{
    DestroyObjectImmediate(&probe.GetGameObject(), true);
    return "game object";
}
}

TEST_F(CoroutineTest, ACoroutineStartedFromOnDestroyIsReleasedWithoutResuming)
{
    for (std::string (*destroy)(MonoBehaviour&) : {&DestroyComponent, &DestroyItsGameObject})
    {
        MonoBehaviour* probe = AddProbe();
        ASSERT_NE(nullptr, probe);
        Kemra::GameObject* gameObject = &probe->GetGameObject();
        const int32_t gameObjectID = gameObject->GetInstanceID();
        RunFrames(1);
        const size_t idle = Queued();
        CoroutineLog::Clear();
        CoroutineProbe::s_StartOnDestroy = true;
        CoroutineProbe::s_OnDestroySeconds = 2.0f / 64.0f;

        const std::string what = destroy(*probe);
        SCOPED_TRACE(what);
        CoroutineProbe::s_StartOnDestroy = false;
        EXPECT_NE(-1, IndexOf("OnDestroy"));
        EXPECT_EQ(IndexOf("OnDestroy") + 1, IndexOf("Yield begin"));
        EXPECT_EQ(idle, Queued()) << "its continuation went with the behaviour";
        RunFrames(4);
        EXPECT_EQ("never", WhenLogged("Yield resumed"));
        if (what == "component")
        {
            ASSERT_EQ(gameObject, Object::IDToPointer(gameObjectID));
            EXPECT_TRUE(gameObject->IsActiveInHierarchy());
        }
    }
}

namespace
{
// Wrapped coroutines whose wrappers nothing else refers to, made in a frame
// of their own so that no reference stays on the stack.
__attribute__((noinline)) void StartUnreferencedWrappers(MonoBehaviour& probe, const char* name, int count)
{
    for (int i = 0; i < count; ++i)
        EXPECT_NE(nullptr, probe.StartCoroutineByName(name, nullptr));
}

void CollectAndFinalize()
{
    tests::ClearStack();
    for (int round = 0; round < 3; ++round)
        covane::CollectGarbage();
    ScriptingRunPendingFinalizers();
}

size_t RecordAllocations()
{
    return GetMemoryManager().GetAllocator(kMemNewDelete)->GetNumberOfAllocations();
}
}

TEST_F(CoroutineTest, AWrappedRecordLivesUntilBothItsCoroutineAndItsWrapperAreGone)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe);
    RunFrames(1);
    const int count = 16;

    // Running: finalising the wrappers leaves the records to their coroutines.
    StartUnreferencedWrappers(*probe, "Loop", count);
    CollectAndFinalize();
    CoroutineLog::Clear();
    RunFrames(1);
    EXPECT_EQ(static_cast<size_t>(count), probe->GetActiveCoroutines().size_slow());
    EXPECT_EQ(static_cast<size_t>(count), CountLogged("/update Loop 1"));
    const size_t running = RecordAllocations();
    probe->StopAllCoroutines();
    EXPECT_GE(running - RecordAllocations(), static_cast<size_t>(count / 4));

    // Finished: the records wait for their wrappers' finaliser.
    StartUnreferencedWrappers(*probe, "YieldTwice", count);
    RunFrames(3);
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    const size_t finished = RecordAllocations();
    CollectAndFinalize();
    EXPECT_GE(finished - RecordAllocations(), static_cast<size_t>(count / 4));
}
