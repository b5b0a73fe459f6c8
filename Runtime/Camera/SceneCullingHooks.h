#pragma once

class BaseRenderer;
class Object;
struct CullResults;

// What the lighting side answers to culling. Null members: no visible lights
// are set up, and every node is drawn forward.
struct SceneCullingHooks
{
    // Fills results.visibleLights (grouped) for `camera` and prepares their
    // shadows.
    void (*setupVisibleLightsAndShadows)(CullResults& results, Object& camera);
    // On a deferred path: whether the renderer has a material drawn forward
    // (a queue above 2500, or a shader without a subshader for the path).
    bool (*isDrawnForward)(const BaseRenderer& renderer, int renderingPath);
};
void SetSceneCullingHooks(const SceneCullingHooks* hooks);
const SceneCullingHooks& GetSceneCullingHooks();
