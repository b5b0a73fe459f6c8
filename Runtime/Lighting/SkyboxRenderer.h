#pragma once

class Camera;
class GfxDevice;
class Material;
struct Vector3f;

// Draws a skybox material around a camera: six textured faces for a
// material of exactly six passes, else every pass over a sky dome.

// The camera seam: a skybox-clearing camera (clear flags 1) draws the render
// settings' skybox material.
void RenderCameraSkybox(Camera& camera);
void RenderSkybox(Material& material, const Camera& camera);
// The sun's colour and direction into the light constants, no vertex lights,
// zero harmonics.
void SetupSkyboxLighting(GfxDevice& device);
// One face of a cube-map capture of the sky around the origin, with the
// device's view and projection: a six-pass material draws only its pass
// `facePass` (0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y), any other the whole sky.
// The main light points along `toSun` with no colour.
void RenderSkyboxForCapture(Material& material, int facePass, const Vector3f& toSun);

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
