// Reads arbitrary bytes as a stored animation clip (plain, byte-swapped or
// type-tree reader), then uses what the read left: its time range and length,
// and a write of it that must read back; a runtime clip that passes the
// validator is then sampled and evaluated.
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Tests/Runtime/Animator/kinetra/ExerciseClip.h"
#include "Tests/fuzz/AnimationClipFuzzSupport.h"

using namespace clipfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    AnimationClip* clip = new AnimationClip(kMemBaseObject);
    ReadSelected(*clip, data[0], data + 1, size - 1);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)clip->GetLength();
    for (size_t i = 1; i < clip->GetEvents().size(); ++i)
        if (clip->GetEvents()[i - 1].time > clip->GetEvents()[i].time)
            __builtin_trap();

    if (const ClipMuscleConstant* runtime = clip->GetRuntimeClip())
        if (kinetra::ValidateClip(*runtime))
            kinetra::fixture::ExerciseRuntimeClip(*runtime);

    const std::vector<uint8_t> first = Write(*clip);
    AnimationClip* again = new AnimationClip(kMemBaseObject);
    Read<StreamedReader>(*again, first.data(), first.size());
    if (again->GetEvents().size() != clip->GetEvents().size() ||
        again->GetFloatCurves().size() != clip->GetFloatCurves().size())
        __builtin_trap();
    delete again;
    delete clip;
    return 0;
}
