#pragma once

#include <string>

struct AssetImportSource;

// A mesh described in JSON (a ".mesh.json" file under Data/, imported by the
// builder's importer table):
//   {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "normals": [[0, 0, 1], ...],
//    "colors": [[1, 0, 0, 1], ...], "uv": [[0, 0], ...],
//    "subMeshes": [[0, 1, 2]], "readable": true}
// Every channel but "vertices" is optional and, when given, has one entry per
// vertex; "subMeshes" lists each sub-mesh's triangle indices ("triangles"
// gives a single one). The mesh's bounds are computed from its vertices.
// False with a message naming the key for malformed JSON, an unknown key, a
// value of the wrong kind or size, or indices the vertices cannot serve.
bool ImportMeshDescription(const AssetImportSource& source, std::string& error);
