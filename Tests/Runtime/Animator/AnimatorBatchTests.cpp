// Animators prepared on game objects and driven through their phase batches
// frame by frame, as the director drives them: the controller steps, then
// the update and evaluate batches run over the entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Animator/GenericClips.h"
#include "Tests/Runtime/Animator/IKGoalHolder.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Tests/Runtime/Animator/kinetra/TestHuman.h"

using namespace kinetra::samples;

namespace
{
// A sixteenth of a second is exact in binary, so adding up frames brings no rounding. The rising
// clip gains 2 a second, which is 0.125 a frame, and a quarter-second transition spans four
// frames.
constexpr float kFrame = 0.0625f;

// The job system for one test, with every worker the machine has, so that the
// batch's jobs really run beside each other and off the main thread.
class Workers
{
public:
    // A job system that exists already is used as it is; one is created, and later destroyed, just
    // when there was none.
    Workers()
    {
        if (GetJobQueue() == nullptr)
        {
            CreateJobSystem();
            m_Owns = true;
        }
    }
    ~Workers()
    {
        if (m_Owns)
            DestroyJobSystem();
    }
    // A copy would carry the ownership flag along and destroy the job system a second time.
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    bool m_Owns = false;
};

// A game object per avatar skeleton node of the test human, named "b<node>"
// below its parent's, the skeleton naming each by its path below "Rig", and
// a humanoid Animator on "Rig" playing `controller`.
struct BoundHuman
{
    // Indexed by avatar skeleton node, with the "Rig" object itself at 0.
    std::vector<Kemra::GameObject*> nodes;
    Animator* animator = nullptr;
    // The game object of a human bone.
    Kemra::GameObject& Bone(const kinetra::fixture::TestHuman& human, int bone) const
    {
        // The human has to be the one this rig was built from. Its node numbers start one later
        // than this list, whose first entry is the rig.
        return *nodes[(size_t)human.NodeOf(bone) + 1];
    }
};

// The fixture makes the clips, controllers, avatars and game objects and keeps lists of them for
// teardown. AddAnimator wakes an animator with its controller set, and Frame then drives the
// listed animators as one director frame. Tests that destroy one of these objects themselves have
// to take it out of its list first.
class AnimatorBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module answers the playables' questions about clips.
        KinetraAnimation::Create();
        // Rising runs from 0 to 2 in a second and wraps; Holding stays at 5. An x of 5 therefore
        // means the second state, a value below 2 the first, and anything else a blend.
        m_Rising = &NewClip("Rising", 0.0f, 2.0f);
        m_Holding = &NewClip("Holding", 5.0f, 5.0f);
        // The constant lives in the fixture's arena and is shared by the controllers made below,
        // which keep a pointer to it.
        m_Constant = kinetra::ControllerConstantBuilder::Build(TwoStateController(), m_ConstantArena);
        ASSERT_NE(nullptr, m_Constant);
        m_Controller = &NewController(*m_Rising, *m_Holding);
    }

    // The two-state controller over clips A and B.
    RuntimeAnimatorController& NewController(AnimationClip& a, AnimationClip& b)
    {
        // The order of the two clips matters: the states refer to clips by index, 0 for state A
        // and 1 for state B. A test that wants another state machine replaces the constant
        // afterwards, before an animator wakes with the controller.
        auto* controller = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetName("TwoStates");
        controller->SetControllerConstant(m_Constant);
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(&a));
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(&b));
        m_Controllers.push_back(controller);
        return *controller;
    }

    void TearDown() override
    {
        // Users go before what they use: the game objects with their animators, then controllers,
        // then clips and avatars. The module goes last, since it answers questions about clips
        // while the others are taken down. The arenas and test humans are members and outlast this
        // function.
        for (Kemra::GameObject* root : m_Roots)
            DestroyObjectImmediate(root, true);
        for (RuntimeAnimatorController* controller : m_Controllers)
            DestroyObjectImmediate(controller, true);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectImmediate(clip, true);
        for (Avatar* avatar : m_Avatars)
            DestroyObjectImmediate(avatar, true);
        KinetraAnimation::Destroy();
    }

    Kemra::GameObject& NewGameObject(const char* name, Kemra::GameObject* parent = nullptr)
    {
        auto* gameObject = static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        // This component is added before the parenting below, which goes through
        // GetTransformComponent.
        AddComponent(*gameObject, 4, nullptr, nullptr);
        // Just parentless objects are listed for teardown; a child goes with the root above it.
        if (parent != nullptr)
            gameObject->GetTransformComponent()->SetParent(parent->GetTransformComponent(), 0);
        else
            m_Roots.push_back(gameObject);
        gameObject->Activate();
        return *gameObject;
    }

    Animator& AddAnimator(Kemra::GameObject& gameObject, RuntimeAnimatorController* controller = nullptr)
    {
        auto* animator = static_cast<Animator*>(AddComponent(gameObject, Animator::kClassID, nullptr, nullptr));
        // The controller is set before AwakeFromLoad, which prepares the animator with it: tests
        // find the animator ready as soon as this helper returns.
        animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(controller != nullptr ? controller : m_Controller);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        animator->AddToManager();
        // The position in this list is the animator's place among the entries of a frame, and so
        // its order of writing.
        m_Animators.push_back(animator);
        return *animator;
    }

    // One frame of every playing animator made here, in the order they were
    // made: the director's clock and prepare pass (which reports the graph
    // to its player), then both batches.
    void Frame(float delta = kFrame)
    {
        dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
        for (Animator* animator : m_Animators)
        {
            DirectorGraph* graph = animator->GetGraph();
            // An animator without a graph gets no entry and is left out of both batches.
            if (graph == nullptr)
                continue;
            graph->frame.frameId++;
            // The old time is saved before the clock advances, so the frame describes the span
            // from previousTime to time.
            graph->frame.previousTime = graph->frame.time;
            graph->frame.time += delta;
            // An animator whose controller data was cleared has no controller playable to step
            // here. It is prepared again inside the update batch and starts at time 0, which is
            // why such a test sees movement one frame later.
            if (animator->GetControllerPlayable() != nullptr)
                animator->GetControllerPlayable()->PrepareFrame(graph->frame);
            animator->OnPlayableGraphChanged(graph->frame, animator->GetRootPlayable(), 0);
            entries.push_back(DirectorPlayerEntry{graph, animator, 0, animator->GetRootPlayable(), 0, 0});
        }
        // Both batches run over the same entries, the update for all of them before the evaluation
        // of the first.
        Animator::RunPhaseBatch(entries, true, false, false);
        Animator::RunPhaseBatch(entries, false, true, false);
    }

    // "Rig": a root and "Body", one unit above it.
    Avatar& NewAvatar()
    {
        auto* avatar = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Rig");
        // Skeleton, nodes, names and pose come from the avatar's own allocator, so they last as
        // long as the avatar that adopts them.
        kinetra::memory::Allocator& arena = avatar->GetConstantAllocator();
        auto* skeleton = new (arena.Allocate(sizeof(kinetra::Skeleton), 16)) kinetra::Skeleton();
        auto* nodes = static_cast<kinetra::SkeletonNode*>(arena.Allocate(2 * sizeof(kinetra::SkeletonNode), 16));
        auto* ids = static_cast<uint32_t*>(arena.Allocate(2 * sizeof(uint32_t), 16));
        // The first number is the parent's index: -1 makes node 0 the root, and 0 puts node 1
        // below it.
        nodes[0] = kinetra::SkeletonNode{-1, -1};
        nodes[1] = kinetra::SkeletonNode{0, -1};
        // The root's path is empty and carries ID 0; the tests look the root up by that number.
        ids[0] = 0;
        ids[1] = kinetra::ValueNameHash("Body");
        skeleton->m_NodeCount = 2;
        skeleton->m_NodeArray.Set(nodes);
        skeleton->m_IDArray.Set(ids);
        kinetra::SkeletonPose* pose = kinetra::AllocateIdentityPose(*skeleton, arena);
        (*pose)[1].t = kinetra::float4{0.0f, 1.0f, 0.0f, 0.0f};
        avatar->AdoptAvatarConstant(
            kinetra::CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, kinetra::xform(), arena));
        m_Avatars.push_back(avatar);
        return *avatar;
    }

    AnimationClip& NewClip(const char* name, float from, float to)
    {
        // Listing the clip here is what gets it destroyed in teardown; a test that deletes a clip
        // early erases it from the list.
        m_Clips.push_back(&animatortests::MakeClip(name, from, to, true));
        return *m_Clips.back();
    }

    // The local position is read, as that is what the clips animate; a moved parent does not
    // change it.
    static float X(const Kemra::GameObject& gameObject) { return gameObject.GetTransformComponent()->GetLocalPosition().x; }

    BoundHuman BindTestHuman(RuntimeAnimatorController& controller,
        const kinetra::fixture::TestHumanOptions& options = kinetra::fixture::TestHumanOptions());

    AnimationClip* m_Rising = nullptr;
    AnimationClip* m_Holding = nullptr;
    // Holds the shared controller constant. As a member it is destroyed after teardown has removed
    // the controllers that point into it.
    kinetra::memory::ChainedAllocator m_ConstantArena;
    kinetra::ControllerConstant* m_Constant = nullptr;
    RuntimeAnimatorController* m_Controller = nullptr;
    std::vector<RuntimeAnimatorController*> m_Controllers;
    std::vector<AnimationClip*> m_Clips;
    std::vector<Avatar*> m_Avatars;
    std::vector<Kemra::GameObject*> m_Roots;
    // Plain pointers that nothing clears when an animator dies, so a test that destroys one before
    // the next Frame has to clear them.
    std::vector<Animator*> m_Animators;
    // Humanoid avatars borrow its records; it outlives them, as do the
    // humans bound before it.
    std::unique_ptr<kinetra::fixture::TestHuman> m_TestHuman;
    std::vector<std::unique_ptr<kinetra::fixture::TestHuman>> m_EarlierHumans;
    std::vector<std::unique_ptr<kinetra::memory::ChainedAllocator>> m_Arenas;
};
}

TEST_F(AnimatorBatchTest, AGenericAnimatorWritesItsStatesClipsAndTheirTransitionIntoItsTransform)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    ASSERT_TRUE(animator.IsReady());
    ASSERT_NE(nullptr, animator.GetControllerPlayable());
    // With a controller alone there is no mixer or other node above it: the controller playable is
    // itself the root.
    EXPECT_EQ(animator.GetControllerPlayable(), animator.GetRootPlayable());
    for (int i = 1; i <= 4; ++i)
    {
        Frame();
        // Frame 1 gives 0.125 and frame 4 gives 0.5, as the clock advances before the controller
        // is stepped.
        EXPECT_NEAR(2.0f * kFrame * (float)i, X(mover), 1e-5f) << "frame " << i;
    }
    ASSERT_EQ(1, animator.GetControllerPlayable()->SetTrigger(kinetra::ValueNameHash("Go")));
    // Eight frames are half a second, twice the length of the transition.
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_NEAR(5.0f, X(mover), 1e-5f) << "the quarter-second transition has ended in the holding state";
}

TEST_F(AnimatorBatchTest, AChangedControllerClearsTheAnimatorWhichPreparesAgainAtItsNextUpdate)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    Frame();
    ASSERT_TRUE(animator.IsReady());
    MessageData none;
    // The message goes straight to the animator, as if its controller asset had been edited. It
    // takes effect at once, before another frame.
    ASSERT_TRUE(GetMessageRegistry()->HandleMessage(&animator, kDidModifyAnimatorController, none));
    EXPECT_FALSE(animator.IsReady());
    // Moved to 9 so that the 0 expected next has to be a fresh write and not what was left there.
    mover.GetTransformComponent()->SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_TRUE(animator.IsReady());
    EXPECT_NEAR(0.0f, X(mover), 1e-5f) << "prepared in this frame's batch, the controller starts over";
    Frame();
    EXPECT_NEAR(2.0f * kFrame, X(mover), 1e-5f);
}

TEST_F(AnimatorBatchTest, DeletingAClipOfTheControllerClearsTheAnimatorWhichPreparesAgain)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    Frame();
    ASSERT_TRUE(animator.IsReady());
    EXPECT_EQ(1u, m_Rising->GetUserCount()) << "the controller uses its clips";
    DestroyObjectImmediate(m_Rising, true);
    // The pointer is already dead and is merely compared here; without the erase, teardown would
    // destroy the clip a second time.
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), m_Rising));
    EXPECT_FALSE(animator.IsReady()) << "told through its controller";
    EXPECT_EQ(nullptr, m_Controller->GetAnimationSet());
    mover.GetTransformComponent()->SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    Frame();
    // The first frame prepares the animator again and the second plays it. With the clip of the
    // first state gone, neither touches the position set above.
    Frame();
    EXPECT_TRUE(animator.IsReady()) << "prepared again without the clip";
    EXPECT_FLOAT_EQ(9.0f, X(mover)) << "nothing animates the root any more";
}

TEST_F(AnimatorBatchTest, ARootBoundByAScriptReplacesTheControllerItPlayed)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    Frame();
    // The playable comes from an allocator of the test, so the test and not the animator has to
    // destroy it.
    kinetra::memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* bound = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    entries.push_back(DirectorPlayerEntry{animator.GetGraph(), &animator, 0, bound, 0, 0});
    // The entry names the new root where the animator still has its controller. The update batch
    // alone is enough to make the switch.
    Animator::RunPhaseBatch(entries, true, false, false);
    EXPECT_EQ(nullptr, animator.GetControllerReference().Dereference()) << "m_Controller is cleared";
    EXPECT_EQ(nullptr, animator.GetControllerPlayable());
    EXPECT_EQ(bound, animator.GetRootPlayable());
    // The animator goes before the playable it holds.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &mover));
    m_Animators.clear();
    DestroyObjectImmediate(&mover, true);
    AnimationPlayable::ReleaseTree(bound);
    bound->DestroyTree(playables);
}

TEST_F(AnimatorBatchTest, EveryAnimatorLetsGoOfItsControllerDataBeforeTheManagersGo)
{
    Kemra::GameObject& first = NewGameObject("First");
    Kemra::GameObject& second = NewGameObject("Second");
    Animator& a = AddAnimator(first);
    Animator& b = AddAnimator(second);
    Frame();
    // A static call that reaches all animators, not just the ones a test holds. The frame after it
    // has to find them able to prepare themselves again.
    Animator::ReleaseEveryAnimatorsControllerData();
    EXPECT_EQ(nullptr, a.GetValueBindings());
    EXPECT_EQ(nullptr, b.GetValueBindings());
    Frame();
    EXPECT_TRUE(a.IsReady()) << "prepared again at its next update";
}

TEST_F(AnimatorBatchTest, AnInactiveAnimatorIsSkippedAndPreparedAgainWhenActive)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    Frame();
    mover.SetActive(false);
    EXPECT_FALSE(animator.IsReady());
    mover.GetTransformComponent()->SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    // The inactive animator is still in the fixture's list, so the skipping has to happen in the
    // animator or the batch; the 9 set above must survive.
    Frame();
    EXPECT_FLOAT_EQ(9.0f, X(mover));
    mover.SetActive(true);
    Frame();
    EXPECT_TRUE(animator.IsReady());
    // Any position near the start of the rising clip will do; the point is that 9 was overwritten.
    EXPECT_LT(X(mover), 1.0f);
}

TEST_F(AnimatorBatchTest, TheAvatarPlacementFollowsTheTransform)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    mover.GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    MessageData mask;
    mask.data = 1;
    // No frame runs in this test: handling the message is itself enough to bring the placement up
    // to date.
    GetMessageRegistry()->HandleMessage(&animator, kTransformChanged, mask);
    ASSERT_NE(nullptr, animator.GetAvatarMemory());
    EXPECT_FLOAT_EQ(1.0f, animator.GetAvatarMemory()->m_AvatarX.t.x);
    EXPECT_FLOAT_EQ(2.0f, animator.GetAvatarMemory()->m_AvatarX.t.y);
    EXPECT_FLOAT_EQ(3.0f, animator.GetAvatarMemory()->m_AvatarX.t.z);
}

// After its update the placement holds the game object's world position and
// rotation, however it was moved; its scale comes from the transform's own
// report of a change, here a parent's.
TEST_F(AnimatorBatchTest, TheAvatarPlacementIsTheWorldPlacementAfterEachUpdate)
{
    // The parent is moved while the clip animates the child's local x. The placement is therefore
    // compared with the child's own world values and not with the numbers given to the parent.
    Kemra::GameObject& carrier = NewGameObject("Carrier");
    Kemra::GameObject& mover = NewGameObject("Mover", &carrier);
    Animator& animator = AddAnimator(mover);
    Frame();
    ASSERT_TRUE(animator.IsReady());
    Transform& parent = *carrier.GetTransformComponent();
    Transform& own = *mover.GetTransformComponent();
    // A unit quaternion, since 0.36 + 0.64 = 1, turning about the y axis.
    const Quaternionf turn(0.0f, 0.6f, 0.0f, 0.8f);
    struct Move
    {
        const char* what;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    const Move moves[] = {
        {"moved", Vector3f(4.0f, -1.0f, 2.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f)},
        {"turned", Vector3f(4.0f, -1.0f, 2.0f), turn, Vector3f(1.0f, 1.0f, 1.0f)},
        {"scaled", Vector3f(-3.0f, 0.5f, 1.0f), turn, Vector3f(2.0f, 3.0f, 0.5f)},
    };
    for (const Move& move : moves)
    {
        parent.SetPosition(move.position);
        parent.SetRotation(move.rotation);
        parent.SetLocalScale(move.scale);
        Frame();
        const kinetra::xform& placement = animator.GetAvatarMemory()->m_AvatarX;
        const Vector3f position = own.GetPosition();
        const Quaternionf rotation = own.GetRotation();
        const Vector3f scale = own.GetLossyScale();
        EXPECT_NEAR(position.x, placement.t.x, 1e-5f) << move.what;
        EXPECT_NEAR(position.y, placement.t.y, 1e-5f) << move.what;
        EXPECT_NEAR(position.z, placement.t.z, 1e-5f) << move.what;
        // A quaternion and its negative are the same rotation, so the absolute value of the dot
        // product is held against one.
        EXPECT_NEAR(std::fabs(Dot(rotation, Quaternionf(placement.q.x, placement.q.y, placement.q.z, placement.q.w))), 1.0f, 1e-5f)
            << move.what;
        EXPECT_NEAR(scale.x, placement.s.x, 1e-5f) << move.what;
        EXPECT_NEAR(scale.y, placement.s.y, 1e-5f) << move.what;
        EXPECT_NEAR(scale.z, placement.s.z, 1e-5f) << move.what;
    }
}

TEST_F(AnimatorBatchTest, NestedAnimatorsOnOneTransformWriteInEntryOrderEveryFrame)
{
    const Workers workers;
    // Both animate the child's local position: the parent through its clip's
    // path to the child (rising), the child at its own root (holding 5).
    AnimationClip& towardsChild = NewClip("TowardsChild", 0.0f, 2.0f);
    // The hash replaces the clip's binding to the animator's own object, so the parent's animator
    // writes into the child.
    towardsChild.GetBindingConstant().genericBindings[0].path = kinetra::ValueNameHash("Child");
    RuntimeAnimatorController& outerController = NewController(towardsChild, towardsChild);
    RuntimeAnimatorController& innerController = NewController(*m_Holding, *m_Holding);
    for (bool parentFirst : {true, false})
    {
        SCOPED_TRACE(parentFirst ? "parent entry first" : "child entry first");
        Kemra::GameObject& parent = NewGameObject("Parent");
        Kemra::GameObject& child = NewGameObject("Child", &parent);
        // The animators of the first round leave the list but live on until teardown, so the
        // second round's frames contain just its own two.
        m_Animators.clear();
        Animator& first = parentFirst ? AddAnimator(parent, &outerController) : AddAnimator(child, &innerController);
        Animator& second = parentFirst ? AddAnimator(child, &innerController) : AddAnimator(parent, &outerController);
        // The first was prepared alone; it learns of the other when prepared again.
        first.EnsureInitialized();
        first.AddToManager();
        EXPECT_TRUE(first.SharesHierarchy());
        EXPECT_TRUE(second.SharesHierarchy());
        for (int frame = 1; frame <= 100; ++frame)
        {
            Frame();
            // The clip wraps after a second: frame 15 gives 1.875, frame 16 gives 0 and frame 17
            // gives 0.125.
            const float rising = std::fmod(2.0f * kFrame * (float)frame, 2.0f);
            // With the parent first, the child's 5 is written last; with the child first, the
            // parent's rising value is. A hundred frames on real workers give a wrong order many
            // chances to show.
            ASSERT_NEAR(parentFirst ? 5.0f : rising, X(child), 1e-4f) << "the later entry wins, frame " << frame;
        }
    }
}

TEST_F(AnimatorBatchTest, AnAvatarSkeletonFoundBelowTheAnimatorIsWhereItsClipsBind)
{
    // The avatar's skeleton is a root and "Body"; the clips animate "Body".
    Avatar* avatar = &NewAvatar();

    AnimationClip& bodyClip = NewClip("Body", 0.0f, 2.0f);
    // The path is relative to where the skeleton's root is found. Seen from the animator's object
    // it would be "Model/Body", so the binding works just when Model is recognised as that root.
    bodyClip.GetBindingConstant().genericBindings[0].path = kinetra::ValueNameHash("Body");
    RuntimeAnimatorController& controller = NewController(bodyClip, bodyClip);
    Kemra::GameObject& character = NewGameObject("Character");
    Kemra::GameObject& model = NewGameObject("Model", &character);
    Kemra::GameObject& body = NewGameObject("Body", &model);
    auto* animator = static_cast<Animator*>(AddComponent(character, Animator::kClassID, nullptr, nullptr));
    animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(&controller);
    // The avatar has to be in place before AwakeFromLoad, which is why the animator is put
    // together here and not by AddAnimator.
    animator->GetAvatarReference() = PPtr<Avatar>(avatar);
    animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    animator->AddToManager();
    m_Animators.push_back(animator);
    Frame();
    Frame();
    EXPECT_NEAR(4.0f * kFrame, X(body), 1e-5f) << "bound below Model, where the skeleton was found";
    EXPECT_FLOAT_EQ(0.0f, X(model));
}

// Tests for what other modules ask of an animator: bone indices, pose data and skinning matrices.
// The rig is not entered in the frame list, so these answers come from the default pose.
class AnimatorModuleTest : public AnimatorBatchTest
{
protected:
    Animator& Rigged(bool hierarchy)
    {
        Kemra::GameObject& character = NewGameObject("Character");
        // The placement (1, 2, 3) has three different numbers, so swapped axes show in the
        // matrices.
        character.GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        auto* animator = static_cast<Animator*>(AddComponent(character, Animator::kClassID, nullptr, nullptr));
        // Chosen before waking, as the preparation depends on it. With a hierarchy the bones are
        // game objects and the animator has no pose to hand out.
        animator->SetHasTransformHierarchy(hierarchy);
        animator->GetAvatarReference() = PPtr<Avatar>(&NewAvatar());
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *animator;
    }
};

TEST_F(AnimatorModuleTest, AnAnimatorWithATransformHierarchyMapsNoBones)
{
    Animator& animator = Rigged(true);
    const uint32_t hashes[] = {kinetra::ValueNameHash("Body")};
    // The 77 is no valid index here; finding it afterwards shows that the output was left alone.
    uint16_t out[1] = {77};
    ASSERT_NE(nullptr, GetIAnimation());
    EXPECT_FALSE(GetIAnimation()->GetSkeletonBoneIndices(animator, hashes, 1, out));
    EXPECT_EQ(77, out[0]);
}

TEST_F(AnimatorModuleTest, BonesMapUntilTheFirstOneTheSkeletonLacks)
{
    Animator& animator = Rigged(false);
    // The last hash is the root's and would map to 0, so the 77 left in its place shows that
    // mapping stopped at "Tail" and did not merely skip it. Entries before the missing bone stay
    // written although the call fails.
    const uint32_t hashes[] = {kinetra::ValueNameHash("Body"), kinetra::ValueNameHash("Tail"), 0u};
    uint16_t out[3] = {77, 77, 77};
    LogCapture log;
    EXPECT_FALSE(GetSkinnedMeshRendererHooks().mapBoneHashes(animator, hashes, 3, out));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(77, out[1]);
    EXPECT_EQ(77, out[2]) << "not written after the missing bone";
    EXPECT_TRUE(log.Contains("The input bones do not match the skeleton of the Avatar(Rig).\nPlease check if the Avatar is "
                             "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer."));
    const uint32_t found[] = {0u, kinetra::ValueNameHash("Body")};
    EXPECT_TRUE(GetIAnimation()->GetSkeletonBoneIndices(animator, found, 2, out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, out[1]);
    // The pose data is the address of the animator's pending fence, so a caller has the work to
    // wait for in hand along with the animator.
    EXPECT_EQ(&animator.GetPendingFence(), GetIAnimation()->GetAnimatorPoseData(animator));
    EXPECT_EQ(&animator, GetSkinnedMeshRendererHooks().findAnimator(*animator.GetGameObjectPtr()));
}

TEST_F(AnimatorModuleTest, WorldMatricesAreTheDefaultPoseRootedAtTheAnimatorAndOutsideIndicesAreIdentities)
{
    Animator& animator = Rigged(false);
    // Root -1 (a root bone the skeleton lacks) and bone 300 of 2 (a stale
    // mapping) must not read outside the pose.
    const uint16_t bones[] = {1, 300, 0};
    Matrix4x4f out[3];
    for (int world : {1, 0})
    {
        SCOPED_TRACE(world ? "world matrices" : "skinning matrices");
        // World matrices are asked for with root 0 and skinning matrices with root -1; both have
        // to give the same result, rooted at the animator's placement.
        AnimatorSkinningRecord record{&animator, bones, world ? 0 : -1, 3, nullptr, world, out};
        GetSkinnedMeshRendererHooks().computeSkinningMatrices(record);
        EXPECT_FLOAT_EQ(1.0f, out[0].m_Data[12]);
        // Elements 12 to 14 hold the translation, so y is the placement's 2 plus the body's 1.
        EXPECT_FLOAT_EQ(3.0f, out[0].m_Data[13]) << "the body one unit above the placement";
        EXPECT_FLOAT_EQ(3.0f, out[0].m_Data[14]);
        // In a matrix of sixteen elements the diagonal lies at 0, 5, 10 and 15, the multiples of
        // five.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.0f : 0.0f, out[1].m_Data[i]) << "bone 300, element " << i;
        EXPECT_FLOAT_EQ(2.0f, out[2].m_Data[13]) << "the root at the placement";
    }
    const uint16_t root[] = {1};
    // With root 0 and no world flag, the placement (1, 2, 3) cancels out and the body's own offset
    // (0, 1, 0) is left.
    AnimatorSkinningRecord relative{&animator, root, 0, 1, nullptr, 0, out};
    GetSkinnedMeshRendererHooks().computeSkinningMatrices(relative);
    EXPECT_NEAR(0.0f, out[0].m_Data[12], 1e-6f);
    EXPECT_NEAR(1.0f, out[0].m_Data[13], 1e-6f) << "relative to the root node";
}

TEST_F(AnimatorModuleTest, WithoutAPoseEveryMatrixIsTheIdentity)
{
    Animator& animator = Rigged(true);
    const uint16_t bones[] = {1, 0};
    Matrix4x4f out[2];
    // Spoiled beforehand, so that the identity found later must have been written. The message
    // logged and the matrices filled belong together: the caller gets something usable even
    // without a pose.
    out[0].m_Data[0] = 5.0f;
    LogCapture log;
    AnimatorSkinningRecord record{&animator, bones, 0, 2, nullptr, 0, out};
    GetSkinnedMeshRendererHooks().computeSkinningMatrices(record);
    EXPECT_TRUE(log.Contains("no animated pose. thread failure."));
    for (const Matrix4x4f& m : out)
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.0f : 0.0f, m.m_Data[i]);
}

TEST_F(AnimatorBatchTest, CullingFollowsTheRenderersInTheHierarchy)
{
    struct Case
    {
        int cullingMode;
        bool visibleWithoutRenderers;
    };
    // An animator that animates regardless counts as visible without renderers; the two culling
    // modes start invisible because nothing can be seen.
    for (const Case& c : {Case{Animator::kAlwaysAnimate, true}, Case{Animator::kCullUpdateTransforms, false},
             Case{Animator::kCullCompletely, false}})
    {
        SCOPED_TRACE(c.cullingMode);
        Kemra::GameObject& mover = NewGameObject("Mover");
        auto* animator = static_cast<Animator*>(AddComponent(mover, Animator::kClassID, nullptr, nullptr));
        animator->SetCullingMode(c.cullingMode);
        animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(m_Controller);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.visibleWithoutRenderers, animator->IsVisible());
        EXPECT_EQ(0u, animator->GetCullingRendererCount());
        // In this mode no renderers are followed, so the steps below do not apply.
        if (c.cullingMode == Animator::kAlwaysAnimate)
            continue;
        // A renderer added beside the culled animator is followed at once.
        Object* renderer = AddComponent(mover, 23, nullptr, nullptr);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(1u, animator->GetCullingRendererCount());
        EXPECT_FALSE(animator->IsVisible()) << "not in the culling scene";
        // Event 0 reports the renderer as visible and event 1 takes that back. The animator
        // follows without a frame being run.
        Object::InvokeEvent(renderer, 0);
        EXPECT_TRUE(animator->IsVisible());
        Object::InvokeEvent(renderer, 1);
        EXPECT_FALSE(animator->IsVisible()) << "no renderer is visible in the scene";
        DestroyObjectImmediate(renderer, true);
        EXPECT_EQ(0u, animator->GetCullingRendererCount()) << "a destroyed renderer is forgotten";
    }
}

TEST_F(AnimatorBatchTest, AnInvisibleAnimatorCullingItsTransformsUpdatesButWritesNothing)
{
    AnimationClip& bodyClip = NewClip("Body", 0.0f, 2.0f);
    bodyClip.GetBindingConstant().genericBindings[0].path = kinetra::ValueNameHash("Body");
    RuntimeAnimatorController& controller = NewController(bodyClip, bodyClip);
    Kemra::GameObject& mover = NewGameObject("Mover");
    Kemra::GameObject& body = NewGameObject("Body", &mover);
    // The renderer sits on the child and not beside the animator, so it has to be found by looking
    // through the hierarchy on waking.
    Object* renderer = AddComponent(body, 23, nullptr, nullptr);
    auto* animator = static_cast<Animator*>(AddComponent(mover, Animator::kClassID, nullptr, nullptr));
    animator->SetCullingMode(Animator::kCullUpdateTransforms);
    animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(&controller);
    animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    animator->AddToManager();
    m_Animators.push_back(animator);
    ASSERT_EQ(1u, animator->GetCullingRendererCount()) << "the renderer below is followed";
    ASSERT_FALSE(animator->IsVisible());
    // The controller goes on stepping in these six frames although nothing is written. The seventh
    // therefore jumps to 7 · 0.125 = 0.875 and not to the 0.125 of a first frame.
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_FLOAT_EQ(0.0f, X(body)) << "not evaluated nor written while not visible";
    Object::InvokeEvent(renderer, 0);
    ASSERT_TRUE(animator->IsVisible());
    Frame();
    EXPECT_NEAR(7.0f * 2.0f * kFrame, X(body), 1e-5f) << "the controller kept its time meanwhile";
}

namespace
{
// Behaviours heard through scripting hooks that record every call: the
// behaviours are instance IDs no object has (so every Animator shares them),
// each method the slot it stands for.
namespace heard
{
struct Call
{
    int32_t behaviour;
    int32_t slot;
    int32_t fullPath;
    int32_t layer;
};
// Shared by the hooks, which are plain functions without state of their own. A test clears it
// before the frame it wants to look at.
std::vector<Call> s_Calls;
// Just the addresses matter: element i stands for the method of message i, and the values are not
// read.
int32_t s_Slots[kinetra::kBehaviourMessageCount];
// When set, the first message destroys it at once (which is refused).
Object* s_DestroyAtOnce = nullptr;

ScriptingObjectPtr FindMethod(int32_t instanceID, int32_t slot, ScriptingMethod* method)
{
    // Slots outside the behaviour messages get a null method, so asking for them finds nothing.
    const int32_t at = slot - kinetra::kFirstBehaviourMessageSlot;
    method->method = at >= 0 && at < kinetra::kBehaviourMessageCount ? reinterpret_cast<const covane::Method*>(&s_Slots[at]) : nullptr;
    // The IDs used by the tests start above 900000, and the pointer returned for them merely has
    // to differ from null.
    return instanceID >= 900000 ? reinterpret_cast<ScriptingObjectPtr>(&s_Calls) : nullptr;
}
int ParameterCount(const ScriptingMethod&)
{
    return 3;
}
bool Invoke(const ScriptingMethod& method, ScriptingObjectPtr, const kinetra::BehaviourMessageArguments& arguments,
    ScriptingObjectPtr, int32_t instanceID)
{
    // The reverse of FindMethod: the distance from the first element gives the message's index,
    // and adding the first slot gives its slot.
    const int32_t slot = (int32_t)(reinterpret_cast<const int32_t*>(method.method) - s_Slots) + kinetra::kFirstBehaviourMessageSlot;
    // Messages without state information are recorded with path 0.
    s_Calls.push_back(Call{instanceID, slot, arguments.stateInfo != nullptr ? arguments.stateInfo->m_FullPath : 0, arguments.layerIndex});
    if (Object* doomed = s_DestroyAtOnce)
    {
        // Cleared before the destruction, so that one message alone tries it, even if the attempt
        // should lead to further messages.
        s_DestroyAtOnce = nullptr;
        DestroyObjectImmediate(doomed, false);
    }
    return true;
}

struct Scope
{
    Scope()
    {
        // Hooks that are not set here stay null.
        PlayableScriptingHooks hooks = {};
        hooks.findBehaviourMethod = &FindMethod;
        hooks.methodParameterCount = &ParameterCount;
        hooks.invokeBehaviourMessage = &Invoke;
        SetPlayableScriptingHooks(&hooks);
        s_Calls.clear();
    }
    // A test declares its scope as a local, so the hooks are gone before the fixture's teardown
    // destroys the animators.
    ~Scope() { SetPlayableScriptingHooks(nullptr); }
};
}

// Both IDs lie in the range that FindMethod accepts.
constexpr int32_t kOnA = 900001;
constexpr int32_t kOnB = 900002;
// These have to match the slots Invoke records, which are counted from kFirstBehaviourMessageSlot.
constexpr int32_t kEnter = 21;
constexpr int32_t kExit = 22;
constexpr int32_t kUpdate = 23;
constexpr int32_t kMove = 24;

// The messages behaviour `id` heard in one frame, in order.
std::vector<int32_t> SlotsOf(const std::vector<heard::Call>& calls, int32_t id)
{
    // Messages of other behaviours are dropped and the rest keep their order, so a comparison with
    // a list checks order as well as number.
    std::vector<int32_t> slots;
    for (const heard::Call& call : calls)
        if (call.behaviour == id)
            slots.push_back(call.slot);
    return slots;
}
}

TEST_F(AnimatorBatchTest, StateBehavioursHearEnterUpdateMoveAndExitFromTheBatchAsTheirStatesPlay)
{
    heard::Scope scope;
    // The ranges below refer to behaviours by their place in this list, 0 for state A and 1 for
    // state B. All of it is set before the animator wakes, since its controller playable takes the
    // behaviours over at that point.
    m_Controller->GetBehaviours().push_back(kOnA);
    m_Controller->GetBehaviours().push_back(kOnB);
    dynamic_array<uint32_t> first(kMemTempAlloc), second(kMemTempAlloc);
    first.push_back(0);
    second.push_back(1);
    m_Controller->AddBehaviourRange(kinetra::StatePathID("Base", "A"), 0, first);
    m_Controller->AddBehaviourRange(kinetra::StatePathID("Base", "B"), 0, second);
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayable();
    ASSERT_EQ(2u, controller.GetBehaviourInstanceIDs().size());
    ASSERT_NE(nullptr, animator.GetBehaviours());
    EXPECT_EQ(kOnA, (*animator.GetBehaviours())[0]) << "the Animator lists what its controller playable runs";
    EXPECT_EQ(kOnB, (*animator.GetBehaviours())[1]);
    auto* idle = static_cast<Animator*>(AddComponent(NewGameObject("Idle"), Animator::kClassID, nullptr, nullptr));
    idle->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, idle->GetBehaviours()) << "without a controller";

    typedef std::vector<int32_t> Slots;
    Frame();
    // In its first frame a state hears enter in place of update, and move after it.
    EXPECT_EQ((Slots{kEnter, kMove}), SlotsOf(heard::s_Calls, kOnA)) << "the default state is entered on the first frame";
    EXPECT_EQ(Slots{}, SlotsOf(heard::s_Calls, kOnB));
    for (const heard::Call& call : heard::s_Calls)
    {
        EXPECT_EQ((int32_t)kinetra::StatePathID("Base", "A"), call.fullPath);
        EXPECT_EQ(0, call.layer);
    }
    heard::s_Calls.clear();
    Frame();
    EXPECT_EQ((Slots{kUpdate, kMove}), SlotsOf(heard::s_Calls, kOnA));

    ASSERT_EQ(1, controller.SetTrigger(kinetra::ValueNameHash("Go")));
    heard::s_Calls.clear();
    Frame();
    ASSERT_TRUE(controller.IsInTransition(0));
    EXPECT_EQ((Slots{kUpdate, kMove}), SlotsOf(heard::s_Calls, kOnA)) << "the source plays on during the transition";
    // During the transition both states are played, so in one frame the source hears update and
    // the destination enter, and both hear move.
    EXPECT_EQ((Slots{kEnter, kMove}), SlotsOf(heard::s_Calls, kOnB)) << "the destination is entered as the transition starts";
    int frames = 0;
    // The calls are cleared at the start of each turn, so after the loop the list holds the frame
    // in which the transition ended. The limit of ten frames keeps a transition that does not end
    // from hanging the test.
    do
    {
        heard::s_Calls.clear();
        Frame();
        ++frames;
        EXPECT_EQ((Slots{kUpdate, kMove}), SlotsOf(heard::s_Calls, kOnB));
    } while (controller.IsInTransition(0) && frames < 10);
    ASSERT_FALSE(controller.IsInTransition(0));
    // The source hears its exit alone: no update or move goes with it in its last frame.
    EXPECT_EQ(Slots{kExit}, SlotsOf(heard::s_Calls, kOnA)) << "the source hears its exit in the frame the transition ends";
    ASSERT_FALSE(heard::s_Calls.empty());
    EXPECT_EQ(kOnA, heard::s_Calls.front().behaviour) << "the exit comes before the destination's update";
    heard::s_Calls.clear();
    Frame();
    EXPECT_EQ(Slots{}, SlotsOf(heard::s_Calls, kOnA));
    EXPECT_EQ((Slots{kUpdate, kMove}), SlotsOf(heard::s_Calls, kOnB));
}

TEST_F(AnimatorBatchTest, ABehaviourCannotDestroyAGameObjectAtOnceButTheObjectSurvives)
{
    heard::Scope scope;
    m_Controller->GetBehaviours().push_back(kOnA);
    dynamic_array<uint32_t> first(kMemTempAlloc);
    first.push_back(0);
    m_Controller->AddBehaviourRange(kinetra::StatePathID("Base", "A"), 0, first);
    Kemra::GameObject& mover = NewGameObject("Mover");
    AddAnimator(mover);
    Kemra::GameObject& bystander = NewGameObject("Bystander");
    const int32_t id = bystander.GetInstanceID();
    LogCapture log;
    // The bystander is set up just before the frame; the first message that behaviour A hears then
    // tries to destroy it.
    heard::s_DestroyAtOnce = &bystander;
    Frame();
    EXPECT_EQ(nullptr, heard::s_DestroyAtOnce) << "a behaviour ran";
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                             "callbacks or OnValidate. You must use Destroy instead."));
    // The lookup by instance ID still finds the object, so the refusal happened before anything
    // was taken apart.
    EXPECT_EQ(&bystander, Object::IDToPointer(id));
    EXPECT_FALSE(IsDestroyImmediateForbidden()) << "allowed again after the batch";
}

TEST_F(AnimatorBatchTest, ARecordedFramePlaysBackWithoutTheStateMachinesStepping)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    // With a capacity of 0 all six frames are kept, so the first one is not pushed out.
    animator.GetRecorder().SetFrameCapacity(0);
    // Mode 2 records and mode 1 plays back; the second number is the speed.
    animator.SetRecorderModeForTesting(2, 1.0f);
    std::vector<float> recorded;
    for (int i = 0; i < 6; ++i)
    {
        Frame();
        recorded.push_back(X(mover));
    }
    ASSERT_EQ(6u, animator.GetRecorder().GetFrames().size());
    // Six frames lie five deltas apart, hence 0.3125.
    EXPECT_FLOAT_EQ(5.0f * kFrame, animator.GetRecorder().GetStopTime()) << "each frame a delta after the first at 0";
    ASSERT_NE(nullptr, animator.GetRecorder().GetFrames()[2].controller) << "the controller's memory is kept too";

    // Half a frame after the third recorded frame: that frame, then the
    // half frame stepped at the next update.
    animator.SetRecorderModeForTesting(1, 1.0f);
    // The time 0.15625 lies between the recorded frames 2 (0.125) and 3 (0.1875). The cursor goes
    // to the earlier one, and the remaining 0.03125 is left to be stepped.
    animator.PlaybackFrame(2.5f * kFrame);
    EXPECT_FLOAT_EQ(2.5f * kFrame, animator.GetPlaybackTime());
    EXPECT_FLOAT_EQ(2.0f * kFrame, animator.GetRecorder().GetCursorTime());
    ASSERT_NE(nullptr, animator.GetControllerPlayable()->GetControllerMemory());
    EXPECT_TRUE(animator.GetControllerPlayable()->GetControllerMemory()->m_InPlayback);
    Frame();
    // Recorded frame 2 has x = 0.375, and half a frame at 2 a second adds 0.0625, which gives
    // 0.4375.
    EXPECT_NEAR(recorded[2] + 2.0f * 0.5f * kFrame, X(mover), 1e-5f);
    Frame();
    EXPECT_NEAR(recorded[2] + 2.0f * 0.5f * kFrame, X(mover), 1e-5f) << "in playback the frames do not step the machines";
    EXPECT_EQ(6u, animator.GetRecorder().GetFrames().size()) << "nothing is recorded while playing back";
}

TEST_F(AnimatorBatchTest, ANegativeSpeedRewindsThroughTheRecording)
{
    Kemra::GameObject& mover = NewGameObject("Mover");
    Animator& animator = AddAnimator(mover);
    animator.GetRecorder().SetFrameCapacity(0);
    animator.SetRecorderModeForTesting(2, 1.0f);
    std::vector<float> recorded;
    for (int i = 0; i < 6; ++i)
    {
        Frame();
        recorded.push_back(X(mover));
    }
    // The mode stays at recording and just the speed turns negative, which is enough to read the
    // recording backwards and not extend it.
    animator.SetRecorderModeForTesting(2, -1.0f);
    for (int back = 1; back <= 3; ++back)
    {
        Frame();
        // The cursor starts at the last frame, index 5. One frame back it stands at index 4, time
        // 0.25, and the pose is the one stored there.
        EXPECT_FLOAT_EQ((float)(5 - back) * kFrame, animator.GetRecorder().GetCursorTime()) << back << " frames back";
        EXPECT_NEAR(recorded[(size_t)(5 - back)], X(mover), 1e-5f) << back << " frames back";
    }
    EXPECT_EQ(6u, animator.GetRecorder().GetFrames().size()) << "rewinding records nothing";
}

namespace
{
// The two-state machine once per layer, each layer with its own machine;
// `ikLayers` ask for an IK pass.
kinetra::ControllerDescription LayeredController(int layers, const std::vector<int>& ikLayers)
{
    // The machine and layer are copied by value before the lists are cleared, as references into
    // them would dangle. Layer 0 keeps the name "Base", so the path IDs that tests build for its
    // states still match, while the other names differ to keep their states' paths apart.
    kinetra::ControllerDescription description = TwoStateController();
    const kinetra::ControllerDescription::StateMachine machine = description.stateMachines[0];
    const kinetra::ControllerDescription::Layer base = description.layers[0];
    description.stateMachines.clear();
    description.layers.clear();
    for (int j = 0; j < layers; ++j)
    {
        description.stateMachines.push_back(machine);
        description.stateMachines.back().name = j == 0 ? "Base" : "Layer" + std::to_string(j);
        kinetra::ControllerDescription::Layer layer = base;
        layer.stateMachine = (uint32_t)j;
        layer.defaultWeight = 1.0f;
        // The pass is asked for per layer by index; an empty list leaves every layer without one.
        layer.ikPass = std::find(ikLayers.begin(), ikLayers.end(), j) != ikLayers.end();
        description.layers.push_back(layer);
    }
    return description;
}
}

TEST_F(AnimatorBatchTest, HumanoidsRunOneIKPassPerLayerThatAsksForOne)
{
    struct Case
    {
        int layers;
        std::vector<int> ikLayers;
        bool human;
        int passes;
    };
    // Every animator's behaviour on the base layer's state hears "OnStateIK"
    // once in each pass its animator takes part in.
    const std::vector<Case> cases = {
        {3, {1}, true, 1},
        {1, {0}, true, 1},
        {2, {0, 1}, true, 2},
        {2, {}, true, 0},
        {2, {0, 1}, false, 0},
    };
    heard::Scope scope;
    // One human and one avatar serve all the humanoid cases; the animators differ in their
    // controllers.
    m_TestHuman.reset(new kinetra::fixture::TestHuman());
    auto* avatar = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetName("TestHuman");
    avatar->AdoptAvatarConstant(&m_TestHuman->Avatar());
    m_Avatars.push_back(avatar);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Each case has a state machine of its own, and its arena has to last until the controller
        // is destroyed in teardown.
        m_Arenas.emplace_back(new kinetra::memory::ChainedAllocator());
        kinetra::ControllerConstant* constant =
            kinetra::ControllerConstantBuilder::Build(LayeredController(cases[i].layers, cases[i].ikLayers), *m_Arenas.back());
        ASSERT_NE(nullptr, constant);
        RuntimeAnimatorController& controller = NewController(*m_Rising, *m_Holding);
        controller.SetControllerConstant(constant);
        // IDs ten apart let the calls of the five animators be told from each other, since they
        // all end up in one list.
        controller.GetBehaviours().push_back(kOnA + (int32_t)i * 10);
        dynamic_array<uint32_t> first(kMemTempAlloc);
        first.push_back(0);
        controller.AddBehaviourRange(kinetra::StatePathID("Base", "A"), 0, first);
        Kemra::GameObject& gameObject = NewGameObject("Body");
        auto* animator = static_cast<Animator*>(AddComponent(gameObject, Animator::kClassID, nullptr, nullptr));
        animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(&controller);
        // Without an avatar the animator is generic. The last case asks for two passes in this way
        // and has to get none.
        if (cases[i].human)
            animator->GetAvatarReference() = PPtr<Avatar>(avatar);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        animator->AddToManager();
        m_Animators.push_back(animator);
        ASSERT_TRUE(animator->IsReady()) << "case " << i;
        EXPECT_EQ(cases[i].human, animator->IsHuman()) << "case " << i;
    }
    for (int frame = 0; frame < 3; ++frame)
    {
        // Cleared for each frame, so the numbers below are passes in a single frame and do not add
        // up.
        heard::s_Calls.clear();
        Frame();
        for (size_t i = 0; i < cases.size(); ++i)
        {
            // The behaviour sits on the base layer, yet in the first case it is layer 1 that asks
            // for the pass. It hears that pass all the same, so the count is one per pass and not
            // one per own layer.
            int iks = 0;
            for (const heard::Call& call : heard::s_Calls)
                iks += call.behaviour == kOnA + (int32_t)i * 10 && call.slot == kinetra::kFirstBehaviourMessageSlot + 4 ? 1 : 0;
            EXPECT_EQ(cases[i].passes, iks) << "case " << i << ", frame " << frame;
        }
    }
}

BoundHuman AnimatorBatchTest::BindTestHuman(RuntimeAnimatorController& controller, const kinetra::fixture::TestHumanOptions& options)
{
    BoundHuman bound;
    // The avatar bound earlier still points into the earlier human's records, so that human is set
    // aside and not destroyed.
    if (m_TestHuman != nullptr)
        m_EarlierHumans.push_back(std::move(m_TestHuman));
    m_TestHuman.reset(new kinetra::fixture::TestHuman(options));
    kinetra::Skeleton& skeleton = m_TestHuman->AvatarSkeleton();
    // The skeleton's IDs are overwritten in place with the hashes of the new objects' paths. This
    // has to come before the animator wakes, as it finds its bones by these hashes.
    uint32_t* ids = skeleton.m_IDArray.Get();
    Kemra::GameObject& rig = NewGameObject("Rig");
    bound.nodes.assign(skeleton.m_NodeCount, nullptr);
    std::vector<std::string> paths(skeleton.m_NodeCount);
    bound.nodes[0] = &rig;
    ids[0] = 0;
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
    {
        // Parents come first in the fixture's skeleton.
        const int32_t parent = skeleton.m_NodeArray.Get()[i].m_ParentID;
        const std::string name = "b" + std::to_string(i);
        bound.nodes[i] = &NewGameObject(name.c_str(), bound.nodes[(size_t)parent]);
        // The path leaves out "Rig" itself: a child of the rig is "b1", and a child of that one
        // might be "b1/b2". The parent's path is ready by then because parents come first.
        paths[i] = parent == 0 ? name : paths[(size_t)parent] + "/" + name;
        ids[i] = kinetra::ValueNameHash(paths[i].c_str());
    }
    auto* avatar = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetName("TestHuman");
    avatar->AdoptAvatarConstant(&m_TestHuman->Avatar());
    m_Avatars.push_back(avatar);
    bound.animator = static_cast<Animator*>(AddComponent(rig, Animator::kClassID, nullptr, nullptr));
    // Controller and avatar are both set before waking, so the first preparation is already the
    // humanoid one.
    bound.animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(&controller);
    bound.animator->GetAvatarReference() = PPtr<Avatar>(avatar);
    bound.animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    bound.animator->AddToManager();
    m_Animators.push_back(bound.animator);
    return bound;
}

TEST_F(AnimatorBatchTest, AHumanoidWritesItsRetargetedPoseIntoTheBonesOfItsHierarchy)
{
    const BoundHuman human = BindTestHuman(*m_Controller);
    ASSERT_TRUE(human.animator->IsHuman());

    // Every bone starts at the origin; the T-pose spreads the hands apart.
    auto span = [&]() {
        return human.Bone(*m_TestHuman, HumanNames::kRightHand).GetTransformComponent()->GetPosition().x -
            human.Bone(*m_TestHuman, HumanNames::kLeftHand).GetTransformComponent()->GetPosition().x;
    };
    // The check before the frame shows that the distance measured afterwards comes from the
    // written pose and was not there from the start.
    ASSERT_FLOAT_EQ(0.0f, span());
    Frame();
    EXPECT_GT(std::fabs(span()), 0.5f) << "the retargeted pose was written into the bound bones";
}

TEST_F(AnimatorBatchTest, SixtyFourGenericAndEightHumanoidAnimatorsPlayOnEveryWorkerAsOnOneThread)
{
    const Workers workers;
    ASSERT_GT(GetJobQueueThreadCount(), 0);
    // Every animator plays the one shared controller; mover i is told "Go"
    // at frame 10 + i, each humanoid at frame 40 + 4 × its number.
    constexpr int kGeneric = 64;
    constexpr int kHumans = 8;
    std::vector<Kemra::GameObject*> movers;
    std::vector<Animator*> generic;
    for (int i = 0; i < kGeneric; ++i)
    {
        movers.push_back(&NewGameObject(("Mover" + std::to_string(i)).c_str()));
        generic.push_back(&AddAnimator(*movers.back()));
        ASSERT_TRUE(generic.back()->IsReady()) << i;
    }
    std::vector<BoundHuman> humans;
    std::vector<const kinetra::fixture::TestHuman*> theirHumans;
    for (int h = 0; h < kHumans; ++h)
    {
        humans.push_back(BindTestHuman(*m_Controller));
        // Binding the next human moves the owning pointer into another list, but the human itself
        // stays where it is, so this address remains good.
        theirHumans.push_back(m_TestHuman.get());
        ASSERT_TRUE(humans.back().animator->IsHuman()) << h;
    }
    // A difference of two world positions, so a movement of the rig as a whole cancels out and the
    // pose alone is compared.
    auto span = [&](int h) {
        const BoundHuman& human = humans[(size_t)h];
        return human.Bone(*theirHumans[(size_t)h], HumanNames::kRightHand).GetTransformComponent()->GetPosition().x -
            human.Bone(*theirHumans[(size_t)h], HumanNames::kLeftHand).GetTransformComponent()->GetPosition().x;
    };
    // A 0 means not told yet, which is unambiguous because frames count from 1.
    std::vector<int> toldAt(kGeneric, 0);
    for (int frame = 1; frame <= 100; ++frame)
    {
        for (int i = 0; i < kGeneric; ++i)
        {
            // Mover 0 is told at frame 10 and mover 63 at frame 73, so for many frames the batch
            // holds animators that rise, blend and hold side by side.
            if (frame == 10 + i)
            {
                ASSERT_EQ(1, generic[(size_t)i]->GetControllerPlayable()->SetTrigger(kinetra::ValueNameHash("Go")));
                toldAt[(size_t)i] = frame;
            }
        }
        for (int h = 0; h < kHumans; ++h)
        {
            // Human 0 is told at frame 40 and human 7 at frame 68, spread over the frames in which
            // movers change too.
            if (frame == 40 + 4 * h)
                humans[(size_t)h].animator->GetControllerPlayable()->SetTrigger(kinetra::ValueNameHash("Go"));
        }
        Frame();
        for (int i = 0; i < kGeneric; ++i)
        {
            // Rising until told; holding 5 once the quarter-second transition
            // (four frames) has ended.
            const float expected = toldAt[(size_t)i] == 0 ? std::fmod(2.0f * kFrame * (float)frame, 2.0f) : 5.0f;
            // Mover 0 is told at frame 10, so frames 10 to 13 go unchecked while it blends, and
            // from frame 14 on it has to stand at 5.
            if (toldAt[(size_t)i] == 0 || frame >= toldAt[(size_t)i] + 4)
            {
                ASSERT_NEAR(expected, X(*movers[(size_t)i]), 1e-4f) << "mover " << i << ", frame " << frame;
            }
        }
        // The humans of one pose stand alike, whichever worker wrote them.
        ASSERT_GT(std::fabs(span(0)), 0.5f) << "frame " << frame;
        // The humans are told at different frames and may be in different states, but their pose
        // does not depend on these clips, so all spans have to agree.
        for (int h = 1; h < kHumans; ++h)
            ASSERT_NEAR(span(0), span(h), 1e-5f) << "human " << h << ", frame " << frame;
    }
    // State 1 is the holding one. By frame 100 even the last mover, told at 73, has long arrived
    // there.
    for (Animator* animator : generic)
        EXPECT_EQ(1, animator->GetControllerPlayable()->GetStateMachineMemory(0)->m_CurrentStateIndex);
}

TEST_F(AnimatorBatchTest, ANativeIKReceiverHearsEachPassAndTheFootReachesTheGoalItSets)
{
    m_Arenas.emplace_back(new kinetra::memory::ChainedAllocator());
    kinetra::ControllerConstant* constant = kinetra::ControllerConstantBuilder::Build(LayeredController(3, {1}), *m_Arenas.back());
    ASSERT_NE(nullptr, constant);
    // Clips of a path the rig lacks: only the humanoid stage places the bones.
    AnimationClip& still = NewClip("Still", 0.0f, 0.0f);
    still.GetBindingConstant().genericBindings[0].path = kinetra::ValueNameHash("Nowhere");
    RuntimeAnimatorController& controller = NewController(still, still);
    controller.SetControllerConstant(constant);
    // Bones along their frames' x axes, so the limb twists after the solve
    // turn each bone about itself and leave the foot where the solve put it.
    kinetra::fixture::TestHumanOptions options;
    // Without this the twist step could swing the foot away from the goal and the distance check
    // would fail for a reason other than the solve.
    options.bonesAlongX = true;
    const BoundHuman human = BindTestHuman(controller, options);
    auto* holder = static_cast<IKGoalHolder*>(AddComponent(*human.nodes[0], IKGoalHolder::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, holder);
    // The goal and weight are fine in themselves; the call is refused because no pass is running.
    EXPECT_FALSE(human.animator->SetIKGoalPosition(0, Vector3f(0, 0, 0), 1.0f)) << "no goal is set outside a pass";

    Frame();
    Frame();
    // Two frames leave two entries, both naming layer 1, although the controller has three layers.
    EXPECT_EQ((std::vector<int>{1, 1}), holder->layers) << "one pass a frame, for the one layer that asks";

    Transform& foot = *human.Bone(*m_TestHuman, HumanNames::kLeftFoot).GetTransformComponent();
    // Taken after two frames, when the pose has been written, so the goal is set off from a
    // standing foot and not from the origin.
    const Vector3f rest = foot.GetPosition();
    const struct
    {
        int goal;
        bool accepted;
    } goals[] = {{4, false}, {-1, false}, {0, true}};
    // The two refused goals come first, so the foot is still at rest while they are tried; goal 0,
    // the left foot, comes last.
    for (const auto& c : goals)
    {
        // Up and forward of where the foot stands: the leg bends to reach it.
        holder->holding = true;
        holder->goal = c.goal;
        // The offset is about 0.153 long. A foot that stays at rest is thus well over 0.1 away
        // from the point, while one that follows comes within 0.002.
        holder->point = rest + Vector3f(0.05f, 0.12f, 0.08f);
        Frame();
        EXPECT_EQ(c.accepted, holder->accepted) << "goal " << c.goal;
        const Vector3f reached = foot.GetPosition();
        const float off = Magnitude(reached - holder->point);
        if (c.accepted)
            EXPECT_LT(off, 2e-3f) << "the left foot reached its goal";
        else
            EXPECT_GT(off, 0.1f) << "goal " << c.goal << " moved nothing";
    }
}

TEST_F(AnimatorBatchTest, AStateWhoseTransitionIsInterruptedHearsItsExit)
{
    // A goes to B on "Go", interruptible by A's own transitions; A goes to C
    // on "Jump".
    kinetra::ControllerDescription description = TwoStateController();
    description.parameters.push_back(Parameter("Jump", kinetra::kTriggerType));
    // State C is appended as the third state, index 2, and plays clip 0 like state A.
    description.stateMachines[0].states.push_back(ClipState("C", 0));
    description.stateMachines[0].states[0].transitions[0].interruptionSource = 1;
    // The copy takes over the transition's timing and interruption setting, and being a copy it
    // stays valid when the list it came from grows.
    kinetra::ControllerDescription::Transition jump = description.stateMachines[0].states[0].transitions[0];
    jump.name = "AToC";
    jump.destination = 2;
    jump.conditions = {Condition(1, "Jump")};
    description.stateMachines[0].states[0].transitions.push_back(jump);
    m_Arenas.emplace_back(new kinetra::memory::ChainedAllocator());
    kinetra::ControllerConstant* constant = kinetra::ControllerConstantBuilder::Build(description, *m_Arenas.back());
    ASSERT_NE(nullptr, constant);
    heard::Scope scope;
    RuntimeAnimatorController& controller = NewController(*m_Rising, *m_Holding);
    controller.SetControllerConstant(constant);
    // Just state B has a behaviour, so the list holds nothing but what the abandoned destination
    // hears.
    controller.GetBehaviours().push_back(kOnB);
    dynamic_array<uint32_t> first(kMemTempAlloc);
    first.push_back(0);
    controller.AddBehaviourRange(kinetra::StatePathID("Base", "B"), 0, first);
    Animator& animator = AddAnimator(NewGameObject("Mover"), &controller);
    AnimatorControllerPlayable& playable = *animator.GetControllerPlayable();

    typedef std::vector<int32_t> Slots;
    Frame();
    ASSERT_EQ(1, playable.SetTrigger(kinetra::ValueNameHash("Go")));
    Frame();
    ASSERT_TRUE(playable.IsInTransition(0));
    EXPECT_EQ((Slots{kEnter, kMove}), SlotsOf(heard::s_Calls, kOnB));
    heard::s_Calls.clear();
    // This comes one frame into the transition to B, which takes four, so it has to interrupt it
    // and not start from B.
    ASSERT_EQ(1, playable.SetTrigger(kinetra::ValueNameHash("Jump")));
    Frame();
    const kinetra::StateMachineMemory& memory = *playable.GetStateMachineMemory(0);
    ASSERT_TRUE(memory.m_InTransition);
    ASSERT_EQ(2, memory.m_NextStateIndex) << "the transition now heads for C";
    // B was entered when the transition began, so it is owed an exit even though it did not become
    // the current state.
    EXPECT_EQ(Slots{kExit}, SlotsOf(heard::s_Calls, kOnB)) << "the state it was heading for is left";
    heard::s_Calls.clear();
    Frame();
    // The exit is heard once: while the transition goes on towards C, nothing more reaches B.
    EXPECT_EQ(Slots{}, SlotsOf(heard::s_Calls, kOnB));
}
