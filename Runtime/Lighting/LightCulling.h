#pragma once

#include "Runtime/Camera/CullResults.h"

class Camera;
class Light;
class SharedLightData;

// A camera's visible lights: from the enabled-light list to the cull
// results' records, directional lights first (the main one as record 0),
// then visible spot and point lights, then off-screen ones near the view.

// Whether the light can light anything seen through a culling mask.
bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cullingMask);
// Intensity times luminance, times 16 with shadows: how the main light is
// chosen.
float MainLightScore(const SharedLightData& light);
// Index into `lights` of the best directional light whose render mode is not
// "not important"; the first wins a tie; -1 for none.
int FindMainDirectionalLight(const SharedLightData* const* lights, int count);

// The culling hook: fills results.visibleLights for `camera`.
void SetupVisibleLightsAndShadows(CullResults& results, const Camera& camera);

// The light's rectangle on the camera's viewport (normalised); false when
// nothing of its volume lies before the near plane.
bool CalculateLightScreenRect(const Camera& camera, const SharedLightData& light, float outRect[4]);

// Per sphere of [first, first + count): visible (d < r) with its screen
// rectangle asked separately, or near (d < 2r) with a fade. Exposed so the
// jobs' lists can be compared with a plain loop.
struct LocalLightCullOutput
{
    dynamic_array<int> visible{kMemTempJobAlloc};
    dynamic_array<int> nearby{kMemTempJobAlloc};
    dynamic_array<float> nearbyFades{kMemTempJobAlloc};
};
void CullLocalLightSpheres(const Plane* planes, int planeCount, const Vector4f* spheres, int first, int count,
    LocalLightCullOutput& output);
// The same over jobs of at least 16 spheres, packed in sphere order; the
// output's lists are replaced.
void CullLocalLightSpheresInJobs(const Plane* planes, int planeCount, const Vector4f* spheres, int count,
    LocalLightCullOutput& output);
