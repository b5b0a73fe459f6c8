#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// Where render-state values and program parameters take their values from:
// the material's (local) sheet, then the global sheet, with built-in ids read
// from the device's built-in values, and a default when nothing has the
// property. Each kind searches only its own section of a sheet.
// Thread safety: main thread (the device's built-in values are read).
namespace Tesslar
{
enum ValueSource
{
    kValueFromLocal = 0,
    kValueFromGlobal = 1,
    kValueFromBuiltin = 2,
    kValueIsConstant = 3,
    kValueIsDefault = 4,
};

// The value's offset in its sheet (the built-in index for built-ins, -1 for
// none) and its source.
struct ValueOrigin
{
    int32_t offset = -1;
    int32_t source = kValueIsDefault;
};

// Where the value of `id` of a kind lies: in a sheet or the device's built-in
// values, or null for a constant or a default (the caller's default). The
// other resolvers are built on it. Floats of built-ins are the x of a vector.
const void* FindValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ShaderPropertySheet::PropertyKind kind, ValueOrigin& out);

float ResolveFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id, ValueOrigin& out);
Vector4f ResolveVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out);
Matrix4x4f ResolveMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out);
uint32_t ResolveBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out);
// `dimension` 5 (any) accepts every texture dimension.
TextureEnvironment ResolveTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    int dimension, ValueOrigin& out);
}

// The device's built-in default texture of a dimension (0-5), and a texture
// record holding it; 0 outside that range and before the built-in textures
// exist. The built-in textures, a layer above, hand their ids down here.
constexpr int kBuiltinDefaultTextureDimensions = 6;
void SetBuiltinDefaultTextureIDs(const TextureID (&ids)[kBuiltinDefaultTextureDimensions]);
TextureID GetBuiltinDefaultTextureIDForDimension(int dimension);
TextureEnvironment GetBuiltinTexEnv(int dimension);

struct TextureBinding
{
    // {unit, sampler, texture}; a record without a texture binds the built-in
    // default of its bound dimension.
    static void Set(const TextureEnvironment& record, int unit, int sampler, GfxTextureBinding& out);
};
