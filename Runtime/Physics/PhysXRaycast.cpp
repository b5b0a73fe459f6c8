/*
 * Forwards engine-side ray and segment queries to the PhysicsQuery of the current physics manager.
 * Three of the four methods look the manager up again on each call, so no pointer can outlive it;
 * without a manager they report no hits and leave the caller's array or hit as it was.
 * GetHitGameObject needs no manager, since it works from the hit alone.
 */
#include "Runtime/Physics/PhysXRaycast.h"

#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"

int PhysXRaycast::IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask,
    bool dynamicToo, int candidateLimit, int triggerMode, bool acceptStartHits)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return 0;
    return manager->GetQuery().IntersectSegments(segments, hits, layerMask, dynamicToo, candidateLimit, triggerMode, acceptStartHits);
}

bool PhysXRaycast::Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerMode, RaycastHit& hit)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetQuery().Raycast(ray, maxDistance, hit, layerMask, triggerMode);
}

void PhysXRaycast::RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerMode, dynamic_array<RaycastHit>& hits)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    const dynamic_array<RaycastHit>& found = manager->GetQuery().RaycastAll(ray, maxDistance, layerMask, triggerMode);
    // Hits are appended: with 2 entries already in `hits` and 3 found, it ends with 5.
    hits.reserve(hits.size() + found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

Kemra::GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit)
{
    return PhysicsQuery::GetHitGameObject(hit);
}
