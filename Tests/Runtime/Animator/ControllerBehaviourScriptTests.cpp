// State machine behaviours of a controller as scripts: made per Animator by
// the controller playable, told of an entry node by the state machine step,
// on the main thread, through the scripting bridge.
#include <gtest/gtest.h>

#include <map>

#include "Runtime/Animation/IAnimation.h"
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
#include "Runtime/Objects/Object.h"
#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

using namespace kinetra;

namespace
{
constexpr const char* kAssembly = "AnimatorBehaviourTests.dll";

// Counts its "OnStateMachineEnter" calls and those off the main thread.
struct EntryRecorder : KemraEngine::StateMachineBehaviour
{
    static constexpr const char* kScriptTypeName = "AnimatorBehaviourTests.EntryRecorder";
    static inline int calls = 0;
    static inline int offMainThread = 0;
    static inline int32_t lastPath = 0;
};

covane::Object* RecordEntry(const covane::Method*, covane::Object*, void** arguments)
{
    ++EntryRecorder::calls;
    if (!CurrentThreadIsMainThread())
        ++EntryRecorder::offMainThread;
    EntryRecorder::lastPath = *static_cast<int32_t*>(arguments[1]);
    return nullptr;
}

using namespace covane;
const char* const kMachineParams[] = {"KemraEngine.Animator", "System.Int32"};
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
constexpr ClassDef kSharedEntryRecorder = WithAttributes(DeclareClass(kAssembly, "AnimatorBehaviourTests", "SharedEntryRecorder",
    "AnimatorBehaviourTests.EntryRecorder", kTypePublic, sizeof(SharedEntryRecorder)), "KemraEngine.SharedBetweenAnimatorsAttribute");
COVANE_REGISTER_CLASS(AnimatorBehaviourTestsSharedEntryRecorder, kSharedEntryRecorder)

class ControllerBehaviourScriptTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotests::ScriptingFixture::SetUp();
        m_Manager->images.push_back(ScriptingOpenAssemblyImage(kAssembly));
        InstallPlayableScriptingBridge();
        // Cloning reaches script components through the seam.
        InstallMonoScriptingSeam();
        EntryRecorder::calls = 0;
        EntryRecorder::offMainThread = 0;
    }
    void TearDown() override
    {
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
    toB.destination = 1;
    entry.transitions = {toB};
    description.stateMachines[0].selectors.push_back(entry);
    description.stateMachines[0].states[0].transitions[0].destination = kSelectorStateBase;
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
    controller.GetBehaviours().push_back(shared->GetInstanceID());
    controller.GetBehaviours().push_back(original);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(0);
    const uint32_t entryPath = StatePathID("Base", "Entry");
    controller.AddBehaviourRange(entryPath, 0, indices);

    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    playable->AttachToAnimator(nullptr);
    ASSERT_EQ(2u, playable->GetBehaviourInstanceIDs().size());
    EXPECT_EQ(shared->GetInstanceID(), playable->GetBehaviourInstanceIDs()[0]) << "the shared class is used as it is";
    const int32_t clone = playable->GetBehaviourInstanceIDs()[1];
    EXPECT_NE(original, clone) << "each Animator runs a copy";
    ASSERT_NE(nullptr, ::Object::IDToPointer(clone));

    DirectorFrameData frame;
    frame.frameId = 1;
    frame.time = 0.05;
    playable->PrepareFrame(frame);
    playable->SetTrigger(ValueNameHash("Go"));
    frame.frameId = 2;
    frame.previousTime = frame.time;
    frame.time = 0.1;
    playable->PrepareFrame(frame);
    EXPECT_EQ(1, EntryRecorder::calls);
    EXPECT_EQ(0, EntryRecorder::offMainThread);
    EXPECT_EQ((int32_t)entryPath, EntryRecorder::lastPath);

    playable->DetachFromAnimator();
    EXPECT_EQ(nullptr, ::Object::IDToPointer(clone)) << "the copy is destroyed with the playable's Animator";
    EXPECT_NE(nullptr, ::Object::IDToPointer(original));
    EXPECT_NE(nullptr, ::Object::IDToPointer(shared->GetInstanceID())) << "the shared one stays";
    AnimationPlayable::ReleaseTree(playable);
    playable->DestroyTree(playables);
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
    indices.push_back(0);
    controller.AddBehaviourRange(StatePathID("Base", "Entry"), 0, indices);

    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    playable->AttachToAnimator(nullptr);
    ASSERT_EQ(1u, playable->GetBehaviourInstanceIDs().size());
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
    EXPECT_EQ(1, EntryRecorder::calls) << "the copy heard the entry node";

    playable->DetachFromAnimator();
    AnimationPlayable::ReleaseTree(playable);
    playable->DestroyTree(playables);
    KemraEngine::Object::DestroyImmediateNow(own);
}
}
