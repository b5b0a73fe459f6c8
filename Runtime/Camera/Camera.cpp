/*
 * Implements the camera component: its settings, view and projection matrices, render target and
 * viewport, and the conversions between world, screen and viewport points. Setters and transform
 * messages mostly raise dirty flags, and const getters rebuild a cached matrix when it is next
 * asked for. An implicit matrix follows the transform or the lens settings, while one set by hand
 * stays until it is reset. The viewport size comes from the target, so a change of target also
 * renews an automatic aspect. Re-adding the camera keeps the render manager's lists in step with
 * its depth and target.
 */
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/IVRDevice.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

KEMRA_DEFINE_HOOKS(CameraHooks)

int Camera::s_HDRKeyword = -1;
// Both keywords are -1 until InitializeClass finds a keyword table, and again after CleanupClass.
int Camera::s_GammaKeyword = -1;

namespace
{
// Answers for the current camera whether or not it is rendering at the moment; on false the
// rectangle is left untouched.
bool CurrentCameraPixelRect(RectInt& rect)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    rect = camera->GetScreenViewportRectInt();
    return true;
}

// Stricter than the function above: the current camera must also be in the middle of rendering.
bool RenderingCameraViewport(RectInt& rect)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr || !camera->IsCurrentlyRendering())
        return false;
    rect = camera->GetScreenViewportRectInt();
    return true;
}

void RenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    GetRenderManager().OnRenderTextureReleased(surface, texture);
}

const RenderTextureCameraHooks kRenderTextureHooks = {&CurrentCameraPixelRect, &RenderingCameraViewport,
    &RenderTextureReleased};

constexpr float kMinPerspectiveNear = 0.01f;
constexpr float kMinFarDistance = 0.01f;
constexpr int kForwardPath = 1;
constexpr int kLegacyDeferredPath = 2;
constexpr int kDeferredShadingPath = 3;

void OnTransformChangedHandler(void* receiver, int, MessageData&)
{
    // The receiver is taken back to Object first and only then to Camera, since a void pointer
    // carries no type from which the compiler could adjust the address.
    static_cast<Camera*>(static_cast<Object*>(receiver))->OnTransformChanged();
}

// Without a hook one display is assumed, so only display 0 passes the check in AddToManager.
unsigned ConnectedDisplayCount()
{
    auto count = GetCameraHooks().displayCount;
    return count != nullptr ? count() : 1u;
}

int PlayerRenderingPath()
{
    auto path = GetCameraHooks().defaultRenderingPath;
    return path != nullptr ? path() : kForwardPath;
}

// Whether the upper-left 3 × 3 block of a projection has only its diagonal:
// then its near and far planes can be read back from it.
bool HasDiagonalBlock(const Matrix4x4f& m)
{
    // An off-centre frustum has non-zero values in rows 0 and 1 of column 2, and an oblique near
    // plane has them in row 2, so both are turned down.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return false;
    return true;
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}
}

// Every matrix starts implicit and dirty, so the identities set below are replaced on first use.
// The exception is the stereo pair, which stays identity until a VR device or a setter supplies
// matrices. A rendering path of -1 means the player's default is taken.
Camera::Camera(MemoryLabel label)
    : Behaviour(label),
      m_ClearFlags(kSkybox),
      m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f),
      m_NearClip(0.3f),
      m_FarClip(1000.0f),
      m_FieldOfView(60.0f),
      m_Orthographic(false),
      m_OrthographicSize(5.0f),
      m_Depth(0.0f),
      m_RenderingPath(-1),
      m_TargetDisplay(0),
      m_TargetEye(3),
      m_HDR(false),
      m_OcclusionCulling(true),
      m_StereoConvergence(10.0f),
      m_StereoSeparation(0.022f),
      m_StereoMirrorMode(false),
      m_DirtyWorldToCamera(true),
      m_DirtyProjection(true),
      m_DirtyWorldToClip(true),
      m_DirtyBaseProjection(true),
      m_ImplicitWorldToCamera(true),
      m_ImplicitProjection(true),
      m_ImplicitBaseProjection(true),
      m_ImplicitStereoView(true),
      m_ImplicitStereoProjection(true),
      m_Aspect(1.0f),
      m_ImplicitAspect(true),
      m_ImplicitFieldOfView(true),
      m_EventMask(0xFFFFFFFFu),
      m_LayerCullSpherical(false),
      m_DepthTextureMode(0),
      m_OpaqueSortMode(0),
      m_TransparencySortMode(0),
      m_ClearStencilAfterLighting(0),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_LastPosition(0.0f, 0.0f, 0.0f),
      m_TargetColorCount(1),
      m_TargetDepthSurface(nullptr),
      m_CurrentTargetTexture(nullptr),
      m_DepthTexture(nullptr),
      m_DepthNormalsTexture(nullptr),
      m_IsRendering(false),
      m_IsCulling(false),
      m_IsStereoRendering(false),
      m_HDRUsedThisRender(false),
      m_UseHeadMountedDisplayValues(1),
      m_DepthTextureWarned(false)
{
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_BaseProjectionMatrix.SetIdentity();
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoView[eye].SetIdentity();
        m_StereoProjection[eye].SetIdentity();
    }
    std::fill(m_LayerCullDistances, m_LayerCullDistances + 32, 0.0f);
    std::fill(m_TargetColorSurfaces, m_TargetColorSurfaces + kMaxColorSurfaces, nullptr);
    std::fill(m_TargetColorTextures, m_TargetColorTextures + kMaxColorSurfaces, nullptr);
    // The camera owns these four helpers; the destructor gives each one back through the
    // counterpart of the call that made it.
    m_RenderLoop = CreateRenderLoop(*this);
    m_ShadowMapCache = CameraShadowMapCache::Create();
    m_CommandBuffers = CreateCommandBufferEventLists();
    m_IntermediateRenderers = KEMRA_NEW(IntermediateRenderers, kMemDynamicArray)();
}

Camera::~Camera()
{
    KEMRA_DELETE(m_IntermediateRenderers, kMemDynamicArray);
    DeleteRenderLoop(m_RenderLoop);
    CameraShadowMapCache::Destroy(m_ShadowMapCache);
    DestroyCommandBufferEventLists(m_CommandBuffers);
}

// The render texture asks the camera module which camera renders now.
static void InstallRenderTextureCameraHooks(bool install)
{
    SetRenderTextureCameraHooks(install ? &kRenderTextureHooks : nullptr);
}

void Camera::InitializeClass()
{
    InstallRenderTextureCameraHooks(true);
    // Registers for transform changes; without this message a moved camera would go on using its
    // cached view matrix.
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, OnTransformChangedHandler,
        MessageIdentifier::kIntParameter);
    // Data that carry the field under the first name are read into "orthographic".
    RegisterFieldRename(GetClassStringStatic(), "is ortho graphic", "orthographic");
    InstallRendererSceneHooks(true);
    // Without a keyword table nothing is created and both stored keywords stay at -1.
    if (ShaderKeyword::TableExists())
    {
        ShaderKeyword::Create("SOFTPARTICLES_ON");
        s_HDRKeyword = ShaderKeyword::Create("KEMRA_HDR_ON");
        s_GammaKeyword = ShaderKeyword::Create("KEMRA_COLORSPACE_GAMMA");
    }
}

// Answers null for id 0, for an id with no object and for an object of another class. The class
// must match exactly, so the cast below needs no further test.
Camera* Camera::FindByInstanceID(int32_t id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->GetClassID() == kClassID ? static_cast<Camera*>(object) : nullptr;
}

void Camera::CleanupClass()
{
    InstallRenderTextureCameraHooks(false);
    s_HDRKeyword = -1;
    s_GammaKeyword = -1;
    InstallRendererSceneHooks(false);
}

IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::Reset()
{
    // These defaults repeat the constructor's, so a changed default has to be changed in both
    // places.
    Super::Reset();
    m_ClearFlags = kSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = -1;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = false;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Near is corrected before far because the limit for far is measured from it: a perspective camera
// with both at 0 ends up with near 0.01 and far 0.02. An orthographic camera may keep a near plane
// of zero or below.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, kDeferredShadingPath);
    if (!m_Orthographic && m_NearClip < kMinPerspectiveNear)
        m_NearClip = kMinPerspectiveNear;
    if (m_FarClip < m_NearClip + kMinFarDistance)
        m_FarClip = m_NearClip + kMinFarDistance;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A camera loaded into place may have a new depth: it is sorted again.
    if ((mode & 1) == 0 && IsAddedToManager())
        ReaddToRenderManager();
    // Loading writes the fields without going through the setters, so the flags that the setters
    // would raise are raised here.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    ResetAspectIfAutomatic();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    ResetAspectIfAutomatic();
    // Starting from the current position with zero velocity keeps the place where the camera was
    // last active from counting as movement.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // two displays, indices 0 and 1 pass and 2 disables the camera.
    if (m_TargetDisplay < 0 || (unsigned)m_TargetDisplay >= ConnectedDisplayCount())
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

// Gives up what the camera holds of other objects: command buffers, shadow maps, textures and its
// entry in the LOD group manager. The target stops being the active render texture first, and the
// parent's cleanup runs last.
void Camera::MainThreadCleanup()
{
    m_CommandBuffers->RemoveAllCommandBuffers();
    RenderTexture* target = GetTargetTexture();
    if (target != nullptr && RenderTexture::GetActive() == target)
        RenderTexture::SetActive(nullptr);
    m_ShadowMapCache->ReleaseAll();
    m_CurrentTargetTexture = nullptr;
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    GetLODGroupManager().RemoveCamera(GetInstanceID());
    Super::MainThreadCleanup();
}

// The manager files a camera when it is added, so a new depth or target takes effect only by
// removing the camera and adding it again.
void Camera::ReaddToRenderManager()
{
    RenderManager& manager = GetRenderManager();
    manager.RemoveCamera(this);
    manager.AddCamera(this);
}

// Settings.

void Camera::MarkProjectionDirty()
{
    // World-to-clip contains the projection, so both go stale together. While a projection set by
    // hand is in force the first flag has no effect; it is acted on after ResetProjectionMatrix.
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
}

void Camera::SetFov(float degrees)
{
    m_FieldOfView = degrees;
    m_ImplicitFieldOfView = false;
    MarkProjectionDirty();
}

void Camera::SetNear(float distance)
{
    // The distance is stored as given. IsViewportRenderable later turns down a far plane that is
    // not beyond the near one.
    m_NearClip = distance;
    MarkProjectionDirty();
}

void Camera::SetFar(float distance)
{
    m_FarClip = distance;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

// From here on the aspect no longer follows the viewport; ResetAspect makes it automatic again.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect();
    // A viewport of 1920 by 1080 gives about 1.78. An empty one gives 1, which avoids dividing by
    // zero.
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::ResetAspectIfAutomatic()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    ResetAspectIfAutomatic();
}

// An implicit projection was built from m_NearClip, so that is the answer. For one set by hand the
// near plane is row 2 plus row 3, its offset divided by the length of its normal. With near 1 and
// far 3, row 2 ends in (-2, -3) and row 3 in (-1, 0): the sum is (-3, -3), so the result is 3 / 3
// = 1.
float Camera::GetNear() const
{
    if (m_ImplicitProjection || !HasDiagonalBlock(m_ProjectionMatrix))
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    return -(m.Get(2, 3) + m.Get(3, 3)) /
           Length(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
}

// The far plane is row 3 minus row 2. With the numbers used for GetNear that is (-1, 0) - (-2, -3)
// = (1, 3), so the result is 3 / 1 = 3.
float Camera::GetFar() const
{
    if (m_ImplicitProjection || !HasDiagonalBlock(m_ProjectionMatrix))
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    return (m.Get(3, 3) - m.Get(2, 3)) /
           Length(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
}

float Camera::GetShadowDistance() const
{
    // Without quality levels no level asks for shadows.
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* level = quality != nullptr ? quality->GetCurrent() : nullptr;
    const float qualityShadowDistance = level != nullptr ? level->shadowDistance : 0.0f;
    // Shadows past the far plane could not be seen: a quality distance of 150 with a far plane at
    // 100 gives 100.
    return std::min(qualityShadowDistance, m_FarClip);
}

int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath != -1 ? m_RenderingPath : PlayerRenderingPath();
    // Only the two deferred paths have requirements; any other value is answered unchanged.
    if (path != kLegacyDeferredPath && path != kDeferredShadingPath)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool deviceHasPath = path == kLegacyDeferredPath ? caps.hasPrePassRenderLoop : caps.hasDeferredShading;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // A deferred path that cannot run falls straight back to forward, never to the other deferred
    // path. Orthographic cameras and projections with oblique terms in row 2 are excluded as well.
    if (!deviceHasPath || m_Orthographic || !caps.hasRenderToTexture || projection.Get(2, 0) != 0.0f ||
        projection.Get(2, 1) != 0.0f)
        return kForwardPath;
    return path;
}

bool Camera::IsHDREnabled() const
{
    if (!m_HDR)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int format = GetGfxDevice().GetDefaultHDRRTFormat();
    // The range test has to stand before the table lookup, since the format is used as the index.
    if (format < 0 || format >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        return false;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kLegacyDeferredPath || path == kDeferredShadingPath;
    // Forward HDR targets cannot be multisampled here.
    if (!deferred)
    {
        const QualitySettings* quality = GetQualitySettingsIfLoaded();
        if (quality != nullptr && quality->GetCurrentAntiAliasing() != 0)
            return false;
    }
    // The capability table has no flag of its own for HDR with deferred
    // shading: the path's own flag stands for it.
    return path != kDeferredShadingPath || caps.hasDeferredShading;
}

bool Camera::IsViewportRenderable() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // The rectangle must have some area and overlap the unit square. Touching is not enough: x =
    // -0.5 with width 0.5 ends exactly at 0 and is refused.
    if (r.width <= 0.00001f || r.height <= 0.00001f || r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f ||
        r.y + r.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // A negative orthographic size or field of view passes, as only values close to zero are
    // refused. Only perspective needs a near plane above zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

namespace
{
// Answers null both for no device and for an inactive one, so callers need a single test.
IVRDevice* ActiveVRDevice()
{
    IVRDevice* device = GetCameraHooks().vrDevice != nullptr ? GetCameraHooks().vrDevice() : nullptr;
    return device != nullptr && device->IsActive() ? device : nullptr;
}
}

bool Camera::GetStereoEnabled() const
{
    // A camera with a target texture counts as stereo only while a stereo render is already under
    // way.
    if (GetTargetTexture() != nullptr && !m_IsStereoRendering)
        return false;
    return ActiveVRDevice() != nullptr && m_TargetEye != 0;
}

Matrix4x4f Camera::GetStereoViewMatrix(int eye) const
{
    // While implicit, the matrix is fetched from the device on each call and stored, so if the
    // device goes away the last one is still answered. The mask keeps the eye index at 0 or 1.
    if (m_ImplicitStereoView)
        if (IVRDevice* device = ActiveVRDevice())
            m_StereoView[eye & 1] = device->GetEyeViewMatrix(*this, eye & 1);
    return m_StereoView[eye & 1];
}

Matrix4x4f Camera::GetStereoProjectionMatrix(int eye) const
{
    if (m_ImplicitStereoProjection)
        if (IVRDevice* device = ActiveVRDevice())
            m_StereoProjection[eye & 1] = device->GetEyeProjectionMatrix(*this, eye & 1);
    return m_StereoProjection[eye & 1];
}

void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoView[eye & 1] = matrix;
    // One flag serves both eyes: after setting one, the other also stops asking the device and
    // keeps its stored matrix. Set both.
    m_ImplicitStereoView = false;
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoProjection[eye & 1] = matrix;
    // Shared by both eyes, like the flag for the view matrices.
    m_ImplicitStereoProjection = false;
}

void Camera::SetStereoRenderingParams(CameraRenderingParams& params, int eye) const
{
    params.worldToCamera = GetStereoViewMatrix(eye);
    params.projection = GetStereoProjectionMatrix(eye);
    // The position is the camera's own, the same for both eyes; only the matrices differ.
    params.position = GetPosition();
}

// Matrices.

void Camera::OnTransformChanged()
{
    // Only flags are raised, so several moves between two reads cost one rebuild.
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        // In view space the camera looks down negative z, while the transform's forward is
        // positive z: a point 5 units ahead has local z 5 and view z -5. The scale is left out so
        // that a scaled object does not distort the view.
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f worldToLocal = Matrix4x4f::Identity();
        if (GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransformComponent())
                worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        m_WorldToCameraMatrix = flipZ * worldToLocal;
        m_DirtyWorldToCamera = false;
        // The inverse is not computed here, only marked, so it costs nothing unless
        // GetCameraToWorldMatrix is called.
        m_DirtyCameraToWorld = true;
    }
    return m_WorldToCameraMatrix;
}

// After this the transform no longer moves the view until ResetWorldToCameraMatrix, although
// GetPosition still answers the transform's position.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_DirtyCameraToWorld = true;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

void Camera::ComputeProjection(float nearPlane, Matrix4x4f& out) const
{
    // The orthographic size is half the height: size 5 with aspect 2 spans -10 to 10 across and -5
    // to 5 up.
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
            m_OrthographicSize, nearPlane, m_FarClip);
    else
        out.SetPerspective(GetFov(), GetAspect(), nearPlane, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // Both flags must hold: a matrix set by hand is never recomputed, even when a lens setting has
    // marked it dirty.
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        ComputeProjection(m_NearClip, m_ProjectionMatrix);
        m_DirtyProjection = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // Only a projection without oblique terms can stand for the frustum
    // when another near plane is asked for.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_BaseProjectionMatrix = matrix;
        m_ImplicitBaseProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitBaseProjection = true;
    m_DirtyProjection = true;
    m_DirtyBaseProjection = true;
    m_DirtyWorldToClip = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClip)
    {
        // The view is applied first and the projection second. No implicit test is needed, since
        // setting either matrix by hand also raises this flag.
        m_WorldToClipMatrix = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_DirtyWorldToClip = false;
        m_DirtyClipToWorld = true;
    }
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetClipToWorldMatrix() const
{
    // This call has to come before the flag is read, because rebuilding world-to-clip is what
    // marks the inverse as stale.
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    if (m_DirtyClipToWorld)
    {
        Matrix4x4f::InvertFull(worldToClip, m_ClipToWorldMatrix);
        m_DirtyClipToWorld = false;
    }
    return m_ClipToWorldMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    // As in GetClipToWorldMatrix, the forward matrix is brought up to date first, since that may
    // mark the inverse stale.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    if (m_DirtyCameraToWorld)
    {
        Matrix4x4f::InvertFull(worldToCamera, m_CameraToWorldMatrix);
        m_DirtyCameraToWorld = false;
    }
    return m_CameraToWorldMatrix;
}

void Camera::GetProjectionWithNear(float nearPlane, Matrix4x4f& out) const
{
    if (m_ImplicitBaseProjection)
    {
        if (m_DirtyBaseProjection)
        {
            ComputeProjection(m_NearClip, m_BaseProjectionMatrix);
            m_DirtyBaseProjection = false;
        }
        ComputeProjection(nearPlane, out);
        return;
    }
    // Recovers the frustum's width, height and centre at the near plane, then scales them to the
    // new distance so that the angles stay the same. With n = 0.3, b(0,0) = 1 and b(0,2) = 0, w is
    // 0.6 and cx 0.5; a near plane of 0.6 makes s = 2 and the sides -0.6 and 0.6. A non-zero
    // b(0,2) moves cx and keeps the frustum off-centre.
    const Matrix4x4f& b = m_BaseProjectionMatrix;
    const float n = m_NearClip;
    const float s = nearPlane / n;
    const float w = 2.0f * n / b.Get(0, 0);
    const float h = 2.0f * n / b.Get(1, 1);
    const float cx = (b.Get(0, 2) + 1.0f) * 0.5f;
    const float cy = (b.Get(1, 2) + 1.0f) * 0.5f;
    out.SetFrustum(s * w * (cx - 1.0f), s * w * cx, s * h * (cy - 1.0f), s * h * cy, nearPlane, m_FarClip);
}

void Camera::GetProjectionWithNearFar(float nearPlane, float farPlane, float fov, float aspect, Matrix4x4f& out) const
{
    // An orthographic camera ignores the given field of view and aspect and uses its own size and
    // aspect.
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
            m_OrthographicSize, nearPlane, farPlane);
    else
        out.SetPerspective(fov, aspect, nearPlane, farPlane);
}

// Copies the matrices as stored, without bringing them up to date. That is enough, because
// RestoreMatrixState marks the implicit ones for rebuilding.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.baseProjection = m_BaseProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCamera;
    state.implicitProjection = m_ImplicitProjection;
    state.implicitBaseProjection = m_ImplicitBaseProjection;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_DirtyCameraToWorld = true;
    m_ProjectionMatrix = state.projection;
    m_BaseProjectionMatrix = state.baseProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitBaseProjection = state.implicitBaseProjection;
    // Implicit matrices are rebuilt from the present settings, while those set by hand ignore
    // their dirty flag and keep the restored values. World-to-clip and both inverses were not
    // saved, so they must be derived again.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtyBaseProjection = true;
}

// Rectangles and targets.

Vector3f Camera::GetPosition() const
{
    // A camera without a game object or transform is treated as standing at the origin.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformComponent())
            return transform->GetPosition();
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture;
}

// Takes the size from the first source that has one: the target texture, the first colour surface,
// a display other than 0, then the screen. With none of them the size stays 0 and the rectangle is
// empty.
Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f;
    float height = 0.0f;
    int displayWidth = 0;
    int displayHeight = 0;
    auto displaySize = GetCameraHooks().displayRenderingSize;
    // Most cameras draw to the screen: no target to look up then.
    RenderTexture* target = m_TargetTexture.GetInstanceID() != 0 ? GetTargetTexture() : nullptr;
    if (target != nullptr)
    {
        width = (float)target->GetWidth();
        height = (float)target->GetHeight();
    }
    else if (m_TargetColorSurfaces[0] != nullptr)
    {
        width = (float)m_TargetColorSurfaces[0]->width;
        height = (float)m_TargetColorSurfaces[0]->height;
    }
    else if (m_TargetDisplay != 0 && displaySize != nullptr && displaySize(m_TargetDisplay, displayWidth, displayHeight))
    {
        width = (float)displayWidth;
        height = (float)displayHeight;
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        // Before the engine made its screen there is nothing to draw into.
        width = (float)screen->GetWidth();
        height = (float)screen->GetHeight();
    }
    const Rectf& v = m_NormalizedViewPortRect;
    // The edges are clipped to the target one by one, so a rectangle hanging over the side shrinks
    // instead of moving: x = -0.25 and width 0.5 on 1000 pixels give 0 to 250. One wholly outside
    // would come out negative, hence the final max with 0.
    const float x0 = std::max(v.x * width, 0.0f);
    const float y0 = std::max(v.y * height, 0.0f);
    const float x1 = std::min((v.x + v.width) * width, width);
    const float y1 = std::min((v.y + v.height) * height, height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RectfToRectInt(GetScreenViewportRect());
}

Rectf Camera::GetRenderRectangle() const
{
    // When the current target is some other texture than the camera's own, the whole of that
    // texture is drawn to and the viewport rectangle does not apply.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
        return Rectf(0.0f, 0.0f, (float)m_CurrentTargetTexture->GetWidth(), (float)m_CurrentTargetTexture->GetHeight());
    return GetScreenViewportRect();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    SetActiveTarget(texture);
}

void Camera::SetTargetBuffers(RenderTexture* texture, int colorCount, const RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, RenderTexture* const* textures)
{
    // A bad count is refused before anything is changed, which also keeps the copies below within
    // the fixed arrays.
    if (colorCount < 1 || colorCount > kMaxColorSurfaces)
    {
        LogError(FormatString("Camera target buffers need 1 to %d colour surfaces, not %d", kMaxColorSurfaces, colorCount));
        return;
    }
    // Compares instance IDs, so the stored reference need not be resolved to an object.
    const bool sameTexture = m_TargetTexture.GetInstanceID() == (texture != nullptr ? texture->GetInstanceID() : 0);
    const bool sameSurfaces = m_TargetColorCount == colorCount && m_TargetDepthSurface == depth &&
                              std::equal(colors, colors + colorCount, m_TargetColorSurfaces);
    // With a texture its identity decides. Without one, the colour count, the depth and every
    // colour surface must match for the call to have nothing to do.
    if (sameTexture && (texture != nullptr || sameSurfaces))
        return;
    m_TargetTexture = texture;
    // All slots are emptied first, so that going from several colour surfaces to fewer leaves no
    // old handle behind.
    std::fill(m_TargetColorSurfaces, m_TargetColorSurfaces + kMaxColorSurfaces, nullptr);
    std::fill(m_TargetColorTextures, m_TargetColorTextures + kMaxColorSurfaces, nullptr);
    std::copy(colors, colors + colorCount, m_TargetColorSurfaces);
    if (textures != nullptr)
        std::copy(textures, textures + colorCount, m_TargetColorTextures);
    m_TargetColorCount = colorCount;
    m_TargetDepthSurface = depth;
    ResetAspectIfAutomatic();
    // The render manager lists cameras with a target texture apart.
    if (IsAddedToManager())
        ReaddToRenderManager();
}

void Camera::SetActiveTarget(RenderTexture* texture)
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    // A null texture means the screen: the back buffer's surfaces are used, with no texture
    // recorded.
    if (texture != nullptr)
    {
        color = texture->GetColorSurfaceHandle();
        depth = texture->GetDepthSurfaceHandle();
    }
    else
    {
        GfxDevice& device = GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
    }
    SetTargetBuffers(texture, 1, &color, depth, &texture);
}

bool Camera::IsPersistentTexture(RenderTexture* texture) const
{
    return texture != nullptr && texture->IsPersistent();
}

void Camera::OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const bool isTarget = texture != nullptr && texture->GetInstanceID() == m_TargetTexture.GetInstanceID();
    if (isTarget && IsPersistentTexture(texture))
    {
        // An asset's surfaces come back when it is used again; the camera
        // keeps the texture and forgets only the surfaces.
        m_TargetColorSurfaces[0] = nullptr;
        m_TargetDepthSurface = nullptr;
        m_TargetColorCount = 1;
        return;
    }
    const bool releasesOurSurface =
        surface != nullptr && (surface == m_TargetColorSurfaces[0] || surface == m_TargetDepthSurface);
    if (isTarget || releasesOurSurface)
    {
        // The camera goes back to the screen before the error is logged, so it no longer refers to
        // the released surfaces.
        SetActiveTarget(nullptr);
        LogString("Releasing render texture that is set as Camera.targetTexture!", 0, __FILE__, __LINE__,
            kLogModeError, GetInstanceID());
    }
}

// Conversions.

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, bool* projected) const
{
    Vector3f screen;
    // The projected flag is optional; the point is answered in either case, so callers who care
    // about failure must pass it.
    const bool ok = CameraProject(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(), screen);
    if (projected != nullptr)
        *projected = ok;
    return screen;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen) const
{
    Vector3f world;
    CameraUnProject(screen, GetCameraToWorldMatrix(), GetClipToWorldMatrix(), GetScreenViewportRectInt(), world);
    return world;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    // Goes through screen space, so the viewport rectangle is added and then taken out again; z
    // passes through unchanged.
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf rect = GetScreenViewportRect();
    // With a viewport starting at x = 960 and 960 wide, screen x 1440 becomes 0.5. The division
    // needs a viewport that is not empty.
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& viewport) const
{
    const Rectf rect = GetScreenViewportRect();
    return Vector3f(viewport.x * rect.width + rect.x, viewport.y * rect.height + rect.y, viewport.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(viewport));
}

float Camera::GetViewportWorldWidthAtNear() const
{
    // GetNear is used rather than m_NearClip so that a projection set by hand is measured at its
    // own near plane where that can be read back.
    const float nearPlane = GetNear();
    const Vector3f left = ViewportToWorldPoint(Vector3f(0.0f, 0.5f, nearPlane));
    const Vector3f right = ViewportToWorldPoint(Vector3f(1.0f, 0.5f, nearPlane));
    return Magnitude(right - left);
}

Ray Camera::ScreenPointToRay(const Vector3f& screen) const
{
    const RectInt viewport = GetScreenViewportRectInt();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f& clipToWorld = GetClipToWorldMatrix();
    // Made only when a point does not unproject: the position is a walk up
    // the transform, and pointer rays are asked for every frame.
    auto fallback = [this] { return Ray{GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)}; };
    const float nearPlane = GetNear();
    // Both ends share the unprojection; only their distances differ.
    UnprojectedScreenPoint unprojected;
    Vector3f nearPoint;
    // The ray starts on the near plane, not at the camera. If either step fails, the fallback ray
    // starts at the camera and points along world z.
    if (!CameraUnProjectPoint(screen.x, screen.y, cameraToWorld, clipToWorld, viewport, unprojected) ||
        !CameraPlaceUnprojected(unprojected, nearPlane, nearPoint))
        return fallback();
    Ray ray;
    ray.origin = nearPoint;
    if (m_Orthographic)
    {
        // Orthographic rays are parallel, so each takes the camera's viewing direction, the
        // negative z axis of camera space.
        ray.direction = Normalize(-cameraToWorld.GetAxisZ());
        return ray;
    }
    // Every point of the ray lies on the line from the camera through the
    // unprojected point, so that line gives the direction, facing the way the
    // distance grows, without placing a far end first.
    const Vector3f through = unprojected.point - unprojected.position;
    ray.direction = Normalize(unprojected.distance > 0.0f ? through : -through);
    // Catches a line too short to be normalized to a usable direction.
    if (!IsFinite(ray.direction))
        return fallback();
    return ray;
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport) const
{
    Matrix4x4f inverseProjection;
    Matrix4x4f::InvertFull(GetProjectionMatrix(), inverseProjection);
    const float clipZ = 2.0f * ((viewport.z - m_NearClip) / m_FarClip) - 1.0f;
    // Maps viewport 0 to 1 onto clip -1 to 1, so the centre 0.5 becomes 0.
    const Vector4f clip(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f, clipZ, 1.0f);
    const float* m = inverseProjection.GetPtr();
    // The array is column by column, so a row is read in steps of four. The z row is left out
    // because the caller's depth is handed back as it came.
    const float x = m[0] * clip.x + m[4] * clip.y + m[8] * clip.z + m[12];
    const float y = m[1] * clip.x + m[5] * clip.y + m[9] * clip.z + m[13];
    const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
    // Dividing by a w of zero or below would give an endless or mirrored point, so a point on the
    // camera's axis is answered instead.
    if (w <= 0.0000001f)
        return Vector3f(0.0f, 0.0f, viewport.z);
    return Vector3f(x / w, y / w, viewport.z);
}

float Camera::GetFrustumWidthAtFarPlane() const
{
    const Rectf rect = GetScreenViewportRect();
    // Both points lie on the same edge of the viewport at the far distance, so their distance is
    // the width there in world units.
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(right - left);
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    // The filters live in the render loop's list, so they last as long as the loop the camera
    // owns.
    m_RenderLoop->imageFilters.AddFilterSorted(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters.RemoveFilter(filter);
}

Camera* FindMainCamera()
{
    Kemra::GameObject* gameObject = FindMainCameraObject();
    // Answers null when there is no main camera object or when it has no component of exactly this
    // class.
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->QueryComponentByExactClassID(Camera::kClassID)) : nullptr;
}
