// The state cache of the GL layer: shadow copies of the GL state the back end
// touches, so that calls repeating what GL already holds cost a compare.
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include <algorithm>
#include <bit>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
using namespace GLTranslationTablesGLES;

constexpr GLenum kPolygonFill = 0x1B02;
constexpr GLenum kPolygonLine = 0x1B01;
constexpr GLenum kParameterBuffer = 0x80EE;
constexpr GLenum kQueryBuffer = 0x9192;

const GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}

// Both ends count as desktop: 6 and 13 pass, 5 and 14 do not. The reset uses this to choose state
// that depends on the API level.
bool IsDesktopLevel(int level)
{
    return level >= 6 && level <= 13;
}
} // namespace

// Translates a packed description into GL enums once, so that SetStencilState can pass them on
// without lookups. Bytes 4 to 7 hold compare, pass, fail and depth fail for front faces, and bytes
// 8 to 11 the same for back faces. The raw bytes are kept too, because the enable flag and both
// masks are read from them later.
GLStencilRecordGLES ConvertStencilDescGLES(const uint8_t desc[12])
{
    GLStencilRecordGLES record = {};
    std::copy(desc, desc + 12, record.desc);
    auto op = [&](int byte) { return static_cast<uint16_t>(StencilOperation(desc[byte])); };
    record.frontCompare = static_cast<uint16_t>(CompareFunction(desc[4]));
    record.frontPass = op(5);
    record.frontFail = op(6);
    record.frontDepthFail = op(7);
    record.backCompare = static_cast<uint16_t>(CompareFunction(desc[8]));
    record.backPass = op(9);
    record.backFail = op(10);
    record.backDepthFail = op(11);
    return record;
}

// Does for blending what the stencil conversion does: factors come from bytes 4 to 7, the colour
// and alpha operations from bytes 8 and 9.
GLBlendRecordGLES ConvertBlendDescGLES(const uint8_t desc[12])
{
    GLBlendRecordGLES record = {};
    std::copy(desc, desc + 12, record.desc);
    record.sourceColor = static_cast<uint16_t>(BlendFactor(desc[4]));
    record.destinationColor = static_cast<uint16_t>(BlendFactor(desc[5]));
    record.sourceAlpha = static_cast<uint16_t>(BlendFactor(desc[6]));
    record.destinationAlpha = static_cast<uint16_t>(BlendFactor(desc[7]));
    record.colorOperation = static_cast<uint16_t>(BlendOperation(desc[8]));
    record.alphaOperation = static_cast<uint16_t>(BlendOperation(desc[9]));
    auto isMinMax = [](uint8_t operation) { return operation == 3 || operation == 4; };
    auto isAdvanced = [](uint8_t operation) { return operation >= 21 && operation <= 35; };
    // The class is a bit set over both operations. Colour operation 3 with alpha operation 0 gives
    // 1, while 3 with 21 gives 1 | 2 = 3.
    if (isMinMax(desc[8]) || isMinMax(desc[9]))
        record.operationClass |= 1;
    if (isAdvanced(desc[8]) || isAdvanced(desc[9]))
        record.operationClass |= 2;
    return record;
}

// The capability is a small index, not a GL enum, and must stay below 64 to fit the mask: index 5
// is bit 0x20. While the cache is invalid the call goes out whatever the mask says.
void GLLayerGLES::Enable(int capability)
{
    const uint64_t bit = uint64_t{1} << capability;
    if (m_CacheValid && (m_Capabilities & bit))
        return;
    m_Capabilities |= bit;
    m_Api.glEnable(Capability(capability));
}

void GLLayerGLES::Disable(int capability)
{
    const uint64_t bit = uint64_t{1} << capability;
    if (m_CacheValid && !(m_Capabilities & bit))
        return;
    m_Capabilities &= ~bit;
    m_Api.glDisable(Capability(capability));
}

void GLLayerGLES::UseProgram(GLuint program, bool hasTessellation)
{
    // Stored before the early return, because DrawMode reads it on each draw and it must follow
    // the latest call even if the program is unchanged.
    m_ProgramHasTessellation = hasTessellation;
    if (m_CacheValid && m_Program == program)
        return;
    m_Program = program;
    m_Api.glUseProgram(program);
}

void GLLayerGLES::BindFramebuffer(int target, GLuint name)
{
    // Skipped on equal names even while the cache is invalid: the reset
    // stores -1 first so that its own bind goes through.
    if (m_Framebuffers[target] == static_cast<int64_t>(name))
        return;
    const GLenum glTarget = GetTranslation().GetFramebufferTarget(target);
    // GL_FRAMEBUFFER sets the draw and the read binding together, so both slots must change.
    // Updating one would leave the other with a stale name that could wrongly skip a later bind.
    if (glTarget == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = name;
    else
        m_Framebuffers[target] = name;
    m_Api.glBindFramebuffer(glTarget, name);
}

// Returns the GL target that was really used, which may differ from the one asked for. Callers
// must pass that value to the buffer calls that follow.
GLenum GLLayerGLES::BindBuffer(GLuint name, int target)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    // Only Mali drivers keep the asked target; elsewhere a generic bind goes
    // through the copy target, which never disturbs the vertex input.
    if (!gles.isRendererMali)
        target = gles.bufferCopyKind;
    const GLenum glTarget = GetTranslation().GetBufferTarget(target);
    // The slot is chosen after the redirect, so the cache describes the target GL sees. Names are
    // widened to 64 bits, so even 0xFFFFFFFF becomes 4294967295 and cannot equal the -1 marker.
    if (m_CacheValid && m_Buffers[target] == static_cast<int64_t>(name))
        return glTarget;
    m_Buffers[target] = name;
    m_Api.glBindBuffer(glTarget, name);
    return glTarget;
}

void GLLayerGLES::UnbindBuffer(int target)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    // Needs the same redirect as BindBuffer, or it would clear a target that the bind never
    // touched. This call goes out without asking the cache.
    if (!gles.isRendererMali)
        target = gles.bufferCopyKind;
    m_Buffers[target] = 0;
    m_Api.glBindBuffer(GetTranslation().GetBufferTarget(target), 0);
}

// Goes to the real target without the copy redirect, since indexed draws read their indices from
// this binding.
void GLLayerGLES::BindElementArrayBuffer(GLuint name)
{
    if (m_CacheValid && m_Buffers[0] == static_cast<int64_t>(name))
        return;
    m_Buffers[0] = name;
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // Raised only when a bind was issued, so a repeated name leaves the device's flags alone. The
    // pointer may be null, in which case nobody is told.
    if (m_DeviceStateDirty != nullptr)
        *m_DeviceStateDirty |= 0x7;
}

// Uses slot 7 and the real target, as DrawArraysIndirect reads its arguments from this binding.
void GLLayerGLES::BindDrawIndirectBuffer(GLuint name)
{
    if (m_CacheValid && m_Buffers[7] == static_cast<int64_t>(name))
        return;
    m_Buffers[7] = name;
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, name);
}

namespace
{
// Shared by the four indexed binds below; each passes its own cache array. The index is not
// checked, so the caller must keep it within that array. The whole buffer is bound, with no offset
// or size.
void BindIndexed(GLLayerGLES& layer, int64_t* cache, GLenum target, int index, GLuint name)
{
    if (layer.m_CacheValid && cache[index] == static_cast<int64_t>(name))
        return;
    cache[index] = name;
    layer.m_Api.glBindBufferBase(target, static_cast<GLuint>(index), name);
}
} // namespace

void GLLayerGLES::BindUniformBufferBase(int index, GLuint name)
{
    BindIndexed(*this, m_UniformBuffers, GL_UNIFORM_BUFFER, index, name);
}

void GLLayerGLES::BindTransformFeedbackBufferBase(int index, GLuint name)
{
    BindIndexed(*this, m_TransformFeedbackBuffers, GL_TRANSFORM_FEEDBACK_BUFFER, index, name);
}

void GLLayerGLES::BindShaderStorageBufferBase(int index, GLuint name)
{
    BindIndexed(*this, m_StorageBuffers, GL_SHADER_STORAGE_BUFFER, index, name);
}

void GLLayerGLES::BindAtomicCounterBufferBase(int index, GLuint name)
{
    BindIndexed(*this, m_AtomicCounterBuffers, GL_ATOMIC_COUNTER_BUFFER, index, name);
}

void GLLayerGLES::BindVertexArray(GLuint name)
{
    if (m_CacheValid && m_VertexArray == static_cast<int64_t>(name))
        return;
    m_VertexArray = name;
    m_Api.glBindVertexArray(name);
}

GLuint GLLayerGLES::GenVertexArray()
{
    GLuint name = 0;
    m_Api.glGenVertexArrays(1, &name);
    return name;
}

void GLLayerGLES::DeleteVertexArray(GLuint& name)
{
    // GL falls back to array 0 when the bound one is deleted, and may reuse the name later. The
    // marker -1 forces the next BindVertexArray through in either case.
    if (m_VertexArray == static_cast<int64_t>(name))
        m_VertexArray = -1;
    m_Api.glDeleteVertexArrays(1, &name);
    name = 0;
}

// GL answers false for a name that was generated but never bound, so a fresh name from
// GenVertexArray does not count yet.
bool GLLayerGLES::IsVertexArray(GLuint name)
{
    return m_Api.glIsVertexArray(name) == GL_TRUE;
}

// Enables one attribute and describes its data. Kind 0 passes values as floats, kind 1 normalizes
// integers (an unsigned byte of 255 reads as 1.0), and kind 2 keeps them as integers in the
// shader.
void GLLayerGLES::EnableVertexAttrib(int index, GLuint buffer, int kind, int componentCount, int componentType,
    GLsizei stride, const void* pointer)
{
    const uint32_t bit = 1u << index;
    if (!m_CacheValid || !(m_EnabledAttributes & bit))
    {
        m_Api.glEnableVertexAttribArray(static_cast<GLuint>(index));
        m_EnabledAttributes |= bit;
    }
    const GLVertexAttribGLES record = {pointer, stride, buffer,
        static_cast<uint8_t>(VertexFormatKey(kind, componentCount, componentType))};
    // A match returns before the buffer bind, so callers cannot count on GL_ARRAY_BUFFER holding
    // this buffer afterwards.
    if (m_CacheValid && m_Attributes[index] == record)
        return;
    m_Attributes[index] = record;
    // GL stores the buffer bound to GL_ARRAY_BUFFER at the moment of the pointer call, so this
    // bind has to come before it.
    if (!m_CacheValid || m_Buffers[1] != static_cast<int64_t>(buffer))
    {
        m_Buffers[1] = buffer;
        m_Api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
    const GLenum type = GetTranslation().GetVertexComponentType(componentType);
    if (kind == 0 || kind == 1)
        m_Api.glVertexAttribPointer(static_cast<GLuint>(index), componentCount, type, kind == 1 ? GL_TRUE : GL_FALSE,
            stride, pointer);
    else if (kind == 2)
        m_Api.glVertexAttribIPointer(static_cast<GLuint>(index), componentCount, type, stride, pointer);
}

void GLLayerGLES::DisableVertexAttribs(uint32_t indices)
{
    // Drops attributes that are already off. Asking for 1011 in binary while 0011 is enabled
    // leaves 0011, so two calls are made instead of three.
    if (m_CacheValid)
        indices &= m_EnabledAttributes;
    m_EnabledAttributes &= ~indices;
    // Each pass handles the lowest set bit and then clears it: 0110 disables attribute 1, becomes
    // 0100, disables attribute 2 and ends.
    for (; indices != 0; indices &= indices - 1)
        m_Api.glDisableVertexAttribArray(static_cast<GLuint>(std::countr_zero(indices)));
}

// The count matters for draws with GL_PATCHES, which DrawMode picks when the program has
// tessellation.
void GLLayerGLES::SetPatchVertices(int count)
{
    if (m_CacheValid && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    m_Api.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLLayerGLES::SetCullMode(int mode)
{
    if (m_CacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // Mode 0 turns culling off, 1 culls front faces and 2 culls back faces. Mode 0 leaves the GL
    // face as it was, which is harmless because a later change to 1 or 2 sets it again.
    if (mode == 0)
    {
        Disable(kCapCullFace);
    }
    else if (mode == 1 || mode == 2)
    {
        m_Api.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kCapCullFace);
    }
}

void GLLayerGLES::SetWireframe(bool on)
{
    if (!Caps().gles.hasPolygonMode || (m_CacheValid && m_Wireframe == on))
        return;
    m_Wireframe = on;
    // GL has separate offset switches for filled and line polygons, so the line switch has to
    // follow the mode for a depth offset to act on wireframe.
    if (on)
        Enable(kCapPolygonOffsetLine);
    else
        Disable(kCapPolygonOffsetLine);
    m_Api.glPolygonMode(GL_FRONT_AND_BACK, on ? kPolygonLine : kPolygonFill);
}

void GLLayerGLES::SetStencilState(const GLStencilRecordGLES* record, int reference)
{
    // Records are compared by address, not content. One that is edited in place and set again with
    // the same reference is not sent to GL, so records must stay unchanged while in use.
    if (m_StencilRecord == record && m_StencilReference == reference)
        return;
    m_StencilRecord = record;
    m_StencilReference = reference;
    if (record->desc[0] != 0)
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    const GLuint readMask = record->desc[1];
    if (Caps().hasTwoSidedStencil)
    {
        m_Api.glStencilFuncSeparate(GL_FRONT, record->frontCompare, reference, readMask);
        // GL wants the order fail, depth fail, pass, which differs from the byte order of the
        // description.
        m_Api.glStencilOpSeparate(GL_FRONT, record->frontFail, record->frontDepthFail, record->frontPass);
        m_Api.glStencilFuncSeparate(GL_BACK, record->backCompare, reference, readMask);
        m_Api.glStencilOpSeparate(GL_BACK, record->backFail, record->backDepthFail, record->backPass);
    }
    else
    {
        // Without two-sided support the front settings apply to both faces and the back half of
        // the record is ignored.
        m_Api.glStencilFunc(record->frontCompare, reference, readMask);
        m_Api.glStencilOp(record->frontFail, record->frontDepthFail, record->frontPass);
    }
    m_Api.glStencilMask(record->desc[2]);
}

void GLLayerGLES::ActiveTextureUnit(int unit)
{
    if (m_CacheValid && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    m_Api.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

// Binds on whichever unit is active, so ActiveTextureUnit must have chosen one first; the unit
// also indexes the cache arrays.
void GLLayerGLES::BindTexture(GLuint name, int dimension)
{
    const int unit = m_ActiveUnit;
    if (m_CacheValid && m_UnitTextures[unit] == name)
        return;
    m_Api.glBindTexture(GetTranslation().GetTextureTarget(dimension), name);
    m_UnitTextures[unit] = name;
    m_UnitDimensions[unit] = dimension;
}

void GLLayerGLES::BindTextureOnUnit(int unit, GLuint name, int dimension)
{
    // The unit must be switched first, because BindTexture takes its unit from m_ActiveUnit.
    ActiveTextureUnit(unit);
    BindTexture(name, dimension);
}

// Takes the unit directly, so the active texture unit neither matters nor changes. Sampler 0 hands
// filtering and wrapping back to the texture's own parameters.
void GLLayerGLES::BindSampler(int unit, GLuint sampler)
{
    if (m_CacheValid && m_UnitSamplers[unit] == static_cast<int64_t>(sampler))
        return;
    m_UnitSamplers[unit] = sampler;
    m_Api.glBindSampler(static_cast<GLuint>(unit), sampler);
}

// Brings GL to a known state whatever was set before, and needs a current context. The cache stays
// invalid until the last step, so the cached setters used on the way, such as Disable and
// SetCullMode, issue their calls even when the old values seem to match.
void GLLayerGLES::ResetState(const GLContextTableGLES* contexts)
{
    m_CacheValid = false;
    m_Capabilities = 0;
    ResetFixedFunctionState();
    ResetBufferBindings();
    m_Program = 0;
    m_ProgramHasTessellation = false;
    m_Api.glUseProgram(0);
    ResetTexturesAndFramebuffers(contexts);
    ResetVertexInput(contexts);
    m_CacheValid = true;
}

void GLLayerGLES::ResetFixedFunctionState()
{
    const GraphicsCaps& caps = Caps();
    // The mask was just cleared, so these bits already read as off. The calls still reach GL
    // because the cache is invalid.
    for (int capability : {kCapDepthTest, kCapBlend, kCapStencilTest, kCapPolygonOffsetFill, kCapScissorTest})
        Disable(capability);
    if (caps.gles.hasSRGBWriteControl)
        Disable(kCapFramebufferSRGB);
    Enable(kCapDither);
    if (IsDesktopLevel(caps.gles.apiLevel) && caps.hasMultiSample)
        Enable(kCapMultisample);
    if (caps.gles.hasSeamlessCubeMaps)
        Enable(kCapSeamlessCubeMap);
    // Depth, colour mask and blend go straight to GL here, as their setters below compare nothing
    // and send each call.
    m_Api.glDepthFunc(GL_NEVER);
    m_Api.glDepthMask(GL_FALSE);
    m_Api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_Api.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    m_Api.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        m_Api.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        m_Api.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    m_Api.glStencilMask(255);
    // Goes through the setter so that m_CullMode and the capability mask agree with GL. Together
    // with the clockwise front face below, counter-clockwise triangles are culled.
    SetCullMode(2);
    m_Api.glFrontFace(GL_CW);
    if (caps.gles.hasPolygonMode)
        SetWireframe(false);
    // Units outside the loop below keep -1, which matches no sampler name, so a first bind there
    // is still issued.
    std::fill(std::begin(m_UnitSamplers), std::end(m_UnitSamplers), -1);
    if (caps.gles.hasSamplerObjects)
    {
        const int units = std::min(caps.maxTexUnits, kGLMaxCachedTextureUnits);
        for (int unit = 0; unit < units; ++unit)
        {
            m_UnitSamplers[unit] = 0;
            m_Api.glBindSampler(static_cast<GLuint>(unit), 0);
        }
    }
}

void GLLayerGLES::ResetBufferBindings()
{
    const GraphicsCaps& caps = Caps();
    const GraphicsCapsGLES& gles = caps.gles;
    // -1 holds no name, so the first bind of each target is issued.
    std::fill(std::begin(m_Buffers), std::end(m_Buffers), -1);
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Binding a target the context does not know raises a GL error, so each optional target is
    // guarded by its capability.
    if (gles.hasQueryBuffer)
        m_Api.glBindBuffer(kQueryBuffer, 0);
    if (gles.hasIndirectParameters)
        m_Api.glBindBuffer(kParameterBuffer, 0);
    if (gles.hasDrawIndirect)
        m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (gles.hasCopyBuffers)
    {
        m_Api.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        m_Api.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    // The smaller of the driver's count and the cache size bounds the loop: a driver reporting 84
    // uniform bindings with a limit of 64 resets 0 to 63. GL gets 0 while the cache gets -1, so
    // the next bind of each slot goes out even for name 0.
    auto resetIndexed = [&](int64_t* cache, int count, int limit, GLenum target) {
        for (int i = 0; i < std::min(count, limit); ++i)
        {
            cache[i] = -1;
            m_Api.glBindBufferBase(target, static_cast<GLuint>(i), 0);
        }
    };
    if (gles.hasUniformBuffers)
        resetIndexed(m_UniformBuffers, gles.maxUniformBufferBindings, 64, GL_UNIFORM_BUFFER);
    // No real patch size is negative, so the first SetPatchVertices is sent.
    m_PatchVertices = -1;
    if (caps.hasTransformFeedback)
        resetIndexed(m_TransformFeedbackBuffers, gles.transformFeedbackBufferCount, 4, GL_TRANSFORM_FEEDBACK_BUFFER);
    if (caps.hasComputeShaders)
    {
        resetIndexed(m_StorageBuffers, gles.maxStorageBufferBindings, 24, GL_SHADER_STORAGE_BUFFER);
        resetIndexed(m_AtomicCounterBuffers, gles.maxAtomicCounterBufferBindings, 8, GL_ATOMIC_COUNTER_BUFFER);
        m_Api.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
}

void GLLayerGLES::ResetTexturesAndFramebuffers(const GLContextTableGLES* contexts)
{
    const GraphicsCaps& caps = Caps();
    m_ActiveUnit = -1;
    // Counts down so that unit 0 is the active one at the end: with 16 units it goes from 15 to 0.
    for (int unit = std::min(caps.maxTexUnits, kGLMaxCachedTextureUnits) - 1; unit >= 0; --unit)
    {
        m_UnitTextures[unit] = 0;
        BindTextureOnUnit(unit, 0, 2);
    }
    const int level = caps.gles.apiLevel;
    if ((level >= 2 && level <= 4) || IsDesktopLevel(level))
        m_Api.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Alignment 1 means rows follow each other without padding. A row of 5 RGB pixels takes 15
    // bytes; GL's default alignment of 4 would step 16 and shift each following row.
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A platform may draw to a framebuffer whose name is not 0, so the context table is asked
    // first.
    const GLuint defaultFramebuffer =
        contexts != nullptr && contexts->defaultFramebuffer != nullptr ? contexts->defaultFramebuffer() : 0;
    m_Framebuffers[0] = -1;
    BindFramebuffer(0, defaultFramebuffer);
    m_Framebuffers[1] = -1;
    BindFramebuffer(1, 0);
}

void GLLayerGLES::ResetVertexInput(const GLContextTableGLES* contexts)
{
    const GraphicsCaps& caps = Caps();
    if (caps.gles.isES31OrDesktop)
    {
        if (contexts != nullptr && contexts->defaultVertexArray != nullptr)
            m_DefaultVertexArray = contexts->defaultVertexArray();
        else
        {
            // Without a context table the layer keeps one array of its own.
            if (m_OwnVertexArray == 0 || !IsVertexArray(m_OwnVertexArray))
                m_OwnVertexArray = GenVertexArray();
            m_DefaultVertexArray = m_OwnVertexArray;
        }
        m_VertexArray = -1;
        BindVertexArray(m_DefaultVertexArray);
    }
    const int attributes = std::min(caps.gles.maxVertexAttributes, kGLMaxCachedAttributes);
    // These switches belong to the bound vertex array, so they must come after the bind above.
    for (int index = 0; index < attributes; ++index)
        m_Api.glDisableVertexAttribArray(static_cast<GLuint>(index));
    m_EnabledAttributes = 0;
    std::fill(std::begin(m_Attributes), std::end(m_Attributes), GLVertexAttribGLES{});
}

// A program with tessellation accepts nothing but patches, so the flag from UseProgram overrides
// the requested primitive.
GLenum GLLayerGLES::DrawMode(int primitive) const
{
    return m_ProgramHasTessellation ? GL_PATCHES : PrimitiveKind(primitive);
}

void GLLayerGLES::DrawArrays(int primitive, int first, int count, int instances)
{
    CheckGLContextOwnerGLES("DrawArrays");
    const GLenum mode = DrawMode(primitive);
    if (instances > 1 && Caps().hasInstancing)
        m_Api.glDrawArraysInstanced(mode, first, count, instances);
    else
        m_Api.glDrawArrays(mode, first, count);
}

// Indices are 16 bits wide and indexOffset counts bytes into the bound element buffer, so starting
// at index 30 means an offset of 60. The base vertex is added to each index: index 5 with base 100
// fetches vertex 105.
void GLLayerGLES::DrawElements(int primitive, uintptr_t indexOffset, int indexCount, int baseVertex, int instances)
{
    CheckGLContextOwnerGLES("DrawElements");
    const GLenum mode = DrawMode(primitive);
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances >= 2 && Caps().hasInstancing;
    if (baseVertex != 0 && Caps().gles.hasBaseVertexDraws)
    {
        if (instanced)
            m_Api.glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, offset, instances, baseVertex);
        else
            m_Api.glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, offset, baseVertex);
        return;
    }
    if (instanced)
        m_Api.glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, offset, instances);
    else
        m_Api.glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, offset);
}

void GLLayerGLES::DrawArraysIndirect(int primitive, uintptr_t indirectOffset)
{
    // The offset is in bytes into the buffer set by BindDrawIndirectBuffer, which must be called
    // first. Vertex and instance counts come from that buffer.
    m_Api.glDrawArraysIndirect(DrawMode(primitive), reinterpret_cast<const void*>(indirectOffset));
}

// Records the vertices of one draw into the transform feedback buffers. These and the program must
// be bound beforehand, since GL does not allow changing them between begin and end.
void GLLayerGLES::DrawCapture(int primitive, int vertexCount)
{
    m_Api.glBeginTransformFeedback(DrawMode(primitive));
    DrawArrays(primitive, 0, vertexCount, 1);
    m_Api.glEndTransformFeedback();
}

// GL applies the colour, depth and stencil write masks and the scissor to clears, so the caller
// must open them first. The colour array is read only when the colour bit is set.
void GLLayerGLES::Clear(GLbitfield bits, const float color[4], float depth, int stencil)
{
    CheckGLContextOwnerGLES("Clear");
    if (bits == 0)
        return;
    if (bits & GL_COLOR_BUFFER_BIT)
        m_Api.glClearColor(color[0], color[1], color[2], color[3]);
    if (bits & GL_DEPTH_BUFFER_BIT)
    {
        if (Caps().gles.hasFloatClearDepth)
            m_Api.glClearDepthf(depth);
        else
            m_Api.glClearDepth(depth);
    }
    if (bits & GL_STENCIL_BUFFER_BIT)
        m_Api.glClearStencil(stencil);
    m_Api.glClear(bits);
}

void GLLayerGLES::SetColorMask(uint8_t colorMask)
{
    // Bit 8 is red, 4 green, 2 blue and 1 alpha, so a mask of 14 writes colour and leaves alpha
    // alone.
    m_Api.glColorMask((colorMask & 8) != 0, (colorMask & 4) != 0, (colorMask & 2) != 0, (colorMask & 1) != 0);
}

void GLLayerGLES::SetBlendFactors(GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha,
    GLenum destinationAlpha)
{
    m_Api.glBlendFuncSeparate(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
}

void GLLayerGLES::SetBlendEquation(GLenum operation)
{
    m_Api.glBlendEquation(operation);
}

void GLLayerGLES::SetBlendEquations(GLenum colorOperation, GLenum alphaOperation)
{
    m_Api.glBlendEquationSeparate(colorOperation, alphaOperation);
}

void GLLayerGLES::BlendBarrier()
{
    // The entry point is optional, so a context without it skips the barrier.
    if (m_Api.glBlendBarrier != nullptr)
        m_Api.glBlendBarrier();
}

void GLLayerGLES::SetPolygonOffset(float factor, float units)
{
    // Sets the amounts only; they act while the matching polygon offset capability is enabled.
    m_Api.glPolygonOffset(factor, units);
}

void GLLayerGLES::SetDepthFunc(GLenum function)
{
    m_Api.glDepthFunc(function);
}

void GLLayerGLES::SetDepthMask(bool write)
{
    // Switching depth writes off also stops Clear from touching the depth buffer.
    m_Api.glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GLLayerGLES::SetFrontFace(GLenum winding)
{
    m_Api.glFrontFace(winding);
}

void GLLayerGLES::SetViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    m_Api.glViewport(x, y, width, height);
}

void GLLayerGLES::SetScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // The rectangle has an effect only while kCapScissorTest is enabled.
    m_Api.glScissor(x, y, width, height);
}

void GLLayerGLES::GetViewport(GLint viewport[4])
{
    // Reads the viewport back from GL, since SetViewport keeps no copy. The array receives x, y,
    // width and height.
    m_Api.glGetIntegerv(GL_VIEWPORT, viewport);
}

void GLLayerGLES::BindVertexArrayUncached(GLuint name)
{
    // Leaves m_VertexArray as it was, so the caller must bind the cached array again afterwards.
    // Otherwise BindVertexArray could skip a bind that is needed.
    m_Api.glBindVertexArray(name);
}
