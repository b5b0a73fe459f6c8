/*
 * Compiles shader text into a Metal function and, when a program is applied, copies its prepared
 * constants into the ring's stage area and binds its textures. SetMetalLayout must run before
 * ApplyGpuProgram, because it turns the layout into the write slots that WriteMetalConstants
 * follows. The value buffer is one stream: the program's own list, the constant buffer's list,
 * lists for further buffers, then the textures. The parts carry no lengths, so the textures are
 * found only by walking what precedes them.
 */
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
// Other program types are treated as fragment programs by CreateFromTesslarSource.
constexpr int kProgramTypeMetalVertex = 23;
// The shader text must define a function of exactly this name, or loading fails after a successful
// compile.
constexpr const char* kMetalEntryName = "xlatMtlMain";

// Copies the bytes because a value buffer pointer need not be aligned for an int32_t.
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
    // A record is its index word plus the value, so 20 or 68 bytes. A list with one narrow and one
    // wide record takes 20 + 68 + 4 = 92 bytes, and the result points just past its -1.
    for (int32_t index = ReadInt(at); index != -1; index = ReadInt(at))
    {
        if (index < 0 || size_t(index) >= wide.size())
            return nullptr;
        at += 4 + (wide[size_t(index)] != 0 ? 64 : 16);
    }
    return at + 4;
}

// Element size in the constant buffer, not in the value list, where values are stored as 4-byte
// floats.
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
// 16-bit integers as unsigned. Floats are copied as they are.
__attribute__((noinline)) void WriteElements(uint8_t* out, const uint8_t* source, int count, int type, bool matrix)
{
    if (type == kMetalConstantFloat)
    {
        std::memcpy(out, source, size_t(count) * 4);
        return;
    }
    // Holds at most 16 elements, the count SetMetalLayout gives a matrix; other slots have 4 or
    // fewer.
    float values[16];
    std::memcpy(values, source, size_t(count) * 4);
    switch (type)
    {
    case kMetalConstantBool:
        for (int i = 0; i < count; ++i)
            out[i] = values[i] != 0.0f ? 1 : 0;
        break;
    case kMetalConstantHalf:
    {
        const FloatToHalfTables& halves = GetMetalHalfTables();
        for (int i = 0; i < count; ++i)
        {
            const uint16_t half = MetalFloatToHalf(halves, values[i]);
            std::memcpy(out + 2 * i, &half, 2);
        }
        break;
    }
    case kMetalConstantShort:
        for (int i = 0; i < count; ++i)
        {
            // Both forms keep the low 16 bits. A signed -1.0 becomes 0xFFFF, while in a matrix it
            // becomes 0; 70000.0 becomes 4464 either way.
            const uint16_t bits =
                matrix ? uint16_t(MetalFloatToUnsigned(values[i])) : uint16_t(uint32_t(MetalFloatToInt(values[i])));
            std::memcpy(out + 2 * i, &bits, 2);
        }
        break;
    default:
        for (int i = 0; i < count; ++i)
        {
            const int32_t integer = MetalFloatToInt(values[i]);
            std::memcpy(out + 4 * i, &integer, 4);
        }
        break;
    }
}
}

// The tables are built on the first call and shared afterwards. C++ runs the initializer of a
// local static once, even if several threads arrive together.
const FloatToHalfTables& GetMetalHalfTables()
{
    static const FloatToHalfTables s_Tables = [] {
        FloatToHalfTables tables;
        BuildFloatToHalfTables(tables);
        return tables;
    }();
    return s_Tables;
}

// C++ leaves a float to int cast undefined when the value does not fit, so such values are caught
// first. NaN gives 0, 3e9 gives 2147483647, and -2.7 is cut to -2.
int32_t MetalFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // Compares with 2 to the power 31 because a float cannot hold 2147483647 exactly.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Negative values and NaN give 0, and values from 2 to the power 32 upward give the largest
// uint32_t. Fractions are cut off.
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
    // The copy ends the text with a null, which PrintMessageLines relies on and the caller's
    // buffer, given by length, need not have.
    const std::string source(text, length);
    MTLError* error = nullptr;
    MTLLibrary* library = device->NewLibraryWithSource(source, &error);
    // Metal can report warnings through the error object and still return a library, so the
    // message is printed and released without deciding the result. The caller owns the library.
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

// Returns the program object even if its source did not load; that outcome is kept in
// m_NotSupported.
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
    // The flag keeps an empty label apart from none at all, for which GetLabel returns null.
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
    // The function is a separate object that stays valid without this reference to the library.
    MTLRelease(library);
    return found;
}

bool GpuProgramMetal::GetEntryPoint(MTLLibrary* library, const char* name)
{
    // Drops the function of an earlier load first. If the name is not found, the program is left
    // with none, not with the old one.
    MTLRelease(m_Function);
    m_Function = library->NewFunctionWithName(name);
    if (m_Function == nullptr)
        ConsolePrintf("Metal: Failed to get shader entry point '%s'\n", name);
    return m_Function != nullptr;
}

// Works out for each constant where its record lies in a full list and how it is written, so that
// applying the program needs no such sums. A new layout discards the earlier slots.
void GpuProgramMetal::SetMetalLayout(const MetalProgramLayout& layout)
{
    m_MetalLayout = layout;
    m_WriteSlots.clear();
    m_FullListBytes = 0;
    m_PlainFloats = true;
    for (const MetalValueSlot& slot : layout.constants)
    {
        // Types outside the known range are handled as 32-bit integers.
        const int type =
            slot.dataType >= kMetalConstantFloat && slot.dataType <= kMetalConstantShort ? slot.dataType : kMetalConstantInt;
        const bool matrix = slot.wide != 0;
        const int count = matrix ? 16 : std::clamp(int(slot.columns), 0, 4);
        // Bytes written and bytes read differ: a half with 3 columns fills 6 bytes of the constant
        // buffer, yet its record still holds 16 bytes of value.
        m_WriteSlots.push_back(
            {slot.offset, count * int(ElementBytes(type)), type, count, matrix ? 64 : 16, m_FullListBytes, matrix});
        // Adds up the positions. Narrow, wide and narrow slots lie at 0, 20 and 88, and the total
        // of 108 is where the closing -1 stands.
        m_FullListBytes += 4 + (matrix ? 64 : 16);
        const WriteSlot& added = m_WriteSlots.back();
        // Stays true only while every slot so far is float and ends inside the constant buffer.
        // The sum uses 64 bits so that a large offset cannot wrap around.
        m_PlainFloats = m_PlainFloats && type == kMetalConstantFloat && added.offset >= 0 &&
            int64_t(added.offset) + added.bytes <= int64_t(layout.constantBufferSize);
    }
}

// A value that does not fit is left out and noted in outside, with no early end, so the caller can
// go on to the next record.
inline __attribute__((always_inline)) void GpuProgramMetal::WriteSlotValue(const WriteSlot& slot,
    const uint8_t* record, uint8_t* area, int areaSize, bool& outside) const
{
    // The offset comes from shader data: one past the area would write into
    // other stages' values or past the ring's buffer.
    if (area == nullptr || slot.offset < 0 || int64_t(slot.offset) + slot.bytes > int64_t(areaSize))
    {
        outside = true;
        return;
    }
    uint8_t* out = area + slot.offset;
    if (slot.type != kMetalConstantFloat)
        WriteElements(out, record, slot.count, slot.type, slot.matrix);
    // The common sizes as fixed copies.
    else if (slot.bytes == 16)
        std::memcpy(out, record, 16);
    else if (slot.bytes == 64)
        std::memcpy(out, record, 64);
    else
        std::memcpy(out, record, size_t(slot.bytes));
}

// Returns where the textures begin, or null when an index names no constant and the rest of the
// stream cannot be located.
const uint8_t* GpuProgramMetal::WriteMetalConstants(const uint8_t* values, uint8_t* area, int areaSize)
{
    const MetalProgramLayout& layout = m_MetalLayout;
    // The program's own list (empty on Metal, so one word).
    const uint8_t* at = SkipValueList(layout.ownValuesWide, values);
    if (at == nullptr || !layout.hasConstantBuffer)
        return at;
    const WriteSlot* slots = m_WriteSlots.data();
    const size_t slotCount = m_WriteSlots.size();
    bool outside = false;
    // A full list in order (what PrepareValues writes) is read at known
    // places; each index read is checked before the next place is read, so
    // a shorter list (an override buffer) falls to the walk below in time.
    const uint8_t* list = at;
    // Counts the leading records found at their expected places. Both loops below advance it, and
    // the walk starts from where it stops.
    size_t inOrder = 0;
    // The layout was tested against constantBufferSize, so an area at least that large needs no
    // check per slot.
    if (m_PlainFloats && area != nullptr && areaSize >= m_MetalLayout.constantBufferSize)
    {
        // Checked once for the layout: every copy lies inside the area.
        for (; inOrder < slotCount && ReadInt(list + slots[inOrder].position) == int32_t(inOrder); ++inOrder)
        {
            const WriteSlot& slot = slots[inOrder];
            uint8_t* out = area + slot.offset;
            const uint8_t* record = list + slot.position + 4;
            if (slot.bytes == 16)
                std::memcpy(out, record, 16);
            else if (slot.bytes == 64)
                std::memcpy(out, record, 64);
            else
                std::memcpy(out, record, size_t(slot.bytes));
        }
    }
    // Handles layouts that need conversion or a check per slot. After the loop above this
    // condition is already false.
    while (inOrder < slotCount && ReadInt(list + slots[inOrder].position) == int32_t(inOrder))
    {
        const WriteSlot& slot = slots[inOrder];
        WriteSlotValue(slot, list + slot.position + 4, area, areaSize, outside);
        ++inOrder;
    }
    // With three narrow slots and a list holding only 0 and 2, the word at position 20 reads 2
    // instead of 1. The walk then starts at 20, writes slot 2 and meets the -1.
    at = list + (inOrder < slotCount ? slots[inOrder].position : m_FullListBytes);
    for (int32_t index = ReadInt(at); index != -1; index = ReadInt(at))
    {
        // The unsigned comparison also rejects negative indices other than -1.
        if (uint32_t(index) >= slotCount)
            return nullptr;
        const WriteSlot& slot = slots[index];
        WriteSlotValue(slot, at + 4, area, areaSize, outside);
        at += 4 + slot.recordBytes;
    }
    at += 4;
    // Logged once per program, since the same layout would fail again at every use.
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
    // Without a current ring buffer the area is null. The constants are then not written, but the
    // list is still walked to reach the textures.
    uint8_t* area = ring.GetCurrentBuffer() != nullptr ? ring.GetStageArea(m_Stage) : nullptr;
    const uint8_t* textures = WriteMetalConstants(values, area, m_MetalLayout.constantBufferSize);
    if (textures == nullptr)
    {
        LogStringOnce("Metal: a prepared value buffer names a parameter its program does not have", kLogModeError);
        return;
    }
    ApplyPreparedTextures(textures, *device, m_Stage);
}
