#pragma once

// The name-to-index maps of the built-in vector, matrix and texture shader
// parameters. The three lists are empty until the shader system installs its
// own (SetParamNames).
// Thread safety: main thread only.
namespace BuiltinShaderParams
{
// Borrows the arrays and their strings, which must outlive the maps.
void SetParamNames(const char* const* vectors, int vectorCount, const char* const* matrices, int matrixCount,
    const char* const* textures, int textureCount);
void InitializeNameMaps();
void CleanupNameMaps();
// The index in its list, -1 when not a built-in of that kind (or no maps).
int FindVectorParam(const char* name);
int FindMatrixParam(const char* name);
int FindTextureParam(const char* name);
}
