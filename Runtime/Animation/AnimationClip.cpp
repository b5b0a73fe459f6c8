/*
 * Implements a clip that carries its animation in two forms: editable curves with events, and a
 * muscle clip placed in the clip's own arena. Speed, duration and loop queries read the muscle
 * clip and fall back to zero or false without one, while the time range is gathered from the
 * curves and events and cached. During loading, the transfer code in the header calls the helpers
 * near the end to reserve the arena, check the curve binding and adapt older data. AwakeFromLoad
 * then resets the cached range and tells the motion's users and the change callback.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// There is a single slot: setting a callback replaces the previous one, and null turns the
// notification off.
AnimationClipChangedCallback gClipChangedCallback = nullptr;

// The inverted pair (infinity, -infinity) serves twice: as the start value for Union, where
// joining any finite range gives that range, and in m_TimeRange as the mark that nothing is cached
// yet.
const float kInfinity = std::numeric_limits<float>::infinity();
const int kAnimatorClassID = 95;
const int kTransformClassID = 4;
// The motion and root curves lead the humanoid curve names.
const int kLastRootCurveIndex = 13;

std::pair<float, float> Union(std::pair<float, float> range, std::pair<float, float> other)
{
    return std::make_pair(std::min(range.first, other.first), std::max(range.second, other.second));
}

template<class Curves>
std::pair<float, float> RangeOfCurves(const Curves& curves, std::pair<float, float> range)
{
    for (const auto& record : curves)
        range = Union(range, record.curve.GetRange());
    return range;
}
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

void SetAnimationClipChangedCallback(AnimationClipChangedCallback callback)
{
    gClipChangedCallback = callback;
}

AnimationClip::AnimationClip(MemoryLabel label)
    : Motion(label)
    , m_MuscleClipAllocator(kMuscleClipBlockSize)
    , m_SampleRate(60.0f)
    , m_Compressed(false)
    , m_UseHighQualityCurve(true)
    , m_Legacy(false)
    , m_WrapMode(0)
    , m_MuscleClip(nullptr)
    , m_MuscleClipSize(0)
    , m_TimeRange(0.0f, 0.0f)
    , m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip::~AnimationClip()
{
    // The allocator frees the muscle clip and all its arrays at once.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
}

void AnimationClip::MainThreadCleanup()
{
    // The callback runs before the list is cleared, so the receiver can still walk the states that
    // used this clip.
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(nullptr, m_States);
    m_States.clear();
    SendMessageToUsers(kDidDeleteMotion);
    Super::MainThreadCleanup();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SendMessageToUsers(kDidModifyMotion);
    // Empties the cache, so the next GetCurveTimeRange gathers the range from the newly loaded
    // curves. This comes before the callback, which may ask for the length.
    m_TimeRange = std::make_pair(kInfinity, -kInfinity);
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_States);
}

void AnimationClip::SetName(const char* name)
{
    // Copied, because the text behind GetName may change in Super::SetName; users are only told
    // when the name really differs.
    const EngineString previous(GetName());
    Super::SetName(name);
    if (previous != GetName())
        SendMessageToUsers(kDidModifyMotion);
}

float AnimationClip::GetMuscleClipDuration() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetMeanAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetMeanVelocity() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const kinetra::float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the linear speed by 1 + (angular / 2)^2, so turning makes a clip count as faster.
// Velocity (3, 0, 4) with angular speed 2 gives 5 * (1 + 1) = 10. A clip with no linear velocity
// gives 0 however fast it turns.
float AnimationClip::GetEffectiveSpeed() const
{
    const Vector3f v = GetMeanVelocity();
    const double halfAngular = (double)GetMeanAngularSpeed() * 0.5;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return (float)((double)length * (1.0 + halfAngular * halfAngular));
}

// Looks at the editable curves first, where root and motion curves do not count, then at the
// binding table, where any Animator binding is enough. The table is consulted only when a muscle
// clip exists.
bool AnimationClip::HasHumanoidCurves() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        if (HumanCurveIndexFromHash(kinetra::ValueNameHash(curve.attribute.c_str())) > kLastRootCurveIndex)
            return true;
    }
    if (m_MuscleClip == nullptr)
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        if (binding.classID == kAnimatorClassID)
            return true;
    return false;
}

bool AnimationClip::HasLoopTime() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

const ClipMuscleConstant* AnimationClip::GetRuntimeClip() const
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

std::pair<float, float> AnimationClip::GetCurveTimeRange()
{
    // Both ends are compared, since only the full inverted pair means that the range still has to
    // be gathered.
    if (!(m_TimeRange.first == kInfinity && m_TimeRange.second == -kInfinity))
        return m_TimeRange;
    std::pair<float, float> range(kInfinity, -kInfinity);
    range = RangeOfCurves(m_RotationCurves, range);
    range = RangeOfCurves(m_EulerCurves, range);
    range = RangeOfCurves(m_PositionCurves, range);
    range = RangeOfCurves(m_ScaleCurves, range);
    range = RangeOfCurves(m_FloatCurves, range);
    // The last reference is held for one frame.
    for (const PPtrCurve& curve : m_PPtrCurves)
        if (!curve.curve.empty())
            range = Union(range, std::make_pair(curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate));
    // Taking the first and last event is right only while the events are sorted by time; reading a
    // clip sorts them.
    if (!m_Events.empty())
        range = Union(range, std::make_pair(m_Events.front().time, m_Events.back().time));
    if (range.first == kInfinity && range.second == -kInfinity)
        range = std::make_pair(0.0f, 1.0f);
    m_TimeRange = range;
    return m_TimeRange;
}

float AnimationClip::GetLength()
{
    // The two branches measure differently: the muscle clip gives stop minus start, the curves
    // give only the stop time. Curves that span 0.5 to 2 therefore have length 2, not 1.5.
    if (!m_Legacy && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    return GetCurveTimeRange().second;
}

void AnimationClip::CompressRotationCurves(CompressedAnimationCurves& out) const
{
    out.resize(m_RotationCurves.size());
    bool logged = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        out[i].Encode(m_RotationCurves[i]);
        const AnimationCurveTpl<Quaternionf>& curve = m_RotationCurves[i].curve;
        // Only the first key of a curve is tested, with a small tolerance for rounding, and the
        // message appears once per call however many curves are affected.
        if (!logged && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            LogString(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to "
                                   "look wrong, as negative time keys are not supported in compressed animation clips!",
                          GetName())
                          .c_str(),
                0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
            logged = true;
        }
    }
}

void AnimationClip::DecompressRotationCurves(const CompressedAnimationCurves& curves)
{
    m_RotationCurves.resize(curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i].Decode(m_RotationCurves[i]);
}

size_t AnimationClip::MuscleClipReservation(uint64_t bytesLeft) const
{
    // UINT64_MAX stands for no limit and is passed through, as adding a block to it would wrap
    // around. With 10000 bytes left, a stored size of 1000000 is cut to 14096.
    const uint64_t cap = bytesLeft == UINT64_MAX ? UINT64_MAX : bytesLeft + kMuscleClipBlockSize;
    return (size_t)std::min<uint64_t>(m_MuscleClipSize, cap);
}

// Keeps an existing muscle clip, so writing uses the present one and a repeated read fills the
// same object. Needs m_MuscleClipSize to be transferred first, as the reservation comes from it.
// With size 0 nothing is reserved, but a default clip is still allocated.
void AnimationClip::EnsureMuscleClip(uint64_t bytesLeft)
{
    if (m_MuscleClip != nullptr)
        return;
    const size_t reservation = MuscleClipReservation(bytesLeft);
    if (reservation < m_MuscleClipSize)
        LogError(FormatString("The animation clip '%s' stores a muscle clip size of %u bytes, more than its data can "
                              "hold; %u bytes are reserved.",
            GetName(), m_MuscleClipSize, (unsigned)reservation));
    if (reservation != 0)
        m_MuscleClipAllocator.Reserve(reservation);
    if (void* storage = m_MuscleClipAllocator.Allocate(sizeof(ClipMuscleConstant), 16))
        m_MuscleClip = new (storage) ClipMuscleConstant();
}

void AnimationClip::RefuseDamagedBinding()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull() || m_MuscleClipSize == 0)
        return;
    const ValueArrayConstant* binding = m_MuscleClip->m_Clip.Get()->m_Binding.Get();
    const char* reason = nullptr;
    if (binding == nullptr || kinetra::ValidateValueArrayConstant(*binding, &reason))
        return;
    LogError(FormatString("The animation clip '%s' has a damaged curve binding (%s); its muscle clip is not used.", GetName(), reason));
    // The size is cleared and not the pointer: GetRuntimeClip then answers null, while the object
    // itself stays in the arena and GetMuscleClip still returns it.
    m_MuscleClipSize = 0;
}

void AnimationClip::RenameMotionCurvesToRoot()
{
    static const char* const kMotionCurves[] = {
        "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        // Replaces the prefix and keeps the rest: "MotionT.x" becomes "RootT.x". The new name
        // matches no entry of the list, so a curve is renamed at most once.
        for (const char* name : kMotionCurves)
            if (curve.attribute == name)
                curve.attribute = EngineString("Root") + (name + std::strlen("Motion"));
    }
}

// Rebuilds generic bindings from the value array of the muscle clip and adds them after those
// already in the table. Position, rotation and scale become one Transform binding each, with
// attribute 1, 2 or 3; other values become Animator bindings, one per value.
void AnimationClip::AppendBindingsFromMuscleClip()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull())
        return;
    const ValueArrayConstant* values = m_MuscleClip->m_Clip.Get()->m_Binding.Get();
    if (values == nullptr)
        return;
    const uint32_t position = kinetra::ValueTypeIDFromIndex(kinetra::kPositionXValueIndex);
    const uint32_t rotation = kinetra::ValueTypeIDFromIndex(kinetra::kQuaternionXValueIndex);
    const uint32_t scale = kinetra::ValueTypeIDFromIndex(kinetra::kScaleXValueIndex);
    const uint32_t count = values->m_ValueArray.size();
    for (uint32_t i = 0; i < count;)
    {
        const ValueConstant& value = values->m_ValueArray[i];
        GenericBinding binding;
        if (value.m_TypeID == position || value.m_TypeID == rotation || value.m_TypeID == scale)
        {
            binding.path = value.m_ID;
            binding.classID = kTransformClassID;
            binding.attribute = value.m_TypeID == position ? 1 : value.m_TypeID == rotation ? 2 : 3;
            // Steps over the remaining components, which must lie next to each other: a position,
            // rotation and scale in a row start at 0, 3 and 7 and end at 10. Only the first
            // component's ID is used as the path.
            i += value.m_TypeID == rotation ? 4 : 3;
        }
        else
        {
            binding.attribute = value.m_ID;
            binding.classID = kAnimatorClassID;
            i += 1;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}
