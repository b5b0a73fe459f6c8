#include "Runtime/Animator/EvaluationScratch.h"

using namespace kinetra;

bool EvaluationScratch::Fits(const PlayableEvaluationConstant& constant, bool withWeights) const
{
    return output != nullptr && (!withWeights || weights != nullptr) && m_Values == constant.m_Values &&
        m_RootMotion == (constant.m_RootMotion != 0) && m_Humanoid == (constant.m_Humanoid != 0) &&
        m_SinglePose == (constant.m_SinglePose != 0);
}

bool EvaluationScratch::Make(const PlayableEvaluationConstant& constant, bool withWeights, memory::Allocator& allocator)
{
    Free(allocator);
    output = CreateEvaluationOutput(constant.m_Values, constant.m_RootMotion != 0, constant.m_Humanoid != 0, constant.m_SinglePose != 0,
        allocator);
    weights = withWeights ? CreateValueArrayWeight(constant.m_Values, allocator) : nullptr;
    if (output == nullptr || (withWeights && weights == nullptr))
    {
        Free(allocator);
        return false;
    }
    m_Values = constant.m_Values;
    m_RootMotion = constant.m_RootMotion != 0;
    m_Humanoid = constant.m_Humanoid != 0;
    m_SinglePose = constant.m_SinglePose != 0;
    return true;
}

void EvaluationScratch::Free(memory::Allocator& allocator)
{
    if (output != nullptr)
        DestroyEvaluationOutput(output, allocator);
    if (weights != nullptr)
        DestroyValueArrayWeight(weights, allocator);
    *this = EvaluationScratch();
}

EvaluationScratch& ScratchFor(EvaluationScratch& kept, EvaluationScratch& fallback, const PlayableEvaluationConstant& constant,
    bool withWeights, memory::Allocator& temporary)
{
    if (kept.Fits(constant, withWeights))
        return kept;
    fallback.Make(constant, withWeights, temporary);
    return fallback;
}
