#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
struct GLLayerGLES;

// On OpenGL ES a declaration is only its layout: the attribute pointers are
// set at draw time from it, the streams and the program's inputs.
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsLayout& layout) : VertexDeclaration(layout) {}
};

// The OpenGL ES device's declarations: label GfxDevice, alignment 16.
class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// Points every GL attribute the program reads (`assigns`' component mask) at
// its data and disables the others from index 1 up. A channel in a stream
// equal to `streamCount` reads the device's default vertex buffer for
// `vertexCount` vertices (none when that is 0). Vertex buffers are the GLES
// device's draw buffers.
void SetVertexAttributes(GLLayerGLES& layer, GfxDevice& device, const ChannelAssigns& assigns,
    const VertexDeclaration& declaration, const VertexStreamSource* streams, int firstVertex, int streamCount,
    int vertexCount);
