// State machine behaviours of a controller as scripts: made per Animator by
// the controller playable, told of an entry node by the state machine step,
// on the main thread, through the scripting bridge.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptingSeam.h"
#include "Runtime/Mono/PlayableScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Runtime/Animator/GenericClips.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Support/LogCapture.h"

using namespace kinetra;

namespace
{
constexpr const char* kAssembly = "AnimatorBehaviourTests.dll";

// Counts its "OnStateMachineEnter" calls and those off the main thread.
struct EntryRecorder : KemraEngine::StateMachineBehaviour
{
    // Must equal the namespace and class name given to DeclareClass below.
    static constexpr const char* kScriptTypeName = "AnimatorBehaviourTests.EntryRecorder";
    // The counters are static because the instance that hears the message may be a copy the test
    // does not hold. SharedEntryRecorder inherits them, so both classes count into the same
    // totals.
    static inline int calls = 0;
    static inline int offMainThread = 0;
    static inline int32_t lastPath = 0;
};

covane::Object* RecordEntry(const covane::Method*, covane::Object*, void** arguments)
{
    ++EntryRecorder::calls;
    if (!CurrentThreadIsMainThread())
        ++EntryRecorder::offMainThread;
    // Arguments follow the order of kMachineParams: index 0 is the Animator and index 1 points to
    // the path ID's value, so it is read through the pointer.
    EntryRecorder::lastPath = *static_cast<int32_t*>(arguments[1]);
    return nullptr;
}

using namespace covane;
const char* const kMachineParams[] = {"KemraEngine.Animator", "System.Int32"};
// Only this message is overridden; the class inherits the rest from StateMachineBehaviour.
constexpr MethodDef kEntryMethods[] = {
    COVANE_METHOD_RAW("OnStateMachineEnter", RecordEntry, "System.Void", kMachineParams, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kEntryRecorder = WithMethods(DeclareClass(kAssembly, "AnimatorBehaviourTests", "EntryRecorder",
    "KemraEngine.StateMachineBehaviour", kTypePublic, sizeof(EntryRecorder)), kEntryMethods);
COVANE_REGISTER_CLASS(AnimatorBehaviourTestsEntryRecorder, kEntryRecorder)
// The same, one instance for every Animator.
struct SharedEntryRecorder : EntryRecorder
{
    static constexpr const char* kScriptTypeName = "AnimatorBehaviourTests.SharedEntryRecorder";
};
// Declares no methods of its own: it derives from EntryRecorder in the scripting metadata as well
// as in C++, and so inherits RecordEntry. The attribute is what makes the playable use the
// instance itself instead of a copy.
constexpr ClassDef kSharedEntryRecorder = WithAttributes(DeclareClass(kAssembly, "AnimatorBehaviourTests", "SharedEntryRecorder",
    "AnimatorBehaviourTests.EntryRecorder", kTypePublic, sizeof(SharedEntryRecorder)), "KemraEngine.SharedBetweenAnimatorsAttribute");
COVANE_REGISTER_CLASS(AnimatorBehaviourTestsSharedEntryRecorder, kSharedEntryRecorder)

class ControllerBehaviourScriptTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because m_Manager is used right after it. The test
        // assembly's image is then added so that its classes can be found by script type.
        monotests::ScriptingFixture::SetUp();
        m_Manager->images.push_back(ScriptingOpenAssemblyImage(kAssembly));
        InstallPlayableScriptingBridge();
        // Cloning reaches script components through the seam.
        InstallMonoScriptingSeam();
        // Static counters outlive a test, so they start from zero here. lastPath is not reset, and
        // a test should read it only after an entry was counted.
        EntryRecorder::calls = 0;
        EntryRecorder::offMainThread = 0;
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp, with the base fixture last.
        RemoveMonoScriptingSeam();
        RemovePlayableScriptingBridge();
        monotests::ScriptingFixture::TearDown();
    }
};

TEST_F(ControllerBehaviourScriptTests, BehavioursAreMadePerAnimatorAndAnEntryNodesRunOnTheMainThread)
{
    // A goes to B through the entry node "Entry" on trigger "Go".
    ControllerDescription description = samples::TwoStateController();
    ControllerDescription::Selector entry;
    entry.name = "Entry";
    ControllerDescription::SelectorTransition toB;
    // Index 1 is state B. The transition is given no condition here, so the entry node passes
    // straight on to B.
    toB.destination = 1;
    entry.transitions = {toB};
    description.stateMachines[0].selectors.push_back(entry);
    // Destinations from kSelectorStateBase upwards mean selectors instead of states, so this value
    // is selector 0, "Entry". A's first transition now leads to the entry node, which leads on to
    // B.
    description.stateMachines[0].states[0].transitions[0].destination = kSelectorStateBase;
    // Declared before the controller, so it is destroyed after it: the constant and the animation
    // set are built from this allocator, and the controller refers to both.
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(description, heap);
    ASSERT_NE(nullptr, constant);
    AnimationSet* set = CreateAnimationSet(0, 1, 0, heap);

    KemraEngine::ScriptableObject* shared =
        KemraEngine::ScriptableObject::CreateInstanceOfType(KemraEngine::TypeOf<SharedEntryRecorder>());
    KemraEngine::ScriptableObject* own = KemraEngine::ScriptableObject::CreateInstanceOfType(KemraEngine::TypeOf<EntryRecorder>());
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, own);
    const int32_t original = own->GetInstanceID();
    RuntimeAnimatorController controller;
    controller.SetInstanceID(9);
    controller.SetControllerConstant(constant);
    controller.SetAnimationSet(set);
    // The order matters, since behaviour ranges refer to this list by index: the shared behaviour
    // is 0 and the other is 1.
    controller.GetBehaviours().push_back(shared->GetInstanceID());
    controller.GetBehaviours().push_back(original);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Only index 0, the shared behaviour, is tied to the entry node. The other one is listed just
    // to be copied, so one pass through the node must give one call, not two.
    indices.push_back(0);
    const uint32_t entryPath = StatePathID("Base", "Entry");
    controller.AddBehaviourRange(entryPath, 0, indices);

    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    // The playable has its controller before it is attached, and the behaviour list is read only
    // after both calls. No Animator is needed for this test, so null is passed.
    playable->AttachToAnimator(nullptr);
    ASSERT_EQ(2u, playable->GetBehaviourInstanceIDs().size());
    EXPECT_EQ(shared->GetInstanceID(), playable->GetBehaviourInstanceIDs()[0]) << "the shared class is used as it is";
    const int32_t clone = playable->GetBehaviourInstanceIDs()[1];
    EXPECT_NE(original, clone) << "each Animator runs a copy";
    ASSERT_NE(nullptr, ::Object::IDToPointer(clone));

    // The first frame settles the machine in state A. The trigger is set between the frames, so
    // the second one finds it and takes the transition through "Entry".
    DirectorFrameData frame;
    frame.frameId = 1;
    frame.time = 0.05;
    playable->PrepareFrame(frame);
    playable->SetTrigger(ValueNameHash("Go"));
    frame.frameId = 2;
    // Has to be copied before time moves on, or the frame would span no time.
    frame.previousTime = frame.time;
    frame.time = 0.1;
    playable->PrepareFrame(frame);
    // Checked straight after PrepareFrame: the entry message is sent during that call, with no
    // later phase run.
    EXPECT_EQ(1, EntryRecorder::calls);
    EXPECT_EQ(0, EntryRecorder::offMainThread);
    EXPECT_EQ((int32_t)entryPath, EntryRecorder::lastPath);

    // Detaching comes before the tree is released and destroyed, so that the fate of the copy can
    // be checked while the playable still exists.
    playable->DetachFromAnimator();
    EXPECT_EQ(nullptr, ::Object::IDToPointer(clone)) << "the copy is destroyed with the playable's Animator";
    EXPECT_NE(nullptr, ::Object::IDToPointer(original));
    EXPECT_NE(nullptr, ::Object::IDToPointer(shared->GetInstanceID())) << "the shared one stays";
    AnimationPlayable::ReleaseTree(playable);
    // Takes the same allocator that created the playable.
    playable->DestroyTree(playables);
    // The behaviours made by the test are not owned by the playable or the controller here, so the
    // test destroys them itself.
    KemraEngine::Object::DestroyImmediateNow(own);
    KemraEngine::Object::DestroyImmediateNow(shared);
}
}

namespace
{
TEST_F(ControllerBehaviourScriptTests, AnAnimatorsCopyOfABehaviourMadeInCodeRunsItsScript)
{
    ControllerDescription description = samples::TwoStateController();
    ControllerDescription::Selector entry;
    entry.name = "Entry";
    ControllerDescription::SelectorTransition toB;
    toB.destination = 1;
    entry.transitions = {toB};
    description.stateMachines[0].selectors.push_back(entry);
    // The same route as in the test above: A to selector 0, then on to state B.
    description.stateMachines[0].states[0].transitions[0].destination = kSelectorStateBase;
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(description, heap);
    ASSERT_NE(nullptr, constant);
    AnimationSet* set = CreateAnimationSet(0, 1, 0, heap);

    KemraEngine::ScriptableObject* own = KemraEngine::ScriptableObject::CreateInstanceOfType(KemraEngine::TypeOf<EntryRecorder>());
    ASSERT_NE(nullptr, own);
    RuntimeAnimatorController controller;
    controller.SetInstanceID(11);
    controller.SetControllerConstant(constant);
    controller.SetAnimationSet(set);
    controller.GetBehaviours().push_back(own->GetInstanceID());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Here index 0 is the behaviour that gets copied, so the copy itself has to hear the entry
    // node, unlike above, where the shared one did.
    indices.push_back(0);
    controller.AddBehaviourRange(StatePathID("Base", "Entry"), 0, indices);

    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    playable->AttachToAnimator(nullptr);
    ASSERT_EQ(1u, playable->GetBehaviourInstanceIDs().size());
    // The copy is looked up by the ID the playable holds. A copied native object alone would not
    // be enough: without its own script instance and method cache it could not receive messages.
    auto* clone = dynamic_cast<MonoBehaviour*>(::Object::IDToPointer(playable->GetBehaviourInstanceIDs()[0]));
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(own->GetInstanceID(), clone->GetInstanceID());
    EXPECT_TRUE(clone->HasInstance()) << "the copy has a script instance of its own";
    EXPECT_NE(nullptr, clone->GetScriptCache());

    DirectorFrameData frame;
    frame.frameId = 1;
    frame.time = 0.05;
    playable->PrepareFrame(frame);
    playable->SetTrigger(ValueNameHash("Go"));
    frame.frameId = 2;
    frame.previousTime = frame.time;
    frame.time = 0.1;
    playable->PrepareFrame(frame);
    // One call in total also shows that the behaviour it was copied from did not hear the message
    // as well.
    EXPECT_EQ(1, EntryRecorder::calls) << "the copy heard the entry node";

    playable->DetachFromAnimator();
    AnimationPlayable::ReleaseTree(playable);
    playable->DestroyTree(playables);
    KemraEngine::Object::DestroyImmediateNow(own);
}
}

namespace
{
// Records the state messages it hears: which, the state's full path ID, the
// layer, and whether it ran off the main thread.
struct StateRecorder : KemraEngine::StateMachineBehaviour
{
    static constexpr const char* kScriptTypeName = "AnimatorBehaviourTests.StateRecorder";
    struct Heard
    {
        std::string message;
        int32_t fullPath;
        int32_t layer;
    };
    // Static for the same reason as the entry counters: the Animator runs a copy, and every
    // instance reports into this one list in the order the messages arrive.
    static inline std::vector<Heard> heard;
    static inline int offMainThread = 0;
};

// One function is made for each message, because the raw call carries no message name. The name is
// a template argument, so it must be an array with static storage, such as those below; a string
// literal is not allowed there.
template<const char* kName>
covane::Object* RecordState(const covane::Method*, covane::Object*, void** arguments)
{
    if (!CurrentThreadIsMainThread())
        ++StateRecorder::offMainThread;
    // The state info is passed by pointer and read as a row of 32-bit values, the third of which
    // is the full path. A change to the layout of AnimatorStateInfo would have to be followed
    // here.
    const auto* info = static_cast<const int32_t*>(arguments[1]);
    StateRecorder::heard.push_back(StateRecorder::Heard{kName, info[2], *static_cast<int32_t*>(arguments[2])});
    return nullptr;
}
constexpr char kEnterName[] = "OnStateEnter";
constexpr char kUpdateName[] = "OnStateUpdate";
constexpr char kExitName[] = "OnStateExit";
const char* const kStateParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32"};
// Its exit also takes the controller playable.
const char* const kStatePlayableParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32",
    "KemraEngine.Experimental.Director.AnimatorControllerPlayable"};
// Enter and update use the three-parameter form and exit the one with the playable, so both
// signatures are exercised. RecordState serves both, since the state info and the layer stay at
// indices 1 and 2.
constexpr MethodDef kStateMethods[] = {
    COVANE_METHOD_RAW("OnStateEnter", RecordState<kEnterName>, "System.Void", kStateParams, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW("OnStateUpdate", RecordState<kUpdateName>, "System.Void", kStateParams, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW("OnStateExit", RecordState<kExitName>, "System.Void", kStatePlayableParams, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kStateRecorder = WithMethods(DeclareClass(kAssembly, "AnimatorBehaviourTests", "StateRecorder",
    "KemraEngine.StateMachineBehaviour", kTypePublic, sizeof(StateRecorder)), kStateMethods);
COVANE_REGISTER_CLASS(AnimatorBehaviourTestsStateRecorder, kStateRecorder)

std::vector<std::string> MessagesFor(int32_t fullPath)
{
    // Filters by state because A and B can both hear messages while the transition between them
    // runs, which mixes their entries in the list.
    std::vector<std::string> messages;
    for (const StateRecorder::Heard& heard : StateRecorder::heard)
        if (heard.fullPath == fullPath)
            messages.push_back(heard.message);
    return messages;
}

TEST_F(ControllerBehaviourScriptTests, AnAnimatorsBatchTellsItsBehaviourScriptsOfTheStatesTheyAreOn)
{
    // Comes before the clips and the Animator are made, and is undone last, once they are gone.
    KinetraAnimation::Create();
    AnimationClip& rising = animatortests::MakeClip("Rising", 0.0f, 2.0f, true);
    AnimationClip& holding = animatortests::MakeClip("Holding", 5.0f, 5.0f, true);
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(samples::TwoStateController(), heap);
    ASSERT_NE(nullptr, constant);
    KemraEngine::ScriptableObject* recorder =
        KemraEngine::ScriptableObject::CreateInstanceOfType(KemraEngine::TypeOf<StateRecorder>());
    ASSERT_NE(nullptr, recorder);
    // Created as an engine object, not on the stack as in the tests above, because the Animator
    // refers to it through a PPtr.
    auto* controller = static_cast<RuntimeAnimatorController*>(
        CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetControllerConstant(constant);
    controller->GetClipReferences().push_back(PPtr<AnimationClip>(&rising));
    controller->GetClipReferences().push_back(PPtr<AnimationClip>(&holding));
    controller->GetBehaviours().push_back(recorder->GetInstanceID());
    dynamic_array<uint32_t> first(kMemTempAlloc);
    first.push_back(0);
    const int32_t pathA = (int32_t)StatePathID("Base", "A");
    const int32_t pathB = (int32_t)StatePathID("Base", "B");
    // Both states point to the same behaviour, so a single copy hears A and B, and the path tells
    // the messages apart.
    controller->AddBehaviourRange((uint32_t)pathA, 0, first);
    controller->AddBehaviourRange((uint32_t)pathB, 0, first);

    auto* mover = static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    mover->Reset();
    mover->SetName("Mover");
    AddComponent(*mover, 4, nullptr, nullptr);
    mover->Activate();
    auto* animator = static_cast<Animator*>(AddComponent(*mover, Animator::kClassID, nullptr, nullptr));
    // The controller must be in place before the Animator is awakened and added to its manager;
    // the checks that follow expect it to be ready, with a graph and a controller playable.
    animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(controller);
    animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    animator->AddToManager();
    ASSERT_TRUE(animator->IsReady());
    ASSERT_NE(nullptr, animator->GetGraph());
    AnimatorControllerPlayable& playable = *animator->GetControllerPlayable();
    ASSERT_EQ(1u, playable.GetBehaviourInstanceIDs().size());
    EXPECT_NE(recorder->GetInstanceID(), playable.GetBehaviourInstanceIDs()[0]) << "the Animator runs its own copy";

    // SetUp resets only the entry counters, so this recorder is cleared here, after creation and
    // before the first frame.
    StateRecorder::heard.clear();
    StateRecorder::offMainThread = 0;
    LogCapture log;
    // Runs one frame by hand: moves the clock on, prepares the controller playable, tells the
    // Animator of the graph, then runs two phase batches, one per flag. The step is 1/16 s, which
    // floating point holds exactly, so the times add up without rounding.
    auto frame = [&]()
    {
        DirectorGraph& graph = *animator->GetGraph();
        graph.frame.frameId++;
        graph.frame.previousTime = graph.frame.time;
        graph.frame.time += 0.0625;
        playable.PrepareFrame(graph.frame);
        animator->OnPlayableGraphChanged(graph.frame, animator->GetRootPlayable(), 0);
        // Built anew for each frame and used by both batches, which must run in this order.
        dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
        entries.push_back(DirectorPlayerEntry{&graph, animator, 0, animator->GetRootPlayable(), 0, 0});
        Animator::RunPhaseBatch(entries, true, false, false);
        Animator::RunPhaseBatch(entries, false, true, false);
    };
    // Two frames in A give it an enter and an update before the trigger is set. The eight frames
    // after it cover 0.5 s, and the check below the loop makes sure the transition finished in
    // that time.
    frame();
    frame();
    ASSERT_EQ(1, playable.SetTrigger(ValueNameHash("Go")));
    for (int i = 0; i < 8; ++i)
        frame();
    ASSERT_FALSE(playable.IsInTransition(0));
    typedef std::vector<std::string> Messages;
    const Messages a = MessagesFor(pathA);
    const Messages b = MessagesFor(pathB);
    // Enter, at least two updates, and exit. With exactly four messages, the comparison below
    // expects 4 - 2 = 2 updates between the first and the last.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ("OnStateEnter", a.front());
    EXPECT_EQ("OnStateExit", a.back()) << "the transition to B has ended; the playable's argument is given even without a script object";
    EXPECT_EQ(Messages(a.size() - 2, "OnStateUpdate"), Messages(a.begin() + 1, a.end() - 1));
    // B is still the current state, so it has no exit yet and everything after its enter must be
    // an update.
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ("OnStateEnter", b.front());
    EXPECT_EQ(Messages(b.size() - 1, "OnStateUpdate"), Messages(b.begin() + 1, b.end()));
    for (const StateRecorder::Heard& heard : StateRecorder::heard)
        EXPECT_EQ(0, heard.layer);
    EXPECT_EQ(0, StateRecorder::offMainThread);
    EXPECT_FALSE(log.Contains("Exception")) << "the messages it does not override are not called";
    EXPECT_FALSE(animator->SendStateMachineBehaviourMessages(kOnStateMove | kOnStateIK))
        << "the base class's empty methods hear nothing, so they take no root motion from the Animator";

    // The Animator's object goes first, while the controller, clips and behaviour it uses still
    // exist.
    DestroyObjectImmediate(mover, true);
    DestroyObjectImmediate(controller, true);
    DestroyObjectImmediate(&rising, true);
    DestroyObjectImmediate(&holding, true);
    KemraEngine::Object::DestroyImmediateNow(recorder);
    KinetraAnimation::Destroy();
}
}
