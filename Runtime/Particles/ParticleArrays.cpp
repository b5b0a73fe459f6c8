/*
 * Stores particle attributes in parallel arrays and keeps the arrays in use at one common length.
 * ForEachArray turns the usage flags into the set of arrays to visit, and Reserve, Resize, Swap
 * and CopyElement all go through it. CopyFrom repeats that list by hand because its caller decides
 * on the axis and the extra floats, so a new attribute has to be added in both places. Collision
 * events sit apart in two alternating buffers whose length has nothing to do with the particle
 * count.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <utility>

// The count starts at 1, so the creator already holds a reference and must release it like any
// other holder.
ParticleArrays::ParticleArrays()
    : usesAxisOfRotation(false), usesRotationalSpeed(false), uses3DRotation(false), usesEmitterVelocity(false),
      extraFloatArrayCount(0), currentCollisionBuffer(0), usesCollisionEvents(0), refCount(1)
{
}

// Element types differ between arrays, so callers pass generic lambdas. An array whose flag is off
// is skipped and may keep an outdated length, which is why the Enable methods size theirs from
// position.
template<class Fn>
void ParticleArrays::ForEachArray(Fn&& fn)
{
    fn(position);
    fn(velocity);
    fn(animatedVelocity);
    if (usesEmitterVelocity)
        fn(emitterVelocity);
    if (usesAxisOfRotation)
        fn(axisOfRotation);
    if (uses3DRotation)
    {
        fn(rotationX);
        fn(rotationY);
    }
    fn(rotation);
    if (usesRotationalSpeed)
    {
        fn(rotationalSpeed);
        // The X and Y speeds need both flags, matching what EnableRotationalSpeed and CopyFrom do.
        if (uses3DRotation)
        {
            fn(rotationalSpeedX);
            fn(rotationalSpeedY);
        }
    }
    fn(size);
    fn(color);
    fn(randomSeed);
    fn(agePercent);
    fn(invStartLifetime);
    for (int i = 0; i < extraFloatArrayCount; ++i)
        fn(extraFloats[i]);
}

void ParticleArrays::EnableAxisOfRotation()
{
    usesAxisOfRotation = true;
    // Emptying first makes every element a new one, so the default reaches existing particles too,
    // and a repeated call resets them all.
    axisOfRotation.resize_uninitialized(0);
    axisOfRotation.resize_initialized(array_size(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleArrays::EnableEmitterVelocity()
{
    usesEmitterVelocity = true;
    emitterVelocity.resize_uninitialized(0);
    emitterVelocity.resize_initialized(array_size(), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleArrays::EnableRotationalSpeed()
{
    usesRotationalSpeed = true;
    const size_t count = array_size();
    auto zeroFill = [count](dynamic_array<float>& a) {
        a.resize_uninitialized(0);
        a.resize_initialized(count, 0.0f);
    };
    zeroFill(rotationalSpeed);
    if (uses3DRotation)
    {
        zeroFill(rotationalSpeedX);
        zeroFill(rotationalSpeedY);
    }
}

void ParticleArrays::Enable3DRotation()
{
    uses3DRotation = true;
    const size_t count = array_size();
    rotationX.resize_uninitialized(0);
    rotationX.resize_initialized(count, 0.0f);
    rotationY.resize_uninitialized(0);
    rotationY.resize_initialized(count, 0.0f);
    // Brings the X and Y speed arrays up to length now that the 3D flag is set. It also zeroes
    // rotationalSpeed, so speeds have to be written after this call.
    if (usesRotationalSpeed)
        EnableRotationalSpeed();
}

void ParticleArrays::SetUsesCollisionEvents(bool uses)
{
    if (GetUsesCollisionEvents() == uses)
        return;
    usesCollisionEvents = uses ? 1 : 0;
    // Drops both buffers, so events gathered earlier cannot surface after collection is turned
    // off.
    if (!uses)
        ClearCollisionEvents();
}

void ParticleArrays::SetExtraFloatArrayCount(int count)
{
    count = std::clamp(count, 0, (int)kMaxExtraFloatArrays);
    // Zeroes just the arrays being added; those already in use keep their values. Going from 2 to
    // 1 and back to 2 therefore clears the second one. The loop needs the old count, so the member
    // is updated last.
    for (int i = extraFloatArrayCount; i < count; ++i)
    {
        extraFloats[i].resize_uninitialized(0);
        extraFloats[i].resize_initialized(array_size(), 0.0f);
    }
    extraFloatArrayCount = count;
}

void ParticleArrays::Reserve(size_t count)
{
    ForEachArray([count](auto& a) { a.reserve(count); });
}

void ParticleArrays::Resize(size_t count)
{
    ForEachArray([count](auto& a) { a.resize_uninitialized(count); });
}

void ParticleArrays::Swap(size_t i, size_t j)
{
    ForEachArray([i, j](auto& a) { std::swap(a[i], a[j]); });
}

// With five particles, removing index 1 is CopyElement(1, 4) followed by Resize(4).
void ParticleArrays::CopyElement(size_t destination, size_t source)
{
    ForEachArray([destination, source](auto& a) { a[destination] = a[source]; });
}

namespace
{
template<class T>
void CopyInto(dynamic_array<T>& to, const dynamic_array<T>& from, size_t start)
{
    // std::copy does not grow its target, so `to` must already hold start + from.size() elements:
    // 3 particles copied to start 10 need a length of at least 13.
    std::copy(from.begin(), from.end(), to.begin() + start);
}
}

void ParticleArrays::CopyFrom(const ParticleArrays& other, size_t start, bool withAxis, bool withExtras)
{
    if (other.array_size() == 0)
        return;
    CopyInto(position, other.position, start);
    CopyInto(velocity, other.velocity, start);
    CopyInto(animatedVelocity, other.animatedVelocity, start);
    if (usesEmitterVelocity)
        CopyInto(emitterVelocity, other.emitterVelocity, start);
    // Follows the argument rather than usesAxisOfRotation, so the caller must pass true only when
    // this side's axis array has been sized.
    if (withAxis)
        CopyInto(axisOfRotation, other.axisOfRotation, start);
    if (uses3DRotation)
    {
        CopyInto(rotationX, other.rotationX, start);
        CopyInto(rotationY, other.rotationY, start);
    }
    CopyInto(rotation, other.rotation, start);
    if (usesRotationalSpeed)
    {
        CopyInto(rotationalSpeed, other.rotationalSpeed, start);
        if (uses3DRotation)
        {
            CopyInto(rotationalSpeedX, other.rotationalSpeedX, start);
            CopyInto(rotationalSpeedY, other.rotationalSpeedY, start);
        }
    }
    CopyInto(size, other.size, start);
    CopyInto(color, other.color, start);
    CopyInto(randomSeed, other.randomSeed, start);
    CopyInto(agePercent, other.agePercent, start);
    CopyInto(invStartLifetime, other.invStartLifetime, start);
    // This side's count drives the loop, so `other` needs its extra arrays filled at least that
    // far.
    if (withExtras)
        for (int i = 0; i < extraFloatArrayCount; ++i)
            CopyInto(extraFloats[i], other.extraFloats[i], start);
}

void ParticleArrays::AddCollisionEvent(const ParticleCollisionEvent& event)
{
    dynamic_array<ParticleCollisionEvent>& events = GetCurrentCollisionEvents();
    // Capacity goes 1, 2, 4, 8 and so on, which keeps the number of reallocations low when many
    // events arrive.
    if (events.size() == events.capacity())
        events.reserve(events.capacity() == 0 ? 1 : events.capacity() * 2);
    events.push_back(event);
}

// Works on the current buffer, so it has to run before the swap to affect the finished frame.
// std::sort is not stable: events of one body end up adjacent, but in no promised order among
// themselves.
void ParticleArrays::SortCollisionEvents()
{
    dynamic_array<ParticleCollisionEvent>& events = GetCurrentCollisionEvents();
    std::sort(events.begin(), events.end(),
        [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) { return a.bodyInstanceID < b.bodyInstanceID; });
}

void ParticleArrays::SwapCollisionEventBuffers()
{
    // The index alternates between 0 and 1. Clearing the new current buffer discards the events
    // from two swaps ago, so readers of the previous buffer have until the next swap.
    currentCollisionBuffer = (currentCollisionBuffer + 1) % 2;
    collisionEvents[currentCollisionBuffer].clear();
}

void ParticleArrays::ClearCollisionEvents()
{
    collisionEvents[0].clear();
    collisionEvents[1].clear();
}
