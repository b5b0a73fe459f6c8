/*
 * Turns descriptors into immutable state objects. For a pipeline, Create checks the descriptor
 * through RefusalReason and constructs the state only if no reason comes back; the state then
 * copies the descriptor and takes its own references to the functions. Depth-stencil states go
 * straight from descriptor to copy, without a check.
 */
#include "Platform/Metal/MTLRenderPipeline.h"

#include <atomic>
#include <cstdio>

#include "Platform/Metal/MTLLibrary.h"

namespace
{
std::atomic<int> s_LivePipelines{0};
std::atomic<int> s_LiveDepthStencilStates{0};

// The reason a descriptor is refused, or empty.
std::string RefusalReason(const MTLRenderPipelineDescriptor& descriptor)
{
    // Checks run in this order and the first failure is the one reported. The null test must come
    // first because the next check calls the function; a fragment function may be absent.
    if (descriptor.vertexFunction == nullptr)
        return "vertexFunction must not be nil";
    if (descriptor.vertexFunction->GetFunctionType() != kMTLFunctionTypeVertex)
        return "function " + descriptor.vertexFunction->GetName() + " is not a vertex function";
    if (descriptor.fragmentFunction != nullptr &&
        descriptor.fragmentFunction->GetFunctionType() != kMTLFunctionTypeFragment)
        return "function " + descriptor.fragmentFunction->GetName() + " is not a fragment function";
    const MTLVertexDescriptor& vertex = descriptor.vertexDescriptor;
    for (int i = 0; i < kMTLMaxVertexAttributes; ++i)
    {
        const MTLVertexAttributeDescriptor& attribute = vertex.attributes[i];
        if (!attribute.given)
            continue;
        // Returning this array builds a std::string from it, so no pointer to the local buffer
        // leaves the function.
        char text[128];
        if (attribute.format == kMTLVertexFormatInvalid)
        {
            std::snprintf(text, sizeof(text), "vertex attribute %d has an invalid format", i);
            return text;
        }
        const int buffer = attribute.bufferIndex;
        // The range test comes before the array access. A stride of 0 is accepted just for the
        // Constant step: a given layout 30 with stride 16 passes, the same with stride 0 per
        // vertex is refused, and index 31 is out of range.
        if (buffer < 0 || buffer >= kMTLMaxVertexBufferLayouts || !vertex.layouts[buffer].given ||
            (vertex.layouts[buffer].stride == 0 &&
                vertex.layouts[buffer].stepFunction != kMTLVertexStepFunctionConstant))
        {
            std::snprintf(text, sizeof(text), "vertex attribute %d reads buffer %d, which has no layout", i, buffer);
            return text;
        }
    }
    return std::string();
}
}

MTLRenderPipelineState::MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor)
{
    // Copying the descriptor copies bare pointers, so the references are taken here and returned
    // in the destructor. The caller may then release its functions once Create returns. The
    // null-tolerant helper is needed because the fragment function is optional.
    MTLRetain(m_Descriptor.vertexFunction);
    MTLRetain(m_Descriptor.fragmentFunction);
    s_LivePipelines.fetch_add(1);
}

MTLRenderPipelineState::~MTLRenderPipelineState()
{
    MTLRelease(m_Descriptor.vertexFunction);
    MTLRelease(m_Descriptor.fragmentFunction);
    s_LivePipelines.fetch_sub(1);
}

int MTLRenderPipelineState::GetLiveCount()
{
    return s_LivePipelines.load();
}

MTLRenderPipelineState* MTLRenderPipelineState::Create(const MTLRenderPipelineDescriptor& descriptor, MTLError** error)
{
    if (error != nullptr)
        *error = nullptr;
    const std::string reason = RefusalReason(descriptor);
    if (!reason.empty())
    {
        // The error copies the text, so `reason` may go out of scope.
        if (error != nullptr)
            *error = MTLError::Create("Render pipeline descriptor is invalid", reason.c_str());
        return nullptr;
    }
    return new MTLRenderPipelineState(descriptor);
}

MTLDepthStencilState::MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor) : m_Descriptor(descriptor)
{
    s_LiveDepthStencilStates.fetch_add(1);
}

MTLDepthStencilState::~MTLDepthStencilState()
{
    s_LiveDepthStencilStates.fetch_sub(1);
}

int MTLDepthStencilState::GetLiveCount()
{
    return s_LiveDepthStencilStates.load();
}

MTLDepthStencilState* MTLDepthStencilState::Create(const MTLDepthStencilDescriptor& descriptor)
{
    // Nothing is refused: the values are stored as given, and the caller owns the one reference.
    return new MTLDepthStencilState(descriptor);
}
