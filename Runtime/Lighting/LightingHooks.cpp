#include "Runtime/Lighting/LightingHooks.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxRenderer.h"

namespace
{
void SetupVisibleLightsForCamera(CullResults& results, Object& camera)
{
    if (camera.IsDerivedFromClassID(Camera::kClassID))
        SetupVisibleLightsAndShadows(results, static_cast<Camera&>(camera));
}

int QualityPixelLightCount()
{
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* current = quality != nullptr ? quality->GetCurrent() : nullptr;
    return current != nullptr ? current->pixelLightCount : 4;
}

void SetupForwardBaseLightsForNode(const CullResults& results, int nodeIndex, ShaderPassContext& context,
    float outHarmonics[27])
{
    // A node that is none of the results' own (drawn by hand) has no lights.
    static const VisibleNode kUnlitNode{};
    const bool known = nodeIndex >= 0 && size_t(nodeIndex) < results.visibleNodes.size();
    const VisibleNode& node = known ? results.visibleNodes[size_t(nodeIndex)] : kUnlitNode;
    int first = 0, last = 0;
    if (known && size_t(nodeIndex) + 1 < results.objectLightOffsets.size())
    {
        first = results.objectLightOffsets[size_t(nodeIndex)];
        last = results.objectLightOffsets[size_t(nodeIndex) + 1];
    }
    ForwardLightsSettings settings;
    settings.pixelLightCount = QualityPixelLightCount();
    const RenderSettings* renderSettings = GetRenderSettings();
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    if (renderSettings != nullptr)
        ambient = renderSettings->GetAmbientProbeInUse();
    settings.ambient = &ambient;
    if (node.renderer != nullptr && node.renderer->GetLightmapIndex() < 0xFFFE)
        settings.flags |= ForwardLightsSettings::kLightmapped;
    ForwardLightsBlock block;
    BuildForwardLights(block, results.objectLightPairs.data() + first, last - first, results.visibleLights,
        node.renderer != nullptr ? int(node.renderer->GetLayer()) : 0, node.touchedByExtraLights != 0,
        node.transformInfo.worldAABB, settings);
    SetupForwardBaseLights(block, context);
    std::copy(block.sh.sh, block.sh.sh + SphericalHarmonicsL2::kFloatCount, outHarmonics);
}

const SceneCullingHooks kSceneCullingHooks = {&SetupVisibleLightsForCamera, nullptr};
const CameraLightingHooks kCameraLightingHooks = {&RenderCameraSkybox, &SetupForwardBaseLightsForNode};
}

void InstallLightingHooks()
{
    SetSceneCullingHooks(&kSceneCullingHooks);
    SetCameraLightingHooks(&kCameraLightingHooks);
}

void UninstallLightingHooks()
{
    SetSceneCullingHooks(nullptr);
    SetCameraLightingHooks(nullptr);
}
