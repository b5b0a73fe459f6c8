#pragma once

class Material;

// The sky as the solver's environment: the skybox material drawn into an
// n × n temporary target once per cube face, in the order +X, −X, +Y, −Y,
// +Z, −Z (each face's texels in read-back order), each texel's bytes / 255
// times `intensity` converted from sRGB to linear as (r, g, b, 1) into
// `buffer` (6 × n × n × 4 floats). False, with the buffer untouched, without
// render-to-texture, a valid device state or a target.
bool CaptureSkyboxEnvironment(Material& skybox, float intensity, int resolution, float* buffer);
