#pragma once

#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Objects/Object.h"

// Clips the Animator tests play: made in code, no player data.
namespace animatortests
{
// A one-second clip over two dense frames moving the local x of the path
// from `from` to `to`.
inline AnimationClip& MakeClip(const char* name, float from, float to, bool loop)
{
    auto* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName(name);
    clip->SetLegacy(false);
    kinetra::memory::ChainedAllocator& arena = clip->GetMuscleClipAllocator();
    auto* constant = new (arena.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    auto* curves = new (arena.Allocate(sizeof(Clip), 16)) Clip();
    constant->m_Clip.Set(curves);
    const float samples[] = {from, 0.0f, 0.0f, to, 0.0f, 0.0f};
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 3;
    curves->m_DenseClip.m_SampleRate = 1.0f;
    curves->m_DenseClip.m_SampleArray.Assign(samples, 6, &arena);
    const ValueDelta deltas[] = {{from, to}, {0, 0}, {0, 0}};
    constant->m_ValueArrayDelta.Assign(deltas, 3, &arena);
    constant->m_LoopTime = loop;
    constant->m_KeepOriginalPositionY = false;
    clip->SetMuscleClip(constant, 4096);
    GenericBinding position;
    position.classID = 4;
    position.attribute = 1;
    clip->GetBindingConstant().genericBindings.push_back(position);
    return *clip;
}
}
