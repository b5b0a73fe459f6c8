#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLFunction;
class MTLLibrary;

// One value of a prepared buffer's list as a Metal program reads it: its
// byte offset in the stage area, its element type and columns, and whether
// its record is 64 bytes (matrices and arrays) rather than 16.
struct MetalValueSlot
{
    int32_t offset;
    int32_t dataType;
    uint8_t columns;
    uint8_t wide;
};

// What a Metal program's constants need of its layout, which comes with the
// sub-program's parameters (the shader layer hands it over): the size of
// its stage constant buffer (0 none), the byte offsets of the six built-in
// per-object matrices in it (-1 absent), in the order mvp, modelview,
// object-to-world, world-to-object, transpose modelview, inverse transpose
// modelview, and the prepared buffer's lists in prepared order: the own
// values (which Metal programs leave empty), the first constant buffer's
// values (the ones written) and the record sizes of further buffers.
struct MetalProgramLayout
{
    int32_t constantBufferSize = 0;
    int32_t matrixOffsets[kBuiltinPerObjectMatrixCount] = {-1, -1, -1, -1, -1, -1};
    bool hasConstantBuffer = false;
    std::vector<uint8_t> ownValuesWide;
    std::vector<MetalValueSlot> constants;
    std::vector<std::vector<uint8_t>> furtherBuffersWide;
};

// The element types of value parameters on Metal.
enum MetalConstantType
{
    kMetalConstantFloat = 0,
    kMetalConstantInt = 1,
    kMetalConstantBool = 2,
    kMetalConstantHalf = 3,
    kMetalConstantShort = 4,
};

// A sub-program compiled from Metal shading-language source into a library
// of the recording layer: its entry function and its stage (1 vertex,
// 2 fragment). Its constants are written into its stage's area of the
// constant ring, converted to the element types the source declares; the
// layout comes with the sub-program's parameters.
// Thread safety: created on the loading path and used on the main thread.
class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal();
    ~GpuProgramMetal() override;

    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;

    const MetalProgramLayout& GetMetalLayout() const { return m_MetalLayout; }
    void SetMetalLayout(const MetalProgramLayout& layout);
    MTLFunction* GetFunction() const { return m_Function; }
    int GetStage() const { return m_Stage; }
    const char* GetLabel() const;
    void SetLabel(const char* label);

    bool CreateFromTesslarSource(int programType, const char* text, size_t length);
    bool LoadFromSource(const char* text, size_t length, const char* entryName);
    bool GetEntryPoint(MTLLibrary* library, const char* name);

    // Writes the values of the first constant buffer of a prepared buffer
    // into `area` (of `areaSize` bytes); answers the position after the
    // constant buffers (the textures), or null for a buffer that names a
    // value its layout does not have. Values that would leave the area are
    // skipped and reported once.
    const uint8_t* WriteMetalConstants(const uint8_t* values, uint8_t* area, int areaSize);

protected:
    MetalProgramLayout m_MetalLayout;

private:
    // Each constant as the writes need it: where, how many bytes, in what type.
    struct WriteSlot
    {
        int32_t offset;
        int32_t bytes;
        int32_t type;
        int32_t count;
        int32_t recordBytes;
        // Where the record's index sits in a full list in order (as a
        // prepared buffer lists them).
        int32_t position;
        bool matrix;
    };
    void WriteSlotValue(const WriteSlot& slot, const uint8_t* record, uint8_t* area, int areaSize, bool& outside) const;
    std::vector<WriteSlot> m_WriteSlots;
    int32_t m_FullListBytes = 0;
    // Every value a float inside the constant buffer: the in-order list is
    // copied without checking each value again.
    bool m_PlainFloats = false;
    // Null until a name is given.
    std::string m_Label;
    bool m_HasLabel = false;
    MTLFunction* m_Function = nullptr;
    int32_t m_Stage = 0;
    bool m_ReportedBadOffset = false;
};

// The program for types 23 (vertex) and 24 (fragment); always a program,
// not supported when its source did not compile or has no entry point.
GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* source, size_t length);
// A library from source text (ASCII), printing the compiler's error and the
// source when it answers one; null when it did not compile. The caller owns
// the library.
MTLLibrary* CompileMetalLibrary(const char* text, size_t length);
// The float-to-half tables of the constants, built by BuildFloatToHalfTables
// on first use (from any thread); then the conversion they give: the
// mantissa truncated, NaN kept a NaN.
const FloatToHalfTables& GetMetalHalfTables();
inline uint16_t MetalFloatToHalf(const FloatToHalfTables& tables, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x007FFFFFu;
    uint32_t half = ((bits >> 16) & 0x8000u) | tables.base[e] | (mantissa >> tables.shift[e]);
    if (e == 0xFF && mantissa != 0 && (mantissa >> tables.shift[e]) == 0)
        half |= 0x0200u;
    return uint16_t(half);
}
// The truncating conversions of the constants, saturating where C++ would
// leave the result undefined (NaN gives 0).
int32_t MetalFloatToInt(float value);
uint32_t MetalFloatToUnsigned(float value);
