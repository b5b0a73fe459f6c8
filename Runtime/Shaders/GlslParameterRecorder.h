#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

// Records what an OpenGL ES GLSL program reads of its linked interface into
// the creation record's parameters, and answers their ready layout.
class GlslParameterRecorder : public GlslParameterSinkGLES
{
public:
    explicit GlslParameterRecorder(CreateGpuProgramOutput& output) : m_Output(output) {}

    int AddConstantBuffer(const char* name, int size, int binding, int& nameID) override;
    void AddVector(int location, int dataType, int columns, const char* name, int constantBuffer) override;
    void AddMatrix(int location, int dataType, const char* name, int rows, int columns,
        int constantBuffer) override;
    void SetLastArraySize(int constantBuffer, int arraySize) override;
    void AddTexture(int unit, const char* name, int dimension) override;
    void AddImage(const char* name, int unit) override;
    void AddAtomicCounterBinding(int binding) override;
    void AddBuffer(int binding, const char* name, int counterBinding, int counterOffset) override;
    void Finish(GlslValueLayoutGLES& layout) override;

private:
    CreateGpuProgramOutput& m_Output;
};

// Whether GLSL programs are built here: an OpenGL kind of device with an
// OpenGL ES layer current, for the GLSL program types 2-8.
bool CreatesGlslGpuPrograms(int programType);
// The GLSL program for one sub-program text (`size` bytes, not necessarily
// NUL-terminated), its parameters and channels recorded into `output`.
GpuProgram* CreateGlslGpuProgram(int programType, const uint8_t* source, size_t size,
    CreateGpuProgramOutput& output);
