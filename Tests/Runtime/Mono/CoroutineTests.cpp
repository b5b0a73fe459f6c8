// Coroutines of script components, driven through the player loop: where
// each kind of yield resumes, how coroutines stop, and what their records
// hold on to. Lines are "frame/pass/who.event" (ScriptPlayerLoopFixture);
// between frames the pass is "setup".

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CoroutineProbes.h"
#include "KemraTestsAssembly.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CoroutineHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/AsyncOperation.h"
#include "Runtime/iOS/WWWBindings.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"
#include "Tests/Support/LogCapture.h"

using kemratests::CoroutineProbe;
using kemratests::NewYieldInstruction;

namespace
{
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

// An operation made on the heap as the engine makes them, which tells when
// its last holder let it go.
int s_CountedOperationsAlive = 0;
class CountedOperation : public ManualOperation
{
public:
    CountedOperation() { ++s_CountedOperationsAlive; }
    ~CountedOperation() override { --s_CountedOperationsAlive; }
};

// A web request the test finishes by hand; it never transfers anything.
class ManualRequest : public WWW
{
public:
    ManualRequest() : WWW(false, nullptr) {}
    bool IsDone() override { return done; }
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() override { return nullptr; }
    uint32_t GetSize() override { return 0; }
    uint32_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/"; }
    const char* GetResponseHeaders() override { return ""; }
    bool IsDataComplete() override { return done; }
    void BlockUntilDone() override {}
    bool IsTransferDone() override { return done; }
    uint32_t GetContentLength() override { return 0; }
    bool done = false;
};

ScriptingObjectPtr BoxedInt(int32_t value)
{
    return ScriptingBoxValue(covane::ClassFromFullName("System.Int32"), &value);
}

// "frame/pass" of a line.
std::string PlaceOf(const std::string& line)
{
    return line.substr(0, line.find('/', line.find('/') + 1));
}

class CoroutineTest : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    void SetUp() override
    {
        ScriptPlayerLoopFixture::SetUp();
        CoroutineProbe::s_YieldInStart = false;
        CoroutineProbe::s_StartOnDestroy = false;
    }

    void TearDown() override
    {
        // The wrapped operations are the test's locals: their wrappers let
        // go of them, so the finaliser releases nothing that is gone.
        for (ScriptingGCHandle handle : m_Operations)
            OperationField(ScriptingGCHandleGetTarget(handle)) = nullptr;
        for (ScriptingGCHandle handle : m_Handles)
            ScriptingGCHandleFree(handle);
        m_Handles.clear();
        m_Operations.clear();
        ScriptPlayerLoopFixture::TearDown();
    }

    // A CoroutineProbe on a game object of its own, past its first frame
    // (Awake, Start), with the events cleared and the frame noted as base.
    MonoBehaviour* AddProbe(const char* name = "Probe", bool active = true)
    {
        MonoBehaviour& probe = AddScript(NewGameObject(name, active), "CoroutineProbe");
        RunFrames(1);
        Mark();
        return &probe;
    }

    // The frames of the expectations count from here; events start afresh.
    void Mark()
    {
        m_Base = scriptloop::CurrentFrame();
        ClearEvents();
    }

    // "frame/pass" at `offset` frames from the base.
    std::string At(int offset, const char* pass) const { return std::to_string(m_Base + offset) + "/" + pass; }
    // A whole line at `offset` frames from the base.
    std::string Line(int offset, const char* pass, const std::string& event) const
    {
        return At(offset, pass) + "/" + event;
    }

    // The place of the first line containing `text`, or "never".
    std::string WhenLogged(const std::string& text) const
    {
        for (const std::string& line : Events())
            if (line.find(text) != std::string::npos)
                return PlaceOf(line);
        return "never";
    }
    // The lines containing `text`, joined by " | ".
    std::string Matching(const std::string& text) const
    {
        std::string joined;
        for (const std::string& line : Events())
            if (line.find(text) != std::string::npos)
                joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
    size_t CountLogged(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : Events())
            count += line.find(text) != std::string::npos;
        return count;
    }
    // The index of the first line containing `text` after `from`, or -1.
    int IndexOf(const std::string& text, int from = -1) const
    {
        const std::vector<std::string>& lines = Events();
        for (size_t i = static_cast<size_t>(from + 1); i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

public:
    // A started coroutine's wrapper held by a strong handle, as a script
    // variable would hold it.
    ScriptingObjectPtr StartWrapped(MonoBehaviour& probe, const char* name, ScriptingObjectPtr argument)
    {
        ScriptingObjectPtr wrapper = probe.StartCoroutineByName(name, argument);
        if (wrapper != nullptr)
            m_Handles.push_back(ScriptingGCHandleNew(wrapper));
        return wrapper;
    }
    // A script-side AsyncOperation for `operation`, kept alive by a handle.
    ScriptingObjectPtr WrapOperation(AsyncOperation& operation)
    {
        ScriptingObjectPtr object = ScriptingNewObject(GetCommonScriptingClasses().asyncOperation);
        OperationField(object) = &operation;
        m_Handles.push_back(ScriptingGCHandleNew(object));
        m_Operations.push_back(m_Handles.back());
        return object;
    }
    static AsyncOperation*& OperationField(ScriptingObjectPtr object)
    {
        return ScriptingObjectRecordField<AsyncOperation>(object);
    }
    ScriptingObjectPtr Keep(ScriptingObjectPtr object)
    {
        m_Handles.push_back(ScriptingGCHandleNew(object));
        return object;
    }

protected:
    size_t Queued() const { return m_Calls->GetQueuedCallCount(); }

    int m_Base = 0;
    std::vector<ScriptingGCHandle> m_Handles;
    std::vector<ScriptingGCHandle> m_Operations;  // among m_Handles
};
}

TEST_F(CoroutineTest, EachKindOfYieldResumesInItsPass)
{
    // Started between frames: frame 0 is the last one run. A WaitForSeconds
    // delay counts from frame 0's time; frames are 1/64 s apart, and the
    // delays end between frames, so no comparison rests on equal times.
    ManualOperation pending;
    ManualOperation finished;
    finished.done = true;
    typedef ScriptingObjectPtr (*MakeValue)(CoroutineTest&, ManualOperation& pending, ManualOperation& finished);
    const struct
    {
        const char* name;
        MakeValue value;  // null: YieldNull, which yields null
        int frame;
        const char* pass;
    } cases[] = {
        {"null", nullptr, 1, "afterUpdate"},
        {"WaitForSeconds(1.5 frames)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) {
                return NewYieldInstruction("WaitForSeconds", 1.5f / 64.0f);
            },
            2, "afterUpdate"},
        {"WaitForSeconds(2.5 frames)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) {
                return NewYieldInstruction("WaitForSeconds", 2.5f / 64.0f);
            },
            3, "afterUpdate"},
        {"WaitForSeconds(0)",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) { return NewYieldInstruction("WaitForSeconds", 0.0f); },
            1, "afterUpdate"},
        {"WaitForEndOfFrame",
            [](CoroutineTest&, ManualOperation&, ManualOperation&) { return NewYieldInstruction("WaitForEndOfFrame"); },
            1, "endOfFrame"},
        {"an unlisted value", [](CoroutineTest&, ManualOperation&, ManualOperation&) { return BoxedInt(7); }, 1,
            "afterUpdate"},
        {"a finished operation",
            [](CoroutineTest& test, ManualOperation&, ManualOperation& done) { return test.WrapOperation(done); }, 1,
            "afterUpdate"},
        {"an operation object without native operation",
            [](CoroutineTest& test, ManualOperation&, ManualOperation&) {
                return test.Keep(ScriptingNewObject(GetCommonScriptingClasses().asyncOperation));
            },
            1, "afterUpdate"},
        {"a pending operation, finished between frames 2 and 3",
            [](CoroutineTest& test, ManualOperation& waiting, ManualOperation&) { return test.WrapOperation(waiting); },
            2, "setup"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour* probe = AddProbe();
        pending.done = false;

        if (c.value != nullptr)
            EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", c.value(*this, pending, finished)));
        else
            EXPECT_NE(nullptr, probe->StartCoroutineManaged("YieldNull", nullptr));
        EXPECT_EQ(Line(0, "setup", "Probe.Yield begin"), Matching("Yield"));
        RunFrames(2);
        if (pending.HasCompletionCallback())
            pending.Finish();
        RunFrames(2);

        EXPECT_EQ(At(c.frame, c.pass), WhenLogged("Yield resumed"));
        EXPECT_EQ(1u, CountLogged("Yield resumed"));
        EXPECT_TRUE(probe->GetActiveCoroutines().empty()) << "the step after the yield ended it";
        // Resumed after the script Update of its frame.
        if (std::string(c.pass) == "afterUpdate")
        {
            EXPECT_LT(IndexOf(At(c.frame, "update") + "/Probe.Update"), IndexOf("Yield resumed"));
        }
        DestroyObjectImmediate(&probe->GetGameObject(), true);
    }
}

TEST_F(CoroutineTest, AYieldedWebRequestResumesInTheFirstFrameItIsDoneAndADisposedOneEndsTheCoroutine)
{
    ASSERT_NE(nullptr, GetCommonScriptingClasses().www);
    RegisterWWWBindings();  // the natives and the coroutine wait
    ManualRequest* request = new ManualRequest;  // the test's reference
    ScriptingObjectPtr www = Keep(ScriptingNewObject(GetCommonScriptingClasses().www));
    ScriptingObjectRecordField<WWW>(www) = request;

    MonoBehaviour* waiting = AddProbe("Waiting");
    ASSERT_NE(nullptr, waiting->StartCoroutineManaged("Yield", www));
    RunFrames(3);
    EXPECT_EQ("never", WhenLogged("Waiting.Yield resumed")) << "not before the request is done";
    request->done = true;
    RunFrames(2);
    EXPECT_EQ(At(4, "afterUpdate"), WhenLogged("Waiting.Yield resumed"));
    EXPECT_EQ(1u, CountLogged("Waiting.Yield resumed"));
    EXPECT_TRUE(waiting->GetActiveCoroutines().empty());

    // A script request whose native request was disposed resumes nothing.
    ScriptingObjectRecordField<WWW>(www) = nullptr;
    MonoBehaviour* disposed = AddProbe("Disposed");
    ASSERT_EQ(nullptr, disposed->StartCoroutineManaged("Yield", www)) << "the coroutine ended in its first step";
    RunFrames(3);
    EXPECT_EQ("never", WhenLogged("Disposed.Yield resumed"));
    EXPECT_TRUE(disposed->GetActiveCoroutines().empty());

    request->Release();
    SetCoroutineHooks(nullptr);
}

TEST_F(CoroutineTest, WaitForFixedUpdateResumesInTheNextFixedStepPass)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForFixedUpdate")));
    RunFrames(4);
    // The first fixed step after the start runs FixedUpdate, then the
    // fixed-step delayed pass resumes the coroutine.
    const int fixedUpdate = IndexOf("/fixed/Probe.FixedUpdate");
    const int resumed = IndexOf("Yield resumed");
    ASSERT_GE(fixedUpdate, 0) << Matching("/");
    ASSERT_GT(resumed, fixedUpdate);
    EXPECT_EQ(PlaceOf(Events()[static_cast<size_t>(fixedUpdate)]), WhenLogged("Yield resumed"));
    const int nextFixed = IndexOf("FixedUpdate", fixedUpdate);
    EXPECT_TRUE(nextFixed == -1 || nextFixed > resumed) << "resumed only after a later fixed step";
}

TEST_F(CoroutineTest, AYieldInsideAPassWaitsAtLeastForTheNextPassOfItsKind)
{
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForFixedUpdate")));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldNullTwice", nullptr));
    RunFrames(6);

    // Fixed: each step in a fixed pass of its own, with a FixedUpdate between.
    const int fixedMiddle = IndexOf("/fixed/Probe.YieldTwice middle");
    const int fixedResumed = IndexOf("/fixed/Probe.YieldTwice resumed");
    ASSERT_GE(fixedMiddle, 0) << Matching("/");
    ASSERT_GT(fixedResumed, fixedMiddle);
    const int fixedUpdate = IndexOf("FixedUpdate", fixedMiddle);
    EXPECT_TRUE(fixedUpdate > fixedMiddle && fixedUpdate < fixedResumed);
    // Null: the second step waits for the next frame, not the after-LateUpdate pass.
    EXPECT_EQ(Line(1, "afterUpdate", "Probe.YieldTwice middle") + " | " +
                  Line(2, "afterUpdate", "Probe.YieldTwice resumed"),
        Matching("/afterUpdate/Probe.YieldTwice"));
    EXPECT_EQ("", Matching("/afterLate/"));
}

TEST_F(CoroutineTest, NestedEnumeratorsAndAwaitedCoroutinesResumeTheirWaiter)
{
    MonoBehaviour* probe = AddProbe();
    // Nested, yielding once: the inner resumes after Update of frame 1 and
    // finishing it resumes the outer at once.
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Nested", nullptr));
    // Nested, finishing in its first step: the outer resumes next frame, not at once.
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("NestedDone", nullptr));
    EXPECT_EQ("never", WhenLogged("NestedDone resumed"));
    // Awaiting a wrapped coroutine that waits two frames.
    ScriptingObjectPtr awaited = StartWrapped(*probe, "Yield", NewYieldInstruction("WaitForSeconds", 1.5f / 64.0f));
    ASSERT_NE(nullptr, awaited);
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    RunFrames(3);

    EXPECT_EQ(At(0, "setup"), WhenLogged("Inner begin"));
    EXPECT_EQ(At(1, "afterUpdate"), WhenLogged("Inner end"));
    EXPECT_EQ(IndexOf("Inner end") + 1, IndexOf("Nested resumed"));
    EXPECT_EQ(At(0, "setup"), WhenLogged("Inner ran"));
    EXPECT_EQ(At(1, "afterUpdate"), WhenLogged("NestedDone resumed"));
    EXPECT_EQ(Line(2, "afterUpdate", "Probe.Yield resumed") + " | " + Line(2, "afterUpdate", "Probe.Yield resumed"),
        Matching("Yield resumed"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());

    // A finished coroutine's wrapper continues the waiter within its step.
    ClearEvents();
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ(Line(3, "setup", "Probe.Yield begin") + " | " + Line(3, "setup", "Probe.Yield resumed"),
        Matching("Yield"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, StartingRunsTheFirstStepAndAnswersARecordOnlyWhileSuspended)
{
    DispatchCapture log;
    MonoBehaviour* probe = AddProbe();

    Coroutine* record = probe->StartCoroutineManaged("Loop", nullptr);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(Line(0, "setup", "Probe.Loop 0"), Matching("Loop"));
    EXPECT_EQ(record, probe->GetActiveCoroutines().front()->GetData());
    EXPECT_EQ(probe, record->m_Behaviour);

    // Never yielding: ran inside the start, no record and no wrapper.
    EXPECT_EQ(nullptr, probe->StartCoroutineByName("NeverYields", nullptr));
    EXPECT_EQ(Line(0, "setup", "Probe.NeverYields ran"), Matching("NeverYields"));
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("NeverYields", nullptr));
    // A coroutine that stops its behaviour's coroutines in its first step is
    // not suspended either.
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("StopsItself", nullptr));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    RunFrames(2);
    EXPECT_EQ("never", WhenLogged("StopsItself resumed"));
    EXPECT_EQ("never", WhenLogged("Loop 1")) << "stopped together with the others";

    // Starting with a wrapper answers a KemraEngine.Coroutine that refers to the record.
    ScriptingObjectPtr wrapper = StartWrapped(*probe, "Loop", nullptr);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(GetCommonScriptingClasses().coroutine, ScriptingObjectGetClass(wrapper));
    Coroutine* wrapped =
        *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize);
    EXPECT_EQ(wrapped, probe->GetActiveCoroutines().front()->GetData());
    EXPECT_TRUE(wrapped->m_HasScriptWrapper);
    EXPECT_EQ(nullptr, probe->WrapCoroutine(nullptr));
    probe->StopAllCoroutines();
    EXPECT_EQ(0u, log.CountContaining("couldn't be started"));
}

TEST_F(CoroutineTest, StartsThatCannotRunAreRefusedWithTheirMessages)
{
    MonoBehaviour* probe = AddProbe();
    MonoBehaviour* inactive = AddProbe("Inactive", false);
    const int32_t probeID = probe->GetInstanceID();
    const int32_t inactiveID = inactive->GetInstanceID();
    const struct
    {
        const char* name;
        void (*start)(MonoBehaviour& probe, MonoBehaviour& inactive);
        const char* message;  // null: nothing logged
        int32_t mode;
        bool onInactive;
    } cases[] = {
        {"missing method",
            [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.StartCoroutineByName("Missing", nullptr)); },
            "Coroutine 'Missing' couldn't be started!", kLogModeError, false},
        {"a method not returning an enumerator",
            [](MonoBehaviour& p, MonoBehaviour&) { EXPECT_EQ(nullptr, p.StartCoroutineManaged("FixedUpdate", nullptr)); },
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
            "Coroutine 'Loop' couldn't be started because the the game object 'Inactive' is inactive!",
            kLogModeError, true},
        {"an enumerator on an inactive game object",
            [](MonoBehaviour& p, MonoBehaviour& i) {
                ScriptingInvocation call(p.FindMethod("Loop"));
                call.object = p.GetInstance();
                EXPECT_EQ(nullptr, i.StartCoroutineEnumerator(call.Invoke(nullptr)));
            },
            "Coroutine couldn't be started because the the game object 'Inactive' is inactive!", kLogModeError,
            true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearEvents();
        LogCapture log;
        c.start(*probe, *inactive);
        EXPECT_EQ("", Matching("Loop")) << "no step ran";
        EXPECT_TRUE(probe->GetActiveCoroutines().empty());
        EXPECT_TRUE(inactive->GetActiveCoroutines().empty());
        std::vector<LogCapture::Entry> entries = log.Entries();
        if (c.message == nullptr)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(c.mode, entries[0].mode & (kLogModeError | kLogModeLog));
        EXPECT_EQ(c.onInactive ? inactiveID : probeID, entries[0].instanceID);
    }
}

TEST_F(CoroutineTest, YieldingNullInStartResumesAfterTheNextFramesUpdate)
{
    CoroutineProbe::s_YieldInStart = true;
    AddScript(NewGameObject("Probe"), "CoroutineProbe");
    RunFrames(3);
    const std::string start = WhenLogged("Probe.Start");
    ASSERT_NE("never", start);
    const std::string next = std::to_string(std::stoi(start) + 1);
    EXPECT_EQ(next + "/afterUpdate", WhenLogged("Start resumed"));
    EXPECT_LT(IndexOf(next + "/update/Probe.Update"), IndexOf("Start resumed"));
    EXPECT_LT(IndexOf("Start resumed"), IndexOf(next + "/late/Probe.LateUpdate"));
}

TEST_F(CoroutineTest, OneWaiterPerCoroutineAndOneCoroutinePerOperation)
{
    MonoBehaviour* probe = AddProbe();
    LogCapture log;

    // Two waiters for one coroutine: the second is told and ends.
    ScriptingObjectPtr awaited = StartWrapped(*probe, "Yield", NewYieldInstruction("WaitForSeconds", 1.5f / 64.0f));
    ASSERT_NE(nullptr, awaited);
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("Yield", awaited));
    EXPECT_EQ(1u, log.CountContaining("Another coroutine is already waiting for this coroutine!\n"
                                      "Currently only one coroutine can wait for another coroutine!"));

    // One operation yielded twice: the second is told and resumes next frame.
    ManualOperation operation;
    ScriptingObjectPtr wrapped = WrapOperation(operation);
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", wrapped));
    EXPECT_EQ(2, operation.GetRefCount()) << "retained while awaited";
    EXPECT_NE(nullptr, probe->StartCoroutineManaged("Yield", wrapped));
    EXPECT_EQ(1u, log.CountContaining("This asynchronous operation is already being yielded from another coroutine. "
                                      "An asynchronous operation can only be yielded once."));
    RunFrames(3);
    operation.Finish();

    // Frame 1: the second operation waiter; frame 2: the awaited coroutine and
    // its one waiter; on completion: the first operation waiter.
    EXPECT_EQ(Line(1, "afterUpdate", "Probe.Yield resumed") + " | " + Line(2, "afterUpdate", "Probe.Yield resumed") +
                  " | " + Line(2, "afterUpdate", "Probe.Yield resumed") + " | " +
                  Line(3, "setup", "Probe.Yield resumed"),
        Matching("Yield resumed"));
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    EXPECT_EQ(1, operation.GetRefCount()) << "released when its coroutine ended";
}

// The wrapper's finaliser gives back the one reference the wrapper holds and
// clears its field, so a finaliser run again (an object resurrected and
// finalised anew) releases nothing twice.
TEST_F(CoroutineTest, AnOperationWrappersFinaliserReleasesItsOperationOnceAndClearsItsField)
{
    const int aliveBefore = s_CountedOperationsAlive;
    auto* operation = new CountedOperation();  // its one reference: the wrapper's
    ScriptingObjectPtr wrapper = ScriptingNewObject(GetCommonScriptingClasses().asyncOperation);
    ASSERT_NE(nullptr, wrapper);
    const ScriptingGCHandle kept = ScriptingGCHandleNew(wrapper);
    OperationField(wrapper) = operation;
    operation->Retain();  // the test's own, to watch the count
    const covane::Finalizer finalizer = covane::ObjectGetClass(wrapper)->finalizer;
    ASSERT_NE(nullptr, finalizer);

    finalizer(wrapper);
    EXPECT_EQ(nullptr, OperationField(wrapper));
    EXPECT_EQ(1, operation->GetRefCount());
    finalizer(wrapper);
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
    EXPECT_EQ(aliveBefore, s_CountedOperationsAlive) << "the operation is gone with its last reference";
    ScriptingGCHandleFree(kept);
}

TEST_F(CoroutineTest, DisablingKeepsCoroutinesDeactivatingAndDestroyingEndThem)
{
    MonoBehaviour* disabled = AddProbe("Disabled");
    MonoBehaviour* deactivated = AddProbe("Deactivated");
    MonoBehaviour* destroyed = AddProbe("Destroyed");
    const size_t idle = Queued();

    ASSERT_NE(nullptr, disabled->StartCoroutineManaged("Loop", nullptr));
    ASSERT_EQ(idle + 1, Queued());
    ASSERT_NE(nullptr, deactivated->StartCoroutineManaged("Loop", nullptr));
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Loop", nullptr));
    // Waiting on an operation, on a delay and on another coroutine too: every source is let go.
    ManualOperation operation;
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Yield", WrapOperation(operation)));
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", 1.0f)));
    ASSERT_NE(nullptr, destroyed->StartCoroutineManaged("Nested", nullptr));
    RunFrames(1);

    disabled->SetEnabled(false);
    deactivated->GetGameObject().SetActive(false);
    EXPECT_TRUE(deactivated->GetActiveCoroutines().empty());
    DestroyObjectImmediate(destroyed, true);
    EXPECT_EQ(1, operation.GetRefCount());
    EXPECT_FALSE(operation.HasCompletionCallback());
    EXPECT_EQ(idle + 1, Queued());
    ClearEvents();
    RunFrames(3);

    // Only the disabled behaviour's coroutine still steps, once per frame.
    EXPECT_EQ(Line(2, "afterUpdate", "Disabled.Loop 2") + " | " + Line(3, "afterUpdate", "Disabled.Loop 3") + " | " +
                  Line(4, "afterUpdate", "Disabled.Loop 4"),
        Matching("Loop"));
    operation.Finish();
    EXPECT_EQ("", Matching("Yield resumed") + Matching("Nested resumed"));
}

TEST_F(CoroutineTest, StoppingByNameCancelsEveryContinuationOfThatNameButDetachesOnlyTheOldest)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();

    // Both waiting on a queued continuation: both end.
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    Coroutine* other = probe->StartCoroutineManaged("YieldNullTwice", nullptr);
    ASSERT_NE(nullptr, other);
    probe->StopCoroutineByName("Loop");
    EXPECT_EQ(idle + 1, Queued());
    ASSERT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    EXPECT_EQ(other, probe->GetActiveCoroutines().front()->GetData());

    // Both waiting on an operation: only the oldest listed one is detached.
    ManualOperation first;
    ManualOperation second;
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", WrapOperation(first)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", WrapOperation(second)));
    probe->StopCoroutineByName("Yield");
    EXPECT_FALSE(first.HasCompletionCallback());
    EXPECT_EQ(1, first.GetRefCount()) << "the detached coroutine ended and let its operation go";
    EXPECT_TRUE(second.HasCompletionCallback());
    ClearEvents();
    first.Finish();
    second.Finish();
    EXPECT_EQ(Line(0, "setup", "Probe.Yield resumed"), Matching("Yield resumed"));
    EXPECT_EQ(1, second.GetRefCount());

    // A name nothing runs under stops nothing.
    probe->StopCoroutineByName("Loop");
    probe->StopCoroutineByName(nullptr);
    EXPECT_EQ(idle + 1, Queued());
    RunFrames(2);
    EXPECT_EQ("", Matching("Loop"));
    EXPECT_EQ(Line(1, "afterUpdate", "Probe.YieldTwice middle") + " | " +
                  Line(2, "afterUpdate", "Probe.YieldTwice resumed"),
        Matching("YieldTwice"));
    EXPECT_EQ(idle, Queued());
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, StoppingByEnumeratorOrRecordEndsOnlyThatCoroutine)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();

    ScriptingInvocation call(probe->FindMethod("Loop"));
    call.object = probe->GetInstance();
    ScriptingObjectPtr enumerator = Keep(call.Invoke(nullptr));
    ASSERT_NE(nullptr, enumerator);
    ASSERT_NE(nullptr, probe->StartCoroutineEnumerator(enumerator));
    Coroutine* byRecord = probe->StartCoroutineManaged("YieldNullTwice", nullptr);
    Coroutine* keeps = probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForSeconds", 0.5f / 64.0f));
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

    ClearEvents();
    RunFrames(3);
    EXPECT_EQ("", Matching("Loop"));
    EXPECT_EQ(Line(1, "afterUpdate", "Probe.YieldTwice middle") + " | " +
                  Line(2, "afterUpdate", "Probe.YieldTwice resumed"),
        Matching("YieldTwice"));
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, AContinuationOfADetachedCoroutineReportsAndIsReleased)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();
    LogCapture log;
    Coroutine* record = probe->StartCoroutineManaged("Loop", nullptr);
    ASSERT_NE(nullptr, record);
    // Detached without cancelling its queued step, which then finds no behaviour.
    Coroutine::RemoveFromList(record);
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    ClearEvents();
    RunFrames(2);
    EXPECT_EQ("", Matching("Loop"));
    std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Coroutine continue failure", entries[0].message);
    EXPECT_EQ(probe->GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, WithoutADelayedCallManagerNothingIsQueuedAndStoppingStillDetaches)
{
    // As while the engine shuts down: the manager has left its slot.
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, nullptr));

    EXPECT_EQ(nullptr, probe->StartCoroutineManaged("YieldNull", nullptr)) << "nothing can resume it";
    EXPECT_EQ(Line(0, "setup", "Probe.Yield begin"), Matching("Yield"));
    EXPECT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    probe->StopAllCoroutines();
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());

    // The step queued before is still there: it finds its coroutine stopped.
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, m_Calls));
    LogCapture log;
    RunFrames(1);
    EXPECT_EQ(1u, log.CountContaining("Coroutine continue failure"));
    EXPECT_EQ("", Matching("Loop 1"));
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, AnExceptionInMoveNextOrCurrentEndsThatCoroutineOnly)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();
    DispatchCapture log;

    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Throws", nullptr));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    // Current throwing in the first step: no record, no wrapper.
    EXPECT_EQ(nullptr, probe->StartCoroutineEnumerator(ScriptingNewObject(kemratests::TestClass("", "ThrowingCurrent"))));
    RunFrames(3);

    EXPECT_EQ(Line(0, "setup", "Probe.Throws begin") + " | " + Line(1, "afterUpdate", "Probe.Throws throwing"),
        Matching("Throws"));
    EXPECT_EQ(Line(0, "setup", "Probe.Loop 0") + " | " + Line(1, "afterUpdate", "Probe.Loop 1") + " | " +
                  Line(2, "afterUpdate", "Probe.Loop 2") + " | " + Line(3, "afterUpdate", "Probe.Loop 3"),
        Matching("Loop"));
    size_t thrown = 0;
    for (const DispatchCapture::Entry& entry : log.Entries())
        if (entry.mode == kScriptingExceptionLogMode)
        {
            ++thrown;
            EXPECT_EQ(probe->GetInstanceID(), entry.instanceID) << entry.message;
        }
    EXPECT_EQ(2u, thrown);
    size_t fromMoveNext = 0;
    size_t fromCurrent = 0;
    for (const DispatchCapture::Entry& entry : log.Entries())
        if (entry.mode == kScriptingExceptionLogMode)
        {
            fromMoveNext += entry.message.find("thrown by a coroutine") != std::string::npos;
            fromCurrent += entry.message.find("no current value") != std::string::npos;
        }
    EXPECT_EQ(1u, fromMoveNext);
    EXPECT_EQ(1u, fromCurrent);
    ASSERT_EQ(1u, probe->GetActiveCoroutines().size_slow());
    probe->StopAllCoroutines();
    EXPECT_EQ(idle, Queued());
}

TEST_F(CoroutineTest, WaitForSecondsFollowsScaledTimeAndANaNDelayNeverComes)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();

    // A NaN delay never resumes, and the calls queued around it keep their times.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("YieldTwice", NewYieldInstruction("WaitForSeconds", 2.5f / 64.0f)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", nan)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    RunFrames(8);
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    EXPECT_EQ(Line(3, "afterUpdate", "Probe.YieldTwice middle") + " | " +
                  Line(6, "afterUpdate", "Probe.YieldTwice resumed"),
        Matching("/afterUpdate/Probe.YieldTwice"));
    EXPECT_EQ(At(8, "afterUpdate"), WhenLogged("Loop 8"));
    probe->StopAllCoroutines();
    EXPECT_EQ(idle, Queued());

    // Time scale 0: scaled time stands still, so no delay comes while it stays 0.
    Mark();
    m_Time->SetTimeScale(0.0f);
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", 0.5f / 64.0f)));
    ASSERT_NE(nullptr, probe->StartCoroutineManaged("Loop", nullptr));
    RunFrames(6);
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    EXPECT_EQ(At(6, "afterUpdate"), WhenLogged("Loop 6")) << "null still resumes every frame";
    m_Time->SetTimeScale(1.0f);
    RunFrames(2);
    EXPECT_NE("never", WhenLogged("Yield resumed"));
    probe->StopAllCoroutines();
}

TEST_F(CoroutineTest, ACoroutineStartedFromOnDestroyIsReleasedWithoutResuming)
{
    // Only the component goes: its game object stays active, so OnDestroy's
    // coroutine starts, and must end with the behaviour.
    MonoBehaviour* probe = AddProbe();
    Kemra::GameObject* gameObject = &probe->GetGameObject();
    const int32_t gameObjectID = gameObject->GetInstanceID();
    const size_t idle = Queued();
    CoroutineProbe::s_StartOnDestroy = true;
    CoroutineProbe::s_OnDestroySeconds = 1.5f / 64.0f;
    DestroyObjectImmediate(probe, true);
    CoroutineProbe::s_StartOnDestroy = false;

    ASSERT_NE(-1, IndexOf("Probe.OnDestroy"));
    EXPECT_EQ(IndexOf("Probe.OnDestroy") + 1, IndexOf("Probe.Yield begin"));
    EXPECT_EQ(idle, Queued()) << "its continuation went with the behaviour";
    RunFrames(4);
    EXPECT_EQ("never", WhenLogged("Yield resumed"));
    ASSERT_EQ(gameObject, Object::IDToPointer(gameObjectID));
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());
}

TEST_F(CoroutineTest, OnDestroyOfADestroyedGameObjectCannotStartACoroutine)
{
    MonoBehaviour* probe = AddProbe();
    const size_t idle = Queued();
    LogCapture log;
    CoroutineProbe::s_StartOnDestroy = true;
    DestroyObjectImmediate(&probe->GetGameObject(), true);
    CoroutineProbe::s_StartOnDestroy = false;

    ASSERT_NE(-1, IndexOf("Probe.OnDestroy"));
    EXPECT_EQ(-1, IndexOf("Yield begin"));
    EXPECT_EQ(1u, log.CountContaining("Coroutine 'Yield' couldn't be started because the the game object 'Probe' is inactive!"));
    EXPECT_EQ(idle, Queued());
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

__attribute__((noinline)) void ClearStack()
{
    volatile char scratch[32768];
    for (size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = 0;
}

void CollectAndFinalize()
{
    ClearStack();
    for (int round = 0; round < 3; ++round)
        ScriptingCollectGarbage();
    ScriptingRunPendingFinalizers();
}

}

// What frees the records is checked by the AddressSanitizer run: a record
// freed too early is a use after free in the next frame, one never freed a leak.
TEST_F(CoroutineTest, AWrappedRecordLivesUntilBothItsCoroutineAndItsWrapperAreGone)
{
    MonoBehaviour* probe = AddProbe();
    const int count = 16;

    // Running: finalising the wrappers only unmarks the records, which keep
    // stepping; stopping them then frees them.
    StartUnreferencedWrappers(*probe, "Loop", count);
    CollectAndFinalize();
    RunFrames(1);
    ASSERT_EQ(static_cast<size_t>(count), probe->GetActiveCoroutines().size_slow());
    EXPECT_EQ(static_cast<size_t>(count), CountLogged("/afterUpdate/Probe.Loop 1"));
    size_t unmarked = 0;
    for (ListNode<Coroutine>& node : probe->GetActiveCoroutines())
        unmarked += !node.GetData()->m_HasScriptWrapper;
    EXPECT_GE(unmarked, static_cast<size_t>(count / 4));
    probe->StopAllCoroutines();

    // Finished: the records stay, unlinked and without their enumerator,
    // until their wrappers' finaliser frees them.
    StartUnreferencedWrappers(*probe, "YieldNullTwice", count);
    std::vector<Coroutine*> records;
    for (ListNode<Coroutine>& node : probe->GetActiveCoroutines())
        records.push_back(node.GetData());
    RunFrames(2);
    EXPECT_TRUE(probe->GetActiveCoroutines().empty());
    for (Coroutine* record : records)
    {
        EXPECT_TRUE(record->m_IsFinished);
        EXPECT_TRUE(record->m_HasScriptWrapper);
        EXPECT_FALSE(record->IsInList());
        EXPECT_EQ(0u, record->m_CoroutineEnumeratorGCHandle);
        EXPECT_EQ(nullptr, record->m_Behaviour);
    }
    records.clear();
    CollectAndFinalize();
}

TEST_F(CoroutineTest, AnAssetOnlyASuspendedCoroutineHoldsSurvivesTheUnusedAssetWalkUntilItEnds)
{
    MonoBehaviour* probe = AddProbe();
    auto* text =
        static_cast<TextAsset*>(CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const int32_t id = text->GetInstanceID();
    auto* enumerator =
        static_cast<kemratests::HoldingEnumerator*>(covane::NewObject(covane::ClassFromFullName("HoldingEnumerator")));
    ASSERT_NE(nullptr, enumerator);
    enumerator->held = ScriptingObjectFromNative(text);
    enumerator->steps = 2;
    // The engine holds the enumerator through a strong handle only.
    probe->StartCoroutineEnumerator(enumerator);
    enumerator = nullptr;
    // The fixture's own objects stay out of the walk (hide flag 32): only
    // the asset's fate is under test.
    ObjectArray world;
    ::Object::FindObjectsOfClass(0, world, false);
    for (::Object* object : world)
    {
        if (object != text)
            object->SetHideFlags(object->GetHideFlags() | 32);
    }
    CollectUnusedAssets(true);
    EXPECT_EQ(text, ::Object::IDToPointer(id));
    RunFrames(4);
    ASSERT_TRUE(probe->GetActiveCoroutines().empty());
    CollectUnusedAssets(true);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
}
