#pragma once

#include <string>

// GI data for a scene description: every root game object whose mesh
// renderer asks for a real-time lightmap ("m_LightmapIndexDynamic" 0) over
// the built-in quad ("Meshes/Quad.primitive.json") becomes one quad of the
// scene's one system, a tile of `tileSize` texels side by side in one atlas.
// Writes the chunk files into the scene's GI folder ("Checks/GI/level" for
// "Checks/level.json") and, into the description itself, the lightmap
// settings' scene mapping and each renderer's real-time lightmap scale and
// offset in the atlas. Equal descriptions give equal files. False, with
// `error`, when the description is unreadable or names no such renderer.
bool MakeSceneGIData(const std::string& scenePath, int tileSize, std::string& error);
