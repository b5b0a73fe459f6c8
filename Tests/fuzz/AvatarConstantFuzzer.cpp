// Reads arbitrary bytes as a stored avatar constant, then runs the validator
// and, when the constant passes, the passes that walk it: the humanoid pose
// onto the human skeleton and the bind pose to global. A constant that passes
// must never make them read or write outside its arrays.
#include "Tests/fuzz/AvatarConstantFuzzSupport.h"

#include <cstdarg>

#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Core/LogAssert.h"

using namespace kinetra;

namespace
{
void PoseHuman(const Human& human, memory::Allocator& allocator)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    SkeletonPose* local = AllocateIdentityPose(skeleton, allocator);
    SkeletonPose* global = AllocateIdentityPose(skeleton, allocator);
    if (local == nullptr || global == nullptr)
        return;
    HumanPose pose;
    ResetHumanPose(pose);
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = 0.5f;
    pose.m_TDoFArray[0] = {0, 0.1f, 0, 0};
    HumanPose output;
    HumanPoseToSkeleton(human, pose, &pose, xform(), output, *local, *global);
}

void PoseSkeleton(const AvatarConstant& constant, memory::Allocator& allocator)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* bindPose = constant.m_AvatarSkeletonPose.Get();
    if (skeleton == nullptr || bindPose == nullptr || skeleton->m_NodeCount == 0)
        return;
    SkeletonPose* global = AllocateIdentityPose(*skeleton, allocator);
    if (global != nullptr)
        SkeletonPoseToGlobal(*skeleton, *bindPose, *global);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        // The readers' corruption messages would drown the fuzzer's output.
        SetConsolePrintHook([](int, const char*, va_list) { return 0; });
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    memory::ChainedAllocator allocator;
    AvatarConstant* constant = avatarfuzz::NewConstant(allocator);
    avatarfuzz::ReadSelected(*constant, allocator, data[0], data + 1, size - 1);
    if (!ValidateAvatarConstant(*constant))
        return 0;
    if (const Human* human = constant->GetHuman())
        PoseHuman(*human, allocator);
    PoseSkeleton(*constant, allocator);
    return 0;
}
