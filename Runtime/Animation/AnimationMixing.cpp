// The legacy component's sampling pass: bound records kept valid, states
// sorted by layer, per-value weights by layer priority, and the blended
// samples written into transforms and properties.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/TempAllocationHolder.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const int kTransformClassID = 4;
const float kDegreesToRadians = 0.017453292f;
// Totals at or below this are not normalised, and the slow pass skips states at or below it. The
// final sample weight in AnimationState.cpp lies just above it, so that sample still counts.
const float kMinimumWeight = 0.0001f;
// A summed quaternion shorter than this has no usable direction, so identity is written in its
// place.
const float kMinimumRotationLength = 0.00001f;
// Weight arrays stay on the stack below this many bytes.
constexpr size_t kStackWeightBytes = 2000;

// Adds every curve of the clip to the identity table and remembers, per
// identity, which keyed curve of this clip feeds it.
class ClipCurveCollector
{
public:
    // One collector serves one state: the table is shared by all states of a rebuild, while the
    // slots belong to that state alone.
    ClipCurveCollector(LegacyCurveIDTable& table, std::vector<std::pair<uint32_t, void*>>& slots)
        : m_Table(table), m_Slots(slots)
    {
    }

    template<class Curve>
    void AddTransformCurves(Curve& curves, const char* attribute)
    {
        for (auto& curve : curves)
            Add(curve.path.c_str(), kTransformClassID, attribute, 0, curve.hash, &curve, curve.curve.GetKeyCount());
    }

    // Unlike transform curves, these bring their own class, attribute and script, so all three go
    // into the identity.
    void AddFloatCurves(FloatCurves& curves)
    {
        for (FloatCurve& curve : curves)
            Add(curve.path.c_str(), curve.classID, curve.attribute.c_str(), curve.script.GetInstanceID(), curve.hash,
                &curve, curve.curve.GetKeyCount());
    }

private:
    void Add(const char* path, int classID, const char* attribute, int32_t script, uint32_t& cachedHash, void* curve,
        int keyCount)
    {
        // Zero stands for "not computed", so a name that really hashes to 0 is merely hashed again
        // on each rebuild.
        if (cachedHash == 0)
            cachedHash = ComputeCurveIDHash(path, attribute);
        LegacyCurveID id;
        id.path = path;
        id.classID = classID;
        id.attribute = attribute;
        id.scriptInstanceID = script;
        id.hash = cachedHash;
        // The index also addresses m_BoundCurves once the table is bound, and so the state's slot
        // array.
        const uint32_t index = InsertCurveID(m_Table, id);
        // A curve without keys names its value but never drives it.
        if (keyCount > 0)
            m_Slots.push_back({index, curve});
    }

    LegacyCurveIDTable& m_Table;
    std::vector<std::pair<uint32_t, void*>>& m_Slots;
};

// A before B: higher layers first, then names descending (byte order, a
// shorter name before a longer one with the same start).
bool StateOrdersBefore(const AnimationState* a, const AnimationState* b)
{
    // Layers must come out in contiguous descending runs because ApplyLayerRules walks them as
    // groups. "Run" on layer 1 with "Walk" and "Idle" on layer 0 gives Run, Walk, Idle.
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return b->GetName().compare(a->GetName()) < 0;
}

// Layer priority over member weights already in `weights` (0 for states that
// do not drive the value): higher layers take their share first, a layer
// summing above 1 is scaled to 1, and the result is normalised.
void ApplyLayerRules(AnimationState* const* states, int count, float* weights)
{
    // The share that higher layers left over. With 0.25 on layer 1 and two weights of 1 on layer
    // 0, the first group keeps 0.25 and leaves 0.75; the second sums to 2, gets the factor 0.75 /
    // 2 = 0.375, and ends with 0.375 twice.
    float remaining = 1.0f;
    for (int start = 0; start < count;)
    {
        // A group runs until a member whose layer differs from the state before it.
        int end = start + 1;
        while (end < count && !(weights[end] > 0.0f && states[end]->GetLayer() != states[end - 1]->GetLayer()))
            ++end;
        float sum = 0.0f;
        for (int k = start; k < end; ++k)
            sum += weights[k];
        const float factor = remaining / std::max(1.0f, sum);
        // The unclamped sum is used here, so a layer summing to 1 or more leaves nothing for the
        // layers below.
        remaining = std::max(0.0f, remaining - sum * remaining);
        for (int k = start; k < end; ++k)
            weights[k] *= factor;
        start = end;
    }
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
        total += weights[k];
    // There is no rest pose to blend against, so a lone state at weight 0.3 ends at 1. A
    // negligible total gives zeros and avoids dividing by almost nothing.
    const float scale = total > kMinimumWeight ? 1.0f / total : 0.0f;
    for (int k = 0; k < count; ++k)
        weights[k] *= scale;
}

// One bound value summed over the states that drive it.
struct ValueMix
{
    Vector3f vector = Vector3f(0.0f, 0.0f, 0.0f);
    // Starts at all zeros and not at identity, because it is a weighted sum that MixWriter
    // normalises later.
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    float value = 0.0f;
    bool contributed = false;

    // The untyped pointer is cast by `kind` alone, so the slot must hold the record type that kind
    // stands for: a quaternion record for rotation, a vector record for position, scale and Euler,
    // a float record otherwise.
    void Add(int32_t kind, void* curve, float time, float weight)
    {
        contributed = true;
        switch (kind)
        {
            case kLegacyLocalPosition:
            case kLegacyLocalScale:
                vector = vector + static_cast<Vector3Curve*>(curve)->curve.EvaluateClamp(time) * weight;
                break;
            case kLegacyLocalRotation:
                AddRotation(static_cast<QuaternionCurve*>(curve)->curve.EvaluateClamp(time), weight);
                break;
            case kLegacyLocalEuler:
                // Angles become a quaternion before weighting, so they are never averaged as
                // numbers: 350 and 10 degrees about one axis at equal weights meet at 0, not at
                // 180.
                AddRotation(EulerToQuaternion(static_cast<Vector3Curve*>(curve)->curve.EvaluateClamp(time) *
                                                  kDegreesToRadians,
                                kOrderZXY),
                    weight);
                break;
            default:
                value += static_cast<FloatCurve*>(curve)->curve.EvaluateClamp(time) * weight;
                break;
        }
    }

    void AddRotation(Quaternionf r, float weight)
    {
        // Keep every sample in the sum's hemisphere: the shorter path.
        if (Dot(rotation, r) < 0.0f)
            r = r * -1.0f;
        // The first sample meets a zero sum, whose dot product is 0, so it is added unflipped and
        // sets the hemisphere for the rest.
        rotation = rotation + r * weight;
    }
};

// Stores a mixed value into its record's target. Property writes on one
// object are followed by one after-load call per run of such records.
class MixWriter
{
public:
    // Covers the last run, which has no later record to trigger its after-load call. The writer
    // must therefore go out of scope while the target objects are still alive.
    ~MixWriter() { FlushAwake(); }

    void Write(const LegacyBoundCurve& bound, const ValueMix& mix)
    {
        switch (bound.BaseKind())
        {
            case kLegacyLocalPosition:
                *static_cast<Vector3f*>(bound.target) = mix.vector;
                return;
            case kLegacyLocalScale:
                *static_cast<Vector3f*>(bound.target) = mix.vector;
                // The scale was written straight into the transform's memory, so the class derived
                // from it has to be brought up to date here.
                static_cast<Transform*>(bound.targetObject)->RecalculateScaleClass();
                return;
            case kLegacyLocalRotation:
            case kLegacyLocalEuler:
            {
                // Blending shortens the sum: two equally weighted rotations 90 degrees apart add
                // up to a length of about 0.92. Dividing by the length restores a unit quaternion.
                const float length = std::sqrt(Dot(mix.rotation, mix.rotation));
                *static_cast<Quaternionf*>(bound.target) =
                    length < kMinimumRotationLength ? Quaternionf::identity() : mix.rotation * (1.0f / length);
                return;
            }
            default:
                break;
        }
        SetLegacyFloatValue(bound, mix.value);
        if (bound.kind == kLegacyFloat || bound.kind == kLegacyBool || bound.kind == kLegacyCustom)
        {
            // A change of object ends the run. Records on objects A, A, B, A cause three calls,
            // for A, B and A, so keeping an object's records together saves calls.
            if (bound.targetObject != m_Remembered)
                FlushAwake();
            m_Remembered = bound.targetObject;
        }
    }

private:
    void FlushAwake()
    {
        if (m_Remembered != nullptr)
            m_Remembered->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Remembered = nullptr;
    }

    Object* m_Remembered = nullptr;
};
}

// Runs one sampling pass in a fixed order: drop dead bindings, rebind, sort, choose the active
// states, mix, notify. Validation comes first because it may raise the rebind bit that the next
// step tests, and sorting must precede mixing because the layer rules depend on the order.
void Animation::SampleAndApply()
{
    ++m_SampleCount;
    ValidateBoundCurves();
    if ((m_DirtyBits & AnimationState::kRebindCurves) != 0)
        RebuildBoundCurves();
    if ((m_DirtyBits & AnimationState::kResortStates) != 0)
    {
        SortStates();
        // Mask bits are positions in the active list, so a new order makes the masks stale; a
        // count of 0 forces them to be built again.
        m_ActiveStateCount = 0;
        m_DirtyBits &= ~AnimationState::kResortStates;
    }
    if (m_BoundCurves.empty())
        return;
    // True selects the pass that uses per-record state masks; false means too many states for a
    // mask, and weights are worked out per record from the whole table.
    if (BuildActiveStates())
    {
        // With no active state nothing is written, though the transforms are still notified below.
        if (m_ActiveStateCount > 0)
            MixActiveStates();
    }
    else
        MixAllStates();
    NotifyTransformsChanged();
}

void Animation::ValidateBoundCurves()
{
    // The targets are only those of the curves bound now.
    if (m_BoundCurves.empty())
        return;
    // Records hold raw pointers into their targets. An ID that no longer resolves to the same
    // object shows that the pointer must not be written through.
    for (const BoundTarget& target : m_BoundTargets)
        if (Object::IDToPointer(target.instanceID) != target.object)
        {
            m_BoundCurves.clear();
            m_DirtyBits |= AnimationState::kRebindCurves;
            return;
        }
}

// Works in phases: gather the curve identities of all clips, bind them to targets, then give each
// state an array with one slot per bound record. The arrays come last because their size is known
// only after binding.
void Animation::RebuildBoundCurves()
{
    m_BoundCurves.clear();
    m_AnimatedTransforms.clear();
    m_BindMask = 0;
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    // Without a root transform the records stay empty and the rebind bit is still cleared, so the
    // attempt is not repeated on each sample.
    if (root != nullptr)
    {
        LegacyCurveIDTable table;
        PrepareCurveIDTable(table);
        std::vector<std::vector<std::pair<uint32_t, void*>>> slots(m_States.size());
        for (size_t i = 0; i < m_States.size(); ++i)
        {
            AnimationClip* clip = m_States[i]->GetClip();
            if (clip == nullptr || m_States[i]->HasFlag(AnimationState::kIsClone))
                continue;
            ClipCurveCollector collector(table, slots[i]);
            collector.AddTransformCurves(clip->GetRotationCurves(), "m_LocalRotation");
            collector.AddTransformCurves(clip->GetEulerCurves(), "m_LocalEuler");
            collector.AddTransformCurves(clip->GetPositionCurves(), "m_LocalPosition");
            collector.AddTransformCurves(clip->GetScaleCurves(), "m_LocalScale");
            collector.AddFloatCurves(clip->GetFloatCurves());
        }
        BindCurveIDs(GetTypeTreeCache(), table, *root, m_BoundCurves, m_AnimatedTransforms, m_BindMask);
        CollectBoundTargets();
        for (size_t i = 0; i < m_States.size(); ++i)
        {
            if (m_States[i]->HasFlag(AnimationState::kIsClone))
                continue;
            // Also replaces the arrays of states without a clip; their slots stay null and drive
            // nothing.
            m_States[i]->AllocateCurveSlots(m_BoundCurves.size());
            // Slots of unbound records stay null, which keeps such records out of the state masks.
            // Should two curves of a clip share an index, the later one takes the slot.
            for (const auto& slot : slots[i])
                if (m_BoundCurves[slot.first].BaseKind() != kLegacyUnbound)
                    m_States[i]->GetCurveSlots()[slot.first] = slot.second;
        }
        // Clones feed the same records from their source's slots.
        for (AnimationState* clone : m_States)
        {
            if (!clone->HasFlag(AnimationState::kIsClone))
                continue;
            // The shared pointer may refer to an array that its source has just freed. Releasing
            // only forgets it, as a clone does not own it, and a clone whose source is gone is
            // left with no slots.
            clone->ReleaseCurveSlots();
            for (AnimationState* source : m_States)
                if (!source->HasFlag(AnimationState::kIsClone) && source->GetName() == clone->GetParentName())
                {
                    clone->ShareCurveSlots(*source);
                    break;
                }
        }
    }
    m_ActiveStateCount = 0;
    m_DirtyBits &= ~AnimationState::kRebindCurves;
}

void Animation::CollectBoundTargets()
{
    // Many records can share one object, so the list is reduced to distinct pairs and validation
    // looks up each only once.
    m_BoundTargets.clear();
    for (const LegacyBoundCurve& bound : m_BoundCurves)
        m_BoundTargets.push_back(BoundTarget{bound.instanceID, bound.targetObject});
    const auto before = [](const BoundTarget& a, const BoundTarget& b) {
        // std::less gives unrelated pointers a total order, which the built-in operator does not
        // promise.
        return a.instanceID != b.instanceID ? a.instanceID < b.instanceID : std::less<Object*>()(a.object, b.object);
    };
    const auto same = [](const BoundTarget& a, const BoundTarget& b) {
        return a.instanceID == b.instanceID && a.object == b.object;
    };
    std::sort(m_BoundTargets.begin(), m_BoundTargets.end(), before);
    m_BoundTargets.resize_uninitialized(
        size_t(std::unique(m_BoundTargets.begin(), m_BoundTargets.end(), same) - m_BoundTargets.begin()));
}

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), StateOrdersBefore);
}

// Collects the active states in table order and gives each bound record a bit mask of those that
// drive it. Returns false when the fixed array fills up before the table ends.
bool Animation::BuildActiveStates()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!IsActiveState(*state))
            continue;
        changed = changed || m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
        // An array filled by the very last state of the table is still fine; the fast pass is
        // given up only if states remain unchecked.
        if (count == kMaxActiveStates && i + 1 < m_States.size())
        {
            // The masks no longer match the table: the next fast pass rebuilds them.
            m_ActiveStateCount = 0;
            return false;
        }
    }
    // The same states at the same positions leave the masks valid, so the loop over all records is
    // skipped.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        // Bit k stands for m_ActiveStates[k]: a record driven by states 0 and 2 gets mask 5.
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
        {
            const AnimationState& state = *m_ActiveStates[k];
            if (j < state.GetCurveSlotCount() && state.GetCurveSlots()[j] != nullptr)
                mask |= 1u << k;
        }
        m_BoundCurves[j].stateMask = mask;
    }
    return true;
}

void Animation::ComputeMaskWeights(uint32_t mask, float* weights) const
{
    // States outside the mask keep an entry of 0, so indices still match the active list and
    // ApplyLayerRules sees the layers in sorted order.
    for (int k = 0; k < m_ActiveStateCount; ++k)
        weights[k] = (mask & (1u << k)) != 0 ? m_ActiveStates[k]->GetWeight() : 0.0f;
    ApplyLayerRules(m_ActiveStates, m_ActiveStateCount, weights);
}

void Animation::ComputeCurveWeights(size_t curveIndex, float* weights) const
{
    const int count = (int)m_States.size();
    for (int k = 0; k < count; ++k)
    {
        const AnimationState& state = *m_States[k];
        // The slot count is tested before the slot is read, since a state without slots has a null
        // array.
        const bool member = IsActiveState(state) && curveIndex < state.GetCurveSlotCount() &&
            state.GetCurveSlots()[curveIndex] != nullptr;
        weights[k] = member ? state.GetWeight() : 0.0f;
    }
    ApplyLayerRules(m_States.data(), count, weights);
}

void Animation::MixActiveStates()
{
    float weights[kMaxActiveStates];
    uint32_t weightedMask = 0;
    bool haveWeights = false;
    MixWriter writer;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[j];
        if (bound.stateMask == 0 || bound.BaseKind() == kLegacyUnbound)
            continue;
        // Neighbouring records are often driven by the same states, so weights are reused until
        // the mask changes: masks 3, 3, 5 need two computations.
        if (!haveWeights || bound.stateMask != weightedMask)
        {
            ComputeMaskWeights(bound.stateMask, weights);
            weightedMask = bound.stateMask;
            haveWeights = true;
        }
        ValueMix mix;
        for (int k = 0; k < m_ActiveStateCount; ++k)
            if ((bound.stateMask & (1u << k)) != 0)
                mix.Add(bound.BaseKind(), m_ActiveStates[k]->GetCurveSlots()[j], m_ActiveStates[k]->GetWrappedTime(),
                    weights[k]);
        writer.Write(bound, mix);
    }
}

void Animation::MixAllStates()
{
    const size_t count = m_States.size();
    const size_t bytes = count * sizeof(float);
    alignas(16) uint8_t stackWeights[kStackWeightBytes];
    TempAllocationHolder heapWeights;
    // With 4-byte floats, 499 states take 1996 bytes and stay on the stack; 500 reach the limit
    // and go to the heap.
    if (bytes >= kStackWeightBytes)
        heapWeights.Reset(KEMRA_MALLOC(kMemTempAlloc, bytes));
    float* weights = reinterpret_cast<float*>(bytes < kStackWeightBytes ? stackWeights : heapWeights.Get());
    MixWriter writer;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[j];
        if (bound.BaseKind() == kLegacyUnbound)
            continue;
        // There are no masks in this pass, so the weights are computed anew for each record.
        ComputeCurveWeights(j, weights);
        ValueMix mix;
        // A positive weight proves that the state has a slot for this record, as
        // ComputeCurveWeights gives 0 to the others. That makes the unchecked slot read valid.
        for (size_t k = 0; k < count; ++k)
            if (weights[k] > kMinimumWeight)
                mix.Add(bound.BaseKind(), m_States[k]->GetCurveSlots()[j], m_States[k]->GetWrappedTime(), weights[k]);
        // A value no state contributes to keeps what the target holds now, instead of being
        // overwritten with zeros.
        if (mix.contributed)
            writer.Write(bound, mix);
    }
}

void Animation::NotifyTransformsChanged()
{
    // Sent once per bound transform after all values are written, so listeners do not see a
    // half-updated pose.
    const uint32_t mask = m_BindMask | (m_AnimatePhysics ? TransformChange::PhysicsAnimation : 0u);
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(mask);
}
