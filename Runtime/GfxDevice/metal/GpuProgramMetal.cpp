#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
constexpr int kProgramTypeMetalVertex = 23;
constexpr const char* kMetalEntryName = "xlatMtlMain";

int32_t ReadInt(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Walks one {index, value}..., -1 list by its records' sizes (64 bytes for
// wide ones, else 16); null when an index names no value (its size is then
// unknown).
const uint8_t* SkipValueList(const std::vector<uint8_t>& wide, const uint8_t* at)
{
    for (int32_t index = ReadInt(at); index != -1; index = ReadInt(at))
    {
        if (index < 0 || size_t(index) >= wide.size())
            return nullptr;
        at += 4 + (wide[size_t(index)] != 0 ? 64 : 16);
    }
    return at + 4;
}

size_t ElementBytes(int type)
{
    switch (type)
    {
    case kMetalConstantBool: return 1;
    case kMetalConstantHalf:
    case kMetalConstantShort: return 2;
    default: return 4;
    }
}

// Converts `count` floats into `out` by the element type; matrices take
// 16-bit integers as unsigned.
void WriteElements(uint8_t* out, const float* values, int count, int type, bool matrix)
{
    for (int i = 0; i < count; ++i)
    {
        const float value = values[i];
        switch (type)
        {
        case kMetalConstantFloat: std::memcpy(out + 4 * i, &value, 4); break;
        case kMetalConstantBool: out[i] = value != 0.0f ? 1 : 0; break;
        case kMetalConstantHalf:
        {
            const uint16_t half = FloatToHalfTable(value);
            std::memcpy(out + 2 * i, &half, 2);
            break;
        }
        case kMetalConstantShort:
        {
            const uint16_t bits =
                matrix ? uint16_t(MetalFloatToUnsigned(value)) : uint16_t(uint32_t(MetalFloatToInt(value)));
            std::memcpy(out + 2 * i, &bits, 2);
            break;
        }
        default:
        {
            const int32_t integer = MetalFloatToInt(value);
            std::memcpy(out + 4 * i, &integer, 4);
            break;
        }
        }
    }
}
}

int32_t MetalFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

uint32_t MetalFloatToUnsigned(float value)
{
    if (std::isnan(value) || value <= 0.0f)
        return 0;
    if (value >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(value);
}

MTLLibrary* CompileMetalLibrary(const char* text, size_t length)
{
    MTLDevice* device = GetMetalFrameState().device;
    if (device == nullptr || text == nullptr)
        return nullptr;
    const std::string source(text, length);
    MTLError* error = nullptr;
    MTLLibrary* library = device->NewLibraryWithSource(source, &error);
    if (error != nullptr)
    {
        const char* description = error->GetLocalizedDescription();
        const char* reason = error->GetLocalizedFailureReason();
        ConsolePrintf("%s\n%s\n\n", description != nullptr ? description : "<unknown>", reason != nullptr ? reason : "");
        PrintMessageLines(source.c_str());
        MTLRelease(error);
    }
    return library;
}

GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* source, size_t length)
{
    GpuProgramMetal* program = KEMRA_NEW(GpuProgramMetal, kMemGfxDevice)();
    program->CreateFromTesslarSource(programType, reinterpret_cast<const char*>(source), length);
    return program;
}

GpuProgramMetal::GpuProgramMetal()
{
    m_BackendValue = 2;
}

GpuProgramMetal::~GpuProgramMetal()
{
    MTLRelease(m_Function);
}

const char* GpuProgramMetal::GetLabel() const
{
    return m_HasLabel ? m_Label.c_str() : nullptr;
}

void GpuProgramMetal::SetLabel(const char* label)
{
    m_HasLabel = label != nullptr;
    m_Label = label != nullptr ? label : "";
}

bool GpuProgramMetal::CreateFromTesslarSource(int programType, const char* text, size_t length)
{
    m_Stage = programType == kProgramTypeMetalVertex ? 1 : 2;
    m_ImplKind = m_Stage;
    const bool loaded = LoadFromSource(text, length, kMetalEntryName);
    if (!loaded)
        m_NotSupported = true;
    return loaded;
}

bool GpuProgramMetal::LoadFromSource(const char* text, size_t length, const char* entryName)
{
    MTLLibrary* library = CompileMetalLibrary(text, length);
    if (library == nullptr)
        return false;
    const bool found = GetEntryPoint(library, entryName);
    MTLRelease(library);
    return found;
}

bool GpuProgramMetal::GetEntryPoint(MTLLibrary* library, const char* name)
{
    MTLRelease(m_Function);
    m_Function = library->NewFunctionWithName(name);
    if (m_Function == nullptr)
        ConsolePrintf("Metal: Failed to get shader entry point '%s'\n", name);
    return m_Function != nullptr;
}

const uint8_t* GpuProgramMetal::WriteMetalConstants(const uint8_t* values, uint8_t* area, int areaSize)
{
    const MetalProgramLayout& layout = m_MetalLayout;
    // The program's own list (empty on Metal, so one word).
    const uint8_t* at = SkipValueList(layout.ownValuesWide, values);
    if (at == nullptr || !layout.hasConstantBuffer)
        return at;
    const std::vector<MetalValueSlot>& list = layout.constants;
    bool outside = false;
    for (int32_t index = ReadInt(at); index != -1; index = ReadInt(at))
    {
        if (index < 0 || size_t(index) >= list.size())
            return nullptr;
        const MetalValueSlot& param = list[size_t(index)];
        const size_t recordBytes = param.wide != 0 ? 64 : 16;
        float floats[16];
        std::memcpy(floats, at + 4, recordBytes);
        at += 4 + recordBytes;
        const int type = param.dataType >= kMetalConstantFloat && param.dataType <= kMetalConstantShort
            ? param.dataType
            : kMetalConstantInt;
        const bool matrix = recordBytes == 64;
        const int count = matrix ? 16 : std::clamp(int(param.columns), 0, 4);
        const int64_t bytes = int64_t(count) * int64_t(ElementBytes(type));
        // The offset comes from shader data: one past the area would write
        // into other stages' values or past the ring's buffer.
        if (area == nullptr || param.offset < 0 || int64_t(param.offset) + bytes > int64_t(areaSize))
        {
            outside = true;
            continue;
        }
        WriteElements(area + param.offset, floats, count, type, matrix);
    }
    at += 4;
    if (outside && !m_ReportedBadOffset)
    {
        m_ReportedBadOffset = true;
        LogError("Metal: a program's constant lies outside its constant buffer; it is not written");
    }
    // Further buffers have no Metal binding; the textures follow them.
    for (size_t i = 0; i < layout.furtherBuffersWide.size() && at != nullptr; ++i)
        at = SkipValueList(layout.furtherBuffersWide[i], at);
    return at;
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    if (device == nullptr || values == nullptr)
        return;
    ConstantBufferRingMetal& ring = device->GetConstantBufferRing();
    uint8_t* area = ring.GetCurrentBuffer() != nullptr ? ring.GetStageArea(m_Stage) : nullptr;
    const uint8_t* textures = WriteMetalConstants(values, area, m_MetalLayout.constantBufferSize);
    if (textures == nullptr)
    {
        LogStringOnce("Metal: a prepared value buffer names a parameter its program does not have", kLogModeError);
        return;
    }
    ApplyPreparedTextures(textures, *device, m_Stage);
}
