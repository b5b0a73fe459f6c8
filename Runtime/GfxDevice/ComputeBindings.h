#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// What the render loop's compute code hands the device for one dispatch:
// the records behind the untyped lists of UpdateComputeResources and
// SetComputeUniform.

// A texture read by the kernel, on a texture unit.
struct ComputeTextureBinding
{
    TextureID texture;
    int unit;
    // The sampler kind the unit samples with (the device's built-in samplers).
    int samplerKind;
};

// Bits of ComputeBufferBinding::flags.
enum ComputeBufferBindingFlags
{
    // The buffer's counter starts from 0 for this dispatch.
    kComputeBindingResetCounter = 1 << 0,
    // The dispatch reads the buffer: it counts as in use by the GPU.
    kComputeBindingUsed = 1 << 1,
    // The dispatch writes the buffer.
    kComputeBindingWritten = 1 << 2,
};

// A compute buffer bound as a storage buffer; counterBinding -1 when the
// kernel reads no counter of it.
struct ComputeBufferBinding
{
    uint32_t buffer;
    int binding;
    int counterOffset;
    int counterBinding;
    uint32_t flags;
};

// A texture written by the kernel through an image unit.
struct ComputeImageBinding
{
    TextureID texture;
    int unit;
};

// Kinds of ComputeUniformParam.
enum ComputeUniformKind
{
    kComputeUniformFloat = 0,
    kComputeUniformInt = 1,
    kComputeUniformUInt = 2,
};

// One plain uniform of a compute program: a vector when rows is 1, else a
// matrix of rows x columns; arraySize elements of that shape.
struct ComputeUniformParam
{
    int kind;
    int location;
    int arraySize;
    int rows;
    int columns;
};

// Flags of CreateComputeBuffer.
enum ComputeBufferFlags
{
    kComputeBufferAppend = 1 << 1,
    kComputeBufferCounter = 1 << 2,
};

// One resource a compute kernel names, with where its program reads it.
struct ComputeKernelResource
{
    EngineString name;
    // The binding, or the texture or image unit; -1 when the program has
    // no resource of that name.
    int bindPoint = -1;
    // Constant buffers: their size in bytes.
    int size = 0;
    // Storage buffers: the atomic counter the program pairs with them.
    int counterBinding = -1;
    int counterOffset = 0;
};

// The resource lists of a compute kernel, which
// ResolveComputeProgramResources fills from its program.
struct ComputeKernelResources
{
    std::vector<ComputeKernelResource> constantBuffers;
    std::vector<ComputeKernelResource> buffers;
    std::vector<ComputeKernelResource> textures;
    std::vector<ComputeKernelResource> images;
};
