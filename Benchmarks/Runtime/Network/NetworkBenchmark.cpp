/*
 * Times writing transform states through ScriptBitStream with delta states set, and copying the
 * same structs with memcpy as the yardstick. Both loops keep a pass counter that moves half of the
 * states on each pass. The delta loop also carries bytes between passes: the buffer given to the
 * writer as next in one pass is handed back as the previous state in the following one.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/ScriptBitStream.h"

// Delta-compressed writes of 1,000 transform states (two vectors and a
// rotation, 40 bytes each) through the script bit stream, every other state
// moved since the last pass, against memcpy of the same 40 bytes each.

namespace
{
constexpr int kStates = 1000;
constexpr size_t kStateBytes = 40;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};
// 12 + 16 + 12 bytes with no padding. The memcpy loop copies whole structs at this stride, so a
// padded layout would cut off the end of each.
static_assert(sizeof(TransformState) == kStateBytes, "two vectors and a rotation");

std::vector<TransformState> MakeStates()
{
    std::vector<TransformState> states(kStates);
    for (int i = 0; i < kStates; ++i)
        states[i] = {Vector3f(float(i), 1.0f, -float(i)), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    return states;
}

void BM_DeltaWriteTransformStates1000(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    // Empty at first, so in pass 0 the writer gets a previous state of length zero.
    std::vector<std::vector<unsigned char>> previous(kStates);
    RakNet::BitStream stream;
    int pass = 0;
    for (auto _ : state)
    {
        // Without the reset the stream would grow from pass to pass.
        stream.Reset();
        for (int i = 0; i < kStates; ++i)
        {
            // Pass 0 moves states 0, 2, 4 and so on, pass 1 moves 1, 3, 5.
            if ((i + pass) % 2 == 0)
                states[i].position.x += 0.5f;
            std::vector<unsigned char> next;
            next.reserve(kStateBytes);
            ScriptBitStream writer(stream, false);
            writer.SetDeltaStates(previous[i].data(), static_cast<int>(previous[i].size()), &next);
            writer.SerializeVector3(states[i].position, 0.00001f);
            writer.SerializeQuaternion(states[i].rotation, 0.0001f);
            writer.SerializeVector3(states[i].scale, 0.00001f);
            // Comes after the last Serialize call, since the writer was given pointers to both
            // buffers.
            previous[i].swap(next);
        }
        benchmark::DoNotOptimize(stream.GetData());
        ++pass;
    }
}
BENCHMARK(BM_DeltaWriteTransformStates1000);

void BM_DeltaWriteTransformStates1000ReferenceMemcpy(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    std::vector<unsigned char> out(kStates * kStateBytes);
    int pass = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kStates; ++i)
        {
            if ((i + pass) % 2 == 0)
                states[i].position.x += 0.5f;
            std::memcpy(out.data() + i * kStateBytes, &states[i], kStateBytes);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ++pass;
    }
}
BENCHMARK(BM_DeltaWriteTransformStates1000ReferenceMemcpy);
} // namespace
