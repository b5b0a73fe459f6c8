/*
 * Turns described position, rotation, scale and muscle curves into the clip data the animator
 * samples. Each described curve is split into scalar curves under one binding; bindings that
 * change become cubic keys gathered by time, the others single values. One numbering ties the
 * results together: streamed groups first, then constant ones, counted by scalar curve. The value
 * records, start and stop values and human curve slots all follow it, so a change of order in one
 * must be made in all. CompileMuscleClip runs the steps and fills the clip's arena, setting times
 * and slots before the human placements that read them.
 */
#include "Tools/PlayerDataBuilder/MuscleClipCompiler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
struct ScalarKey
{
    float time;
    float value;
    // Transform keys give only a time and a value, so their slopes stay zero and their segments
    // ease in and out flat; muscle keys fill both in.
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

// One binding and the scalar curves it spans.
struct CurveGroup
{
    GenericBinding binding;
    std::vector<std::vector<ScalarKey>> curves;
    // Starts true and is cleared by the first key that differs; it puts the whole group, not
    // single curves, into the streamed or the constant part.
    bool constant = true;
    // The human curve a muscle binding animates, -1 for transforms.
    int humanCurve = -1;
};

// The humanoid muscle binding's class and custom type, as the animator's
// binding set recognises them.
constexpr uint16_t kAnimatorClassID = 95;
constexpr uint8_t kHumanoidMuscleCustomType = 8;

uint32_t PathHash(const std::string& path)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), path.data(), path.size()));
}

// Copies the float's bits unchanged, so 1.0f becomes 0x3F800000 and not the integer 1.
uint32_t Word(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, sizeof(w));
    return w;
}

void AddGroups(const std::vector<AnimationClipDescription::TransformCurve>& curves, uint32_t attribute, int width,
    std::vector<CurveGroup>& out)
{
    for (const AnimationClipDescription::TransformCurve& curve : curves)
    {
        // A curve without keys gets no binding at all; the later steps take front() and back() of
        // every scalar curve and rely on this.
        if (curve.keys.empty())
            continue;
        CurveGroup group;
        group.binding.path = PathHash(curve.path);
        group.binding.attribute = attribute;
        group.binding.classID = kTransformClassID;
        group.curves.resize(width);
        for (const AnimationClipDescription::TransformKey& key : curve.keys)
        {
            const float components[4] = {key.x, key.y, key.z, key.w};
            for (int c = 0; c < width; ++c)
                group.curves[c].push_back({key.time, components[c]});
        }
        // The comparison is exact and covers all components: a position that moves only along x
        // streams its y and z curves too, keeping the binding's curves next to each other.
        for (const std::vector<ScalarKey>& scalar : group.curves)
            for (const ScalarKey& key : scalar)
                group.constant = group.constant && key.value == scalar.front().value;
        out.push_back(std::move(group));
    }
}

void AddMuscleGroups(const std::vector<AnimationClipDescription::MuscleCurve>& curves, std::vector<CurveGroup>& out)
{
    for (const AnimationClipDescription::MuscleCurve& curve : curves)
    {
        if (curve.keys.empty())
            continue;
        CurveGroup group;
        group.humanCurve = HumanCurveIndexFromHash(kinetra::ValueNameHash(curve.name.c_str()));
        group.binding.attribute = (uint32_t)group.humanCurve;
        group.binding.classID = kAnimatorClassID;
        group.binding.customType = kHumanoidMuscleCustomType;
        group.curves.resize(1);
        for (const AnimationClipDescription::MuscleKey& key : curve.keys)
        {
            group.curves[0].push_back({key.time, key.value, key.inSlope, key.outSlope});
            // Equal values alone are not enough here: with a non-zero slope the cubic leaves the
            // value between two equal keys, so such a curve has to be streamed.
            group.constant = group.constant && key.value == curve.keys.front().value && key.inSlope == 0.0f && key.outSlope == 0.0f;
        }
        out.push_back(std::move(group));
    }
}

struct StreamKey
{
    // The scalar curve's number within the streamed part, counted from 0 across groups.
    uint32_t curve;
    StreamKeyCoefficients k;
};

// Files one scalar curve's keys under their times. The map sorts by time, so curves can be added
// one after another and still come out as frames in ascending order; keys of different curves
// share a frame only when their times are exactly equal.
void AddStreamKeys(const std::vector<ScalarKey>& keys, uint32_t curve, float startTime, std::map<float, std::vector<StreamKey>>& frames)
{
    // Without this key the curve would have no value between the clip's start and its own first
    // key: if the clip starts at 0 and the curve at 0.5, the value of the 0.5 key is held from 0.
    if (keys.front().time > startTime)
        frames[startTime].push_back({curve, {0.0f, 0.0f, 0.0f, keys.front().value}});
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const bool last = i + 1 == keys.size();
        const float dt = last ? 0.0f : keys[i + 1].time - keys[i].time;
        // A segment uses the left key's out slope and the right key's in slope. The last key has
        // no segment to its right and just holds its value; two keys at one time do the same,
        // which also keeps HermiteSegment from dividing by zero.
        const StreamKeyCoefficients k = last || dt <= 0.0f
            ? StreamKeyCoefficients{0.0f, 0.0f, 0.0f, keys[i].value}
            : HermiteSegment(keys[i].value, keys[i + 1].value, dt, keys[i].outSlope, keys[i + 1].inSlope, false);
        frames[keys[i].time].push_back({curve, k});
    }
}
}

// Unless stepped, dt must not be zero. For v0 = 0, v1 = 1, dt = 2 and flat slopes, slope is 0.5, b
// is 0.75 and a is -0.25; at t = 2 the cubic gives -0.25 * 8 + 0.75 * 4 = 1, which is v1.
StreamKeyCoefficients HermiteSegment(float v0, float v1, float dt, float out0, float in1, bool stepped)
{
    if (stepped)
        return {0.0f, 0.0f, 0.0f, v0};
    const float slope = (v1 - v0) / dt;
    const float b = (3.0f * slope - 2.0f * out0 - in1) / dt;
    const float a = (out0 + in1 - 2.0f * slope) / (dt * dt);
    return {a, b, out0, v0};
}

namespace
{
// The first and last key time of the clip's curves (a second when they agree).
void KeyTimeRange(const std::vector<CurveGroup>& groups, float& startTime, float& stopTime)
{
    bool anyKey = false;
    for (const CurveGroup& group : groups)
        for (const std::vector<ScalarKey>& curve : group.curves)
            for (const ScalarKey& key : curve)
            {
                // The first key replaces the caller's initial zeros, so a clip whose keys run from
                // 1 to 3 starts at 1 and not at 0.
                startTime = anyKey ? std::min(startTime, key.time) : key.time;
                stopTime = anyKey ? std::max(stopTime, key.time) : key.time;
                anyKey = true;
            }
    // Also covers a clip without keys, which gets the range 0 to 1; SetHumanPlacements divides by
    // this length.
    if (stopTime <= startTime)
        stopTime = startTime + 1.0f;
}

// The curve binding names each curve's value as the stored form reads
// them back: per binding its type's records, the first of each starting
// the binding's width.
std::vector<ValueConstant> BindingRecords(const std::vector<CurveGroup>& groups)
{
    std::vector<ValueConstant> records;
    uint32_t muscles = 0;
    for (bool constantPart : {false, true})
        for (const CurveGroup& group : groups)
            if (group.constant == constantPart)
                for (uint32_t c = 0; c < group.curves.size(); ++c)
                {
                    if (group.humanCurve >= 0)
                    {
                        // A muscle value: one float named by its curve.
                        ValueConstant record;
                        record.m_ID = kinetra::ValueNameHash(kinetra::HumanCurveName(group.humanCurve));
                        record.m_TypeID = record.m_ID;
                        record.m_Type = kinetra::kFloatType;
                        // Muscles are counted among themselves, streamed ones first, so this
                        // differs from the curve number as soon as a transform curve comes before.
                        record.m_Index = muscles++;
                        records.push_back(record);
                        continue;
                    }
                    const int first = group.binding.attribute == 1 ? kinetra::kPositionXValueIndex
                                      : group.binding.attribute == 2 ? kinetra::kQuaternionXValueIndex
                                                                     : kinetra::kScaleXValueIndex;
                    ValueConstant record;
                    record.m_ID = group.binding.path;
                    record.m_TypeID = kinetra::ValueTypeIDFromIndex(first);
                    record.m_Type = group.binding.attribute == 1 ? kinetra::kPositionType
                                    : group.binding.attribute == 2 ? kinetra::kQuaternionType
                                                                   : kinetra::kScaleType;
                    // The components of one transform binding share ID and type and differ only in
                    // this index, 0 to 2 or 0 to 3 for a rotation.
                    record.m_Index = c;
                    records.push_back(record);
                }
    return records;
}

// The streamed clip's words: per key time the time, the key count and each
// key's curve and cubic coefficients.
std::vector<uint32_t> StreamWords(const std::map<float, std::vector<StreamKey>>& frames)
{
    // A frame takes two words plus five per key, so one with two keys takes 12.
    std::vector<uint32_t> words;
    for (const auto& [time, keys] : frames)
    {
        words.push_back(Word(time));
        words.push_back((uint32_t)keys.size());
        for (const StreamKey& key : keys)
            for (uint32_t w : {key.curve, Word(key.k.a), Word(key.k.b), Word(key.k.c), Word(key.k.d)})
                words.push_back(w);
    }
    return words;
}
}

namespace
{
// Each human curve's slot names its curve, numbered streamed first, then
// constant; true when the clip has any.
bool SetHumanCurveSlots(const std::vector<CurveGroup>& groups, ClipMuscleConstant& constant)
{
    int32_t curve = 0;
    bool any = false;
    for (bool constantPart : {false, true})
        for (const CurveGroup& group : groups)
            if (group.constant == constantPart)
            {
                if (group.humanCurve >= 0)
                {
                    constant.m_IndexArray[group.humanCurve] = curve;
                    any = true;
                }
                // Transform groups advance the number by their width although they fill no slot:
                // after one streamed position, which takes 0 to 2, the next muscle's slot is 3.
                curve += (int32_t)group.curves.size();
            }
    return any;
}

// The body's start placement (and the feet's), the pose change from start
// to stop and the mean speed, which root motion and loops measure from.
void SetHumanPlacements(ClipMuscleConstant& constant, const std::vector<ValueDelta>& deltas)
{
    // Both poses are reset first, then filled from the clip's curves through m_IndexArray, so
    // SetHumanCurveSlots must have run.
    HumanPose start, stop;
    kinetra::ResetHumanPose(start);
    kinetra::ResetHumanPose(stop);
    kinetra::DeltaStartToHumanPose(constant, deltas.data(), start);
    // The stop values are copied out into a plain float array in the same curve numbering as the
    // deltas.
    std::vector<float> stopValues;
    for (const ValueDelta& delta : deltas)
        stopValues.push_back(delta.m_Stop);
    kinetra::CurvesToHumanPose(constant, stopValues.data(), stop);
    constant.m_StartX = start.m_RootX;
    constant.m_LeftFootStartX = start.m_GoalArray[0].m_X;
    constant.m_RightFootStartX = start.m_GoalArray[1].m_X;
    kinetra::HumanPoseSub(constant.m_DeltaPose, stop, start);
    const float duration = constant.m_StopTime - constant.m_StartTime;
    // Mean speed looks at the end points only: a body that travels 3 along z in 2 seconds gets
    // 1.5, and one that returns to its start gets 0.
    const kinetra::float4 travel = stop.m_RootX.t - start.m_RootX.t;
    constant.m_AverageSpeed = kinetra::float4{travel.x / duration, travel.y / duration, travel.z / duration, 0.0f};
}
}

void CompileMuscleClip(const AnimationClipDescription& description, AnimationClip& clip)
{
    if (description.legacy)
        return;
    std::vector<CurveGroup> groups;
    AddGroups(description.positionCurves, 1, 3, groups);
    AddGroups(description.rotationCurves, 2, 4, groups);
    AddGroups(description.scaleCurves, 3, 3, groups);
    AddMuscleGroups(description.muscleCurves, groups);
    // Puts streamed groups first and keeps the described order within each part, so the bindings
    // listed below match the curve numbering.
    std::stable_partition(groups.begin(), groups.end(), [](const CurveGroup& g) { return !g.constant; });

    float startTime = 0.0f, stopTime = 0.0f;
    KeyTimeRange(groups, startTime, stopTime);

    std::map<float, std::vector<StreamKey>> frames;
    std::vector<float> constants;
    std::vector<ValueDelta> deltas;
    uint32_t streamed = 0;
    // Drops bindings left from before, since the loop below only appends.
    clip.GetBindingConstant().genericBindings.clear();
    for (const CurveGroup& group : groups)
    {
        clip.GetBindingConstant().genericBindings.push_back(group.binding);
        for (const std::vector<ScalarKey>& curve : group.curves)
        {
            // A constant group's curves need one float each, and streamed ends up as the number at
            // which constant curves begin.
            if (group.constant)
                constants.push_back(curve.front().value);
            else
                AddStreamKeys(curve, streamed++, startTime, frames);
        }
    }
    // m_ValueArrayDelta follows the curve numbering: streamed, then constant.
    for (bool constantPart : {false, true})
        for (const CurveGroup& group : groups)
            if (group.constant == constantPart)
                for (const std::vector<ScalarKey>& curve : group.curves)
                    deltas.push_back({curve.front().value, curve.back().value});
    const std::vector<ValueConstant> records = BindingRecords(groups);
    const std::vector<uint32_t> words = StreamWords(frames);

    kinetra::memory::ChainedAllocator& arena = clip.GetMuscleClipAllocator();
    ClipMuscleConstant* constant = new (arena.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* curves = new (arena.Allocate(sizeof(Clip), 16)) Clip();
    constant->m_Clip.Set(curves);
    curves->m_StreamedClip.data.Assign(words.data(), (uint32_t)words.size(), &arena);
    curves->m_StreamedClip.curveCount = streamed;
    curves->m_ConstantClip.data.Assign(constants.data(), (uint32_t)constants.size(), &arena);
    ValueArrayConstant* binding = new (arena.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    binding->m_ValueArray.Assign(records.data(), (uint32_t)records.size(), &arena);
    curves->m_Binding.Set(binding);
    constant->m_ValueArrayDelta.Assign(deltas.data(), (uint32_t)deltas.size(), &arena);
    // Both times have to be set before SetHumanPlacements, which takes the clip's duration from
    // them.
    constant->m_StartTime = startTime;
    constant->m_StopTime = stopTime;
    constant->m_LoopTime = description.loop;
    const bool humanoid = SetHumanCurveSlots(groups, *constant);
    if (humanoid)
        SetHumanPlacements(*constant, deltas);
    else
        // Generic clips keep every axis of their root as animated.
        constant->m_KeepOriginalPositionY = false;
    // The used size is read last, after every allocation above has been made from the arena.
    clip.SetMuscleClip(constant, UsedArenaBytes(arena));
}
