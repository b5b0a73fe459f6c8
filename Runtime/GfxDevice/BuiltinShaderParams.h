#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

// Built-in vector parameters the device itself writes.
enum BuiltinVectorParam
{
    kShaderVecProjectionParams = 38,
    kShaderVecLODFade = 60,
    kShaderVecLightmapST = 61,
    kShaderVecDynamicLightmapST = 62,
    kShaderVecTime = 70,
    // The six planes, in ExtractProjectionPlanes order, take 88 to 93.
    kShaderVecCameraWorldClipPlanes0 = 88,
    // Eight light positions from 8; their x starts at 1.
    kShaderVecLightPosition0 = 8,
    kShaderVecBillboardNormal = 115,
    kShaderVecBillboardTangent = 116,
    kShaderVecBillboardCameraParams = 117,
    kBuiltinVectorParamCount = 118
};

// Built-in matrix parameters the device itself writes.
enum BuiltinMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    // The immediate-mode GUI's clip-texture transform ("_GUIClipTextureMatrix").
    kShaderMatGUIClip = 13,
    kBuiltinMatrixParamCount = 17
};

constexpr int kBuiltinTexParamCount = 24;
constexpr int kBuiltinPerObjectMatrixCount = 6;

// One built-in texture slot of the value block. A slot no texture was bound
// to holds {0, 0, 5, -1}: no texture, and the unbound marks 5 and -1 in
// the reserved words.
struct BuiltinTextureParam
{
    int32_t textureID;
    int32_t dimension;
    int32_t reserved[2];
};

// A per-object matrix parameter of a program's layout.
struct BuiltinPerObjectMatrixParam
{
    int32_t index;
    int16_t rowCount;
    int16_t columnCount;
    int32_t bufferRef;
};

// The block of built-in shader values a device holds: vectors, matrices and
// texture records in the order of the built-in name tables, so a built-in
// property id's low bits are its slot. The name tables and their maps live
// beside it.
// Thread safety: the block is the owning device's; the name maps are built
// once (InitializeNameMaps, under the property-name table's lock) and then
// only read.
class BuiltinShaderParams
{
public:
    BuiltinShaderParams();

    Vector4f& GetVectorParam(int index) { return m_Vectors[index]; }
    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Matrix4x4f& GetMatrixParam(int index) { return m_Matrices[index]; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    BuiltinTextureParam& GetTextureParam(int index) { return m_Textures[index]; }

    // Builds the sorted name maps once (later calls do nothing), and frees them.
    static void InitializeNameMaps();
    static void CleanupNameMaps();
    static bool NameMapsExist();

    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    BuiltinTextureParam m_Textures[kBuiltinTexParamCount];
};
static_assert(sizeof(BuiltinShaderParams) == 3360, "the built-in value block is 3360 bytes");

// The block as a fresh device holds it: vectors and matrices 0, the light
// positions' x 1, every texture slot {0, 0, 5, -1}.
void InitBuiltinShaderValues(BuiltinShaderParams& block);

// Lookups in the maps, aliases included; `index` is written only when found.
// False while the maps do not exist.
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTexParam(const char* name, int& index);
bool FindBuiltinPerObjectMatrix(const char* name, int& index);

// Table entry `i` (never an alias); "" outside the table.
const char* GetBuiltinVectorParamName(int i);
const char* GetBuiltinMatrixParamName(int i);
const char* GetBuiltinTexParamName(int i);
const char* GetBuiltinParamNameBase(int i);

// When `name` is one of the six per-object matrices, fills its entry of the
// caller's six-entry table and answers true; else false, nothing written.
bool RegisterBuiltinPerObjectMatrixParam(BuiltinPerObjectMatrixParam* table, const char* name, int index,
    int rowCount, int columnCount, int bufferRef);
