// The OpenGL ES device's start-up, frames, render states, matrices and
// contexts. Buffers, programs, textures and draws are in GfxDeviceGLESDraw.cpp.
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/TransformFeedbackSkinningGLES.h"

#include <cstring>

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

// Code here tests a hook pointer before calling it and goes on without it when it is null. Init is
// the exception: it treats a missing createMasterContext as a failed start-up.
KEMRA_DEFINE_HOOKS(GfxDeviceGLESHooks)

namespace
{
constexpr uint8_t kBlendZero = 0;
constexpr uint8_t kBlendOne = 1;

// With an additive operation, source factor one and destination factor zero give source * 1 +
// destination * 0, the plain source. ApplyBlendState then switches GL blending off and sends no
// factors.
bool BlendIsOff(const GfxBlendState& state)
{
    return state.srcBlend == kBlendOne && state.dstBlend == kBlendZero && state.srcBlendAlpha == kBlendOne &&
        state.dstBlendAlpha == kBlendZero;
}

// A null surface does not count as empty, so a slot with no target leaves the requested states as
// they are.
bool IsEmptySurface(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceEmpty) != 0;
}

// Levels 1 to 4 are the ES levels; every other value, 0 included, falls through to the desktop
// renderer. Init uses the same range for the "ES" in its log line.
int RendererKindForLevel(int level)
{
    if (level == 1)
        return kGfxRendererOpenGLES20;
    if (level >= 2 && level <= 4)
        return kGfxRendererOpenGLES3x;
    return kGfxRendererOpenGLCoreDesktop;
}

// Event 0 is sent at the end of Init and event 1 at the start of teardown, the latter with a null
// device.
void NotifyDeviceEvent(void* device, int kind, int event)
{
    if (auto notify = GetGfxDeviceGLESHooks().notifyDeviceEvent)
        notify(device, kind, event);
}

GLRectGLES ToGL(const RectInt& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}
} // namespace

// Makes no GL calls: the layer and the context table come into being in Init, which must succeed
// before the device is used.
GfxDeviceGLES::GfxDeviceGLES()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // Until a camera sets them, the built-in view and projection leave positions where they are.
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        m_BuiltinParams.GetMatrixParam(matrix).SetIdentity();
    m_Viewport = RectInt(0, 0, 0, 0);
    m_Scissor = RectInt(0, 0, 0, 0);
}

// Full teardown needs a current GL context, so one is acquired before any GL object is deleted.
// The context table goes only after the helpers, buffers and samplers that need it.
GfxDeviceGLES::~GfxDeviceGLES()
{
    if (!m_LayerInitialised)
    {
        // Init refused before any GL call: nothing of GL to undo.
        if (m_Contexts != nullptr)
            KEMRA_DELETE(m_Contexts, kMemGfxDevice);
        return;
    }
    const GfxDeviceGLESHooks& hooks = GetGfxDeviceGLESHooks();
    if (hooks.acquireContext != nullptr)
        hooks.acquireContext();
    // Key 1 is the context Init made current through RefreshContext(1).
    if (m_Contexts != nullptr)
        m_Contexts->MakeCurrent(m_Layer, 1);
    // Plug-ins hear of the shutdown while the context is current and the device's GL objects still
    // exist.
    NotifyDeviceEvent(nullptr, m_Renderer, 1);
    KEMRA_DELETE(m_TFSkinning, kMemGfxDevice);
    m_TFSkinning = nullptr;
    ReleaseDeviceHelpers();
    DestroyDynamicVBO();
    m_UniformBlocks.Clear();
    DestroyBuffers(m_IndexBuffers);
    DestroyBuffers(m_VertexBuffers);
    DestroyComputeState();
    DestroyDataBufferPool();
    ReleaseVertexDeclarations();
    for (GLuint& sampler : m_BuiltinSamplers)
    {
        if (sampler != 0)
            m_Layer.DeleteSampler(sampler);
        sampler = 0;
    }
    KEMRA_DELETE(m_Contexts, kMemGfxDevice);
    m_Contexts = nullptr;
    if (hooks.afterContextRecreated != nullptr)
        hooks.afterContextRecreated();
    m_MipmapRegeneration.clear_dealloc();
    DeleteDeviceStates(m_BlendStates);
    DeleteDeviceStates(m_DepthStates);
    DeleteDeviceStates(m_StencilStates);
    DeleteDeviceStates(m_RasterStates);
    // Init gave the layer the address of m_MatrixDirty, which dies with this object, so the
    // pointer is taken back.
    if (GetCurrentGLLayerGLES() == &m_Layer)
        m_Layer.SetDeviceStateDirtyBits(nullptr);
}

// Returns false only before m_LayerInitialised is set, so deleting a refused device takes the
// destructor's short path with no GL calls. The steps after context creation depend on their
// order: contexts, layer, reset, default states, then a second reset.
bool GfxDeviceGLES::Init(int apiLevel)
{
    SetGfxDeviceLevel(apiLevel);
    const GfxDeviceGLESHooks& hooks = GetGfxDeviceGLESHooks();
    // Without a context the first GL call would crash: refuse first.
    if (hooks.createMasterContext == nullptr || !hooks.createMasterContext(apiLevel == 1 ? 2 : 3))
        return false;
    m_Renderer = GfxDeviceRenderer(RendererKindForLevel(apiLevel));

    m_Contexts = KEMRA_NEW(ContextTableGLES, kMemGfxDevice)(this);
    m_Layer.Init(apiLevel);
    // From here the destructor does the full GL teardown and ApplyFrontFace may reach the layer.
    m_LayerInitialised = true;
    m_Layer.MakeCurrent();
    // The layer keeps a pointer into this device so that it can mark the matrices dirty itself.
    m_Layer.SetDeviceStateDirtyBits(&m_MatrixDirty);
    GraphicsCaps& caps = GetGraphicsCaps();
    // A swapped pbuffer keeps no defined contents: every pass that does not
    // need them clears on load, as on tile-based GPUs.
    caps.gles.hasPowerVROrMali = true;

    // Makes the main context current, resets the bound state and sizes the back buffer. The
    // capabilities set above must be in place by then.
    RefreshContext(1);

    const char* createMessage = "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n";
    ConsolePrintf("%s", createMessage);
    m_Layer.InsertDebugMessage(GLsizei(std::strlen(createMessage)), createMessage);
    ConsolePrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", apiLevel >= 1 && apiLevel <= 4 ? " ES " : " ",
        caps.gles.majorVersion, caps.gles.minorVersion);

    // Function 0 makes ApplyDepthState turn the depth test off. SetDepthState substitutes this
    // state whenever the active depth surface is empty.
    GfxDepthState noDepth;
    noDepth.depthWrite = false;
    noDepth.depthFunc = 0;
    m_DefaultDepth = static_cast<const DeviceDepthStateGLES*>(CreateDepthState(noDepth));
    GfxBlendState noColor;
    if (caps.gles.hasMaliWorkarounds)
    {
        // A zero colour mask is what this GPU gets wrong: blend to the target's own value instead.
        std::memset(noColor.renderTargetWriteMask, 0xF, sizeof(noColor.renderTargetWriteMask));
        noColor.srcBlend = noColor.srcBlendAlpha = kBlendZero;
        noColor.dstBlend = noColor.dstBlendAlpha = kBlendOne;
    }
    else
    {
        noColor.srcBlend = noColor.srcBlendAlpha = kBlendOne;
        noColor.dstBlend = noColor.dstBlendAlpha = kBlendZero;
    }
    // SetBlendState swaps this in when all four write masks of a requested state are zero.
    m_NoColorBlend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(noColor));
    // Null pointers mean the GL state is unknown, so the next apply sends everything.
    // InvalidateState below replaces them with the defaults.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    std::memset(m_Units, 0, sizeof(m_Units));

    // The reset inside RefreshContext ran before m_DefaultDepth was created. This second one
    // records it as the current depth state.
    InvalidateState();
    m_IsThreadable = true;
    SetGlobalDepthBias(0.0f, 0.0f);

    NotifyDeviceEvent(this, m_Renderer, 0);
    return true;
}

// Returns null when Init refuses, and the half-built device is deleted here. Otherwise the caller
// receives the new device.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer kind)
{
    const int level = GetGLESLevelForRenderer(kind, GetSelectedRenderingAPI());
    GfxDeviceGLES* device = KEMRA_NEW(GfxDeviceGLES, kMemGfxDevice)();
    if (!device->Init(level))
    {
        KEMRA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

namespace
{
// Blits go through the device's own SetProgram and BindTextureUnit, not straight to GL, so the
// unit records and matrix dirty bits stay true afterwards.
void BlitSetProgram(GfxDevice& device, GLuint program)
{
    static_cast<GfxDeviceGLES&>(device).SetProgram(program, false, 0);
}

void BlitBindTextureUnit(GfxDevice& device, int unit, GLuint texture, int dimension, int samplerKind)
{
    static_cast<GfxDeviceGLES&>(device).BindTextureUnit(texture, dimension, unit, samplerKind);
}

GLuint BlitLookupTexture(GfxDevice&, TextureID texture)
{
    return GetGLTextureName(texture);
}

const BlitDeviceCallsGLES kBlitCalls = {&BlitSetProgram, &BlitBindTextureUnit, &BlitLookupTexture};
} // namespace

// The result holds plain pointers to this device and its layer, so it must not outlive the device.
BlitTargetGLES GfxDeviceGLES::GetBlitTarget()
{
    return BlitTargetGLES{this, &m_Layer, GetGraphicsCaps().gles.apiLevel, &kBlitCalls};
}

void GfxDeviceGLES::LogNotSupported(const char* operation) const
{
    LogError(FormatString("GfxDeviceGLES::%s is not supported yet", operation));
}

// Counts derived states too: the masked blends made by SetBlendState and the biased or
// force-culled rasters made by SetRasterState land in the same caches.
size_t GfxDeviceGLES::GetStateObjectCount() const
{
    return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
}

// Lifetime and plug-ins.

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Bit 1 is the world matrix, bit 2 the view and bit 4 the projection, so 7 makes the next draw
    // upload all three.
    m_MatrixDirty |= 7;
    ResetBoundState();
    // The winding setting is the device's own and outlives the reset, so it is sent again after
    // it.
    ApplyFrontFace();
    if (ContextGLES* context = GetCurrentContext())
        context->OnStateInvalidated();
}

// Render target changes wait until a draw needs them. A plug-in issues its own GL calls, so the
// pending target has to be bound before it runs.
void GfxDeviceGLES::BeforePluginRender()
{
    if (ContextGLES* context = GetCurrentContext())
        context->FlushPendingSetup();
}

int GfxDeviceGLES::GetDeviceCapsValue()
{
    return GetGraphicsCaps().gles.apiLevel;
}

// Puts GL into the layer's default state and makes the device's records agree with it. Both must
// change together: the apply methods skip calls by comparing with these records.
void GfxDeviceGLES::ResetBoundState()
{
    // The all-ones texture name matches no real texture, so the first bind on a unit goes through.
    for (TextureUnitGLES& unit : m_Units)
        unit = {GLuint(-1), 4, 0};
    // No unit equals -1, so the next BindTextureUnit selects its unit explicitly.
    m_ActiveUnit = -1;
    m_UnitsInUse = 0;
    // The reset binds the current context's own framebuffer and vertex array.
    m_Layer.ResetState(m_Contexts != nullptr ? GetLayerContextsGLES() : nullptr);
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    m_MatrixTable = nullptr;
    DefaultStatesCurrent();
}

// Makes no GL calls; it only records what is already true. The states come from the same caches as
// the caller's, so a later request for an equal state is recognised by its pointer and skipped.
void GfxDeviceGLES::DefaultStatesCurrent()
{
    // The layer's reset left GL in these states.
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 0xF, sizeof(blend.renderTargetWriteMask));
    blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
    m_CurrentBlend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(blend));
    m_CurrentDepth = m_DefaultDepth;
    GfxStencilState stencil;
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    m_CurrentStencil = static_cast<const DeviceStencilStateGLES*>(CreateStencilState(stencil));
    m_StencilRef = 0;
    GfxRasterState raster;
    raster.cullMode = 2;
    m_CurrentRaster = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(raster));
    // SetForceCullMode applies the requested state again, so after a reset it starts from the
    // default and not from an earlier request.
    m_RequestedRaster = m_CurrentRaster;
    m_SRGBWriteApplied = false;
}

// Binds a program only if the layer does not already have it bound.
void GfxDeviceGLES::SetProgram(GLuint program, bool hasTessellation, int patchVertices)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (program != m_Layer.GetProgram())
        m_Layer.UseProgram(program, hasTessellation);
    else if (caps.gles.isRendererAdreno && caps.gles.hasAdrenoWorkarounds)
    {
        // This driver forgets uniforms of a program bound again: unbind first.
        m_Layer.UseProgram(0, false);
        m_Layer.UseProgram(program, hasTessellation);
    }
    if (hasTessellation && caps.gles.hasTessellation)
        m_Layer.SetPatchVertices(patchVertices);
    // Uniform values belong to a program, so the matrices must be uploaded again for the one now
    // in use, even when the binding did not change.
    m_MatrixDirty |= 7;
}

// Samplers are created on first use and kept until the destructor. The index is not checked;
// BindTextureUnit passes only 0 to 3.
GLuint GfxDeviceGLES::GetBuiltinSampler(int kind)
{
    if (m_BuiltinSamplers[kind] == 0)
    {
        // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
        m_BuiltinSamplers[kind] = m_Layer.CreateSampler(kind & 1, kind >= 2 ? 0 : 1, 1);
    }
    return m_BuiltinSamplers[kind];
}

// Binds a texture and its sampler while skipping what the unit's record shows is already there.
// Units outside the cached range are ignored without a message.
void GfxDeviceGLES::BindTextureUnit(GLuint texture, int dimension, int unit, int samplerKind)
{
    if (unit < 0 || unit >= kGLMaxCachedTextureUnits)
        return;
    // glBindTexture acts on the active unit, so the unit is selected first. This happens even if
    // the texture turns out to be bound already.
    if (unit != m_ActiveUnit)
    {
        m_Layer.ActiveTextureUnit(unit);
        m_ActiveUnit = unit;
    }
    TextureUnitGLES& record = m_Units[unit];
    if (samplerKind != record.samplerKind && GetGraphicsCaps().hasComputeShaders)
    {
        // A kind outside 0 to 3 binds sampler 0, which in GL means that the texture's own filter
        // and wrap parameters apply.
        const GLuint sampler = samplerKind >= 0 && samplerKind <= 3 ? GetBuiltinSampler(samplerKind) : 0;
        m_Layer.BindSampler(unit, sampler);
        record.samplerKind = samplerKind;
    }
    // A record counts only below m_UnitsInUse. After a reset that is 0, so binding unit 3 always
    // reaches GL and raises it to 4; units 0 to 2 still hold the all-ones name and bind on first
    // use.
    if (unit < m_UnitsInUse && record.texture == texture)
        return;
    if (unit >= m_UnitsInUse)
        m_UnitsInUse = unit + 1;
    m_Layer.BindTexture(texture, dimension);
    record.texture = texture;
    record.dimension = dimension;
}

// Clearing and render states.

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (ContextGLES* context = GetCurrentContext())
        context->Clear(clearFlags, color, depth, stencil);
}

// Coherent advanced blending orders overlapping draws by itself; only the non-coherent kind needs
// an explicit barrier between them.
void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent)
        m_Layer.BlendBarrier();
}

// The GL form is worked out once per distinct state and kept beside its source, so applying a
// state needs no conversion. Equal descriptions share one object, which lets ApplyBlendState
// compare pointers.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return FindOrCreateDeviceState(m_BlendStates, state, [](DeviceBlendStateGLES& created) {
        const GfxBlendState& s = created.sourceState;
        uint8_t desc[12] = {};
        // Only the first target's mask goes into the descriptor; bytes 1 to 3 stay zero. The other
        // masks remain in sourceState, where SetBlendState reads them.
        desc[0] = s.renderTargetWriteMask[0];
        desc[4] = s.srcBlend;
        desc[5] = s.dstBlend;
        desc[6] = s.srcBlendAlpha;
        desc[7] = s.dstBlendAlpha;
        desc[8] = s.blendOp;
        desc[9] = s.blendOpAlpha;
        created.gl = ConvertBlendDescGLES(desc);
        created.blendOff = BlendIsOff(s);
    });
}

// Function 0 is converted as well, but ApplyDepthState checks the source value and turns the test
// off for it.
DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateDeviceState(m_DepthStates, state, [](DeviceDepthStateGLES& created) {
        created.depthFunc = GLTranslationTablesGLES::CompareFunction(created.sourceState.depthFunc);
    });
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateDeviceState(m_StencilStates, state, [](DeviceStencilStateGLES& created) {
        const GfxStencilState& s = created.sourceState;
        // The order is fixed by ConvertStencilDescGLES: enable, the two masks, an unused zero,
        // then function, pass, fail and depth-fail for the front face and again for the back.
        const uint8_t desc[12] = {uint8_t(s.stencilEnable), s.readMask, s.writeMask, 0, s.stencilFuncFront,
            s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilFuncBack,
            s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack};
        created.gl = ConvertStencilDescGLES(desc);
    });
}

// Needs no converted form: ApplyRasterState reads the source values directly.
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateDeviceState(m_RasterStates, state, [](DeviceRasterStateGLES&) {});
}

// A null state is ignored unless the first colour target is empty. In that case the current state
// is taken as the base, so that colour writes still get masked.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateGLES* wanted = static_cast<const DeviceBlendStateGLES*>(state);
    if (IsEmptySurface(GetActiveRenderColorSurface(0)))
    {
        const DeviceBlendStateGLES* base = wanted != nullptr ? wanted : m_CurrentBlend;
        if (base == nullptr)
            return;
        // The mask is cleared on a copy. Cached states are shared, so the original must not
        // change.
        GfxBlendState masked = base->sourceState;
        std::memset(masked.renderTargetWriteMask, 0, sizeof(masked.renderTargetWriteMask));
        wanted = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(masked));
    }
    else if (wanted != nullptr)
    {
        const uint8_t* masks = wanted->sourceState.renderTargetWriteMask;
        if ((masks[0] | masks[1] | masks[2] | masks[3]) == 0)
            wanted = m_NoColorBlend;
    }
    if (wanted != nullptr)
        ApplyBlendState(wanted);
}

// Sends only the differences between the recorded state and the new one. The record must match GL,
// which is why anything that changes GL behind it has to go through InvalidateState.
void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* previous = m_CurrentBlend;
    if (state == previous)
        return;
    m_CurrentBlend = state;
    const GfxBlendState& next = state->sourceState;
    const uint8_t mask = next.renderTargetWriteMask[0];
    if (previous == nullptr || previous->sourceState.renderTargetWriteMask[0] != mask)
        m_Layer.SetColorMask(mask);
    // A state with blending off never sends its factors or equations, so GL may still hold older
    // ones. Go from subtract to off to add: the off state's record may already say add while GL
    // still subtracts, so turning blending on sends both again.
    const bool wasOn = previous != nullptr && !previous->blendOff;
    if (state->blendOff)
    {
        m_Layer.Disable(kCapBlend);
    }
    else
    {
        m_Layer.Enable(kCapBlend);
        const GLBlendRecordGLES& gl = state->gl;
        const GLBlendRecordGLES* old = previous != nullptr ? &previous->gl : nullptr;
        const bool factorsChanged = old == nullptr || old->sourceColor != gl.sourceColor ||
            old->destinationColor != gl.destinationColor || old->sourceAlpha != gl.sourceAlpha ||
            old->destinationAlpha != gl.destinationAlpha;
        if (factorsChanged || !wasOn)
            m_Layer.SetBlendFactors(gl.sourceColor, gl.destinationColor, gl.sourceAlpha, gl.destinationAlpha);
        const bool operationChanged =
            old == nullptr || old->colorOperation != gl.colorOperation || old->alphaOperation != gl.alphaOperation;
        if (!wasOn || operationChanged)
        {
            const GraphicsCaps& caps = GetGraphicsCaps();
            // Bit 2 of the class marks advanced equations, which take one value for colour and
            // alpha together. Bit 1 marks those that need min/max support. Without the capability
            // no call is made and GL keeps its previous equation.
            if (gl.operationClass & 2)
            {
                if (caps.hasBlendAdvanced)
                    m_Layer.SetBlendEquation(gl.colorOperation);
            }
            else if (!(gl.operationClass & 1) || caps.hasBlendMinMax)
                m_Layer.SetBlendEquations(gl.colorOperation, gl.alphaOperation);
        }
    }
    if (next.alphaToMask)
        m_Layer.Enable(kCapAlphaToCoverage);
    else
        m_Layer.Disable(kCapAlphaToCoverage);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    // The state is remembered as asked for, before bias and forced culling. Applying it again
    // therefore starts from the original values and does not add the bias twice.
    m_RequestedRaster = static_cast<const DeviceRasterStateGLES*>(state);
    const DeviceRasterStateGLES* wanted = m_RequestedRaster;
    const float bias = GetGlobalDepthBias();
    const float slope = GetGlobalSlopeDepthBias();
    if (bias != 0.0f || slope != 0.0f)
    {
        GfxRasterState biased = wanted->sourceState;
        // Truncated toward zero.
        biased.depthBias = int32_t(float(biased.depthBias) + bias);
        biased.slopeScaledDepthBias = biased.slopeScaledDepthBias + slope;
        wanted = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(biased));
    }
    // A negative mode means that culling is not forced; 0 and up override the state's own mode.
    if (GetForceCullMode() >= 0)
    {
        GfxRasterState culled = wanted->sourceState;
        culled.cullMode = GetForceCullMode();
        wanted = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(culled));
    }
    ApplyRasterState(wanted);
}

void GfxDeviceGLES::ApplyRasterState(const DeviceRasterStateGLES* state)
{
    const DeviceRasterStateGLES* previous = m_CurrentRaster;
    if (state == previous)
        return;
    m_CurrentRaster = state;
    const GfxRasterState& next = state->sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != next.cullMode)
        m_Layer.SetCullMode(next.cullMode);
    if (previous == nullptr || previous->sourceState.depthBias != next.depthBias ||
        previous->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias)
    {
        // glPolygonOffset takes the slope factor first and the constant units second. The offset
        // is enabled while either is non-zero.
        m_Layer.SetPolygonOffset(next.slopeScaledDepthBias, float(next.depthBias));
        if (next.depthBias != 0 || next.slopeScaledDepthBias != 0.0f)
            m_Layer.Enable(kCapPolygonOffsetFill);
        else
            m_Layer.Disable(kCapPolygonOffsetFill);
    }
}

// An empty depth surface gets the state without test or write, whatever was asked for, even if
// that was null.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DeviceDepthStateGLES* wanted = static_cast<const DeviceDepthStateGLES*>(state);
    if (IsEmptySurface(GetActiveRenderDepthSurface()))
        wanted = m_DefaultDepth;
    if (wanted != nullptr)
        ApplyDepthState(wanted);
}

void GfxDeviceGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* previous = m_CurrentDepth;
    if (state == previous)
        return;
    m_CurrentDepth = state;
    const bool testOn = state->sourceState.depthFunc != 0;
    const bool wasOn = previous != nullptr && previous->sourceState.depthFunc != 0;
    if (testOn)
    {
        m_Layer.Enable(kCapDepthTest);
        // The function is not sent while the test is off, so it must be sent when the test comes
        // on. A null previous state makes wasOn false, which also keeps this line from reading
        // through it.
        if (!wasOn || previous->depthFunc != state->depthFunc)
            m_Layer.SetDepthFunc(state->depthFunc);
    }
    else
        m_Layer.Disable(kCapDepthTest);
    if (previous == nullptr || previous->sourceState.depthWrite != state->sourceState.depthWrite)
        m_Layer.SetDepthMask(state->sourceState.depthWrite);
}

// The reference value is not part of the cached state. The same state with another reference must
// still be sent, so both are compared.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const DeviceStencilStateGLES* wanted = static_cast<const DeviceStencilStateGLES*>(state);
    if (wanted == nullptr || (wanted == m_CurrentStencil && stencilRef == m_StencilRef))
        return;
    m_CurrentStencil = wanted;
    m_Layer.SetStencilState(&wanted->gl, stencilRef);
    m_StencilRef = stencilRef;
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is stored apart from what GL has. A target that is not sRGB may suppress it, and
    // it takes effect again when the target changes.
    m_SRGBWriteRequested = enable;
    ApplySRGBWrite();
}

// Reports the caller's request, even while the current target suppresses it, and false where the
// device cannot control it.
bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.gles.hasSRGBWriteControl && caps.hasSRGBReadWrite ? m_SRGBWriteRequested : false;
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.gles.hasSRGBWriteControl)
        return;
    bool wanted = m_SRGBWriteRequested;
    // With a request of true and a target that is not sRGB, GL is switched off here while
    // m_SRGBWriteRequested stays true.
    if (caps.sRGBOnlyOnSRGBTargets && m_TargetNotSRGB)
        wanted = false;
    if (wanted == m_SRGBWriteApplied)
        return;
    if (wanted)
        m_Layer.Enable(kCapFramebufferSRGB);
    else
        m_Layer.Disable(kCapFramebufferSRGB);
    m_SRGBWriteApplied = wanted;
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // The setters may run before Init. Their values are kept, and InvalidateState sends them once
    // the layer exists.
    if (!m_LayerInitialised)
        return;
    // The two flags cancel out: both off or both on gives clockwise, exactly one on gives
    // counter-clockwise.
    m_Layer.SetFrontFace(GetUserBackfaceMode() == m_InvertWinding ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // Goes back to the state as requested, so lifting a forced mode restores the caller's own
    // culling.
    if (m_RequestedRaster != nullptr)
        SetRasterState(m_RequestedRaster);
}

void GfxDeviceGLES::SetInvertWinding(bool invert)
{
    if (invert == m_InvertWinding)
        return;
    m_InvertWinding = invert;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Line smoothing is a desktop GL capability that OpenGL ES does not have.
    if (!GetGraphicsCaps().isDesktop || GetGraphicsCaps().isGLES)
        return;
    if (enable)
        m_Layer.Enable(kCapLineSmooth);
    else
        m_Layer.Disable(kCapLineSmooth);
}

// Matrices.

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_MatrixDirty |= 1;
    m_WorldViewValid = false;
}

// Also resets the world matrix to identity, so callers set the view first and the world matrix
// after it. Hence 3: the world bit and the view bit.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= 3;
    m_WorldViewValid = false;
    m_BuiltinParams.GetMatrixParam(kShaderMatView) = matrix;
    m_BuiltinParams.GetMatrixParam(kShaderMatViewProj) = m_ProjectionMatrix * matrix;
    m_WorldMatrix.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_BuiltinParams.GetMatrixParam(kShaderMatProj) = matrix;
    // The projection stands on the left, so a position is transformed by the view first.
    // SetViewMatrix keeps the same product current from its side.
    m_BuiltinParams.GetMatrixParam(kShaderMatViewProj) = matrix * m_BuiltinParams.GetMatrixParam(kShaderMatView);
    // World times view does not involve the projection, so the cached world-view matrix stays
    // valid.
    m_MatrixDirty |= 4;
}

// Computed on demand and kept until SetWorldMatrix or SetViewMatrix clears the flag.
Matrix4x4f GfxDeviceGLES::GetWorldViewMatrix() const
{
    // The cache has its own validity: the dirty bits stay for the next draw's uniforms.
    if (!m_WorldViewValid)
    {
        m_WorldViewMatrix = m_BuiltinParams.GetMatrixParam(kShaderMatView) * m_WorldMatrix;
        m_WorldViewValid = true;
    }
    return m_WorldViewMatrix;
}

// Viewport and scissor.

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // The device keeps the rectangle even when no context is current.
    m_Viewport = rect;
    if (ContextGLES* context = GetCurrentContext())
        context->SetViewport(ToGL(rect));
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        m_Layer.Enable(kCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    if (ContextGLES* context = GetCurrentContext())
        context->SetScissor(ToGL(rect));
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Layer.Disable(kCapScissorTest);
    m_ScissorEnabled = false;
}

// Frames, device loss and threads.

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // Last frame's back buffer contents are not needed, so neither surface asks for a load. This
    // is set before the back buffer setup is activated below.
    if (RenderSurfaceBase* color = GetBackBufferColorSurface())
        color->loadAction = kSurfaceLoadActionDontCare;
    if (RenderSurfaceBase* depth = GetBackBufferDepthSurface())
        depth->loadAction = kSurfaceLoadActionDontCare;
    if (ContextGLES* context = GetCurrentContext())
        context->ActivateSetup(ContextGLES::kBackBufferSetup, true);
}

// The order matters: skinning requests still use pooled data buffers, so they are flushed before
// the pool ends its frame.
void GfxDeviceGLES::EndFrame()
{
    // Requests whose frame never flushed are drawn while their buffers live.
    if (m_TFSkinning != nullptr)
        m_TFSkinning->Flush();
    if (ContextGLES* context = GetCurrentContext())
        context->EndFrameDiscard();
    GetDataBufferPool().EndFrame();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    if (auto present = GetGfxDeviceGLESHooks().presentFrame)
        present();
}

// Without the hook the context counts as valid.
bool GfxDeviceGLES::IsValidState()
{
    auto valid = GetGfxDeviceGLESHooks().isContextValid;
    return valid == nullptr || valid();
}

// False means the hook could not restore the context, and nothing is touched. On success the state
// is always reset, and a context reported as lost also has its resources rebuilt first.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    if (auto handle = GetGfxDeviceGLESHooks().handleInvalidState)
    {
        if (!handle(&lost))
            return false;
    }
    if (lost)
        RecreateInternalResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Layer.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (auto acquire = GetGfxDeviceGLESHooks().acquireContext)
        acquire();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Work is submitted while this thread still owns the context; after the release it can no
    // longer issue GL calls on it.
    m_Layer.Submit(0);
    if (auto release = GetGfxDeviceGLESHooks().releaseContext)
        release();
}

// Switches to the context of the given key and brings the device's records in line with it. The
// context is made current first because the later steps issue GL calls.
void GfxDeviceGLES::RefreshContext(int contextKey)
{
    if (m_Contexts == nullptr)
        return;
    ContextGLES* context = m_Contexts->MakeCurrent(m_Layer, uintptr_t(contextKey));
    ResetBoundState();
    // Mipmap generation binds textures, so it comes after the reset, when the unit records are
    // fresh.
    RegenerateMipmaps();
    // The display's surface size is what the back buffer covers.
    if (m_Contexts->IsMainCurrent())
        SetupBackBufferFromSurface();
    context->RefreshBackBuffer();
    if (RenderSurfaceBase* color = GetBackBufferColorSurface())
    {
        // The refresh rebuilt the context's records from scratch; the device's own size them.
        context->SetBackBufferSurfacesAuto(static_cast<RenderSurfaceGLES*>(color),
            static_cast<RenderSurfaceGLES*>(GetBackBufferDepthSurface()));
    }
}

void GfxDeviceGLES::SetupBackBufferFromSurface()
{
    int width = 0;
    int height = 0;
    // The sizes start at 0, so a missing hook, or one that reports no size, leads to the fallback
    // below.
    if (auto size = GetGfxDeviceGLESHooks().getSurfaceSize)
        size(&width, &height);
    if (width <= 0 || height <= 0)
    {
        // Without a shell: the viewport GL gave the surface when it first became current.
        GLint viewport[4] = {};
        m_Layer.GetViewport(viewport);
        width = viewport[2];
        height = viewport[3];
    }
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    RenderSurfaceGLES color = {};
    color.width = width;
    color.height = height;
    color.samples = 1;
    color.dim = 2;
    color.colorSurface = 1;
    color.usesDefaultFormat = 1;
    color.volumeDepth = 1;
    // The depth record shares the size and sample count of the colour one and differs only in not
    // being a colour surface.
    RenderSurfaceGLES depth = color;
    depth.colorSurface = 0;
    // Calls the base version, not this class's override: RefreshContext hands the surfaces to the
    // context itself, after RefreshBackBuffer.
    GfxDevice::SetBackBufferColorDepthSurface(&color, &depth);
}

RenderSurfaceHandle GfxDeviceGLES::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
    const RenderSurfaceBase* depth)
{
    if (ContextGLES* context = GetCurrentContext())
        context->SetBackBufferSurfacesAuto(static_cast<const RenderSurfaceGLES*>(color),
            static_cast<const RenderSurfaceGLES*>(depth));
    return GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

// Like SetBackBufferColorDepthSurface, but the caller names the framebuffer to use.
RenderSurfaceHandle GfxDeviceGLES::SetBackBufferSurfacesOfFramebuffer(const RenderSurfaceBase* color,
    const RenderSurfaceBase* depth, GLuint framebuffer)
{
    if (ContextGLES* context = GetCurrentContext())
        context->SetBackBufferSurfaces(static_cast<const RenderSurfaceGLES*>(color),
            static_cast<const RenderSurfaceGLES*>(depth), framebuffer);
    return GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceGLES::SetStereoEye(int eye)
{
    // GL_BACK_RIGHT and GL_BACK_LEFT: desktop names the ES headers lack.
    const GLenum buffer = eye != 0 ? 0x0403 : 0x0402;
    m_Layer.SelectDrawBuffer(buffer);
}

// Rebuilds what the device owns after a context loss. Old names are forgotten, not deleted,
// because in the new context the same numbers may belong to other objects.
void GfxDeviceGLES::RecreateInternalResources()
{
    // The GL objects went with the context.
    ReleaseTransformFeedbackPrograms(false);
    GetDataBufferPool().Forget();
    DestroyDynamicVBO();
    // The getter creates the buffer again, now in the new context.
    GetDynamicVBO();
    ReloadDeviceResources(7);
    if (m_Contexts != nullptr)
        m_Contexts->DropAllObjects();
    InvalidateState();
}

// Bit 2 only logs an error. Bits 1 and 4 share one callback, which runs once even if both are set,
// as with the 7 passed after a context loss.
void GfxDeviceGLES::ReloadDeviceResources(uint32_t flags)
{
    if (flags & 2)
        LogError("Cannot reload shaders on this platform");
    // Textures and render textures upload again from what the graphics assets keep.
    if (flags & 5)
        GetGfxDeviceEventCallbacks().afterDeviceReset.Invoke();
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().gles.defaultRenderTextureFormat;
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Format 2 is used where the device supports it, otherwise the ordinary default format.
    return GetGraphicsCaps().supportsRenderTextureFormat[2] ? 2 : GetDefaultRTFormat();
}

// Render targets.

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr)
        return;
    FramebufferSetupGLES wanted;
    // Sets the whole record first, because the comparison below is bytewise and unused colour
    // slots count in it.
    wanted.Init(nullptr, nullptr);
    // A negative count becomes 0 and a large one is cut to the number of slots.
    const int count = setup.colorCount < 0 ? 0 : std::min(setup.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        wanted.color[i] = static_cast<RenderSurfaceGLES*>(setup.color[i]);
    wanted.colorCount = count;
    wanted.depth = static_cast<RenderSurfaceGLES*>(setup.depth);
    wanted.mipLevel = setup.mipLevel;
    wanted.cubeFace = setup.cubemapFace;
    // Compared with what the caller last asked for: a request still pending
    // is what the next draw binds.
    const FramebufferSetupGLES& current = context->GetRequestedSetup();
    // An identical request is dropped and not counted, unless flag 0x10 forces it through.
    if (std::memcmp(&wanted, &current, sizeof(wanted)) == 0 && !(setup.flags & 0x10))
        return;
    ++m_Stats.m_Frame.renderTargetChanges;
    context->SetActiveFramebufferSetup(wanted);
    if (GetGraphicsCaps().sRGBOnlyOnSRGBTargets)
    {
        // One sRGB colour target is enough. Failing that, a back buffer in slot 0 counts as sRGB.
        // A setup with no colour targets counts as not sRGB.
        bool sRGB = false;
        for (int i = 0; i < count; ++i)
            sRGB = sRGB || (wanted.color[i] != nullptr && (wanted.color[i]->flags & kSurfaceSRGB));
        if (!sRGB && count > 0 && wanted.color[0] != nullptr)
            sRGB = wanted.color[0]->backBuffer != 0;
        m_TargetNotSRGB = !sRGB;
        ApplySRGBWrite();
    }
}

// Reads the requested setup, not the bound one, so the answer is right before the next draw binds
// it. An index out of range gives null.
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const ContextGLES* context = GetCurrentContext();
    if (context == nullptr || index < 0 || index >= context->GetRequestedSetup().colorCount)
        return nullptr;
    return context->GetRequestedSetup().color[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    const ContextGLES* context = GetCurrentContext();
    return context != nullptr ? context->GetRequestedSetup().depth : nullptr;
}

int GfxDeviceGLES::GetActiveRenderColorSurfaceCount() const
{
    const ContextGLES* context = GetCurrentContext();
    return context != nullptr ? context->GetRequestedSetup().colorCount : 0;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    if (ContextGLES* context = GetCurrentContext())
        context->MarkDiscard(static_cast<RenderSurfaceGLES*>(surface));
}

// Surfaces travel as RenderSurfaceBase pointers, but this device casts them to its own larger
// record, so the storage must have that size.
size_t GfxDeviceGLES::GetRenderSurfaceRecordSize(bool) const
{
    return sizeof(RenderSurfaceGLES);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Framebuffers are not shared between GL contexts, so the table goes along to reach contexts
    // other than the current one.
    if (ContextGLES* context = GetCurrentContext())
        context->DestroyRenderSurface(static_cast<RenderSurfaceGLES*>(surface), m_Contexts);
}

// Follows the listed pointers, so a surface must be taken off with RemoveMipmapRegeneration before
// it is freed.
void GfxDeviceGLES::RegenerateMipmaps()
{
    for (RenderSurfaceGLES* surface : m_MipmapRegeneration)
        m_Layer.GenerateMipmap(GetGLTextureName(surface->textureID), surface->dim);
    m_MipmapRegeneration.clear_dealloc();
}

void GfxDeviceGLES::AddMipmapRegeneration(RenderSurfaceGLES* surface)
{
    // Each surface is listed once, so its mipmaps are generated once and removal can stop at the
    // first match.
    for (RenderSurfaceGLES* listed : m_MipmapRegeneration)
    {
        if (listed == surface)
            return;
    }
    m_MipmapRegeneration.push_back(surface);
}

void GfxDeviceGLES::RemoveMipmapRegeneration(RenderSurfaceGLES* surface)
{
    for (size_t i = 0; i < m_MipmapRegeneration.size(); ++i)
    {
        if (m_MipmapRegeneration[i] == surface)
        {
            // Closes the gap and keeps the order: removing the second of three moves the third to
            // index 1, and the size drops to 2.
            for (size_t j = i + 1; j < m_MipmapRegeneration.size(); ++j)
                m_MipmapRegeneration[j - 1] = m_MipmapRegeneration[j];
            m_MipmapRegeneration.resize_uninitialized(m_MipmapRegeneration.size() - 1);
            return;
        }
    }
}

// Read-back.

bool GfxDeviceGLES::ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || pixels == nullptr)
        return false;
    // A target change may still be waiting for a draw; without this the pixels would come from the
    // target bound before it.
    context->FlushPendingSetup();
    // glReadPixels reads from the read framebuffer, so it is pointed at the one bound for drawing.
    // The caller's array must hold width * height pixels.
    m_Layer.BindFramebuffer(1, m_Layer.GetFramebufferBinding(0));
    m_Layer.ReadPixels(x, y, width, height, pixels);
    return true;
}

// Logs an error and returns false without touching the arguments.
bool GfxDeviceGLES::CaptureScreenshot(void*, int, int, int, int, int, uint32_t)
{
    LogNotSupported("CaptureScreenshot");
    return false;
}

