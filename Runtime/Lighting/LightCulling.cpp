/*
 * Works out which enabled lights affect one camera and builds the visible-light records that
 * rendering reads. SetupVisibleLightsAndShadows drives it: lights are filtered by mask, strength
 * and bake mode, and directional ones are recorded first with the main light in front. Spot and
 * point lights are then tested as spheres against the culling planes in jobs, and the survivors
 * are projected to screen rectangles. Those just outside the view are kept as hidden records with
 * a fade. A record takes a reference on its light's shared data, and records of shadowed lights
 * point into a list whose storage must not move while it fills.
 */
#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/EnabledLightList.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowMaps.h"

namespace
{
constexpr int kMinSpheresPerJob = 16;
// ComputeJobCount never answers more.
constexpr int kMaxJobRangeCount = 16;
// In viewport units, where 1 is the full width or height. A light whose rectangle is no larger
// than this on either axis gets no record.
constexpr float kMinRectSize = 1e-5f;

// The sphere holds the world position in xyz and the radius in w. Spheres are later copied out in
// the same order, so one index finds both the light and its sphere.
struct LocalLight
{
    const Light* light;
    Vector4f sphere;
};

// Answers 0 for a light without baked light, 1 for a baked one in realtime-only mode and 2 for the
// rest. IsLightActiveForCamera turns away what would be state 2, so the records built for a camera
// carry 0 or 1.
int BakeStateOf(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (!light.m_ActuallyLightmapped)
        return 0;
    return light.m_Lightmapping == kLightmappingRealtimeOnly ? 1 : 2;
}

// The weights add up to 1, so a white light of intensity 2 has a brightness of 2.
float Luminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return light.m_Intensity * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
}

// The fields every record takes from its light; the record holds a reference.
VisibleLight MakeRecord(const SharedLightData& light, int group)
{
    VisibleLight record{};
    record.group = group;
    record.lightData = const_cast<SharedLightData*>(&light);
    record.commandBuffers = &light.GetCommandBuffers();
    // The reference keeps the settings alive for the frame. It also raises the count above 1, so a
    // later change to the light goes to a copy and this record stays as it was.
    record.lightData->AddRef();
    record.cullingMask = light.m_CullingMask.m_Bits;
    record.bakeState = BakeStateOf(light);
    record.baked = record.bakeState != 0;
    record.brightness = Luminance(light);
    record.renderMode = light.m_RenderMode;
    record.type = light.m_Type;
    record.hasCookie = light.m_HasCookie;
    record.position = light.GetWorldPosition();
    record.direction = light.GetForwardAxis();
    record.range = light.m_Range;
    record.spotAngle = light.m_SpotAngle;
    record.worldToLight = light.m_WorldToLocal;
    // Light space looks down -z as a camera does; the light shines along +z.
    for (int column = 0; column < 4; ++column)
        record.worldToLight.Get(2, column) = -record.worldToLight.Get(2, column);
    record.visible = true;
    record.fade = 1.0f;
    // Infinite bounds suit a directional light, which reaches everywhere; InitActiveLocalLight
    // replaces them for spot and point lights.
    const float inf = std::numeric_limits<float>::infinity();
    record.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(inf, inf, inf));
    return record;
}

// The four far corners of a spot light's cone, at its range.
void SpotFarCorners(const SharedLightData& light, Vector3f out[4])
{
    const Vector3f apex = light.GetWorldPosition();
    const Vector3f forward = light.GetForwardAxis();
    const Vector3f right = light.m_LocalToWorld.GetAxisX();
    const Vector3f up = light.m_LocalToWorld.GetAxisY();
    // Range divided by the cotangent is range times the tangent of the half angle: a 90 degree
    // spot of range 10 is 10 wide to each side at its far end.
    const float half = light.m_Range / light.m_CotanHalfSpotAngle;
    const Vector3f centre = apex + forward * light.m_Range;
    // The corners go round the square, so neighbours in the array share an edge; LightPolygons
    // builds the side faces on that order.
    out[0] = centre - right * half - up * half;
    out[1] = centre + right * half - up * half;
    out[2] = centre + right * half + up * half;
    out[3] = centre - right * half + up * half;
}

struct Polygon
{
    // Cutting a convex polygon with one plane adds at most one point, so a four-sided face ends
    // with five at most and 16 leaves ample room.
    Vector3f points[16];
    int count = 0;
};

// Keeps the part of the polygon on the positive side of the plane.
Polygon ClipPolygon(const Polygon& in, const Plane& plane)
{
    Polygon out;
    for (int i = 0; i < in.count; ++i)
    {
        const Vector3f& a = in.points[i];
        const Vector3f& b = in.points[(i + 1) % in.count];
        const float da = plane.GetDistanceToPoint(a), db = plane.GetDistanceToPoint(b);
        // Walks the edges from a to b: a point on the positive side is kept, and an edge that
        // changes sides also adds its crossing point.
        if (da >= 0.0f && out.count < 16)
            out.points[out.count++] = a;
        // With da = 3 and db = -1 the crossing lies 3/4 of the way from a to b. The signs differ
        // here, so the divisor cannot be 0.
        if ((da >= 0.0f) != (db >= 0.0f) && out.count < 16)
            out.points[out.count++] = a + (b - a) * (da / (da - db));
    }
    return out;
}

// The light's volume as faces: a spot's pyramid or a point light's box.
int LightPolygons(const SharedLightData& light, Polygon out[6])
{
    // A spot light becomes five faces: the square at its range, and four triangles joining the
    // apex to that square's edges. The square encloses the round end of the cone.
    if (light.m_Type == kLightSpot)
    {
        Vector3f corners[4];
        SpotFarCorners(light, corners);
        const Vector3f apex = light.GetWorldPosition();
        out[0].count = 4;
        std::copy(corners, corners + 4, out[0].points);
        for (int i = 0; i < 4; ++i)
        {
            out[1 + i].count = 3;
            out[1 + i].points[0] = apex;
            out[1 + i].points[1] = corners[i];
            out[1 + i].points[2] = corners[(i + 1) % 4];
        }
        return 5;
    }
    const Vector3f c = light.GetWorldPosition();
    const float r = light.m_Range;
    Vector3f box[8];
    AABB(c, Vector3f(r, r, r)).GetCorners(box);
    // Neighbouring entries in a row differ in one bit of the corner number, so a face is walked
    // along its edges and not across a diagonal. The table relies on GetCorners numbering corners
    // with one bit per axis.
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f)
    {
        out[f].count = 4;
        for (int k = 0; k < 4; ++k)
            out[f].points[k] = box[kFaces[f][k]];
    }
    return 6;
}

// Culls spheres [first, first + count) into the given slots (room for
// `count` each); answers the visible and near counts.
void CullSphereRange(const Plane* planes, int planeCount, const Vector4f* spheres, int first, int count, int* visible,
    int* nearby, float* fades, int& visibleCount, int& nearbyCount)
{
    int v = 0, n = 0;
    for (int i = first; i < first + count; ++i)
    {
        const Vector4f& s = spheres[i];
        const float d = MinOutsideDistancePlanes(Vector3f(s.x, s.y, s.z), planes, planeCount);
        const float r = s.w;
        // A sphere nearer to the planes than its radius is visible, and one within twice the
        // radius is near. For a radius of 10, a distance of 15 gives a fade of 1 - 5 / 10 = 0.5,
        // falling from 1 at 10 towards 0 at 20. A radius of 0 cannot reach the division, since the
        // second test would fail.
        if (d < r)
            visible[v++] = i;
        else if (d < 2.0f * r)
        {
            nearby[n] = i;
            fades[n++] = 1.0f - (d - r) / r;
        }
    }
    visibleCount = v;
    nearbyCount = n;
}

// Each job writes its lists at its range's start in the output (sized for
// every sphere); the combine step packs them together in job order.
struct LocalLightJobData
{
    const Plane* planes;
    int planeCount;
    const Vector4f* spheres;
    JobRange ranges[kMaxJobRangeCount];
    int visibleCounts[kMaxJobRangeCount];
    int nearbyCounts[kMaxJobRangeCount];
    int jobCount;
    LocalLightCullOutput* output;
};

// Jobs write to separate slices of arrays that already have their full size, so they need no lock.
// Growing the arrays here would move them under the other jobs.
void LocalLightCullingJob(void* userData, unsigned index)
{
    LocalLightJobData& data = *static_cast<LocalLightJobData*>(userData);
    const JobRange& range = data.ranges[index];
    LocalLightCullOutput& out = *data.output;
    const size_t at = size_t(range.startIndex);
    CullSphereRange(data.planes, data.planeCount, data.spheres, range.startIndex, range.itemCount,
        out.visible.data() + at, out.nearby.data() + at, out.nearbyFades.data() + at, data.visibleCounts[index],
        data.nearbyCounts[index]);
}

void CombineLocalLightJobs(void* userData)
{
    LocalLightJobData& data = *static_cast<LocalLightJobData*>(userData);
    LocalLightCullOutput& out = *data.output;
    size_t visible = 0, nearby = 0;
    for (int job = 0; job < data.jobCount; ++job)
    {
        const size_t at = size_t(data.ranges[job].startIndex);
        const size_t v = size_t(data.visibleCounts[job]), n = size_t(data.nearbyCounts[job]);
        // Results move towards the front. A job finds no more than its range held, so the write
        // position cannot overtake the next slice. With ranges starting at 0 and 16 that found 3
        // and 5 lights, the second five move from slot 16 to slot 3 and the list ends at 8.
        std::copy(out.visible.data() + at, out.visible.data() + at + v, out.visible.data() + visible);
        std::copy(out.nearby.data() + at, out.nearby.data() + at + n, out.nearby.data() + nearby);
        std::copy(out.nearbyFades.data() + at, out.nearbyFades.data() + at + n, out.nearbyFades.data() + nearby);
        visible += v;
        nearby += n;
    }
    out.visible.resize_uninitialized(visible);
    out.nearby.resize_uninitialized(nearby);
    out.nearbyFades.resize_uninitialized(nearby);
}

// The view plane passes through the camera and faces forward, so the distance to it is the depth
// along the view direction. The other distances are compared with that depth.
struct CameraView
{
    const Camera* camera;
    Plane viewPlane;
    float nearDistance, farDistance, shadowDistance;
    bool shadowsPossible;
};

// Depths, near and far crossings and bounds of a spot or point record.
void InitActiveLocalLight(const CameraView& view, const SharedLightData& light, VisibleLight& record)
{
    // Taken before the tests below can hide the record, so it marks lights outside the view, not
    // ones dropped for depth or shadow range.
    record.offScreen = !record.visible;
    const float r = light.m_Range;
    const Vector3f centre = light.GetWorldPosition();
    const float depth = view.viewPlane.GetDistanceToPoint(centre);
    // The limits are drawn in by a thousandth, so a light that just touches a plane counts as
    // crossing it: a far distance of 1000 gives 999.
    const float nearLimit = view.nearDistance * 1.001f, farLimit = view.farDistance * 0.999f;
    float nearestDepth;
    if (light.m_Type == kLightPoint)
    {
        record.bounds = AABB(centre, Vector3f(r, r, r));
        // The crossing tests use an enlarged radius while the nearest depth uses the plain one. At
        // depth 12 with range 10, 12 - 12.7 is below the near limit, so the light crosses it, yet
        // its nearest depth is 2.
        record.crossesNearPlane = depth - 1.27f * r <= nearLimit;
        record.crossesFarPlane = depth + 1.27f * r >= farLimit;
        nearestDepth = depth - r;
    }
    else
    {
        Vector3f points[5];
        SpotFarCorners(light, points);
        points[4] = centre;
        float minDepth = std::numeric_limits<float>::infinity(), maxDepth = -minDepth;
        Vector3f low = points[0], high = points[0];
        for (const Vector3f& p : points)
        {
            const float d = view.viewPlane.GetDistanceToPoint(p);
            minDepth = std::min(minDepth, d);
            maxDepth = std::max(maxDepth, d);
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        // The square's corners lie farther from the apex than the light reaches: about 17.3 for a
        // 90 degree spot of range 10. The depth can therefore not be less than the apex depth
        // minus the range.
        nearestDepth = std::max(minDepth, depth - r);
        record.crossesNearPlane = nearestDepth <= nearLimit;
        record.crossesFarPlane = maxDepth >= farLimit;
        // A spot that starts past the far plane stays in the list, but hidden and with an empty
        // rectangle.
        if (nearestDepth > view.farDistance)
        {
            record.visible = false;
            std::fill(record.screenRect, record.screenRect + 4, 0.0f);
        }
        // Bounds are stored as a centre and half sizes, hence the halves of the sum and the
        // difference.
        record.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    // Shadow culling spheres belong to the shadow passes; without them a
    // light within the shadow distance is in range.
    record.inShadowRange = view.shadowsPossible && nearestDepth < view.shadowDistance;
    // A baked light in realtime-only mode is drawn just within the shadow range; past it the
    // record is kept but hidden.
    if (record.bakeState == 1 && !record.inShadowRange)
    {
        record.visible = false;
        std::fill(record.screenRect, record.screenRect + 4, 0.0f);
    }
}

void AllocateShadowedLights(VisibleLights& lights, int first, int last)
{
    for (int i = first; i < last; ++i)
    {
        VisibleLight& record = lights.lights[size_t(i)];
        record.shadowedLight = nullptr;
        // Hidden lights, lights out of shadow range and lights with shadows off get no entry, and
        // their pointer stays null.
        if (!record.visible || !record.inShadowRange || LightDataOf(record).m_Shadows.m_Type == 0)
            continue;
        ShadowedLight shadowed;
        shadowed.activeLightIndex = i;
        shadowed.lightInstanceID = LightDataOf(record).m_LightInstanceID;
        lights.shadowedLights.push_back(shadowed);
        // The record points into the list, so the list must not reallocate. The caller reserves
        // one place per classified light, and a light takes at most one.
        record.shadowedLight = &lights.shadowedLights.back();
    }
}

// The camera's shadow data and the receivers' side of the shadow distance.
void PrepareShadowCulling(CullResults& results, const Camera& camera)
{
    ShadowCullData& data = results.shadowCullData;
    SetupShadowCullData(camera, results.parameters, results.replacementShader, results.replacementTagID, data);
    // Lets the later pass over spot and point lights see that the data exists, so it is prepared
    // once per camera setup.
    results.hasShadowCullData = true;
    ShadowReceiverCullingData& receivers = results.shadowReceiverData;
    receivers.useSphere = data.useSphereCulling;
    receivers.sphereCenter = data.shadowCullCenter;
    receivers.sphereRadius = data.shadowCullRadius;
    receivers.innerRadiusSquared = data.shadowCullSquaredRadius;
    receivers.shadowDistancePlane = data.shadowCullPlanes[5];
}

void AddActiveDirectionalLights(VisibleLights& out, const dynamic_array<const Light*>& directional)
{
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    for (const Light* light : directional)
        data.push_back(&light->GetSharedLightData());
    const int main = FindMainDirectionalLight(data.data(), int(data.size()));
    out.directionalShadows = false;
    out.hasMainLight = main >= 0;
    // The main light is added before the rest, so when hasMainLight is set it is the first record.
    // The loop below skips it but still counts its shadows. With no main light, the lights keep
    // their list order.
    if (main >= 0)
        out.Add(MakeRecord(*data[size_t(main)], kDirectionalLightGroup));
    for (int i = 0; i < int(data.size()); ++i)
    {
        if (data[size_t(i)]->m_Shadows.m_Type != 0)
            out.directionalShadows = true;
        if (i != main)
            out.Add(MakeRecord(*data[size_t(i)], kDirectionalLightGroup));
    }
}

void AddActiveLocalLights(VisibleLights& out, const CameraView& view, const dynamic_array<LocalLight>& locals,
    LocalLightCullOutput& culled)
{
    // Visible lights whose rectangle cannot be found are kept as near ones.
    dynamic_array<int> visible(kMemTempAlloc);
    dynamic_array<float> rects(kMemTempAlloc);
    for (int index : culled.visible)
    {
        float rect[4];
        // The sphere test is coarser than the projection, so a light can pass the first and still
        // have no rectangle. It then joins the near lights with a full fade of 1.
        if (!CalculateLightScreenRect(*view.camera, locals[size_t(index)].light->GetSharedLightData(), rect))
        {
            culled.nearby.push_back(index);
            culled.nearbyFades.push_back(1.0f);
            continue;
        }
        // Four floats are stored per kept light, in step with this list, so entry k has its
        // rectangle at k * 4.
        visible.push_back(index);
        for (float value : rect)
            rects.push_back(value);
    }
    // One pass per type puts spots before points and keeps the records of a group together.
    for (int type : {int(kLightSpot), int(kLightPoint)})
        for (size_t k = 0; k < visible.size(); ++k)
        {
            const SharedLightData& light = locals[size_t(visible[k])].light->GetSharedLightData();
            if (light.m_Type != type)
                continue;
            const float* rect = rects.data() + k * 4;
            if (rect[2] <= kMinRectSize || rect[3] <= kMinRectSize)
                continue;
            VisibleLight record = MakeRecord(light, type == kLightSpot ? kSpotLightGroup : kPointLightGroup);
            std::copy(rect, rect + 4, record.screenRect);
            // The index into the spot and point lights, which is also the index of the light's
            // sphere in localLightSpheres.
            record.lightIndex = visible[k];
            InitActiveLocalLight(view, light, record);
            out.Add(record);
        }
    for (int type : {int(kLightSpot), int(kLightPoint)})
        for (size_t k = 0; k < culled.nearby.size(); ++k)
        {
            const SharedLightData& light = locals[size_t(culled.nearby[k])].light->GetSharedLightData();
            if (light.m_Type != type)
                continue;
            VisibleLight record = MakeRecord(light, type == kLightSpot ? kExtraSpotLightGroup : kExtraPointLightGroup);
            // Must be cleared before InitActiveLocalLight, which derives the off-screen flag from
            // it.
            record.visible = false;
            std::fill(record.screenRect, record.screenRect + 4, 0.0f);
            record.fade = culled.nearbyFades[k];
            record.lightIndex = culled.nearby[k];
            InitActiveLocalLight(view, light, record);
            out.Add(record);
        }
}
}

bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cullingMask)
{
    if (light.m_Type == kLightArea)
        return false;
    // Such a light is already in the lightmaps, so drawing it again would light surfaces twice.
    if (light.m_ActuallyLightmapped && light.m_Lightmapping != kLightmappingRealtimeOnly)
        return false;
    // The light and the camera must share at least one layer bit: masks 4 and 3 share none. A
    // negative intensity fails the second test as well.
    if ((light.m_CullingMask.m_Bits & cullingMask) == 0 || light.m_Intensity < 0.001f)
        return false;
    // A spot or point light of no range lights nothing (and would divide by
    // zero in its attenuation and matrix).
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    return true;
}

// Casting shadows counts sixteenfold, so a white shadowed light of intensity 0.5 scores 8 and
// beats an unshadowed one of intensity 7.
float MainLightScore(const SharedLightData& light)
{
    const float score = Luminance(light);
    return light.m_Shadows.m_Type != 0 ? score * 16.0f : score;
}

int FindMainDirectionalLight(const SharedLightData* const* lights, int count)
{
    int best = -1;
    // Starting below 0 lets even a black light, with a score of 0, be chosen. On equal scores the
    // earlier light wins, and the answer is -1 when there are no lights or all are marked not
    // important.
    float bestScore = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        if (lights[i]->m_RenderMode == kLightRenderNotImportant)
            continue;
        const float score = MainLightScore(*lights[i]);
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void CullLocalLightSpheres(const Plane* planes, int planeCount, const Vector4f* spheres, int first, int count,
    LocalLightCullOutput& output)
{
    // Results are appended to what the output already holds. The lists grow by the most the range
    // could yield, are filled, then cut back to what was found. The near list and its fades must
    // come in with equal lengths, as one offset serves both.
    const size_t visibleBefore = output.visible.size(), nearbyBefore = output.nearby.size();
    output.visible.resize_uninitialized(visibleBefore + size_t(count));
    output.nearby.resize_uninitialized(nearbyBefore + size_t(count));
    output.nearbyFades.resize_uninitialized(nearbyBefore + size_t(count));
    int visible = 0, nearby = 0;
    CullSphereRange(planes, planeCount, spheres, first, count, output.visible.data() + visibleBefore,
        output.nearby.data() + nearbyBefore, output.nearbyFades.data() + nearbyBefore, visible, nearby);
    output.visible.resize_uninitialized(visibleBefore + size_t(visible));
    output.nearby.resize_uninitialized(nearbyBefore + size_t(nearby));
    output.nearbyFades.resize_uninitialized(nearbyBefore + size_t(nearby));
}

void CullLocalLightSpheresInJobs(const Plane* planes, int planeCount, const Vector4f* spheres, int count,
    LocalLightCullOutput& output)
{
    // Unlike the single-threaded version this replaces the output, so an empty input has to clear
    // old results.
    if (count <= 0)
    {
        output.visible.clear();
        output.nearby.clear();
        output.nearbyFades.clear();
        return;
    }
    // Sized for the worst case before any job starts, because the jobs write through pointers into
    // these arrays.
    output.visible.resize_uninitialized(size_t(count));
    output.nearby.resize_uninitialized(size_t(count));
    output.nearbyFades.resize_uninitialized(size_t(count));
    LocalLightJobData* data = KEMRA_NEW(LocalLightJobData, kMemTempJobAlloc)();
    data->planes = planes;
    data->planeCount = planeCount;
    data->spheres = spheres;
    data->output = &output;
    data->jobCount = SplitIntoJobRanges(data->ranges, count, kMinSpheresPerJob);
    JobFence fence;
    ScheduleJobForEach(fence, LocalLightCullingJob, data, unsigned(data->jobCount), CombineLocalLightJobs);
    // The jobs and the combine step use both the job data and the caller's output, so the data may
    // be freed, and the output read, just after this wait.
    WaitForJobFence(fence);
    KEMRA_DELETE(data, kMemTempJobAlloc);
}

bool CalculateLightScreenRect(const Camera& camera, const SharedLightData& light, float outRect[4])
{
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f nearPoint = camera.GetPosition() + forward * camera.GetNear();
    Plane nearPlane(forward, -Dot(forward, nearPoint));
    // Lowering the distance moves the plane slightly forward: by 0.0015 for a range of 10 and a
    // plane distance of -5. Clipped points then lie a little in front of the near plane, where the
    // perspective divide is well behaved.
    nearPlane.distance -= 0.0001f * (light.m_Range + std::fabs(nearPlane.distance));
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    Polygon polygons[6];
    const int polygonCount = LightPolygons(light, polygons);
    // The limits start inside out, so a light clipped away entirely leaves the maximum below the
    // minimum and is rejected below.
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (int p = 0; p < polygonCount; ++p)
    {
        // Clipping comes before projection because points behind the camera would project mirrored
        // and stretch the rectangle the wrong way.
        const Polygon clipped = ClipPolygon(polygons[p], nearPlane);
        for (int k = 0; k < clipped.count; ++k)
        {
            Vector3f projected;
            if (!worldToClip.PerspectiveMultiplyPoint3(clipped.points[k], projected))
                continue;
            minX = std::min(minX, projected.x);
            maxX = std::max(maxX, projected.x);
            minY = std::min(minY, projected.y);
            maxY = std::max(maxY, projected.y);
        }
    }
    // Beyond the viewport a light's rectangle scissors nothing more.
    minX = std::max(minX, -1.0f);
    minY = std::max(minY, -1.0f);
    maxX = std::min(maxX, 1.0f);
    maxY = std::min(maxY, 1.0f);
    // A light wholly to the right, with minX 1.5, has its maxX limited to 1 and fails here. A
    // rectangle shrunk to a single point fails too, while a bare line passes and is left to the
    // caller's size test.
    if (!(maxX >= minX) || !(maxY >= minY) || (maxX == minX && maxY == minY))
        return false;
    // Maps -1..1 to 0..1: an x span from -0.5 to 0.5 starts at 0.25 and is 0.5 wide. Sizes are
    // differences, so they are scaled without the offset.
    outRect[0] = (minX + 1.0f) * 0.5f;
    outRect[1] = (minY + 1.0f) * 0.5f;
    outRect[2] = (maxX - minX) * 0.5f;
    outRect[3] = (maxY - minY) * 0.5f;
    return true;
}

void SetupVisibleLightsAndShadows(CullResults& results, const Camera& camera)
{
    VisibleLights& out = results.visibleLights;
    out.Clear();
    const EnabledLightList* list = GetEnabledLightList();
    if (list == nullptr || list->GetLights().empty())
        return;
    const uint32_t mask = results.parameters.cullingMask;
    dynamic_array<const Light*> directional(kMemTempAlloc);
    dynamic_array<LocalLight> locals(kMemTempAlloc);
    for (const Light* light : list->GetLights())
    {
        const SharedLightData& data = light->GetSharedLightData();
        if (!IsLightActiveForCamera(data, mask))
            continue;
        if (data.m_Type == kLightDirectional)
            directional.push_back(light);
        else if (data.m_Type == kLightSpot || data.m_Type == kLightPoint)
        {
            const Vector3f p = data.GetWorldPosition();
            // The sphere sits at the spot's apex and must reach the rim of its far end, which is
            // range / cos(half angle) away: about 10.35 for 30 degrees and range 10.
            const float radius = data.m_Type == kLightSpot ? data.m_Range * data.m_InvCosHalfSpotAngle : data.m_Range;
            locals.push_back(LocalLight{light, Vector4f(p.x, p.y, p.z, radius)});
        }
        else
            LogString("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, light->GetInstanceID());
    }
    // An upper bound for both lists, since a light yields at most one record and one shadow entry.
    // Reserving it keeps the records' shadow pointers valid while entries are added.
    const size_t classified = directional.size() + locals.size();
    out.lights.reserve(classified);
    out.shadowedLights.reserve(classified);
    AddActiveDirectionalLights(out, directional);

    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* current = quality != nullptr ? quality->GetCurrent() : nullptr;
    const bool shadowsOn = current != nullptr && current->shadows != 0;
    CameraView view;
    view.camera = &camera;
    const Vector3f forward = -camera.GetCameraToWorldMatrix().GetAxisZ();
    view.viewPlane = Plane(forward, -Dot(forward, camera.GetPosition()));
    view.nearDistance = camera.GetNear();
    view.farDistance = camera.GetFar();
    view.shadowDistance = camera.GetShadowDistance();
    // With a shadow distance at or before the near plane, nothing in view could receive shadows.
    view.shadowsPossible = view.nearDistance < view.shadowDistance;
    // Directional lights reach every receiver within the shadow distance.
    for (VisibleLight& record : out.lights)
        record.inShadowRange = view.shadowsPossible;
    results.hasShadowCullData = false;
    if (shadowsOn)
    {
        // At this point the list holds directional records alone; spots and points are handled
        // after their own culling below.
        AllocateShadowedLights(out, 0, int(out.lights.size()));
        if (!out.shadowedLights.empty())
            PrepareShadowCulling(results, camera);
        ScheduleShadowCasterCulling(results);
    }

    LocalLightCullOutput culled;
    // Copied in the order of locals, so the indices the jobs answer fit both lists.
    for (const LocalLight& local : locals)
        out.localLightSpheres.push_back(local.sphere);
    if (!locals.empty())
        CullLocalLightSpheresInJobs(results.parameters.cullingPlanes, results.parameters.planeCount,
            out.localLightSpheres.data(), int(locals.size()), culled);

    const int localStart = int(out.lights.size());
    AddActiveLocalLights(out, view, locals, culled);
    out.FinishGrouping();
    if (shadowsOn)
    {
        // The count from before tells whether this pass added any entry. Caster culling is
        // scheduled again just in that case.
        const size_t before = out.shadowedLights.size();
        AllocateShadowedLights(out, localStart, int(out.lights.size()));
        if (out.shadowedLights.size() > before)
        {
            // Still unset when no directional light took a shadow entry, so the first shadowed
            // spot or point light has the data prepared here.
            if (!results.hasShadowCullData)
                PrepareShadowCulling(results, camera);
            ScheduleShadowCasterCulling(results);
        }
    }
}
