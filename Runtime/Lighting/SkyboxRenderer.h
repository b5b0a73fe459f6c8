#pragma once

class Camera;
class GfxDevice;
class Material;

// Draws a skybox material around a camera: six textured faces for a
// material of exactly six passes, else every pass over a sky dome.

// The camera seam: a skybox-clearing camera (clear flags 1) draws the render
// settings' skybox material.
void RenderCameraSkybox(Camera& camera);
void RenderSkybox(Material& material, const Camera& camera);
// The sun's colour and direction into the light constants, no vertex lights,
// zero harmonics.
void SetupSkyboxLighting(GfxDevice& device);

// The six-sided cube: 36 vertices of position (3 floats) and uv (2), faces
// +z, -z, +x, -x, +y, -y.
struct SkyboxVertex
{
    float x, y, z, u, v;
};
const SkyboxVertex* GetSkyboxCubeVertices();
// The dome's vertices as triangles (unit directions), built on first use.
int GetSkyboxDomeVertexCount();
const float* GetSkyboxDomeVertices();
void ReleaseSkyboxMeshes();
