/*
 * Turns a sub-program's parameters into the record a Metal program writes its constants by. The
 * first constant buffer is described value by value, while later buffers and the loose values get
 * only a wide or narrow flag per value. Each built-in matrix then gets its offset in the first
 * buffer, or -1, and the finished record is handed over in one call.
 */
#include "Runtime/Shaders/MetalProgramLayout.h"

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// An array of one is still narrow: without the matrix flag, arraySize 1 gives false and 2 gives
// true.
bool IsWide(const GpuProgramParameters::ValueParameter& param)
{
    return param.isMatrix != 0 || param.arraySize > 1;
}

std::vector<uint8_t> WideFlags(const GpuProgramParameters::ValueParameters& params)
{
    std::vector<uint8_t> wide;
    wide.reserve(params.size());
    for (const GpuProgramParameters::ValueParameter& param : params)
        wide.push_back(IsWide(param) ? 1 : 0);
    return wide;
}
}

void HandOverMetalProgramLayout(GpuProgram* program, GpuProgramParameters& params)
{
    GpuProgramMetal* metal = dynamic_cast<GpuProgramMetal*>(program);
    if (metal == nullptr)
        return;
    params.GetReady();
    MetalProgramLayout layout;
    layout.ownValuesWide = WideFlags(params.GetValueParams());
    const GpuProgramParameters::ConstantBuffers& buffers = params.GetConstantBuffers();
    layout.hasConstantBuffer = !buffers.empty();
    if (!buffers.empty())
    {
        layout.constantBufferSize = buffers[0].size;
        for (const GpuProgramParameters::ValueParameter& param : buffers[0].valueParams)
            layout.constants.push_back({param.index, param.dataType, param.columns, uint8_t(IsWide(param) ? 1 : 0)});
        for (size_t i = 1; i < buffers.size(); ++i)
            layout.furtherBuffersWide.push_back(WideFlags(buffers[i].valueParams));
    }
    // Built-in matrices are written by the device at their offsets in the
    // first buffer; ones outside it have no Metal binding.
    for (int slot = 0; slot < kBuiltinPerObjectMatrixCount; ++slot)
    {
        const BuiltinPerObjectMatrixParam& matrix = params.GetBuiltinMatrix(slot);
        // Only the low 16 bits of the ids are compared, so 0x10005 matches 0x5. A bufferRef of 0
        // names no buffer and gives -1.
        const bool inFirst = layout.hasConstantBuffer && matrix.bufferRef != 0 &&
            (uint32_t(matrix.bufferRef) & 0xFFFFu) == (uint32_t(buffers[0].nameID) & 0xFFFFu);
        layout.matrixOffsets[slot] = inFirst ? matrix.index : -1;
    }
    metal->SetMetalLayout(layout);
}
