/*
 * Times three kinetra jobs against plain hand-written loops: composing local transforms into
 * global ones, copying values through an index map, and human IK followed by the retarget. Each
 * benchmark builds its own setup struct before its timed loop, so allocation and input generation
 * stay out of the figures. The skeleton and IK references work in double precision, while the copy
 * references strip away record and map handling in steps. The IK reference also runs the runtime
 * path once after timing and reports how far the two results lie apart.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/SkeletonPoseOutput.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Tests/Runtime/Animator/kinetra/TestHuman.h"
#include "HumanIKReference.h"

namespace
{
using namespace kinetra;

// Records in one arena, as a loaded avatar or controller keeps them.
struct Arena
{
    // Must stay declared before the allocator, which takes this buffer's address and size as
    // members initialise in order. Resizing it later could move the storage under everything
    // already allocated.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);
    memory::InPlaceAllocator allocator{bytes.data(), bytes.size()};

    template<class T>
    T* Array(size_t count)
    {
        return fixture::NewArray<T>(allocator, count);
    }
};

constexpr uint32_t kNodeCount = 100;

// A branching skeleton: each node's parent a few nodes back.
struct PoseSetup
{
    // Comes first because the member initialisers below already allocate from it.
    Arena arena;
    Skeleton* skeleton = arena.Array<Skeleton>(1);
    SkeletonPose* local = arena.Array<SkeletonPose>(1);
    SkeletonPose* global = arena.Array<SkeletonPose>(1);

    PoseSetup()
    {
        SkeletonNode* nodes = arena.Array<SkeletonNode>(kNodeCount);
        // Parents always have a lower index than their children, which the reference's single
        // forward pass relies on. Nodes 3, 4 and 5 hang from node 2, and nodes 6, 7 and 8 from
        // node 5. Without the i > 3 factor, nodes 1 and 2 would also come out as -1 and become
        // extra roots.
        for (uint32_t i = 0; i < kNodeCount; ++i)
            nodes[i].m_ParentID = i == 0 ? -1 : (int32_t)(i - 1 - i % 3 * (i > 3));
        skeleton->m_NodeCount = kNodeCount;
        skeleton->m_NodeArray.Set(nodes);
        skeleton->m_IDArray.Set(arena.Array<uint32_t>(kNodeCount));
        xform* locals = arena.Array<xform>(kNodeCount);
        for (uint32_t i = 0; i < kNodeCount; ++i)
        {
            // Varies the transforms from node to node: node 50 has k = 0.5, so its x translation
            // is 0.6 and its y scale 1.05.
            const float k = (float)i * 0.01f;
            locals[i].t = {0.1f + k, 0.2f, -0.05f, 0};
            locals[i].q = Normalize(float4{0.1f * k, 0.05f, -0.02f, 1});
            locals[i].s = {1.0f, 1.0f + k * 0.1f, 1.0f, 1};
        }
        local->m_Count = global->m_Count = kNodeCount;
        local->m_X.Set(locals);
        // Global results get their own storage, so the local input stays the same for every
        // iteration.
        global->m_X.Set(arena.Array<xform>(kNodeCount));
    }
};

void BM_SkeletonPoseToGlobal100(benchmark::State& state)
{
    PoseSetup setup;
    for (auto _ : state)
    {
        SkeletonPoseToGlobal(*setup.skeleton, *setup.local, *setup.global);
        // Exposing the pointer and then clobbering memory makes the compiler treat the written
        // pose as read, so it cannot drop the work as unused.
        benchmark::DoNotOptimize(setup.global->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkeletonPoseToGlobal100);

// The same products written out per component in double precision.
struct DoubleXform
{
    double t[3], q[4], s[3];
};

void RotateDouble(const double* q, const double* v, double* out)
{
    // q v conj(q) expanded.
    const double tx = 2 * (q[1] * v[2] - q[2] * v[1]);
    // The t terms are twice the cross product of the quaternion's vector part and v; the result is
    // v + w * t + that vector part crossed with t. This needs a unit quaternion. A quarter turn
    // about z, (0, 0, 0.7071, 0.7071), applied to (1, 0, 0) gives ty = 1.4142 and the result (0,
    // 1, 0).
    const double ty = 2 * (q[2] * v[0] - q[0] * v[2]);
    const double tz = 2 * (q[0] * v[1] - q[1] * v[0]);
    out[0] = v[0] + q[3] * tx + (q[1] * tz - q[2] * ty);
    out[1] = v[1] + q[3] * ty + (q[2] * tx - q[0] * tz);
    out[2] = v[2] + q[3] * tz + (q[0] * ty - q[1] * tx);
}

// Composes child b under parent a. Scales multiply per axis, so shear from a rotated child under a
// non-uniform parent scale is not represented.
void MulDouble(const DoubleXform& a, const DoubleXform& b, DoubleXform& out)
{
    // The parent's scale acts along its own axes, so it has to be applied before the parent's
    // rotation.
    const double scaled[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    double rotated[3];
    RotateDouble(a.q, scaled, rotated);
    for (int i = 0; i < 3; ++i)
        out.t[i] = a.t[i] + rotated[i];
    const double* p = a.q;
    const double* r = b.q;
    double q[4] = {
        p[3] * r[0] + p[0] * r[3] + p[1] * r[2] - p[2] * r[1],
        p[3] * r[1] - p[0] * r[2] + p[1] * r[3] + p[2] * r[0],
        p[3] * r[2] + p[0] * r[1] - p[1] * r[0] + p[2] * r[3],
        p[3] * r[3] - p[0] * r[0] - p[1] * r[1] - p[2] * r[2],
    };
    // Renormalising at each node keeps rounding error from building up along the parent chain,
    // which would break the unit length RotateDouble needs.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i)
        out.q[i] = q[i] / length;
    for (int i = 0; i < 3; ++i)
        out.s[i] = a.s[i] * b.s[i];
}

void BM_SkeletonPoseToGlobal100ReferenceScalarDouble(benchmark::State& state)
{
    PoseSetup setup;
    std::vector<DoubleXform> local(kNodeCount), global(kNodeCount);
    // Widening to double happens here, outside the timed loop, so only the products are measured.
    for (uint32_t i = 0; i < kNodeCount; ++i)
    {
        const xform& x = (*setup.local)[i];
        local[i] = DoubleXform{{x.t.x, x.t.y, x.t.z}, {x.q.x, x.q.y, x.q.z, x.q.w}, {x.s.x, x.s.y, x.s.z}};
    }
    const SkeletonNode* nodes = setup.skeleton->Nodes();
    for (auto _ : state)
    {
        // The root's parent is -1, so it is copied directly and the loop starts at 1; otherwise
        // global would be indexed with -1.
        global[0] = local[0];
        // Index order suffices because a parent's global transform is finished before any child
        // reads it.
        for (uint32_t i = 1; i < kNodeCount; ++i)
            MulDouble(global[nodes[i].m_ParentID], local[i], global[i]);
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkeletonPoseToGlobal100ReferenceScalarDouble);

// 200 floats and 100 positions, the destination laid out in reverse order.
struct CopySetup
{
    Arena arena;
    ValueArrayConstant* source;
    ValueArrayConstant* destination;
    ValueArray* from;
    ValueArray* to;
    // One entry per destination record, holding the index of the source record with the same ID.
    std::vector<int32_t> map;

    CopySetup()
    {
        std::vector<ValueConstant> records;
        // Float IDs run from 0 to 199 and position IDs from 1000 to 1099, so no ID is shared. The
        // last field is a slot within the type's own value array, which is why it restarts at 0
        // for positions.
        for (uint32_t i = 0; i < 200; ++i)
            records.push_back({i, 0, kFloatType, i});
        for (uint32_t i = 0; i < 100; ++i)
            records.push_back({1000 + i, 0, kPositionType, i});
        source = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), arena.allocator);
        std::vector<ValueConstant> reversed(records.rbegin(), records.rend());
        destination = CopyValueArrayConstant(reversed.data(), (uint32_t)reversed.size(), arena.allocator);
        from = AllocateValueArray(source, arena.allocator);
        to = AllocateValueArray(destination, arena.allocator);
        // Destination record 0 has ID 1099, which was pushed last as record 299, so the map runs
        // against the source order.
        for (uint32_t i = 0; i < reversed.size(); ++i)
            map.push_back(LookupValueIndex(source, reversed[i].m_ID));
    }
};

void BM_CopyValuesByDestinationMap300(benchmark::State& state)
{
    CopySetup setup;
    for (auto _ : state)
    {
        CopyValuesByDestinationMap(*setup.source, *setup.from, *setup.destination, *setup.to, setup.map.data());
        benchmark::DoNotOptimize(setup.to->m_FloatValues.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyValuesByDestinationMap300);

// The same element copies from the same records and map: per destination
// record, its mapped source record, the type test and one element copied.
void BM_CopyValuesByDestinationMap300ReferencePlainLoop(benchmark::State& state)
{
    CopySetup setup;
    const ValueConstant* destinationRecords = setup.destination->m_ValueArray.begin();
    const ValueConstant* sourceRecords = setup.source->m_ValueArray.begin();
    const uint32_t count = setup.destination->m_ValueArray.size();
    const int32_t* map = setup.map.data();
    const float* sourceFloats = setup.from->m_FloatValues.Get();
    float* destinationFloats = setup.to->m_FloatValues.Get();
    const float4* sourcePositions = setup.from->m_PositionValues.Get();
    float4* destinationPositions = setup.to->m_PositionValues.Get();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t mapped = map[i];
            // -1 marks a destination record with no source; its value is left as it was.
            if (mapped == -1)
                continue;
            const ValueConstant& to = destinationRecords[i];
            const ValueConstant& from = sourceRecords[mapped];
            // Slots count within one type's array, so mixing types could overrun: float slot 150
            // does not exist among 100 positions.
            if (from.m_Type != to.m_Type)
                continue;
            if (to.m_Type == kFloatType)
                destinationFloats[to.m_Index] = sourceFloats[from.m_Index];
            else if (to.m_Type == kPositionType)
                destinationPositions[to.m_Index] = sourcePositions[from.m_Index];
        }
        benchmark::DoNotOptimize(destinationFloats);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyValuesByDestinationMap300ReferencePlainLoop);

// The element copies alone, from slot pairs worked out before timing: no
// record or map is read, so this is the floor under both rows above.
void BM_CopyValuesByDestinationMap300ReferencePairs(benchmark::State& state)
{
    CopySetup setup;
    std::vector<std::pair<uint32_t, uint32_t>> floats, positions;
    for (uint32_t i = 0; i < setup.destination->m_ValueArray.size(); ++i)
    {
        const ValueConstant& to = setup.destination->m_ValueArray[i];
        // No -1 test is needed here because both sides are built from the same records, so each ID
        // has a match.
        const ValueConstant& from = setup.source->m_ValueArray[setup.map[i]];
        (to.m_Type == kFloatType ? floats : positions).push_back({from.m_Index, to.m_Index});
    }
    const float* sourceFloats = setup.from->m_FloatValues.Get();
    float* destinationFloats = setup.to->m_FloatValues.Get();
    const float4* sourcePositions = setup.from->m_PositionValues.Get();
    float4* destinationPositions = setup.to->m_PositionValues.Get();
    for (auto _ : state)
    {
        // Pairs are stored source slot first, matching the from and to bindings.
        for (const auto& [from, to] : floats)
            destinationFloats[to] = sourceFloats[from];
        for (const auto& [from, to] : positions)
            destinationPositions[to] = sourcePositions[from];
        benchmark::DoNotOptimize(destinationFloats);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyValuesByDestinationMap300ReferencePairs);

// One humanoid with bent limbs, all four goals, the look-at and the hints at
// weight 1; the stage clears the weights, so each run starts from copies.
struct HumanoidSetup
{
    // Declared first because the workspace, output and memory below are created from its avatar
    // and allocator.
    fixture::TestHuman human;
    AvatarWorkspace* workspace = CreateAvatarWorkspace(human.Avatar(), 1, 0, human.Allocator());
    AvatarOutput* output = CreateAvatarOutput(human.Avatar(), human.Allocator());
    AvatarMemory* memory = CreateAvatarMemory(human.Avatar(), human.Allocator());
    AvatarInput input;
    std::vector<xform> startLocal;
    HumanPose startPose;

    HumanoidSetup()
    {
        using namespace HumanNames;
        // A reference to the output's own pose, so the bending below edits it in place.
        SkeletonPose& local = *output->m_HumanSkeletonLocalPose;
        CopySkeletonPose(human.DefaultPose(), local);
        const int bent[] = {kLeftLowerArm, kRightLowerArm, kLeftLowerLeg, kRightLowerLeg, kSpine, kHead};
        for (int bone : bent)
            MusclesToLocalRotation(human.HumanSkeleton(), local, float4{0.1f, 0.05f, 0.5f, 0}, human.NodeOf(bone));
        // Global positions are needed only to place the goals relative to the bent limbs.
        SkeletonPose* global = fixture::MakePose(human.Allocator(), local.m_Count);
        SkeletonPoseToGlobal(human.HumanSkeleton(), local, *global);
        ResetHumanPose(startPose);
        startPose.m_LookAtPosition = {0.4f, 1.9f, 1.2f, 0};
        startPose.m_LookAtWeight = {1, 1, 1, 1};
        const float4 offsets[4] = {{0.05f, 0.08f, 0.06f, 0}, {-0.05f, 0.06f, 0.08f, 0}, {0.05f, -0.08f, 0.06f, 0}, {-0.06f, -0.05f, 0.08f, 0}};
        const int ends[4] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
        // The arrays ends, tops and offsets share the index g with the goal array, so their orders
        // must stay in step.
        const int tops[4] = {kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm};
        for (int g = 0; g < 4; ++g)
        {
            HumanGoal& goal = startPose.m_GoalArray[g];
            const float4 top = (*global)[human.NodeOf(tops[g])].t;
            // Puts the goal 80% of the way from the limb's top joint to its shifted end. With the
            // top at height 1.0, the end at 0.1 and an offset of 0.08, the goal's height is 1.0 +
            // (0.18 - 1.0) * 0.8 = 0.344.
            goal.m_X.t = top + ((*global)[human.NodeOf(ends[g])].t + offsets[g] - top) * 0.8f;
            goal.m_X.q = Normalize(float4{0.3f - 0.1f * (float)g, 0.2f, -0.4f, 1});
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1;
            goal.m_HintT = goal.m_X.t + float4{0, 0, 0.3f, 0};
        }
        // Taken after the bending, so each run restarts from the bent pose rather than the default
        // one.
        startLocal.assign(local.m_X.Get(), local.m_X.Get() + local.m_Count);
        memory->m_AvatarX.t = {1, 0, 2, 0};
        memory->m_AvatarX.q = Normalize(float4{0, 0.3f, 0, 1});
    }
    void Run()
    {
        // Restoring the pose and goals is part of the timed work; the reference's Run does the
        // same, which keeps the two rows comparable.
        std::copy(startLocal.begin(), startLocal.end(), output->m_HumanSkeletonLocalPose->m_X.Get());
        *workspace->m_HumanPoseB = startPose;
        SolveHumanIKStage(human.Avatar(), input, *workspace, *memory, *output, false);
        RetargetToAvatarSkeleton(human.Avatar(), input, *workspace, *memory, *output);
    }
};

void BM_HumanIKStageAndRetarget(benchmark::State& state)
{
    HumanoidSetup setup;
    for (auto _ : state)
    {
        setup.Run();
        benchmark::DoNotOptimize(setup.workspace->m_BodySkeletonPose->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanIKStageAndRetarget);

void BM_HumanIKStageAndRetargetReferenceScalarDouble(benchmark::State& state)
{
    HumanoidSetup setup;
    // Built before the first setup.Run, while the output still holds the bent starting pose that
    // the reference copies.
    humanik_reference::Rig rig(setup.human.Avatar(), *setup.output->m_HumanSkeletonLocalPose, setup.startPose, setup.memory->m_AvatarX);
    for (auto _ : state)
    {
        rig.Run();
        benchmark::DoNotOptimize(rig.Body().data());
        benchmark::ClobberMemory();
    }
    // How far the runtime's approximations land from the exact formulas.
    setup.Run();
    double difference = 0;
    const SkeletonPose& body = *setup.workspace->m_BodySkeletonPose;
    for (uint32_t i = 0; i < body.m_Count; ++i)
    {
        const humanik_reference::X& x = rig.Body()[i];
        // q and -q are the same rotation, so a negative dot product flips the sign before
        // comparing. For w = 1 against w = -1 the difference is then 0 instead of 2.
        const double sign = x.q.x * body[i].q.x + x.q.y * body[i].q.y + x.q.z * body[i].q.z + x.q.w * body[i].q.w < 0 ? -1 : 1;
        difference = std::max({difference, std::fabs(x.t.x - body[i].t.x), std::fabs(x.t.y - body[i].t.y), std::fabs(x.t.z - body[i].t.z),
            std::fabs(sign * x.q.x - body[i].q.x), std::fabs(sign * x.q.y - body[i].q.y), std::fabs(sign * x.q.z - body[i].q.z),
            std::fabs(sign * x.q.w - body[i].q.w)});
    }
    // The largest absolute gap in any translation or quaternion component over all body nodes;
    // scale is not compared.
    state.counters["max_difference"] = difference;
}
BENCHMARK(BM_HumanIKStageAndRetargetReferenceScalarDouble);
}
