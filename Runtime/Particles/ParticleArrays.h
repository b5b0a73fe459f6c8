#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Particles/ParticleCollisionEvent.h"

// One system's particles as parallel arrays of the particle count, one per
// attribute, so the update streams through one attribute at a time. The
// optional arrays exist only while their flag is set; every operation below
// covers exactly the arrays in use. Removing particle i moves the last one
// into its slot (CopyElement, then a shorter Resize): order is not stable.
// Thread safety: written by the owning system's update job or, between jobs,
// by the main thread; the renderer reads under a reference. Only the
// reference count is atomic.
struct ParticleArrays
{
    enum { kMaxExtraFloatArrays = 2 };

    ParticleArrays();

    size_t array_size() const { return position.size(); }

    void EnableAxisOfRotation();
    void EnableEmitterVelocity();
    void EnableRotationalSpeed();
    void Enable3DRotation();
    void SetUsesCollisionEvents(bool uses);
    bool GetUsesCollisionEvents() const { return usesCollisionEvents != 0; }
    // At most two; a smaller count keeps the arrays but stops their use.
    void SetExtraFloatArrayCount(int count);
    int GetExtraFloatArrayCount() const { return extraFloatArrayCount; }

    void Reserve(size_t count);
    // New elements are not initialized: the caller fills them.
    void Resize(size_t count);
    void Swap(size_t i, size_t j);
    void CopyElement(size_t destination, size_t source);
    // Copies all of `other` from element `start` on; this one must already be
    // long enough and `other` must carry the arrays this one's flags ask for.
    void CopyFrom(const ParticleArrays& other, size_t start, bool withAxis, bool withExtras);

    // The current collision buffer grows by doubling from 1.
    void AddCollisionEvent(const ParticleCollisionEvent& event);
    // By body instance ID, ascending, so messages go out one body at a time.
    void SortCollisionEvents();
    // The finished frame's events stay in the other buffer; the new current
    // one starts empty.
    void SwapCollisionEventBuffers();
    void ClearCollisionEvents();
    dynamic_array<ParticleCollisionEvent>& GetCurrentCollisionEvents() { return collisionEvents[currentCollisionBuffer]; }
    const dynamic_array<ParticleCollisionEvent>& GetPreviousCollisionEvents() const { return collisionEvents[1 - currentCollisionBuffer]; }

    // A holder that reads the arrays from other threads takes a reference;
    // Release answers true for the decrement that reached 0, whose caller
    // frees the arrays.
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    bool Release() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> emitterVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotationX;
    dynamic_array<float> rotationY;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeedX;
    dynamic_array<float> rotationalSpeedY;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> extraFloats[kMaxExtraFloatArrays];

    bool usesAxisOfRotation;
    bool usesRotationalSpeed;
    bool uses3DRotation;
    bool usesEmitterVelocity;
    int extraFloatArrayCount;

    dynamic_array<ParticleCollisionEvent> collisionEvents[2];
    int currentCollisionBuffer;
    int usesCollisionEvents;

    std::atomic<int> refCount;

private:
    template<class Fn>
    void ForEachArray(Fn&& fn);
};

// Particles per step of capacity growth while emitting.
constexpr size_t kParticleCapacityStep = 64;
