/*
 * Detects and answers particle collisions, either with planes taken from transforms or with the
 * physics world through rays. BuildPlanes fills the playback state, PlanesToLocalSpace converts
 * those planes for systems that simulate in local space, Update uses them after an integration
 * step, and FreePlanes releases them. Update first fills one result per particle, then finds the
 * contacts, reflects the particles that touch, records events and kills those that became too old
 * or too slow. The ray budget and the next ray index live in the playback state, so one call
 * continues where the previous one stopped.
 */
#include "Runtime/Particles/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// Into [0, top]; NaN gives 0.
float ClampScalar(float v, float top)
{
    return v > 0.0f ? std::min(v, top) : 0.0f;
}
}

CollisionModule::CollisionModule()
    : ParticleSystemModule(false), m_Type(0), m_CollisionMode(0), m_MinKillSpeed(0.0f), m_RadiusScale(1.0f),
      m_CollidesWithDynamic(true), m_InteriorCollisions(true), m_MaxCollisionShapes(256), m_Quality(0),
      m_VoxelSize(0.5f), m_CollisionMessages(false), m_Random(0)
{
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_Dampen.SetConstant(0.0f);
    m_Bounce.SetConstant(1.0f);
    m_EnergyLossOnCollision.SetConstant(0.0f);
}

void CollisionModule::CheckConsistency()
{
    m_Dampen.SetScalar(ClampScalar(m_Dampen.GetScalar(), 1.0f));
    m_Bounce.SetScalar(ClampScalar(m_Bounce.GetScalar(), 2.0f));
    m_EnergyLossOnCollision.SetScalar(ClampScalar(m_EnergyLossOnCollision.GetScalar(), 1.0f));
    if (!(m_RadiusScale >= 0.01f))
        m_RadiusScale = 0.01f;
}

void CollisionModule::SeedCollisionRand(Rand& rand, uint32_t seed)
{
    rand.x = seed;
    rand.y = rand.x * 1812433253u + 1u;
    rand.z = rand.y * 1812433253u + 1u;
    rand.w = rand.z * 1812433253u + 1u;
}

void CollisionModule::ResetSeed(uint32_t systemSeed)
{
    SeedCollisionRand(m_Random, systemSeed != 0 ? systemSeed : NextParticleModuleSeed());
}

namespace
{
// The plane scaled so that its normal has unit length; a degenerate normal
// leaves it as it is.
Plane NormalizedPlane(const Vector3f& normal, float d)
{
    // Normal and d are divided by the same length, so the plane stays where it is: (0, 2, 0) with
    // d = -6 becomes (0, 1, 0) with d = -3, still y = 3. The negated test below also catches a NaN
    // length.
    const float length = Magnitude(normal);
    if (!(length > 1e-30f))
        return Plane(normal, d);
    const float inverse = 1.0f / length;
    return Plane(normal * inverse, d * inverse);
}

// One particle's collision of a pass; d at the largest float is none.
struct CollisionResult
{
    // The plane test leaves this unset when it finds nothing, so distance must be compared with
    // kNoCollision before it is read.
    Vector3f normal;
    float distance;
    bool exactRay;
    // 0 for plane transforms, which keeps Update from recording events for them; the world test
    // starts from -1.
    int colliderInstanceID;
    int bodyInstanceID;
};

constexpr float kNoCollision = std::numeric_limits<float>::max();
constexpr float kFloatEpsilon = 1.1920929e-07f;
}

void CollisionModule::BuildPlanes(ParticleSystemPlaybackState& state) const
{
    FreePlanes(state);
    if (m_Type != 0)
        return;
    Transform* live[kMaxPlanes];
    int count = 0;
    for (const PPtr<Transform>& reference : m_Planes)
        if (Transform* transform = reference.Dereference())
            live[count++] = transform;
    if (count == 0)
        return;
    state.collisionPlanes = static_cast<Plane*>(KEMRA_MALLOC(kMemTempAlloc, sizeof(Plane) * count));
    for (int i = 0; i < count; ++i)
    {
        // The plane goes through the transform's position with its up axis as normal. An unrotated
        // transform at height 2 gives (0, 1, 0) with d = -2, so a point at height 5 lies 5 - 2 = 3
        // in front.
        const Vector3f normal = RotateVectorByQuat(live[i]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        new (&state.collisionPlanes[i]) Plane(NormalizedPlane(normal, -Dot(normal, live[i]->GetPosition())));
    }
    state.collisionPlaneCount = count;
}

void CollisionModule::PlanesToLocalSpace(const ParticleSystemReadOnlySettings& settings, ParticleSystemPlaybackState& state)
{
    if (!settings.moveWithTransform)
        return;
    for (int i = 0; i < state.collisionPlaneCount; ++i)
    {
        Plane& plane = state.collisionPlanes[i];
        // With a unit normal, normal * -d is the plane's point nearest the origin. It is converted
        // as a point, the normal as a vector, and d is rebuilt from both. If worldToLocal halves
        // lengths, y = 4 gives q at height 2 and a normal of length 0.5, which normalizes to (0,
        // 1, 0) with d = -2.
        const Vector3f q = state.worldToLocal.MultiplyPoint3(plane.normal * -plane.distance);
        const Vector3f n = state.worldToLocal.MultiplyVector3(plane.normal);
        plane = NormalizedPlane(n, -Dot(n, q));
    }
}

void CollisionModule::FreePlanes(ParticleSystemPlaybackState& state)
{
    if (state.collisionPlanes != nullptr)
        KEMRA_FREE(kMemTempAlloc, state.collisionPlanes);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

namespace
{
struct ResponseSettings
{
    float radiusScale;
    float minKillSpeedSquared;
};

// The first plane within the particle's collision radius.
int CollidePlanes(const ParticleSystemPlaybackState& state, const ParticleArrays& particles, size_t fromIndex,
    float radiusScale, CollisionResult* results)
{
    int hits = 0;
    for (size_t i = fromIndex; i < particles.array_size(); ++i)
    {
        CollisionResult& result = results[i - fromIndex];
        result.distance = kNoCollision;
        result.exactRay = false;
        result.colliderInstanceID = 0;
        result.bodyInstanceID = 0;
        const float radius = particles.size[i] * 0.5f * radiusScale;
        for (int p = 0; p < state.collisionPlaneCount; ++p)
        {
            const Plane& plane = state.collisionPlanes[p];
            // The distance is signed, so a particle anywhere behind the plane passes too;
            // PlaneContact then decides whether it crossed during this step. The first match in
            // array order ends the search.
            if (Dot(plane.normal, particles.position[i]) + plane.distance <= radius)
            {
                result.normal = plane.normal;
                result.distance = plane.distance;
                ++hits;
                break;
            }
        }
    }
    return hits;
}

// Where a plane collision of this step touched, or false when it does not
// count: motion along the plane, away from it, or a crossing outside the step.
bool PlaneContact(const CollisionResult& result, const Vector3f& position, const Vector3f& v, float dt, float radius,
    Vector3f& contact)
{
    const Vector3f& n = result.normal;
    const Vector3f step = v * dt;
    const Vector3f p0 = position - step;
    const float k = Dot(n, step);
    if (std::fabs(k) < kFloatEpsilon)
        return false;
    if (!result.exactRay && k >= 0.0f)
        return false;
    // The fraction of the step at which the centre met the plane. For the plane y = 0, a particle
    // now at -0.1 that moved by -0.5 started at 0.4, so t = 0.4 / 0.5 = 0.8.
    const float t = -(Dot(n, p0) + result.distance) / k;
    if (!result.exactRay && !(t >= 0.0f && t <= 1.0f))
        return false;
    contact = p0 + step * t + n * radius;
    return true;
}
}

namespace
{
// World contacts are placed this far in front of the plane, and a particle within this distance
// already counts as touching.
constexpr float kWorldContactSlack = 0.00001f;

CollisionResult NoCollision(int instanceID, bool exactRay)
{
    CollisionResult result;
    result.normal = Vector3f(0.0f, 0.0f, 0.0f);
    result.distance = kNoCollision;
    result.exactRay = exactRay;
    result.colliderInstanceID = instanceID;
    result.bodyInstanceID = instanceID;
    return result;
}

void TakePlane(CollisionResult& result, const Plane& plane, int colliderInstanceID, int bodyInstanceID)
{
    result.normal = plane.normal;
    result.distance = plane.distance;
    result.colliderInstanceID = colliderInstanceID;
    result.bodyInstanceID = bodyInstanceID;
}

// Where a world collision touched, or false when the particle is still more
// than the slack in front of the plane or moves along it.
bool WorldContact(const CollisionResult& result, const Vector3f& position, const Vector3f& v, Vector3f& contact)
{
    const Vector3f& n = result.normal;
    // No radius is added here: the plane was already moved out by the radius of the particle whose
    // ray found it.
    const float e = Dot(n, position) + result.distance;
    if (e > kWorldContactSlack)
        return false;
    const float k = Dot(n, v);
    if (std::fabs(k) < kFloatEpsilon)
        return false;
    // A time in seconds, not a fraction of the step. With e = -0.1 and k = -2 it is about -0.05,
    // so the contact is found by going back along the velocity until the distance equals the
    // slack.
    const float t = -(e - kWorldContactSlack) / k;
    contact = position + v * t;
    return true;
}
}

namespace
{
// The world test: rays for the particles of [windowStart, windowEnd) through
// the physics query (cache inserts with a cache), cache lookups for the
// others from `fromIndex`. Answers the hits the rays found.
int CollideWorld(CollisionModule& module, ParticleSystem& system, ParticleArrays& particles, size_t fromIndex, float dt, size_t windowStart,
    size_t windowEnd, CollisionResult* results)
{
    // The early return below leaves results uninitialized; Update's test of examined then stops it
    // before it reads them.
    IRaycast* raycast = module.m_CollisionMode == 0 ? GetIRaycast() : nullptr;
    // No 2D physics service exists here: 2D world collision finds nothing.
    if (raycast == nullptr)
        return 0;
    const ParticleSystemPlaybackState& state = system.GetState();
    const bool local = system.GetSettings().moveWithTransform;
    const bool cached = module.m_Quality > 0;
    const size_t count = particles.array_size();
    for (size_t i = fromIndex; i < count; ++i)
        results[i - fromIndex] = NoCollision(-1, !cached);

    dynamic_array<SegmentRecord> rays(kMemTempAlloc);
    rays.resize_uninitialized(windowEnd - windowStart);
    for (size_t i = windowStart; i < windowEnd; ++i)
    {
        SegmentRecord& ray = rays[i - windowStart];
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        ray.m_Header = (int32_t)(i - windowStart);
        ray.m_Start = particles.position[i] - v * dt;
        ray.m_Radius = particles.size[i] * 0.5f * module.m_RadiusScale;
        if (!cached)
            ray.m_End = particles.position[i];
        else
        {
            // A ray that feeds the cache has a fixed length, so that its plane can serve
            // neighbours too: a voxel size of 0.5 gives 2 units. A surface beyond this step causes
            // no response yet, because WorldContact rejects it until the particle gets there. A
            // particle at rest keeps a zero direction instead of dividing by zero.
            const Vector3f move = particles.position[i] - ray.m_Start;
            const float length = Magnitude(move);
            const Vector3f direction = length > 0.0f ? move / length : Vector3f(0.0f, 0.0f, 0.0f);
            ray.m_End = ray.m_Start + direction * std::max(module.m_VoxelSize, 4.0f * module.m_VoxelSize);
        }
        if (local)
        {
            ray.m_Start = state.localToWorld.MultiplyPoint3(ray.m_Start);
            ray.m_End = state.localToWorld.MultiplyPoint3(ray.m_End);
        }
    }
    int hitCount = 0;
    if (!rays.empty())
    {
        dynamic_array<SegmentHit> hits(kMemTempAlloc);
        hits.reserve(rays.size());
        hitCount = raycast->IntersectSegments(rays, hits, (int)module.m_CollidesWith.m_Bits, module.m_CollidesWithDynamic, module.m_MaxCollisionShapes, 0,
            module.m_InteriorCollisions);
        for (int h = 0; h < hitCount; ++h)
        {
            const SegmentHit& hit = hits.data()[h];
            const SegmentRecord& ray = rays[(size_t)hit.segmentIndex];
            // The plane through the swept sphere's centre where it touched,
            // so that a particle rests on a surface at its radius.
            Vector3f point = hit.point + hit.normal * ray.m_Radius;
            Vector3f normal = hit.normal;
            if (local)
            {
                point = state.worldToLocal.MultiplyPoint3(point);
                normal = state.worldToLocal.MultiplyVector3(normal);
            }
            const Plane plane(normal, -Dot(normal, point));
            // Segments count from windowStart but results from fromIndex: with fromIndex 10 and
            // windowStart 40, segment 3 is particle 43 and result 33.
            TakePlane(results[windowStart + (size_t)hit.segmentIndex - fromIndex], plane, hit.colliderInstanceID, hit.bodyInstanceID);
            // The key is built from the world-space ray while the plane stays in simulation space;
            // the lookups below must build their keys the same way.
            if (cached)
                module.m_Cache.Insert(ray.m_Start, ray.m_End - ray.m_Start, plane, hit.colliderInstanceID, hit.bodyInstanceID, module.m_VoxelSize);
        }
    }
    if (cached)
    {
        for (size_t i = fromIndex; i < count; ++i)
        {
            if (i >= windowStart && i < windowEnd)
                continue;
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            Vector3f start = particles.position[i] - v * dt;
            Vector3f direction = particles.position[i] - start;
            if (local)
            {
                start = state.localToWorld.MultiplyPoint3(start);
                direction = state.localToWorld.MultiplyVector3(direction);
            }
            Plane plane;
            int colliderInstanceID = -1;
            int bodyInstanceID = -1;
            if (module.m_Cache.Lookup(start, direction, module.m_VoxelSize, plane, colliderInstanceID, bodyInstanceID))
                TakePlane(results[i - fromIndex], plane, colliderInstanceID, bodyInstanceID);
        }
    }
    return hitCount;
}
}

void CollisionModule::Update(ParticleSystem& system, ParticleArrays& particles, size_t fromIndex, float dt)
{
    if (fromIndex >= particles.array_size())
        return;
    particles.SetUsesCollisionEvents(m_CollisionMessages);
    ParticleSystemPlaybackState& state = system.GetState();
    const size_t count = particles.array_size();
    dynamic_array<CollisionResult> results(kMemTempAlloc);
    results.resize_uninitialized(count - fromIndex);
    int examined = 0;
    if (m_Type == 0)
        examined = CollidePlanes(state, particles, fromIndex, m_RadiusScale, results.data());
    else
    {
        // The ray window: round robin over the frame's budget with a cache,
        // every particle without one.
        const size_t budget = (size_t)std::max(state.raycastBudget, 0);
        size_t start = (size_t)std::max(state.nextCollisionRayIndex, 0);
        if (start < fromIndex || start >= count)
            start = fromIndex;
        const bool cached = m_Quality > 0;
        const size_t windowStart = cached ? start : fromIndex;
        // With 100 particles from 0 and a budget of 40 on each call, the windows are [0, 40), [40,
        // 80) and [80, 100); the stored index is then 120, past the end, and the next call starts
        // over.
        const size_t windowEnd = cached ? std::min(count, start + budget) : count;
        const size_t raysCast = windowEnd - windowStart;
        const size_t lookups = (count - fromIndex) - raysCast;
        const int hits = CollideWorld(*this, system, particles, fromIndex, dt, windowStart, windowEnd, results.data());
        state.nextCollisionRayIndex = (int)std::min<size_t>(start + budget, INT32_MAX);
        state.raycastBudget = std::max(0, state.raycastBudget - (int)raysCast);
        // Nothing to answer when the service is missing.
        examined = hits > 0 || (GetIRaycast() != nullptr && m_CollisionMode == 0 && lookups > 0) ? 1 : 0;
    }
    if (examined == 0)
        return;
    // A minimum of 0 turns the speed test off, since no squared speed is below 0.
    const float minKillSpeedSquared = m_MinKillSpeed * m_MinKillSpeed;
    // No increment here, because a kill puts another particle into slot i.
    for (size_t i = fromIndex; i < particles.array_size();)
    {
        CollisionResult& result = results[i - fromIndex];
        Vector3f contact;
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const float radius = particles.size[i] * 0.5f * m_RadiusScale;
        const bool touches = result.distance != kNoCollision &&
                             (m_Type == 0 ? PlaneContact(result, particles.position[i], v, dt, radius, contact)
                                          : WorldContact(result, particles.position[i], v, contact));
        if (!touches)
        {
            ++i;
            continue;
        }
        // v was taken before the response, so the event below reports the incoming velocity.
        ApplyCollisionResponse(system, particles, i, result.normal, contact, v);
        if (particles.GetUsesCollisionEvents() && result.colliderInstanceID != 0)
        {
            Vector3f worldContact = contact;
            Vector3f worldNormal = result.normal;
            Vector3f worldVelocity = v;
            if (system.GetSettings().moveWithTransform)
            {
                worldContact = state.localToWorld.MultiplyPoint3(contact);
                worldNormal = state.localToWorld.MultiplyVector3(result.normal);
                worldVelocity = state.localToWorld.MultiplyVector3(v);
            }
            particles.AddCollisionEvent(
                ParticleCollisionEvent(worldContact, worldNormal, worldVelocity, result.colliderInstanceID, result.bodyInstanceID));
        }
        const Vector3f after = particles.velocity[i] + particles.animatedVelocity[i];
        if (particles.agePercent[i] > 100.0f || SqrMagnitude(after) < minKillSpeedSquared)
        {
            // The last particle moves into this slot with its result and is
            // examined next.
            result = results[particles.array_size() - 1 - fromIndex];
            // The copy above has to come first, while array_size still counts the last particle.
            // With 5 particles from 0 and particle 1 dying, result 4 replaces result 1.
            ParticleSystemUpdater::KillParticle(system, particles, i);
            continue;
        }
        ++i;
    }
    if (particles.GetUsesCollisionEvents())
        particles.SortCollisionEvents();
}

void CollisionModule::ApplyCollisionResponse(ParticleSystem& system, ParticleArrays& particles, size_t i,
    const Vector3f& n, const Vector3f& contact, const Vector3f& v)
{
    // Three numbers are drawn per collision in a fixed order, whatever the curves hold. Skipping
    // or reordering a draw would change the later collisions of the same seed.
    float r = m_Random.Random01();
    const float bounce = m_Bounce.Evaluate(0.0f, r);
    r = m_Random.Random01();
    const float energyLoss = m_EnergyLossOnCollision.Evaluate(0.0f, r);
    r = m_Random.Random01();
    const float dampen = m_Dampen.Evaluate(0.0f, r);
    // q is how far the particle is from the contact. Mirroring it, shrinking it by dampen and
    // scaling its normal part by bounce puts the particle where it would be had it turned at the
    // contact.
    const Vector3f q = particles.position[i] - contact;
    const Vector3f mirrored = q - n * (2.0f * Dot(n, q));
    const Vector3f Q = mirrored * (1.0f - dampen);
    particles.position[i] = contact + Q - n * ((1.0f - bounce) * Dot(n, Q));
    // The velocity takes the same steps: n = (0, 1, 0), v = (2, -4, 0), dampen 0.5 and bounce 0.5
    // give (2, 4, 0), then (1, 2, 0), then (1, 1, 0).
    const Vector3f reflected = v - n * (2.0f * Dot(n, v));
    const Vector3f V = reflected * (1.0f - dampen);
    // v included the animated velocity, so it is taken off again; the sum of the two must come out
    // as the reflected velocity.
    particles.velocity[i] = V - n * ((1.0f - bounce) * Dot(n, V)) - particles.animatedVelocity[i];
    // Bursts start after the move and before the ageing, so they meet the particle at its new
    // position with its old age.
    ParticleSystemUpdater::EmitSubEmitterBursts(system, particles, i, kSubEmitterCollision);
    // An energy loss of 0.25 adds 25 points, a quarter of the lifetime; Update kills the particle
    // once it is above 100.
    particles.agePercent[i] += energyLoss * 100.0f;
}
