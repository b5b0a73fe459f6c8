/*
 * Merges the curve bindings of several animation clips into one ordered list of values and gives
 * each usable clip maps from those values to its own curves. The AnimationClip overload gathers
 * borrowed views and passes them to the main overload, which refuses clips whose curves do not
 * fit, merges equal bindings through a hash table, sorts them and numbers them per type. Numbering
 * must be finished before the maps are filled, since it decides their lengths and slots. The
 * finished set lives in the caller's allocator and is returned to it through DestroyBoundValues.
 */
#include "Runtime/Animation/ClipBindingSet.h"

#include <google/dense_hash_map>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/STLAllocator.h"

using kinetra::ValueConstant;

namespace
{
const uint16_t kTransformClassID = 4;
const uint32_t kEmptyKeyWord = 0xFFFFFFFFu;
// Curve positions live in 16-bit maps; -1 (all bits) marks an absent slot.
const uint32_t kLargestCurvePosition = 32767;
// Humanoid curves 0-6 ("MotionT.x" .. "MotionQ.w") move the root.
const int kMotionCurveSlots = 7;
// Marks a merged binding that got no value type. Humanoid muscle curves keep it, and so do
// transform bindings whose attribute is not position, rotation, Euler or scale.
const uint32_t kNoType = 10;

// A binding's state only moves forward, from first seen to constant to varying. Once varying it
// stays so, whatever later clips hold.
enum MergeState : uint8_t
{
    kFirstSeen = 0,
    kConstant = 2,
    kVarying = 3,
};

// One distinct binding across all accepted clips. `index` counts within its type, not within the
// whole value list, and -1 means that no curve map has a slot for it.
struct MergedBinding
{
    GenericBinding binding;
    uint32_t type = kNoType;
    int32_t index = -1;
    uint8_t state = kFirstSeen;
    // Meaningful only while the state is kConstant. Unused trailing floats stay zero, so all four
    // can be compared even for a three-float position.
    float constants[4] = {};
};

// Hashes only two of the fields BindingEqual compares. Equal bindings therefore hash alike, and
// bindings that differ only in class or script collide and are told apart by BindingEqual.
struct BindingHasher
{
    size_t operator()(const GenericBinding& b) const { return b.path ^ b.attribute; }
};

// The custom type takes part, so two Euler bindings of one path with different custom types stay
// separate values with separate rotation indices.
struct BindingEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        return a.path == b.path && a.attribute == b.attribute && a.script.GetInstanceID() == b.script.GetInstanceID() &&
            a.classID == b.classID && a.customType == b.customType && a.isPPtrCurve == b.isPPtrCurve;
    }
};

// The merge's temporaries live on the temporary stack.
template<class T>
using TempVector = std::vector<T, stl_allocator<T, kMemTempAlloc>>;

// Maps each distinct binding to its position in the merged list.
typedef google::dense_hash_map<GenericBinding, uint32_t, BindingHasher, BindingEqual,
    HashMapAllocator<std::pair<const GenericBinding, uint32_t>, kMemTempAlloc>>
    MergeTable;

bool IsTransformBinding(const GenericBinding& b)
{
    return b.classID == kTransformClassID;
}

// Tests only path and attribute, which covers more than the hash table's one reserved key: a
// binding with these two words is skipped whatever its class or script.
bool IsEmptyKey(const GenericBinding& b)
{
    return b.path == kEmptyKeyWord && b.attribute == kEmptyKeyWord;
}

// These curves are merged and counted as sampled, but they get no value record and no map slot.
bool IsHumanoidMuscleCurve(const GenericBinding& b)
{
    return b.classID == kAnimatorClassID && b.customType == kHumanoidMuscleCustomType;
}

// Position, the rotation group (quaternion and Euler), scale, anything else.
int TransformGroup(uint32_t attribute)
{
    switch (attribute)
    {
        case kBindTransformPosition: return 0;
        case kBindTransformRotation:
        case kBindTransformEuler: return 1;
        case kBindTransformScale: return 2;
        default: return 3;
    }
}

// Attributes 4 and 2 rank as equal here. Bindings that differ only in that way keep the order in
// which the clips first named them, because the sort is stable.
uint32_t OtherAttributeKey(uint32_t attribute)
{
    return attribute == 4 ? 2 : attribute;
}

// Varying first; transforms first, by group, then path, a quaternion before
// an Euler rotation of the same path; the rest by class, number before
// reference, custom type, path, script and attribute.
bool MergedBefore(const MergedBinding& x, const MergedBinding& y)
{
    const bool varyingX = x.state == kVarying, varyingY = y.state == kVarying;
    // Putting varying bindings first makes the animated transforms a prefix of the transform list,
    // so a single count, animatedTransformCount, separates them from the constant ones.
    if (varyingX != varyingY)
        return varyingX;
    const GenericBinding& a = x.binding;
    const GenericBinding& b = y.binding;
    const bool transformA = IsTransformBinding(a), transformB = IsTransformBinding(b);
    if (transformA != transformB)
        return transformA;
    if (transformA)
    {
        const int groupA = TransformGroup(a.attribute), groupB = TransformGroup(b.attribute);
        if (groupA != groupB)
            return groupA < groupB;
        if (a.path != b.path)
            return a.path < b.path;
        return a.attribute < b.attribute;
    }
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return OtherAttributeKey(a.attribute) < OtherAttributeKey(b.attribute);
}

// visit(index, binding, first curve, curve count) for each binding of the
// clip in order, until it answers false.
template<class Visit>
void VisitClipBindings(const ClipBindingSource& source, Visit visit)
{
    // Counted in 64 bits so that the sum of widths cannot wrap before ClipFitsItsCurves compares
    // it with the limits.
    uint64_t position = 0;
    for (uint32_t i = 0; i < source.bindingCount; ++i)
    {
        // Curve positions are not stored in the bindings; they follow from the widths before them.
        // A position, a quaternion and a float start at curves 0, 3 and 7, and the next binding at
        // 8.
        const uint32_t width = GetBindingCurveWidth(source.bindings[i]);
        if (!visit(i, source.bindings[i], position, width))
            return;
        position += width;
    }
}

// Whether the clip's stored data keep every curve position the set will
// record inside its curves and inside a 16-bit map; logs the refusal.
bool ClipFitsItsCurves(const ClipBindingSource& source)
{
    const char* reason = nullptr;
    // Runs before anything reads the clip's curve data, because the checks below and the merge
    // rely on that data being consistent.
    if (!kinetra::ValidateClip(*source.runtimeClip, &reason))
    {
        LogError(FormatString("The animation clip '%s' cannot be bound: %s.", source.name, reason));
        return false;
    }
    const uint32_t curveCount = source.runtimeClip->m_Clip.Get()->GetCurveCount();
    bool fits = true;
    VisitClipBindings(source, [&](uint32_t i, const GenericBinding&, uint64_t at, uint32_t width) {
        // Only a binding's first curve goes into a map, so only `at` has to fit in 16 bits: 32767
        // passes and 32768 is refused. The end, `at + width`, must stay within the clip's curves,
        // which also bounds the later copy of constants.
        fits = at <= kLargestCurvePosition && at + width <= curveCount;
        if (!fits)
            LogError(FormatString("The animation clip '%s' cannot be bound: its binding %u names curves past its %u "
                                  "curves or beyond what a curve map holds.",
                source.name, i, curveCount));
        // Answering false stops the walk at the first bad binding, so one message is logged per
        // clip and `fits` keeps the refusal.
        return fits;
    });
    return fits;
}

void LogEmptyKeyBinding(const ClipBindingSource& source)
{
    LogError(FormatString("The animation clip '%s' has a binding with path and attribute 0xFFFFFFFF; it is not bound.",
        source.name));
}

// The fill value is what a reader finds for a value the clip does not write: -1 for curve maps, 0
// for rotation orders.
int16_t* NewCurveMap(uint32_t count, int16_t fill, kinetra::memory::Allocator& allocator)
{
    int16_t* map = kinetra::NewRecordArray<int16_t>(count, allocator, 2);
    if (map != nullptr)
        std::fill(map, map + count, fill);
    return map;
}

// `failed` is only ever set, never cleared, so one flag can be passed through several copies and
// tested once at the end. An empty list does not count as a failure.
template<class T>
T* CopyToAllocator(const TempVector<T>& values, kinetra::memory::Allocator& allocator, bool& failed)
{
    T* copy = kinetra::NewRecordArray<T>((uint32_t)values.size(), allocator, 4);
    if (!values.empty() && copy == nullptr)
        failed = true;
    else if (copy != nullptr)
        std::copy(values.begin(), values.end(), copy);
    return copy;
}

// Totals over the merged list, not over one clip. All clips' maps take their lengths from them, so
// a value index means the same value in each clip.
struct ValueCounts
{
    uint32_t floats = 0, integers = 0, positions = 0, rotations = 0, scales = 0;
};

// The seven maps and the object-reference table of one accepted clip.
bool FillClipMaps(const ClipBindingSource& source, bool accepted, const MergeTable& table,
    const TempVector<MergedBinding>& merged, const ValueCounts& counts, kinetra::AnimationSetClip& entry,
    kinetra::memory::Allocator& allocator)
{
    kinetra::ClipBindings& maps = entry.m_Bindings;
    int16_t* positions = NewCurveMap(counts.positions, -1, allocator);
    int16_t* quaternions = NewCurveMap(counts.rotations, -1, allocator);
    int16_t* eulers = NewCurveMap(counts.rotations, -1, allocator);
    int16_t* orders = NewCurveMap(counts.rotations, 0, allocator);
    int16_t* scales = NewCurveMap(counts.scales, -1, allocator);
    int16_t* floats = NewCurveMap(counts.floats, -1, allocator);
    int16_t* integers = NewCurveMap(counts.integers, -1, allocator);
    // The maps go into the entry before the null check, so that after a partial failure those
    // already allocated can still be reached from the set.
    maps.m_PositionCurves = positions;
    maps.m_QuaternionCurves = quaternions;
    maps.m_EulerCurves = eulers;
    maps.m_RotationOrders = orders;
    maps.m_ScaleCurves = scales;
    maps.m_FloatCurves = floats;
    maps.m_IntCurves = integers;
    // A null map is a failure only when its count is above zero; a set without scales, for
    // example, needs no scale map.
    if ((counts.positions && !positions) || (counts.rotations && (!quaternions || !eulers || !orders)) ||
        (counts.scales && !scales) || (counts.floats && !floats) || (counts.integers && !integers))
        return false;
    // A refused clip keeps its full-length maps with -1 in each curve slot, so it reads as a clip
    // that writes none of the values.
    if (!accepted)
        return true;

    if (source.objectReferenceCount > 0)
    {
        int32_t* references = kinetra::NewRecordArray<int32_t>(source.objectReferenceCount, allocator);
        if (references == nullptr)
            return false;
        std::copy(source.objectReferences, source.objectReferences + source.objectReferenceCount, references);
        maps.m_ObjectReferences = references;
        maps.m_ObjectReferenceCount = source.objectReferenceCount;
    }

    uint32_t sampled = 0;
    VisitClipBindings(source, [&](uint32_t, const GenericBinding& binding, uint64_t at, uint32_t width) {
        // The merge skipped these too, so the table has no entry for them and the lookup below
        // would have nothing to find.
        if (IsEmptyKey(binding))
            return true;
        // Every curve a map names is sampled: the constant curves of a
        // constant binding too, since the value array reads them.
        const MergedBinding& value = merged[table.find(binding)->second];
        // A varying muscle curve has no index but still counts. The end of the binding is what
        // matters: a position starting at curve 5 raises the count to 8.
        if (value.state == kVarying || value.index >= 0)
            sampled = std::max(sampled, (uint32_t)at + width);
        if (value.index < 0)
            return true;
        // The cast cannot lose bits, since ClipFitsItsCurves refused clips with a first curve
        // above 32767. If a clip names the same binding twice, the later position overwrites the
        // earlier one.
        const int16_t curve = (int16_t)at;
        switch (value.type)
        {
            case kinetra::kPositionType: positions[value.index] = curve; break;
            // A rotation index belongs to one merged binding, which is either a quaternion or an
            // Euler rotation. A clip therefore fills at most one of the two maps at that index,
            // and the other stays -1.
            case kinetra::kQuaternionType:
                if (binding.attribute == kBindTransformEuler)
                {
                    eulers[value.index] = curve;
                    // The order is kept as an offset from 10: custom type 14 is stored as 4.
                    orders[value.index] = (int16_t)(binding.customType - 10);
                }
                else
                    quaternions[value.index] = curve;
                break;
            case kinetra::kScaleType: scales[value.index] = curve; break;
            case kinetra::kFloatType: floats[value.index] = curve; break;
            case kinetra::kInt32Type: integers[value.index] = curve; break;
            default: break;
        }
        return true;
    });
    // Curves named by the clip's index array must be sampled as well, even if they lie past the
    // last binding counted above. Negative entries name no curve.
    for (int32_t index : source.runtimeClip->m_IndexArray)
        if (index >= 0)
            sampled = std::max(sampled, (uint32_t)index + 1);
    maps.m_CurveCount = sampled;
    return true;
}
}

// Both the curve positions and the packing of constantValues depend on these widths, so a change
// here moves every later curve of a clip. Bindings outside the transform class take one curve.
uint32_t GetBindingCurveWidth(const GenericBinding& binding)
{
    if (!IsTransformBinding(binding))
        return 1;
    switch (binding.attribute)
    {
        case kBindTransformPosition:
        case kBindTransformScale:
        case kBindTransformEuler: return 3;
        case kBindTransformRotation: return 4;
        default: return 1;
    }
}

// Counts floats, references and transforms together, and gives 0 for a set without a table or
// value constant.
uint32_t GetBoundValueCount(const ClipBindingSet& set)
{
    const kinetra::ValueArrayConstant* values = set.clipTable != nullptr ? set.clipTable->m_Values : nullptr;
    return values != nullptr ? values->m_ValueArray.size() : 0;
}

// Builds plain views of the clips and leaves the work to the other overload. A null clip keeps its
// place with no runtime clip, so result indices still match the caller's array.
ClipBindingSet* CreateClipBindingSet(AnimationClip* const* clips, uint32_t clipCount, uint32_t tableCount,
    const kinetra::ValueArrayConstant* controllerValues, kinetra::memory::Allocator& allocator)
{
    TempVector<ClipBindingSource> sources(clipCount);
    // Sized once up front, and each inner list is filled before its data pointer is taken, so the
    // pointers in `sources` stay valid until the call below returns.
    std::vector<TempVector<int32_t>, stl_allocator<TempVector<int32_t>, kMemTempAlloc>> references(clipCount);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        ClipBindingSource& source = sources[i];
        source.clip = clip;
        if (clip == nullptr)
            continue;
        source.name = clip->GetName();
        source.runtimeClip = clip->GetRuntimeClip();
        const AnimationClipBindingConstant& constant = clip->GetBindingConstant();
        source.bindings = constant.genericBindings.data();
        source.bindingCount = (uint32_t)constant.genericBindings.size();
        for (const PPtr<Object>& reference : constant.pptrCurveMapping)
            references[i].push_back(reference.GetInstanceID());
        source.objectReferences = references[i].data();
        source.objectReferenceCount = (uint32_t)references[i].size();
    }
    return CreateClipBindingSet(sources.data(), clipCount, tableCount, controllerValues, allocator);
}

// Returns null when an allocation it checks fails, after releasing what was built. A clip that
// cannot be bound is no such failure: it is logged and the other clips are still merged.
ClipBindingSet* CreateClipBindingSet(const ClipBindingSource* clips, uint32_t clipCount, uint32_t tableCount,
    const kinetra::ValueArrayConstant* controllerValues, kinetra::memory::Allocator& allocator)
{
    const uint32_t controllerValueCount = controllerValues != nullptr ? controllerValues->m_ValueArray.size() : 0;
    ClipBindingSet* set = kinetra::NewRecord<ClipBindingSet>(allocator, 8);
    if (set == nullptr)
        return nullptr;
    set->clipTable = kinetra::CreateAnimationSet(clipCount, tableCount, controllerValueCount, allocator);
    if (set->clipTable == nullptr)
    {
        DestroyBoundValues(set, allocator);
        return nullptr;
    }
    kinetra::AnimationSet& table = *set->clipTable;
    table.m_ObjectReferenceEntrySize = sizeof(int32_t);

    // 1. Which clips take part.
    TempVector<uint8_t> accepted(clipCount, 0);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        // Recorded for refused and null clips too, so that an entry's index stays the clip's index
        // in the input.
        table.m_ClipArray[c].m_Clip = clips[c].clip;
        if (clips[c].runtimeClip == nullptr || !ClipFitsItsCurves(clips[c]))
            continue;
        accepted[c] = 1;
        // One motion curve in one accepted clip is enough to set the flag for the whole table;
        // refused clips do not reach this loop.
        for (int slot = 0; slot < kMotionCurveSlots; ++slot)
            if (clips[c].runtimeClip->m_IndexArray[slot] != -1)
                table.m_HasRootMotion = true;
    }

    // 2. Merge.
    MergeTable merge(16);
    // A dense_hash_map needs one key reserved for its empty buckets, set before the first insert
    // and never inserted itself. The merge therefore skips bindings for which IsEmptyKey holds.
    GenericBinding emptyKey;
    emptyKey.path = kEmptyKeyWord;
    emptyKey.attribute = kEmptyKeyWord;
    merge.set_empty_key(emptyKey);
    TempVector<MergedBinding> merged;
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        if (!accepted[c])
            continue;
        const ClipBindingSource& source = clips[c];
        const Clip& curves = *source.runtimeClip->m_Clip.Get();
        // Curve positions run through the streamed curves, then the dense ones, then the
        // constants. With 10 streamed and 5 dense curves, position 17 reads constant 2.
        const uint32_t firstConstant = curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount;
        bool loggedEmptyKey = false;
        VisitClipBindings(source, [&](uint32_t, const GenericBinding& binding, uint64_t at, uint32_t width) {
            if (IsEmptyKey(binding))
            {
                if (!loggedEmptyKey)
                    LogEmptyKeyBinding(source);
                loggedEmptyKey = true;
                return true;
            }
            // The candidate position is the current end of `merged`. If the binding is already
            // known, the insert changes nothing and returns the existing entry with its earlier
            // position.
            auto found = merge.insert(std::make_pair(binding, (uint32_t)merged.size()));
            if (found.second)
            {
                merged.emplace_back();
                merged.back().binding = binding;
            }
            MergedBinding& value = merged[found.first->second];
            // Only a transform stored wholly among the constants can stay constant. Floats,
            // references and muscle curves are varying even when their curve never changes.
            if (!IsTransformBinding(binding) || at < firstConstant)
            {
                value.state = kVarying;
                return true;
            }
            float constants[4] = {};
            std::memcpy(constants, curves.m_ConstantClip.data.begin() + (at - firstConstant), width * sizeof(float));
            // The first constant clip sets the reference value, and later clips must match it bit
            // for bit: 0.0 and -0.0 already make the binding varying. A clip that lacks the
            // binding does not affect the state.
            if (value.state == kFirstSeen)
            {
                std::memcpy(value.constants, constants, sizeof(constants));
                value.state = kConstant;
            }
            else if (value.state == kConstant && std::memcmp(value.constants, constants, sizeof(constants)) != 0)
                value.state = kVarying;
            return true;
        });
    }

    // 3. Order.
    TempVector<uint32_t> order(merged.size());
    // Positions are sorted rather than `merged` itself, because the hash table stores positions in
    // `merged` and FillClipMaps still looks them up after this step.
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [&](uint32_t a, uint32_t b) { return MergedBefore(merged[a], merged[b]); });

    // 4. and 5. Types, indices and lists.
    ValueCounts counts;
    TempVector<GenericBinding> floats, references;
    TempVector<TransformBindingRecord> transforms;
    TempVector<uint32_t> transformEntries;
    TempVector<float> constantValues;
    // Indices are handed out in sorted order, so within each type the varying values come before
    // the constant ones.
    for (uint32_t i : order)
    {
        MergedBinding& value = merged[i];
        const GenericBinding& binding = value.binding;
        if (IsTransformBinding(binding))
        {
            // Each type has its own counter. Two positions followed by a quaternion and an Euler
            // rotation get position indices 0 and 1 and rotation indices 0 and 1.
            switch (binding.attribute)
            {
                case kBindTransformPosition: value.type = kinetra::kPositionType; value.index = (int32_t)counts.positions++; break;
                case kBindTransformRotation:
                case kBindTransformEuler: value.type = kinetra::kQuaternionType; value.index = (int32_t)counts.rotations++; break;
                case kBindTransformScale: value.type = kinetra::kScaleType; value.index = (int32_t)counts.scales++; break;
                // Another attribute gets no index, yet its record is still added below, so the
                // transform list and the value list stay in step.
                default: break;
            }
            TransformBindingRecord record;
            record.path = binding.path;
            record.kind = binding.attribute;
            transforms.push_back(record);
            transformEntries.push_back(i);
            // Constants are packed without gaps, in list order from animatedTransformCount on, so
            // a reader must advance by each binding's width. A constant position followed by a
            // constant quaternion takes 3 + 4 = 7 floats.
            if (value.state == kVarying)
                set->animatedTransformCount = (uint32_t)transforms.size();
            else
                constantValues.insert(constantValues.end(), value.constants, value.constants + GetBindingCurveWidth(binding));
        }
        else if (binding.isPPtrCurve)
        {
            value.type = kinetra::kInt32Type;
            value.index = (int32_t)counts.integers++;
            references.push_back(binding);
        }
        else if (!IsHumanoidMuscleCurve(binding))
        {
            value.type = kinetra::kFloatType;
            value.index = (int32_t)counts.floats++;
            floats.push_back(binding);
        }
    }

    // 7. The value constant: floats, integers, transforms.
    TempVector<ValueConstant> records;
    // m_TypeID is the place in the whole list and m_Index the place within the type. After 2
    // floats and 1 reference, the first position record gets m_TypeID 3 and m_Index 0.
    auto addRecord = [&](uint32_t id, uint32_t type, int32_t index) {
        ValueConstant record;
        record.m_ID = id;
        record.m_TypeID = (uint32_t)records.size();
        record.m_Type = type;
        record.m_Index = (uint32_t)index;
        records.push_back(record);
    };
    for (uint32_t i = 0; i < floats.size(); ++i)
        addRecord(floats[i].attribute, kinetra::kFloatType, (int32_t)i);
    for (uint32_t i = 0; i < references.size(); ++i)
        addRecord(references[i].attribute, kinetra::kInt32Type, (int32_t)i);
    // Transforms come last, so transform binding t is value floatCount + referenceCount + t. They
    // are identified by path hash, whereas floats and references use their attribute.
    for (uint32_t entry : transformEntries)
        addRecord(merged[entry].binding.path, merged[entry].type, merged[entry].index);
    bool failed = false;
    if (!records.empty())
    {
        table.m_Values = kinetra::CopyValueArrayConstant(records.data(), (uint32_t)records.size(), allocator);
        failed = table.m_Values == nullptr;
    }
    else
        table.m_Values = kinetra::CreateValueArrayConstant(kinetra::kFloatType, 0, allocator);
    // Links each controller value to the first animator float with the same ID. Since floats lead
    // the value list, `f` is both the float index and the value index. Controller values without a
    // match are not touched here.
    if (controllerValues != nullptr)
        for (uint32_t v = 0; v < controllerValueCount; ++v)
            for (uint32_t f = 0; f < floats.size(); ++f)
                if (floats[f].classID == kAnimatorClassID && floats[f].attribute == controllerValues->m_ValueArray[v].m_ID)
                {
                    table.m_IndexArray[v] = (int32_t)f;
                    break;
                }
    static const char kGravityWeight[] = "GravityWeight";
    // The hash covers the name without its terminating zero, hence the size less one. The loop
    // below compares it with the attribute alone, so a float of any class can match, and the first
    // one wins.
    const uint32_t gravityID = CRC32::Finalize(CRC32::Update(CRC32::Init(), kGravityWeight, sizeof(kGravityWeight) - 1));
    for (uint32_t f = 0; f < floats.size() && table.m_GravityWeightIndex < 0; ++f)
        if (floats[f].attribute == gravityID)
            table.m_GravityWeightIndex = (int32_t)f;

    // 6. Per-clip maps.
    for (uint32_t c = 0; c < clipCount && !failed; ++c)
        if (clips[c].runtimeClip != nullptr)
            failed = !FillClipMaps(clips[c], accepted[c] != 0, merge, merged, counts, table.m_ClipArray[c], allocator);

    // 8. The lists.
    set->floatBindings = CopyToAllocator(floats, allocator, failed);
    set->floatCount = (uint32_t)floats.size();
    set->referenceBindings = CopyToAllocator(references, allocator, failed);
    set->referenceCount = (uint32_t)references.size();
    set->transformBindings = CopyToAllocator(transforms, allocator, failed);
    set->transformCount = (uint32_t)transforms.size();
    set->constantValues = CopyToAllocator(constantValues, allocator, failed);
    set->constantValueCount = (uint32_t)constantValues.size();
    // Tested only after all lists are attached to the set, so a single call releases whatever was
    // allocated, in whichever step the failure occurred.
    if (failed)
    {
        DestroyBoundValues(set, allocator);
        return nullptr;
    }
    return set;
}

// Takes finished sets and those abandoned part way through the build. The allocator must be the
// one the set was created with, and the set record goes last because the other pointers are read
// from it.
void DestroyBoundValues(ClipBindingSet* set, kinetra::memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    kinetra::FreeRecord(set->floatBindings, allocator);
    kinetra::FreeRecord(set->referenceBindings, allocator);
    kinetra::FreeRecord(set->transformBindings, allocator);
    kinetra::FreeRecord(set->constantValues, allocator);
    kinetra::DestroyAnimationSet(set->clipTable, allocator);
    allocator.Deallocate(set);
}
