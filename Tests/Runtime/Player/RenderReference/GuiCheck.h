#pragma once

// render-reference --gui SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// Checks a screenshot of a scene whose one camera clears the screen to its
// colour and whose GUI layer draws the scene's GUI textures, computed here
// with no engine code: each element's rectangle is its transform's position
// minus and plus half its scale, times the screen size, plus its pixel inset,
// snapped to whole pixels (floor(v + 0.5)); elements are drawn by transform z,
// smallest first, each layer the camera's mask holds. An element's nine
// slices put its borders' texels on as many pixels at each edge and stretch
// the rest; its texture is sampled at the texel under each pixel centre (the
// check textures are point-filtered) and tinted twice over by its colour, then
// blended by that alpha over what is behind. Only cell interiors are compared
// (pixels farther than 1.5 px from every slice edge), each channel within 2.
// Exits 0 when accepted, 1 when not, 2 on bad input.
int CheckGuiLayer(const char* scenePath, const char* dataFolder, const char* shotPath, const char* expectedPath);
