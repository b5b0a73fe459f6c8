#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"

// A runtime clip built in code for the clip tests: the constant and its
// curve data live in one chained allocator, so the offsets between them fit
// in 32 bits. Stream frames are written as the stored words.
namespace kinetra
{
namespace fixture
{
// One curve slot of `m_IndexArray` animated linearly over the clip.
struct LinearSlot
{
    int slot;
    float start;
    float stop;
};

struct TestKey
{
    int32_t curve;
    float a, b, c, d;
};

class TestClip
{
public:
    // `blockSize` large enough for all the curve data keeps it in one block.
    explicit TestClip(size_t blockSize = 1 << 16) : m_Allocator(blockSize)
    {
        m_Constant = new (m_Allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        m_Clip = new (m_Allocator.Allocate(sizeof(Clip), 16)) Clip();
        m_Constant->m_Clip.Set(m_Clip);
    }
    TestClip(const TestClip&) = delete;
    TestClip& operator=(const TestClip&) = delete;

    ClipMuscleConstant& Constant() { return *m_Constant; }
    Clip& GetClip() { return *m_Clip; }
    memory::Allocator& Allocator() { return m_Allocator; }

    // One frame of the key stream: time, key count, then the keys.
    static void AddFrame(std::vector<uint32_t>& words, float time, const std::vector<TestKey>& keys)
    {
        words.push_back(Word(time));
        words.push_back((uint32_t)keys.size());
        for (const TestKey& key : keys)
        {
            words.push_back((uint32_t)key.curve);
            for (float f : {key.a, key.b, key.c, key.d})
                words.push_back(Word(f));
        }
    }
    // The frame that ends a stream, after every sampled time.
    static void AddEndFrame(std::vector<uint32_t>& words)
    {
        words.push_back(Word(1e30f));
        words.push_back(0);
    }
    static uint32_t Word(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, sizeof(w));
        return w;
    }

    void SetStream(const std::vector<uint32_t>& words, uint32_t curveCount)
    {
        m_Clip->m_StreamedClip.data.Assign(words.data(), (uint32_t)words.size(), &m_Allocator);
        m_Clip->m_StreamedClip.curveCount = curveCount;
    }
    void SetDense(int32_t frames, uint32_t curves, float rate, float begin, const std::vector<float>& samples)
    {
        DenseClip& dense = m_Clip->m_DenseClip;
        dense.m_FrameCount = frames;
        dense.m_CurveCount = curves;
        dense.m_SampleRate = rate;
        dense.m_BeginTime = begin;
        dense.m_SampleArray.Assign(samples.data(), (uint32_t)samples.size(), &m_Allocator);
    }
    void SetConstants(const std::vector<float>& values)
    {
        m_Clip->m_ConstantClip.data.Assign(values.data(), (uint32_t)values.size(), &m_Allocator);
    }
    void SetDeltas(const std::vector<ValueDelta>& deltas)
    {
        m_Constant->m_ValueArrayDelta.Assign(deltas.data(), (uint32_t)deltas.size(), &m_Allocator);
    }
    void SetReferencePose(const std::vector<float>& values)
    {
        m_Constant->m_ValueArrayReferencePose.Assign(values.data(), (uint32_t)values.size(), &m_Allocator);
    }
    // A one-second clip of two dense frames, one curve per slot, with the
    // slots' start and stop values.
    void SetLinearSlots(const std::vector<LinearSlot>& slots, bool loop)
    {
        std::vector<float> samples(2 * slots.size());
        std::vector<ValueDelta> deltas;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            samples[i] = slots[i].start;
            samples[slots.size() + i] = slots[i].stop;
            deltas.push_back({slots[i].start, slots[i].stop});
            m_Constant->m_IndexArray[slots[i].slot] = (int32_t)i;
        }
        SetDense(2, (uint32_t)slots.size(), 1.0f, 0.0f, samples);
        SetDeltas(deltas);
        m_Constant->m_StartTime = 0.0f;
        m_Constant->m_StopTime = 1.0f;
        m_Constant->m_LoopTime = loop;
        m_Constant->m_KeepOriginalPositionY = false;
    }
    // A binding of `records` (one per curve) as the clip's value constant.
    void SetBinding(const std::vector<ValueConstant>& records)
    {
        ValueArrayConstant* binding = new (m_Allocator.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
        binding->m_ValueArray.Assign(records.data(), (uint32_t)records.size(), &m_Allocator);
        m_Clip->m_Binding.Set(binding);
    }

private:
    memory::ChainedAllocator m_Allocator;
    ClipMuscleConstant* m_Constant;
    Clip* m_Clip;
};
}
}
