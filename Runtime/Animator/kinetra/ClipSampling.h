#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"

// Sampling a clip's curves at a clip time. Curves are numbered through the
// key stream first, then the dense table, then the constants; every curve
// yields one float. The stream is read incrementally through a per-playable
// cache, so playing forwards reads each frame of the stream once.
// Thread safety: a ClipMemory belongs to one playable and so to one job at a
// time; the clip data are read-only and shared.
namespace kinetra
{
// The last key read for one stream curve; all 0 before its first key, so a
// curve without a key yet samples as 0.
struct StreamedKeyCache
{
    float time;
    float a, b, c, d;
};
static_assert(sizeof(StreamedKeyCache) == 20, "five floats");

struct StreamedClipMemory
{
    StreamedKeyCache* cache = nullptr;
    int32_t curveCount = 0;
    // -infinity after creation and after a rewind.
    float cachedTime = 0.0f;
    // Byte offset of the next unread frame of the key stream.
    int32_t readOffset = 0;
    // Keys naming a curve outside the stream, skipped; the first one logs.
    int32_t skippedKeyCount = 0;
};
static_assert(sizeof(StreamedClipMemory) == 24, "pointer, four 32-bit fields");

// Small enough to sit inside its owner, next to what a frame writes there
// anyway: sampling a clip without a key stream then reads no line of its
// own for it.
struct ClipMemory
{
    // Null for a clip without streamed curves.
    StreamedClipMemory* streamed = nullptr;
    // How many constant curves whole-clip sampling copies.
    int32_t constantCount = 0;
};
static_assert(sizeof(ClipMemory) == 16, "stream memory pointer and constant count, padded");

// One float per curve of the clip, constants included; null when it has none.
struct ClipOutput
{
    float* values = nullptr;
};

// What the clip playable hands to one clip evaluation.
struct ClipInput
{
    // Normalised times: the playable's times over the clip length.
    float time = 0.0f;
    float previousTime = 0.0f;
    // The match-target body part, 0 .. 5.
    int32_t targetIndex = 0;
    float targetTime = 0.0f;
    // The sign reverses the clip; the magnitude is the playback speed.
    float direction = 1.0f;
    uint8_t mirror = 0;
    float cycleOffset = 0.0f;
};

// The two dense frames around a time and the fraction between them; both
// null when the table has no frame.
struct DenseFrames
{
    const float* lo = nullptr;
    const float* hi = nullptr;
    float fraction = 0.0f;
};

// What std::modf gives: the fraction of `v`, signed as `v` (a signed 0 for
// whole numbers and infinities), and its whole part into `whole`; without
// the library call.
inline float SplitWholeCycles(float v, float& whole)
{
    whole = std::trunc(v);
    const float f = std::isinf(v) ? 0.0f : v - whole;
    return std::copysign(f, v);
}

// The clip time of normalised time `x`. Looping clips wrap x + offset (plus
// one when `negative`, the playable's time being below 0); others clamp x
// into [0, 1]. A direction with its sign bit set (-0.0 too) reverses.
// Inline: every clip of every animated object asks it each frame, and the
// call and std::modf's own call cost more than the sums.
inline float ComputeClipTime(float x, float startTime, float stopTime, float cycleOffset, bool loop, float direction,
    float& fraction, float& wholeCycles, bool negative)
{
    float clamped = std::max(0.0f, x);
    if (clamped > 1.0f)
        clamped = 1.0f;
    float f = SplitWholeCycles(x + cycleOffset, wholeCycles);
    if (loop)
    {
        if (negative)
            f += 1.0f;
    }
    else
    {
        f = clamped;
    }
    if (std::signbit(direction))
        f = 1.0f - f;
    fraction = f;
    return startTime + f * (stopTime - startTime);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
uint32_t GetClipCurveCount(const Clip& clip);

StreamedClipMemory* CreateStreamedClipMemory(uint32_t curveCount, memory::Allocator& allocator);
void DestroyStreamedClipMemory(StreamedClipMemory* memory, memory::Allocator& allocator);
// `curveCount` is the clip's full count or a smaller one a binding stored;
// constant curves beyond it are never copied by whole-clip sampling.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
// The same in memory its owner holds: false, `memory` left empty, when the
// stream memory cannot be made. Freeing leaves it empty.
bool InitClipMemory(ClipMemory& memory, const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
void FreeClipMemory(ClipMemory& memory, memory::Allocator& allocator);
ClipOutput* CreateFloatBuffer(uint32_t count, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// Brings the cache to `time`: a smaller time replays the stream from its
// start; frames are consumed while their time is at or before `time`. The
// seek stops at a frame that does not fit in the data.
void SeekStreamedClip(const StreamedClip& stream, StreamedClipMemory& memory, float time);
void SampleStreamedClip(const StreamedClip& stream, StreamedClipMemory& memory, float time, float* out);
float SampleStreamedCurve(const StreamedClip& stream, StreamedClipMemory& memory, float time, uint32_t curve);
DenseFrames LocateDenseFrames(const DenseClip& dense, float time);
// Dense curves of a table without frames sample as 0.
void SampleDenseClip(const DenseClip& dense, float time, float* out);
float SampleDenseCurve(const DenseClip& dense, float time, uint32_t curve);
void SampleConstantClip(const ConstantClip& constants, uint32_t count, float* out);
float GetConstantCurve(const ConstantClip& constants, uint32_t curve);

// Every curve into `output`, stream curves first.
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// True when SampleClip with `memory` writes every curve of the clip, so
// that nothing a sample leaves is read from an earlier one.
bool SamplesEveryCurve(const Clip& clip, const ClipMemory& memory);
// One curve; a stream curve seeks the shared cache.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curve);

// True when nothing sampling, pose reading or value collection does with
// `constant` reads outside its arrays: the dense table holds its frames, the
// curve slots and the binding stay inside the curve count, and the start,
// stop and reference values cover every curve. `reason` says what failed.
bool ValidateClip(const ClipMuscleConstant& constant, const char** reason = nullptr);
}
