#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Shader;
struct CameraShadowMapCache;
struct CullResults;
struct SceneCullingParameters;
struct CullingLODData;
struct ShaderPassContext;

// Which script camera callback a render step raises.
enum CameraScriptCallback
{
    kCameraFireOnPreCull = 0,
    kCameraFireOnPreRender = 1,
    kCameraFireOnPostRender = 2
};

// What one cull is told: the replacement shader and tag, and the flags
// (1 cull a disabled camera, 2 occlusion culling, 4 cull shadow casters).
struct CameraCullingArgs
{
    enum
    {
        kCullDisabled = 1,
        kCullOcclusion = 2,
        kCullShadowCasters = 4
    };
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
    uint32_t cullFlags = 0;
    uint32_t extra[2] = {0, 0};
};

// The matrices and position a render uses.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// The component that views the scene: its stored viewing settings, the view
// and projection matrices derived from them (recomputed only when read after a
// change), the pixel rectangle of its target, conversions between world,
// viewport and screen points, and the per-camera objects rendering needs.
// Enabled cameras are listed by the render manager, which keeps them ordered
// by depth.
// Owns its render loop record, shadow-map cache, command-buffer event lists
// and intermediate renderers; borrows its target texture and surfaces.
// Thread safety: main thread only.
class Camera : public Behaviour
{
public:
    static constexpr int kClassID = 20;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "Camera"; }

    enum ClearMode
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4
    };
    static constexpr int kMaxColorSurfaces = 8;

    // Render flags of Render and SetupRender.
    enum RenderFlag : uint32_t
    {
        kRenderFlagStandalone = 0x01,
        kRenderFlagSetupTarget = 0x02,
        kRenderFlagPrepareImageFilters = 0x04,
        kRenderFlagDontRestoreState = 0x08,
        kRenderFlagOpaqueFilterTarget = 0x10,
        kRenderFlagReplacement = 0x20,
        kRenderFlagKeepIntermediates = 0x40,
        kRenderFlagDontBlitTarget = 0x80
    };
    typedef void (*CustomRenderFunction)(Camera& camera, RenderLoop& loop, CullResults& results);

    explicit Camera(MemoryLabel label);
    ~Camera() override;
    int GetClassID() const override { return kClassID; }

    // Registers the transform-changed handler, the old name of the
    // orthographic flag and the camera's shader keywords.
    static void InitializeClass();
    static void CleanupClass();
    // The live camera with instance ID `id`; null for 0, a destroyed object
    // or an object of another class.
    static Camera* FindByInstanceID(int32_t id);
    static int GetHDRKeyword() { return s_HDRKeyword; }
    static int GetGammaKeyword() { return s_GammaKeyword; }

    // Stored form: the behaviour's fields, then the nineteen camera fields
    // (aligned after the orthographic and occlusion-culling flags).
    DECLARE_OBJECT_SERIALIZE()

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // Settings. Those that change the projection mark it and the world-to-clip
    // matrix dirty.
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float degrees);
    float GetNear() const;
    void SetNear(float distance);
    float GetFar() const;
    void SetFar(float distance);
    float GetNearField() const { return m_NearClip; }
    float GetFarField() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    void ResetAspectIfAutomatic();
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetClearFlags() const { return (int)m_ClearFlags; }
    void SetClearFlags(int flags) { m_ClearFlags = (uint32_t)flags; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = display; }
    int GetTargetEye() const { return m_TargetEye; }
    // Bit 0 the left eye, bit 1 the right.
    void SetTargetEye(int eyes) { m_TargetEye = eyes; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool culling) { m_OcclusionCulling = culling; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    // 0 for a layer means the far plane.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    bool GetClearStencilAfterLighting() const { return m_ClearStencilAfterLighting != 0; }
    // Nothing stored sets it; engine code and tests may.
    void SetClearStencilAfterLighting(bool clear) { m_ClearStencilAfterLighting = clear ? 1 : 0; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    Shader* GetReplacementShader() const;
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool IsCulling() const { return m_IsCulling; }
    bool IsStereoRendering() const { return m_IsStereoRendering; }
    bool GetHDRUsedThisRender() const { return m_HDRUsedThisRender; }
    int GetUseHeadMountedDisplayValues() const { return m_UseHeadMountedDisplayValues; }
    bool HasImplicitStereoMatrices() const { return m_ImplicitStereoView && m_ImplicitStereoProjection; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    // The quality level's shadow distance (none without levels), limited to the far plane.
    float GetShadowDistance() const;

    // The rendering path this camera renders with: 0 vertex lit, 1 forward,
    // 2 legacy deferred lighting, 3 deferred shading. A deferred path falls
    // back to forward where it cannot run.
    int CalculateRenderingPath() const;
    bool IsHDREnabled() const;
    bool IsViewportRenderable() const;
    // False when the camera has a target texture outside a stereo render;
    // else true when a stereo device is active and the camera targets an
    // eye (the headless screen never outputs stereo by itself).
    bool GetStereoEnabled() const;

    // Matrices (column-major), recomputed when read after a change.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetWorldToClipMatrix() const;
    // The inverse of the world-to-clip matrix (kept until that changes).
    const Matrix4x4f& GetClipToWorldMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    void GetProjectionWithNear(float nearPlane, Matrix4x4f& out) const;
    void GetProjectionWithNearFar(float nearPlane, float farPlane, float fov, float aspect, Matrix4x4f& out) const;
    // The eye's stored matrix, first refreshed from an active stereo device
    // while the matching implicit flag is set.
    Matrix4x4f GetStereoViewMatrix(int eye) const;
    Matrix4x4f GetStereoProjectionMatrix(int eye) const;
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    // The eye's view, projection and position for a render.
    void SetStereoRenderingParams(CameraRenderingParams& params, int eye) const;
    // Marks the matrices that follow the transform dirty.
    void OnTransformChanged();

    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f baseProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitBaseProjection;
    };
    void SaveMatrixState(MatrixState& state) const;
    void RestoreMatrixState(const MatrixState& state);

    // Pixel rectangles and targets.
    Rectf GetScreenViewportRect() const;
    RectInt GetScreenViewportRectInt() const;
    Rectf GetRenderRectangle() const;
    Vector3f GetPosition() const;
    RenderTexture* GetTargetTexture() const;
    int32_t GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    void SetTargetTexture(RenderTexture* texture);
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    // Counts outside 1..8 are refused with a logged error and change nothing.
    // `textures` may be null. Borrows the surfaces and textures.
    void SetTargetBuffers(RenderTexture* texture, int colorCount, const RenderSurfaceHandle* colors,
        RenderSurfaceHandle depth, RenderTexture* const* textures);
    // The texture's surfaces, or the device's back buffer for null.
    void SetActiveTarget(RenderTexture* texture);
    int GetTargetColorSurfaceCount() const { return m_TargetColorCount; }
    RenderSurfaceHandle GetTargetColorSurface(int index) const { return m_TargetColorSurfaces[index]; }
    RenderSurfaceHandle GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    RenderTexture* GetTargetColorTexture(int index) const { return m_TargetColorTextures[index]; }
    // A released target makes the camera fall back to the back buffer.
    void OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture);

    // Conversions. Screen points are pixels of the target from its bottom
    // left; z is the distance in front of the camera.
    Vector3f WorldToScreenPoint(const Vector3f& world, bool* projected = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen) const;
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport) const;
    // The world distance between the pixel viewport's left and right edges
    // at the near-clip distance.
    float GetViewportWorldWidthAtNear() const;
    Vector3f ViewportToScreenPoint(const Vector3f& viewport) const;
    Ray ScreenPointToRay(const Vector3f& screen) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport) const;
    float GetFrustumWidthAtFarPlane() const;

    // The render loop's image filters: filled by behaviours, run by nothing yet.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // The render sequence. Culling fills `results` (culling jobs may still
    // run: Render and the clean-up wait for them).
    void Cull(const CameraCullingArgs& args, CullResults& results);
    void CullWrapper(CullResults& results);
    void CullForStandaloneRender(Shader* replacement, const std::string& replacementTag, CullResults& results);
    void CalculateCullingParameters(SceneCullingParameters& parameters) const;
    // This cull's visible LOD levels and fades, refreshed through the LOD manager.
    CullingLODData UpdateLODData() const;
    void Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params, uint32_t flags);
    void RenderWithCullResults(CullResults& results, ShaderPassContext& context, uint32_t flags)
    {
        Render(results, context, nullptr, flags);
    }
    void GetRenderingParams(CameraRenderingParams& params) const;
    void SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t flags);
    void SetupRenderFromCamera(ShaderPassContext& context, uint32_t flags);
    void SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params);
    bool DoRender(CullResults& results, CustomRenderFunction custom, uint32_t flags);
    // Clears the render rectangle by the clear flags (only colour with `colorOnly`).
    void Clear(bool colorOnly);
    static void ClearWithScissor(uint32_t clearMask, const Rectf& rect, const ColorRGBAf& color);
    // The clear mask of clear flags (bits: 1 colour, 2 depth, 4 stencil).
    static uint32_t ClearMaskOfFlags(int clearFlags);
    // The colour converted from gamma to linear space (alpha unchanged).
    static ColorRGBAf GammaToLinearClearColor(const ColorRGBAf& color);
    void RenderSkybox();
    void RenderDepthTextures(CullResults& results, ShaderPassContext& context);
    void RenderDepthTexture(CullResults& results, ShaderPassContext& context);
    void RenderDepthNormalsTexture(CullResults& results, ShaderPassContext& context);
    // Makes `texture` the target, the viewport its whole `size` and the
    // camera's matrices the device's; answers the camera's parameters.
    CameraRenderingParams BeginTexturePass(RenderTexture& texture, const RectInt& size);
    void StandaloneRender(uint32_t flags, Shader* replacement, const std::string& replacementTag);
    // The camera's view in the six directions into the faces of `target`
    // (a readable ARGB32 or RGB24 cubemap, or a cube render texture) named by
    // the bits of `faceMask`; false, with an error, when it cannot.
    bool RenderToCubemap(Texture* target, int faceMask);
    void StereoRender(uint32_t flags);
    void CleanupAfterRendering(CullResults* results);
    void RenderFlares();
    void RenderGUILayer();
    RenderTexture* GetBuiltinRenderTexture(int kind) const;
    bool NeedsIntermediateTarget() const;
    bool RendersDirectlyToBackBuffer(bool needsIntermediateTarget) const;
    // Makes the camera's target active; true when that is a back-buffer surface.
    bool ActivateTarget();
    void ClearIntermediateRenderers();
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    RenderLoop& GetRenderLoop() const { return *m_RenderLoop; }
    CameraShadowMapCache& GetShadowMapCache() const { return *m_ShadowMapCache; }
    CommandBufferEventLists& GetCommandBuffers() const { return *m_CommandBuffers; }
    IntermediateRenderers& GetIntermediateRenderers() const { return *m_IntermediateRenderers; }

private:
    void MarkProjectionDirty();
    void ReaddToRenderManager();
    void ComputeProjection(float nearPlane, Matrix4x4f& out) const;
    bool IsPersistentTexture(RenderTexture* texture) const;

    static int s_HDRKeyword;
    static int s_GammaKeyword;

    // Stored fields, in transfer order.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    // Cached matrices, filled when read while dirty.
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_BaseProjectionMatrix;
    mutable bool m_DirtyWorldToCamera;
    mutable bool m_DirtyProjection;
    mutable bool m_DirtyWorldToClip;
    mutable bool m_DirtyBaseProjection;
    // Their inverses, made again only after the matrix they invert was: a
    // ray from the pointer through each camera every frame asks for both.
    mutable Matrix4x4f m_CameraToWorldMatrix;
    mutable Matrix4x4f m_ClipToWorldMatrix;
    mutable bool m_DirtyCameraToWorld = true;
    mutable bool m_DirtyClipToWorld = true;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitBaseProjection;
    mutable Matrix4x4f m_StereoView[2];
    mutable Matrix4x4f m_StereoProjection[2];
    bool m_ImplicitStereoView;
    bool m_ImplicitStereoProjection;

    float m_Aspect;
    bool m_ImplicitAspect;
    bool m_ImplicitFieldOfView;
    uint32_t m_EventMask;
    float m_LayerCullDistances[32];
    bool m_LayerCullSpherical;
    int m_DepthTextureMode;
    int m_OpaqueSortMode;
    int m_TransparencySortMode;
    uint8_t m_ClearStencilAfterLighting;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;

    RenderSurfaceHandle m_TargetColorSurfaces[kMaxColorSurfaces];
    RenderTexture* m_TargetColorTextures[kMaxColorSurfaces];
    int m_TargetColorCount;
    RenderSurfaceHandle m_TargetDepthSurface;
    RenderTexture* m_CurrentTargetTexture;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;

    RenderLoop* m_RenderLoop;
    CameraShadowMapCache* m_ShadowMapCache;
    CommandBufferEventLists* m_CommandBuffers;
    IntermediateRenderers* m_IntermediateRenderers;

    bool m_IsRendering;
    bool m_IsCulling;
    bool m_IsStereoRendering;
    bool m_HDRUsedThisRender;
    int m_UseHeadMountedDisplayValues;
    // One warning per camera when a depth texture cannot be had.
    bool m_DepthTextureWarned;
};

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

// The camera of the first "MainCamera"-tagged active game object whose
// camera is enabled; null when none.
Camera* FindMainCamera();
