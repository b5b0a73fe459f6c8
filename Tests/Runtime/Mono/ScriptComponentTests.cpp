#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Runtime/Mono/ScriptComponentProbes.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"
#include "Tests/Runtime/Player/NullAudio.h"
#include "Tests/Support/LogCapture.h"

using scriptloop::ScriptPlayerLoopFixture;
using Lines = std::vector<std::string>;

namespace
{
// Adds the probe scripts' wiring to the player loop fixture. The probes are steered through static
// members, which outlive a single test, so whatever one test sets there has to be reset before the
// next one runs.
class ScriptComponentTests : public ScriptPlayerLoopFixture
{
public:
    // The base comes first, then the sink and the static hooks. A hook left over from an earlier
    // test would call into a scene that is gone.
    void SetUp() override
    {
        ScriptPlayerLoopFixture::SetUp();
        // Has to be in place before a probe is created: Awake and OnEnable run inside AddScript,
        // and their lines would be missing from the log otherwise.
        scriptprobes::SetEventSink(&scriptloop::RecordScriptEvent);
        scriptprobes::Thrower::throwIn.clear();
        scriptprobes::Mutator::onUpdate = nullptr;
        scriptprobes::RenderMutator::onRenderObject = nullptr;
        scriptprobes::LifecycleProbe::destroyGameObjectInOnDestroy.clear();
    }
    // The reverse of SetUp around the base call: the Update hook goes first, since its lambda may
    // refer to the test's objects, while the sink stays until the base is done, so a callback
    // raised during the base teardown still finds a receiver.
    void TearDown() override
    {
        scriptprobes::Mutator::onUpdate = nullptr;
        ScriptPlayerLoopFixture::TearDown();
        scriptprobes::SetEventSink(nullptr);
    }

    // With both defaults, Awake and OnEnable have already been logged when this returns. With
    // enabled false only Awake has run; with active false neither has, and both wait for the game
    // object's activation.
    MonoBehaviour& Probe(const char* name, bool active = true, bool enabled = true)
    {
        return AddScript(NewGameObject(name, active), "LifecycleProbe", enabled);
    }

    // The entries of exception logs (mode 0x20104) by context.
    static std::vector<int32_t> ExceptionContexts(const DispatchCapture& capture)
    {
        std::vector<int32_t> ids;
        // Log order and repeats are kept, so the result tells both which behaviour threw and how
        // often: two behaviours throwing in three frames give six IDs, not two.
        for (const DispatchCapture::Entry& entry : capture.Entries())
            if (entry.mode == kScriptingExceptionLogMode)
                ids.push_back(entry.instanceID);
        return ids;
    }
};

// One per-frame block of the probe that runs everything while enabled and
// active: frames with a fixed step (the even ones) add FixedUpdate.
Lines RunningFrame(const std::string& who, int frame)
{
    const std::string f = std::to_string(frame);
    Lines lines;
    // Lines follow the order of the passes within a frame. RunningFrame("A", 2) gives four lines
    // beginning with "2/fixed/A.FixedUpdate"; RunningFrame("A", 1) gives three, beginning with
    // "1/update/A.Update".
    if (frame % 2 == 0)
        lines.push_back(f + "/fixed/" + who + ".FixedUpdate");
    lines.push_back(f + "/update/" + who + ".Update");
    lines.push_back(f + "/late/" + who + ".LateUpdate");
    lines.push_back(f + "/render/" + who + ".OnRenderObject");
    return lines;
}

// Joins the parts in the order given, so a case can put its irregular opening lines in front of
// regular RunningFrame blocks.
Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
}

// A table of scenes, each run in a fixture of its own, so that frame numbers start at 0 again and
// no event of one case shows up in the next.
TEST_F(ScriptComponentTests, LifecycleFollowsTheFramesAndPasses)
{
    struct Case
    {
        const char* name;
        // Builds the scene and runs three frames, acting between them.
        std::function<void(ScriptComponentTests&)> run;
        // The complete log of the case: an extra callback fails the comparison just as a missing
        // or misplaced one does.
        Lines expected;
    };
    const Case cases[] = {
        {"active and enabled at load",
            [](ScriptComponentTests& t) {
                // Creation happens outside a frame, so Awake and OnEnable carry "0/setup". Start
                // waits for the start pass of frame 1, ahead of that frame's Update.
                t.Probe("A");
                t.RunFrames(3);
            },
            Concat({{"0/setup/A.Awake", "0/setup/A.OnEnable", "1/start/A.Start"}, RunningFrame("A", 1),
                RunningFrame("A", 2), RunningFrame("A", 3)})},
        {"disabled on an active game object: Awake only",
            [](ScriptComponentTests& t) {
                // Awake depends on the game object being active, not on the behaviour being
                // enabled. OnEnable has not run, so Start and the per-frame calls stay away for
                // three frames.
                t.Probe("B", true, false);
                t.RunFrames(3);
            },
            {"0/setup/B.Awake"}},
        {"inactive, activated after the first frame",
            [](ScriptComponentTests& t) {
                // Nothing is logged for frame 1. Activation between frames is stamped "1/setup",
                // after the last frame that ran, and Start then comes in frame 2, even before that
                // frame's FixedUpdate.
                MonoBehaviour& probe = t.Probe("C", false);
                t.RunFrames(1);
                probe.GetGameObject().SetActive(true);
                t.RunFrames(2);
            },
            Concat({{"1/setup/C.Awake", "1/setup/C.OnEnable", "2/start/C.Start"}, RunningFrame("C", 2),
                RunningFrame("C", 3)})},
        {"enabled and disabled before the first pass: Start only on re-enabling",
            [](ScriptComponentTests& t) {
                // Creation enables the probe and the next line disables it again, so frame 1 finds
                // nothing to start. Re-enabling repeats OnEnable but not Awake, and the Start
                // still owed comes in frame 2.
                MonoBehaviour& probe = t.Probe("D");
                probe.SetEnabled(false);
                t.RunFrames(1);
                probe.SetEnabled(true);
                t.RunFrames(2);
            },
            Concat({{"0/setup/D.Awake", "0/setup/D.OnEnable", "0/setup/D.OnDisable", "1/setup/D.OnEnable",
                       "2/start/D.Start"},
                RunningFrame("D", 2), RunningFrame("D", 3)})},
        {"added during the Update pass: Start after that pass, Update from the next frame",
            [](ScriptComponentTests& t) {
                // Created here with only its transform, so that the Update hook has a target that
                // exists before the pass begins.
                Kemra::GameObject& later = t.NewGameObject("F");
                // A component count of 1 means the transform alone, so the script is added in
                // frame 1 and not again in frame 2. Awake and OnEnable run nested inside M's
                // Update, which is why their lines carry the "update" pass. F still gets
                // LateUpdate and OnRenderObject in frame 1, but its first FixedUpdate and Update
                // come in frame 2.
                scriptprobes::Mutator::onUpdate = [&t, &later](MonoBehaviour&) {
                    if (later.GetComponentCount() == 1)
                        t.AddScript(later, "LifecycleProbe");
                };
                t.AddScript(t.NewGameObject("M"), "Mutator");
                t.RunFrames(2);
                // The lambda refers to this scene's objects, so it is dropped before the case ends
                // and the scene is torn down.
                scriptprobes::Mutator::onUpdate = nullptr;
            },
            {"1/update/M.Update", "1/update/F.Awake", "1/update/F.OnEnable", "1/afterUpdate/F.Start",
                "1/late/F.LateUpdate", "1/render/F.OnRenderObject", "2/fixed/F.FixedUpdate", "2/update/M.Update",
                "2/update/F.Update", "2/late/F.LateUpdate", "2/render/F.OnRenderObject"}},
        {"a scriptable object: Awake and OnEnable at creation, OnDisable and OnDestroy at destruction",
            [](ScriptComponentTests& t) {
                // There is no game object to name it, so the part before the dot is empty in the
                // expected lines. The frame run in between adds no line: a scriptable object takes
                // no part in the per-frame passes.
                MonoBehaviour& data = t.NewScriptableObject("DataProbe");
                EXPECT_EQ(1, data.GetScriptType());
                t.RunFrames(1);
                DestroyObjectImmediate(&data, false);
            },
            {"0/setup/.Awake", "0/setup/.OnEnable", "1/setup/.OnDisable", "1/setup/.OnDestroy"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The test framework has already called SetUp once and will call TearDown once after the
        // body. Tearing down first and setting up second keeps the calls paired, and the last
        // case's fixture is left for the framework to close.
        TearDown();
        SetUp();
        c.run(*this);
        EXPECT_EQ(c.expected, Events());
    }
}

// An exception in Awake must take effect before AddScript returns, not at the next frame.
TEST_F(ScriptComponentTests, AThrowingAwakeDisablesTheBehaviourAtOnce)
{
    // The key is the object's name and the method, as in the event lines; the value selects the
    // kind of exception. Both this and the capture have to precede AddScript, which runs Awake.
    scriptprobes::Thrower::throwIn["E.Awake"] = "managed";
    DispatchCapture capture;
    MonoBehaviour& thrower = AddScript(NewGameObject("E"), "Thrower");
    EXPECT_FALSE(thrower.GetEnabled());
    EXPECT_TRUE(thrower.GetDidAwake());
    // Two frames, the second with a fixed step, give Start, Update and FixedUpdate their chance to
    // run wrongly.
    RunFrames(2);
    // It counts as awoken: OnDisable runs; OnEnable, Start and Update never do.
    EXPECT_EQ((Lines{"0/setup/E.Awake", "0/setup/E.OnDisable"}), Events());
    // Exactly one exception entry, and its context is the behaviour that threw.
    EXPECT_EQ((std::vector<int32_t>{thrower.GetInstanceID()}), ExceptionContexts(capture));
}

TEST_F(ScriptComponentTests, ExecutionOrdersRunAscendingWithinEachPass)
{
    // Added in the order 10, -5, 0, so that running in order of creation could not pass for
    // running in execution order.
    AddScript(NewGameObject("ten"), "OrderProbeA", true, 10);
    AddScript(NewGameObject("minusFive"), "OrderProbeB", true, -5);
    AddScript(NewGameObject("zero"), "OrderProbeC", true, 0);
    ClearEvents();
    RunFrames(2);
    Lines updates;
    // rfind with position 0 tests for the prefix "2/". The dot in ".Update" matters:
    // ".FixedUpdate" and ".LateUpdate" do not contain it, so those lines are left out.
    for (const std::string& line : Events())
        if (line.rfind("2/", 0) == 0 && line.find(".Update") != std::string::npos)
            updates.push_back(line);
    EXPECT_EQ((Lines{"2/update/minusFive.Update", "2/update/zero.Update", "2/update/ten.Update"}), updates);
    Lines fixed;
    // No frame test is needed here, since frame 2 is the only one of the two with a fixed step.
    for (const std::string& line : Events())
        if (line.find(".FixedUpdate") != std::string::npos)
            fixed.push_back(line);
    EXPECT_EQ((Lines{"2/fixed/minusFive.FixedUpdate", "2/fixed/zero.FixedUpdate", "2/fixed/ten.FixedUpdate"}), fixed);
}

// A nested destruction: destroying the component calls OnDestroy, which destroys the game object
// that still owns the component. The inner call must neither run OnDestroy again nor leave either
// object behind.
TEST_F(ScriptComponentTests, DestroyImmediateOfTheGameObjectFromOnDestroyGetsNoSecondOnDestroy)
{
    scriptprobes::LifecycleProbe::destroyGameObjectInOnDestroy["G"] = true;
    MonoBehaviour& probe = Probe("G");
    // IDs are read while both objects live. After the destruction the references dangle, and
    // looking the ID up is the way left to ask whether the object is gone.
    const int32_t probeID = probe.GetInstanceID();
    const int32_t gameObjectID = probe.GetGameObject().GetInstanceID();
    RunFrames(1);
    ClearEvents();
    DispatchCapture capture;
    // The component goes; its OnDestroy takes the game object with it.
    DestroyObjectImmediate(&probe, false);
    // Each callback appears once, although both the component and its owner were destroyed.
    EXPECT_EQ((Lines{"1/setup/G.OnDisable", "1/setup/G.OnDestroy"}), Events());
    EXPECT_EQ(nullptr, Object::IDToPointer(gameObjectID));
    EXPECT_EQ(nullptr, Object::IDToPointer(probeID));
    EXPECT_EQ(1u, capture.CountContaining(
                      "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    // Frames after the destruction must add nothing, so the count stays at the two lines above.
    RunFrames(2);
    EXPECT_EQ(2u, Events().size());
}

// Exceptions are contained per behaviour and per call: a thrower is not disabled for failing in
// Update, so it is called and fails again in each frame.
TEST_F(ScriptComponentTests, AnExceptionInOneBehaviourNeverStopsThePassForTheOthers)
{
    // One exception of each kind, since script and native exceptions both have to be stopped
    // before they leave the pass. C throws nothing and shows that the pass goes on to the end.
    scriptprobes::Thrower::throwIn["A.Update"] = "managed";
    scriptprobes::Thrower::throwIn["B.Update"] = "native";
    MonoBehaviour& a = AddScript(NewGameObject("A"), "Thrower");
    MonoBehaviour& b = AddScript(NewGameObject("B"), "Thrower");
    AddScript(NewGameObject("C"), "LifecycleProbe");
    DispatchCapture capture;
    RunFrames(3);
    Lines updates;
    for (const std::string& line : Events())
        if (line.find(".Update") != std::string::npos)
            updates.push_back(line);
    EXPECT_EQ((Lines{"1/update/A.Update", "1/update/B.Update", "1/update/C.Update", "2/update/A.Update",
                  "2/update/B.Update", "2/update/C.Update", "3/update/A.Update", "3/update/B.Update",
                  "3/update/C.Update"}),
        updates);
    const std::vector<int32_t> ids = ExceptionContexts(capture);
    // Two throwers in three frames give six entries. The loop below assumes they alternate, A at
    // even and B at odd positions, because A's Update runs before B's.
    ASSERT_EQ(6u, ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(i % 2 == 0 ? a.GetInstanceID() : b.GetInstanceID(), ids[i]) << i;
    // The exception entries carry the script's message.
    size_t managed = 0, native = 0;
    for (const DispatchCapture::Entry& entry : capture.Entries())
        if (entry.mode == kScriptingExceptionLogMode)
        {
            // The comparison yields 0 or 1, so each sum counts matching entries. The two texts do
            // not contain each other, so no entry is counted twice.
            managed += entry.message.find("A failed") != std::string::npos;
            native += entry.message.find("B failed natively") != std::string::npos;
        }
    EXPECT_EQ(3u, managed);
    EXPECT_EQ(3u, native);
}

TEST_F(ScriptComponentTests, ABehaviourDestroyingALaterOneAndDisablingItselfMidPass)
{
    // M runs first (order -1); C shares the next bucket with D and comes after it.
    MonoBehaviour& mutator = AddScript(NewGameObject("M"), "Mutator", true, -1);
    AddScript(NewGameObject("D"), "LifecycleProbe");
    MonoBehaviour& victim = AddScript(NewGameObject("C"), "LifecycleProbe");
    // The hook gets the ID instead of a reference, because the victim is dead after the first call
    // and a reference to it could not be tested.
    const int32_t victimID = victim.GetInstanceID();
    // Both changes hit the list being walked: a later entry vanishes, and the entry now running
    // removes itself. The walk must carry on with D regardless.
    scriptprobes::Mutator::onUpdate = [victimID](MonoBehaviour& self) {
        if (Object* target = Object::IDToPointer(victimID))
            DestroyObjectImmediate(target, false);
        self.SetEnabled(false);
    };
    ClearEvents();
    RunFrames(2);
    EXPECT_EQ(nullptr, Object::IDToPointer(victimID));
    EXPECT_FALSE(mutator.GetEnabled());
    Lines updatePass;
    // "/update/" matches the pass and not the method, so C's OnDisable and OnDestroy, raised
    // inside M's Update, are kept too.
    for (const std::string& line : Events())
        if (line.find("/update/") != std::string::npos)
            updatePass.push_back(line);
    // C is destroyed before its turn; D (earlier in C's bucket) still runs.
    EXPECT_EQ((Lines{"1/update/M.Update", "1/update/C.OnDisable", "1/update/C.OnDestroy", "1/update/D.Update",
                  "2/update/D.Update"}),
        updatePass);
    // C had its Start before the update pass of frame 1, so it is torn down as a started
    // behaviour. No Update of its own appears.
    EXPECT_EQ((Lines{"1/start/C.Start", "1/update/C.OnDisable", "1/update/C.OnDestroy"}), EventsOf("C"));
    // M disabled itself in its first Update, so frame 2 does not call it.
    EXPECT_EQ(1u, EventsOf("M").size());
}

namespace
{
// The three boxing helpers pair a core script class with the C++ type of the same layout. The
// class tells how the bytes behind the pointer are read, so the two have to be changed together.
ScriptingObjectPtr BoxInt(int32_t value)
{
    return ScriptingBoxValue(GetScriptingManager()->GetCoreClasses().int32, &value);
}
ScriptingObjectPtr BoxFloat(float value)
{
    return ScriptingBoxValue(GetScriptingManager()->GetCoreClasses().single, &value);
}
ScriptingObjectPtr BoxDouble(double value)
{
    return ScriptingBoxValue(GetScriptingManager()->GetCoreClasses().doubleClass, &value);
}
// For arguments where the class itself decides: the tests below expect MessageSubArg to be
// accepted by a method that PlainClass is refused for.
ScriptingObjectPtr NewTestObject(const char* className)
{
    return ScriptingNewObject(kemratests::TestClass("", className));
}
}

// Covers the numeric conversions, pass-through of objects and strings, and arguments that do not
// fit. In the last group the failure comes back as an exception object and not as a log text.
TEST_F(ScriptComponentTests, InvokeWithArgumentConvertsTheArgumentToTheParameter)
{
    MonoBehaviour& probe = AddScript(NewGameObject("P"), "MessageProbe");
    struct Case
    {
        const char* method;
        // A function and not a finished object, so the script object is made right before its call
        // and none has to be kept alive by the table while other cases run.
        std::function<ScriptingObjectPtr()> argument;
        const char* received;  // null: nothing called
        bool throws;
    };
    // Conversion to int drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN
    // becomes 0, and values out of range stop at the limits: 1e10 gives 2147483647 and -1e10 gives
    // -2147483648. A method without parameters is still called, and its surplus argument is
    // dropped.
    const Case cases[] = {
        {"TakeInt", [] { return BoxDouble(2.9); }, "TakeInt:2", false},
        {"TakeInt", [] { return BoxDouble(-2.9); }, "TakeInt:-2", false},
        {"TakeInt", [] { return BoxFloat(std::nanf("")); }, "TakeInt:0", false},
        {"TakeInt", [] { return BoxDouble(1e10); }, "TakeInt:2147483647", false},
        {"TakeInt", [] { return BoxDouble(-1e10); }, "TakeInt:-2147483648", false},
        {"TakeInt", [] { return BoxFloat(2.75f); }, "TakeInt:2", false},
        {"TakeInt", [] { return BoxInt(-7); }, "TakeInt:-7", false},
        {"TakeFloat", [] { return BoxInt(7); }, "TakeFloat:7", false},
        {"TakeFloat", [] { return BoxDouble(0.25); }, "TakeFloat:0.25", false},
        {"TakeDouble", [] { return BoxFloat(0.5f); }, "TakeDouble:0.5", false},
        {"TakeString", [] { return reinterpret_cast<ScriptingObjectPtr>(covane::StringNew("hi")); }, "TakeString:hi",
            false},
        {"TakeArg", [] { return NewTestObject("MessageSubArg"); }, "TakeArg:MessageSubArg", false},
        {"TakeObject", [] { return BoxInt(1); }, "TakeObject:set", false},
        {"TakeNothing", [] { return BoxInt(1); }, "TakeNothing", false},
        // What native code cannot convert the script side resolves: the
        // string overload of the first "Pick" found, or nothing at all.
        {"Pick", [] { return reinterpret_cast<ScriptingObjectPtr>(covane::StringNew("s")); }, "Pick(string):s", false},
        {"TakeString", [] { return BoxFloat(1.5f); }, nullptr, true},
        {"TakeArg", [] { return NewTestObject("PlainClass"); }, nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " -> " + (c.received ? c.received : "nothing"));
        ClearEvents();
        const ScriptingMethod method = probe.FindMethod(c.method);
        // Stops the test if the name is not found, so a misspelt method in the table is not
        // mistaken for a refused argument.
        ASSERT_FALSE(method.IsNull());
        // Fresh for each case; it stays null unless the call reports an exception.
        ScriptingObjectPtr exception = nullptr;
        probe.InvokeWithArgument(method, c.argument(), &exception);
        EXPECT_EQ(c.throws, exception != nullptr);
        // No frame is run in this test, so the lines carry "0/setup". A null in the table demands
        // an empty log: the method body must not have been entered.
        EXPECT_EQ(c.received != nullptr ? Lines{std::string("0/setup/P.") + c.received} : Lines{}, Events());
    }

    ScriptingObjectPtr exception = nullptr;
    // The return value comes back as a boxed object. Unboxing yields a pointer to the integer
    // inside it, hence the cast and the dereference: 41 goes in and 42 is read out.
    ScriptingObjectPtr answer = probe.InvokeWithArgument(probe.FindMethod("Answer"), BoxInt(41), &exception);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, *static_cast<int32_t*>(ScriptingUnboxValue(answer)));
}

// Unlike an argument of the wrong type, a wrong count produces no exception object. The call
// returns null and the log entry is the sole sign of the refusal.
TEST_F(ScriptComponentTests, InvokeWithArgumentRefusesAWrongParameterCountWithTheText)
{
    MonoBehaviour& probe = AddScript(NewGameObject("P"), "MessageProbe");
    struct Case
    {
        const char* method;
        // False passes a null argument, which counts as no parameters at all and gives the second
        // wording of the text.
        bool withArgument;
        const char* text;
    };
    const Case cases[] = {
        {"TakeTwo", true,
            "Failed to call function TakeTwo of class MessageProbe\nCalling function TakeTwo with 1 parameter but the "
            "function requires 2."},
        {"TakeInt", false,
            "Failed to call function TakeInt of class MessageProbe\nCalling function TakeInt with no parameters but the "
            "function requires 1."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        ClearEvents();
        // Created anew for each case, so the count of one entry and index 0 below refer to this
        // call alone.
        LogCapture log;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_EQ(nullptr, probe.InvokeWithArgument(probe.FindMethod(c.method), c.withArgument ? BoxInt(1) : nullptr,
                               &exception));
        EXPECT_EQ(nullptr, exception);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(c.text, log.Entries()[0].message);
        // The entry names the behaviour as its context, not the script class or the game object.
        EXPECT_EQ(probe.GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_TRUE(Events().empty());
    }
}

namespace
{
// Stands in for the physics module by taking the collision pointer for a C string and handing it
// to the script as a script string. Whoever sends a collision while this is installed must
// therefore pass null-terminated text.
class ContactPhysics : public IPhysics
{
public:
    ScriptingObjectPtr ConvertCollisionToScript(const void* collision) override
    {
        return reinterpret_cast<ScriptingObjectPtr>(covane::StringNew(static_cast<const char*>(collision)));
    }
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f::zero; }
};
}

// Walks through the ways a message can carry its argument: none, an integer, a flag, a float, a
// script object, a collision to be converted and a native component. Delivery goes through the
// game object, as engine code would send it.
TEST_F(ScriptComponentTests, DeliverMessagePassesEachKindOfArgument)
{
    MonoBehaviour& probe = AddScript(NewGameObject("P"), "MessageProbe");
    Kemra::GameObject& gameObject = probe.GetGameObject();
    Kemra::GameObject& other = NewGameObject("Other");
    ContactPhysics physics;
    // The address of this text travels as the message's data and comes back out in ContactPhysics.
    static const char kContact[] = "contact";
    float force = 2.5f;
    uint32_t forceBits;
    // A float parameter travels as its bit pattern inside an integer. Converting the value instead
    // would turn 2.5 into 2, and the script would then read the bits of a tiny number.
    std::memcpy(&forceBits, &force, sizeof(forceBits));
    struct Case
    {
        const MessageIdentifier* message;
        int32_t type;
        intptr_t data;
        std::function<ScriptingObjectPtr()> object;
        bool withPhysics;
        const char* received;
    };
    // The same collision is sent with and without a physics module. Without one nothing can
    // convert the pointer, yet the script method still runs and receives null. For the trigger,
    // the data is a pointer to a component of the other object, which is why the probe reports
    // "Other".
    const Case cases[] = {
        {&kOnWillRenderObject, 0, 0, nullptr, false, "OnWillRenderObject"},
        {&kLevelWasLoaded, MessageIdentifier::kIntParameter, 3, nullptr, false, "OnLevelWasLoaded:3"},
        {&kOnApplicationPause, MessageIdentifier::kBoolParameter, 1, nullptr, false, "OnApplicationPause:true"},
        {&kOnJointBreak, MessageIdentifier::kFloatParameter, (intptr_t)forceBits, nullptr, false, "OnJointBreak:2.5"},
        {&kControllerColliderHit, MessageIdentifier::kScriptingObjectParameter, 0,
            [] { return NewTestObject("MessageSubArg"); }, false, "OnControllerColliderHit:MessageSubArg"},
        {&kOnCollisionEnter, MessageIdentifier::kCollisionParameter, (intptr_t)kContact, nullptr, true,
            "OnCollisionEnter:contact"},
        {&kOnCollisionEnter, MessageIdentifier::kCollisionParameter, (intptr_t)kContact, nullptr, false,
            "OnCollisionEnter:null"},
        {&kOnTriggerEnter, 56, (intptr_t)other.GetTransformComponent(), nullptr, false, "OnTriggerEnter:Other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.received);
        ClearEvents();
        SetIPhysics(c.withPhysics ? &physics : nullptr);
        MessageData data;
        data.type = c.type;
        data.data = c.data;
        // A null in the table makes an empty function, which tests as false; such cases leave the
        // object null and rely on the data field.
        data.scriptingObject = c.object ? c.object() : nullptr;
        gameObject.SendMessage(*c.message, data);
        EXPECT_EQ((Lines{std::string("0/setup/P.") + c.received}), Events());
    }
    SetIPhysics(nullptr);

    // An object argument of the wrong class is refused with the text.
    ClearEvents();
    LogCapture log;
    MessageData data;
    data.type = MessageIdentifier::kScriptingObjectParameter;
    data.scriptingObject = NewTestObject("PlainClass");
    // Two things are checked after this: the method was not entered, and the log names both the
    // expected class and the one that was given.
    gameObject.SendMessage(kControllerColliderHit, data);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.Contains(
        "OnControllerColliderHit couldn't be called because the expected parameter MessageArg doesn't match PlainClass."));
}

// A game object whose components took none of the hierarchy messages hears
// them once a script with the methods joins it, here below the moved object:
// a script component added, or one already there whose script changes to a
// class with the methods.
TEST_F(ScriptComponentTests, AScriptThatJoinsAfterARefusedMessageHearsTheNext)
{
    struct Case
    {
        const char* name;
        // The script the leaf carries during the refused move, or null for none at all.
        const char* before;
        // Makes the leaf a listener. The last argument is the leaf's earlier behaviour, null in
        // the first case, so only the second case may use it.
        std::function<void(ScriptComponentTests&, Kemra::GameObject&, MonoBehaviour*)> join;
    };
    const Case cases[] = {
        {"added", nullptr, [](ScriptComponentTests& test, Kemra::GameObject& g, MonoBehaviour*) { test.AddScript(g, "MessageProbe"); }},
        {"script changed", "Mutator",
            [](ScriptComponentTests& test, Kemra::GameObject&, MonoBehaviour* behaviour) {
                // The component stays and changes its class. No component is added here, so
                // noticing additions alone would not be enough to hear the next message.
                behaviour->SetScript(PPtr<MonoScript>(&test.ScriptFor("MessageProbe")));
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform& a = *NewGameObject("A").GetTransformComponent();
        Transform& b = *NewGameObject("B").GetTransformComponent();
        Transform& top = *NewGameObject("Top").GetTransformComponent();
        Kemra::GameObject& leaf = NewGameObject("P");
        MonoBehaviour* behaviour = c.before != nullptr ? &AddScript(leaf, c.before) : nullptr;
        // Builds A, Top, P from the root down. The later moves are made on Top, so P hears about
        // them as a descendant and not as the object moved.
        leaf.GetTransformComponent()->SetParent(&top, 0);
        top.SetParent(&a, 0);
        ClearEvents();
        // Nobody takes the message on this move. If that refusal were remembered past the join
        // below, the last move would stay silent as well.
        top.SetParent(&b, 0);
        EXPECT_TRUE(Events().empty());

        c.join(*this, leaf, behaviour);
        // Joining may log callbacks of its own; they are dropped so that the last comparison sees
        // the move alone.
        ClearEvents();
        top.SetParent(&a, 0);
        EXPECT_EQ((Lines{"0/setup/P.OnBeforeTransformParentChanged", "0/setup/P.OnTransformParentChanged"}), Events());
    }
}

// Sends two messages to the same disabled behaviour. OnWillRenderObject is withheld, while
// OnApplicationPause arrives, so being disabled does not silence a behaviour altogether.
TEST_F(ScriptComponentTests, EnabledOnlyMessagesSkipADisabledBehaviour)
{
    MonoBehaviour& probe = AddScript(NewGameObject("P"), "MessageProbe");
    probe.SetEnabled(false);
    ClearEvents();
    MessageData none;
    probe.GetGameObject().SendMessage(kOnWillRenderObject, none);
    EXPECT_TRUE(Events().empty());
    MessageData paused;
    paused.type = MessageIdentifier::kBoolParameter;
    paused.data = 0;
    probe.GetGameObject().SendMessage(kOnApplicationPause, paused);
    EXPECT_EQ((Lines{"0/setup/P.OnApplicationPause:false"}), Events());

    // These questions are about the methods the class has, so the behaviour being disabled does
    // not change the answers.
    EXPECT_TRUE(MonoBehaviour::HasMessageMethod(&probe, kOnWillRenderObject.messageID));
    EXPECT_FALSE(MonoBehaviour::HasMessageMethod(&probe, kOnCollisionStay.messageID));
    // OnWillRenderObject (0x10) and OnCollisionEnter (0x2) among the mask's messages.
    EXPECT_EQ(0x12u, probe.GetSupportedMessages());
}

TEST_F(ScriptComponentTests, EachScriptClassAnswersItsOwnSupportedMessages)
{
    // Asked in turn, so that an answer kept for one class cannot be given to
    // another, nor to a behaviour that has let its instance go.
    MonoBehaviour& thrower = AddScript(NewGameObject("T"), "Thrower");
    EXPECT_EQ(0u, thrower.GetSupportedMessages());
    MonoBehaviour& first = AddScript(NewGameObject("P"), "MessageProbe");
    MonoBehaviour& second = AddScript(NewGameObject("Q"), "MessageProbe");
    // In the second round each class is asked again after the other one has been answered, which
    // would expose a single kept answer shared between classes.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(0x12u, first.GetSupportedMessages());
        EXPECT_EQ(0x12u, second.GetSupportedMessages());
        EXPECT_EQ(0u, thrower.GetSupportedMessages());
    }
    // Without an instance the answer is 0. The other behaviour of the same class must still answer
    // 0x12, so that 0 may not be stored as the class's answer.
    second.ReleaseInstance();
    EXPECT_EQ(0u, second.GetSupportedMessages());
    EXPECT_EQ(0x12u, first.GetSupportedMessages());
}

namespace
{
// The GUI module's stand-in: keeps the OnGUI list and runs each behaviour's
// OnGUI through DoGUI as its repaint does.
class RecordingIMGUI : public IIMGUI
{
public:
    bool DoGUI(int display, BehaviourGUIState& state, int layoutType, int skinMode, const ScriptingMethod& onGUI,
        int32_t behaviourInstanceID) override
    {
        // The fields are filled in the order of Call, which differs from the order of the
        // parameters. The state's address is noted so that a test can tell whether two events
        // shared one state.
        calls.push_back({layoutType, &state, skinMode, display, behaviourInstanceID});
        // Only an ID arrives, so the behaviour is looked up again. The result is used without a
        // test, which requires the behaviour to be alive for the length of the call.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(behaviourInstanceID));
        ScriptingInvocationNoArgs invocation(onGUI);
        invocation.object = behaviour->GetInstance();
        invocation.InvokeIgnoringException();
        return true;
    }
    // The node belongs to the behaviour and is linked in, not copied. That is how a behaviour that
    // is disabled can take itself off this list without a call to the module.
    void AddGUIScript(ListNode<Object>& node) override { behaviours.push_back(node); }
    // An answer the tests can recognise, to show that the behaviour passes on what the module
    // says.
    int GetGUITargetDisplays(ScriptingClassPtr) override { return 77; }

    // Repaint: every listed behaviour gets one event.
    void Repaint(int display)
    {
        for (ListNode<Object>& node : behaviours)
            static_cast<MonoBehaviour*>(node.GetData())->DoGUI(1, 0, display);
    }

    struct Call
    {
        int layoutType;
        // Kept for comparing addresses, not for reading through.
        BehaviourGUIState* state;
        int skinMode;
        int display;
        int32_t instanceID;
    };
    std::vector<Call> calls;
    List<Object> behaviours;
};

// The console hook is a plain function pointer and cannot capture, so the test's string is reached
// through this static. Null means that text is dropped.
std::string* s_Console = nullptr;
// Text is appended, so repeated reports can be counted by comparing with the message written
// twice. One message is cut at 511 characters, which leaves room for the terminator.
int CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    if (s_Console != nullptr)
        *s_Console += text;
    return 0;
}
}

// First without a module, where joining is reported on the console and DoGUI answers false, then
// with one, where nothing is printed and events reach the script.
TEST_F(ScriptComponentTests, OnGUIRunsThroughTheGUIModuleAndIsReportedWithoutIt)
{
    const char* const kStripped = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
    std::string console;
    // The string is in place before the hook is installed, and at the end the hook is removed
    // before the pointer is cleared.
    s_Console = &console;
    SetConsolePrintHook(&CaptureConsole);
    MonoBehaviour& without = AddScript(NewGameObject("NoGUI"), "GUIProbe");
    EXPECT_EQ(kStripped, console);
    // Once per joining: disabling and enabling again reports again.
    without.SetEnabled(false);
    without.SetEnabled(true);
    EXPECT_EQ(std::string(kStripped) + kStripped, console);
    EXPECT_FALSE(without.DoGUI(1, 0, 0));

    RecordingIMGUI gui;
    // Behaviours enlist when they are enabled. NoGUI was enabled before the module was there, so
    // it gets none of the events repainted below.
    SetIIMGUI(&gui);
    console.clear();
    MonoBehaviour& with = AddScript(NewGameObject("GUI"), "GUIProbe");
    EXPECT_EQ("", console);
    EXPECT_EQ(77, with.GetGUITargetDisplays());
    ClearEvents();
    // Two repaints without a frame in between: the first has to bring Start with it, the second
    // must not repeat it.
    gui.Repaint(0);
    gui.Repaint(0);
    // Start precedes the first OnGUI; one GUI state serves every event.
    EXPECT_EQ((Lines{"0/setup/GUI.Start", "0/setup/GUI.OnGUI", "0/setup/GUI.OnGUI"}), Events());
    // Stops here if the count is wrong, because the checks below index the first two calls.
    ASSERT_EQ(2u, gui.calls.size());
    EXPECT_EQ(1, gui.calls[0].layoutType);
    EXPECT_EQ(0, gui.calls[0].skinMode);
    EXPECT_EQ(with.GetInstanceID(), gui.calls[0].instanceID);
    EXPECT_EQ(gui.calls[0].state, gui.calls[1].state);
    // Disabling leaves the GUI list.
    with.SetEnabled(false);
    EXPECT_TRUE(gui.behaviours.empty());
    SetIIMGUI(nullptr);
    SetConsolePrintHook(nullptr);
    s_Console = nullptr;
}

// Uses the real GUI module and counts calls of OnGUI in two otherwise equal frames, one with
// queued input and one without.
TEST_F(ScriptComponentTests, TheGUIModuleRunsOnGUIInLayoutAndRepaintAndInLayoutAndInputPerEvent)
{
    // Has to exist before the behaviour is added, since that is when the behaviour enlists for GUI
    // events.
    CreateIMGUIModule();
    MonoBehaviour& gui = AddScript(NewGameObject("GUI"), "GUIProbe");
    // No target-display attribute on the script side: display 0 only.
    EXPECT_EQ(1, gui.GetGUITargetDisplays());
    // Gets the first frame out of the way, so that the frames compared later hold no start-up
    // work.
    RunFrames(1);
    ClearEvents();
    // A press and a release queued for the next frame.
    for (int type : {(int)GUIEvent::kMouseDown, (int)GUIEvent::kMouseUp})
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(10.0f, 10.0f);
        GetGUIEventManager().QueueEvent(event);
    }
    // Counts in the log as it stands at the call, so the log is cleared between the two
    // measurements.
    auto countOnGUI = [&] {
        return (size_t)std::count_if(Events().begin(), Events().end(),
            [](const std::string& line) { return line.find("GUI.OnGUI") != std::string::npos; });
    };
    // The frame's input events, then its repaint (which a rendering frame calls).
    RunFrames(1);
    // Called by hand, since running a frame here handles the input events but does not repaint.
    RepaintDisplay(0);
    const size_t withEvents = countOnGUI();
    ClearEvents();
    RunFrames(1);
    RepaintDisplay(0);
    const size_t plain = countOnGUI();
    DestroyIMGUIModule();
    // Layout and repaint every frame; layout and input for each of the two events.
    EXPECT_EQ(2u, plain);
    // In numbers: 2 for the plain frame plus 2 events times 2 passes, so 6 calls with input.
    EXPECT_EQ(plain + 4u, withEvents);
}

TEST_F(ScriptComponentTests, DelayedInvokesRepeatOnlyAboveTheMinimumRate)
{
    MonoBehaviour& probe = AddScript(NewGameObject("I"), "InvokeProbe");
    // A repeat rate has to be zero, meaning a single call, or above 0.00001. The limit itself and
    // negative rates are refused, and the check after these calls shows that a refused call leaves
    // nothing queued.
    EXPECT_FALSE(probe.InvokeDelayed("Ping", 0.0f, 0.00001f));
    EXPECT_FALSE(probe.InvokeDelayed("Ping", 0.0f, -1.0f));
    EXPECT_FALSE(probe.IsInvokingAll());
    // A single call after 2/64 s, and one repeating every 1/64 s from 1/64 s.
    ASSERT_TRUE(probe.InvokeDelayed("Ping", 2.0f / 64.0f, 0.0f));
    // 0.015625 is 1/64, a value a float holds exactly, so repeated additions of it do not drift
    // away from the frame times.
    ASSERT_TRUE(probe.InvokeDelayed("Pong", 1.0f / 64.0f, 0.015625f));
    EXPECT_TRUE(probe.IsInvoking("Ping"));
    EXPECT_TRUE(probe.IsInvoking("Pong"));
    // "Pin" is the beginning of "Ping", so this shows that names are compared whole.
    EXPECT_FALSE(probe.IsInvoking("Pin"));
    // The expected list fits frames of 1/64 s. Pong is due at 1/64 and runs after the Update of
    // frame 1. At 2/64 both are due, and they run with the fixed step, which comes earlier in
    // frame 2. Frame 3 has no fixed step, so Pong runs after Update again, and Ping, a single
    // call, is spent.
    RunFrames(3);
    EXPECT_FALSE(probe.IsInvoking("Ping"));
    EXPECT_TRUE(probe.IsInvoking("Pong"));
    EXPECT_EQ((Lines{"1/afterUpdate/I.Pong", "2/fixed/I.Ping", "2/fixed/I.Pong", "3/afterUpdate/I.Pong"}),
        Events());
}

TEST_F(ScriptComponentTests, CancelInvokeByNameCancelsOnlyThatName)
{
    MonoBehaviour& probe = AddScript(NewGameObject("I"), "InvokeProbe");
    // Just above the refused rate, so this one repeats. With the single call on the next line, two
    // entries named "Ping" are queued, and cancelling the name must remove both.
    ASSERT_TRUE(probe.InvokeDelayed("Ping", 0.0f, 0.00002f));
    ASSERT_TRUE(probe.InvokeDelayed("Ping", 0.0f, 0.0f));
    ASSERT_TRUE(probe.InvokeDelayed("Pong", 0.0f, 0.0f));
    probe.CancelInvoke("Ping");
    EXPECT_FALSE(probe.IsInvoking("Ping"));
    EXPECT_TRUE(probe.IsInvoking("Pong"));
    RunFrames(1);
    EXPECT_EQ((Lines{"1/afterUpdate/I.Pong"}), Events());
    // Pong has run and is spent, so a new call is queued to give CancelInvokeAll something to
    // cancel.
    ASSERT_TRUE(probe.InvokeDelayed("Ping", 0.0f, 0.0f));
    probe.CancelInvokeAll();
    EXPECT_FALSE(probe.IsInvokingAll());
}

// The count of running constructors must be 1 inside a constructor and 0 afterwards, also when the
// constructor leaves by an exception. A throwing constructor is reported, but the behaviour keeps
// its instance.
TEST_F(ScriptComponentTests, InstanceCreationCountsTheConstructorAndKeepsAThrowingOnesInstance)
{
    EXPECT_EQ(0, GetScriptConstructorRunningCount());
    for (bool throws : {false, true})
    {
        SCOPED_TRACE(throws ? "throwing constructor" : "constructor");
        // A value the count cannot have, so a constructor that did not run at all is told apart
        // from one that saw 0.
        scriptprobes::CtorProbe::runningSeen = -1;
        scriptprobes::CtorProbe::throwInConstructor = throws;
        DispatchCapture capture;
        MonoBehaviour& probe = AddScript(NewGameObject(throws ? "Throws" : "Builds"), "CtorProbe");
        // Lowered at once, before a check can end the test and leave the flag raised for other
        // probes.
        scriptprobes::CtorProbe::throwInConstructor = false;
        EXPECT_EQ(1, scriptprobes::CtorProbe::runningSeen);
        EXPECT_EQ(0, GetScriptConstructorRunningCount());
        ASSERT_TRUE(probe.HasInstance());
        // The link works in both directions: the behaviour holds the instance, and the instance
        // leads back to this behaviour by pointer and by ID.
        EXPECT_EQ(&probe, ScriptingObjectGetCachedPtr(probe.GetInstance()));
        EXPECT_EQ(probe.GetInstanceID(), ScriptingObjectGetInstanceID(probe.GetInstance()));
        EXPECT_EQ(throws ? std::vector<int32_t>{probe.GetInstanceID()} : std::vector<int32_t>{},
            ExceptionContexts(capture));
    }
}

// Each case provokes one failure and compares all captured messages in order, so an additional or
// repeated report fails too.
TEST_F(ScriptComponentTests, FailuresToMakeAnInstanceAreReportedWithTheirTexts)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptComponentTests&)> run;
        Lines expected;
    };
    const Case cases[] = {
        {"missing script on a game object",
            [](ScriptComponentTests& t) {
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                    CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
                // Attached before the script is set, because the report takes the name 'Lost' from
                // the game object.
                t.NewGameObject("Lost").AddComponentInternal(behaviour);
                behaviour->SetScript(PPtr<MonoScript>());
            },
            {"The referenced script on this Behaviour (Game Object 'Lost') is missing!"}},
        {"missing script without a game object",
            [](ScriptComponentTests& t) {
                MonoBehaviour& data = t.NewScriptableObject("DataProbe");
                // The instance it was created with is released first; rebuilding with no class
                // then has to fail, and with no game object to name, the text says '<null>'.
                data.ReleaseInstance();
                data.RebuildInstance(nullptr);
            },
            {"The referenced script on this Behaviour (Game Object '<null>') is missing!"}},
        {"a class that is no script component nor scriptable object",
            [](ScriptComponentTests& t) {
                t.ScriptFor("PlainClass");
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                    CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
                t.NewGameObject("Plain").AddComponentInternal(behaviour);
                // The class is handed in directly and has neither accepted base class. Two
                // messages follow, first that the instance could not be created and then that the
                // class is not derived from either base.
                behaviour->RebuildInstance(kemratests::TestClass("", "PlainClass"));
                EXPECT_FALSE(behaviour->HasInstance());
            },
            {"Instance of PlainClass couldn't be created. The the script class needs to derive from ScriptableObject.",
                "The class named 'PlainClass' is not derived from MonoBehaviour or ScriptableObject!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.run(*this);
        Lines messages;
        for (const LogCapture::Entry& entry : log.Entries())
            messages.push_back(entry.message);
        EXPECT_EQ(c.expected, messages);
    }
}

TEST_F(ScriptComponentTests, ChangingTheScriptLeavesAndRejoinsWithANewInstance)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("X"), "LifecycleProbe");
    RunFrames(1);
    // Kept for comparison. The old script object is cut off from the behaviour later on, and its
    // cached pointer is then expected to be null.
    ScriptingObjectPtr before = behaviour.GetInstance();
    ClearEvents();
    behaviour.SetScript(PPtr<MonoScript>(&ScriptFor("OrderProbeA")));
    EXPECT_NE(before, behaviour.GetInstance());
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(before));
    EXPECT_EQ(kemratests::TestClass("", "OrderProbeA"), behaviour.GetClass());
    EXPECT_EQ("OrderProbeA", behaviour.GetScriptClassName());
    EXPECT_EQ("OrderProbeA", behaviour.GetScriptFullClassName());
    // Awake and Start belong to the behaviour and are not repeated.
    RunFrames(1);
    // The change itself gives OnDisable from the old class and OnEnable from the new one. Frame 2
    // then runs as usual with all four per-frame calls and no Start.
    EXPECT_EQ(Concat({{"1/setup/X.OnDisable", "1/setup/X.OnEnable"}, RunningFrame("X", 2)}), Events());
}

TEST_F(ScriptComponentTests, TheSeamAnswersForScriptComponents)
{
    MonoBehaviour& behaviour = AddScript(NewGameObject("S"), "OrderProbeB", true, -5);
    // Asking again for the same class and order must give the very script the behaviour uses,
    // since its address is compared with the seam's answer below.
    MonoScript& script = ScriptFor("OrderProbeB", -5);
    IScriptingSeam& seam = GetScriptingSeam();
    EXPECT_EQ(-5, seam.GetScriptExecutionOrder(behaviour));
    EXPECT_EQ(&script, seam.GetScript(behaviour));
    EXPECT_EQ(script.GetInstanceID(), seam.GetScriptInstanceID(behaviour));
    EXPECT_EQ(kemratests::TestClass("", "OrderProbeB"), seam.GetBehaviourClass(behaviour));
    EXPECT_STREQ("OrderProbeB", seam.GetBehaviourDisplayName(behaviour));

    // The loader's hook: the reference and an instance, nothing called yet.
    MonoBehaviour* loaded = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // From here the order is that of loading: the instance is produced first, the script reference
    // is set next, and Awake runs only when the component joins a game object.
    ClearEvents();
    seam.ProduceScriptInstance(*loaded, script.GetInstanceID(), &script);
    EXPECT_EQ(script.GetInstanceID(), loaded->GetScript().GetInstanceID());
    ASSERT_TRUE(loaded->HasInstance());
    // Remembered because a second instance made by SetScript would lose whatever had been stored
    // in the first.
    ScriptingObjectPtr instance = loaded->GetInstance();
    // The reader's SetScript of the same reference keeps that instance.
    loaded->SetScript(PPtr<MonoScript>(&script));
    EXPECT_EQ(instance, loaded->GetInstance());
    NewGameObject("Loaded").AddComponentAndAwake(loaded);
    EXPECT_EQ((Lines{"0/setup/Loaded.Awake", "0/setup/Loaded.OnEnable"}), Events());

    // A script that is not in memory gives the reference only.
    MonoBehaviour* pending = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The ID is kept although there is no script to build from, so the reference can still be
    // resolved later; no instance is made.
    seam.ProduceScriptInstance(*pending, 12345, nullptr);
    EXPECT_EQ(12345, pending->GetScript().GetInstanceID());
    EXPECT_FALSE(pending->HasInstance());
    // It was not attached to a game object, so no owner will delete it.
    DeleteObject(pending);
}

namespace
{
// Kept out of line, so no register or stack slot of the test keeps the
// texture's script object once the field lets it go.
[[gnu::noinline]] int32_t HoldNewTexture(MonoBehaviour& holder)
{
    auto* texture = static_cast<Texture2D*>(
        CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // From here the script field is what keeps the texture in use. The function returns the ID and
    // not the pointer, so that the caller holds nothing that could be taken for a reference.
    static_cast<scriptprobes::HeldAssetProbe*>(holder.GetInstance())->held =
        static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(texture));
    return texture->GetInstanceID();
}

// Also out of line, for the same reason: the field's address and value should not linger in the
// test's own frame.
[[gnu::noinline]] void LetGo(MonoBehaviour& holder)
{
    static_cast<scriptprobes::HeldAssetProbe*>(holder.GetInstance())->held = nullptr;
}

// Collecting may leave deletions waiting in a batch. Flushing finishes them, so that a lookup by
// ID afterwards gives the final answer.
void CollectAndFlush()
{
    CollectUnusedAssets(true);
    FlushBatchDelete();
}
}

// The same collection runs twice and only the field changes in between, so the field alone
// accounts for the different outcome.
TEST_F(ScriptComponentTests, AnAssetHeldOnlyByAScriptFieldStaysLoadedUntilTheFieldLetsGo)
{
    MonoBehaviour& holder = AddScript(NewGameObject("Holder"), "HeldAssetProbe");
    const int32_t texture = HoldNewTexture(holder);
    CollectAndFlush();
    EXPECT_NE(nullptr, Object::IDToPointer(texture));
    LetGo(holder);
    CollectAndFlush();
    EXPECT_EQ(nullptr, Object::IDToPointer(texture));
}

TEST_F(ScriptComponentTests, ACloneGetsTheScriptAndAnInstanceOfItsOwn)
{
    MonoBehaviour& source = AddScript(NewGameObject("Original"), "LifecycleProbe");
    Kemra::GameObject& copy = *static_cast<Kemra::GameObject*>(CloneObject(source.GetGameObject()));
    MonoBehaviour* cloned = copy.QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, cloned);
    // The script reference is shared, whereas the instance is not: a clone sharing its source's
    // instance would also share its fields.
    EXPECT_EQ(source.GetScript(), cloned->GetScript());
    ASSERT_TRUE(cloned->HasInstance());
    EXPECT_NE(source.GetInstance(), cloned->GetInstance());
    EXPECT_EQ(cloned, ScriptingObjectGetCachedPtr(cloned->GetInstance()));
    // The clone is awake when CloneObject returns; no frame has to be run for Awake and OnEnable.
    EXPECT_EQ((Lines{"0/setup/Original(Clone).Awake", "0/setup/Original(Clone).OnEnable"}), EventsOf("Original(Clone)"));
    DestroyObjectImmediate(&copy, false);
}

TEST_F(ScriptComponentTests, UnloadingAScriptableObjectDisablesIt)
{
    // Without a script asset the object has nothing to run before unloading.
    MonoBehaviour& unscripted = NewScriptableObject("DataProbe");
    ClearEvents();
    EXPECT_TRUE(unscripted.PrepareForUnload());
    EXPECT_TRUE(Events().empty());

    // Called for its effect: the script asset now exists, so the next object, of the same class as
    // the first, does have something to run.
    ScriptFor("DataProbe");
    MonoBehaviour& data = NewScriptableObject("DataProbe");
    ClearEvents();
    EXPECT_TRUE(data.PrepareForUnload());
    // OnDisable alone is expected: preparing to unload does not count as destruction, so OnDestroy
    // is absent.
    EXPECT_EQ((Lines{"0/setup/.OnDisable"}), Events());
    // A component without a script has nothing to run.
    MonoBehaviour* bare = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(bare->PrepareForUnload());
    DeleteObject(bare);
}

namespace
{
// The audio module's stand-in: filter and DSP handles are addresses of its
// own slots; every call is noted.
class RecordingAudio : public NullAudio
{
public:
    AudioCustomFilter* CreateAudioCustomFilter(Object* behaviour) override
    {
        calls.push_back(std::string("create:") + behaviour->GetName());
        return reinterpret_cast<AudioCustomFilter*>(&filterSlot);
    }
    // A handle other than the one given out by CreateAudioCustomFilter is noted as
    // "destroy:other", so a mix-up shows in the list of calls.
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override
    {
        calls.push_back(filter == reinterpret_cast<AudioCustomFilter*>(&filterSlot) ? "destroy" : "destroy:other");
    }
    // Answers for its own filter only, which lets SetBypass tell a DSP obtained here from a stray
    // one, noted as "bypass?:".
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override
    {
        return filter == reinterpret_cast<AudioCustomFilter*>(&filterSlot) ? reinterpret_cast<FMOD::DSP*>(&dspSlot)
                                                                           : nullptr;
    }
    void SetBypass(FMOD::DSP* dsp, bool bypass) override
    {
        calls.push_back(std::string(dsp == reinterpret_cast<FMOD::DSP*>(&dspSlot) ? "bypass:" : "bypass?:") +
            (bypass ? "on" : "off"));
    }

    int filterSlot = 0;
    int dspSlot = 0;
    Lines calls;
};
}

TEST_F(ScriptComponentTests, TheCustomAudioFilterFollowsEnablingAndIsReleasedAtDestruction)
{
    MonoBehaviour& silent = AddScript(NewGameObject("Silent"), "HookProbe");
    EXPECT_EQ(nullptr, silent.GetAudioCustomFilter()) << "no audio module";

    RecordingAudio audio;
    // Installed before the next probe is added, since the filter is created while the behaviour is
    // being added.
    SetIAudio(&audio);
    MonoBehaviour& probe = AddScript(NewGameObject("Filter"), "HookProbe");
    EXPECT_EQ((Lines{"create:Filter", "bypass:off"}), audio.calls);
    EXPECT_EQ(reinterpret_cast<FMOD::DSP*>(&audio.dspSlot), probe.GetAudioCustomFilterDSP());
    probe.SetEnabled(false);
    probe.SetEnabled(true);
    // No separate disabling is needed: destruction disables the behaviour first, which gives the
    // last "bypass:on", and then releases the filter. One filter serves all the toggling, so
    // "create" appears once.
    DestroyObjectImmediate(&probe.GetGameObject(), false);
    EXPECT_EQ((Lines{"create:Filter", "bypass:off", "bypass:on", "bypass:off", "bypass:on", "destroy"}), audio.calls);
    // A behaviour without OnAudioFilterRead gets no filter.
    audio.calls.clear();
    AddScript(NewGameObject("Plain"), "LifecycleProbe");
    EXPECT_TRUE(audio.calls.empty());
    // The recorder is a local, so the global pointer is cleared before it goes.
    SetIAudio(nullptr);
}

TEST_F(ScriptComponentTests, AnimationPropertiesAndResetReachTheScript)
{
    MonoBehaviour& probe = AddScript(NewGameObject("H"), "HookProbe");
    ClearEvents();
    // Two loads but one expected line: the callback depends on the mode passed and is not part of
    // every AwakeFromLoad.
    probe.AwakeFromLoad(static_cast<AwakeFromLoadMode>(0x10));
    probe.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ((Lines{"0/setup/H.OnDidApplyAnimationProperties"}), Events());

    ClearEvents();
    AwakeAndActivate(probe, false);
    EXPECT_TRUE(Events().empty()) << "no reset while the world plays";
    // The same call now does reach Reset. The flag is global, so it is put back right after the
    // call and before the check.
    SetWorldPlaying(false);
    AwakeAndActivate(probe, false);
    SetWorldPlaying(true);
    EXPECT_EQ((Lines{"0/setup/H.Reset"}), Events());
}

TEST_F(ScriptComponentTests, TheOnRenderObjectWalkSurvivesChangesMadeDuringIt)
{
    // R runs first in the list, destroys V (listed after it) and adds N, which
    // waits for the next walk.
    MonoBehaviour& mutator = AddScript(NewGameObject("R"), "RenderMutator");
    MonoBehaviour& victim = AddScript(NewGameObject("V"), "LifecycleProbe");
    const int32_t victimID = victim.GetInstanceID();
    Kemra::GameObject& later = NewGameObject("N");
    // The destroyed ID is looked up on each call and the component count is tested, so the second
    // frame neither destroys nor adds anything again.
    scriptprobes::RenderMutator::onRenderObject = [this, victimID, &later](MonoBehaviour&) {
        if (Object* target = Object::IDToPointer(victimID))
            DestroyObjectImmediate(target, false);
        if (later.GetComponentCount() == 1)
            AddScript(later, "LifecycleProbe");
    };
    ClearEvents();
    RunFrames(2);
    scriptprobes::RenderMutator::onRenderObject = nullptr;
    Lines renders;
    for (const std::string& line : Events())
        if (line.find("OnRenderObject") != std::string::npos)
            renders.push_back(line);
    // V is gone before its turn in frame 1 and so has no line. N was added during that walk and
    // first appears in frame 2.
    EXPECT_EQ((Lines{"1/render/R.OnRenderObject", "2/render/R.OnRenderObject", "2/render/N.OnRenderObject"}), renders);
    EXPECT_EQ(nullptr, Object::IDToPointer(victimID));
    // Leaving the list is the behaviour's own unlinking.
    mutator.SetEnabled(false);
    ClearEvents();
    // Called outside a frame, hence the "2/setup" stamp. R is no longer listed after being
    // disabled, and N is still there.
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    EXPECT_EQ((Lines{"2/setup/N.OnRenderObject"}), Events());
}

// The shell's resign and become-active notices reach scripts at the next
// frame's platform events, on active game objects only.
TEST_F(ScriptComponentTests, AScriptHearsTheApplicationPauseFromTheShell)
{
    AddScript(NewGameObject("P"), "MessageProbe");
    // On an inactive game object, so its silence in the checks below is part of the test.
    AddScript(NewGameObject("Q", false), "MessageProbe");
    ClearEvents();
    // The notice is only queued here; the empty log shows that no script is called from within the
    // shell's own call.
    KemraWillResignActive();
    EXPECT_TRUE(Events().empty());
    DispatchPendingIOSEvents();
    EXPECT_EQ((Lines{"0/setup/P.OnApplicationPause:true"}), Events());
    ClearEvents();
    KemraDidBecomeActive();
    // Dispatched twice with a single line expected: a notice is used up by the first dispatch.
    DispatchPendingIOSEvents();
    DispatchPendingIOSEvents();
    EXPECT_EQ((Lines{"0/setup/P.OnApplicationPause:false"}), Events());
}
