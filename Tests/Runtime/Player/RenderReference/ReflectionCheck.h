#pragma once

// render-reference --reflection SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// Checks a screenshot of mirrors reflecting a realtime reflection probe's
// cube map, with no engine code. One perspective camera looks along +z from
// its position ("field of view" vertical, the screen's aspect); it sees the
// renderers of its culling mask. A renderer whose material is
// "Checks/Reflective" is a mirror: a quad or cube primitive (scaled,
// rotated, placed by its transform) whose pixel shows the colour the probe
// sees in the direction the view ray leaves the face, looked up from the
// probe's position (no box projection). The probe sees the flat-coloured
// quads and cubes of its culling mask (each "_Color", faces facing it only)
// and its background colour elsewhere; the camera sees other renderers of
// its mask flat as well, and its background behind everything. Pixels
// within 3 px of a change of face, object or reflected surface are let off;
// the rest must lie within 3 (8-bit). Exits 0 when accepted (and some
// mirror pixel was compared), 1 when not, 2 on bad input.
int CheckReflectionProbe(const char* scenePath, const char* dataFolder, const char* shotPath, const char* expectedPath);
