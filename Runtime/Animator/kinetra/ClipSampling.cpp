/*
 * Samples a clip's curves at a time, either all into one buffer or one by one. Curve indices run
 * through three stores in order: streamed cubic keys, then dense evenly spaced frames, then
 * constants, and both SampleClip and SampleClipCurve rely on that layout. Streamed keys are
 * decoded forwards into a per-curve cache, so a ClipMemory carries a cursor from call to call and
 * must have been created for the clip it is used with. ValidateClip checks the sizes and indices
 * that the samplers take for granted, so it belongs before any sampling.
 */
#include "Runtime/Animator/kinetra/ClipSampling.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace kinetra
{
namespace
{
// A frame's head: its time and its key count; each key is five words.
constexpr size_t kFrameHeadWords = 2;
// The first word names the curve, the other four are the coefficients of its cubic.
constexpr size_t kKeyWords = 5;

// Reinterprets the bits through memcpy, since reading the word through a float pointer would break
// the aliasing rules.
inline float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// A cubic in the time since the key, by Horner's rule. With a = b = 0, c = 2, d = 1 and a key at
// 1.0, time 1.5 gives 2 * 0.5 + 1 = 2.
inline float EvaluateKey(const StreamedKeyCache& key, float time)
{
    const float u = time - key.time;
    return ((key.a * u + key.b) * u + key.c) * u + key.d;
}

// Stores the frame's keys into the cache; keys naming a curve the stream
// does not have are counted, not stored.
int32_t ReadFrameKeys(const uint32_t* keys, int32_t keyCount, float frameTime, StreamedClipMemory& memory)
{
    int32_t skipped = 0;
    for (int32_t k = 0; k < keyCount; ++k, keys += kKeyWords)
    {
        const uint32_t curve = keys[0];
        // Guards the write into the cache, which has exactly curveCount entries. The caller has
        // already made sure that keyCount keys lie within the data.
        if (curve >= (uint32_t)memory.curveCount)
        {
            ++skipped;
            continue;
        }
        memory.cache[curve] = StreamedKeyCache{frameTime, WordAsFloat(keys[1]), WordAsFloat(keys[2]), WordAsFloat(keys[3]), WordAsFloat(keys[4])};
    }
    return skipped;
}

// How many words a clip binding value spans in the clip's curves.
uint32_t BindingValueWidth(const ValueConstant& value)
{
    if (value.m_TypeID == ValueTypeIDFromIndex(kQuaternionXValueIndex))
        return 4;
    if (value.m_TypeID == ValueTypeIDFromIndex(kPositionXValueIndex) || value.m_TypeID == ValueTypeIDFromIndex(kScaleXValueIndex))
        return 3;
    return 1;
}

// False, with no cache, when the allocator refuses.
bool InitStreamedClipMemory(StreamedClipMemory& memory, uint32_t curveCount, memory::Allocator& allocator)
{
    memory.curveCount = (int32_t)curveCount;
    // Minus infinity lies before any finite time, so the first seek reads from the front without a
    // rewind.
    memory.cachedTime = -std::numeric_limits<float>::infinity();
    if (curveCount == 0)
        return true;
    // Alignment 4 is enough, because SampleStreamedClip gathers the fields one by one instead of
    // loading whole vectors from the cache.
    memory.cache = static_cast<StreamedKeyCache*>(allocator.Allocate(sizeof(StreamedKeyCache) * curveCount, 4));
    if (memory.cache == nullptr)
        return false;
    // With all coefficients zero, a curve that has not met a key yet evaluates to 0.
    std::memset(memory.cache, 0, sizeof(StreamedKeyCache) * curveCount);
    return true;
}

// Hands over the pointer itself, so the text must outlive the call; the callers here pass string
// literals. The reason is optional.
bool Refuse(const char** reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

// The binding holds one entry per curve, and a wide value takes up as many entries as it has
// words. A position, a quaternion and a single float need 3 + 4 + 1 = 8 entries, visited at 0, 3
// and 7.
bool BindingFitsCurves(const ValueArrayConstant& binding, uint32_t curveCount)
{
    const uint32_t count = binding.m_ValueArray.size();
    if (count != curveCount)
        return false;
    for (uint32_t i = 0; i < count;)
    {
        const uint32_t width = BindingValueWidth(binding.m_ValueArray[i]);
        // Compared with what is left, not by adding to i, so the check cannot overflow; it refuses
        // a wide value cut off by the end of the array.
        if (width > count - i)
            return false;
        i += width;
    }
    return true;
}
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.GetCurveCount();
}

// Accepts a constant without a clip, which counts as having no curves.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip == nullptr ? 0 : clip->GetCurveCount();
}

StreamedClipMemory* CreateStreamedClipMemory(uint32_t curveCount, memory::Allocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(StreamedClipMemory), alignof(StreamedClipMemory));
    if (storage == nullptr)
        return nullptr;
    StreamedClipMemory* memory = new (storage) StreamedClipMemory();
    if (!InitStreamedClipMemory(*memory, curveCount, allocator))
    {
        // Only the head needs freeing here, as initialisation fails solely when the cache was not
        // allocated.
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}

void DestroyStreamedClipMemory(StreamedClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The cache goes before the head that points to it. The allocator must be the one that made
    // both.
    if (memory->cache != nullptr)
        allocator.Deallocate(memory->cache);
    allocator.Deallocate(memory);
}

bool InitClipMemory(ClipMemory& memory, const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    // Overwrites the old contents without freeing them, so a memory that already owns a stream
    // must go through FreeClipMemory first.
    memory = ClipMemory();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        memory.streamed = CreateStreamedClipMemory(streamed, allocator);
        if (memory.streamed == nullptr)
            return false;
    }
    // Whatever the streamed and dense curves leave over is constant: 10 curves with 4 streamed and
    // 3 dense leave 3. Signed 64-bit arithmetic lets a count that is too small go negative, to be
    // raised to 0 below, where unsigned values would wrap.
    const int64_t constants = (int64_t)curveCount - streamed - clip.m_DenseClip.m_CurveCount;
    memory.constantCount = (int32_t)std::max<int64_t>(0, constants);
    return true;
}

void FreeClipMemory(ClipMemory& memory, memory::Allocator& allocator)
{
    DestroyStreamedClipMemory(memory.streamed, allocator);
    // Drops the freed pointer along with the counts, so the memory can be initialised again.
    memory = ClipMemory();
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
    if (storage == nullptr)
        return nullptr;
    ClipMemory* memory = new (storage) ClipMemory();
    if (!InitClipMemory(*memory, clip, curveCount, allocator))
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    FreeClipMemory(*memory, allocator);
    allocator.Deallocate(memory);
}

// Returns either a complete buffer or null, releasing the head when the values cannot be
// allocated. A count of 0 allocates no values.
ClipOutput* CreateFloatBuffer(uint32_t count, memory::Allocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
    if (storage == nullptr)
        return nullptr;
    ClipOutput* output = new (storage) ClipOutput();
    if (count != 0)
    {
        output->values = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 16));
        if (output->values == nullptr)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        // Entries that a sampler leaves unwritten read as 0 until something else is stored there.
        std::memset(output->values, 0, sizeof(float) * count);
    }
    return output;
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    return CreateFloatBuffer(clip.GetCurveCount(), allocator);
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->values != nullptr)
        allocator.Deallocate(output->values);
    allocator.Deallocate(output);
}

// Brings the cache to the last key at or before the time for each curve met on the way. The cursor
// stays on the first frame not yet reached, so playing forwards decodes each frame once, and
// repeated reads at one time cost a comparison.
void SeekStreamedClip(const StreamedClip& stream, StreamedClipMemory& memory, float time)
{
    if (time == memory.cachedTime)
        return;
    // Frames can only be read forwards, so an earlier time starts again from the front and replays
    // the keys up to it.
    if (time < memory.cachedTime)
    {
        memory.cachedTime = -std::numeric_limits<float>::infinity();
        memory.readOffset = 0;
    }
    const uint32_t* words = stream.data.begin();
    const size_t wordCount = stream.data.size();
    size_t at = (size_t)memory.readOffset / sizeof(uint32_t);
    int32_t skipped = 0;
    while (at < wordCount)
    {
        const float frameTime = WordAsFloat(words[at]);
        // Written as a negated comparison so that a NaN frame time also stops the loop. The second
        // test makes sure the key count can be read.
        if (!(frameTime <= time) || wordCount - at < kFrameHeadWords)
            break;
        // A frame whose keys run past the data ends the stream here.
        const int32_t keyCount = (int32_t)words[at + 1];
        const size_t room = wordCount - at - kFrameHeadWords;
        // Dividing the room avoids an overflow from multiplying the count: 12 words left hold 2
        // keys, so a count of 3 ends the stream.
        if (keyCount < 0 || room / kKeyWords < (size_t)keyCount)
            break;
        skipped += ReadFrameKeys(words + at + kFrameHeadWords, keyCount, frameTime, memory);
        at += kFrameHeadWords + kKeyWords * (size_t)keyCount;
    }
    // The offset is kept in bytes, while the loop counts words: one frame with 2 keys is 12 words,
    // or 48 bytes.
    memory.readOffset = (int32_t)(at * sizeof(uint32_t));
    memory.cachedTime = time;
    if (skipped == 0)
        return;
    // Logged only for the first seek that skips keys, as a replay after a rewind would meet the
    // same keys again.
    if (memory.skippedKeyCount == 0)
        LogError(FormatString("A clip's key stream names curves beyond its %d stream curves; %d keys were skipped.", memory.curveCount, skipped));
    memory.skippedKeyCount += skipped;
}

void SampleStreamedClip(const StreamedClip& stream, StreamedClipMemory& memory, float time, float* out)
{
    SeekStreamedClip(stream, memory, time);
    const StreamedKeyCache* cache = memory.cache;
    const int32_t count = memory.curveCount;
    const __m128 t = _mm_set1_ps(time);
    int32_t i = 0;
    // Evaluates four curves at a time with the same Horner steps as EvaluateKey; the scalar loop
    // below takes the rest, so 10 curves make two groups and 2 singles. The unaligned store puts
    // no demand on `out`.
    for (; i + 4 <= count; i += 4)
    {
        const StreamedKeyCache* k = cache + i;
        const __m128 u = _mm_sub_ps(t, _mm_setr_ps(k[0].time, k[1].time, k[2].time, k[3].time));
        __m128 v = _mm_setr_ps(k[0].a, k[1].a, k[2].a, k[3].a);
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_setr_ps(k[0].b, k[1].b, k[2].b, k[3].b));
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_setr_ps(k[0].c, k[1].c, k[2].c, k[3].c));
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_setr_ps(k[0].d, k[1].d, k[2].d, k[3].d));
        _mm_storeu_ps(out + i, v);
    }
    for (; i < count; ++i)
        out[i] = EvaluateKey(cache[i], time);
}

float SampleStreamedCurve(const StreamedClip& stream, StreamedClipMemory& memory, float time, uint32_t curve)
{
    // Uses the same cursor as whole-clip sampling, so reading several curves at one time decodes
    // the keys once.
    SeekStreamedClip(stream, memory, time);
    return curve < (uint32_t)memory.curveCount ? EvaluateKey(memory.cache[curve], time) : 0.0f;
}

// Finds the two rows of samples around a time and the fraction between them. At 30 samples a
// second from a begin time of 0, time 0.05 is position 1.5: rows 1 and 2, fraction 0.5. Without
// frames or samples `lo` stays null, which callers must test.
[[gnu::hot]]
DenseFrames LocateDenseFrames(const DenseClip& dense, float time)
{
    DenseFrames frames;
    const float* samples = dense.m_SampleArray.begin();
    if (dense.m_FrameCount <= 0 || samples == nullptr)
        return frames;
    const float p = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole = -1.0f;
    // A NaN position (a NaN time, begin time or rate) holds the first frame.
    frames.fraction = std::isnan(p) ? 0.0f : std::modf(p, &whole);
    // Limited before the conversion so a far time still picks an end.
    const int32_t last = dense.m_FrameCount - 1;
    // With 4 frames, position 9.5 is limited to 4 and both rows become 3, so the last frame holds
    // whatever the fraction. A NaN position leaves `whole` at -1, which makes both rows 0.
    const int32_t i = (int32_t)std::min(std::max(whole, -1.0f), (float)dense.m_FrameCount);
    const int32_t lo = std::min(std::max(i, 0), last);
    const int32_t hi = std::min(std::max(i + 1, 0), last);
    // Each row holds one sample per dense curve; the product is taken in size_t so that a large
    // clip does not overflow 32 bits.
    frames.lo = samples + (size_t)lo * dense.m_CurveCount;
    frames.hi = samples + (size_t)hi * dense.m_CurveCount;
    return frames;
}

[[gnu::hot]]
void SampleDenseClip(const DenseClip& dense, float time, float* out)
{
    const DenseFrames frames = LocateDenseFrames(dense, time);
    if (frames.lo == nullptr)
    {
        // Writes zeros so that the buffer does not keep values from an earlier evaluation.
        std::fill(out, out + dense.m_CurveCount, 0.0f);
        return;
    }
    for (uint32_t j = 0; j < dense.m_CurveCount; ++j)
        out[j] = frames.lo[j] + (frames.hi[j] - frames.lo[j]) * frames.fraction;
}

float SampleDenseCurve(const DenseClip& dense, float time, uint32_t curve)
{
    const DenseFrames frames = LocateDenseFrames(dense, time);
    if (frames.lo == nullptr || curve >= dense.m_CurveCount)
        return 0.0f;
    return frames.lo[curve] + (frames.hi[curve] - frames.lo[curve]) * frames.fraction;
}

// Copies no more than the clip stores; entries of `out` beyond that keep their contents.
void SampleConstantClip(const ConstantClip& constants, uint32_t count, float* out)
{
    const uint32_t copied = std::min(count, constants.data.size());
    // An empty array may have a null begin, which memcpy must not be given even for zero bytes.
    if (copied != 0)
        std::memcpy(out, constants.data.begin(), sizeof(float) * copied);
}

float GetConstantCurve(const ConstantClip& constants, uint32_t curve)
{
    return curve < constants.data.size() ? constants.data[curve] : 0.0f;
}

// With 4 streamed, 3 dense and 3 constant curves the stores fill entries 0 to 3, 4 to 6 and 7 to
// 9. The offsets come from the clip but the streamed and constant counts from the memory, so the
// two must match, and the output must have room for all of them. Without a stream memory the
// streamed entries are left as they were.
[[gnu::hot]]
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    const uint32_t s = clip.m_StreamedClip.curveCount;
    const uint32_t d = clip.m_DenseClip.m_CurveCount;
    if (s != 0 && memory.streamed != nullptr)
        SampleStreamedClip(clip.m_StreamedClip, *memory.streamed, time, output.values);
    if (d != 0)
        SampleDenseClip(clip.m_DenseClip, time, output.values + s);
    if (memory.constantCount > 0)
        SampleConstantClip(clip.m_ConstantClip, (uint32_t)memory.constantCount, output.values + s + d);
}

// Tells whether the ranges SampleClip covers add up to the clip's full curve count, and whether
// the stream memory was made for the same number of streamed curves.
bool SamplesEveryCurve(const Clip& clip, const ClipMemory& memory)
{
    const uint32_t s = clip.m_StreamedClip.curveCount;
    const uint32_t d = clip.m_DenseClip.m_CurveCount;
    const uint64_t written = (uint64_t)s + d + (uint64_t)std::max<int32_t>(memory.constantCount, 0);
    return (s == 0 || (memory.streamed != nullptr && memory.streamed->curveCount == (int32_t)s)) && written == clip.GetCurveCount();
}

float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curve)
{
    const uint32_t s = clip.m_StreamedClip.curveCount;
    const uint32_t d = clip.m_DenseClip.m_CurveCount;
    if (curve < s)
        return memory.streamed != nullptr ? SampleStreamedCurve(clip.m_StreamedClip, *memory.streamed, time, curve) : 0.0f;
    // The curve is at least s here, so the unsigned subtraction cannot wrap. With 4 streamed and 3
    // dense curves, curve 8 ends up as constant 1.
    if (curve - s < d)
        return SampleDenseCurve(clip.m_DenseClip, time, curve - s);
    return GetConstantCurve(clip.m_ConstantClip, curve - s - d);
}

// Runs from the clip pointer outwards, each check relying on those before it, and stops at the
// first failure; on success the reason is left unset. The streamed keys are not examined here,
// since SeekStreamedClip bounds them as it reads.
bool ValidateClip(const ClipMuscleConstant& constant, const char** reason)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return Refuse(reason, "it has no curve data");
    const DenseClip& dense = clip->m_DenseClip;
    // LocateDenseFrames builds row pointers from the frame count alone, so the samples must cover
    // each row: 3 frames of 4 curves need 12. The negative test comes first because the cast would
    // turn such a count into a huge one.
    if (dense.m_FrameCount < 0 || (uint64_t)dense.m_FrameCount * dense.m_CurveCount > dense.m_SampleArray.size())
        return Refuse(reason, "its dense sample array is shorter than its frames");
    const uint64_t curveCount = (uint64_t)clip->m_StreamedClip.curveCount + dense.m_CurveCount + clip->m_ConstantClip.data.size();
    if (curveCount > (uint64_t)INT32_MAX)
        return Refuse(reason, "it has more curves than an index can name");
    for (int32_t index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && (uint64_t)index >= curveCount))
            return Refuse(reason, "a human curve slot names a curve the clip does not have");
    // The limit checked above makes this narrowing lossless.
    const uint32_t count = (uint32_t)curveCount;
    if (const ValueArrayConstant* binding = clip->m_Binding.Get())
        if (!BindingFitsCurves(*binding, count))
            return Refuse(reason, "its curve binding does not match its curve count");
    // No values at all is accepted, as DeltaPlacement handles an empty array, but a partial set is
    // not: 10 curves with 9 deltas are refused.
    if (constant.m_ValueArrayDelta.size() != 0 && constant.m_ValueArrayDelta.size() < count)
        return Refuse(reason, "its start and stop values do not cover its curves");
    if (constant.m_ValueArrayReferencePose.size() != 0 && constant.m_ValueArrayReferencePose.size() < count)
        return Refuse(reason, "its reference pose does not cover its curves");
    return true;
}
}
