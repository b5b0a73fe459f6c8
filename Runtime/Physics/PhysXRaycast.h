#pragma once

#include "Runtime/Physics/IRaycast.h"

// The physics module's IRaycast: the physics manager's queries, for core code.
// Made by the kit's start-up and deleted, after it is unregistered, first
// thing at shutdown. Holds nothing of its own.
class PhysXRaycast : public IRaycast
{
public:
    int IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask, bool dynamicToo,
        int candidateLimit, int triggerMode, bool acceptStartHits) override;
    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerMode, RaycastHit& hit) override;
    void RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerMode, dynamic_array<RaycastHit>& hits) override;
    Kemra::GameObject* GetHitGameObject(const RaycastHit& hit) override;
};
