/*
 * Creates layout-only vertex declarations and, at draw time, turns a layout plus its streams into
 * GL attribute pointers. SetVertexAttributes goes through the components the program reads, finds
 * the source channel and stream of each, and maps the component to an attribute index. It collects
 * the enabled indices in a mask, from which the final step works out what to disable.
 */
#include "Runtime/GfxDevice/gles/VertexDeclarationGLES.h"

#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

namespace
{
constexpr int kAttribFloat = 0;
constexpr int kAttribNormalized = 1;
constexpr int kAttribInteger = 2;
constexpr int kNormalKindBuffer = 1;
constexpr int kOtherKindBuffer = 0;

struct AttributeTarget
{
    int index;
    int kind;
};

// The GL attribute of a program input; index -1 for the unindexed texture
// coordinate, which is never bound.
AttributeTarget AttributeForComponent(int component)
{
    if (component == 0)
        return {0, kAttribFloat};
    if (component == 1)
        return {1, kAttribNormalized};
    if (component == 2)
        return {2, kAttribFloat};
    if (component == 3)
        return {-1, kAttribFloat};
    if (component <= 11)
        return {component - 1, kAttribFloat};
    return {component - 12, kAttribNormalized};
}
}

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    // Must run in this destructor: once the base destructor starts, virtual calls no longer reach
    // this class's DestroyVertexDeclaration.
    Clear();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VertexDeclarationGLES), 16);
    return new (memory) VertexDeclarationGLES(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    // The object was built by placement new in raw memory, so it is destroyed explicitly and then
    // freed under the label it was allocated with.
    declaration->~VertexDeclaration();
    KEMRA_FREE(kMemGfxDevice, declaration);
}

void SetVertexAttributes(GLLayerGLES& layer, GfxDevice& device, const ChannelAssigns& assigns,
    const VertexDeclaration& declaration, const VertexStreamSource* streams, int firstVertex, int streamCount,
    int vertexCount)
{
    const int maxAttributes = GetGraphicsCaps().gles.maxVertexAttributes;
    const uint32_t components = assigns.GetTargetMap();
    uint32_t enabled = 0;
    // The shift ends the loop once no higher bit is set: mask 0x5 visits components 0 to 2 and
    // stops at 3.
    for (int component = 0; component < ChannelAssigns::kTargetCount && (components >> component) != 0; ++component)
    {
        if (!(components & (1u << component)))
            continue;
        const int channel = assigns.GetSourceForTarget(component);
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.layout.channels[channel];
        if (info.dimension == 0)
            continue;

        const int stream = info.stream;
        // With two streams, 0 and 1 come from the caller, 2 selects the default buffer and 3 is
        // skipped.
        if (stream > streamCount)
            continue;
        VertexStreamSource source;
        if (stream == streamCount)
        {
            // The layout asks for a stream the caller did not supply.
            if (vertexCount == 0)
                continue;
            const bool normalKind = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
            source = device.GetDefaultVertexBuffer(normalKind ? kNormalKindBuffer : kOtherKindBuffer, vertexCount);
        }
        else
        {
            source = streams[stream];
        }
        if (source.buffer == nullptr)
            continue;

        // Colour data counts as four components whatever dimension the layout gives.
        const int count = info.format == kChannelFormatColor ? 4 : info.dimension;
        AttributeTarget target = AttributeForComponent(component);
        if (target.index < 0)
        {
            ConsolePrintf("Warning: unspecified texcoord bound\n");
            continue;
        }
        // Unsigned integer data overrides the float or normalized kind chosen from the component.
        if (info.format == kChannelFormatUInt32)
            target.kind = kAttribInteger;
        if (target.index >= maxAttributes)
        {
            ConsolePrintf("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        // The first vertex is folded into the pointer: stride 32, first vertex 10 and channel
        // offset 12 give 332.
        const uintptr_t offset = uintptr_t(source.stride) * uintptr_t(firstVertex) + info.offset;
        layer.EnableVertexAttrib(target.index, GetDrawBufferGLName(source.buffer), target.kind, count, info.format,
            static_cast<GLsizei>(source.stride), reinterpret_cast<const void*>(offset));
        enabled |= 1u << target.index;
    }
    // Index 0 stays enabled: position is always read. The caps hold the
    // attribute count under the cache's size, well inside 32 bits.
    const uint32_t present = (1u << maxAttributes) - 1u;
    // Components skipped above never entered the mask, so their attributes are switched off here.
    // With 16 attributes and enabled mask 0xB, the result is 0xFFF4.
    layer.DisableVertexAttribs(present & ~enabled & ~1u);
}
