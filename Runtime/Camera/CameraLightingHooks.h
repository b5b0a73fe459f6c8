#pragma once

class Camera;
struct CullResults;
struct ShaderPassContext;
struct VisibleNode;

// What the lighting module draws and sets up for a camera's render. Null
// members: no skybox is drawn (the clear colour shows) and base passes draw
// without lights.
struct CameraLightingHooks
{
    // Draws `camera`'s skybox, between the camera's skybox events.
    void (*renderSkybox)(Camera& camera);
    // Before a forward base pass of `nodeIndex` (an index into the
    // results' visible nodes): the main light and vertex lights; the
    // object's harmonics (ambient and the lights folded in, 27
    // coefficients) go to `outHarmonics` for the loop to send.
    void (*setupForwardBaseLights)(const CullResults& results, int nodeIndex, ShaderPassContext& context,
        float outHarmonics[27]);
};
void SetCameraLightingHooks(const CameraLightingHooks* hooks);
const CameraLightingHooks& GetCameraLightingHooks();
