#pragma once

// render-reference --record RECORD.json --image SHOT.png [--expected OUT.png]
//
// Checks a screenshot against the render record the player wrote beside it:
// the picture is computed here from the record alone, with no engine code.
// Camera by camera in the record's order, the viewport is cleared as its
// clear flags say, its opaque boxes and quads are drawn with a depth buffer
// and its blended ones farthest first by alpha; faces turned away are not
// drawn and faces crossing the near plane are clipped by it. A node the
// record gives a texture shows, at each pixel, the texel its face's texture
// coordinate falls in (the builder primitives' coordinates, 0 to 1 across
// each face, tiled and offset as the record says) times its colour; pixels
// within 1.5 px of a texel's edge are not compared. The record's skip
// rectangles (what the reference cannot draw: text, filtered textures, lit
// things) are not compared. Every other pixel farther than 1.5 px from a
// projected edge must lie within 2 of the computed value in each channel.
// Exits 0 when the picture is accepted, 1 when not (naming the first pixel
// that differs, from the top left), 2 on bad input.
int CheckRenderRecord(const char* recordPath, const char* imagePath, const char* expectedPath);
