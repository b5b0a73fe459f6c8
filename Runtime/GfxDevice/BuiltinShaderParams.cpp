/*
 * Keeps four fixed tables of built-in shader names, in which an entry's position is its slot, and
 * finds slots by binary search. BuildMap turns each table, with its aliases, into a sorted array
 * in s_Maps; Find searches one of them for the FindBuiltin functions. Those lookups answer false
 * until InitializeNameMaps has run and again after CleanupNameMaps, while the slot-to-name getters
 * and RegisterBuiltinPerObjectMatrixParam read the tables directly and need no maps. The value
 * block is filled apart from the names: its constructor only zeroes it, and
 * InitBuiltinShaderValues gives it the starting values.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// Adjacent string literals join, so one use yields eight names ending in 0 to 7, such as
// "kemra_LightColor0" to "kemra_LightColor7".
#define KEMRA_EIGHT(prefix) prefix "0", prefix "1", prefix "2", prefix "3", prefix "4", prefix "5", prefix "6", prefix "7"

// The order must agree with BuiltinVectorParam and kVectorAliases: a name inserted or moved shifts
// the slots after it. The four groups of eight take 0 to 31, which puts "_ProjectionParams" at 38,
// the value of kShaderVecProjectionParams. Too few names would still compile, but leave null
// entries that the strcmp in BuildMap would read.
const char* const kVectorNames[kBuiltinVectorParamCount] = {
    KEMRA_EIGHT("kemra_LightColor"), KEMRA_EIGHT("kemra_LightPosition"), KEMRA_EIGHT("kemra_SpotDirection"),
    KEMRA_EIGHT("kemra_LightAtten"),
    "kemra_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "kemra_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams",
    "kemra_OrthoParams",
    "_LightPositionRange", "kemra_Ambient", "kemra_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1",
    "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData", "kemra_LightShadowBias", "_LightSplitsNear",
    "_LightSplitsFar", "kemra_ShadowSplitSpheres0", "kemra_ShadowSplitSpheres1", "kemra_ShadowSplitSpheres2",
    "kemra_ShadowSplitSpheres3", "kemra_ShadowSplitSqRadii", "kemra_ShadowCascadeScales",
    "kemra_ShadowFadeCenterAndType", "kemra_LODFade", "kemra_LightmapST",
    "kemra_DynamicLightmapST", "kemra_SHAr", "kemra_SHAg", "kemra_SHAb", "kemra_SHBr", "kemra_SHBg", "kemra_SHBb",
    "kemra_SHC", "_Time", "_SinTime",
    "_CosTime", "_PiTime", "kemra_DeltaTime", "kemra_4LightPosX0", "kemra_4LightPosY0", "kemra_4LightPosZ0",
    "kemra_4LightAtten0", "kemra_FogStart", "kemra_FogEnd", "kemra_FogDensity",
    "kemra_FogColor", "kemra_FogParams", "kemra_ColorSpaceGrey", "kemra_ColorSpaceDouble",
    "kemra_ColorSpaceLuminance", "kemra_NPOTScale", "kemra_CameraWorldClipPlanes0", "kemra_CameraWorldClipPlanes1",
    "kemra_CameraWorldClipPlanes2", "kemra_CameraWorldClipPlanes3", "kemra_CameraWorldClipPlanes4",
    "kemra_CameraWorldClipPlanes5",
    "kemra_AmbientSky", "kemra_AmbientEquator", "kemra_AmbientGround", "kemra_ColorSpaceDielectricSpec",
    "_PlanarReflection0", "_PlanarReflection1", "_PlanarReflection2", "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1", "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1", "_PlanarReflectionBiTangent2",
    "kemra_SpecCube0_HDR", "kemra_SpecCube0_BoxMax", "kemra_SpecCube0_BoxMin", "kemra_SpecCube0_ProbePosition",
    "kemra_SpecCube1_HDR", "kemra_SpecCube1_BoxMax", "kemra_SpecCube1_BoxMin",
    "kemra_SpecCube1_ProbePosition", "kemra_BillboardNormal", "kemra_BillboardTangent",
    "kemra_BillboardCameraParams",
};
#undef KEMRA_EIGHT

// BuiltinMatrixParam fixes slots 0, 1, 2 and 13 of this order, and kMatrixAliases relies on the
// shadow matrices being at 5 to 8.
const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "kemra_MatrixV", "glstate_matrix_projection", "kemra_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "kemra_LightmapMatrix", "_Projector",
    "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0", "kemra_CameraProjection",
    "kemra_CameraInvProjection",
};

// Both spellings are entries of their own, not aliases: "gray" is slot 3 and "grey" slot 4, so a
// value written to one does not reach the other.
const char* const kTextureNames[kBuiltinTexParamCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap",
    "kemra_Lightmap", "kemra_LightmapInd", "kemra_DynamicLightmap", "kemra_DynamicDirectionality",
    "kemra_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "kemra_RandomRotation16", "kemra_NHxRoughness",
    "kemra_SpecCube0", "kemra_SpecCube1", "_PlanarReflectionTex0", "_PlanarReflectionTex1", "_PlanarReflectionTex2",
};

const char* const kPerObjectMatrixNames[kBuiltinPerObjectMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

struct NamedIndex
{
    const char* name;
    int index;
};

// Further names for slots of kMatrixNames. They are found by name only; the name getter for slot 5
// still answers "_World2Shadow".
const NamedIndex kMatrixAliases[] = {
    {"kemra_World2Shadow", 5}, {"kemra_World2Shadow0", 5}, {"kemra_World2Shadow1", 6}, {"kemra_World2Shadow2", 7},
    {"kemra_World2Shadow3", 8},
};

// The indices are plain numbers into kVectorNames and must follow its order:
// "glstate_light2_position" is 10, the slot of "kemra_LightPosition2" (8 + 2).
const NamedIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
    {"glstate_light2_position", 10}, {"glstate_light3_position", 11}, {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
    {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
};

typedef dynamic_array<NamedIndex> NameMap;
enum MapKind
{
    kMapPerObject,
    kMapVector,
    kMapMatrix,
    kMapTexture,
    kMapCount
};
// Indexed by MapKind and shared by every lookup; null means not built.
NameMap* s_Maps[kMapCount] = {};

// Entries keep the pointers they are given, not copies of the text, so names must outlive the map;
// the tables here hold string literals. The caller owns the result, which CleanupNameMaps frees.
NameMap* BuildMap(const char* const* names, int count, const NamedIndex* aliases, int aliasCount)
{
    NameMap* map = KEMRA_NEW(NameMap, kMemShader)(kMemShader);
    for (int i = 0; i < count; ++i)
        map->push_back(NamedIndex{names[i], i});
    // Aliases go in after the table, so with the stable sort a table name wins over an equal
    // alias.
    for (int i = 0; i < aliasCount; ++i)
        map->push_back(aliases[i]);
    // Stable, so that of two equal names the first added is the one found.
    std::stable_sort(map->begin(), map->end(),
        [](const NamedIndex& a, const NamedIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    return map;
}

bool Find(MapKind kind, const char* name, int& index)
{
    const NameMap* map = s_Maps[kind];
    if (map == nullptr || name == nullptr)
        return false;
    // The comparison must be the strcmp order BuildMap sorted by, or the binary search would miss
    // entries. It is case-sensitive.
    auto it = std::lower_bound(map->begin(), map->end(), name,
        [](const NamedIndex& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    // lower_bound gives the first entry not less than the name, which may be a different, later
    // one, so equality is checked before `index` is touched.
    if (it == map->end() || std::strcmp(it->name, name) != 0)
        return false;
    index = it->index;
    return true;
}

const char* TableEntry(const char* const* table, int count, int i)
{
    return i >= 0 && i < count ? table[i] : "";
}
}

BuiltinShaderParams::BuiltinShaderParams()
{
    // Texture slots become {0, 0, 0, 0} here, not the unbound record; that takes
    // InitBuiltinShaderValues.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void InitBuiltinShaderValues(BuiltinShaderParams& block)
{
    // One memset clears both arrays, which works because m_Matrices directly follows m_Vectors; a
    // member placed between them or a changed order would break it. The textures lie outside the
    // range and are set below.
    std::memset(static_cast<void*>(block.m_Vectors), 0, sizeof(block.m_Vectors) + sizeof(block.m_Matrices));
    // Covers slots 8 to 15, the eight "kemra_LightPosition" vectors; their y, z and w stay 0.
    for (int light = 0; light < 8; ++light)
        block.m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
    for (BuiltinTextureParam& texture : block.m_Textures)
        texture = BuiltinTextureParam{0, 0, {5, -1}};
}

void BuiltinShaderParams::InitializeNameMaps()
{
    // Without this check a second call would overwrite the pointers and leak the first maps.
    if (NameMapsExist())
        return;
    s_Maps[kMapPerObject] = BuildMap(kPerObjectMatrixNames, kBuiltinPerObjectMatrixCount, nullptr, 0);
    s_Maps[kMapVector] = BuildMap(kVectorNames, kBuiltinVectorParamCount, kVectorAliases,
        int(sizeof(kVectorAliases) / sizeof(kVectorAliases[0])));
    s_Maps[kMapMatrix] = BuildMap(kMatrixNames, kBuiltinMatrixParamCount, kMatrixAliases,
        int(sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0])));
    s_Maps[kMapTexture] = BuildMap(kTextureNames, kBuiltinTexParamCount, nullptr, 0);
}

void BuiltinShaderParams::CleanupNameMaps()
{
    // Taken by reference so that the null reaches s_Maps itself. Lookups then fail cleanly instead
    // of reading freed memory, and InitializeNameMaps can build again.
    for (NameMap*& map : s_Maps)
    {
        KEMRA_DELETE(map, kMemShader);
        map = nullptr;
    }
}

bool BuiltinShaderParams::NameMapsExist()
{
    // One map stands for all four, since they are built together and freed together.
    return s_Maps[kMapVector] != nullptr;
}

bool FindBuiltinVectorParam(const char* name, int& index)
{
    return Find(kMapVector, name, index);
}

bool FindBuiltinMatrixParam(const char* name, int& index)
{
    return Find(kMapMatrix, name, index);
}

bool FindBuiltinTexParam(const char* name, int& index)
{
    return Find(kMapTexture, name, index);
}

bool FindBuiltinPerObjectMatrix(const char* name, int& index)
{
    return Find(kMapPerObject, name, index);
}

const char* GetBuiltinVectorParamName(int i)
{
    return TableEntry(kVectorNames, kBuiltinVectorParamCount, i);
}

const char* GetBuiltinMatrixParamName(int i)
{
    return TableEntry(kMatrixNames, kBuiltinMatrixParamCount, i);
}

const char* GetBuiltinTexParamName(int i)
{
    return TableEntry(kTextureNames, kBuiltinTexParamCount, i);
}

const char* GetBuiltinParamNameBase(int i)
{
    return TableEntry(kPerObjectMatrixNames, kBuiltinPerObjectMatrixCount, i);
}

// The name picks the entry and `index` is only stored in it: "_World2Object" with index 20 fills
// table[3] with index 20. Row and column counts are narrowed to 16 bits.
bool RegisterBuiltinPerObjectMatrixParam(BuiltinPerObjectMatrixParam* table, const char* name, int index,
    int rowCount, int columnCount, int bufferRef)
{
    for (int i = 0; i < kBuiltinPerObjectMatrixCount; ++i)
    {
        if (name != nullptr && std::strcmp(name, kPerObjectMatrixNames[i]) == 0)
        {
            table[i] = BuiltinPerObjectMatrixParam{int32_t(index), int16_t(rowCount), int16_t(columnCount),
                int32_t(bufferRef)};
            return true;
        }
    }
    return false;
}
