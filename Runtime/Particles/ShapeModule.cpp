/*
 * Gives new particles a start offset, a direction and, for mesh sources, a tint, and estimates the
 * box they can reach. Start runs EmitFromShape per particle, which draws a local point p and
 * direction d for the current type; PlaceParticle then scales p, applies the emitter matrix and
 * writes the arrays. Draws come from m_Random in a fixed order, so adding, dropping or reordering
 * one changes later placements for the same seed. Mesh types need their triangles and borrowed
 * mesh data in place before Start. GetBounds restates the shapes' geometry and must change with
 * them.
 */
#include "Runtime/Particles/ShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleArrays.h"

namespace
{
const float kPi = 3.14159265358979323846f;
const float kTwoPi = 2.0f * kPi;
const float kDirectionEpsilon = 1e-5f;

// The shapes take roots through powf, so positions match bit for bit.
float RootOf(float x) { return powf(x, 0.5f); }
float CubeRootOf(float x) { return powf(x, 0.33333334f); }
// Runs backwards: u = 0 gives b and u = 1 gives a. Swapping the ends would mirror the placements
// of an existing seed.
float RangeOf(float a, float b, float u) { return a * u + b * (1.0f - u); }
// Degrees to radians as the shapes compute it.
float Radians(float degrees) { return 2.0f * (degrees / 360.0f) * kPi; }

// A length at or below the epsilon, or a NaN length, gives the zero vector instead of a division.
// In PlaceParticle such a direction leaves the particle with no velocity.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    float length = Magnitude(v);
    return length > kDirectionEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// (cos φ, sin φ) divided by its length when that is not tiny.
void UnitCircle(float phi, float& cx, float& cy)
{
    cx = std::cos(phi);
    cy = std::sin(phi);
    float length = std::sqrt(cx * cx + cy * cy);
    if (length > kDirectionEpsilon)
    {
        cx /= length;
        cy /= length;
    }
    else
        cx = cy = 0.0f;
}

// A point of the unit sphere from z = 1 - 2u1 and φ = (1 - u2)·2π.
Vector3f SpherePoint(Rand& random)
{
    // Uniform z spreads points evenly, because bands of equal height on a sphere have equal area.
    float z = 1.0f - 2.0f * random.Random01();
    float phi = (1.0f - random.Random01()) * kTwoPi;
    float s = RootOf(1.0f - z * z);
    return Vector3f(s * std::cos(phi), s * std::sin(phi), z);
}

// rho = 0 points along the axis and rho = 1 leans by the full angle. At 25° with rho = 0.5 and phi
// = 0 the result is about (0.211, 0, 0.906), a lean of 13°. It is shorter than 1 for rho below 1,
// so it is normalized before use.
Vector3f ConeDirection(float sinA, float cosA, float rho, float phi)
{
    return Vector3f(sinA * rho * std::cos(phi), sinA * rho * std::sin(phi), cosA);
}
}

ShapeModule::ShapeModule()
    : ParticleSystemModule(true), m_MeshMaterialIndex(0), m_MeshNormalOffset(0.0f), m_UseMeshMaterialIndex(false),
      m_UseMeshColors(true), m_PlacementMode(0), m_CachedBounds(AABB::zero), m_Type(kShapeConeBase), m_Radius(1.0f),
      m_Angle(25.0f), m_Length(5.0f), m_BoxX(1.0f), m_BoxY(1.0f), m_BoxZ(1.0f), m_Arc(360.0f),
      m_RandomDirection(false), m_Random(0)
{
}

void ShapeModule::CheckConsistency()
{
    m_Type = std::clamp(m_Type, 0, (int)kShapeSkinnedMeshRenderer);
    m_PlacementMode = std::clamp(m_PlacementMode, 0, 2);
    m_Angle = m_Angle < 0.0f ? 0.0f : std::min(m_Angle, 90.0f);
    // The negated tests here and below also catch NaN, which fails the comparison and becomes the
    // lower limit.
    if (!(m_Radius > 0.01f))
        m_Radius = 0.01f;
    for (float* v : {&m_Length, &m_BoxX, &m_BoxY, &m_BoxZ})
        if (!(*v > 0.0f))
            *v = 0.0f;
    m_Arc = m_Arc < 0.0f ? 0.0f : std::min(m_Arc, 360.0f);
}

// The whole-object assignment also overwrites runtime state, so this module's own is set aside
// first and put back after. The mesh data, pose and borrow count must stay together: the other
// module's pointers would arrive without a borrow made by this one. New runtime members need the
// same treatment.
void ShapeModule::CopyFrom(const ShapeModule& other)
{
    bool enabled = m_Enabled;
    Rand random = m_Random;
    Mesh* cachedMesh = m_CachedMesh;
    dynamic_array<ShapeTriangle> triangles(std::move(m_Triangles));
    const float totalArea = m_TotalArea;
    SharedMeshData* meshData = m_MeshData;
    CPUSkinningData* skinning = m_SkinningData;
    SkinnedMeshRenderer* skinningSource = m_SkinningSource;
    const int borrows = m_MeshBorrows;
    *this = other;
    m_Enabled = enabled;
    m_Random = random;
    m_CachedMesh = cachedMesh;
    m_Triangles = std::move(triangles);
    m_TotalArea = totalArea;
    m_MeshData = meshData;
    m_SkinningData = skinning;
    m_SkinningSource = skinningSource;
    m_MeshBorrows = borrows;
}

void ShapeModule::Start(ParticleArrays& ps, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale, size_t fromIndex)
{
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
        EmitFromShape(ps, i, emitMatrix, shapeScale);
}

void ShapeModule::EmitFromShape(ParticleArrays& ps, size_t i, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale)
{
    const float r = m_Radius;
    const float angle = Radians(m_Angle);
    const float sinA = std::sin(angle), cosA = std::cos(angle);
    Rand& random = m_Random;
    Vector3f p, d;
    // A local copy, so the cone bases can turn off the full-sphere direction without changing the
    // setting.
    bool randomDirection = m_RandomDirection;
    switch (m_Type)
    {
    case kShapeSphereVolume:
    case kShapeHemisphereVolume:
    {
        Vector3f unit = SpherePoint(random);
        // The cube root fills the volume evenly: a draw of 0.125 gives k = 0.5, and the ball of
        // half the radius holds one eighth of the volume.
        float k = CubeRootOf(random.Random01());
        p = unit * (r * k);
        // Folding the lower half up instead of redrawing keeps the number of draws equal to the
        // sphere's.
        if (m_Type == kShapeHemisphereVolume)
            p.z = std::fabs(p.z);
        d = p;
        break;
    }
    case kShapeSphereSurface:
    case kShapeHemisphereSurface:
        p = SpherePoint(random) * r;
        if (m_Type == kShapeHemisphereSurface)
            p.z = std::fabs(p.z);
        d = p;
        break;
    case kShapeConeBase:
    {
        float phi = (1.0f - random.Random01()) * kTwoPi;
        // The square root spreads points evenly over the disc: a draw of 0.75 gives rho = 0.5, so
        // a quarter of them fall inside half the radius, which is a quarter of the area.
        float rho = RootOf(1.0f - random.Random01());
        p = Vector3f(std::cos(phi), std::sin(phi), 0.0f) * (r * rho);
        float dirPhi = phi, dirRho = rho;
        // Random direction here means a second, independent pick inside the cone, no longer tied
        // to the start point.
        if (m_RandomDirection)
        {
            dirPhi = (1.0f - random.Random01()) * kTwoPi;
            dirRho = RootOf(1.0f - random.Random01());
        }
        d = ConeDirection(sinA, cosA, dirRho, dirPhi);
        // Without this, PlaceParticle would replace the cone direction by one from the whole
        // sphere.
        randomDirection = false;
        break;
    }
    case kShapeBox:
    {
        float hx = m_BoxX * 0.5f, hy = m_BoxY * 0.5f, hz = m_BoxZ * 0.5f;
        // Separate statements fix the draw order as x, y, z; as arguments of one constructor call
        // it would be unspecified.
        p.x = RangeOf(-hx, hx, random.Random01());
        p.y = RangeOf(-hy, hy, random.Random01());
        p.z = RangeOf(-hz, hz, random.Random01());
        d = Vector3f(0.0f, 0.0f, 1.0f);
        break;
    }
    case kShapeConeBaseRim:
    {
        float cx, cy;
        UnitCircle((1.0f - random.Random01()) * kTwoPi, cx, cy);
        p = Vector3f(cx, cy, 0.0f) * r;
        if (m_RandomDirection)
        {
            float dirPhi = (1.0f - random.Random01()) * kTwoPi;
            float dirRho = RootOf(1.0f - random.Random01());
            d = ConeDirection(sinA, cosA, dirRho, dirPhi);
        }
        else
            d = Vector3f(sinA * cx, sinA * cy, cosA);
        randomDirection = false;
        break;
    }
    case kShapeConeVolume:
    {
        float phi = (1.0f - random.Random01()) * kTwoPi;
        float rho = RootOf(1.0f - random.Random01());
        d = ConeDirection(sinA, cosA, rho, phi);
        Vector3f n = NormalizedOrZero(d);
        // The length is measured along the slanted direction, not along z, which is why d is
        // normalized first. A random direction later replaces d but leaves this position alone.
        p = Vector3f(std::cos(phi), std::sin(phi), 0.0f) * (r * rho) + n * (m_Length * random.Random01());
        break;
    }
    case kShapeConeSurface:
    {
        float cx, cy;
        UnitCircle((1.0f - random.Random01()) * kTwoPi, cx, cy);
        d = Vector3f(sinA * cx, sinA * cy, cosA);
        Vector3f n = NormalizedOrZero(d);
        p = Vector3f(cx, cy, 0.0f) * r + n * (m_Length * random.Random01());
        break;
    }
    case kShapeDisc:
    {
        float theta = (1.0f - random.Random01()) * Radians(m_Arc);
        // The radius is drawn linearly, without the cone base's square root, so about half the
        // particles start within r / 2.
        float rho = RangeOf(1e-5f, r, random.Random01());
        p = Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
        d = p;
        break;
    }
    case kShapeDiscRim:
    {
        float theta = (1.0f - random.Random01()) * Radians(m_Arc);
        p = Vector3f(std::cos(theta), std::sin(theta), 0.0f) * r;
        d = p;
        break;
    }
    case kShapeLine:
        p = Vector3f(RangeOf(-r, r, random.Random01()), 0.0f, 0.0f);
        d = Vector3f(0.0f, 1.0f, 0.0f);
        break;
    case kShapeMesh:
    case kShapeMeshRenderer:
    case kShapeSkinnedMeshRenderer:
    {
        // Without borrowed data and triangles the particle keeps its start state.
        if (m_MeshData == nullptr || m_Triangles.empty())
            return;
        ShapeMeshSource source;
        source.mesh = m_MeshData;
        source.triangles = m_Triangles.data();
        source.triangleCount = m_Triangles.size();
        source.totalArea = m_TotalArea;
        source.useMeshColors = m_UseMeshColors;
        // A held pose is passed on for the skinned type alone; other mesh types sample the mesh as
        // stored.
        source.skinning = m_Type == kShapeSkinnedMeshRenderer ? m_SkinningData : nullptr;
        ColorRGBA32 tint;
        const bool sampled = m_PlacementMode == kShapePlacementVertex
            ? SampleMeshVertex(random, source, p, d, tint)
            : SampleMeshSurface(random, source, m_PlacementMode == kShapePlacementEdge, p, d, tint);
        // A failed sample wrote nothing, so p, d and tint must not be used.
        if (!sampled)
            return;
        // The normal is not unit length, so the offset grows with it. It is added before
        // PlaceParticle and is therefore scaled by shapeScale too.
        p = p + d * m_MeshNormalOffset;
        PlaceParticle(ps, i, emitMatrix, shapeScale, p, d, randomDirection);
        ps.color[i] = TintParticleColor(ps.color[i], tint);
        return;
    }
    // SetType stores any integer, so a value outside the enum can arrive before CheckConsistency
    // clamps it.
    default:
        return;
    }
    PlaceParticle(ps, i, emitMatrix, shapeScale, p, d, randomDirection);
}

void ShapeModule::PlaceParticle(ParticleArrays& ps, size_t i, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale,
    Vector3f p, Vector3f d, bool randomDirection)
{
    // These draws come after the shape's own, so switching the option on shifts the sequence for
    // later particles.
    if (randomDirection)
        d = SpherePoint(m_Random);
    d = NormalizedOrZero(d);
    p = Scale(p, shapeScale);
    // The particle already stands at the emitter, so the matrix's translation is taken out again.
    // With the emitter at x = 10, no rotation and p.x = 1, the offset is 1 and the particle ends
    // at 11, not 21.
    Vector3f offset = emitMatrix.MultiplyPoint3(p) - emitMatrix.GetPosition();
    ps.position[i] = ps.position[i] + offset;
    // Only the speed of the start velocity survives; its old direction is dropped.
    ps.velocity[i] = emitMatrix.MultiplyVector3(d * Magnitude(ps.velocity[i]));
    if (ps.usesAxisOfRotation)
    {
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        // Perpendicular to z and the local direction. A squared length up to 0.01 means d is zero
        // or within about 6° of the z axis, as with the box; then the offset is tried, and last
        // the y axis, so Normalize gets no near-zero vector.
        Vector3f axis = Cross(forward, d);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Cross(forward, offset);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Vector3f(0.0f, 1.0f, 0.0f);
        ps.axisOfRotation[i] = Normalize(axis);
    }
}

void ShapeModule::GetBounds(Vector3f& outMin, Vector3f& outMax, const Vector3f& scale, float speedRange[2]) const
{
    const float r = m_Radius;
    const float sinA = std::sin(Radians(m_Angle));
    Vector3f lo, hi;
    switch (m_Type)
    {
    case kShapeSphereVolume:
    case kShapeSphereSurface:
        lo = Vector3f(-r, -r, -r); hi = Vector3f(r, r, r);
        break;
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface:
        lo = Vector3f(-r, -r, 0.0f); hi = Vector3f(r, r, r);
        break;
    case kShapeConeBase:
    case kShapeConeBaseRim:
        lo = Vector3f(-r, -r, 0.0f); hi = Vector3f(r, r, 0.0f);
        break;
    case kShapeBox:
        hi = Vector3f(m_BoxX, m_BoxY, m_BoxZ) * 0.5f; lo = -hi;
        break;
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        // Widest at the far end of a rim line: radius 1, length 5 and 25° give 1 + 5 × 0.423,
        // about 3.11.
        float outer = r + m_Length * sinA;
        lo = Vector3f(-outer, -outer, 0.0f); hi = Vector3f(outer, outer, m_Length * std::cos(Radians(m_Angle)));
        break;
    }
    case kShapeDisc:
    case kShapeDiscRim:
        // The disc is flat; the 0.1 gives its box some thickness.
        lo = Vector3f(-r, -r, -0.1f); hi = Vector3f(r, r, 0.1f);
        break;
    case kShapeLine:
        lo = Vector3f(-r, -0.1f, -0.1f); hi = Vector3f(r, 0.1f, 0.1f);
        break;
    default:
        lo = m_CachedBounds.GetMin(); hi = m_CachedBounds.GetMax();
        break;
    }
    lo = Scale(lo, scale);
    hi = Scale(hi, scale);

    Vector3f dmin, dmax;
    // The cone bases are left out because their random direction stays inside the cone.
    if (m_RandomDirection && m_Type != kShapeConeBase && m_Type != kShapeConeBaseRim)
    {
        dmin = Vector3f(-1.0f, -1.0f, -1.0f); dmax = Vector3f(1.0f, 1.0f, 1.0f);
        // The directions are symmetric here, so the sign carries nothing, while a negative top
        // speed would fail to widen the box below.
        speedRange[0] = std::fabs(speedRange[0]);
        speedRange[1] = std::fabs(speedRange[1]);
    }
    else
    {
        switch (m_Type)
        {
        case kShapeHemisphereVolume:
        case kShapeHemisphereSurface:
            dmin = Vector3f(-1.0f, -1.0f, 0.0f); dmax = Vector3f(1.0f, 1.0f, 1.0f);
            break;
        case kShapeConeBase:
        case kShapeConeBaseRim:
        case kShapeConeVolume:
        case kShapeConeSurface:
            dmin = Vector3f(-sinA, -sinA, 0.0f); dmax = Vector3f(sinA, sinA, 1.0f);
            break;
        case kShapeBox:
            dmin = Vector3f(0.0f, 0.0f, 0.0f); dmax = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kShapeLine:
            dmin = Vector3f(0.0f, 0.0f, 0.0f); dmax = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        default:
            dmin = Vector3f(-1.0f, -1.0f, -1.0f); dmax = Vector3f(1.0f, 1.0f, 1.0f);
            break;
        }
    }

    const float sMax = speedRange[1], sMin = speedRange[0];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Extends the box by one time unit of travel at top speed; max and min keep it from
        // shrinking when that speed is negative.
        hi[axis] = std::max(hi[axis], hi[axis] + dmax[axis] * sMax);
        lo[axis] = std::min(lo[axis], lo[axis] + dmin[axis] * sMax);
        // The low speed's reach is measured from the origin, not from the box. For the box shape a
        // minimum of -3 gives a = -3 on z, pulling lo.z down to -3 or lower.
        float a = dmax[axis] * sMin, b = dmin[axis] * sMin;
        lo[axis] = std::min({lo[axis], a, b});
        hi[axis] = std::max({hi[axis], a, b});
    }
    outMin = lo;
    outMax = hi;
}
