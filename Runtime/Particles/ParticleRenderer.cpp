/*
 * Draws an emitter's particles as quads rebuilt on the CPU for each draw. The renderer owns no
 * particles: it looks up the emitter on its game object, takes scene eligibility from the particle
 * count and derives bounds from the emitter's info. Render packs camera, transform and settings
 * into a LegacyQuadContext, sorts if asked, and has WriteQuads turn each particle into four
 * view-space vertices through one of three corner builders. Texture-sheet tiles come from a table
 * built on load, whose size has to agree with the tile counts in m_UVAnimation.
 */
#include "Runtime/Particles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
// Below this squared length a velocity or a direction counts as none.
constexpr float kTinySquared = 0.00001f;
// Half the diagonal of a unit square: how far a turned particle reaches.
constexpr float kHalfDiagonal = 0.70710677f;

VertexDeclaration* LegacyDeclaration(GfxDevice& device)
{
    // The offsets mirror LegacyParticleVertex: position at 0, normal at 12, packed colour at 24,
    // texture coordinates at 28. A changed vertex field needs the same change here.
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, kChannelFormatFloat, 2};
    return device.GetVertexDeclaration(layout);
}

// The size limit grows with depth for a perspective camera. It never falls
// below its value at the near plane: the flat modes look it up in front of
// the centre, which for a large particle is behind the camera, and a
// negative limit would turn the quad inside out.
float LimitedHalfSize(const LegacyQuadContext& context, float size, float depth)
{
    // With a limit of 0.5 at a near plane of 0.5 (invNear 2), depth 5 gives 0.5 * 10 = 5, so a
    // particle of size 8 is cut to 5 and 2.5 comes back. An invNear of 0 marks an orthographic
    // camera, whose limit stays constant.
    float limit = context.sizeLimit;
    if (context.invNear > 0.0f)
        limit *= std::max(depth * context.invNear, 1.0f);
    return std::min(size, limit) * 0.5f;
}

void WriteCorner(LegacyParticleVertex& vertex, const Vector3f& position, ColorRGBA32 color, float u, float v)
{
    vertex.position = position;
    // Positions are in view space, where the camera looks down negative z, so this normal faces
    // the viewer.
    vertex.normal = Vector3f(0.0f, 0.0f, 1.0f);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
}

// Corners in the order top-left, top-right, bottom-right, bottom-left.
void WriteQuad(LegacyParticleVertex* out, const Vector3f corners[4], ColorRGBA32 color, const Rectf& uv)
{
    WriteCorner(out[0], corners[0], color, uv.x, uv.y + uv.height);
    WriteCorner(out[1], corners[1], color, uv.x + uv.width, uv.y + uv.height);
    WriteCorner(out[2], corners[2], color, uv.x + uv.width, uv.y);
    WriteCorner(out[3], corners[3], color, uv.x, uv.y);
}

void BillboardCorners(const LegacyQuadContext& context, const LegacyParticle& p, Vector3f corners[4])
{
    const Vector3f c = context.particleToView.MultiplyPoint3(p.position);
    const float h = LimitedHalfSize(context, p.size, -c.z);
    if (p.rotation == 0.0f)
    {
        corners[0] = c + Vector3f(-h, h, 0.0f);
        corners[1] = c + Vector3f(h, h, 0.0f);
        corners[2] = c + Vector3f(h, -h, 0.0f);
        corners[3] = c + Vector3f(-h, -h, 0.0f);
        return;
    }
    const float s = std::sin(p.rotation);
    const float k = std::cos(p.rotation);
    // These are the upright quad's corners turned clockwise on screen. At a quarter turn s is 1
    // and k is 0, so the top-left corner lands at (h, h), the upright quad's top-right.
    corners[0] = c + Vector3f(h * (-k + s), h * (k + s), 0.0f);
    corners[1] = c + Vector3f(h * (k + s), h * (k - s), 0.0f);
    corners[2] = c + Vector3f(h * (k - s), h * (-k - s), 0.0f);
    corners[3] = c + Vector3f(h * (-k - s), h * (s - k), 0.0f);
}

// The quad runs from the head (the particle) to the tail, 2h wide. A segment
// seen end-on has no direction in the view plane: it is then as wide as a
// billboard along the view's x axis.
void StretchedCorners(const LegacyQuadContext& context, const LegacyParticle& p, Vector3f corners[4])
{
    const Vector3f relative = p.velocity - context.cameraVelocity * context.cameraVelocityScale;
    const float speedSquared = SqrMagnitude(relative);
    // The factor makes the streak speed * velocityScale + lengthScale * size long. Speed 4,
    // velocityScale 0.5, lengthScale 2 and size 1 give f = 0.5 + 2 / 4 = 1, a streak of 4. Near
    // zero speed f is 0, which avoids the division; head and tail then coincide and the quad has
    // no area.
    const float f = speedSquared > kTinySquared
                        ? context.velocityScale + context.lengthScale * p.size / std::sqrt(speedSquared)
                        : 0.0f;
    const Vector3f offset = relative * f;
    const Vector3f tailPoint =
        context.mode == kLegacyRenderStretchedBackwards ? p.position - offset : p.position + offset;
    const Vector3f head = context.particleToView.MultiplyPoint3(p.position);
    const Vector3f tail = context.particleToView.MultiplyPoint3(tailPoint);
    const float h = LimitedHalfSize(context, p.size, -head.z);
    const float dx = tail.x - head.x;
    const float dy = tail.y - head.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    Vector3f side(h, 0.0f, 0.0f);
    // The side vector is the screen direction from head to tail turned by 90 degrees, with length
    // h, so the width does not depend on where the streak points.
    if (length * length > kTinySquared)
        side = Vector3f(-dy / length * h, dx / length * h, 0.0f);
    corners[0] = tail + side;
    corners[1] = tail - side;
    corners[2] = head - side;
    corners[3] = head + side;
}

// A square lying in the plane of the two flat axes; a positive rotation
// turns it from the right axis towards the up axis.
void FlatCorners(const LegacyQuadContext& context, const LegacyParticle& p, Vector3f corners[4])
{
    const Vector3f c = context.particleToView.MultiplyPoint3(p.position);
    // The square may tilt towards the camera, so the limit is taken at the nearest depth a corner
    // could reach: size 2 at depth 5 uses 5 - 1.414 = 3.586.
    const float h = LimitedHalfSize(context, p.size, -c.z - kHalfDiagonal * p.size);
    Vector3f right = context.flatRight;
    Vector3f up = context.flatUp;
    if (p.rotation != 0.0f)
    {
        const float s = std::sin(p.rotation);
        const float k = std::cos(p.rotation);
        right = context.flatRight * k + context.flatUp * s;
        up = context.flatUp * k - context.flatRight * s;
    }
    right = context.particleToView.MultiplyVector3(right) * h;
    up = context.particleToView.MultiplyVector3(up) * h;
    corners[0] = c - right + up;
    corners[1] = c + right + up;
    corners[2] = c + right - up;
    corners[3] = c - right - up;
}
}

ParticleRenderer::ParticleRenderer(MemoryLabel label) : Renderer(label)
{
    SetDefaults();
    // Only a game object with an emitter brings the renderer into the scene.
    m_SceneEligible = 0;
}

ParticleRenderer::~ParticleRenderer()
{
    FreeUVTiles();
}

void ParticleRenderer::SetDefaults()
{
    m_StretchParticles = kLegacyRenderBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_CameraVelocityScale = 0.0f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
}

int ParticleRenderer::ClampTileCount(int tiles)
{
    return tiles < 2 ? 1 : std::min(tiles, kMaxTiles);
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MaxParticleSize < 0.0f)
        m_MaxParticleSize = 0.0f;
    // The clamped counts are kept apart until the warning is built, since it reports both
    // requested and resulting sizes. Counts below 1 are raised without a warning.
    const int xTile = ClampTileCount(m_UVAnimation.xTile);
    const int yTile = ClampTileCount(m_UVAnimation.yTile);
    if ((m_UVAnimation.xTile > kMaxTiles || m_UVAnimation.yTile > kMaxTiles))
        LogWarning(FormatString("ParticleRenderer: a texture sheet of %d x %d tiles is cut to %d x %d", m_UVAnimation.xTile,
            m_UVAnimation.yTile, xTile, yTile));
    m_UVAnimation.xTile = xTile;
    m_UVAnimation.yTile = yTile;
    if (m_UVAnimation.cycles < 0.0f)
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetupUVTiles();
}

void ParticleRenderer::FreeUVTiles()
{
    if (m_UVTiles != nullptr)
        KEMRA_FREE(kMemParticles, m_UVTiles);
    // Clearing the pointer lets SetupUVTiles and the destructor both call this, and a null table
    // makes Render use the whole texture.
    m_UVTiles = nullptr;
}

// Rebuilds the table of texture rectangles, one per tile. Render takes the tile count from
// m_UVAnimation, not from the table, so a change to the counts needs this call before the next
// draw, or indices could run past the end.
void ParticleRenderer::SetupUVTiles()
{
    m_UVAnimation.xTile = std::max(1, std::min(m_UVAnimation.xTile, kMaxTiles));
    m_UVAnimation.yTile = std::max(1, std::min(m_UVAnimation.yTile, kMaxTiles));
    FreeUVTiles();
    const int xTile = m_UVAnimation.xTile;
    const int yTile = m_UVAnimation.yTile;
    const int64_t count = int64_t(xTile) * int64_t(yTile);
    if (count == 1)
        return;
    m_UVTiles = static_cast<Rectf*>(KEMRA_MALLOC(kMemParticles, sizeof(Rectf) * size_t(count)));
    const float width = 1.0f / float(xTile);
    const float height = 1.0f / float(yTile);
    for (int64_t i = 0; i < count; ++i)
    {
        // Tiles run left to right from the top row down, while v is measured from the bottom. In a
        // 4 x 2 sheet tile 5 has column 1 and row 1, so its rectangle starts at u = 0.25, v = 1 -
        // 0.5 - 0.5 = 0.
        const float column = float(i % xTile);
        const float row = float(i / xTile);
        m_UVTiles[i] = Rectf(column / float(xTile), 1.0f - height - row / float(yTile), width, height);
    }
}

// Picks the tile from the share of life already spent; energy counts down, so t starts at 1. With
// 8 tiles and 2 cycles there are 16 frames: energy 1 of 4 gives t = 0.25, frame 0.75 * 16 = 12 and
// tile 12 % 8 = 4.
int ParticleRenderer::ComputeTileIndex(float energy, float startEnergy, int tileCount, float cycles)
{
    if (tileCount <= 1)
        return 0;
    float t = energy / startEnergy;
    // A start energy of 0 (a scripted emission) has no age share: birth.
    if (!std::isfinite(t))
        t = 0.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    // Past 2^62 frames the float has no whole numbers left to count.
    const double frames = std::trunc(std::min(double(tileCount) * double(cycles), 4.0e18));
    const int64_t frame = frames > 0.0 ? int64_t(double(1.0f - t) * frames) : 0;
    const int64_t tile = frame % int64_t(tileCount);
    return int(tile < 0 ? tile + tileCount : tile);
}

// Works from the context alone, without touching the device. The output must have room for 4 *
// count vertices, written in particle order, so sorting has to happen before this call. Returns
// the number of vertices written.
int ParticleRenderer::WriteQuads(
    const LegacyQuadContext& context, const LegacyParticle* particles, int count, LegacyParticleVertex* out)
{
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    Vector3f corners[4];
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        switch (context.mode)
        {
        case kLegacyRenderStretched:
        case kLegacyRenderStretchedBackwards:
            StretchedCorners(context, p, corners);
            break;
        case kLegacyRenderHorizontalBillboard:
        case kLegacyRenderVerticalBillboard:
            FlatCorners(context, p, corners);
            break;
        default:
            BillboardCorners(context, p, corners);
            break;
        }
        const Rectf& uv = context.uvTiles != nullptr
                              ? context.uvTiles[ComputeTileIndex(p.energy, p.startEnergy, context.tileCount, context.cycles)]
                              : whole;
        WriteQuad(out + 4 * i, corners, p.color, uv);
    }
    return 4 * count;
}

void ParticleRenderer::SortByDepth(LegacyParticle* particles, int count, const Matrix4x4f& particleToView)
{
    // The view depth is one row of the matrix: cheap enough to recompute in
    // the comparison, so no key buffer is needed.
    auto depth = [&](const LegacyParticle& p) {
        return particleToView.Get(2, 0) * p.position.x + particleToView.Get(2, 1) * p.position.y +
               particleToView.Get(2, 2) * p.position.z;
    };
    // Ascending z puts the farthest particle first, so nearer ones are drawn over it: z = -10
    // comes before z = -3. The emitter's own array is reordered, so indices into it do not survive
    // a sorted draw. The translation is left out of the depth because it shifts all particles
    // alike.
    std::sort(particles, particles + count,
        [&](const LegacyParticle& a, const LegacyParticle& b) { return depth(a) < depth(b); });
}

// Adds the tail of each backwards streak to a box that must already hold the particle positions.
// The length formula is the one in StretchedCorners, so the two have to change together.
void ParticleRenderer::ExtendBoundsForStretch(
    const LegacyParticle* particles, int count, float velocityScale, float lengthScale, MinMaxAABB& box)
{
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        const float speedSquared = SqrMagnitude(p.velocity);
        if (speedSquared > kTinySquared)
            box.Encapsulate(
                p.position - p.velocity * (velocityScale + lengthScale * p.size / std::sqrt(speedSquared)));
    }
}

ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleEmitter>() : nullptr;
}

void ParticleRenderer::UpdateSceneMembership()
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr)
    {
        m_SceneEligible = 0;
        SetInUpdateList(false);
    }
    else
    {
        // An emitter without particles makes the renderer ineligible but, unlike a missing
        // emitter, does not take it off the update list here.
        m_SceneEligible = emitter->GetParticleCount() > 0 ? 1 : 0;
        if (m_SceneEligible)
        {
            // Particles move while the transform stands still, so transform and bounds are marked
            // stale on each call with live particles.
            SetTransformDirty();
            SetBoundsDirty();
            MarkSceneNodeDirty();
        }
    }
    Super::UpdateSceneMembership();
}

void ParticleRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransformForRendering();
    if (m_TransformDirty && transform != nullptr)
        m_TransformInfo.transformType = transform->CalculateLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
    {
        m_TransformInfo.localAABB = AABB::zero;
        m_TransformInfo.worldAABB = AABB::zero;
        return;
    }
    const LegacyParticleInfo& info = emitter->GetInfo();
    MinMaxAABB box(info.aabbMin, info.aabbMax);
    if (m_StretchParticles == kLegacyRenderStretchedBackwards)
        ExtendBoundsForStretch(
            emitter->GetParticles().data(), emitter->GetParticleCount(), m_VelocityScale, m_LengthScale, box);
    // The emitter's box covers particle centres. A square turned by 45 degrees reaches 0.707 of
    // its size from its centre, so a largest size of 2 widens the box by 1.414 on each side.
    const Vector3f grow(info.maxParticleSize * kHalfDiagonal, info.maxParticleSize * kHalfDiagonal,
        info.maxParticleSize * kHalfDiagonal);
    const AABB bounds(box.GetCenter(), box.GetExtent() + grow);
    // The box arrives in the space the emitter simulates in; it is stored there unchanged and the
    // other space's box is derived through the transform.
    AABB& own = info.useWorldSpace ? m_TransformInfo.worldAABB : m_TransformInfo.localAABB;
    AABB& other = info.useWorldSpace ? m_TransformInfo.localAABB : m_TransformInfo.worldAABB;
    own = bounds;
    if (transform == nullptr)
        other = bounds;
    else
        TransformAABB(bounds, info.useWorldSpace ? transform->GetWorldToLocalMatrix() : transform->GetLocalToWorldMatrix(),
            other);
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = FindEmitter();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (emitter == nullptr || emitter->GetParticleCount() == 0 || camera == nullptr)
        return;
    const LegacyParticleInfo& info = emitter->GetInfo();
    const Transform* transform = GetTransformForRendering();
    const bool local = !info.useWorldSpace && transform != nullptr;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f viewMatrix = device.GetViewMatrix();

    LegacyQuadContext context;
    context.particleToView = local ? viewMatrix * transform->GetLocalToWorldMatrixNoScale() : viewMatrix;
    context.cameraVelocity = local ? transform->InverseTransformDirection(camera->GetVelocity()) : camera->GetVelocity();
    context.sizeLimit = m_MaxParticleSize * camera->GetViewportWorldWidthAtNear();
    context.invNear = camera->GetOrthographic() ? 0.0f : 1.0f / camera->GetNear();
    context.mode = m_StretchParticles;
    context.lengthScale = m_LengthScale;
    context.velocityScale = m_VelocityScale;
    context.cameraVelocityScale = m_CameraVelocityScale;
    context.uvTiles = m_UVTiles;
    context.tileCount = m_UVTiles != nullptr ? m_UVAnimation.xTile * m_UVAnimation.yTile : 1;
    context.cycles = m_UVAnimation.cycles;
    Vector3f right(1.0f, 0.0f, 0.0f);
    Vector3f up(0.0f, 0.0f, 1.0f);
    if (m_StretchParticles == kLegacyRenderVerticalBillboard)
    {
        const Transform* cameraTransform = camera->GetGameObject().GetTransformComponent();
        const Vector3f forward = cameraTransform != nullptr
                                     ? RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                                     : Vector3f(0.0f, 0.0f, 1.0f);
        // Right is horizontal and perpendicular to the view direction: forward (0, 0, 1) gives (1,
        // 0, 0). When the camera looks straight up or down the cross product vanishes, so right
        // becomes zero and the quads collapse to lines instead of dividing by zero.
        const Vector3f cross = Cross(Vector3f(0.0f, 1.0f, 0.0f), forward);
        const float length = Magnitude(cross);
        right = length > 0.00001f ? cross / length : Vector3f(0.0f, 0.0f, 0.0f);
        up = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // The axes are world directions, so for local particles they are brought into particle space;
    // FlatCorners later takes them to view space.
    context.flatRight = local ? transform->InverseTransformDirection(right) : right;
    context.flatUp = local ? transform->InverseTransformDirection(up) : up;

    LegacyParticleArray& particles = emitter->GetParticles();
    if (m_StretchParticles == kLegacyRenderSortedBillboard)
    {
        SortByDepth(particles.data(), int(particles.size()), context.particleToView);
        context.mode = kLegacyRenderBillboard;
    }
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle handle;
    const uint32_t vertexCount = 4u * uint32_t(particles.size());
    // A refused chunk skips this draw before the device matrices are changed.
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, &handle))
        return;
    const int written = WriteQuads(
        context, particles.data(), int(particles.size()), static_cast<LegacyParticleVertex*>(handle.vbPtr));
    vbo.ReleaseChunk(handle, uint32_t(written), 0);
    // The vertices are already in view space, so view and world are identity for this draw;
    // otherwise the camera transform would apply twice. The saved view matrix is put back
    // afterwards for later draws.
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    vbo.DrawChunk(handle, channels, kChannelMask, LegacyDeclaration(device), nullptr, 0);
    device.SetViewMatrix(viewMatrix);
}
