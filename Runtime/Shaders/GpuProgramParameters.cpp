/*
 * Collects the parameters of compiled programs and turns them, together with property sheets, into
 * flat byte buffers. A back end first adds parameters, which marks the lists as changed; GetReady
 * then sorts them by name id, and the prepare methods walk the sorted lists, writing each value
 * behind its list position. Full preparation sizes the buffer up front and fills gaps with
 * defaults, while override preparation appends just what one sheet holds. Since readers match
 * values by position, adding a parameter after a layout was copied would invalidate that copy. The
 * remaining functions choose which back end creates a program and prepare six stages into one
 * shared buffer.
 */
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlslParameterRecorder.h"
#include "Runtime/Shaders/ShaderValueResolvers.h"
#include "Runtime/Shaders/TesslarProgram.h"

namespace
{
// Ends an index list; real indices start at 0, so it cannot be mistaken for one.
constexpr int32_t kListEnd = -1;
constexpr int kLargeValueSize = 64;
constexpr int kSmallValueSize = 16;

// Interns the name and, when a set is given, collects its id. The unsigned compare alone would
// reject -1, which becomes 0xFFFFFFFF, hence the separate test; ids from 0x40000000 up stay out of
// the set.
int InternName(const char* name, ShaderPropertyNameSet* propertyNames)
{
    FastPropertyName property;
    property.Init(name);
    if (propertyNames != nullptr && (property.index == -1 || uint32_t(property.index) < 0x40000000u))
        propertyNames->Insert(property.index);
    return property.index;
}

template<class T>
void Append(dynamic_array<uint8_t>& buffer, const T& value)
{
    // The write position is kept as an offset because the resize may move the storage.
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + sizeof(T), true);
    std::memcpy(buffer.data() + at, &value, sizeof(T));
}

void AppendBytes(dynamic_array<uint8_t>& buffer, const void* bytes, size_t size)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size, true);
    std::memcpy(buffer.data() + at, bytes, size);
}

// Decides between a 64-byte and a 16-byte value. PreparedSize, PrepareValueList and
// PrepareOverrideValues must all use this same test, or sizes and contents drift apart. A vector
// with arraySize 4 counts as large even though isMatrix is 0.
bool TakesMatrix(const GpuProgramParameters::ValueParameter& param)
{
    return param.isMatrix != 0 || param.arraySize > 1;
}

// Records where a value must be rewritten if its source changes. Values from the object's own
// sheet and constants get no record; a default is recorded with offset -1, since there is no
// stored value to point at.
void NoteValue(dynamic_array<GpuProgramPatch>& list, const Tesslar::ValueOrigin& origin, int nameID, int position)
{
    if (origin.source == Tesslar::kValueFromLocal || origin.source == Tesslar::kValueIsConstant)
        return;
    const int offset = origin.source == Tesslar::kValueIsDefault ? -1 : origin.offset;
    list.push_back(GpuProgramPatch{offset, nameID, position, 0, 0});
}

// The GL-kind rows of the usable-type table.
bool IsGLSLTypeUsable(int programType)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const int level = gles.apiLevel;
    switch (programType)
    {
    case 2: return level == 4 || gles.hasES31Compatibility;
    case 3: return level == 3 || level == 4 || gles.hasES31Compatibility;
    case 4: return (level >= 2 && level <= 4) || gles.hasES3Compatibility;
    // The capability fill never sets an ES2 compatibility flag.
    case 5: return level >= 1 && level <= 4;
    case 6: return level >= 6 && level <= 13;
    case 7: return level >= 9 && level <= 13;
    case 8: return level >= 11 && level <= 13;
    default: return false;
    }
}
}

GpuProgramParameters::GpuProgramParameters()
    : m_ValueParams(kMemShader), m_BufferParams(kMemShader), m_ImageParams(kMemShader),
      m_AtomicCounterBindings(kMemShader), m_Status(kEmpty)
{
    // Index -1 marks a built-in matrix the program has not declared.
    for (BuiltinPerObjectMatrixParam& slot : m_BuiltinMatrices)
        slot = BuiltinPerObjectMatrixParam{-1, 0, 0, 0};
}

// A constantBuffer of -1, or one past the end, falls back to the program's own list. The reference
// stays valid until another constant buffer is added, because growing the vector may move its
// elements.
GpuProgramParameters::ValueParameters& GpuProgramParameters::ListFor(int constantBuffer)
{
    if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
        return m_ConstantBuffers[size_t(constantBuffer)].valueParams;
    return m_ValueParams;
}

void GpuProgramParameters::AddVectorParam(int index, int dataType, int columns, const char* name, int constantBuffer,
    ShaderPropertyNameSet* propertyNames)
{
    const int nameID = InternName(name, propertyNames);
    // One row, array size 1 and not a matrix: the column count alone then decides whether
    // preparation looks up a float (1 column) or a vector.
    ListFor(constantBuffer).push_back(ValueParameter{nameID, index, 1, dataType, 1, uint8_t(columns), 0});
    m_Status = kChanged;
}

void GpuProgramParameters::AddMatrixParam(int index, int dataType, const char* name, int rows, int columns,
    int constantBuffer, ShaderPropertyNameSet* propertyNames)
{
    int slot = -1;
    // Built-in matrices are kept out of the value lists, so they take no space in prepared
    // buffers. Their names are not collected and the status stays as it was, as nothing needs
    // sorting again.
    if (FindBuiltinPerObjectMatrix(name, slot) && slot >= 0 && slot < kBuiltinPerObjectMatrixCount)
    {
        int32_t bufferRef = 0;
        if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
        {
            const ConstantBuffer& cb = m_ConstantBuffers[size_t(constantBuffer)];
            // Packs the buffer's identity into one word: the low 16 bits of the name id below, the
            // size above. Name id 0x12 with size 256 gives 0x01000012. Outside a constant buffer
            // the word stays 0.
            bufferRef = int32_t((uint32_t(cb.nameID) & 0xFFFFu) | (uint32_t(cb.size) << 16));
        }
        m_BuiltinMatrices[slot] = BuiltinPerObjectMatrixParam{index, int16_t(rows), int16_t(columns), bufferRef};
        return;
    }
    const int nameID = InternName(name, propertyNames);
    ListFor(constantBuffer).push_back(ValueParameter{nameID, index, 1, dataType, uint8_t(rows), uint8_t(columns), 1});
    m_Status = kChanged;
}

void GpuProgramParameters::AddTextureParam(int unit, int sampler, const char* name, int dimension,
    ShaderPropertyNameSet* propertyNames)
{
    m_TextureParams.push_back(TextureParameter{InternName(name, propertyNames), unit, sampler, dimension});
    m_Status = kChanged;
}

void GpuProgramParameters::AddBufferParam(int binding, const char* name, ShaderPropertyNameSet* propertyNames,
    int counterBinding, int counterOffset)
{
    const BufferParameter record{InternName(name, propertyNames), binding, counterBinding, counterOffset};
    // On OpenGL the list position is the binding. Adding binding 3 to an empty list makes four
    // records, with 0 to 2 as fillers named -1; adding binding 1 later replaces its filler without
    // moving anything. A second add for the same binding overwrites the first. Other renderers,
    // and negative bindings, append instead.
    if (IsGfxRendererOpenGL(GetGfxDevice().GetRenderer()) && binding >= 0)
    {
        if (m_BufferParams.size() < size_t(binding) + 1)
            m_BufferParams.resize_initialized(size_t(binding) + 1, BufferParameter{-1, 0, -1, -1});
        m_BufferParams[size_t(binding)] = record;
    }
    else
    {
        m_BufferParams.push_back(record);
    }
    m_Status = kChanged;
}

void GpuProgramParameters::SetLastValueArraySize(int constantBuffer, int arraySize)
{
    ValueParameters& list = ListFor(constantBuffer);
    // Must directly follow the add of the value it describes, before any sort, because it
    // addresses the last element. An empty list is left alone. Raising the size above 1 also
    // switches the value to the 64-byte form.
    if (!list.empty())
        list[list.size() - 1].arraySize = arraySize;
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindPoint)
{
    ConstantBuffer cb;
    // No name set is passed, so constant buffer names are not collected among the program's
    // properties.
    cb.nameID = InternName(name, nullptr);
    cb.size = size;
    cb.bindPoint = bindPoint;
    m_ConstantBuffers.push_back(cb);
    m_Status = kChanged;
    // The position stays valid after MakeReady, which sorts the values inside each constant buffer
    // but not the buffers themselves.
    return int(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::AssignParams(const GpuProgramParameters& other)
{
    m_ValueParams = other.m_ValueParams;
    m_TextureParams = other.m_TextureParams;
    m_BufferParams = other.m_BufferParams;
    m_ConstantBuffers = other.m_ConstantBuffers;
    m_ImageParams = other.m_ImageParams;
    m_AtomicCounterBindings = other.m_AtomicCounterBindings;
    std::copy(std::begin(other.m_BuiltinMatrices), std::end(other.m_BuiltinMatrices), m_BuiltinMatrices);
    // Copying the status along with the lists means a copy of a sorted layout is not sorted again,
    // and a copy of a changed one still will be.
    m_Status = other.m_Status;
}

void GpuProgramParameters::MakeReady()
{
    if (m_Status == kChanged)
    {
        const auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.nameID < b.nameID; };
        // A stable sort keeps values with equal name ids in the order they were added, so the
        // indices come out the same for the same sequence of adds.
        std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
        for (ConstantBuffer& cb : m_ConstantBuffers)
            std::stable_sort(cb.valueParams.begin(), cb.valueParams.end(), byName);
    }
    m_Status = kReady;
}

// Must match byte for byte what PrepareValues writes. With one float, one texture and nothing
// else: 4 + 16 for the float and 4 for its list end, 4 + 12 for the texture count and binding, 4
// for the buffer list end, 44 in all.
size_t GpuProgramParameters::PreparedSize() const
{
    const auto listSize = [](const ValueParameters& params) {
        size_t size = sizeof(int32_t);
        for (const ValueParameter& param : params)
            size += sizeof(int32_t) + (TakesMatrix(param) ? kLargeValueSize : kSmallValueSize);
        return size;
    };
    size_t size = listSize(m_ValueParams);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        size += listSize(cb.valueParams);
    size += sizeof(int32_t) + m_TextureParams.size() * sizeof(GfxTextureBinding);
    size += m_BufferParams.size() * 2 * sizeof(int32_t) + sizeof(int32_t);
    return size;
}

uint8_t* GpuProgramParameters::PrepareValueList(const ValueParameters& params, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, uint8_t* out, int basePosition, GpuProgramPatchCollector* patches)
{
    static const Matrix4x4f kDefaultMatrix = Matrix4x4f::Identity();
    static const float kZeros[4] = {0, 0, 0, 0};
    uint8_t* const start = out;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const ValueParameter& param = params[i];
        const int32_t index = int32_t(i);
        std::memcpy(out, &index, sizeof(index));
        out += sizeof(index);
        // Taken after the index is written, so a patch points at the value bytes. For a list
        // starting at position 0, the first value is at 4 and, if it is a 16-byte one, the second
        // is at 24.
        const int position = basePosition + int(out - start);
        Tesslar::ValueOrigin origin;
        if (TakesMatrix(param))
        {
            const void* value = Tesslar::FindValue(local, global, param.nameID, ShaderPropertySheet::kMatrix, origin);
            std::memcpy(out, value != nullptr ? value : kDefaultMatrix.GetPtr(), kLargeValueSize);
            out += kLargeValueSize;
            if (patches != nullptr)
                NoteValue(patches->matrices, origin, param.nameID, position);
        }
        else if (param.columns == 1)
        {
            const void* value = Tesslar::FindValue(local, global, param.nameID, ShaderPropertySheet::kFloat, origin);
            // A float property supplies just 4 bytes, yet the slot is 16 wide; zeroing first gives
            // the other 12 a defined value.
            std::memcpy(out, kZeros, kSmallValueSize);
            if (value != nullptr)
                std::memcpy(out, value, sizeof(float));
            out += kSmallValueSize;
            if (patches != nullptr)
                NoteValue(patches->floats, origin, param.nameID, position);
        }
        else
        {
            const void* value = Tesslar::FindValue(local, global, param.nameID, ShaderPropertySheet::kVector, origin);
            std::memcpy(out, value != nullptr ? value : kZeros, kSmallValueSize);
            out += kSmallValueSize;
            if (patches != nullptr)
                NoteValue(patches->vectors, origin, param.nameID, position);
        }
    }
    // Written for an empty list too, so a reader walking the lists in order can tell where the
    // next one begins.
    std::memcpy(out, &kListEnd, sizeof(kListEnd));
    return out + sizeof(kListEnd);
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet,
    dynamic_array<uint8_t>& buffer, int baseOffset, GpuProgramPatchCollector* patches, bool* usesDefaultTexture)
{
    // Needed before the indices are written: they are sorted positions, and a list still in
    // insertion order would number its values differently.
    GetReady();
    // The size is known before anything is resolved: one growth, then plain writes.
    const size_t start = buffer.size();
    // The new bytes are uninitialized, so the writes below have to cover exactly PreparedSize
    // bytes. The base pointer is taken after the resize and holds as long as nothing else grows
    // the buffer.
    buffer.resize_uninitialized(start + PreparedSize(), true);
    uint8_t* const base = buffer.data();
    uint8_t* out = base + start;
    // Positions count from the start of the whole buffer, not from this program's part. With 100
    // bytes already present and baseOffset 0, the first value list starts at position 100.
    const auto positionOf = [&](const uint8_t* at) { return baseOffset + int(at - base); };

    out = PrepareValueList(m_ValueParams, localSheet, globalSheet, out, positionOf(out), patches);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        out = PrepareValueList(cb.valueParams, localSheet, globalSheet, out, positionOf(out), patches);

    const int32_t textureCount = int32_t(m_TextureParams.size());
    // Textures use a leading count instead of an end marker, because each one is a whole binding
    // record without an index in front.
    std::memcpy(out, &textureCount, sizeof(textureCount));
    out += sizeof(textureCount);
    for (const TextureParameter& param : m_TextureParams)
    {
        Tesslar::ValueOrigin origin;
        const TextureEnvironment record =
            Tesslar::ResolveTextureValue(localSheet, globalSheet, param.nameID, param.dimension, origin);
        GfxTextureBinding binding;
        TextureBinding::Set(record, param.unit, param.sampler, binding);
        const int position = positionOf(out);
        std::memcpy(out, &binding, sizeof(binding));
        out += sizeof(binding);
        // A default texture is reported through the flag and gets no patch, unlike default values,
        // which are recorded with offset -1.
        if (origin.source == Tesslar::kValueIsDefault)
        {
            if (usesDefaultTexture != nullptr)
                *usesDefaultTexture = true;
        }
        else if (patches != nullptr && origin.source != Tesslar::kValueFromLocal)
        {
            // For a built-in texture the patch carries its offset tagged with the built-in bit in
            // place of the shader's name id, so that a refresh can tell the two sources apart.
            const int nameID = origin.source == Tesslar::kValueFromBuiltin
                ? int(uint32_t(origin.offset) | FastPropertyName::kBuiltinTexture)
                : param.nameID;
            patches->textures.push_back(GpuProgramPatch{origin.offset, nameID, position, param.unit, param.sampler});
        }
    }

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        Tesslar::ValueOrigin origin;
        const uint32_t handle =
            Tesslar::ResolveBufferValue(localSheet, globalSheet, m_BufferParams[i].nameID, origin);
        // On OpenGL this index equals the binding, because AddBufferParam places records that way.
        const int32_t index = int32_t(i);
        std::memcpy(out, &index, sizeof(index));
        out += sizeof(index);
        const int position = positionOf(out);
        std::memcpy(out, &handle, sizeof(handle));
        out += sizeof(handle);
        // Filler records still get an index and a handle, keeping the size equal to PreparedSize,
        // but without a name there is nothing to refresh.
        if (patches != nullptr && m_BufferParams[i].nameID != -1)
            NoteValue(patches->buffers, origin, m_BufferParams[i].nameID, position);
    }
    std::memcpy(out, &kListEnd, sizeof(kListEnd));
}

// Appends the same sections in the same order as PrepareValues, but leaves out whatever the sheet
// does not hold, so the size varies and the buffer grows step by step. No buffer handles are
// written; that section is just its end marker.
void GpuProgramParameters::PrepareOverrideValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    GetReady();
    const auto prepareList = [&](const ValueParameters& params) {
        for (size_t i = 0; i < params.size(); ++i)
        {
            const ValueParameter& param = params[i];
            // Picks the kind by the same rules as PrepareValueList, so an override has the same
            // width as the value it replaces.
            const ShaderPropertySheet::PropertyKind kind = TakesMatrix(param) ? ShaderPropertySheet::kMatrix
                : param.columns == 1                                          ? ShaderPropertySheet::kFloat
                                                                              : ShaderPropertySheet::kVector;
            const int offset = sheet.FindPropertyIndex(param.nameID, kind);
            if (offset < 0)
                continue;
            // The index is the position in the full list, not a running number of overrides. If
            // just the third value is overridden, the list reads 2, the value, -1.
            Append(buffer, int32_t(i));
            if (kind == ShaderPropertySheet::kMatrix)
            {
                AppendBytes(buffer, sheet.GetValues().data() + offset, kLargeValueSize);
            }
            else if (kind == ShaderPropertySheet::kFloat)
            {
                // Widens the single float to the 16 bytes a small value takes.
                const float value[4] = {sheet.GetValueAt<float>(offset), 0, 0, 0};
                AppendBytes(buffer, value, kSmallValueSize);
            }
            else
            {
                AppendBytes(buffer, sheet.GetValues().data() + offset, kSmallValueSize);
            }
        }
        Append(buffer, kListEnd);
    };
    prepareList(m_ValueParams);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        prepareList(cb.valueParams);

    // The number of textures is known only after the loop, so a zero is written first and patched
    // later. An offset is kept because the appends in between may move the storage.
    const size_t countAt = buffer.size();
    Append(buffer, int32_t(0));
    int32_t count = 0;
    for (const TextureParameter& param : m_TextureParams)
    {
        const int offset = sheet.FindPropertyIndex(param.nameID, ShaderPropertySheet::kTexture);
        if (offset < 0)
            continue;
        const TextureEnvironment& record = sheet.GetValueAt<TextureEnvironment>(offset);
        // A record with no texture, or one whose dimension differs from what the program declares,
        // is skipped and not counted. A parameter declared kTexDimAny accepts any dimension.
        if (record.textureID == 0 || (param.dimension != kTexDimAny && param.dimension != record.boundDimension))
            continue;
        GfxTextureBinding binding;
        TextureBinding::Set(record, param.unit, param.sampler, binding);
        Append(buffer, binding);
        ++count;
    }
    if (count > 0)
        std::memcpy(buffer.data() + countAt, &count, sizeof(count));
    Append(buffer, kListEnd);
}

bool PrepareGpuProgramOverrideValues(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
    dynamic_array<uint8_t>& buffer)
{
    const_cast<GpuProgramParameters&>(params).PrepareOverrideValues(sheet, buffer);
    return !buffer.empty();
}

// The record owns params and channels, so a caller that keeps one must set the pointer to null
// first. The name set and shader name are borrowed and not freed here.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    KEMRA_DELETE(params, kMemShader);
    KEMRA_DELETE(channels, kMemShader);
}

// Created on first use and shared afterwards, so successive calls add to the same parameters.
GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (params == nullptr)
        params = KEMRA_NEW(GpuProgramParameters, kMemShader)();
    return *params;
}

ChannelAssigns& CreateGpuProgramOutput::CreateChannels()
{
    if (channels == nullptr)
        channels = KEMRA_NEW(ChannelAssigns, kMemShader)();
    return *channels;
}

bool IsGpuProgramTypeUsable(int programType)
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    // The null renderer accepts every type. Numbers outside 1 to 24 also pass here, so callers
    // that must reject them need their own range check, as CreateGpuProgramForType has.
    if (renderer == kGfxRendererNull || programType < 1 || programType > 24)
        return true;
    if (programType == 23 || programType == 24)
        return renderer == kGfxRendererMetal;
    if (programType >= 2 && programType <= 8)
        return IsGfxRendererOpenGL(renderer) && IsGLSLTypeUsable(programType);
    // Reached by type 1 and types 9 to 22, which no renderer but the null one takes here.
    return false;
}

GpuProgram* CreateGpuProgramForType(int programType, const uint8_t* source, size_t size,
    CreateGpuProgramOutput& output)
{
    // Comes before the usability test, which would let an unknown number through.
    if (programType < 1 || programType > 24)
    {
        LogError("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                  "shader asset from an old Kemra version.");
        return nullptr;
    }
    // The back ends make the program kinds they run; a device without
    // graphics (the recording and null devices) may take every type.
    if (!IsGpuProgramTypeUsable(programType))
        return nullptr;
    // GLSL types are built here when an OpenGL ES layer is current; the other usable types go to
    // the device.
    if (CreatesGlslGpuPrograms(programType))
        return CreateGlslGpuProgram(programType, source, size, output);
    return GetGfxDevice().CreateGpuProgram(programType, source, size, output);
}

void PrepareShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram* programs[6],
    const GpuProgramParameters* params[6], const uint8_t* values[6], Tesslar::SubProgram* const subPrograms[6],
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    size_t starts[6];
    for (int stage = 0; stage < 6; ++stage)
    {
        programs[stage] = nullptr;
        params[stage] = nullptr;
        values[stage] = nullptr;
        Tesslar::SubProgram* sub = subPrograms[stage];
        if (sub == nullptr)
            continue;
        GpuProgramParameters& layout = sub->GetParams().GetReady();
        // Kept as an offset, since a later stage's values may move the buffer. It stays unset for
        // skipped stages, and the second loop reads it just where params is set.
        starts[stage] = buffer.size();
        // No patches are collected, so these values hold for the sheets as they are now and cannot
        // be refreshed in place through patch records.
        layout.PrepareValues(sheet, globalSheet, buffer, 0, nullptr, nullptr);
        programs[stage] = sub->GetGpuProgram();
        params[stage] = &layout;
    }
    // Appends may move the buffer, so positions become pointers only now.
    for (int stage = 0; stage < 6; ++stage)
    {
        if (params[stage] != nullptr)
            values[stage] = buffer.data() + starts[stage];
    }
}
