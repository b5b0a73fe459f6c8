#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimatorValueBindings.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/AvatarPlayback.h"
#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

class AnimatorControllerPlayable;

// The component that animates its game object's hierarchy from an animator
// controller (and an avatar): it plays one graph rooted at its controller
// playable and takes part in two director phases a frame, the update
// (state machines have stepped; the graph is evaluated into values) and the
// evaluate phase (the values are written into the bound transforms and
// properties). All Animators of a phase run as one batch: one job per
// Animator for each step, the steps that may call scripts on the main
// thread between the groups.
// Stored form, version 3: the director player's fields, "m_Avatar",
// "m_Controller", "m_CullingMode", "m_UpdateMode", "m_ApplyRootMotion",
// "m_LinearVelocityBlending" (aligned), "m_HasTransformHierarchy",
// "m_AllowConstantClipSamplingOptimization" (aligned). Data of version 2
// or older gives the update mode from "m_AnimatePhysics".
// Thread safety: main thread, except the batch's jobs, each of which
// touches only its own Animator's data and the objects bound to it.
class Animator : public DirectorPlayer
{
public:
    static constexpr int kClassID = 95;
    static constexpr bool kIsAbstract = false;
    typedef DirectorPlayer Super;
    static const char* GetClassStringStatic() { return "Animator"; }

    enum CullingMode : int32_t
    {
        kAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2,
    };
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };
    // stateFlags: re-entry guards of the main-thread steps.
    enum StateFlag : uint32_t
    {
        kApplyingRootMotion = 1u << 1,
        kSendingIKPass = 1u << 2,
        kFiringEvents = 1u << 3,
    };

    explicit Animator(MemoryLabel label);
    ~Animator() override;
    int GetClassID() const override { return kClassID; }

    // Registers the handled messages and installs the module's answers for
    // code below it; the clean-up removes them.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    DECLARE_OBJECT_SERIALIZE()

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>& callbacks) override;
    void OnPlayableGraphChanged(const DirectorFrameData& frame, Playable* root, int outputPort) override;
    int GetTimeUpdateMode() const override;
    void OnDirectorTeardown() override;
    void UpdatePhase() override;

    // Preparation: the avatar data, the bindings, the controller playable.
    void EnsureInitialized();
    void ClearState();
    // Frees the value bindings and the evaluation's value arrays; the next
    // update prepares again.
    void ReleaseControllerData();
    // Before the managers go (hung on the global clean-up list), every live
    // Animator lets go of its controller data, which points into assets and
    // playables about to be destroyed.
    static void ReleaseEveryAnimatorsControllerData();
    bool IsReady() const { return m_AvatarReady && m_ValueBindings != nullptr; }
    // Set by preparation when another Animator sits above or below this one:
    // both may bind the same transforms, so their writes are not run in
    // parallel.
    bool SharesHierarchy() const { return m_SharesHierarchy; }
    bool IsActiveForUpdate();
    // Bit 0 position, bit 1 rotation, bit 3 scale: the game object's new
    // placement goes into the avatar's.
    void OnTransformChanged(int mask);

    // Culling: the renderers in the hierarchy whose visibility drives it.
    // With culling mode 0 the animator is always visible; otherwise it is
    // visible while one of them is (also right after they are collected).
    void UpdateVisibility();
    void OnObjectEvent(Object* sender, int event);
    void SetVisible(bool visible);
    bool AnyRendererVisible() const;
    size_t GetCullingRendererCount() const { return m_RendererIDs.size(); }

    // The director's phase callbacks and the batch they run.
    static void UpdatePhaseCallback(dynamic_array<DirectorPlayerEntry>& entries);
    static void EvaluatePhaseCallback(dynamic_array<DirectorPlayerEntry>& entries);
    static void RunPhaseBatch(dynamic_array<DirectorPlayerEntry>& entries, bool doUpdate, bool doEvaluate, bool force);

    // The per-animator steps the batch runs as jobs.
    static void UpdateJob(Animator& animator);
    // Humans only: the human pose onto the human skeleton; the IK stage and
    // the retarget onto the avatar skeleton (while the IK-stage flag is set).
    static void EvaluatePoseJob(Animator& animator);
    static void RetargetIKJob(Animator& animator);
    // While the write flag is set (and clears it): WriteAnimatedTransforms.
    static void WriteTransformsJob(Animator& animator);
    // The skeleton pose and the animated values into the bound transforms.
    static void WriteAnimatedTransforms(Animator& animator);

    // The main-thread steps of the batch, in the order it runs them for one
    // Animator: the update's delta into the avatar input (the recorder's
    // rewind and playback first), the animation events of the clips the
    // update played, root motion (to a receiver, to behaviours or built in;
    // the game object's world position and rotation then go back into the
    // avatar's placement), the animated float values and object references
    // into their bound properties, and the recorder's frame.
    void UpdateTime(float delta);
    void FireAnimationEvents();
    void ApplyRootMotion();
    void WriteBoundPropertyValues();
    void RecordFrame(float delta);

    // Its avatar has a human description.
    bool IsHuman() const;
    // One of its controllers asks for an IK pass on `layer`.
    bool HasIKPass(int layer) const;
    // "OnAnimatorIK" (layer) to a receiver, then "OnStateIK" to the
    // behaviours of the playing states.
    void SendIKPassMessages(int layer);
    // The goal a receiver of "OnAnimatorIK" sets for the pass it hears:
    // goal 0 left foot, 1 right foot, 2 left hand, 3 right hand, at a world
    // point with a weight clamped to [0, 1]; the pass's IK solve reaches for
    // it, and the weight is spent by that solve. False (nothing set) outside
    // an IK pass, for a goal outside 0-3 or an Animator that is not a ready
    // human.
    bool SetIKGoalPosition(int goal, const Vector3f& position, float weight);

    // Sends the kinds of `mask` (state-machine behaviour codes 1 to 16)
    // that its controllers' last steps collected to their states'
    // behaviours; true when one ran. Main thread.
    bool SendStateMachineBehaviourMessages(uint32_t mask);
    // The instance IDs of the behaviours its controller playable runs (its
    // own copies and the shared ones); null without a controller playing.
    const dynamic_array<int32_t>* GetBehaviours();

    // The recorder. Mode 0 off, 1 playing back the frame of a time set from
    // outside the frame loop (PlaybackFrame), 2 recording every evaluated
    // frame while the speed is 0 or more and rewinding through the
    // recording while it is negative. Nothing in the player starts it: the
    // tests set mode, speed and frame capacity here.
    void SetRecorderModeForTesting(int32_t mode, float speed);
    AvatarPlayback& GetRecorder() { return m_Playback; }
    bool IsPlayingBack() const { return m_RecorderMode == 1 || (m_RecorderMode == 2 && m_Speed < 0.0f); }
    // Places the recorded frame for `time` into the avatar and controller
    // memories; what lies between that frame and `time` is stepped at the
    // next update.
    void PlaybackFrame(float time);
    float GetPlaybackTime() const { return m_PlaybackTime; }

    PPtr<Avatar>& GetAvatarReference() { return m_Avatar; }
    PPtr<RuntimeAnimatorController>& GetControllerReference() { return m_Controller; }
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    bool IsVisible() const { return m_Visible != 0; }
    float GetSpeed() const { return m_Speed; }
    // The root motion of the last update.
    const kinetra::float4& GetDeltaPosition() const { return m_DeltaPosition; }
    const kinetra::float4& GetDeltaRotation() const { return m_DeltaRotation; }
    const kinetra::float4& GetVelocity() const { return m_Velocity; }

    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    AnimationPlayable* GetRootPlayable() const { return m_RootPlayable; }
    const AnimatorValueBindings* GetValueBindings() const { return m_ValueBindings; }
    const kinetra::AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    const kinetra::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    kinetra::AvatarMemory* GetAvatarMemory() { return m_AvatarMemory; }
    // Prepared first when needed.
    const kinetra::AvatarConstant* PrepareAvatarConstant();
    JobFence& GetPendingFence() { return m_PendingFence; }
    // The avatar skeleton's global matrices with the root at the avatar's
    // placement: this frame's written pose when ready, else a temporary one
    // from the default pose (handed back in `temporary` too; free it with
    // FreeTemporaryPose); null without a matrix pose output.
    const kinetra::SkeletonPoseAffine* ComputeRootedGlobalPose(kinetra::SkeletonPoseAffine*& temporary);
    void FreeTemporaryPose(kinetra::SkeletonPoseAffine* pose);

private:
    // The goal of pose B an IK pass may set, null when none may be.
    kinetra::HumanGoal* IKGoalForPass(int goal);
    void BuildAvatarData(const kinetra::AvatarConstant* constant);
    void FreeAvatarData();
    Transform& GetBindingRoot();
    void CreateBindingsAndPlayables();
    void BuildControllerBindings(const ClipBindingSet& set);
    void FillEvaluationContext();
    void CreateControllerPlayable();
    void ReleasePlayables();
    void DestroyControllerPlayable();
    void RestoreDefaultValues();
    void SetControllerPlayable(AnimationPlayable* root);
    void PrepareControllerFrame(float delta);
    void ApplyBuiltinRootMotion();
    bool HasRootMotion() const;
    void UpdateRootMotionState();
    void WriteAvatarPlacement();
    // The game object's world position and rotation, in one walk.
    void ReadAvatarPositionAndRotation();
    bool IsEnabledAndActive() const;
    void DropRendererListeners();
    void CollectRenderers(Transform& transform);
    bool AnotherAnimatorAboveOrBelow() const;

    // What the batch's passes on the main thread read of every Animator
    // comes first and together (stored settings among it): the Animators of
    // a frame do not fit the first-level cache, so each pass over them pays
    // for every line of an Animator it touches.
    AnimatorValueBindings* m_ValueBindings = nullptr;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    AnimationPlayable* m_RootPlayable = nullptr;
    const kinetra::AvatarConstant* m_AvatarConstant = nullptr;
    kinetra::AvatarInput* m_AvatarInput = nullptr;
    kinetra::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    kinetra::AvatarMemory* m_AvatarMemory = nullptr;
    kinetra::AvatarOutput* m_AvatarOutput = nullptr;
    AvatarTransformBindings* m_TransformBindings = nullptr;
    JobFence m_PendingFence;
    float m_Speed = 1.0f;
    int32_t m_RecorderMode = 0;
    uint32_t m_StateFlags;
    // Stored (with m_Avatar and m_Controller below).
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    bool m_ApplyRootMotion;
    bool m_LinearVelocityBlending;
    bool m_HasTransformHierarchy;
    bool m_AllowConstantClipSamplingOptimization;
    uint8_t m_Visible;
    uint8_t m_FireEvents = 1;
    bool m_AvatarReady = false;
    bool m_SharesHierarchy = false;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    dynamic_array<ClipInfoRecord> m_ClipInfos{kMemDynamicArray};

    // Stored.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;

    // Runtime.
    kinetra::PlayableEvaluationConstant m_EvaluationConstant;
    kinetra::memory::KinetraAllocator m_PlayableAllocator{kMemAnimation};
    kinetra::memory::KinetraAllocator m_AvatarAllocator{kMemAnimation};
    kinetra::memory::KinetraAllocator m_ControllerAllocator{kMemAnimation};
    kinetra::memory::KinetraAllocator m_WorkAllocatorA{kMemAnimation};
    kinetra::memory::KinetraAllocator m_WorkAllocatorB{kMemAnimation};

    // Avatar data.
    kinetra::AvatarConstant* m_OwnedAvatarConstant = nullptr;

    // Controller data.
    ClipBindingSet* m_SetBindings = nullptr;

    // Root-motion state of the last update.
    kinetra::float4 m_DeltaPosition = {0, 0, 0, 0};
    kinetra::float4 m_DeltaRotation = {0, 0, 0, 1};
    kinetra::float4 m_Velocity = {0, 0, 0, 0};
    kinetra::float4 m_AngularVelocity = {0, 0, 0, 0};
    dynamic_array<int32_t> m_RendererIDs{kMemDynamicArray};
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    AvatarPlayback m_Playback{kMemAnimation};
    // What the last playback step left between its frame and the time asked.
    float m_RemainingDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
};

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    // Older data said whether it animated physics instead of its update mode.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            if (transfer.DidReadLastProperty())
                m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
        }
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Align();
}
