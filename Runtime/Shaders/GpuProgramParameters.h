#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/SortedIntSet.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class ShaderPropertySheet;

typedef SortedIntSet<kMemShader> ShaderPropertyNameSet;

// A position in a prepared buffer whose value came from somewhere other than
// the object's own sheet, so a recorded buffer can be refreshed later.
struct GpuProgramPatch
{
    int32_t valueOffset;
    int32_t nameID;
    int32_t position;
    int32_t unit;
    int32_t sampler;
};
static_assert(sizeof(GpuProgramPatch) == 20, "a patch record is five words");

struct GpuProgramPatchCollector
{
    dynamic_array<GpuProgramPatch> floats{kMemShader};
    dynamic_array<GpuProgramPatch> vectors{kMemShader};
    dynamic_array<GpuProgramPatch> matrices{kMemShader};
    dynamic_array<GpuProgramPatch> textures{kMemShader};
    dynamic_array<GpuProgramPatch> buffers{kMemShader};
};

// The shader parameters one compiled program reads, built by the back end
// while it inspects the program, made ready (sorted) once, then turned into
// a prepared value buffer for every draw:
//   own values     {int32 index, value bytes}..., -1
//   each constant buffer, the same
//   textures       int32 count, count 12-byte bindings
//   buffers        {int32 index, int32 handle}..., -1
// Value bytes are 64 for matrices and arrays, 16 otherwise.
// Thread safety: built and prepared on the main thread; MakeReady reorders
// the lists and must not run while another thread prepares from them.
class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t arraySize;
        int32_t dataType;
        uint8_t rows;
        uint8_t columns;
        uint8_t isMatrix;
    };
    struct TextureParameter
    {
        int32_t nameID;
        int32_t unit;
        int32_t sampler;
        int32_t dimension;
    };
    struct BufferParameter
    {
        int32_t nameID;
        int32_t binding;
        int32_t counterBinding;
        int32_t counterOffset;
    };
    struct ImageParameter
    {
        int32_t nameID;
        int32_t unit;
    };
    typedef dynamic_array<ValueParameter> ValueParameters;
    struct ConstantBuffer
    {
        int32_t nameID;
        ValueParameters valueParams{kMemShader};
        int32_t size;
        int32_t bindPoint;
    };
    typedef std::vector<ConstantBuffer, stl_allocator<ConstantBuffer, kMemShader>> ConstantBuffers;
    typedef std::vector<TextureParameter, stl_allocator<TextureParameter, kMemShader>> TextureParameters;

    enum Status : uint8_t
    {
        kEmpty = 0,
        kChanged = 1,
        kReady = 2,
    };

    GpuProgramParameters();

    // `constantBuffer` -1 adds to the program's own list. A given name set
    // collects the ordinary names (below 0x40000000, or -1).
    void AddVectorParam(int index, int dataType, int columns, const char* name, int constantBuffer,
        ShaderPropertyNameSet* propertyNames);
    // The six per-object matrices fill their built-in slot and change nothing else.
    void AddMatrixParam(int index, int dataType, const char* name, int rows, int columns, int constantBuffer,
        ShaderPropertyNameSet* propertyNames);
    void AddTextureParam(int unit, int sampler, const char* name, int dimension, ShaderPropertyNameSet* propertyNames);
    // On the OpenGL kinds the list is indexed by binding (grown with empty records).
    void AddBufferParam(int binding, const char* name, ShaderPropertyNameSet* propertyNames, int counterBinding,
        int counterOffset);
    // The back end raises the last added value's array size when it finds an array.
    void SetLastValueArraySize(int constantBuffer, int arraySize);
    // Answers the new constant buffer's position.
    int AddConstantBuffer(const char* name, int size, int bindPoint);
    void AssignParams(const GpuProgramParameters& other);

    // Sorts the value lists by name id (once per change); status 2 afterwards.
    void MakeReady();
    GpuProgramParameters& GetReady()
    {
        if (m_Status == kChanged)
            MakeReady();
        return *this;
    }

    // Appends this program's prepared values to `buffer`; `baseOffset` is
    // added to the positions patch records give.
    void PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet,
        dynamic_array<uint8_t>& buffer, int baseOffset, GpuProgramPatchCollector* patches, bool* usesDefaultTexture);
    // Appends only what `sheet` itself holds.
    void PrepareOverrideValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

    const ValueParameters& GetValueParams() const { return m_ValueParams; }
    const TextureParameters& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const ConstantBuffers& GetConstantBuffers() const { return m_ConstantBuffers; }
    dynamic_array<ImageParameter>& GetImageParams() { return m_ImageParams; }
    dynamic_array<int32_t>& GetAtomicCounterBindings() { return m_AtomicCounterBindings; }
    const BuiltinPerObjectMatrixParam& GetBuiltinMatrix(int slot) const { return m_BuiltinMatrices[slot]; }
    uint8_t GetStatus() const { return m_Status; }

    // The bytes PrepareValues appends (the same for every sheet).
    size_t PreparedSize() const;

private:
    ValueParameters& ListFor(int constantBuffer);
    // Writes one list at `out` (its first byte at prepared position
    // `basePosition`); answers the position after it.
    static uint8_t* PrepareValueList(const ValueParameters& params, const ShaderPropertySheet* local,
        const ShaderPropertySheet* global, uint8_t* out, int basePosition, GpuProgramPatchCollector* patches);

    ValueParameters m_ValueParams;
    TextureParameters m_TextureParams;
    dynamic_array<BufferParameter> m_BufferParams;
    ConstantBuffers m_ConstantBuffers;
    dynamic_array<ImageParameter> m_ImageParams;
    dynamic_array<int32_t> m_AtomicCounterBindings;
    BuiltinPerObjectMatrixParam m_BuiltinMatrices[kBuiltinPerObjectMatrixCount];
    uint8_t m_Status;
};

// PrepareOverrideValues in the form the device back ends' hooks take:
// false when `sheet` overrides nothing. A program's layout is made ready
// once, on the main thread, before any draw prepares from it, so preparing
// the overrides does not reorder it.
bool PrepareGpuProgramOverrideValues(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
    dynamic_array<uint8_t>& buffer);

// What program creation fills in; frees what it holds when destroyed.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    GpuProgramParameters& CreateParams();
    ChannelAssigns& CreateChannels();

    GpuProgramParameters* params = nullptr;
    ChannelAssigns* channels = nullptr;
    ShaderPropertyNameSet* propertyNames = nullptr;
    const char* shaderName = "";
};

// Whether the active device can use a serialized program type.
bool IsGpuProgramTypeUsable(int programType);
// The device's program for `programType`, or null: types outside 1-24 log
// the creation error, types the device cannot use give none silently.
GpuProgram* CreateGpuProgramForType(int programType, const uint8_t* source, size_t size,
    CreateGpuProgramOutput& output);

class GpuProgramParameters;
namespace Tesslar
{
class SubProgram;
}
// For each of the six stages with a sub-program: makes its layout ready,
// appends its prepared values to `buffer` and reports its program, layout and
// where its values start; stages without one get nulls.
void PrepareShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram* programs[6],
    const GpuProgramParameters* params[6], const uint8_t* values[6], Tesslar::SubProgram* const subPrograms[6],
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet);
