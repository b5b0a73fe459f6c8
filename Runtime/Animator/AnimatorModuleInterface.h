#pragma once

#include <cstdint>

struct AnimatorSkinningRecord;
struct JobFence;
class Object;
namespace Kemra
{
class GameObject;
}

// How code that does not link the animator reaches Animators: the animation
// module's interface slots (bone mapping, the pending job fence) and the
// skinned renderers' hooks (finding an Animator, mapping bones, computing
// skinning matrices). Installed when the Animator class is initialised and
// removed at its clean-up; the members it does not own are kept.
// Thread safety: installing on the main thread; the matrices may be computed
// by a job that follows the Animator's fence.
void InstallAnimatorModuleHooks();
void RemoveAnimatorModuleHooks();

// False with a transform hierarchy (the mesh keeps its own bones) or
// without an avatar skeleton; otherwise each hash's skeleton node, stopping
// at the first one missing (an error names the avatar, or "NULL").
bool MapBonesToAvatarSkeleton(Object& animator, const uint32_t* hashes, int count, uint16_t* out);
JobFence* GetAnimatorJobFence(Object& animator);
// The record's matrices from the Animator's global pose rooted at its
// placement: world matrices with the flag, else relative to the root node
// times the bind poses. Without a pose every matrix is the identity (and an
// error says so); a root or bone index outside the pose stands for the
// identity too.
void ComputeSkinMatrices(AnimatorSkinningRecord& record);
Object* FindAnimatorOf(Kemra::GameObject& gameObject);
