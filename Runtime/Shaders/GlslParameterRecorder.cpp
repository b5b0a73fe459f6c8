/*
 * Bridges the GLSL program back end to the engine's parameter records. CreateGlslGpuProgram hands
 * a recorder to the new program as its sink; the Add calls write into the parameters held by the
 * creation output, and Finish sorts them and copies the result into the program's own slot layout.
 * Constant buffers must be added before the values in them, because the position AddConstantBuffer
 * returns is what later calls pass as constantBuffer. The output has to outlive the recorder,
 * which keeps just a reference to it.
 */
#include "Runtime/Shaders/GlslParameterRecorder.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
GlslValueSlotGLES ToSlot(const GpuProgramParameters::ValueParameter& param)
{
    return GlslValueSlotGLES{param.index, param.arraySize, param.dataType, param.rows, param.columns, param.isMatrix};
}

// Keeps the order of params, so slot i describes the value that prepared buffers tag with index i.
void CopySlots(const GpuProgramParameters::ValueParameters& params, dynamic_array<GlslValueSlotGLES>& slots)
{
    slots.clear();
    for (const GpuProgramParameters::ValueParameter& param : params)
        slots.push_back(ToSlot(param));
}

}

int GlslParameterRecorder::AddConstantBuffer(const char* name, int size, int binding, int& nameID)
{
    GpuProgramParameters& params = m_Output.CreateParams();
    const int position = params.AddConstantBuffer(name, size, binding);
    // The add call returns a position, not the interned name id, so the id is read back from the
    // stored record.
    nameID = params.GetConstantBuffers()[size_t(position)].nameID;
    return position;
}

void GlslParameterRecorder::AddVector(int location, int dataType, int columns, const char* name, int constantBuffer)
{
    m_Output.CreateParams().AddVectorParam(location, dataType, columns, name, constantBuffer, m_Output.propertyNames);
}

void GlslParameterRecorder::AddMatrix(int location, int dataType, const char* name, int rows, int columns,
    int constantBuffer)
{
    m_Output.CreateParams().AddMatrixParam(location, dataType, name, rows, columns, constantBuffer,
        m_Output.propertyNames);
}

void GlslParameterRecorder::SetLastArraySize(int constantBuffer, int arraySize)
{
    m_Output.CreateParams().SetLastValueArraySize(constantBuffer, arraySize);
}

void GlslParameterRecorder::AddTexture(int unit, const char* name, int dimension)
{
    // On GL a texture unit is also its sampler.
    m_Output.CreateParams().AddTextureParam(unit, unit, name, dimension, m_Output.propertyNames);
}

void GlslParameterRecorder::AddImage(const char* name, int unit)
{
    // Interned directly rather than through an Add method, so image names do not enter the
    // output's property name set.
    FastPropertyName property;
    property.Init(name);
    m_Output.CreateParams().GetImageParams().push_back(GpuProgramParameters::ImageParameter{property.index, unit});
}

void GlslParameterRecorder::AddAtomicCounterBinding(int binding)
{
    m_Output.CreateParams().GetAtomicCounterBindings().push_back(binding);
}

void GlslParameterRecorder::AddBuffer(int binding, const char* name, int counterBinding, int counterOffset)
{
    m_Output.CreateParams().AddBufferParam(binding, name, m_Output.propertyNames, counterBinding, counterOffset);
}

void GlslParameterRecorder::Finish(GlslValueLayoutGLES& layout)
{
    // Sorting has to come before the copies: prepared buffers refer to values by sorted position,
    // and slots copied in insertion order would send values to the wrong locations.
    GpuProgramParameters& params = m_Output.CreateParams().GetReady();
    CopySlots(params.GetValueParams(), layout.values);
    layout.constantBuffers.clear();
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        layout.constantBuffers.emplace_back(kMemShader);
        CopySlots(cb.valueParams, layout.constantBuffers.back());
    }
    layout.buffers.clear();
    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
        layout.buffers.push_back(GlslBufferSlotGLES{buffer.binding, buffer.counterBinding, buffer.counterOffset});
    // Unfilled slots are copied too and keep their index of -1.
    for (int slot = 0; slot < kBuiltinPerObjectMatrixCount; ++slot)
        layout.builtinMatrices[slot] = params.GetBuiltinMatrix(slot);
}

bool CreatesGlslGpuPrograms(int programType)
{
    // The type range is tested first, so other types return false without asking the device or the
    // GL layer.
    return programType >= 2 && programType <= 8 && IsGfxRendererOpenGL(GetGfxDevice().GetRenderer()) &&
        GetCurrentGLLayerGLES() != nullptr;
}

GpuProgram* CreateGlslGpuProgram(int programType, const uint8_t* source, size_t size, CreateGpuProgramOutput& output)
{
    // The program is built with the device's context, also behind a render thread.
    GfxDeviceOwnershipScope ownership;
    // Copying with an explicit size gives c_str() a terminator that the source bytes may lack.
    const EngineString text(reinterpret_cast<const char*>(source), size);
    GlslParameterRecorder recorder(output);
    GlslProgramSetupGLES setup;
    setup.sink = &recorder;
    setup.channels = &output.CreateChannels();
    setup.shaderName = output.shaderName;
    // Makes sure the output has a parameter record even if the program reports no parameters.
    output.CreateParams();
    // The device's ReleaseGpuProgram frees it with the device's label.
    return KEMRA_NEW(GlslGpuProgramGLES, kMemGfxDevice)(programType, text.c_str(), setup);
}
