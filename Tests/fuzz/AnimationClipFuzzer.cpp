// Reads arbitrary bytes as a stored animation clip (plain, byte-swapped or
// type-tree reader), then uses what the read left: its time range and length,
// and a write of it that must read back; a runtime clip that passes the
// validator is then sampled and evaluated, and the clip's bindings are
// merged into a binding set whose curve maps must stay inside the curves it
// samples.
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Tests/Runtime/Animator/kinetra/ExerciseClip.h"
#include "Tests/fuzz/AnimationClipFuzzSupport.h"

using namespace clipfuzz;

namespace
{
// Every curve a map of the set names, with its width, lies inside the curves
// the clip samples, and those inside the clip.
void CheckBindingSet(AnimationClip& clip)
{
    kinetra::memory::KinetraAllocator heap{kMemAnimation};
    AnimationClip* clips[] = {&clip};
    ClipBindingSet* set = CreateClipBindingSet(clips, 1, 1, nullptr, heap);
    if (set == nullptr)
        return;
    const kinetra::ClipBindings& maps = set->clipTable->m_ClipArray[0].m_Bindings;
    const ClipMuscleConstant* runtime = clip.GetRuntimeClip();
    const uint32_t curves = runtime != nullptr && runtime->m_Clip.Get() != nullptr ? runtime->m_Clip.Get()->GetCurveCount() : 0;
    if (maps.m_CurveCount > curves)
        __builtin_trap();
    uint32_t counts[11] = {};
    for (const kinetra::ValueConstant& value : set->clipTable->m_Values->m_ValueArray)
        if (value.m_Type < 11)
            ++counts[value.m_Type];
    struct Map
    {
        const int16_t* curves;
        uint32_t count;
        uint32_t width;
    };
    const Map all[] = {{maps.m_PositionCurves, counts[kinetra::kPositionType], 3},
        {maps.m_QuaternionCurves, counts[kinetra::kQuaternionType], 4}, {maps.m_EulerCurves, counts[kinetra::kQuaternionType], 3},
        {maps.m_ScaleCurves, counts[kinetra::kScaleType], 3}, {maps.m_FloatCurves, counts[kinetra::kFloatType], 1},
        {maps.m_IntCurves, counts[kinetra::kInt32Type], 1}};
    for (const Map& map : all)
        for (uint32_t i = 0; map.curves != nullptr && i < map.count; ++i)
            if (map.curves[i] != -1 && (map.curves[i] < 0 || (uint32_t)map.curves[i] + map.width > maps.m_CurveCount))
                __builtin_trap();
    DestroyBoundValues(set, heap);
}
}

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
    CheckBindingSet(*clip);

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
