/*
 * Describes pipeline and depth-stencil states and declares the objects made from them. A caller
 * fills a plain descriptor, using the vertex setters for attributes and layouts, and passes it to
 * the matching Create. The resulting state keeps its own copy, so later changes to the descriptor
 * do not reach it. Descriptor fields hold the enumerations as plain ints, so the compiler does not
 * catch a value from the wrong enumeration.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Metal/MTLObject.h"

class MTLError;
class MTLFunction;

// The enumerations of pipeline and depth-stencil states, by the numbers the
// platform gives them.
enum MTLVertexFormat
{
    // Zero is also the default of an attribute's format, so an attribute given without a format is
    // refused by Create. The numbers have gaps, so they do not suit a dense table index.
    kMTLVertexFormatInvalid = 0,
    kMTLVertexFormatUChar2 = 1,
    kMTLVertexFormatUChar3 = 2,
    kMTLVertexFormatUChar4 = 3,
    // Normalized bytes reach the shader as fractions: 0 becomes 0.0 and 255 becomes 1.0.
    kMTLVertexFormatUChar4Normalized = 9,
    kMTLVertexFormatHalf2 = 25,
    kMTLVertexFormatHalf3 = 26,
    kMTLVertexFormatHalf4 = 27,
    kMTLVertexFormatFloat = 28,
    kMTLVertexFormatFloat2 = 29,
    kMTLVertexFormatFloat3 = 30,
    kMTLVertexFormatFloat4 = 31,
};
enum MTLVertexStepFunction
{
    // The same data serves every vertex, which is why Create accepts a stride of 0 with this step
    // and no other.
    kMTLVertexStepFunctionConstant = 0,
    kMTLVertexStepFunctionPerVertex = 1,
    kMTLVertexStepFunctionPerInstance = 2,
};
enum MTLBlendFactor
{
    kMTLBlendFactorZero = 0,
    kMTLBlendFactorOne = 1,
    kMTLBlendFactorSourceColor = 2,
    kMTLBlendFactorOneMinusSourceColor = 3,
    kMTLBlendFactorSourceAlpha = 4,
    kMTLBlendFactorOneMinusSourceAlpha = 5,
    kMTLBlendFactorDestinationColor = 6,
    kMTLBlendFactorOneMinusDestinationColor = 7,
    kMTLBlendFactorDestinationAlpha = 8,
    kMTLBlendFactorOneMinusDestinationAlpha = 9,
    // For colour the factor is the smaller of source alpha and one minus destination alpha: with
    // 0.75 and 0.5 it is 0.5.
    kMTLBlendFactorSourceAlphaSaturated = 10,
};
enum MTLBlendOperation
{
    kMTLBlendOperationAdd = 0,
    // Subtract takes the destination from the source; ReverseSubtract swaps the two.
    kMTLBlendOperationSubtract = 1,
    kMTLBlendOperationReverseSubtract = 2,
    kMTLBlendOperationMin = 3,
    kMTLBlendOperationMax = 4,
};
enum MTLCompareFunction
{
    kMTLCompareFunctionNever = 0,
    // The incoming value stands on the left: Less passes when it is below the stored one.
    kMTLCompareFunctionLess = 1,
    kMTLCompareFunctionEqual = 2,
    kMTLCompareFunctionLessEqual = 3,
    kMTLCompareFunctionGreater = 4,
    kMTLCompareFunctionNotEqual = 5,
    kMTLCompareFunctionGreaterEqual = 6,
    kMTLCompareFunctionAlways = 7,
};
enum MTLStencilOperation
{
    kMTLStencilOperationKeep = 0,
    kMTLStencilOperationZero = 1,
    kMTLStencilOperationReplace = 2,
    // On an 8-bit stencil value of 255, IncrementClamp stays at 255 while IncrementWrap goes to 0.
    kMTLStencilOperationIncrementClamp = 3,
    kMTLStencilOperationDecrementClamp = 4,
    kMTLStencilOperationInvert = 5,
    kMTLStencilOperationIncrementWrap = 6,
    kMTLStencilOperationDecrementWrap = 7,
};
enum MTLCullMode
{
    kMTLCullModeNone = 0,
    kMTLCullModeFront = 1,
    kMTLCullModeBack = 2,
};
enum MTLWinding
{
    kMTLWindingClockwise = 0,
    kMTLWindingCounterClockwise = 1,
};
enum MTLPrimitiveType
{
    kMTLPrimitiveTypePoint = 0,
    kMTLPrimitiveTypeLine = 1,
    kMTLPrimitiveTypeLineStrip = 2,
    kMTLPrimitiveTypeTriangle = 3,
    kMTLPrimitiveTypeTriangleStrip = 4,
};
enum MTLIndexType
{
    kMTLIndexTypeUInt16 = 0,
    kMTLIndexTypeUInt32 = 1,
};
// Bits of a colour write mask.
enum MTLColorWriteMask : uint32_t
{
    kMTLColorWriteMaskNone = 0,
    // Alpha is the lowest bit and red the highest, the reverse of RGBA reading order: red with
    // alpha is 8 + 1 = 9, and all four make 15.
    kMTLColorWriteMaskAlpha = 1,
    kMTLColorWriteMaskBlue = 2,
    kMTLColorWriteMaskGreen = 4,
    kMTLColorWriteMaskRed = 8,
    kMTLColorWriteMaskAll = 15,
};

// Valid indices run from 0 to 30; this sizes the array and bounds the check in Create.
constexpr int kMTLMaxVertexAttributes = 31;
constexpr int kMTLMaxVertexBufferLayouts = 31;
// Equals kMTLMaxColorAttachments of the render pass; keep the two equal so that each colour slot
// exists on both sides.
constexpr int kMTLMaxPipelineColorAttachments = 8;

// An attribute or layout counts as given once one of its fields was set
// through the setters, as the platform's descriptors do on first access.
struct MTLVertexAttributeDescriptor
{
    int format = kMTLVertexFormatInvalid;
    int offset = 0;
    int bufferIndex = 0;
    // Create skips attributes where this is false. Writing the other fields directly leaves it
    // false, so go through SetAttribute.
    bool given = false;
};
struct MTLVertexBufferLayoutDescriptor
{
    int stride = 0;
    int stepFunction = kMTLVertexStepFunctionPerVertex;
    int stepRate = 1;
    bool given = false;
};
struct MTLVertexDescriptor
{
    MTLVertexAttributeDescriptor attributes[kMTLMaxVertexAttributes];
    MTLVertexBufferLayoutDescriptor layouts[kMTLMaxVertexBufferLayouts];

    // The index is not checked and must be from 0 to 30. The braces fill fields in declaration
    // order, and three of them are ints, so reordering the struct would mix values up without a
    // compile error.
    void SetAttribute(int index, int format, int offset, int bufferIndex)
    {
        attributes[index] = {format, offset, bufferIndex, true};
    }
    // Replaces the whole layout, with the same index range and field order rule as SetAttribute.
    void SetLayout(int index, int stride, int stepFunction, int stepRate)
    {
        layouts[index] = {stride, stepFunction, stepRate, true};
    }
};

struct MTLRenderPipelineColorAttachmentDescriptor
{
    int pixelFormat = 0;
    bool blendingEnabled = false;
    // One, Zero and Add give source * 1 + destination * 0, the source unchanged, so enabling
    // blending alone has no visible effect.
    int sourceRGBBlendFactor = kMTLBlendFactorOne;
    int destinationRGBBlendFactor = kMTLBlendFactorZero;
    int rgbBlendOperation = kMTLBlendOperationAdd;
    int sourceAlphaBlendFactor = kMTLBlendFactorOne;
    int destinationAlphaBlendFactor = kMTLBlendFactorZero;
    int alphaBlendOperation = kMTLBlendOperationAdd;
    uint32_t writeMask = kMTLColorWriteMaskAll;
};

// What a pipeline is made from. The descriptor does not hold references.
struct MTLRenderPipelineDescriptor
{
    // Both functions must stay alive until Create returns; from then on the pipeline has its own
    // references.
    MTLFunction* vertexFunction = nullptr;
    MTLFunction* fragmentFunction = nullptr;
    MTLRenderPipelineColorAttachmentDescriptor colorAttachments[kMTLMaxPipelineColorAttachments];
    int depthAttachmentPixelFormat = 0;
    int stencilAttachmentPixelFormat = 0;
    int sampleCount = 1;
    std::string label;
    MTLVertexDescriptor vertexDescriptor;
};

// An immutable pipeline: a copy of its descriptor, holding its functions.
class MTLRenderPipelineState : public MTLObject
{
public:
    // The reference is valid while the pipeline lives, and the function pointers in it are
    // borrowed: retain them to keep them longer.
    const MTLRenderPipelineDescriptor& GetDescriptor() const { return m_Descriptor; }
    const std::string& GetLabel() const { return m_Descriptor.label; }
    static int GetLiveCount();

    // newRenderPipelineStateWithDescriptor:error: of the layer. Refused
    // (null, with a new error in `error` when given) without a vertex
    // function, with a function of the wrong kind in either slot, with a
    // given attribute of the Invalid format, or with a given attribute
    // whose buffer has no layout.
    static MTLRenderPipelineState* Create(const MTLRenderPipelineDescriptor& descriptor, MTLError** error);

private:
    explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor);
    // Private, so a pipeline cannot be deleted directly or placed on the stack; it goes through
    // Release.
    ~MTLRenderPipelineState() override;
    MTLRenderPipelineDescriptor m_Descriptor;
};

struct MTLStencilDescriptor
{
    // With these defaults the test passes for every pixel and the stored value is kept.
    int stencilCompareFunction = kMTLCompareFunctionAlways;
    int stencilFailureOperation = kMTLStencilOperationKeep;
    // Applies when the stencil test passes but the depth test fails.
    int depthFailureOperation = kMTLStencilOperationKeep;
    int depthStencilPassOperation = kMTLStencilOperationKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

// Faces without a descriptor (has... false) take the defaults.
struct MTLDepthStencilDescriptor
{
    // Together with depthWriteEnabled false, this passes everything and leaves the stored depth as
    // it is.
    int depthCompareFunction = kMTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    // Filling in a face's struct does not set its flag, so set both.
    bool hasFrontFaceStencil = false;
    bool hasBackFaceStencil = false;
    MTLStencilDescriptor frontFaceStencil;
    MTLStencilDescriptor backFaceStencil;
    std::string label;
};

class MTLDepthStencilState : public MTLObject
{
public:
    const MTLDepthStencilDescriptor& GetDescriptor() const { return m_Descriptor; }
    const std::string& GetLabel() const { return m_Descriptor.label; }
    static int GetLiveCount();
    static MTLDepthStencilState* Create(const MTLDepthStencilDescriptor& descriptor);

private:
    explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor);
    ~MTLDepthStencilState() override;
    // Holds no object pointers, so unlike the pipeline's copy it needs no retain or release.
    MTLDepthStencilDescriptor m_Descriptor;
};
