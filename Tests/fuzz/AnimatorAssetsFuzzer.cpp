// Reads arbitrary bytes as a stored Animator or avatar (plain, byte-swapped,
// type-tree reader, or the Animator's version-2 tree), then awakes an avatar
// as a load does: its validator refuses a damaged constant, and a constant
// it keeps must carry its bind pose to global poses inside its arrays. What
// was read must reach a stored form that reads back to itself: one write and
// read may still correct what the input held (a refused constant), the next
// must change nothing. Of an avatar that is its constant: its stored size is
// the reader's measure of its arena, a reservation hint that may still shrink
// when a read that spilled over two blocks is read again into one.
#include "Tests/fuzz/AnimatorAssetsFuzzSupport.h"
#include "Tests/fuzz/AvatarConstantFuzzSupport.h"

#include <utility>

#include "Runtime/Animator/kinetra/Skeleton.h"

using namespace animatorfuzz;

namespace
{
void Awake(Object& object, Kind kind)
{
    if (kind != kAvatarKind)
        return;
    Avatar& avatar = static_cast<Avatar&>(object);
    avatar.AwakeFromLoad(kDidLoadFromDisk);
    const kinetra::AvatarConstant* constant = avatar.GetAvatarConstant();
    if (constant == nullptr)
        return;
    const kinetra::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    const kinetra::SkeletonPose* bindPose = constant->m_AvatarSkeletonPose.Get();
    if (skeleton == nullptr || bindPose == nullptr || skeleton->m_NodeCount == 0)
        return;
    kinetra::memory::ChainedAllocator allocator;
    if (kinetra::SkeletonPose* global = kinetra::AllocateIdentityPose(*skeleton, allocator))
        kinetra::SkeletonPoseToGlobal(*skeleton, *bindPose, *global);
}

// What a round trip must keep. An avatar without a constant stores an empty
// one (the stored form has no null record), which reads back as that.
std::vector<uint8_t> Kept(Object& object, Kind kind)
{
    if (kind != kAvatarKind)
        return Write(object);
    const kinetra::AvatarConstant* constant = static_cast<Avatar&>(object).GetAvatarConstant();
    kinetra::AvatarConstant empty;
    return avatarfuzz::Write(constant != nullptr ? const_cast<kinetra::AvatarConstant&>(*constant) : empty);
}

// The stored form read into a new object and awoken: what it writes, and what it keeps.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> RoundTrip(const std::vector<uint8_t>& bytes, Kind kind)
{
    Object* object = Make(kind);
    Read<StreamedReader>(*object, bytes.data(), bytes.size());
    Awake(*object, kind);
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> result(Write(*object), Kept(*object, kind));
    delete object;
    return result;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    const Kind kind = Kind(data[0] % kKindCount);
    Object* object = Make(kind);
    ReadAnimatorAsset(*object, data[0], data + 1, size - 1);
    Awake(*object, kind);
    const std::vector<uint8_t> first = Write(*object);
    delete object;
    const auto second = RoundTrip(first, kind);
    if (RoundTrip(second.first, kind).second != second.second)
        __builtin_trap();
    return 0;
}
