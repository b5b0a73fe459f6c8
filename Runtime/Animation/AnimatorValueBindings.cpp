/*
 * Ties the transforms, floats and object references of a clip set to the scene objects below a
 * root, and builds the value arrays that evaluation fills. Paths are hashed over the hierarchy
 * first, then each binding is matched by hash or by skeleton index. Two routes exist: one records
 * a transform per binding, the other keeps transforms only as avatar skeleton nodes and takes
 * their defaults from the avatar's pose. Both end in the same last steps, which also register
 * destruction callbacks on the bound objects. The records therefore must keep their address until
 * the matching destroy function has unregistered them.
 */
#include "Runtime/Animation/AnimatorValueBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

using kinetra::AvatarConstant;
using kinetra::Skeleton;

namespace
{
// Largest absolute difference per float at which a constant curve still counts as equal to the
// default.
const float kDefaultTolerance = 1e-5f;
const float kRadiansToDegrees = 57.29578f;
const uint32_t kBoundChangeMask = 3;
// Contains the bits of kBoundChangeMask plus one more, so OR-ing both into one mask loses nothing.
const uint32_t kBoundScaleChangeMask = 11;

const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// A missing avatar or skeleton counts as zero nodes, which lets callers skip their node loops
// without a separate null test.
uint32_t SkeletonNodeCount(const AvatarConstant* avatar)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr ? skeleton->m_NodeCount : 0;
}

// Linear search in the avatar's name table. The result is a position in that table, with the first
// match winning, and -1 when the hash is absent.
int32_t FindTableIndex(const AvatarConstant& avatar, uint32_t pathHash)
{
    const uint32_t* table = avatar.m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
        if (table[i] == pathHash)
            return (int32_t)i;
    return -1;
}

// The flag chooses the index space of the answer: a skeleton node, or a position in the avatar's
// name table. Without a skeleton the answer is -1 for both, even if the name table holds the hash.
int32_t LookUpSkeletonIndex(const AvatarConstant* avatar, bool skeletonLookup, uint32_t pathHash)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    if (skeleton == nullptr)
        return -1;
    return skeletonLookup ? kinetra::FindSkeletonNodeIndex(skeleton, pathHash) : FindTableIndex(*avatar, pathHash);
}

// Walks depth first and appends a parent before its children. The running CRC state is handed down
// instead of the finished hash, so a child's path is hashed by adding its own part to the parent's
// and no path string is built.
void CollectPathsBelow(Transform& transform, uint32_t crcState, const AvatarConstant* avatar, bool skeletonLookup,
    dynamic_array<BoundPathEntry>& out)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        Kemra::GameObject* gameObject = child.GetGameObjectPtr();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        uint32_t state = crcState;
        // The separator goes in only after something has been hashed. A child "Hips" of the root
        // hashes as "Hips" and its child "Spine" as "Hips/Spine", without a leading slash.
        if (state != CRC32::Init())
            state = CRC32::Update(state, "/", 1);
        state = CRC32::Update(state, name, std::strlen(name));
        BoundPathEntry entry;
        entry.pathHash = CRC32::Finalize(state);
        entry.transform = &child;
        entry.skeletonIndex = LookUpSkeletonIndex(avatar, skeletonLookup, entry.pathHash);
        out.push_back(entry);
        CollectPathsBelow(child, state, avatar, skeletonLookup, out);
    }
}

// Per avatar skeleton node: 1 when it is a human bone.
std::vector<uint8_t> HumanBoneNodes(const AvatarConstant* avatar)
{
    // Sized by the avatar skeleton and not by the human one, so callers can index it with avatar
    // nodes. Without a human it stays all zero.
    std::vector<uint8_t> bones(SkeletonNodeCount(avatar), 0);
    const kinetra::Human* human = avatar != nullptr ? avatar->GetHuman() : nullptr;
    if (human == nullptr)
        return bones;
    // Two steps lead to the avatar node: bone to human skeleton node, then human node to avatar
    // node. If bone 4 has human node 7 and humanToAvatar[7] is 12, bones[12] is set.
    const int32_t* humanToAvatar = avatar->m_HumanSkeletonIndexArray.Get();
    for (int b = 0; b < kinetra::Human::kBoneCount; ++b)
    {
        const int32_t humanNode = human->m_HumanBoneIndex[b];
        // A negative index means that the human lacks this bone. The upper bound protects the read
        // of the mapping array that follows.
        if (humanNode < 0 || (uint32_t)humanNode >= avatar->m_HumanSkeletonIndexCount)
            continue;
        const int32_t node = humanToAvatar[humanNode];
        if (node >= 0 && (uint32_t)node < bones.size())
            bones[node] = 1;
    }
    return bones;
}

// When siblings share a name their hashes are equal, and the one met first in the hierarchy walk
// wins. Returns -1 when the path does not exist below the root.
int32_t FirstEntryWithPath(const dynamic_array<BoundPathEntry>& paths, uint32_t pathHash)
{
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].pathHash == pathHash)
            return (int32_t)i;
    return -1;
}

// Callers must rule out a negative node first: unmapped entries carry -1, so a search for -1 would
// return an unrelated transform.
int32_t FirstEntryWithSkeletonIndex(const dynamic_array<BoundPathEntry>& paths, int32_t node)
{
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].skeletonIndex == node)
            return (int32_t)i;
    return -1;
}

// Several records can point to one object, for instance the position and rotation bindings of the
// same transform. The test keeps it to one registration per callback and record set.
void WatchObject(Object* object, ObjectEventCallback callback, void* records)
{
    if (object != nullptr && !Object::HasEvent(object, callback, records))
        Object::AddEvent(object, callback, records);
}

// Repeated calls for the same object are harmless: the first removes the registration and later
// ones find none.
void UnwatchObject(Object* object, ObjectEventCallback callback, void* records)
{
    if (object != nullptr && Object::HasEvent(object, callback, records))
        Object::RemoveEvent(object, callback, records);
}

// Destruction of an object the records point to.
const int kWillBeDestroyedEvent = 2;

// Clears each pointer to the dying object and leaves the arrays and counts as they are, so node
// and exposed indices stay valid. Code that reads the records must expect null transforms.
void OnAvatarBindingTargetDestroyed(void* userData, void* sender, int eventNumber)
{
    if (eventNumber != kWillBeDestroyedEvent)
        return;
    AvatarTransformBindings& bindings = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t n = 0; n < bindings.nodeCount; ++n)
        if (bindings.transforms[n] == sender)
            bindings.transforms[n] = nullptr;
    for (uint32_t e = 0; e < bindings.exposedCount; ++e)
        if (bindings.exposed[e].transform == sender)
            bindings.exposed[e].transform = nullptr;
}

// A transform record loses its pointer but keeps its kind, because value slots are numbered by
// counting kinds and a removed record would shift those after it. Float and reference targets are
// reset as a whole, since their other fields describe the object that is going away.
void OnValueBindingTargetDestroyed(void* userData, void* sender, int eventNumber)
{
    if (eventNumber != kWillBeDestroyedEvent)
        return;
    AnimatorValueBindings& bindings = *static_cast<AnimatorValueBindings*>(userData);
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
        if (bindings.transforms[i].transform == sender)
            bindings.transforms[i].transform = nullptr;
    for (uint32_t i = 0; i < bindings.floatCount; ++i)
        if (bindings.floatTargets[i].targetObject == sender)
            bindings.floatTargets[i] = BoundValueTarget();
    for (uint32_t i = 0; i < bindings.referenceCount; ++i)
        if (bindings.referenceTargets[i].targetObject == sender)
            bindings.referenceTargets[i] = BoundValueTarget();
}

// Registers or unregisters with one walk over the three target arrays, so both directions cover
// the same objects. The address of the bindings is the callback's user data and part of the
// registration's identity.
void WatchValueBindings(AnimatorValueBindings& bindings, bool watch)
{
    auto apply = [&](Object* object) {
        if (watch)
            WatchObject(object, &OnValueBindingTargetDestroyed, &bindings);
        else
            UnwatchObject(object, &OnValueBindingTargetDestroyed, &bindings);
    };
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
        apply(bindings.transforms[i].transform);
    for (uint32_t i = 0; i < bindings.floatCount; ++i)
        apply(bindings.floatTargets[i].targetObject);
    for (uint32_t i = 0; i < bindings.referenceCount; ++i)
        apply(bindings.referenceTargets[i].targetObject);
}

// The transform array is not checked here. A caller that asks for nodes has to test it before use.
AvatarTransformBindings* NewAvatarTransformBindings(uint32_t nodeCount, kinetra::memory::Allocator& allocator)
{
    AvatarTransformBindings* bindings = kinetra::NewRecord<AvatarTransformBindings>(allocator, 8);
    if (bindings == nullptr)
        return nullptr;
    bindings->nodeCount = nodeCount;
    bindings->transforms = kinetra::NewRecordArray<Transform*>(nodeCount, allocator, 8);
    return bindings;
}

// Asks the shared width function through a temporary binding, so that stepping through the packed
// constants uses the same widths as other users of that function.
uint32_t KindWidth(uint32_t kind)
{
    GenericBinding b;
    b.classID = 4;
    b.attribute = kind;
    return GetBindingCurveWidth(b);
}

bool DiffersFromDefault(const float* constant, const float* current, uint32_t width)
{
    // The comparison is negated on purpose: a NaN fails the <= test and so counts as different.
    // With the tolerance of 1e-5, 1.0 against 1.000005 is equal and 1.0 against 1.0001 is not.
    for (uint32_t k = 0; k < width; ++k)
        if (!(std::fabs(constant[k] - current[k]) <= kDefaultTolerance))
            return true;
    return false;
}

// The current value of a transform part as floats; false when there is none.
bool DefaultOfBinding(uint32_t kind, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, float* out)
{
    switch (kind)
    {
        case kBindTransformPosition: out[0] = position.x; out[1] = position.y; out[2] = position.z; return true;
        case kBindTransformRotation: out[0] = rotation.x; out[1] = rotation.y; out[2] = rotation.z; out[3] = rotation.w; return true;
        case kBindTransformScale: out[0] = scale.x; out[1] = scale.y; out[2] = scale.z; return true;
        // Euler curves hold degrees, so the quaternion is converted in ZXY order and scaled before
        // the comparison: a quarter turn of about 1.5708 radians becomes 90.
        case kBindTransformEuler:
        {
            const Vector3f euler = QuaternionToEuler(rotation, kOrderZXY);
            out[0] = euler.x * kRadiansToDegrees;
            out[1] = euler.y * kRadiansToDegrees;
            out[2] = euler.z * kRadiansToDegrees;
            return true;
        }
        default: return false;
    }
}

// Which value kind counts a transform binding: 0 position, 1 rotation (and
// Euler), 2 scale, -1 none.
int ValueKindOf(uint32_t kind)
{
    // Rotation and Euler bindings share one counter because both fill the quaternion array. A kind
    // that maps to -1 takes no slot in the position, rotation and scale arrays.
    switch (kind)
    {
        case kBindTransformPosition: return 0;
        case kBindTransformRotation:
        case kBindTransformEuler: return 1;
        case kBindTransformScale: return 2;
        default: return -1;
    }
}

// Written transform bindings to avatar skeleton nodes: each node gets the
// value slot of its kind.
void MapSkeletonNodesToValues(AnimatorValueBindings& bindings, const ClipBindingSet& set, uint32_t written,
    const std::vector<int32_t>& nodeOfBinding)
{
    kinetra::TransformBinding* map = bindings.evaluation.nodeMap;
    // The next free slot of each kind. For the bindings position of A, rotation of A, position of
    // B, node A gets position 0 and rotation 0, and node B gets position 1.
    int32_t counts[3] = {0, 0, 0};
    for (uint32_t i = 0; i < written; ++i)
    {
        const int kind = ValueKindOf(set.transformBindings[i].kind);
        if (kind < 0)
            continue;
        const int32_t node = nodeOfBinding[i];
        if (map != nullptr && node >= 0 && (uint32_t)node < bindings.evaluation.nodeCount)
        {
            int32_t* slots[3] = {&map[node].positionIndex, &map[node].rotationIndex, &map[node].scaleIndex};
            *slots[kind] = counts[kind];
        }
        // The slot is used up even when the binding has no node. Otherwise the later bindings of
        // this kind would point one slot too low in the value array.
        ++counts[kind];
    }
}

bool CreateEvaluationValues(AnimatorValueBindings& bindings, const ClipBindingSet& set, uint32_t written,
    const AvatarConstant* avatar, const kinetra::ControllerConstant* controller, kinetra::memory::Allocator& allocator)
{
    // Builds the value layout, the values, the node map and the layer mask in that order. On
    // failure it returns false with the finished parts still attached, and the caller destroys the
    // whole record.
    AnimatorEvaluationValues& evaluation = bindings.evaluation;
    evaluation.avatar = avatar;
    evaluation.controller = controller;
    const kinetra::ValueArrayConstant* source = set.clipTable != nullptr ? set.clipTable->m_Values : nullptr;
    evaluation.sourceConstant = source;
    const uint32_t total = GetBoundValueCount(set);
    // Trimmed transforms are taken off the total: 50 values with 20 transforms, 12 of them
    // written, leave 42, and the copy takes the first 42 source records.
    const uint32_t count = total - set.transformCount + written;
    // With nothing bound an empty layout is created instead, so that the value array exists and
    // can be dereferenced later.
    evaluation.valueConstant = count > 0 ? kinetra::CopyValueArrayConstant(source->m_ValueArray.begin(), count, allocator)
                                         : kinetra::CreateValueArrayConstant(kinetra::kFloatType, 0, allocator);
    if (evaluation.valueConstant == nullptr)
        return false;
    evaluation.values = kinetra::AllocateValueArray(evaluation.valueConstant, allocator);
    if (evaluation.values == nullptr)
        return false;
    evaluation.nodeCount = SkeletonNodeCount(avatar);
    if (evaluation.nodeCount > 0)
    {
        evaluation.nodeMap = kinetra::NewRecordArray<kinetra::TransformBinding>(evaluation.nodeCount, allocator);
        if (evaluation.nodeMap == nullptr)
            return false;
    }
    // One byte per controller layer tells whether the layer's skeleton mask lets the root motion
    // bone through.
    if (controller != nullptr && controller->m_Layers.size() > 0)
    {
        evaluation.layerCount = controller->m_Layers.size();
        evaluation.layerRootMask = kinetra::NewRecordArray<uint8_t>(evaluation.layerCount, allocator, 1);
        if (evaluation.layerRootMask == nullptr)
            return false;
        // Zero stays in place when the avatar has no valid root motion bone. It is also the hash
        // that CollectBoundPaths gives the root itself.
        uint32_t rootID = 0;
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        if (skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            (uint32_t)avatar->m_RootMotionBoneIndex < skeleton->m_NodeCount)
            rootID = skeleton->m_IDArray.Get()[avatar->m_RootMotionBoneIndex];
        for (uint32_t l = 0; l < evaluation.layerCount; ++l)
        {
            const kinetra::LayerConstant* layer = controller->m_Layers[l];
            // A missing layer or an empty mask restricts nothing and passes. A layer with a mask
            // passes only if an element names the root bone with a weight above zero.
            uint8_t passes = layer == nullptr || layer->m_SkeletonMask.size() == 0;
            if (layer != nullptr)
                for (const kinetra::SkeletonMaskElement& element : layer->m_SkeletonMask)
                    if (element.m_PathHash == rootID && element.m_Weight > 0.0f)
                        passes = 1;
            evaluation.layerRootMask[l] = passes;
        }
    }
    return true;
}

// The caller chooses how many transform records to create. It passes 0 when transforms are not
// written to the hierarchy, while floats and references are always sized from the set.
bool AllocateTargets(AnimatorValueBindings& bindings, const ClipBindingSet& set, uint32_t written,
    kinetra::memory::Allocator& allocator)
{
    bindings.transformCount = written;
    bindings.transforms = kinetra::NewRecordArray<TransformValueBinding>(written, allocator, 8);
    bindings.floatCount = set.floatCount;
    bindings.floatTargets = kinetra::NewRecordArray<BoundValueTarget>(set.floatCount, allocator, 8);
    bindings.referenceCount = set.referenceCount;
    bindings.referenceTargets = kinetra::NewRecordArray<BoundValueTarget>(set.referenceCount, allocator, 8);
    // A null array is a failure only when its count is not zero.
    return (written == 0 || bindings.transforms != nullptr) && (set.floatCount == 0 || bindings.floatTargets != nullptr) &&
        (set.referenceCount == 0 || bindings.referenceTargets != nullptr);
}

void BindValueTarget(AnimationBindingRegistry* registry, const GenericBinding& binding, const BoundPathEntry* entry,
    bool reference, BoundValueTarget& target)
{
    // Starting from a cleared target means that each early return below leaves the value unbound
    // instead of half set up. Missing objects are normal here and are not reported as errors.
    target = BoundValueTarget();
    if (registry == nullptr || entry == nullptr || entry->transform == nullptr)
        return;
    Kemra::GameObject* gameObject = entry->transform->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const int32_t result = reference ? BindObjectReferenceValue(*registry, binding, *gameObject, target)
                                     : BindFloatValue(*registry, binding, *gameObject, target);
    // Whatever the binder left in the target is discarded when it reports that nothing was bound.
    if (result == kNotBound)
        target = BoundValueTarget();
}

// Shared last steps: evaluation values, node map, watching, defaults.
AnimatorValueBindings* FinishBindings(AnimatorValueBindings* bindings, const ClipBindingSet& set, uint32_t written,
    const std::vector<int32_t>& nodeOfBinding, bool hierarchy, const AvatarConstant* avatar,
    const kinetra::ControllerConstant* controller, kinetra::memory::Allocator& allocator)
{
    // This function has taken over the record: on failure it destroys it and returns null, so
    // callers must not touch their pointer afterwards.
    if (!CreateEvaluationValues(*bindings, set, written, avatar, controller, allocator))
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    // The map has to be filled before the defaults are written, because without a hierarchy the
    // default pose reaches the value array through it.
    MapSkeletonNodesToValues(*bindings, set, written, nodeOfBinding);
    // From here on the bound objects hold the address of this record, so it must neither move nor
    // be freed without unregistering.
    WatchValueBindings(*bindings, true);
    WriteDefaultValuesToValueArray(*bindings, hierarchy, set, *bindings->evaluation.values);
    return bindings;
}
}

// Lists the root and everything below it. The root comes first with hash 0 and its own name is no
// part of the paths, so the same clips fit roots with different names.
void CollectBoundPaths(Transform& root, const AvatarConstant* avatar, bool skeletonLookup, dynamic_array<BoundPathEntry>& out)
{
    out.clear();
    BoundPathEntry entry;
    entry.pathHash = 0;
    entry.transform = &root;
    entry.skeletonIndex = LookUpSkeletonIndex(avatar, skeletonLookup, 0);
    out.push_back(entry);
    CollectPathsBelow(root, CRC32::Init(), avatar, skeletonLookup, out);
}

// Binds the human bones and their ancestors to scene transforms and captures their current local
// position and rotation. Other skeleton nodes keep a null transform. A null result means a failed
// allocation; an avatar without a skeleton gives an empty record.
AvatarTransformBindings* BindAvatarTransforms(Transform& root, const AvatarConstant* avatar, kinetra::memory::Allocator& allocator)
{
    dynamic_array<BoundPathEntry> paths(kMemTempAlloc);
    CollectBoundPaths(root, avatar, true, paths);
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    AvatarTransformBindings* bindings = NewAvatarTransformBindings(nodeCount, allocator);
    if (bindings == nullptr)
        return nullptr;
    if (nodeCount == 0)
        return bindings;
    const Skeleton& skeleton = *AvatarSkeleton(avatar);
    bindings->pose = kinetra::AllocateIdentityPose(skeleton, allocator);
    if (bindings->transforms == nullptr || bindings->pose == nullptr)
    {
        DestroyAvatarTransformBindings(bindings, allocator);
        return nullptr;
    }
    std::vector<uint8_t> marked = HumanBoneNodes(avatar);
    // Marks each ancestor of a human bone with 2. The separate value keeps ancestors from starting
    // a climb of their own and leaves human bones at 1. The step limit ends the climb even if the
    // parent indices formed a loop.
    for (uint32_t node = 0; node < nodeCount; ++node)
        if (marked[node] == 1)
            for (int32_t up = skeleton.Parent((int32_t)node), steps = 0; up >= 0 && (uint32_t)up < nodeCount && steps < (int32_t)nodeCount;
                 up = skeleton.Parent(up), ++steps)
                if (marked[up] == 0)
                    marked[up] = 2;
    for (const BoundPathEntry& entry : paths)
    {
        const int32_t node = entry.skeletonIndex;
        // Skips transforms outside the skeleton, nodes that are neither human bones nor their
        // ancestors, and nodes already taken by an earlier entry.
        if (node < 0 || marked[node] == 0 || bindings->transforms[node] != nullptr)
            continue;
        bindings->transforms[node] = entry.transform;
        bindings->bindFlags = 3;
        // Only translation and rotation are copied; the scale stays as the identity pose set it.
        kinetra::xform& x = (*bindings->pose)[node];
        const Vector3f& p = entry.transform->GetLocalPosition();
        const Quaternionf& q = entry.transform->GetLocalRotation();
        x.t = kinetra::float4{p.x, p.y, p.z, 0.0f};
        x.q = kinetra::float4{q.x, q.y, q.z, q.w};
        WatchObject(entry.transform, &OnAvatarBindingTargetDestroyed, bindings);
    }
    return bindings;
}

// Records the direct children of the root that stand for a part of the avatar. Here the paths are
// looked up in the name table, so an entry's index is a table position.
AvatarTransformBindings* BindExposedTransforms(Transform& root, const AvatarConstant* avatar, kinetra::memory::Allocator& allocator)
{
    dynamic_array<BoundPathEntry> paths(kMemTempAlloc);
    CollectBoundPaths(root, avatar, false, paths);
    AvatarTransformBindings* bindings = NewAvatarTransformBindings(0, allocator);
    if (bindings == nullptr)
        return nullptr;
    std::vector<ExposedTransform> exposed;
    for (const BoundPathEntry& entry : paths)
    {
        // Drops deeper descendants, and also the root, which is in the list but is not its own
        // parent.
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform record;
        record.transform = entry.transform;
        record.tableIndex = entry.skeletonIndex;
        // The table position serves as the starting value and stays if no skinned mesh supplies a
        // better one.
        record.skeletonIndex = entry.skeletonIndex;
        if (Kemra::GameObject* gameObject = entry.transform->GetGameObjectPtr())
            if (SkinnedMeshRenderer* skin = gameObject->QueryComponent<SkinnedMeshRenderer>())
                if (Mesh* mesh = skin->GetMesh())
                {
                    // A skinned mesh follows its root bone instead of its own path, so that bone's
                    // skeleton node replaces the index. A root bone that the skeleton does not
                    // know changes nothing.
                    const int32_t node = LookUpSkeletonIndex(avatar, true, mesh->m_RootBoneNameHash);
                    if (node >= 0)
                        record.skeletonIndex = node;
                }
        // A child found neither by path nor through its mesh is left out. One found only through
        // its mesh is kept, with a tableIndex of -1.
        if (record.skeletonIndex != -1)
            exposed.push_back(record);
    }
    bindings->exposedCount = (uint32_t)exposed.size();
    bindings->exposed = kinetra::NewRecordArray<ExposedTransform>(bindings->exposedCount, allocator, 8);
    if (!exposed.empty() && bindings->exposed == nullptr)
    {
        DestroyAvatarTransformBindings(bindings, allocator);
        return nullptr;
    }
    std::copy(exposed.begin(), exposed.end(), bindings->exposed);
    for (const ExposedTransform& record : exposed)
        WatchObject(record.transform, &OnAvatarBindingTargetDestroyed, bindings);
    return bindings;
}

// Registrations go before the memory, because a later destruction event would otherwise write into
// the freed record. Null is accepted.
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, kinetra::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t n = 0; n < bindings->nodeCount && bindings->transforms != nullptr; ++n)
        UnwatchObject(bindings->transforms[n], &OnAvatarBindingTargetDestroyed, bindings);
    for (uint32_t e = 0; e < bindings->exposedCount; ++e)
        UnwatchObject(bindings->exposed[e].transform, &OnAvatarBindingTargetDestroyed, bindings);
    kinetra::FreeRecord(bindings->transforms, allocator);
    kinetra::FreeRecord(bindings->exposed, allocator);
    if (bindings->pose != nullptr)
        kinetra::FreeIdentityPose(bindings->pose, allocator);
    // Comes last, since the arrays and the pose are reached through this record.
    allocator.Deallocate(bindings);
}

// Returns how many leading transform bindings have to be written: the animated ones, plus the
// constants up to the last that differs from its default. With 5 animated of 10 and differences at
// indices 6 and 8 the result is 9, so index 7 stays even if it equals its default.
uint32_t CountNonDefaultTransformBindings(const ClipBindingSet& set, const BoundPathEntry* paths, const int32_t* bindingToEntry,
    const AvatarConstant* avatar, bool fromTransforms)
{
    uint32_t count = set.animatedTransformCount;
    uint32_t offset = 0;
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const kinetra::SkeletonPose* defaultPose = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;
    for (uint32_t i = set.animatedTransformCount; i < set.transformCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        const float* constant = set.constantValues + offset;
        // Has to advance for each constant, also for those that cannot be compared, because the
        // values are packed. After constants of width 3 and 4, the next one starts at offset 7.
        offset += KindWidth(kind);
        float current[4] = {};
        bool known = false;
        // The default is either the current value of the scene transform or the avatar's default
        // pose. If the chosen source has no value for the path, known stays false and the constant
        // does not extend the count.
        if (fromTransforms)
        {
            const int32_t entry = bindingToEntry != nullptr ? bindingToEntry[i] : -1;
            const Transform* transform = entry >= 0 ? paths[entry].transform : nullptr;
            if (transform != nullptr)
                known = DefaultOfBinding(kind, transform->GetLocalPosition(), transform->GetLocalRotation(),
                    transform->GetLocalScale(), current);
        }
        else if (skeleton != nullptr && defaultPose != nullptr)
        {
            const int32_t node = kinetra::FindSkeletonNodeIndex(skeleton, set.transformBindings[i].path);
            if (node >= 0 && (uint32_t)node < defaultPose->m_Count)
            {
                const kinetra::xform& x = (*defaultPose)[node];
                known = DefaultOfBinding(kind, Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                    Vector3f(x.s.x, x.s.y, x.s.z), current);
            }
        }
        // Bindings can be cut only from the end, so the count moves up to just past this index.
        if (known && DiffersFromDefault(constant, current, KindWidth(kind)))
            count = i + 1;
    }
    return count;
}

// The route for roots with a transform hierarchy: each written transform binding gets a record
// that points to its scene transform, and the defaults are read from the scene.
AnimatorValueBindings* BindAnimatorHierarchyValues(const ClipBindingSet& set, Transform& root, const AvatarConstant* avatar,
    const kinetra::ControllerConstant* controller, bool trimConstantTransforms, kinetra::memory::Allocator& allocator)
{
    dynamic_array<BoundPathEntry> paths(kMemTempAlloc);
    CollectBoundPaths(root, avatar, true, paths);
    const std::vector<uint8_t> humanBones = HumanBoneNodes(avatar);
    std::vector<int32_t> bindingToEntry(set.transformCount, -1);
    for (uint32_t i = 0; i < set.transformCount; ++i)
    {
        const int32_t entry = FirstEntryWithPath(paths, set.transformBindings[i].path);
        const int32_t node = entry >= 0 ? paths[entry].skeletonIndex : -1;
        // A binding to a human bone gets no transform, but it stays in the list and keeps its
        // value slot.
        bindingToEntry[i] = node >= 0 && (uint32_t)node < humanBones.size() && humanBones[node] ? -1 : entry;
    }
    const uint32_t written = trimConstantTransforms
        ? CountNonDefaultTransformBindings(set, paths.data(), bindingToEntry.data(), avatar, true)
        : set.transformCount;

    AnimatorValueBindings* bindings = kinetra::NewRecord<AnimatorValueBindings>(allocator, 8);
    if (bindings == nullptr)
        return nullptr;
    if (!AllocateTargets(*bindings, set, written, allocator))
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    // CountNonDefaultTransformBindings never returns less than the animated count, so this holds
    // exactly when trimming was asked for and removed all constant bindings.
    bindings->allTransformsAnimated = trimConstantTransforms && written <= set.animatedTransformCount;
    bindings->hasRectTransform = root.GetClassID() == RectTransform::kClassID;
    std::vector<int32_t> nodeOfBinding(written, -1);
    // Numbers the slots just as MapSkeletonNodesToValues does; the two have to agree for the root
    // indices to be right.
    int32_t counts[3] = {0, 0, 0};
    int32_t* rootIndices[3] = {&bindings->rootPositionIndex, &bindings->rootRotationIndex, &bindings->rootScaleIndex};
    for (uint32_t i = 0; i < written; ++i)
    {
        TransformValueBinding& record = bindings->transforms[i];
        record.kind = set.transformBindings[i].kind;
        const int32_t entry = bindingToEntry[i];
        record.transform = entry >= 0 ? paths[entry].transform : nullptr;
        nodeOfBinding[i] = entry >= 0 ? paths[entry].skeletonIndex : -1;
        const int kind = ValueKindOf(record.kind);
        if (record.transform != nullptr)
        {
            bindings->transformChangeMask |= kind == 2 ? kBoundScaleChangeMask : kBoundChangeMask;
            if (record.transform->GetClassID() == RectTransform::kClassID)
                bindings->hasRectTransform = 1;
            // Remembers which slots carry the root's own values. If two rotation bindings come
            // before the root's, rootRotationIndex becomes 2.
            if (record.transform == &root && kind >= 0)
                *rootIndices[kind] = counts[kind];
        }
        // Counted with or without a transform, since the value array has a slot for the binding
        // either way.
        if (kind >= 0)
            ++counts[kind];
    }
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    for (uint32_t i = 0; i < set.floatCount; ++i)
    {
        // Searches the full path list and not bindingToEntry, so floats on the objects of human
        // bones can still be bound.
        const int32_t entry = FirstEntryWithPath(paths, set.floatBindings[i].path);
        BindValueTarget(registry, set.floatBindings[i], entry >= 0 ? &paths[entry] : nullptr, false, bindings->floatTargets[i]);
    }
    for (uint32_t i = 0; i < set.referenceCount; ++i)
    {
        const int32_t entry = FirstEntryWithPath(paths, set.referenceBindings[i].path);
        BindValueTarget(registry, set.referenceBindings[i], entry >= 0 ? &paths[entry] : nullptr, true,
            bindings->referenceTargets[i]);
    }
    return FinishBindings(bindings, set, written, nodeOfBinding, true, avatar, controller, allocator);
}

// The route without per-binding transform records: nodes are found through the avatar skeleton,
// and defaults come from its default pose. Exposed transforms also learn whether a scale curve
// affects them.
AnimatorValueBindings* BindAnimatorValues(const ClipBindingSet& set, Transform& root, const AvatarConstant* avatar,
    const kinetra::ControllerConstant* controller, const AvatarTransformBindings* exposedBindings, bool trimConstantTransforms,
    kinetra::memory::Allocator& allocator)
{
    dynamic_array<BoundPathEntry> paths(kMemTempAlloc);
    CollectBoundPaths(root, avatar, false, paths);
    // No entry map is passed, because the constants are compared with the avatar's default pose
    // and not with scene transforms.
    const uint32_t written = trimConstantTransforms
        ? CountNonDefaultTransformBindings(set, paths.data(), nullptr, avatar, false)
        : set.transformCount;

    AnimatorValueBindings* bindings = kinetra::NewRecord<AnimatorValueBindings>(allocator, 8);
    if (bindings == nullptr)
        return nullptr;
    // Zero transform records are requested, while written still sizes the value array and the node
    // map further down.
    if (!AllocateTargets(*bindings, set, 0, allocator))
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    bindings->allTransformsAnimated = trimConstantTransforms && written <= set.animatedTransformCount;
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const uint32_t nodeCount = SkeletonNodeCount(avatar);

    // Scale bindings mark their nodes; non-human nodes inherit the parent's mark.
    if (exposedBindings != nullptr && exposedBindings->exposedCount > 0)
    {
        std::vector<uint8_t> marks(nodeCount, 0);
        for (uint32_t i = 0; i < set.transformCount; ++i)
            if (set.transformBindings[i].kind == kBindTransformScale && skeleton != nullptr)
            {
                const int32_t node = kinetra::FindSkeletonNodeIndex(skeleton, set.transformBindings[i].path);
                if (node >= 0)
                    marks[node] = 1;
            }
        const std::vector<uint8_t> humanBones = HumanBoneNodes(avatar);
        // One ascending pass is enough where parents have lower indices than their children. With
        // a scale curve on node 3, its non-human child 5 is marked, while a human child 7 is
        // cleared and passes no mark on to its own children.
        for (uint32_t node = 1; node < nodeCount; ++node)
        {
            const int32_t parent = skeleton->Parent((int32_t)node);
            if (humanBones[node])
                marks[node] = 0;
            else if (parent >= 0 && (uint32_t)parent < nodeCount && marks[parent])
                marks[node] = 1;
        }
        // The mask runs parallel to the exposed array of the other record, so both need the same
        // count and order.
        bindings->exposedCount = exposedBindings->exposedCount;
        bindings->exposedScaleMask = kinetra::NewRecordArray<uint8_t>(bindings->exposedCount, allocator, 1);
        if (bindings->exposedScaleMask == nullptr)
        {
            DestroyAnimatorValueBindings(bindings, allocator);
            return nullptr;
        }
        for (uint32_t e = 0; e < bindings->exposedCount; ++e)
        {
            const int32_t index = exposedBindings->exposed[e].tableIndex;
            // An exposed transform whose index is negative or beyond the node range counts as not
            // scaled.
            bindings->exposedScaleMask[e] = index >= 0 && (uint32_t)index < nodeCount ? marks[index] : 0;
        }
    }

    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    // Resolves a path hash to a node and then to the first entry with that index. The test on node
    // matters, because a search for -1 would match an entry that has no index.
    auto entryOfNode = [&](uint32_t pathHash) -> const BoundPathEntry* {
        const int32_t node = skeleton != nullptr ? kinetra::FindSkeletonNodeIndex(skeleton, pathHash) : -1;
        const int32_t entry = node >= 0 ? FirstEntryWithSkeletonIndex(paths, node) : -1;
        return entry >= 0 ? &paths[entry] : nullptr;
    };
    for (uint32_t i = 0; i < set.floatCount; ++i)
        BindValueTarget(registry, set.floatBindings[i], entryOfNode(set.floatBindings[i].path), false, bindings->floatTargets[i]);
    for (uint32_t i = 0; i < set.referenceCount; ++i)
        BindValueTarget(registry, set.referenceBindings[i], entryOfNode(set.referenceBindings[i].path), true,
            bindings->referenceTargets[i]);

    std::vector<int32_t> nodeOfBinding(written, -1);
    // Without a skeleton the nodes stay at -1, and the values are counted but not mapped.
    for (uint32_t i = 0; i < written && skeleton != nullptr; ++i)
        nodeOfBinding[i] = kinetra::FindSkeletonNodeIndex(skeleton, set.transformBindings[i].path);
    return FinishBindings(bindings, set, written, nodeOfBinding, false, avatar, controller, allocator);
}

void DestroyAnimatorValueBindings(AnimatorValueBindings* bindings, kinetra::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Must run while the target arrays still exist, because the objects to unregister from are
    // read from them.
    WatchValueBindings(*bindings, false);
    AnimatorEvaluationValues& evaluation = bindings->evaluation;
    // The values go before the layout they were allocated from. The avatar, the controller and the
    // source constant are borrowed and are not freed here.
    kinetra::DestroyValueArray(evaluation.values, allocator);
    kinetra::DestroyValueArrayConstant(evaluation.valueConstant, allocator);
    kinetra::FreeRecord(evaluation.nodeMap, allocator);
    kinetra::FreeRecord(evaluation.layerRootMask, allocator);
    kinetra::FreeRecord(bindings->transforms, allocator);
    kinetra::FreeRecord(bindings->floatTargets, allocator);
    kinetra::FreeRecord(bindings->referenceTargets, allocator);
    kinetra::FreeRecord(bindings->exposedScaleMask, allocator);
    allocator.Deallocate(bindings);
}

// Fills the array in three passes: transforms, then bound floats and references, then the
// controller's defaults. Slots without a source keep what the array already holds.
void WriteDefaultValuesToValueArray(const AnimatorValueBindings& bindings, bool hasTransformHierarchy, const ClipBindingSet& set,
    kinetra::ValueArray& values)
{
    kinetra::float4* positions = values.m_PositionValues.Get();
    kinetra::float4* rotations = values.m_QuaternionValues.Get();
    kinetra::float4* scales = values.m_ScaleValues.Get();
    if (hasTransformHierarchy)
    {
        uint32_t counts[3] = {0, 0, 0};
        for (uint32_t i = 0; i < bindings.transformCount; ++i)
        {
            const TransformValueBinding& record = bindings.transforms[i];
            const int kind = ValueKindOf(record.kind);
            if (kind < 0)
                continue;
            // The slot is taken before the null test, so a destroyed or unbound transform leaves a
            // gap and does not shift the values after it.
            const uint32_t index = counts[kind]++;
            const Transform* t = record.transform;
            if (t == nullptr)
                continue;
            if (kind == 0 && index < values.m_PositionCount)
                positions[index] = kinetra::float4{t->GetLocalPosition().x, t->GetLocalPosition().y, t->GetLocalPosition().z, 0.0f};
            else if (kind == 1 && index < values.m_QuaternionCount)
                rotations[index] = kinetra::float4{t->GetLocalRotation().x, t->GetLocalRotation().y, t->GetLocalRotation().z,
                    t->GetLocalRotation().w};
            else if (kind == 2 && index < values.m_ScaleCount)
                scales[index] = kinetra::float4{t->GetLocalScale().x, t->GetLocalScale().y, t->GetLocalScale().z, 1.0f};
        }
    }
    else if (const kinetra::SkeletonPose* pose = bindings.evaluation.avatar != nullptr ? bindings.evaluation.avatar->m_DefaultPose.Get() : nullptr)
    {
        // Stops at the smaller of the two node counts. A node without a slot for some part skips
        // that part.
        for (uint32_t n = 0; n < bindings.evaluation.nodeCount && n < pose->m_Count && bindings.evaluation.nodeMap != nullptr; ++n)
        {
            const kinetra::TransformBinding& slots = bindings.evaluation.nodeMap[n];
            const kinetra::xform& x = (*pose)[n];
            if (slots.positionIndex >= 0 && (uint32_t)slots.positionIndex < values.m_PositionCount)
                positions[slots.positionIndex] = x.t;
            if (slots.rotationIndex >= 0 && (uint32_t)slots.rotationIndex < values.m_QuaternionCount)
                rotations[slots.rotationIndex] = x.q;
            if (slots.scaleIndex >= 0 && (uint32_t)slots.scaleIndex < values.m_ScaleCount)
                scales[slots.scaleIndex] = x.s;
        }
    }
    // Floats and references are stored in binding order, so the target index is also the value
    // index.
    for (uint32_t i = 0; i < bindings.floatCount && i < values.m_FloatCount; ++i)
        if (bindings.floatTargets[i].kind != kUnboundValue)
            values.m_FloatValues.Get()[i] = GetBoundFloatValue(bindings.floatTargets[i]);
    for (uint32_t i = 0; i < bindings.referenceCount && i < values.m_IntCount; ++i)
        if (bindings.referenceTargets[i].kind != kUnboundValue)
            values.m_IntValues.Get()[i] = GetBoundObjectReference(bindings.referenceTargets[i]);

    // The controller's own defaults, through the set's parameter map.
    const kinetra::ControllerConstant* controller = bindings.evaluation.controller;
    // Runs last, so a controller default replaces the value just read from the scene for the same
    // float slot.
    const kinetra::AnimationSet* table = set.clipTable;
    if (controller == nullptr || table == nullptr)
        return;
    const kinetra::ValueArrayConstant* controllerValues = controller->m_Values.Get();
    const kinetra::ValueArray* defaults = controller->m_DefaultValues.Get();
    if (controllerValues == nullptr || defaults == nullptr)
        return;
    // The index array leads from a controller value to a float slot of the set. If entry 2 holds 5
    // and record 2 has m_Index 1, float 5 gets the controller's default float 1.
    for (uint32_t v = 0; v < table->m_IndexCount && v < controllerValues->m_ValueArray.size(); ++v)
    {
        const int32_t destination = table->m_IndexArray[v];
        const kinetra::ValueConstant& record = controllerValues->m_ValueArray[v];
        // Leaves out controller values without a slot in the set, values that are not floats, and
        // indices beyond either float array.
        if (destination < 0 || (uint32_t)destination >= values.m_FloatCount || record.m_Type != kinetra::kFloatType ||
            record.m_Index >= defaults->m_FloatCount)
            continue;
        values.m_FloatValues.Get()[destination] = defaults->m_FloatValues.Get()[record.m_Index];
    }
}
