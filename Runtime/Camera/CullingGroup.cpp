/*
 * Culls groups of script-owned spheres for a camera and reports what changed. The manager lays the
 * spheres of its groups end to end, splits that run among jobs and waits while they write one
 * state byte per sphere. Back on the calling thread, each group targeting the camera has its
 * states compared with those last reported, and the differences go to the installed hook in two
 * batches. The handler behind the hook may dispose groups or replace spheres, so a group is looked
 * up again before each batch.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <algorithm>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const CullingGroupHooks kNoCullingGroupHooks = {nullptr};
const CullingGroupHooks* s_CullingGroupHooks = &kNoCullingGroupHooks;

constexpr int kMinSpheresPerJob = 256;

// A sphere passes when it reaches the inner side of each plane, and touching counts: at distance
// -2 a radius of 3 passes (sum 1) while a radius of 1 fails (sum -1). With no planes the answer is
// true.
bool IsSphereInsidePlanes(const Sphere& sphere, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(sphere.m_Center) + sphere.m_Radius < 0.0f)
            return false;
    return true;
}
}

void SetCullingGroupHooks(const CullingGroupHooks* hooks)
{
    // The table is kept by address, so it has to outlive its installation. Null selects the empty
    // table, which keeps the getter's dereference valid.
    s_CullingGroupHooks = hooks != nullptr ? hooks : &kNoCullingGroupHooks;
}

const CullingGroupHooks& GetCullingGroupHooks()
{
    return *s_CullingGroupHooks;
}

CullingGroup::CullingGroup()
    : m_Spheres(kMemCulling), m_States(kMemCulling), m_PreviousStates(kMemCulling), m_Thresholds(kMemCulling)
{
}

CullingGroup::~CullingGroup()
{
    if (m_ManagerIndex >= 0)
        GetCullingGroupManager().Remove(*this);
}

void CullingGroup::SetSpheres(const Sphere* spheres, int count)
{
    count = std::max(count, 0);
    m_Spheres.assign(spheres, spheres + count);
    // Both state arrays take the spheres' length, since one index serves all three.
    m_States.resize_initialized(size_t(count), 0);
    m_PreviousStates.resize_initialized(size_t(count), 0);
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    // Kept squared: bands compare squared distances.
    m_Thresholds.clear();
    // CullSpheres stops at the first threshold that is not below a sphere's distance, so the
    // distances should come in ascending order.
    for (int i = 0; i < count; ++i)
        m_Thresholds.push_back(distances[i] * distances[i]);
}

Vector3f CullingGroup::GetReferencePosition() const
{
    return m_ReferenceTransform != nullptr ? m_ReferenceTransform->GetPosition() : m_ReferencePoint;
}

void CullingGroupManager::Add(CullingGroup& group)
{
    if (group.m_ManagerIndex >= 0)
        return;
    group.m_ManagerIndex = int(m_Groups.size());
    m_Groups.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int index = group.m_ManagerIndex;
    if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[size_t(index)] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[size_t(index)] = last;
    last->m_ManagerIndex = index;
    m_Groups.pop_back();
    // Cleared last: if the group was itself the last one, the swap above has just written an index
    // into it.
    group.m_ManagerIndex = -1;
}

// One group's part of the sphere jobs.
struct CullingGroupCullJob
{
    CullingGroup* group;
    bool testVisibility;
    bool testDistance;
    Vector3f referencePoint;
    int firstSphere;   // in the concatenation of all groups' spheres

    void CullSpheres(int first, int last, const Plane* planes, int planeCount) const
    {
        uint8_t* states = group->m_States.data();
        const Sphere* spheres = group->m_Spheres.data();
        const int bandCount = int(group->m_Thresholds.size());
        for (int i = first; i < last; ++i)
        {
            uint8_t state = states[i];
            // With neither test to run, the band stays as it was and just the visible bit drops.
            if (!testVisibility && !testDistance)
            {
                states[i] = uint8_t(state & ~kCullingGroupVisibleBit);
                continue;
            }
            if (testDistance)
            {
                // Distances 10 and 20 are stored as 100 and 400. A sphere of radius 5 whose centre
                // is 15 away gives 225 - 25 = 200, which exceeds the first threshold alone, so it
                // lands in band 1. A band equal to the band count means beyond the last.
                const float distance = SqrMagnitude(spheres[i].m_Center - referencePoint) -
                                       spheres[i].m_Radius * spheres[i].m_Radius;
                int band = 0;
                while (band < bandCount && group->m_Thresholds[size_t(band)] < distance)
                    ++band;
                state = uint8_t(band & kCullingGroupBandMask);
            }
            if (testVisibility)
            {
                const bool inside = IsSphereInsidePlanes(spheres[i], planes, planeCount);
                state = uint8_t(inside ? state | kCullingGroupVisibleBit : state & ~kCullingGroupVisibleBit);
            }
            if (group->m_HideBeyondLastBand && (state & kCullingGroupBandMask) >= bandCount)
                state = uint8_t(state & ~kCullingGroupVisibleBit);
            states[i] = state;
        }
    }
};

namespace
{
struct CullingGroupJobData
{
    dynamic_array<CullingGroupCullJob> groups{kMemTempJobAlloc};
    JobRange ranges[16];
    const Plane* planes;
    int planeCount;
};

void CullingGroupJob(void* userData, unsigned rangeIndex)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    const int rangeEnd = range.startIndex + range.itemCount;
    // A range may cut through several groups. With groups of 300 and 200 spheres, a range from 256
    // to 500 takes spheres 256 to 299 of the first and 0 to 199 of the second.
    for (const CullingGroupCullJob& job : data.groups)
    {
        const int groupEnd = job.firstSphere + job.group->GetSphereCount();
        const int first = std::max(range.startIndex, job.firstSphere);
        const int last = std::min(rangeEnd, groupEnd);
        if (first < last)
            job.CullSpheres(first - job.firstSphere, last - job.firstSphere, data.planes, data.planeCount);
    }
}

// Appends an event for each sphere that `select` picks among the changed
// ones, marking it reported, then sends the batch (even when empty).
template<class Select>
void SendBatch(CullingGroup& group, uint8_t* previous, const uint8_t* states, dynamic_array<CullingGroupEvent>& events,
               Select select)
{
    events.clear();
    for (int i = 0; i < group.GetSphereCount(); ++i)
    {
        if (states[i] == previous[i] || !select(states[i]))
            continue;
        events.push_back(CullingGroupEvent{i, previous[i], states[i], {0, 0}});
        previous[i] = states[i];
    }
    // Sent after the loop because the handler may free the arrays that `previous` and `states`
    // point into.
    if (GetCullingGroupHooks().sendEvents != nullptr)
        GetCullingGroupHooks().sendEvents(group, events.data(), int(events.size()));
}
}

void CullingGroupManager::CullAndSendEvents(const Object& camera, const Plane* planes, int planeCount)
{
    // Every camera's culling comes here; without groups there is no job to run.
    if (m_Groups.empty())
        return;
    CullingGroupJobData data;
    data.planes = planes;
    data.planeCount = planeCount;
    int total = 0;
    for (CullingGroup* group : m_Groups)
    {
        CullingGroupCullJob job;
        job.group = group;
        job.testVisibility = group->m_TargetCamera == &camera;
        job.testDistance = !group->m_Thresholds.empty();
        job.referencePoint = group->GetReferencePosition();
        job.firstSphere = total;
        total += group->GetSphereCount();
        data.groups.push_back(job);
    }
    const int rangeCount = SplitIntoJobRanges(data.ranges, total, kMinSpheresPerJob);
    JobFence fence;
    ScheduleJobForEach(fence, CullingGroupJob, &data, unsigned(rangeCount), nullptr);
    // The jobs read `data` from this stack frame, and the batches below need finished state bytes.
    WaitForJobFence(fence);

    // A handler may dispose groups; walk a copy of those to tell.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
        if (group->m_TargetCamera == &camera)
            targets.push_back(group);
    dynamic_array<CullingGroupEvent> events(kMemCulling);
    for (CullingGroup* group : targets)
    {
        // The pointer is just compared here, not followed: a disposed group has already taken
        // itself out of the list in its destructor.
        if (std::find(m_Groups.begin(), m_Groups.end(), group) == m_Groups.end())
            continue;
        // Takes the changed spheres that are visible now, including those that merely moved to
        // another band while visible. They are marked as reported, so the second batch holds the
        // rest.
        SendBatch(*group, group->m_PreviousStates.data(), group->m_States.data(), events,
                  [](uint8_t state) { return (state & kCullingGroupVisibleBit) != 0; });
        if (std::find(m_Groups.begin(), m_Groups.end(), group) == m_Groups.end())
            continue;
        // Read afresh: the first batch's handler may have given new spheres.
        SendBatch(*group, group->m_PreviousStates.data(), group->m_States.data(), events, [](uint8_t) { return true; });
    }
}

CullingGroupManager& GetCullingGroupManager()
{
    static CullingGroupManager s_Manager;
    return s_Manager;
}
