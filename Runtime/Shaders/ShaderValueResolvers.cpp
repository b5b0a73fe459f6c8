/*
 * Looks up shader values by property id, first in the local sheet, then in the global one, with
 * built-in ids read from the device. FindValue does the search for floats, vectors, matrices and
 * buffers, and the Resolve functions around it copy the value out or supply a default. Textures
 * take their own path, because a candidate must also hold a texture of the wanted dimension. Each
 * lookup reports through ValueOrigin where its answer came from. The end of the file keeps the
 * default texture ids, which serve when a lookup or a binding has no texture.
 */
#include "Runtime/Shaders/ShaderValueResolvers.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

bool IsBuiltinID(int id)
{
    // An id with bit 30 or 31 set is built-in, and its low 30 bits are the index: 0x40000005 is
    // built-in 5. -1 has all bits set as well, so it is ruled out first.
    return id != -1 && uint32_t(id) > kBuiltinIndexMask;
}

// The default for missing values; property -1 is a constant, other ids a default.
void SetMissing(int id, Tesslar::ValueOrigin& out)
{
    out.offset = -1;
    out.source = id == -1 ? Tesslar::kValueIsConstant : Tesslar::kValueIsDefault;
}

const BuiltinShaderParams& GetBuiltins()
{
    return GetGfxDevice().GetBuiltinParamValues();
}

// The built-in texture record `index` when it holds a texture the dimension accepts.
bool TakeBuiltinTexture(int index, int dimension, TextureEnvironment& record, Tesslar::ValueOrigin& out)
{
    if (index < 0 || index >= kBuiltinTexParamCount)
        return false;
    const BuiltinTextureParam& builtin = GetGfxDevice().GetBuiltinParamValues().m_Textures[index];
    // On failure neither `record` nor `out` has been written, so the caller can go on to its next
    // candidate.
    if (builtin.textureID == 0 || (dimension != kTexDimAny && dimension != builtin.dimension))
        return false;
    record = TextureEnvironment{builtin.textureID, builtin.dimension, builtin.dimension, -1, -1, -1, -1};
    out.offset = index;
    out.source = Tesslar::kValueFromBuiltin;
    return true;
}

// A sheet's texture for `id`: its own when it fits, else its default's
// built-in texture when that fits.
bool TakeSheetTexture(const ShaderPropertySheet* sheet, int source, int id, int dimension,
    TextureEnvironment& record, Tesslar::ValueOrigin& out)
{
    if (sheet == nullptr)
        return false;
    const int offset = sheet->FindPropertyIndex(id, ShaderPropertySheet::kTexture);
    if (offset < 0)
        return false;
    const TextureEnvironment& held = sheet->GetValueAt<TextureEnvironment>(offset);
    if (held.textureID != 0 && (dimension == kTexDimAny || dimension == held.boundDimension))
    {
        record = held;
        out.offset = offset;
        out.source = source;
        return true;
    }
    // The sheet has the property but no fitting texture. When the built-in texture is taken
    // instead, the origin says built-in, not `source`.
    if (IsBuiltinID(held.defaultTextureName))
        return TakeBuiltinTexture(int(uint32_t(held.defaultTextureName) & kBuiltinIndexMask), dimension, record, out);
    return false;
}
}

namespace Tesslar
{
// The pointer returned leads into the sheet's value bytes or the device's values and is no copy,
// so read it before either changes. The Resolve functions do so at once.
const void* FindValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ShaderPropertySheet::PropertyKind kind, ValueOrigin& out)
{
    if (id == -1)
    {
        SetMissing(id, out);
        return nullptr;
    }
    if (IsBuiltinID(id))
    {
        const int index = int(uint32_t(id) & kBuiltinIndexMask);
        const BuiltinShaderParams& builtins = GetBuiltins();
        const void* value = nullptr;
        // An index past the table leaves the value null, and the Resolve functions then return
        // their default.
        if ((kind == ShaderPropertySheet::kFloat || kind == ShaderPropertySheet::kVector) &&
            index < kBuiltinVectorParamCount)
            value = &builtins.GetVectorParam(index);
        else if (kind == ShaderPropertySheet::kMatrix && index < kBuiltinMatrixParamCount)
            value = &builtins.GetMatrixParam(index);
        // Buffers have no built-ins.
        if (kind == ShaderPropertySheet::kBuffer)
        {
            SetMissing(id, out);
            return nullptr;
        }
        out.offset = index;
        out.source = kValueFromBuiltin;
        return value;
    }
    // The array position doubles as the ValueSource written below, so local must stay at 0 and
    // global at 1. A buffer handle of 0 in the local sheet lets the global sheet answer.
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int source = 0; source < 2; ++source)
    {
        if (sheets[source] == nullptr)
            continue;
        const int offset = sheets[source]->FindPropertyIndex(id, kind);
        if (offset < 0)
            continue;
        const uint8_t* value = sheets[source]->GetValues().data() + offset;
        // A buffer handle of 0 counts as absent.
        if (kind == ShaderPropertySheet::kBuffer && *reinterpret_cast<const uint32_t*>(value) == 0)
            continue;
        out.offset = offset;
        out.source = source;
        return value;
    }
    SetMissing(id, out);
    return nullptr;
}

float ResolveFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id, ValueOrigin& out)
{
    const void* value = FindValue(local, global, id, ShaderPropertySheet::kFloat, out);
    return value != nullptr ? *static_cast<const float*>(value) : 0.0f;
}

Vector4f ResolveVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out)
{
    const void* value = FindValue(local, global, id, ShaderPropertySheet::kVector, out);
    return value != nullptr ? *static_cast<const Vector4f*>(value) : Vector4f(0, 0, 0, 0);
}

// A missing matrix resolves to identity, where the other kinds resolve to zero.
Matrix4x4f ResolveMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out)
{
    const void* value = FindValue(local, global, id, ShaderPropertySheet::kMatrix, out);
    return value != nullptr ? *static_cast<const Matrix4x4f*>(value) : Matrix4x4f::Identity();
}

uint32_t ResolveBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    ValueOrigin& out)
{
    const void* value = FindValue(local, global, id, ShaderPropertySheet::kBuffer, out);
    return value != nullptr ? *static_cast<const uint32_t*>(value) : 0;
}

// Tries the built-in texture the id names, then the sheets, then the default texture of the
// dimension. A built-in id whose texture is absent or of another dimension still goes on to the
// sheets.
TextureEnvironment ResolveTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int id,
    int dimension, ValueOrigin& out)
{
    TextureEnvironment record{};
    if (IsBuiltinID(id) && TakeBuiltinTexture(int(uint32_t(id) & kBuiltinIndexMask), dimension, record, out))
        return record;
    // The local sheet is tried in full first, its default's built-in texture included. An empty
    // local texture with a fitting built-in default therefore wins over a real texture in the
    // global sheet.
    if (TakeSheetTexture(local, kValueFromLocal, id, dimension, record, out) ||
        TakeSheetTexture(global, kValueFromGlobal, id, dimension, record, out))
        return record;
    // Unlike SetMissing, this reports a default for id -1 too.
    out.offset = -1;
    out.source = kValueIsDefault;
    return GetBuiltinTexEnv(dimension);
}
}

namespace
{
// Filled by the built-in textures at graphics start-up; 0 until then.
TextureID s_BuiltinDefaultTextureIDs[kBuiltinDefaultTextureDimensions] = {};
} // namespace

// Taking the array by reference fixes its length at compile time, so a caller cannot pass fewer
// than six ids.
void SetBuiltinDefaultTextureIDs(const TextureID (&ids)[kBuiltinDefaultTextureDimensions])
{
    for (int i = 0; i < kBuiltinDefaultTextureDimensions; ++i)
        s_BuiltinDefaultTextureIDs[i] = ids[i];
}

TextureID GetBuiltinDefaultTextureIDForDimension(int dimension)
{
    return dimension >= 0 && dimension < kBuiltinDefaultTextureDimensions ? s_BuiltinDefaultTextureIDs[dimension] : 0;
}

TextureEnvironment GetBuiltinTexEnv(int dimension)
{
    return TextureEnvironment{GetBuiltinDefaultTextureIDForDimension(dimension), dimension, dimension, -1, -1, -1, -1};
}

// The default is looked up at the time of the call, so a record without a texture follows the ids
// set last. Before they are set the binding gets texture 0.
void TextureBinding::Set(const TextureEnvironment& record, int unit, int sampler, GfxTextureBinding& out)
{
    out.unit = unit;
    out.sampler = sampler;
    out.textureID =
        record.textureID != 0 ? record.textureID : GetBuiltinDefaultTextureIDForDimension(record.boundDimension);
}
