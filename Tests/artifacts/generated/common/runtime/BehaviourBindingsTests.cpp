// The enabled flag, invokes, coroutines and the GUI-layout flag through the
// behaviour natives.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineComponentBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMonoBehaviourBindings.h"

namespace
{
using covane::StringNew;
using kemrabindings::Receiver;
using BehaviourBindingsTests = BindingsTest;

// Counts the calls of the virtual enable operation.
class CountingBehaviour : public Behaviour
{
public:
    CountingBehaviour() : Behaviour(kMemBaseObject) {}
    // The call is counted before the base class sees it, so a call that changes nothing still
    // counts.
    void SetEnabled(bool enabled) override
    {
        ++m_Calls;
        Behaviour::SetEnabled(enabled);
    }
    // Both manager hooks are empty, so no manager is given a pointer to this object, which lives
    // on the test's stack.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    int m_Calls = 0;
};

// A script object standing for `native` without the registry's binding.
ScriptingObjectPtr ScriptObjectFor(const char* className, void* native)
{
    // Only the script object learns of the native one here; the native object holds no link back.
    // A caller whose native object is a local must therefore clear the cached pointer before that
    // local goes out of scope.
    ScriptingObjectPtr object = covane::NewObject(covane::ClassFromFullName(className));
    ScriptingObjectSetCachedPtr(object, native);
    return object;
}
}

TEST_F(BehaviourBindingsTests, SetEnabledAlwaysCallsTheVirtualOperation)
{
    CountingBehaviour behaviour;
    ScriptingObjectPtr script = ScriptObjectFor("KemraEngine.Behaviour", &behaviour);
    // Writing the current value back twice changes nothing, yet both calls must arrive. A native
    // that skipped equal values would leave the count at 0.
    Behaviour_Set_Custom_PropEnabled(script, behaviour.GetEnabled());
    Behaviour_Set_Custom_PropEnabled(script, behaviour.GetEnabled());
    EXPECT_EQ(2, behaviour.m_Calls);
    Behaviour_Set_Custom_PropEnabled(script, !behaviour.GetEnabled());
    EXPECT_EQ(3, behaviour.m_Calls);
    EXPECT_EQ(behaviour.GetEnabled(), Behaviour_Get_Custom_PropEnabled(script));
    // The script object lives until it is collected, but the behaviour ends with this scope, so
    // the link is cut first.
    ScriptingObjectSetCachedPtr(script, nullptr);
}

TEST_F(BehaviourBindingsTests, NullArgumentsRaiseBeforeTheBehaviourCheck)
{
    // A light is a valid native object that is no MonoBehaviour. If the type check ran before the
    // argument check, the calls below would raise the coroutine message instead of the null one.
    Light* light = static_cast<Light*>(CreateObjectFromClassID(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Own(*light);
    ScriptingObjectPtr notABehaviour = ScriptingObjectFromNative(light);
    // Lambdas without captures convert to plain function pointers, so natives with different
    // parameter lists fit one table. Each passes null for all its arguments after the receiver.
    const struct
    {
        const char* name;
        void (*call)(ScriptingObjectPtr self);
    } cases[] = {
        {"StartCoroutine_Auto", [](ScriptingObjectPtr self) { MonoBehaviour_CUSTOM_StartCoroutine_Auto(self, nullptr); }},
        {"StartCoroutine", [](ScriptingObjectPtr self) { MonoBehaviour_CUSTOM_StartCoroutine(self, nullptr, nullptr); }},
        {"StopCoroutineViaEnumerator_Auto",
            [](ScriptingObjectPtr self) { MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(self, nullptr); }},
        {"StopCoroutine_Auto", [](ScriptingObjectPtr self) { MonoBehaviour_CUSTOM_StopCoroutine_Auto(self, nullptr); }},
    };
    for (const auto& c : cases)
    {
        const Raised raised = RaisedBy([&] { c.call(notABehaviour); });
        EXPECT_EQ("System.NullReferenceException", raised.className) << c.name;
        EXPECT_EQ("(null)", raised.message) << c.name;
        // Here the receiver and the arguments are both null, and the empty message shows that the
        // receiver is checked first. A null argument on a live receiver gives "(null)" instead.
        const Raised noSelf = RaisedBy([&] { c.call(nullptr); });
        EXPECT_EQ("System.NullReferenceException", noSelf.className) << c.name;
        EXPECT_EQ("", noSelf.message) << c.name;
    }
}

TEST_F(BehaviourBindingsTests, CoroutineMembersRefuseWhatIsNoNumberedScriptComponent)
{
    Light* light = static_cast<Light*>(CreateObjectFromClassID(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Own(*light);
    // This component exists to supply a real enumerator, so that the null-argument check passes
    // and the calls get as far as the check of the receiver.
    MonoBehaviour& numbered = AddScript(NewGameObject("Holder"), "Receiver");
    ScriptingObjectPtr routine = InstanceOf<Receiver>(numbered)->Routine();
    // Constructed directly rather than through the object factory, this one has the right type and
    // must still be refused. Type alone is not enough.
    MonoBehaviour unnumbered(kMemBaseObject);
    const ScriptingObjectPtr selves[] = {ScriptingObjectFromNative(light),
        ScriptObjectFor("KemraTests.Receiver", &unnumbered)};
    for (ScriptingObjectPtr self : selves)
    {
        Raised raised = RaisedBy([&] { MonoBehaviour_CUSTOM_StartCoroutine_Auto(self, routine); });
        EXPECT_EQ("System.ArgumentException", raised.className);
        EXPECT_EQ("Coroutines can only be started from a MonoBehaviour", raised.message);
        raised = RaisedBy([&] { MonoBehaviour_CUSTOM_StartCoroutine(self, StringNew("Routine"), nullptr); });
        EXPECT_EQ("Coroutines can only be started from a MonoBehaviour", raised.message);
        raised = RaisedBy([&] { MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(self, routine); });
        EXPECT_EQ("System.ArgumentException", raised.className);
        EXPECT_EQ("Coroutines can only be stopped on a MonoBehaviour", raised.message);
    }
    // The refusal has to come before the coroutine is attached, so nothing may be left on the
    // list.
    EXPECT_TRUE(unnumbered.GetActiveCoroutines().empty());
    // Only the second receiver was linked by hand to a local. The light is owned by the fixture
    // and needs no such step.
    ScriptingObjectSetCachedPtr(selves[1], nullptr);
}

TEST_F(BehaviourBindingsTests, ANameStartedCoroutineRunsAndStopsByName)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("Runner"), "Receiver");
    Receiver* receiver = InstanceOf<Receiver>(behaviour);
    ScriptingObjectPtr self = behaviour.GetInstance();
    EXPECT_NE(nullptr, MonoBehaviour_CUSTOM_StartCoroutine(self, StringNew("Routine"), nullptr));
    // Starting runs the body up to its first yield at once, so one step is counted before any
    // frame has passed.
    EXPECT_EQ(1, receiver->routineSteps);
    // Two more resumes, one for each null yield, finish the routine. Three frames are enough for
    // both.
    RunFrames(3);
    EXPECT_EQ(1, receiver->routineDone);

    // The same instance is used for the second half, so its counters go back to zero by hand.
    receiver->routineSteps = 0;
    receiver->routineDone = 0;
    MonoBehaviour_CUSTOM_StartCoroutine(self, StringNew("Routine"), nullptr);
    // A null name is an empty one: it stops nothing and raises nothing.
    MonoBehaviour_CUSTOM_StopCoroutine(self, nullptr);
    EXPECT_FALSE(behaviour.GetActiveCoroutines().empty());
    MonoBehaviour_CUSTOM_StopCoroutine(self, StringNew("Routine"));
    RunFrames(3);
    // The one step is the one taken inside the start call. Had the stop by name failed, these
    // three frames would have brought the count to 3 and set the done mark.
    EXPECT_EQ(1, receiver->routineSteps);
    EXPECT_EQ(0, receiver->routineDone);
}

TEST_F(BehaviourBindingsTests, AnEnumeratorCoroutineStopsByItsObjectUntilItsRecordIsReleased)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("Runner"), "Receiver");
    Receiver* receiver = InstanceOf<Receiver>(behaviour);
    ScriptingObjectPtr self = behaviour.GetInstance();
    ScriptingObjectPtr handle = MonoBehaviour_CUSTOM_StartCoroutine_Auto(self, receiver->Routine());
    ASSERT_NE(nullptr, handle);
    MonoBehaviour_CUSTOM_StopCoroutine_Auto(self, handle);
    RunFrames(3);
    // The stop came before any frame, so only the step made by the start itself is counted.
    EXPECT_EQ(1, receiver->routineSteps);

    ScriptingObjectPtr second = MonoBehaviour_CUSTOM_StartCoroutine_Auto(self, receiver->Routine());
    ASSERT_NE(nullptr, second);
    // Once its record is released, the script object no longer leads to a coroutine. Stopping
    // through it then fails just as a null argument does, with the "(null)" message.
    Coroutine_CUSTOM_ReleaseCoroutine(second);
    const Raised raised = RaisedBy([&] { MonoBehaviour_CUSTOM_StopCoroutine_Auto(self, second); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("(null)", raised.message);
    // This goes through the behaviour and needs no handle, so it still clears what the released
    // handle can no longer stop.
    MonoBehaviour_CUSTOM_StopAllCoroutines(self);
    EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
}

TEST_F(BehaviourBindingsTests, InvokesRunWhenDueAndCancel)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("Invoker"), "Receiver");
    Receiver* receiver = InstanceOf<Receiver>(behaviour);
    ScriptingObjectPtr self = behaviour.GetInstance();
    // SetUp already ran the first frame, so the next adds 0.02 s and later ones 1/64 s. After two
    // frames 0.0356 s have passed and the call is not due; the third brings 0.0513 s, past the
    // 0.05 s delay.
    MonoBehaviour_CUSTOM_Invoke(self, StringNew("Tick"), 0.05f);
    EXPECT_TRUE(MonoBehaviour_CUSTOM_IsInvoking(self, StringNew("Tick")));
    EXPECT_FALSE(MonoBehaviour_CUSTOM_IsInvoking(self, StringNew("Other")));
    EXPECT_TRUE(MonoBehaviour_CUSTOM_Internal_IsInvokingAll(self));
    RunFrames(2);
    EXPECT_EQ(0, receiver->ticks);
    RunFrames(4);
    EXPECT_EQ(1, receiver->ticks);
    // A single invoke leaves the queue once it has run, so nothing is pending any more.
    EXPECT_FALSE(MonoBehaviour_CUSTOM_Internal_IsInvokingAll(self));

    // Both calls are due at once but are cancelled before a frame runs, the first by name and the
    // second with all others. The tick count therefore stays at 1 from the first half.
    MonoBehaviour_CUSTOM_InvokeRepeating(self, StringNew("Tick"), 0.0f, 0.02f);
    MonoBehaviour_CUSTOM_CancelInvoke(self, StringNew("Tick"));
    MonoBehaviour_CUSTOM_Invoke(self, StringNew("Tick"), 0.0f);
    MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(self);
    RunFrames(4);
    EXPECT_EQ(1, receiver->ticks);
}

TEST_F(BehaviourBindingsTests, ARepeatRateAtTheMinimumIsRefusedWithTheScriptException)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("Invoker"), "Receiver");
    ScriptingObjectPtr self = behaviour.GetInstance();
    // The rate equals the limit exactly, and the rule is strictly larger, so it is refused. The
    // check below shows that nothing was queued before the exception.
    const Raised raised = RaisedBy([&] { MonoBehaviour_CUSTOM_InvokeRepeating(self, StringNew("Tick"), 0.0f, 0.00001f); });
    EXPECT_EQ("KemraEngine.KemraException", raised.className);
    EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", raised.message);
    EXPECT_FALSE(MonoBehaviour_CUSTOM_Internal_IsInvokingAll(self));
}

TEST_F(BehaviourBindingsTests, UseGUILayoutStartsTrueAndKeepsWhatIsSet)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("Gui"), "Receiver");
    ScriptingObjectPtr self = behaviour.GetInstance();
    EXPECT_TRUE(MonoBehaviour_Get_Custom_PropUseGUILayout(self));
    MonoBehaviour_Set_Custom_PropUseGUILayout(self, false);
    EXPECT_FALSE(MonoBehaviour_Get_Custom_PropUseGUILayout(self));
    // The native object is asked as well, so the flag is known to reach the component and not just
    // the script side.
    EXPECT_FALSE(behaviour.GetUseGUILayout());
}
