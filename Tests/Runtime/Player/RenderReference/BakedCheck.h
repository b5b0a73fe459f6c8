#pragma once

// render-reference --baked FRAMES SECONDS SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// Checks a screenshot of a scene of baked lighting seen by one orthographic
// camera looking along +z (its size and position from the scene), with no
// engine code. The clear colour first; then each quad (scale x by y about
// its position, unrotated): a "Checks/Lightmapped" quad is its colour times
// the texel of the scene's lightmap under it (point-sampled, the first
// texture coordinates through the renderer's lightmap scale and offset,
// (0, 0) at the lower left), a quad that uses light probes its colour times
// the gamma encoding of the constant terms blended with the barycentric
// weights of its centre in the probes' one tetrahedron (as the check
// shader's ambient term does). Then each light's lens flare, added: unless a
// box collider lies across the ray from the camera to the light, its
// brightness after FRAMES frames is the sum of the frames' steps (fade
// speed times the frame's step: the time manager's 0.02 s for the first
// two frames, SECONDS after) times the flare strength; each element is a
// square about (1 - position) times the light's offset from the camera, of
// half size size x 10 x brightness x 0.01 world units at the camera's
// distance of 10, coloured by its colour times the brightness's gamma
// value (8-bit). Pixels farther than 1.5 px from every edge must lie within
// 3. Exits 0 when accepted, 1 when not, 2 on bad input.
int CheckBakedLighting(int frames, double seconds, const char* scenePath, const char* dataFolder, const char* shotPath,
    const char* expectedPath);
