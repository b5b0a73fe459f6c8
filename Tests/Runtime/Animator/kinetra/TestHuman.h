#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/Human.h"

// A small humanoid for the humanoid tests: a root node, the 24 bones in a
// T-pose (one metre of hips height, facing +z), two hands of 15 finger
// nodes, joint axes of every type (1, 2, 3 and plain) with limits, signs and
// pre- and post-rotations (or plain frames along the bones), masses, twist and stretch factors and a feet
// spacing; its avatar skeleton adds a node above the human root and a prop
// below the hips. Options leave bones out. Everything lives in one arena, so
// the offsets between the records always fit in 32 bits.
namespace kinetra
{
namespace fixture
{
struct TestHumanOptions
{
    bool withNeck = true;
    bool withChest = true;
    bool withLeftShoulder = true;
    bool withLeftEye = true;
    float scale = 1.0f;
    float feetSpacing = 0.05f;
    // Plain joints whose frames turn x down each bone (pre- and
    // post-rotation alike, so the T-pose is every muscle at 0): twisting
    // then turns a bone about itself, as in a rig made from a real model.
    bool bonesAlongX = false;
};

class TestHuman
{
public:
    explicit TestHuman(const TestHumanOptions& options = TestHumanOptions());
    TestHuman(const TestHuman&) = delete;
    TestHuman& operator=(const TestHuman&) = delete;

    Human& GetHuman() { return *m_Human; }
    Skeleton& HumanSkeleton() { return *m_Human->m_Skeleton.Get(); }
    SkeletonPose& DefaultPose() { return *m_Human->m_SkeletonPose.Get(); }
    Skeleton& AvatarSkeleton() { return *m_AvatarSkeleton; }
    SkeletonPose& AvatarBindPose() { return *m_AvatarBindPose; }
    // Built with CreateAvatarConstant from the records above.
    AvatarConstant& Avatar() { return *m_Avatar; }
    memory::Allocator& Allocator() { return m_Allocator; }
    // The human-skeleton node of `bone`, -1 when left out.
    int32_t NodeOf(int bone) const { return m_Human->m_HumanBoneIndex[bone]; }
    // A zeroed record of `size` bytes in the arena.
    void* Allocate(size_t size, size_t alignment = 16);

private:
    std::vector<uint8_t> m_Arena;
    memory::InPlaceAllocator m_Allocator;
    Human* m_Human = nullptr;
    Skeleton* m_AvatarSkeleton = nullptr;
    SkeletonPose* m_AvatarBindPose = nullptr;
    AvatarConstant* m_Avatar = nullptr;
};

// `count` value-initialised elements from `allocator` at 16-byte alignment;
// null for 0.
template<class T>
T* NewArray(memory::Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(count * sizeof(T), 16);
    std::memset(storage, 0, count * sizeof(T));
    T* elements = static_cast<T*>(storage);
    for (size_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    return elements;
}

template<class T>
T* NewRecord(memory::Allocator& allocator)
{
    return NewArray<T>(allocator, 1);
}

// A skeleton in `allocator` from parents, identifiers and (optionally) axes
// indices; all arrays in one allocator so they stay linkable.
Skeleton* MakeSkeleton(memory::Allocator& allocator, const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids,
    const std::vector<int32_t>& axesIndices = {}, const std::vector<SkeletonAxes>& axes = {});
// A pose of `count` copies of `value`.
SkeletonPose* MakePose(memory::Allocator& allocator, uint32_t count, const xform& value = xform());
}
}
