// One camera's frame: culling, the render call and its fixed order of
// steps, target, matrices and built-in values, clearing, depth textures,
// renders outside the render manager and the clean-up after a render.
#include "Runtime/Camera/Camera.h"

#include <chrono>
#include <cmath>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/IVRDevice.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ReplacementPass.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BillboardShaderValues.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TimeShaderParams.h"

namespace
{
// Begins a device frame unless one is open; true when this call began it
// (and its caller ends it).
bool BeginFrameIfNoneOpen(GfxDevice& device)
{
    // An open frame belongs to someone else: the false answer tells the caller not to end it.
    if (device.IsInsideFrame())
        return false;
    device.BeginFrame();
    return true;
}

// A camera without a game object has nobody to tell, so the message is dropped. The message goes
// out with a default-made data block.
void SendCameraMessage(Camera& camera, const MessageIdentifier& message)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(message, data);
    }
}

// Script callbacks go through the player's hook and are skipped while none is installed. They are
// separate from the object messages above: the callers send both, message first.
void FireScriptCallback(Camera& camera, int callback)
{
    if (auto fire = GetCameraHooks().fireScriptCallback)
        fire(callback, camera);
}

bool LinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// Sets or clears one bit in the 32-bit words of the keyword set. Keyword 37 lives in word 37 >> 5
// = 1 at bit 37 & 31 = 5. A negative number means the keyword does not exist and leaves the set
// alone, so callers need not check first.
void SetKeyword(ShaderKeywordSet& set, int keyword, bool on)
{
    if (keyword < 0)
        return;
    const uint32_t mask = 1u << (keyword & 31);
    if (on)
        set.words[keyword >> 5] |= mask;
    else
        set.words[keyword >> 5] &= ~mask;
}

// Looks the keyword up on the first call and keeps the answer: -2 means not asked yet, -1 that no
// keyword table existed at that call. SetKeyword ignores the -1.
int SoftParticlesKeyword()
{
    static int keyword = -2;
    if (keyword == -2)
        keyword = ShaderKeyword::TableExists() ? ShaderKeyword::Create("SOFTPARTICLES_ON") : -1;
    return keyword;
}

// The first component of the class decides: if it is disabled the answer is false, even when a
// second one further down is enabled. The class ID must name a Behaviour class, because the match
// is cast to Behaviour without another check.
bool HasEnabledComponent(Camera& camera, int classID)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kemra::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetClassID() == classID)
            return static_cast<Behaviour*>(component)->GetEnabled();
    }
    return false;
}
}

// ---------------------------------------------------------------- culling

void Camera::CalculateCullingParameters(SceneCullingParameters& parameters) const
{
    // All planes first come from the combined view and projection matrix, which also covers custom
    // matrices. The near and far planes are then replaced when the view follows the camera itself.
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    const Vector3f position = GetPosition();
    Plane planes[kPlaneCount];
    ExtractProjectionPlanes(worldToClip, planes);
    if (m_ImplicitWorldToCamera)
    {
        // The camera looks along its negative Z axis, hence the sign. With the camera at the
        // origin, forward (0, 0, 1) and near 0.3, the near plane is (0, 0, 1) with distance -0.3:
        // a point at z = 5 gives 4.7 and is inside. With far 1000 the far plane gives 995 for the
        // same point.
        const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
        Vector3f forward = -cameraToWorld.GetAxisZ();
        const float length = Magnitude(forward);
        // A zero-scaled transform leaves no usable axis. The fixed direction avoids dividing by
        // zero, which would put NaN into both planes.
        forward = length > 0.00001f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f);
        planes[kPlaneNear] = Plane(forward, -Dot(forward, position) - GetNear());
        planes[kPlaneFar] = Plane(-forward, Dot(forward, position) + GetFar());
    }
    parameters.SetCullingPlanes(planes, kPlaneCount);
    parameters.cameraPosition = position;
    parameters.cullingMask = GetCullingMask();
    // The far plane's normal through the camera: a layer's distance moves it out.
    parameters.layerFarCullPlane = Plane(planes[kPlaneFar].normal, -Dot(planes[kPlaneFar].normal, position));
    for (int layer = 0; layer < 32; ++layer)
        parameters.layerCullDistances[layer] = m_LayerCullDistances[layer];
    parameters.layerCullMode = m_LayerCullSpherical ? kLayerCullSpherical : kLayerCullPlanar;
}

// Passes this view's projection data, instance ID, clock and frame step to the LOD manager and
// returns what the scene culling needs to pick levels. The camera is const here, but the manager
// it updates is shared, so call it once per cull, as Cull does.
CullingLODData Camera::UpdateLODData() const
{
    LODCameraParams params;
    params.orthographic = GetOrthographic();
    params.position = GetPosition();
    params.fieldOfView = GetFov();
    params.orthographicSize = GetOrthographicSize();
    const CameraHooks& hooks = GetCameraHooks();
    const double now = hooks.realtimeSinceStartup != nullptr
        ? hooks.realtimeSinceStartup()
        : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const float deltaTime = hooks.deltaTime != nullptr ? hooks.deltaTime() : 0.0f;
    return GetLODGroupManager().UpdateCamera(params, GetInstanceID(), now, deltaTime);
}

// Fills the results for one view: tells listeners, computes the planes, brings the scene up to
// date, then culls. Each early return comes before isValid is set, and Render refuses results
// without it, so callers can pass them on unchecked.
void Camera::Cull(const CameraCullingArgs& args, CullResults& results)
{
    if (m_IsCulling)
    {
        LogString("Recursive culling with the same camera is not possible.", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return;
    }
    if (!IsViewportRenderable())
        return;
    // The pre-cull listeners run before any camera state is read, so a script that moves the
    // camera or changes its settings here still affects this cull.
    SendCameraMessage(*this, kPreCull);
    FireScriptCallback(*this, kCameraFireOnPreCull);
    GameObject* gameObject = GetGameObjectPtr();
    // Tested after the callbacks on purpose of order: a listener that disables the camera or its
    // object stops this very cull. Standalone renders pass kCullDisabled and go on regardless.
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
    if (!active && (args.cullFlags & CameraCullingArgs::kCullDisabled) == 0)
        return;

    // From here to the end a nested cull of the same camera is refused with the error above. That
    // includes one started by the culling group listeners called below.
    m_IsCulling = true;
    const int path = CalculateRenderingPath();
    CalculateCullingParameters(results.parameters);
    results.parameters.lodData = UpdateLODData();
    // The path is fixed here for the whole frame. RenderDepthTextures and DoRender read it from
    // the results, so they agree with what was culled.
    results.renderingPath = path;
    results.forward = path == kCullingPathForward;
    results.shadowCasterCulling = (args.cullFlags & CameraCullingArgs::kCullShadowCasters) != 0;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    // Without lightmap settings no shadow caster is left out.
    results.excludeLightmappedShadowCasters = lightmaps != nullptr && lightmaps->ExcludesLightmappedShadowCasters();
    results.cullLights = true;
    // Script culling groups are culled against this camera's planes and told
    // their changes before the scene's renderers are brought up to date.
    GetCullingGroupManager().CullAndSendEvents(*this, results.parameters.cullingPlanes, results.parameters.planeCount);
    CullingScene& scene = GetCullingScene();
    // The renderers queued for an update and the boxes that moved are
    // brought up to date before the jobs read them.
    Renderer::UpdateRenderersInUpdateList(false);
    scene.UpdateDirtyBounds();
    results.SetSceneSources(scene);
    // The results refer to this camera's intermediate renderers as well as the scene's. That is
    // why Render waits for the jobs before it clears them.
    results.SetIntermediateSources(scene.GetIntermediateRenderers(), *m_IntermediateRenderers);

    // A replacement shader in the arguments wins over the camera's own, and its tag comes along
    // with it. The two sources are not mixed. An empty tag becomes -1.
    if (args.replacementShader == nullptr)
    {
        results.replacementShader = GetReplacementShader();
        results.replacementTagID = m_ReplacementTag.empty() ? -1 : GetShaderTagID(m_ReplacementTag.c_str());
    }
    else
    {
        results.replacementShader = args.replacementShader;
        results.replacementTagID = args.replacementTagID;
    }
    CullScenePostProcess(results, *this);
    // Set last, so results count as usable once every step above has run.
    results.isValid = true;
    m_IsCulling = false;
}

// The cull for a normal or stereo render. It leaves out kCullDisabled, so an inactive object or a
// disabled camera yields no valid results and the following Render does nothing.
void Camera::CullWrapper(CullResults& results)
{
    CameraCullingArgs args;
    args.camera = this;
    args.cullFlags = CameraCullingArgs::kCullShadowCasters | (m_OcclusionCulling ? CameraCullingArgs::kCullOcclusion : 0);
    Cull(args, results);
}

// The cull for renders asked for directly, which also works on a disabled camera. With a null
// replacement, Cull falls back to the camera's own replacement shader.
void Camera::CullForStandaloneRender(Shader* replacement, const std::string& replacementTag, CullResults& results)
{
    CameraCullingArgs args;
    args.camera = this;
    args.replacementShader = replacement;
    args.replacementTagID = replacementTag.empty() ? -1 : GetShaderTagID(replacementTag.c_str());
    args.cullFlags = CameraCullingArgs::kCullDisabled | CameraCullingArgs::kCullShadowCasters |
        (m_OcclusionCulling ? CameraCullingArgs::kCullOcclusion : 0);
    Cull(args, results);
}

// ---------------------------------------------------------------- render

void Camera::GetRenderingParams(CameraRenderingParams& params) const
{
    // These are the camera's own values. Render uses them when its caller passes none, while
    // StereoRender supplies a set per eye.
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
}

// Draws one view from results that Cull filled. Pre-render listeners, depth textures, target and
// matrices, the render loop, flares and image filters, GUI layer and last command buffers follow
// in this order. Invalid results or an empty viewport end it before any state changes. The params
// override the camera's matrices for this call without storing them.
void Camera::Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params,
    uint32_t flags)
{
    if (!IsViewportRenderable() || !results.isValid)
        return;
    if (m_IsRendering)
    {
        LogString("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                  "(Camera.CopyFrom) if you wish to do this.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // A frame begun here is still open when Render returns. StandaloneRender and RenderToCubemap
    // open theirs beforehand, so for them this call changes nothing.
    BeginFrameIfNoneOpen(device);

    // Until the flag is cleared below, a listener that renders this same camera again gets the
    // warning above instead of overwriting its targets halfway.
    m_IsRendering = true;
    const Vector3f position = GetPosition();
    const float invDeltaTime = GetCameraHooks().invDeltaTime != nullptr ? GetCameraHooks().invDeltaTime() : 0.0f;
    // Velocity is measured from the previous render's position. A move of 0.5 units at a
    // reciprocal step of 60 gives 30 units per second, and without the hook the result is 0.
    m_Velocity = (position - m_LastPosition) * invDeltaTime;
    m_LastPosition = position;

    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbacks::Get().cameraRender.Invoke(*this);
    // Renders with a replacement shader given by the caller stay silent: they skip these
    // listeners, the post-render ones in DoRender and the GUI layer.
    if ((flags & kRenderFlagReplacement) == 0)
    {
        SendCameraMessage(*this, kPreRender);
        FireScriptCallback(*this, kCameraFireOnPreRender);
    }
    // Declared outside the branch because params may point at it for the rest of the function.
    CameraRenderingParams own;
    if (params == nullptr)
    {
        GetRenderingParams(own);
        params = &own;
    }
    // The depth passes bind their own targets, viewport and matrices, so they come before
    // SetupRender, which puts the main view's matrices in place. They also have to come first
    // because the main pass samples their textures.
    RenderDepthTextures(results, context);
    // Filters are prepared just for a real render. SetupRenderFromCamera with flags 0 puts a
    // camera's values back without touching them.
    SetupRender(context, *params, flags | kRenderFlagPrepareImageFilters);
    DoRender(results, nullptr, flags);

    // Read after the loop, so a camera disabled by one of its own listeners skips flares, filters,
    // GUI and the last command buffers. A standalone render runs them even on a disabled camera.
    const bool renders = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (renders)
    {
        // RenderFlares also invokes the render-object callbacks, so a view drawn with a
        // replacement shader goes without both.
        if (results.replacementShader == nullptr)
            RenderFlares();
        ImageFilters::DoRender(*m_RenderLoop, GetTargetTexture(), false);
    }
    // The filters are finished with their own textures, so the current target goes back to the
    // camera's. The GUI layer and the last command buffers then see that one when they ask for
    // builtin texture 2.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (renders)
    {
        if ((flags & kRenderFlagReplacement) == 0)
            RenderGUILayer();
        ExecuteCommandBuffersForEvent(*m_CommandBuffers, kCameraEventAfterEverything, context);
    }
    // The jobs may still read the intermediate renderers, so they have to end before the list is
    // cleared.
    results.WaitForJobs();
    // A stereo render keeps the list until its last eye, because results culled before the first
    // eye still refer to it.
    if ((flags & kRenderFlagKeepIntermediates) == 0)
        ClearIntermediateRenderers();
    // Returns the depth textures to the pool, so nothing after this line may sample them.
    CleanupAfterRendering(&results);
}

// The deferred paths and filters that run after the opaque objects need a texture to read back
// from, so such a camera cannot draw straight to its final target.
bool Camera::NeedsIntermediateTarget() const
{
    const int path = CalculateRenderingPath();
    if (path == kCullingPathDeferredLighting || path == kCullingPathDeferredShading)
        return true;
    return !m_RenderLoop->imageFilters.GetAfterOpaqueFilters().empty();
}

// True when nothing stands between the camera and the screen: no intermediate, no target texture,
// no off-screen surface, and clear flags that leave the colour alone. A skybox or solid colour
// camera answers false, and SetupRender then asks the filters for a target, falling back to the
// camera's own if they have none.
bool Camera::RendersDirectlyToBackBuffer(bool needsIntermediateTarget) const
{
    if (needsIntermediateTarget || GetTargetTexture() != nullptr)
        return false;
    if (m_TargetColorSurfaces[0] != nullptr && !m_TargetColorSurfaces[0]->backBuffer)
        return false;
    return m_ClearFlags != kSkybox && m_ClearFlags != kSolidColor;
}

// Binds the current target texture, or else the surfaces set on the camera, and answers whether
// the bound colour surface is the back buffer. SetupRender picks its viewport by that answer. A
// missing surface is replaced by the back buffer's.
bool Camera::ActivateTarget()
{
    GfxDevice& device = GetGfxDevice();
    if (m_CurrentTargetTexture != nullptr)
        RenderTexture::SetActive(m_CurrentTargetTexture);
    else
    {
        RenderSurfaceHandle color = m_TargetColorSurfaces[0] != nullptr ? m_TargetColorSurfaces[0] : device.GetBackBufferColorSurface();
        RenderSurfaceHandle depth = m_TargetDepthSurface != nullptr ? m_TargetDepthSurface : device.GetBackBufferDepthSurface();
        // Surfaces without a texture behind them cannot be bound through the texture call below,
        // so the default target is used.
        if (color == device.GetBackBufferColorSurface() || m_TargetColorTextures[0] == nullptr)
            RenderTexture::SetActive(nullptr);
        else
        {
            // Recorded so that later steps asking for the current target find the first colour
            // texture. The local array needs m_TargetColorCount to be at most kMaxColorSurfaces.
            m_CurrentTargetTexture = m_TargetColorTextures[0];
            RenderSurfaceHandle colors[kMaxColorSurfaces];
            for (int i = 0; i < m_TargetColorCount; ++i)
                colors[i] = m_TargetColorSurfaces[i];
            RenderTexture::SetActiveSurfaces(m_TargetColorCount, colors, depth, m_TargetColorTextures, 0, -1, 0);
        }
    }
    const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    return active == nullptr || active->backBuffer;
}

// Chooses the render's target and sets the matrices and shader values for the given view. Binding
// the target and preparing the filters depend on the flags, while matrices and shader values are
// set on every call. StandaloneRender relies on this to put the previous camera back.
void Camera::SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t flags)
{
    const bool hdr = IsHDREnabled();
    m_HDRUsedThisRender = hdr;
    // Both keywords are written on or off each time, because the context is shared and may still
    // carry the choice of the last camera.
    SetKeyword(context.keywords, s_HDRKeyword, hdr);
    SetKeyword(context.keywords, s_GammaKeyword, !LinearColorSpace());

    const bool needsTarget = NeedsIntermediateTarget();
    ImageFilters& filters = m_RenderLoop->imageFilters;
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(needsTarget, hdr, 1);
    m_CurrentTargetTexture = nullptr;
    // A camera that draws directly keeps a null current target, which ActivateTarget turns into
    // the camera's surfaces or the back buffer.
    if (!RendersDirectlyToBackBuffer(needsTarget))
    {
        RenderTexture* target = nullptr;
        if ((flags & kRenderFlagOpaqueFilterTarget) == 0)
        {
            target = filters.GetCameraTarget();
            // Clear flags 3 and 4 draw over what the target already holds:
            // the filters' texture starts as a copy of it.
            const bool keepsContents = GetClearFlags() == kDepthOnly || GetClearFlags() == kDontClear;
            if (target != nullptr && GetTargetTexture() != nullptr && (flags & kRenderFlagDontBlitTarget) == 0 &&
                keepsContents)
                Graphics::Blit(GetTargetTexture(), target);
        }
        else
            target = filters.GetAfterOpaqueTarget();
        // The filters may have no texture to offer. The camera's own target then takes the image,
        // and null here still means the screen.
        m_CurrentTargetTexture = target != nullptr ? target : GetTargetTexture();
    }

    GfxDevice& device = GetGfxDevice();
    if ((flags & kRenderFlagSetupTarget) != 0)
    {
        // Creation comes before binding, so that ActivateTarget binds a texture that exists on the
        // device.
        if (m_CurrentTargetTexture != nullptr)
            RenderTexture::EnsureCreated(m_CurrentTargetTexture);
        const bool backBuffer = ActivateTarget();
        // On the back buffer the camera's rectangle is placed within the screen. A texture gets
        // GetRenderRectangle(), the same rectangle Clear uses for its scissor.
        device.SetViewport(RectfToRectInt(backBuffer ? GetScreenViewportRect() : GetRenderRectangle()));
    }
    // These come from params and not from the camera, which lets each stereo eye draw with its own
    // view.
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    SetCameraShaderProps(context, params);
    // Without loaded quality settings the camera-position facing of billboards is off.
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    SetBillboardShaderProps(context.keywords, device.GetBuiltinParamValues(),
        quality != nullptr && quality->GetBillboardsFaceCameraPosition(), params.worldToCamera, params.position);
}

void Camera::SetupRenderFromCamera(ShaderPassContext& context, uint32_t flags)
{
    CameraRenderingParams params;
    GetRenderingParams(params);
    SetupRender(context, params, flags);
}

// Writes the built-in values shaders read about the view. Matrices and position come from params,
// but near, far, size and aspect come from the camera. Call it again whenever the view changes, as
// RenderDepthNormalsTexture does for its own pass.
void Camera::SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params)
{
    GfxDevice& device = GetGfxDevice();
    // Every render reads the clock anew, so shaders see this frame's time.
    UpdateTimeShaderParams(-1.0f);

    SetBuiltinVector(device, "_WorldSpaceCameraPos", Vector4f(params.position.x, params.position.y, params.position.z, 0.0f));
    // The view matrix looks along negative Z, and shaders get it with Z turned round. A point 5
    // units in front has view z = -5 and becomes 5 here. The inverse is taken after the flip so
    // the two matrices stay a matching pair.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const Matrix4x4f worldToCamera = flipZ * params.worldToCamera;
    SetBuiltinMatrix(device, "_WorldToCamera", worldToCamera);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertFull(worldToCamera, cameraToWorld);
    SetBuiltinMatrix(device, "_CameraToWorld", cameraToWorld);
    // Without its translation the matrix turns directions and ignores the camera's place.
    Matrix4x4f rotation = worldToCamera;
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    context.properties.SetMatrix(FastPropertyName::IDFromName("_Reflection"), rotation * flipY);

    SetClippingPlaneShaderProps(device);

    const float n = GetNear(), f = GetFar();
    const float invFar = f != 0.0f ? 1.0f / f : 1.0f;
    // The first component is the sign of the device's projection flip at this moment, and the last
    // is 1 / far, or 1 for a far of 0.
    SetBuiltinVector(device, "_ProjectionParams",
        Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, invFar));
    const Rectf pixels = GetScreenViewportRect();
    const float w = pixels.width, h = pixels.height;
    // The last two hold one plus the size of a pixel: a width of 1920 gives about 1.00052.
    SetBuiltinVector(device, "_ScreenParams", Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    const float ratio = n != 0.0f ? f / n : 1.0f;
    // These turn a depth d into distance: 1 / (x * d + y) is a fraction of far, 1 / (z * d + w) is
    // in world units. With near 0.3 and far 1000 the ratio is about 3333.33, so z is about -3.3323
    // and w about 3.3333: d = 0 gives 0.3 and d = 1 gives 1000.
    SetBuiltinVector(device, "_ZBufferParams", Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / f, ratio / f));
    const Matrix4x4f& projection = params.projection;
    // The matrix itself is tested, not the camera's setting, so a custom projection is recognised
    // too. An orthographic one ends in the row (0, 0, 0, 1), a perspective one does not.
    const bool orthographic = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
        projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    // An orthographic size of 5 at aspect 1.6 gives 8 and 5, half the view's width and height.
    // They are filled in for perspective cameras as well, so shaders have to check the last value.
    SetBuiltinVector(device, "kemra_OrthoParams",
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f));
    SetBuiltinMatrix(device, "kemra_CameraProjection", projection);
    Matrix4x4f inverseProjection;
    Matrix4x4f::InvertFull(projection, inverseProjection);
    SetBuiltinMatrix(device, "kemra_CameraInvProjection", inverseProjection);
}

// Runs the render loop, or the caller's function in its place, then the post-render listeners.
// Render applies its image filters after this returns, so those listeners see the unfiltered
// picture. False means the viewport was empty and no listener was called.
bool Camera::DoRender(CullResults& results, CustomRenderFunction custom, uint32_t flags)
{
    if (!IsViewportRenderable())
        return false;
    if (custom == nullptr)
        DoRenderLoop(*m_RenderLoop, results.renderingPath, results, m_ShadowMapCache, false);
    else
        custom(*this, *m_RenderLoop, results);
    if ((flags & kRenderFlagReplacement) == 0)
    {
        SendCameraMessage(*this, kPostRender);
        FireScriptCallback(*this, kCameraFireOnPostRender);
    }
    if (GetCameraHooks().giRealtimeCameraUpdate != nullptr)
        GetCameraHooks().giRealtimeCameraUpdate();
    // Every render ends with the mode off. A caller that needs flipped faces for several renders
    // sets it before each one.
    GetGfxDevice().SetUserBackfaceMode(false);
    // Waits until the loop has drawn, so no subshader selection is processed here while nodes are
    // still being rendered.
    Shader::ProcessPendingSubShaderSelection();
    return true;
}

// ---------------------------------------------------------------- clearing

uint32_t Camera::ClearMaskOfFlags(int clearFlags)
{
    // Bit 0 is the colour, the bits of 6 are depth and stencil. An unknown value clears
    // everything, like a solid colour.
    switch (clearFlags)
    {
    case kSkybox:
    case kSolidColor:
        return 7;
    case kDepthOnly:
        return 6;
    case kDontClear:
        return 0;
    default:
        return 7;
    }
}

ColorRGBAf Camera::GammaToLinearClearColor(const ColorRGBAf& color)
{
    return GammaToLinearSpace(color);
}

// Clears what the camera's flags ask for, or just the colour part of it. With colorOnly a solid
// colour camera goes from 7 to 1, while a depth-only camera goes from 6 to 0 and clears nothing.
void Camera::Clear(bool colorOnly)
{
    uint32_t mask = ClearMaskOfFlags(GetClearFlags());
    if (colorOnly)
        mask &= 1u;
    if (mask == 0)
        return;
    // The background colour is stored in gamma space, so it is converted when the project renders
    // in linear space.
    const ColorRGBAf color = LinearColorSpace() ? GammaToLinearClearColor(m_BackGroundColor) : m_BackGroundColor;
    ClearWithScissor(mask, GetRenderRectangle(), color);
}

void Camera::ClearWithScissor(uint32_t clearMask, const Rectf& rect, const ColorRGBAf& color)
{
    // The device keeps no clear-time statistic yet, so the clear is not timed.
    GfxDevice& device = GetGfxDevice();
    // The scissor limits the clear to this camera's rectangle. Without it the clear would also
    // wipe the parts of the target that other cameras have drawn.
    device.SetScissorRect(RectfToRectInt(rect));
    GraphicsHelper::Clear(clearMask, color, 1.0f, 0, GetShaderPassContext());
    // The scissor is switched off, not put back to an earlier rectangle. Left on, it would cut off
    // later draws.
    device.DisableScissor();
}

void Camera::RenderSkybox()
{
    // The skybox draw belongs to the lighting module, between camera events
    // 14 and 15; without it a skybox camera shows its clear colour.
    if (GetCameraLightingHooks().renderSkybox != nullptr)
        GetCameraLightingHooks().renderSkybox(*this);
}

// ---------------------------------------------------------------- depth textures

void Camera::RenderDepthTextures(CullResults& results, ShaderPassContext& context)
{
    // Switched off before any return, since the shared context may still have it on from the
    // camera before.
    SetKeyword(context.keywords, SoftParticlesKeyword(), false);
    const int path = results.renderingPath;
    const bool deferred = path == kCullingPathDeferredLighting || path == kCullingPathDeferredShading;
    // In this local copy of the mode, bit 0 asks for the depth texture and bit 1 for depth with
    // normals. The deferred paths drop the second: a mode of 3 becomes 1.
    int mode = m_DepthTextureMode;
    if (deferred)
        mode &= ~2;
    // Screen-space shadows collect a directional light's map at each
    // pixel's depth.
    const bool directionalShadows = results.hasShadowCullData && results.visibleLights.directionalShadows;
    const GraphicsSettings* graphics = GetGraphicsSettingsIfLoaded();
    // This draws the depth texture even when nobody asked for it: a mode of 0 becomes 1.
    if (directionalShadows && graphics != nullptr && graphics->GetPlatformShaderSettings().useScreenSpaceShadows)
        mode |= 1;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (mode == 0 || !caps.hasRenderToTexture || !IsViewportRenderable())
        return;
    if ((mode & 1) != 0 && !m_Orthographic)
        SetKeyword(context.keywords, SoftParticlesKeyword(), true);
    bool rendered = false;
    if ((mode & 1) != 0)
    {
        RenderDepthTexture(results, context);
        rendered = true;
    }
    if ((mode & 2) != 0)
    {
        RenderDepthNormalsTexture(results, context);
        rendered = true;
    }
    // The passes leave their own texture bound, so on OpenGL the current target is bound again.
    if (rendered && IsGfxRendererOpenGL(GetGfxDevice().GetRenderer()))
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

// Draws the visible nodes' depth into a pooled texture the size of the camera's viewport and
// publishes it to shaders. The texture is on loan until CleanupAfterRendering.
void Camera::RenderDepthTexture(CullResults& results, ShaderPassContext& context)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (pool != nullptr && m_DepthTexture != nullptr)
        pool->Release(m_DepthTexture);
    // Dropped right after the release, so that a failure below cannot leave a pointer to a texture
    // the pool may hand out again.
    m_DepthTexture = nullptr;
    const RectInt size = GetScreenViewportRectInt();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTexture(size.width, size.height, RenderTexture::DepthFormatFromBits(24), kRTFormatDepth, 0, 1, 1)
                        : nullptr;
    if (texture == nullptr)
    {
        // The pool answers null when it cannot make one: the frame goes on
        // without the texture, its shader values left unset.
        if (!m_DepthTextureWarned)
        {
            // Shared with the depth-normals pass: after a warning from either one, this camera
            // stays quiet about both.
            m_DepthTextureWarned = true;
            LogStringOnce("Camera depth texture could not be created; rendering continues without it",
                kLogModeWarning, GetInstanceID());
        }
        return;
    }
    m_DepthTexture = texture;
    texture->SetName("Camera DepthTexture");
    GfxDevice& device = GetGfxDevice();
    BeginTexturePass(*texture, size);
    // White stands for depth 1, the far plane, so pixels no object covers read as farthest away.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    device.Clear(7, white.GetPtr(), 1.0f, 0);
    // The command buffers run inside the pass, with the depth texture bound and already cleared,
    // so what they draw ends up in it.
    ExecuteCommandBuffersForEvent(*m_CommandBuffers, kCameraEventBeforeDepthTexture, context);
    RenderSceneDepthPass(results.visibleNodes, ReplacementShaderRef(), &context.properties,
        results.hasShadowCullData && results.visibleLights.directionalShadows);
    ExecuteCommandBuffersForEvent(*m_CommandBuffers, kCameraEventAfterDepthTexture, context);
    GetGfxDevice().SetUserBackfaceMode(false);
    context.properties.SetTexture(FastPropertyName::IDFromName("_CameraDepthTexture"), texture);
    context.properties.SetTexture(FastPropertyName::IDFromName("_LastCameraDepthTexture"), texture);
}

// Binds a depth pass's texture and sets viewport and matrices for it. The viewport starts at 0, 0
// because the texture is as large as the camera's rectangle: a camera on the right half of 1920 x
// 1080 draws into all of a 960 x 1080 texture. The returned values let the caller set matching
// shader properties.
CameraRenderingParams Camera::BeginTexturePass(RenderTexture& texture, const RectInt& size)
{
    RenderTexture::SetActive(&texture);
    GfxDevice& device = GetGfxDevice();
    // The camera's own view of the whole texture: the device still holds
    // whatever drew last.
    device.SetViewport(RectInt(0, 0, size.width, size.height));
    CameraRenderingParams params;
    GetRenderingParams(params);
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    return params;
}

// Works like the depth pass, but draws the nodes with a built-in replacement shader that writes
// depth and normals as colour. It needs both the shader and a pooled texture, and does without the
// pass if either is missing.
void Camera::RenderDepthNormalsTexture(CullResults& results, ShaderPassContext& context)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (pool != nullptr && m_DepthNormalsTexture != nullptr)
        pool->Release(m_DepthNormalsTexture);
    m_DepthNormalsTexture = nullptr;
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, "Camera-DepthNormalTexture.shader") : nullptr;
    // The class is checked before the cast, so a resource of another kind counts as no shader.
    Shader* shader = found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
    const RectInt size = GetScreenViewportRectInt();
    RenderTexture* texture = pool != nullptr && shader != nullptr
        ? pool->GetTexture(size.width, size.height, RenderTexture::DepthFormatFromBits(24), kRTFormatARGB32, 0, 1, 1)
        : nullptr;
    if (texture == nullptr)
    {
        // Without the shader or a texture the frame goes on without it, as
        // it does without the depth texture.
        if (!m_DepthTextureWarned)
        {
            m_DepthTextureWarned = true;
            LogStringOnce("Camera depth-normals texture could not be created; rendering continues without it",
                kLogModeWarning, GetInstanceID());
        }
        return;
    }
    m_DepthNormalsTexture = texture;
    texture->SetName("Camera DepthNormalsTexture");
    GfxDevice& device = GetGfxDevice();
    const CameraRenderingParams params = BeginTexturePass(*texture, size);
    // The pass reads this camera's far plane ("_ProjectionParams"), which the
    // render sets up only after the depth textures.
    SetCameraShaderProps(context, params);
    // Cleared to the far plane facing the camera: normal (0, 0, 1) encodes
    // as (0.5, 0.5), depth 1 as (1, 1).
    const ColorRGBAf far(0.5f, 0.5f, 1.0f, 1.0f);
    device.Clear(7, far.GetPtr(), 1.0f, 0);
    ExecuteCommandBuffersForEvent(*m_CommandBuffers, kCameraEventBeforeDepthNormalsTexture, context);
    // The "RenderType" tag decides which of the replacement's subshaders draws a node.
    RenderSceneShaderReplacement(results.visibleNodes, shader, "RenderType", &context.properties);
    ExecuteCommandBuffersForEvent(*m_CommandBuffers, kCameraEventAfterDepthNormalsTexture, context);
    context.properties.SetTexture(FastPropertyName::IDFromName("_CameraDepthNormalsTexture"), texture);
}

// ---------------------------------------------------------------- outside the render manager

void Camera::StandaloneRender(uint32_t flags, Shader* replacement, const std::string& replacementTag)
{
    // Renders this camera at once, outside the render manager's turn, then puts the device and the
    // previous camera back unless the flags say otherwise. It may be called in the middle of
    // another camera's frame, hence the full set of saved state.
    UpdateRenderersBeforeCulling();
    GlobalCallbacks::Get().cameraStandaloneRender.Invoke(*this);
    RenderManager& manager = GetRenderManager();
    const bool restoreState = (flags & kRenderFlagDontRestoreState) == 0;
    // Kept as an ID and looked up again afterwards: a camera destroyed by a listener during this
    // render is then found as null.
    const int32_t savedCamera = manager.GetCurrentCameraID();
    RenderTexture* savedTarget = RenderTexture::GetActive();
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const bool savedSRGB = device.GetSRGBWrite();
    auto restore = [&]() {
        if (!restoreState)
            return;
        Camera* camera = FindByInstanceID(savedCamera);
        manager.SetCurrentCamera(camera);
        // This rewrites the matrices and shader values for the previous camera, so the exact saved
        // device state has to be set after it, not before.
        if (camera != nullptr)
            camera->SetupRenderFromCamera(GetShaderPassContext(), 0);
        RenderTexture::SetActive(savedTarget);
        device.SetSRGBWrite(savedSRGB);
        device.SetViewport(savedViewport);
        device.SetProjectionMatrix(savedProjection);
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
    };

    manager.SetCurrentCamera(this);
    ResetAspectIfAutomatic();
    CullResults results;
    CullForStandaloneRender(replacement, replacementTag, results);
    const bool beganFrame = BeginFrameIfNoneOpen(device);
    if (beganFrame && !device.IsValidState())
    {
        // The state is put back and the results' jobs end here too: an
        // early exit must not leave this camera current.
        results.WaitForJobs();
        device.EndFrame();
        restore();
        return;
    }
    // The replacement flag follows the caller's shader. A replacement set on the camera itself
    // does not silence the listeners.
    Render(results, GetShaderPassContext(), nullptr,
        (replacement != nullptr ? (kRenderFlagStandalone | kRenderFlagReplacement) : kRenderFlagStandalone) | flags);
    // The state goes back while the frame is still open.
    restore();
    // Render can return early without waiting, and the results live on this stack, so their jobs
    // must end here in any case.
    results.WaitForJobs();
    if (beganFrame)
        device.EndFrame();
}

// Draws the chosen faces one after another into a flat temporary texture and copies each into the
// cube. Bit n of the mask selects face n, so a mask of 5 draws +X and +Y. The camera's own fields
// are borrowed for this and put back at the end. A mask without any of the six bits draws nothing
// and still answers true.
bool Camera::RenderToCubemap(Texture* target, int faceMask)
{
    constexpr int kCubeDimension = 4;
    RenderTexture* renderTarget = nullptr;
    if (target != nullptr && target->GetClassID() == Cubemap::kClassID)
    {
        // The cubemap class keeps no pixels in this build, so none is readable.
        LogString("Unable to render to cubemap, make sure it's marked as'Readable'", 0, __FILE__, __LINE__,
            kLogModeError, GetInstanceID());
        return false;
    }
    if (target != nullptr && target->GetClassID() == RenderTexture::kClassID)
    {
        renderTarget = static_cast<RenderTexture*>(target);
        if (renderTarget->GetDimension() != kCubeDimension)
        {
            LogString("Render texture must be a cubemap", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    if (renderTarget == nullptr)
    {
        LogString("A valid Cubemap texture or render texture must be provided", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || !caps.hasRenderToCubemap)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame begun here ends here, whichever way the render ends; a
    // caller's frame stays open.
    const bool beganFrame = BeginFrameIfNoneOpen(device);
    if (beganFrame && !device.IsValidState())
    {
        device.EndFrame();
        return false;
    }
    auto endFrame = [&]() {
        if (beganFrame)
            device.EndFrame();
    };
    UpdateRenderersBeforeCulling();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    const int size = renderTarget->GetWidth();
    // The temporary takes the cube's colour format and antialiasing, and its size is one face,
    // which is square.
    RenderTexture* temporary = pool != nullptr
        ? pool->GetTexture(size, size, RenderTexture::DepthFormatFromBits(24), renderTarget->GetColorFormat(), 0, 1,
              renderTarget->GetAntiAliasing())
        : nullptr;
    if (temporary == nullptr)
    {
        LogString("Error while rendering to cubemap - failed to get temporary render texture", 0, __FILE__, __LINE__,
            kLogModeError, GetInstanceID());
        endFrame();
        return false;
    }

    RenderManager& manager = GetRenderManager();
    const int32_t savedCamera = manager.GetCurrentCameraID();
    RenderTexture* savedActive = RenderTexture::GetActive();
    manager.SetCurrentCamera(this);
    // From here to the restore below there must be no early return, or the camera would keep the
    // cube's settings.
    const PPtr<RenderTexture> savedTarget = m_TargetTexture;
    const float savedFov = m_FieldOfView, savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect, savedImplicitFov = m_ImplicitFieldOfView;
    const int32_t savedPath = m_RenderingPath;
    m_TargetTexture = temporary;
    // Ninety degrees at aspect 1 covers exactly one face, so the six pictures meet at the edges.
    // The implicit flags go off so that automatic values do not replace these two.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    m_ImplicitFieldOfView = false;
    // The faces are drawn with the forward path when the camera would use a deferred one.
    if (CalculateRenderingPath() == kCullingPathDeferredLighting || CalculateRenderingPath() == kCullingPathDeferredShading)
        m_RenderingPath = kCullingPathForward;
    // The fields were assigned directly, so the cached projection has to be marked for rebuilding.
    MarkProjectionDirty();
    // View rotations in the order +X, -X, +Y, -Y, +Z, -Z. The third row is the negated viewing
    // direction: for face 0 the point (5, 0, 0) gets view z = -5, which is in front of the camera.
    static const float kFaceAxes[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    const Vector3f position = GetPosition();
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        // The face matrices flip the picture upright for the cube, which turns
        // the winding; every render ends by clearing the mode, so each face
        // sets it again.
        device.SetUserBackfaceMode(true);
        RenderTexture::SetActive(temporary);
        Matrix4x4f view = Matrix4x4f::Identity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                view.Get(row, column) = kFaceAxes[face][row][column];
        Matrix4x4f translate = Matrix4x4f::Identity();
        translate.SetTranslate(-position);
        // The world is first moved so that the camera sits at the origin, then turned towards the
        // face.
        SetWorldToCameraMatrix(view * translate);
        // Each face sees another part of the scene and therefore needs a cull of its own.
        CullResults results;
        CullForStandaloneRender(nullptr, std::string(), results);
        // The setup flag makes SetupRender bind the temporary and set its viewport.
        Render(results, GetShaderPassContext(), nullptr, kRenderFlagStandalone | kRenderFlagSetupTarget);
        results.WaitForJobs();
        // The temporary holds the face; the copy material puts it into the cube.
        if (Material* copy = GetBlitCopyMaterial())
            Graphics::BlitWithMaterial(temporary, renderTarget, *copy, 0, true, face, Vector2f(1.0f, 1.0f),
                Vector2f(0.0f, 0.0f));
    }
    ResetWorldToCameraMatrix();
    m_TargetTexture = savedTarget;
    m_FieldOfView = savedFov;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    m_ImplicitFieldOfView = savedImplicitFov;
    m_RenderingPath = savedPath;
    MarkProjectionDirty();
    manager.SetCurrentCamera(FindByInstanceID(savedCamera));
    RenderTexture::SetActive(savedActive);
    device.SetUserBackfaceMode(false);
    // Released after the earlier target is active again and the camera no longer points at it.
    pool->Release(temporary);
    endFrame();
    return true;
}

// Draws the camera once per eye through the stereo device. Culling for all eyes is finished before
// the first one draws, and the camera's matrices and viewport are put back at the end.
void Camera::StereoRender(uint32_t flags)
{
    IVRDevice* device = GetCameraHooks().vrDevice != nullptr ? GetCameraHooks().vrDevice() : nullptr;
    if (device == nullptr || !device->IsActive())
    {
        // The device went away since the render manager asked: one eye.
        CullResults results;
        CullWrapper(results);
        Render(results, GetShaderPassContext(), nullptr, flags);
        return;
    }
    m_IsStereoRendering = true;
    MatrixState savedMatrices;
    SaveMatrixState(savedMatrices);
    const Rectf savedViewport = m_NormalizedViewPortRect;

    device->BeginCameraFrame(*this);
    // Target eye 0 gives the empty range 1..0: no eye is culled or drawn.
    const int firstEye = m_StereoMirrorMode ? 0 : (m_TargetEye & 1) != 0 ? 0 : 1;
    const int lastEye = m_StereoMirrorMode ? 0 : (m_TargetEye & 2) != 0 ? 1 : 0;
    // One cull serves both eyes when neither has custom matrices, using a view the device supplies
    // for culling. Otherwise each eye is culled with its own matrices.
    const bool cullOnce =
        (GetStereoEnabled() && HasImplicitStereoMatrices() && m_TargetEye == 3) || m_StereoMirrorMode;
    CullResults results[2];
    if (cullOnce)
    {
        Matrix4x4f view, projection;
        device->GetCullingMatrices(*this, view, projection);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        CullWrapper(results[0]);
    }
    else
    {
        m_IsStereoRendering = false;
        for (int eye = firstEye; eye <= lastEye; ++eye)
        {
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            CullWrapper(results[eye]);
        }
    }

    for (int eye = firstEye; eye <= lastEye; ++eye)
    {
        device->SelectEye(eye);
        CameraRenderingParams params;
        SetStereoRenderingParams(params, eye);
        // With a single cull both eyes draw from the same results. The intermediate renderers stay
        // until the last eye is done.
        Render(cullOnce ? results[0] : results[eye], GetShaderPassContext(), &params,
            eye != lastEye ? (flags | kRenderFlagKeepIntermediates) : flags);
        device->FinishEye(*this, eye);
        // The next eye starts again from the camera's own rectangle and aspect.
        SetNormalizedViewportRect(savedViewport);
        ResetAspectIfAutomatic();
    }

    device->SelectEye(0);
    SetActiveTarget(nullptr);
    device->FinishCameraFrame(*this);
    m_CurrentTargetTexture = GetTargetTexture();
    ActivateTarget();
    // CleanupAfterRendering leaves the shadow maps alone while stereo is enabled, so that one
    // eye's maps outlast its render. They are released here, after the last eye.
    m_ShadowMapCache->ReleaseAll();

    SetNormalizedViewportRect(savedViewport);
    ResetAspectIfAutomatic();
    RestoreMatrixState(savedMatrices);
    m_IsStereoRendering = false;
    // The results live on this stack, and an eye whose Render returned early has not waited for
    // its jobs.
    for (CullResults& eyeResults : results)
        eyeResults.WaitForJobs();
}

// Gives back what one render borrowed: command buffer temporaries, the loop's builtin textures and
// the depth textures. The pointers are cleared even without a pool, so the next render does not
// release them a second time.
void Camera::CleanupAfterRendering(CullResults* results)
{
    (void)results;
    ReleaseCommandBufferTemporaries(*m_CommandBuffers);
    RenderLoop::ReleaseBuiltinTextures(*m_RenderLoop);
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
    {
        if (m_DepthTexture != nullptr)
            pool->Release(m_DepthTexture);
        if (m_DepthNormalsTexture != nullptr)
            pool->Release(m_DepthNormalsTexture);
    }
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    if (!GetStereoEnabled())
        m_ShadowMapCache->ReleaseAll();
}

// The lens flares need an enabled flare layer and the hook. The render-object callbacks run either
// way.
void Camera::RenderFlares()
{
    if (HasEnabledComponent(*this, kFlareLayerClassID) && GetCameraLightingHooks().renderFlares != nullptr)
        GetCameraLightingHooks().renderFlares();
    GetRenderManager().InvokeOnRenderObjectCallbacks();
}

// The check also covers a camera without a game object, which GetGameObject() below relies on.
void Camera::RenderGUILayer()
{
    if (!HasEnabledComponent(*this, kGUILayerClassID))
        return;
    if (GUILayer* layer = GetGameObject().QueryComponent<GUILayer>())
        layer->Render();
}

// Kind 2 is the camera's current target and changes during a render. Other kinds belong to the
// render loop and are released with the clean-up.
RenderTexture* Camera::GetBuiltinRenderTexture(int kind) const
{
    if (kind == 2)
        return m_CurrentTargetTexture;
    return RenderLoop::GetBuiltinTexture(*m_RenderLoop, kind);
}

void Camera::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}
