// Writes the seeds of the animation-clip fuzz target from the clip's own
// writer, for the plain and the type-tree reader, so no binary seeds are kept
// in the repository:
//   seeds_animationclipseeds animationclip <folder>
#include <cstring>
#include <new>
#include <string>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Tests/fuzz/AnimationClipFuzzSupport.h"

using namespace clipfuzz;

namespace
{
void FillCurves(AnimationClip& clip)
{
    QuaternionCurve rotation;
    rotation.path = "Body/Arm";
    const KeyframeTpl<Quaternionf> rotationKeys[2] = {KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity()),
        KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f))};
    rotation.curve.Assign(rotationKeys, rotationKeys + 2);
    clip.GetRotationCurves().push_back(rotation);
    FloatCurve alpha;
    alpha.attribute = "m_Alpha";
    alpha.classID = 114;
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(0.75f, 1.0f)};
    alpha.curve.Assign(keys, keys + 2);
    clip.GetFloatCurves().push_back(alpha);
    AnimationEvent hit;
    hit.time = 0.5f;
    hit.functionName = "Hit";
    clip.GetEvents().push_back(hit);
}

GenericBinding Binding(uint32_t path, uint32_t attribute, uint16_t classID)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    return binding;
}

// A clip with a runtime clip of seven sampled curves (a position, a field, a
// scale) and four constant ones (a rotation), and the bindings naming them,
// so that the binding set has every kind to merge. The stored muscle clip of
// a default clip (its size at byte 68, 1876 bytes from byte 72) is replaced
// by this one.
std::vector<uint8_t> BoundClipBytes()
{
    kinetra::memory::ChainedAllocator chain;
    ClipMuscleConstant* constant = new (chain.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* runtime = new (chain.Allocate(sizeof(Clip), 16)) Clip();
    constant->m_Clip.Set(runtime);
    const float samples[14] = {0, 0, 0, 0.5f, 1, 1, 1, 1, 2, 3, 1, 2, 2, 2};
    runtime->m_DenseClip.m_FrameCount = 2;
    runtime->m_DenseClip.m_CurveCount = 7;
    runtime->m_DenseClip.m_SampleRate = 1.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples, 14, &chain);
    const float rotation[4] = {0, 0, 0, 1};
    runtime->m_ConstantClip.data.Assign(rotation, 4, &chain);
    constant->m_IndexArray[7] = 3;
    // One record per curve, in the bindings' order.
    std::vector<kinetra::ValueConstant> curves;
    auto add = [&curves](uint32_t id, int first, int count) {
        for (int i = 0; i < count; ++i)
            curves.push_back({id, first < 0 ? 0u : kinetra::ValueTypeIDFromIndex(first + i), 0, 0});
    };
    add(1, kinetra::kPositionXValueIndex, 3);
    add(0x2A, -1, 1);
    add(1, kinetra::kScaleXValueIndex, 3);
    add(2, kinetra::kQuaternionXValueIndex, 4);
    kinetra::ValueArrayConstant* curveBinding = new (chain.Allocate(sizeof(kinetra::ValueArrayConstant), 4)) kinetra::ValueArrayConstant();
    runtime->m_Binding.Set(curveBinding);
    curveBinding->m_ValueArray.Assign(curves.data(), (uint32_t)curves.size(), &chain);

    dynamic_array<uint8_t> muscle(kMemTempAlloc);
    MemoryCacheWriter sink(muscle);
    StreamedWriter writer(0);
    writer.SetAllocator(&chain);
    writer.GetCachedWriter().InitWrite(sink);
    constant->Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();

    AnimationClip* clip = new AnimationClip(kMemBaseObject);
    dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    bindings.push_back(Binding(1, 1, 4));
    bindings.push_back(Binding(1, 0x2A, 114));
    bindings.push_back(Binding(1, 3, 4));
    bindings.push_back(Binding(2, 2, 4));
    std::vector<uint8_t> bytes = Write(*clip);
    delete clip;
    const uint32_t size = 4096;
    std::memcpy(bytes.data() + 68, &size, sizeof(size));
    bytes.erase(bytes.begin() + 72, bytes.begin() + 72 + 1876);
    bytes.insert(bytes.begin() + 72, muscle.begin(), muscle.end());
    return bytes;
}

// The bound clip must read back with its runtime clip and bindings.
bool WriteBoundSeed(const std::string& folder)
{
    const std::vector<uint8_t> bytes = BoundClipBytes();
    AnimationClip* back = new AnimationClip(kMemBaseObject);
    ReadSelected(*back, 0, bytes.data(), bytes.size());
    const bool readable = back->GetRuntimeClip() != nullptr && kinetra::ValidateClip(*back->GetRuntimeClip()) &&
        back->GetBindingConstant().genericBindings.size() == 4;
    delete back;
    if (!readable)
    {
        std::fprintf(stderr, "seeds_animationclipseeds: the bound clip does not read back with a valid runtime clip\n");
        return false;
    }
    return WriteSeed(folder + "/bound", 0, bytes);
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    const char* const names[3] = {"default", "curves", "compressed"};
    for (int variant = 0; variant < 3; ++variant)
    {
        AnimationClip* clip = new AnimationClip(kMemBaseObject);
        if (variant > 0)
            FillCurves(*clip);
        if (variant == 2)
            clip->SetCompressed(true);
        const std::vector<uint8_t> bytes = Write(*clip);
        const std::string base = folder + "/" + names[variant];
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        delete clip;
    }
    return WriteBoundSeed(folder) && ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "animationclip", WriteSeeds);
}
