/*
 * Turns one job record into vertex data or into the shared quad index list. GeometryJob is the
 * entry: a record without particles writes indices; any other goes through PrepareGeometryFrame,
 * which completes the matrices, sorts the particles and evaluates colour, size and frame, and then
 * through WriteMeshParticles or GenerateVertices. Entry n of the temp arrays belongs to particle n
 * after sorting, so the sort has to come before the evaluation and both before the writing. The
 * record is released at the end on every path, even when there was no memory to write to.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

// The worker half of particle drawing: the job completes the camera context,
// sorts, evaluates the render-time modules and writes four vertices per
// particle. It touches only its job data, the shared render copy of the
// particles and the chunk memory the device reserved for it.

namespace
{
constexpr float kPivotEpsilon = 1e-5f;

inline Vector3f Column(const Matrix3x3f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}

inline bool IsIdentity(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5) == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}

// Returns zero for a vector too short to have a direction, so degenerate quads get zero bends and
// widths instead of NaN.
inline Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kPivotEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The diagonal (sx, sz, sy) applied on the left: the scaled basis the corner
// formulas are written in.
Matrix3x3f ScaledBasis(const Matrix4x4f& alignment, const Vector3f& scale)
{
    Matrix3x3f basis(alignment);
    // Rows 1 and 2 take z and y in swapped order: scale (1, 2, 3) multiplies row 0 by 1, row 1 by
    // 3 and row 2 by 2.
    const float rowScale[3] = {scale.x, scale.z, scale.y};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            basis.Get(row, column) *= rowScale[row];
    return basis;
}

// Texture rectangle of the current sheet frame, the rectangle of the following one, and the
// fraction of the way between the two.
struct CornerUV
{
    float uLeft, uRight, vBottom, vTop;
    float nextULeft, nextURight, nextVBottom, nextVTop;
    float blend;
};

// Tiles count from the top left while v grows upward. With 4 x 2 tiles and a value of 0.7, frame
// is 5.6 and j is 5: row 1, column 1, so u runs from 0.25 to 0.5, v from 0 to 0.5, and the blend
// toward tile 6 is 0.6.
inline void FrameUV(const ParticleGeometryContext& context, float frameValue, CornerUV& uv)
{
    const float frame = frameValue * context.tileCount;
    const int j = int(frame);
    const int tilesX = context.tilesX;
    auto place = [&](int index, float& uLeft, float& uRight, float& vBottom, float& vTop) {
        const int row = index / tilesX;
        const int column = index - row * tilesX;
        uLeft = float(column) * context.invTilesX;
        uRight = uLeft + context.invTilesX;
        vBottom = (1.0f - context.invTilesY) - float(row) * context.invTilesY;
        vTop = vBottom + context.invTilesY;
    };
    place(j, uv.uLeft, uv.uRight, uv.vBottom, uv.vTop);
    place(j + 1, uv.nextULeft, uv.nextURight, uv.nextVBottom, uv.nextVTop);
    uv.blend = frame - float(j);
}

const CornerUV kWholeUV = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};

// The tangent channel holds no tangent here: it carries the next frame's u and v and the blend
// factor, so that a shader can fade between frames.
inline void WriteVertex(ParticleBillboardVertex& vertex, const Vector3f& position, const Vector3f& normal,
    ColorRGBA32 color, float u, float v, float nextU, float nextV, float blend)
{
    vertex.position = position;
    vertex.normal = normal;
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    vertex.tangent[0] = nextU;
    vertex.tangent[1] = nextV;
    vertex.tangent[2] = blend;
    vertex.tangent[3] = 0.0f;
}

// Writes one quad from its corners (order 0 left/top, 1 right/top, 2
// right/bottom, 3 left/bottom) and the unit directions d0, d1 that bend the
// normals of corners 0 and 1 (2 and 3 take their negations).
inline void WriteQuad(ParticleBillboardVertex* quad, const Vector3f* corners, const Vector3f& d0, const Vector3f& d1,
    const ParticleGeometryContext& context, ColorRGBA32 color, const CornerUV& uv)
{
    // Opposite corners get opposite bends, so two directions are enough for four normals; with
    // normalSpherical at 0 all four equal the facing vector.
    const Vector3f& facing = context.normalFacing;
    const float spherical = context.normalSpherical;
    WriteVertex(quad[0], corners[0], facing + d0 * spherical, color, uv.uLeft, uv.vTop, uv.nextULeft, uv.nextVTop, uv.blend);
    WriteVertex(quad[1], corners[1], facing + d1 * spherical, color, uv.uRight, uv.vTop, uv.nextURight, uv.nextVTop, uv.blend);
    WriteVertex(quad[2], corners[2], facing - d0 * spherical, color, uv.uRight, uv.vBottom, uv.nextURight, uv.nextVBottom,
        uv.blend);
    WriteVertex(quad[3], corners[3], facing - d1 * spherical, color, uv.uLeft, uv.vBottom, uv.nextULeft, uv.nextVBottom,
        uv.blend);
}

// Half the particle's size after the view limits. Camera z comes from the third row of
// systemToCamera, so position must be in system space. Size 30 with limits 0 and 10 gives min(15,
// 5) = 5. Behind a perspective camera z is positive; a minimum above zero then makes lo negative
// and the result 0, which collapses the quad. The maximum is applied last and wins if the limits
// cross.
inline float ClampedHalfSize(const ParticleGeometryContext& context, const Matrix4x4f& systemToCamera,
    const Vector3f& position, float size)
{
    const float z = systemToCamera[2] * position.x + systemToCamera[6] * position.y + systemToCamera[10] * position.z +
        systemToCamera[14];
    const float lo = context.sizeClampAMin * z + context.sizeClampBMin;
    const float hi = context.sizeClampAMax * z + context.sizeClampBMax;
    float h = lo >= 0.0f ? 0.5f * std::max(size, lo) : 0.0f;
    if (hi >= 0.0f)
        h = std::min(h, 0.5f * hi);
    return h;
}

// How a billboard loop turns its basis: by the z rotation, by the three
// Euler angles, or once for all particles.
enum BillboardRotation
{
    kBillboardRotate2D,
    kBillboardRotate3D,
    kBillboardRotateUniform
};

// Variant without a texture sheet: the next-frame coordinates repeat the current ones and the
// blend is 0, so a shader that fades between frames sees the same texel twice.
inline void WriteBillboardVertex(ParticleBillboardVertex& vertex, const Vector3f& position, const Vector3f& normal,
    ColorRGBA32 color, float u, float v)
{
    vertex.position = position;
    vertex.normal = normal;
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    vertex.tangent[0] = u;
    vertex.tangent[1] = v;
    vertex.tangent[2] = 0.0f;
    vertex.tangent[3] = 0.0f;
}

// One loop per pivot use, rotation kind and frame array, so that the
// per-particle work tests no mode.
template<bool kPivot, BillboardRotation kRotation, bool kFrames>
void GenerateBillboardsLoop(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
    const ParticleArrays& particles, const ParticleTempArrays& temp, const Matrix3x3f& basis,
    ParticleBillboardVertex* out)
{
    const Vector3f baseR = Column(basis, 0), baseU = Column(basis, 1), baseF = Column(basis, 2);
    const Vector3f& pivot = settings.pivotOffset;
    const size_t count = temp.count;
    const Vector3f facing = context.normalFacing;
    const float spherical = context.normalSpherical;
    const Matrix4x4f& systemMatrix = context.systemMatrix;
    const Matrix4x4f& systemToCamera = context.systemToCamera;
    const bool worldSpace = IsIdentity(systemMatrix);

    Vector3f uniformR = baseR, uniformU = baseU, uniformF = baseF;
    if constexpr (kRotation == kBillboardRotateUniform)
    {
        // AllEqual also accepts an empty range, so uniformRotation can be set with no particles;
        // the count test protects the read of element 0.
        if (count > 0)
        {
            Matrix3x3f euler;
            if (particles.uses3DRotation)
                EulerToMatrix3x3(Vector3f(-particles.rotationX[0], -particles.rotationY[0], -particles.rotation[0]), euler);
            else
                EulerToMatrix3x3(Vector3f(0.0f, 0.0f, -particles.rotation[0]), euler);
            const Matrix3x3f rotated = basis * euler;
            uniformR = Column(rotated, 0);
            uniformU = Column(rotated, 1);
            uniformF = Column(rotated, 2);
        }
    }
    // A turn in the plane keeps the corner directions' lengths when the two
    // axes are perpendicular and equally long: their reciprocal is then
    // taken once for the job instead of per particle.
    const float lengthR = SqrMagnitude(kRotation == kBillboardRotateUniform ? uniformR : baseR);
    const float lengthU = SqrMagnitude(kRotation == kBillboardRotateUniform ? uniformU : baseU);
    const float dotRU = Dot(kRotation == kBillboardRotateUniform ? uniformR : baseR,
        kRotation == kBillboardRotateUniform ? uniformU : baseU);
    // For perpendicular axes of equal length L, the direction h * (u - r) has length h * L *
    // sqrt(2) at any angle, so one division serves all: unit axes give bend = spherical / 1.414. A
    // pivot moves the corners off centre, and a 3D turn of an unevenly scaled basis changes the
    // lengths, so both take the per-corner path. The tolerances grow with the axes, and lengthR >
    // 0 rules out a division by zero.
    const bool fixedLengths = !kPivot && kRotation != kBillboardRotate3D && std::fabs(dotRU) <= 1e-6f * (lengthR + lengthU) &&
        std::fabs(lengthR - lengthU) <= 1e-6f * (lengthR + lengthU) && lengthR > 0.0f;
    const float bend = fixedLengths ? spherical / std::sqrt(lengthR + lengthU) : 0.0f;

    // The sines and cosines of a block of particles first: the library call
    // then does not cut through the corner arithmetic, which stays in registers.
    constexpr size_t kBlock = 64;
    float cosines[kBlock], sines[kBlock];
    for (size_t i = 0; i < count; ++i)
    {
        if constexpr (kRotation == kBillboardRotate2D)
        {
            // A block is filled when its first particle is reached and read back by i % kBlock:
            // 100 particles fill entries for 0 to 63, then for 64 to 99.
            if ((i % kBlock) == 0)
            {
                const size_t end = std::min(count, i + kBlock);
                for (size_t k = i; k < end; ++k)
                {
                    cosines[k - i] = std::cos(particles.rotation[k]);
                    sines[k - i] = std::sin(particles.rotation[k]);
                }
            }
        }
        const Vector3f& position = particles.position[i];
        const Vector3f p = worldSpace ? position : systemMatrix.MultiplyPoint3(position);
        const float s = temp.size[i];
        // The clamped half size h shapes the quad, while the unclamped size s still scales the
        // pivot below.
        const float h = ClampedHalfSize(context, systemToCamera, position, s);
        Vector3f r, u, f;
        if constexpr (kRotation == kBillboardRotateUniform)
        {
            r = uniformR;
            u = uniformU;
            f = uniformF;
        }
        else if constexpr (kRotation == kBillboardRotate3D)
        {
            Matrix3x3f euler;
            EulerToMatrix3x3(Vector3f(-particles.rotationX[i], -particles.rotationY[i], -particles.rotation[i]), euler);
            const Matrix3x3f rotated = basis * euler;
            r = Column(rotated, 0);
            u = Column(rotated, 1);
            f = Column(rotated, 2);
        }
        else
        {
            const float c = cosines[i % kBlock], sine = sines[i % kBlock];
            // The same turn by the negated angle as in the Euler branches, without a matrix. A
            // quarter turn gives r = -baseU and u = baseR, so a positive rotation turns the quad
            // clockwise when right and up are in their usual places.
            r = baseR * c - baseU * sine;
            u = baseR * sine + baseU * c;
            f = baseF;
        }
        const Vector3f rh = r * h, uh = u * h;
        // Corners go round the quad from left/top over right/top; WriteQuadIndices and the texture
        // coordinates below depend on this order.
        Vector3f c0 = p - rh + uh, c1 = p + rh + uh, c2 = p + rh - uh, c3 = p - rh - uh;
        if constexpr (kPivot)
        {
            // Pivot y is subtracted, so a positive y moves the quad against its up axis.
            const Vector3f shift = r * (pivot.x * s) - u * (pivot.y * s) + f * (pivot.z * s);
            c0 = c0 + shift;
            c1 = c1 + shift;
            c2 = c2 + shift;
            c3 = c3 + shift;
        }
        Vector3f d0, d1;
        if (fixedLengths)
        {
            // A particle clamped to nothing has no corner directions; zero here matches what
            // NormalizeOrZero returns on the other path.
            const float k = h > 0.0f ? bend : 0.0f;
            d0 = (u - r) * k;
            d1 = (u + r) * k;
        }
        else
        {
            d0 = NormalizeOrZero(c0 - p) * spherical;
            d1 = NormalizeOrZero(c1 - p) * spherical;
        }
        const ColorRGBA32 color = temp.color[i];
        ParticleBillboardVertex* quad = out + 4 * i;
        if constexpr (kFrames)
        {
            CornerUV uv;
            FrameUV(context, temp.frame[i], uv);
            WriteVertex(quad[0], c0, facing + d0, color, uv.uLeft, uv.vTop, uv.nextULeft, uv.nextVTop, uv.blend);
            WriteVertex(quad[1], c1, facing + d1, color, uv.uRight, uv.vTop, uv.nextURight, uv.nextVTop, uv.blend);
            WriteVertex(quad[2], c2, facing - d0, color, uv.uRight, uv.vBottom, uv.nextURight, uv.nextVBottom, uv.blend);
            WriteVertex(quad[3], c3, facing - d1, color, uv.uLeft, uv.vBottom, uv.nextULeft, uv.nextVBottom, uv.blend);
        }
        else
        {
            WriteBillboardVertex(quad[0], c0, facing + d0, color, 0.0f, 1.0f);
            WriteBillboardVertex(quad[1], c1, facing + d1, color, 1.0f, 1.0f);
            WriteBillboardVertex(quad[2], c2, facing - d0, color, 1.0f, 0.0f);
            WriteBillboardVertex(quad[3], c3, facing - d1, color, 0.0f, 0.0f);
        }
    }
}

template<bool kPivot, BillboardRotation kRotation>
void GenerateBillboardsForRotation(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
    const ParticleArrays& particles, const ParticleTempArrays& temp, const Matrix3x3f& basis,
    ParticleBillboardVertex* out)
{
    if (temp.frame != nullptr)
        GenerateBillboardsLoop<kPivot, kRotation, true>(context, settings, particles, temp, basis, out);
    else
        GenerateBillboardsLoop<kPivot, kRotation, false>(context, settings, particles, temp, basis, out);
}

template<bool kPivot>
void GenerateBillboards(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
    const ParticleArrays& particles, const ParticleTempArrays& temp, ParticleBillboardVertex* out)
{
    // The alignment only chooses the basis, before the loop.
    const Matrix4x4f* alignment = &context.cameraToWorld;
    Matrix4x4f identity = Matrix4x4f::Identity();
    // Any other alignment value keeps the camera's axes. The identity matrix is declared outside
    // the branch because alignment may point at it until ScaledBasis has run.
    if (settings.renderAlignment == kParticleAlignWorld)
        alignment = &identity;
    else if (settings.renderAlignment == kParticleAlignLocal)
        alignment = &context.localAlignment;
    const Matrix3x3f basis = ScaledBasis(*alignment, context.systemScale);
    if (context.uniformRotation)
        GenerateBillboardsForRotation<kPivot, kBillboardRotateUniform>(context, settings, particles, temp, basis, out);
    else if (particles.uses3DRotation)
        GenerateBillboardsForRotation<kPivot, kBillboardRotate3D>(context, settings, particles, temp, basis, out);
    else
        GenerateBillboardsForRotation<kPivot, kBillboardRotate2D>(context, settings, particles, temp, basis, out);
}

// Draws each particle as a strip from its position back along its velocity as the camera sees it.
// The particle's rotation is not read; the direction of motion replaces it.
template<bool kPivot>
void GenerateStretched(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
    const ParticleArrays& particles, const ParticleTempArrays& temp, ParticleBillboardVertex* out)
{
    const Matrix3x3f basis = ScaledBasis(context.cameraToWorld, context.systemScale);
    const Vector3f& pivot = settings.pivotOffset;
    const size_t count = temp.count;
    const bool animated = particles.animatedVelocity.size() >= count;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& position = particles.position[i];
        const Vector3f p = context.systemMatrix.MultiplyPoint3(position);
        const float s = temp.size[i];
        const float h = ClampedHalfSize(context, context.systemToCamera, position, s);
        const Vector3f pc = context.worldToCamera.MultiplyPoint3(p);
        Vector3f velocity = particles.velocity[i];
        if (animated)
            velocity = velocity + particles.animatedVelocity[i];
        // The particle's velocity is in system space and the camera's was already converted by
        // PrepareGeometryFrame, so the subtraction takes place in camera space.
        const Vector3f v =
            context.systemToCamera.MultiplyVector3(velocity) - context.cameraVelocity * settings.cameraVelocityScale;
        const float speedSquared = SqrMagnitude(v);
        float stretch = settings.velocityScale;
        // Multiplying v by lengthScale * s / speed gives a length that does not depend on speed.
        // With speed 4, velocityScale 0.1, lengthScale 2 and size 1, stretch is 0.1 + 0.5 and the
        // tail lies 2.4 behind: 0.4 from speed and 2 from size. Nearly still particles skip the
        // term, as the divisor would approach zero.
        if (speedSquared > kPivotEpsilon)
            stretch += settings.lengthScale * s / std::sqrt(speedSquared);
        const Vector3f tail = pc - v * stretch;
        // The camera sits at the origin of its own space, so this product is normal to the plane
        // through the eye, the head and the tail; its x and y give the direction across the strip.
        // Motion straight along the line to the eye makes it zero, and the strip has no width.
        const Vector3f cross = Cross(tail, pc);
        const Vector3f sideDirection = NormalizeOrZero(Vector3f(cross.x, cross.y, 0.0f));
        const Vector3f w = basis.MultiplyVector3(sideDirection * h);
        const Vector3f tailWorld = context.cameraToWorld.MultiplyPoint3(tail);
        // Corners 0 and 3 sit at the particle, 1 and 2 at the tail, so u runs along the strip from
        // head to tail and v across it.
        Vector3f corners[4] = {p + w, tailWorld + w, tailWorld - w, p - w};
        if constexpr (kPivot)
        {
            const Vector3f n = NormalizeOrZero(Vector3f(v.x, v.y, 0.0f));
            const Vector3f o = (sideDirection * pivot.x + n * pivot.y + Vector3f(0.0f, 0.0f, pivot.z)) * s;
            const Vector3f shift = basis.MultiplyVector3(o);
            for (Vector3f& corner : corners)
                corner = corner + shift;
        }
        CornerUV uv = kWholeUV;
        if (temp.frame != nullptr)
            FrameUV(context, temp.frame[i], uv);
        const Vector3f side = NormalizeOrZero(w);
        WriteQuad(out + 4 * i, corners, side, side, context, temp.color[i], uv);
    }
}

// Horizontal (mode 2) and vertical (mode 3) billboards: the quad is turned
// by the particle's rotation in the plane of quadRight and quadUp, every
// corner at distance h.
template<bool kPivot>
void GenerateFlat(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
    const ParticleArrays& particles, const ParticleTempArrays& temp, ParticleBillboardVertex* out)
{
    // quadRight and quadUp arrive in camera space; this basis, camera to world with the system's
    // scale, brings the corners back to world space.
    const Matrix3x3f basis = ScaledBasis(context.cameraToWorld, context.systemScale);
    const Vector3f& pivot = settings.pivotOffset;
    const Vector3f& quadRight = context.quadRight;
    const Vector3f& quadUp = context.quadUp;
    const size_t count = temp.count;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& position = particles.position[i];
        const Vector3f p = context.systemMatrix.MultiplyPoint3(position);
        const float s = temp.size[i];
        const float h = ClampedHalfSize(context, context.systemToCamera, position, s);
        // The added angle is a quarter of pi, which places the corners on the diagonals. Unrotated
        // with h = 0.5, c and e are both about 0.354, so the edges are about 0.707 long before the
        // basis scales them.
        const float a = particles.rotation[i] + 0.7853981f;
        const float c = h * std::cos(a);
        const float e = h * std::sin(a);
        const Vector3f d1 = quadUp * c - quadRight * e;
        const Vector3f d2 = quadRight * c + quadUp * e;
        const Vector3f w1 = basis.MultiplyVector3(d1);
        const Vector3f w2 = basis.MultiplyVector3(d2);
        Vector3f corners[4] = {p + w2, p + w1, p - w2, p - w1};
        if constexpr (kPivot)
        {
            // As in mode 0: x toward increasing u (corner 0 to corner 1), y
            // toward decreasing v (corner 0 to corner 3), both turned with the quad.
            const Vector3f uDirection = NormalizeOrZero(d1 - d2);
            const Vector3f vDirection = NormalizeOrZero(d1 + d2);
            const Vector3f o = uDirection * (pivot.x * s) - vDirection * (pivot.y * s) + Vector3f(0.0f, 0.0f, pivot.z * s);
            const Vector3f shift = basis.MultiplyVector3(o);
            for (Vector3f& corner : corners)
                corner = corner + shift;
        }
        CornerUV uv = kWholeUV;
        if (temp.frame != nullptr)
            FrameUV(context, temp.frame[i], uv);
        // Corner order of the flat quads: u 0/1/1/0, v 1/1/0/0, as for the others.
        WriteQuad(out + 4 * i, corners, NormalizeOrZero(corners[0] - p), NormalizeOrZero(corners[1] - p), context,
            temp.color[i], uv);
    }
}

// Exact comparison, so element 0 can stand for all. An array shorter than count gives false; a
// count of zero or one gives true if the array is long enough.
bool AllEqual(const dynamic_array<float>& values, size_t count)
{
    if (values.size() < count)
        return false;
    for (size_t i = 1; i < count; ++i)
        if (values[i] != values[0])
            return false;
    return true;
}

// The index remembers where the particle stood before the sort; the key is a float's bit pattern,
// compared as an unsigned integer.
struct SortPair
{
    uint32_t index;
    uint32_t key;
};

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

namespace
{
// One used mesh's channels as the job reads them: floats of enough
// components and four-byte colours; anything else reads as absent.
struct MeshChannelReaders
{
    // The pointers borrow from vertex data that the plan's reference keeps alive; a null pointer
    // marks an absent channel.
    const uint8_t* position = nullptr;
    uint32_t positionStride = 0;
    const uint8_t* normal = nullptr;
    uint32_t normalStride = 0;
    const uint8_t* tangent = nullptr;
    uint32_t tangentStride = 0;
    const uint8_t* color = nullptr;
    uint32_t colorStride = 0;
    const uint8_t* texCoord[4] = {};
    uint32_t texCoordStride[4] = {};
    uint32_t texCoordDimension[4] = {};

    void Init(const VertexData& data)
    {
        auto channel = [&](int index, uint8_t format, uint32_t dimension, const uint8_t*& pointer, uint32_t& stride) {
            const ChannelInfo& info = data.GetChannel(index);
            // A channel of another format or with too few components leaves its pointer null, so
            // the writers never take other formats for floats or read past an element.
            if (info.dimension < dimension || info.format != format)
                return;
            StrideIterator<uint8_t> it = data.MakeStrideIterator<uint8_t>(index);
            pointer = static_cast<const uint8_t*>(it.GetPointer());
            stride = it.GetStride();
        };
        channel(kShaderChannelVertex, kChannelFormatFloat, 3, position, positionStride);
        channel(kShaderChannelNormal, kChannelFormatFloat, 3, normal, normalStride);
        channel(kShaderChannelTangent, kChannelFormatFloat, 4, tangent, tangentStride);
        channel(kShaderChannelColor, kChannelFormatColor, 4, color, colorStride);
        for (int n = 0; n < 4; ++n)
        {
            const ChannelInfo& info = data.GetChannel(kShaderChannelTexCoord0 + n);
            if (info.format != kChannelFormatFloat || info.dimension == 0)
                continue;
            channel(kShaderChannelTexCoord0 + n, kChannelFormatFloat, 1, texCoord[n], texCoordStride[n]);
            texCoordDimension[n] = info.dimension;
        }
    }
};

inline Vector3f ReadVector3(const uint8_t* base, uint32_t stride, uint32_t vertex)
{
    Vector3f v;
    std::memcpy(&v, base + size_t(vertex) * stride, sizeof(v));
    return v;
}

inline void WriteFloats(uint8_t* destination, const float* values, uint32_t count)
{
    std::memcpy(destination, values, sizeof(float) * count);
}

struct MeshFrame
{
    float column, row, blend;
};

// One particle's copy of its mesh, for one of the six combinations of frame
// array and normal/tangent mask.
template<bool kFrames, uint32_t kMask>
void WriteMeshVertices(const MeshParticleDrawInfo& plan, const MeshParticleDrawInfo::UsedMesh& mesh,
    const MeshChannelReaders& reader, const Matrix4x4f& scaled, const Matrix4x4f& rotation, const Vector3f& offset,
    ColorRGBA32 color, const MeshFrame& frame, float invTilesX, float invTilesY, float tilesY, uint8_t* out)
{
    const VertexChannelsLayout& layout = plan.layout;
    const uint32_t stride = plan.stride;
    const uint32_t positionOffset = layout.channels[kShaderChannelVertex].offset;
    const uint32_t colorOffset = layout.channels[kShaderChannelColor].offset;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
    {
        uint8_t* vertex = out + size_t(v) * stride;
        // The pivot offset is added before the matrix, so it turns with the particle. The result
        // is in system space; DrawMeshes sets the matrix that takes it to the world.
        const Vector3f position = scaled.MultiplyPoint3(ReadVector3(reader.position, reader.positionStride, v) + offset);
        std::memcpy(vertex + positionOffset, &position, sizeof(position));
        if constexpr ((kMask & 2u) != 0)
        {
            // Normals use the matrix without scale, and the vector product leaves the translation
            // out, so rotation alone acts on them. A mesh without normals, beside a first mesh
            // that has them, writes zeros to keep the shared layout.
            const Vector3f normal = reader.normal != nullptr
                ? rotation.MultiplyVector3(ReadVector3(reader.normal, reader.normalStride, v))
                : Vector3f(0.0f, 0.0f, 0.0f);
            std::memcpy(vertex + layout.channels[kShaderChannelNormal].offset, &normal, sizeof(normal));
        }
        ColorRGBA32 c = color;
        if (reader.color != nullptr)
        {
            ColorRGBA32 m;
            std::memcpy(&m, reader.color + size_t(v) * reader.colorStride, sizeof(m));
            // The byte product uses m + 1 so that 255 is neutral: a particle value of 200 stays
            // 200 with a mesh value of 255 (256 * 200 >> 8) and becomes 100 with 127.
            c = ColorRGBA32(uint8_t(((m.r + 1) * color.r) >> 8), uint8_t(((m.g + 1) * color.g) >> 8),
                uint8_t(((m.b + 1) * color.b) >> 8), uint8_t(((m.a + 1) * color.a) >> 8));
        }
        std::memcpy(vertex + colorOffset, &c, sizeof(c));
        for (uint32_t n = 0; n < plan.texCoordChannels; ++n)
        {
            const ChannelInfo& info = layout.channels[kShaderChannelTexCoord0 + n];
            // Zeros fill the components this mesh lacks, because the layout takes the widest
            // version among the used meshes.
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const uint32_t meshDimension = reader.texCoord[n] != nullptr ? std::min<uint32_t>(reader.texCoordDimension[n], 4) : 0;
            if (meshDimension > 0)
                std::memcpy(values, reader.texCoord[n] + size_t(v) * reader.texCoordStride[n], sizeof(float) * meshDimension);
            if constexpr (kFrames)
            {
                // Moves the mesh's 0 to 1 coordinates into one tile. With 4 x 2 tiles, column 1,
                // row 1 and a mesh coordinate of (0.5, 0.5), u is 1.5 * 0.25 = 0.375 and v is (0.5
                // + 2 - 1 - 1) * 0.5 = 0.25, inside the lower row. The blend fraction is passed on
                // only if the mesh has a third component.
                values[0] = (values[0] + frame.column) * invTilesX;
                values[1] = (values[1] + tilesY - 1.0f - frame.row) * invTilesY;
                values[2] = meshDimension >= 3 ? frame.blend : 0.0f;
                values[3] = 0.0f;
            }
            WriteFloats(vertex + info.offset, values, std::min<uint32_t>(info.dimension, 4));
        }
        if constexpr ((kMask & 128u) != 0)
        {
            float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (reader.tangent != nullptr)
            {
                std::memcpy(tangent, reader.tangent + size_t(v) * reader.tangentStride, sizeof(tangent));
                const Vector3f t = rotation.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
                tangent[0] = t.x;
                tangent[1] = t.y;
                tangent[2] = t.z;
            }
            WriteFloats(vertex + layout.channels[kShaderChannelTangent].offset, tangent, 4);
        }
    }
}

typedef void (*MeshVertexWriter)(const MeshParticleDrawInfo&, const MeshParticleDrawInfo::UsedMesh&,
    const MeshChannelReaders&, const Matrix4x4f&, const Matrix4x4f&, const Vector3f&, ColorRGBA32, const MeshFrame&, float,
    float, float, uint8_t*);

// The variants 1-6: with frames 130, 2, 0, then without frames 130, 2, 0.
MeshVertexWriter SelectMeshVertexWriter(bool frames, uint32_t mask)
{
    switch (mask)
    {
        case 130u: return frames ? &WriteMeshVertices<true, 130u> : &WriteMeshVertices<false, 130u>;
        case 2u: return frames ? &WriteMeshVertices<true, 2u> : &WriteMeshVertices<false, 2u>;
        case 0u: return frames ? &WriteMeshVertices<true, 0u> : &WriteMeshVertices<false, 0u>;
        default: return nullptr;
    }
}
}

// Copies the chosen mesh once per particle into the room the plan reserved. Both destinations
// point at the start of this renderer's room, and vertexBase and indexBase run through it in the
// order in which DrawMeshes walks the chunks.
void ParticleSystemRenderer::WriteMeshParticles(const ParticleGeometryContext& context,
    const ParticleRendererSettings& settings, const MeshParticleDrawInfo& plan, const ParticleArrays& particles,
    const ParticleTempArrays& temp, uint8_t* vertexDestination, uint16_t* indexDestination)
{
    const int k = plan.meshCount;
    if (k == 0 || plan.chunkCount == 0 || vertexDestination == nullptr)
        return;
    MeshChannelReaders readers[kMaxMeshes];
    for (int m = 0; m < k; ++m)
        readers[m].Init(plan.meshes[m].data->m_VertexData);
    const bool frames = temp.frame != nullptr;
    const MeshVertexWriter write = SelectMeshVertexWriter(frames, plan.normalTangentMask);
    // The smaller of the two counts keeps reads of the temp arrays and of the particle arrays in
    // range.
    const size_t count = std::min(temp.count, particles.array_size());
    const bool seeds = particles.randomSeed.size() >= count;
    const bool axes = particles.axisOfRotation.size() >= count;
    const bool rotation3D = particles.uses3DRotation && particles.rotationX.size() >= count && particles.rotationY.size() >= count;
    const Vector3f& pivot = settings.pivotOffset;
    const Vector3f& scale = context.systemScale;
    const float tilesX = float(context.tilesX);
    const float tilesY = float(context.tilesY & 0x7FFF);
    bool warned = false;

    uint32_t vertexBase = 0, indexBase = 0;
    size_t i = 0;
    for (int chunk = 0; chunk < plan.chunkCount; ++chunk)
    {
        // The plan fixed each chunk's room; a particle that would not fit it
        // (the order changed since, by sorting) is left out.
        const uint32_t vertexEnd = plan.chunkVertices[chunk];
        const uint32_t indexEnd = plan.chunkIndices[chunk];
        const uint32_t chunkStart = vertexBase;
        for (; i < plan.chunkParticle[chunk] && i < count; ++i)
        {
            const int m = seeds ? MeshParticleDrawInfo::ChooseMesh(particles.randomSeed[i], k) : 0;
            const MeshParticleDrawInfo::UsedMesh& mesh = plan.meshes[m];
            // Indices are relative to the chunk, since DrawMeshes passes the chunk's first vertex
            // as baseVertex. With the chunk starting at 300 and vertexBase at 340, b is 40 and
            // mesh index 2 becomes 42.
            const uint32_t b = vertexBase - chunkStart;
            if (vertexBase + mesh.vertexCount > vertexEnd || indexBase + mesh.indexCount > indexEnd ||
                b + mesh.vertexCount > MeshParticleDrawInfo::kChunkVertexLimit - 1 || readers[m].position == nullptr)
                continue;
            if (write == nullptr)
            {
                if (!warned)
                    LogString("Invalid normalTangentMask", 0, __FILE__, __LINE__, kLogModeError);
                warned = true;
                continue;
            }
            const float s = temp.size[i];
            const Vector3f offset(pivot.x * s, -pivot.z * s, pivot.y * s);
            Quaternionf q;
            if (rotation3D)
                EulerToQuaternion(Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotation[i]), kOrderZXY, q);
            else
            {
                // Axis and angle give the quaternion by the half-angle formula: half a turn about
                // y has half = pi / 2 and q = (0, 1, 0, 0). A missing axis array or an axis
                // without length falls back to y.
                Vector3f axis = axes ? particles.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
                const float length = Magnitude(axis);
                axis = length > kPivotEpsilon ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
                const float half = 0.5f * particles.rotation[i];
                const float sine = std::sin(half);
                q = Quaternionf(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
            }
            Matrix4x4f rotation;
            rotation.SetTR(particles.position[i], q);
            Matrix4x4f scaled = rotation;
            // Scaling the first three columns applies the scale before the rotation and leaves the
            // translation in the fourth column untouched.
            const float columnScale[3] = {s * scale.x, s * scale.y, s * scale.z};
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    scaled.Get(row, column) *= columnScale[column];
            MeshFrame frame = {0.0f, 0.0f, 0.0f};
            if (frames)
            {
                // The same split as in FrameUV: 0.7 of 8 tiles gives 5.6, so with 4 columns the
                // tile is column 1, row 1, with a blend of 0.6.
                const float value = temp.frame[i] * context.tileCount;
                const int j = int(value);
                const int row = j / int(context.tilesX);
                frame.column = float(j - row * int(context.tilesX));
                frame.row = float(row);
                frame.blend = value - float(j);
            }
            write(plan, mesh, readers[m], scaled, rotation, offset, temp.color[i], frame, 1.0f / tilesX, 1.0f / tilesY,
                tilesY, vertexDestination + size_t(vertexBase) * plan.stride);
            if (indexDestination != nullptr)
            {
                uint16_t* out = indexDestination + indexBase;
                for (uint32_t t = 0; t < mesh.indexCount; ++t)
                    out[t] = uint16_t(b + mesh.indices[t]);
            }
            vertexBase += mesh.vertexCount;
            indexBase += mesh.indexCount;
        }
        // Room nobody took draws nothing: degenerate triangles on the chunk's first vertex.
        if (indexDestination != nullptr)
            for (; indexBase < indexEnd; ++indexBase)
                indexDestination[indexBase] = 0;
        // The next chunk starts at its planned place even if this one was not filled, because
        // DrawMeshes takes its offsets from the plan and not from what was written.
        indexBase = indexEnd;
        vertexBase = vertexEnd;
    }
}

// The two triangles share the diagonal from corner 0 to corner 2: quad 2 gives 8, 9, 10 and 8, 10,
// 11. One list serves all billboard renderers of the chunk, since each draw only moves the base
// vertex.
void ParticleSystemRenderer::WriteQuadIndices(uint16_t* destination, uint32_t indexCount)
{
    const uint32_t quads = indexCount / 6;
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t b = uint16_t(4 * q);
        uint16_t* out = destination + 6 * q;
        out[0] = b;
        out[1] = uint16_t(b + 1);
        out[2] = uint16_t(b + 2);
        out[3] = b;
        out[4] = uint16_t(b + 2);
        out[5] = uint16_t(b + 3);
    }
}

// Reorders the particle arrays themselves, not an index list, so whatever is evaluated per
// particle has to come afterwards. An unknown mode or fewer than two particles leaves the order as
// it is.
void ParticleSystemRenderer::SortParticles(
    ParticleArrays& particles, int sortMode, const Matrix4x4f& systemToCamera, const Matrix4x4f& cameraToWorld)
{
    const size_t count = particles.array_size();
    if (count < 2 || sortMode < kParticleSortDistance || sortMode > kParticleSortYoungestLast)
        return;
    dynamic_array<SortPair> pairs(kMemTempJobAlloc);
    pairs.resize_uninitialized(count);
    if (sortMode == kParticleSortDistance)
    {
        // The third row of systemToCamera is the camera's z axis in system space, so the key
        // measures depth along the view and not the distance from the eye; lower values are
        // farther in front.
        const Vector3f d = NormalizeOrZero(Vector3f(systemToCamera[2], systemToCamera[6], systemToCamera[10]));
        const float w = -Dot(d, cameraToWorld.GetPosition());
        // Of two negative floats, the larger magnitude has the larger bit pattern: -10 is
        // 0xC1200000 and -2 is 0xC0000000, so descending keys put the farthest first. Capping at a
        // tiny negative value keeps the sign bit set; depths above it all get this one key and
        // come last.
        const float largest = -1.0f / 8388608.0f;
        for (size_t i = 0; i < count; ++i)
            pairs[i] = SortPair{uint32_t(i), FloatBits(std::min(Dot(d, particles.position[i]) + w, largest))};
    }
    else
    {
        const bool oldestLast = sortMode == kParticleSortOldestLast;
        for (size_t i = 0; i < count; ++i)
        {
            // Floats from 0 to 100 sort like their bit patterns. For oldest last, ages 20 and 80
            // give keys 80 and 20, so the younger particle comes first; otherwise the age itself
            // is the key and the youngest ends up last.
            const float age = particles.agePercent[i];
            pairs[i] = SortPair{uint32_t(i), FloatBits(oldestLast ? 100.0f - age : age)};
        }
    }
    // Integer keys give std::sort the strict ordering it needs even if a value were NaN. Particles
    // with equal keys may change places, as the sort is not stable.
    std::sort(pairs.begin(), pairs.end(), [](const SortPair& a, const SortPair& b) { return a.key > b.key; });

    // Position n takes the particle pairs[n].index: applied by cycles of
    // swaps of every array at once.
    dynamic_array<uint8_t> done(kMemTempJobAlloc);
    done.resize_initialized(count, 0);
    for (size_t start = 0; start < count; ++start)
    {
        if (done[start])
            continue;
        // With indices 2, 0, 1 and particles A, B, C, Swap(0, 2) gives C, B, A and Swap(2, 1)
        // gives C, A, B; the next index is start, which closes the cycle. The done marks stop a
        // later start from walking the same cycle again.
        size_t j = start;
        for (;;)
        {
            done[j] = 1;
            const size_t k = pairs[j].index;
            if (k == start)
                break;
            particles.Swap(j, k);
            j = k;
        }
    }
}

// Sorting needs systemToCamera and the inverse camera matrix, so both are computed first. Run this
// once per job: the camera velocity is converted in place, and a second call would convert it
// again.
void ParticleSystemRenderer::PrepareGeometryFrame(ParticleRenderJobData& job)
{
    ParticleGeometryContext& context = job.context;
    const ParticleRendererSettings& settings = job.settings;
    ParticleSystemParticles& particles = *job.particles;
    MultiplyMatrices3x4(context.worldToCamera, context.systemMatrix, context.systemToCamera);
    Matrix4x4f::InvertGeneral3D(context.worldToCamera, context.cameraToWorld);
    context.cameraVelocity = context.worldToCamera.MultiplyVector3(context.cameraVelocity);
    if (settings.sortMode != kParticleSortNone)
        SortParticles(particles, settings.sortMode, context.systemToCamera, context.cameraToWorld);
    // The temp arrays have room for the count seen when the record was made. A longer particle
    // array is cut to that, and a shorter one lowers temp.count for the loops that follow.
    const size_t count = std::min(job.temp.count, particles.array_size());
    job.temp.count = count;
    ParticleSystem::EvaluateRenderModules(particles, job.temp.color, job.temp.size, job.temp.frame, 0, count);

    context.tileCount = float(context.tilesX) * float(context.tilesY & 0x7FFF);
    context.invTilesX = 1.0f / float(context.tilesX);
    context.invTilesY = 1.0f / float(context.tilesY & 0x7FFF);
    // Set after the products above; whoever reads tilesY from here on has to mask with 0x7FFF to
    // get the count.
    if (job.temp.frame != nullptr)
        context.tilesY = uint16_t(context.tilesY | 0x8000);

    // The flat quad's axes in world space: the horizontal mode lies in the x-z plane, while the
    // vertical mode stands along y with a right axis whose y is 0. Both axes are then moved to
    // camera space, where GenerateFlat expects them.
    Vector3f quadRight(-1.0f, 0.0f, 0.0f);
    Vector3f quadUp(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderVerticalBillboard)
    {
        quadUp = Vector3f(0.0f, 1.0f, 0.0f);
        quadRight = NormalizeOrZero(Vector3f(context.worldToCamera.Get(2, 2), 0.0f, -context.worldToCamera.Get(0, 2)));
    }
    context.quadRight = context.worldToCamera.MultiplyVector3(quadRight);
    context.quadUp = context.worldToCamera.MultiplyVector3(quadUp);

    // normalDirection mixes two normals. 1 gives theta = 90 degrees, with a sine of 1 and a cosine
    // of about 0, so all corners share the facing normal; 0 leaves only the outward bend. The last
    // factor turns degrees into radians.
    const float theta = settings.normalDirection * 90.0f * 0.017453292f;
    const float c0 = settings.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f;
    context.normalSpherical = c0 * std::cos(theta);
    Vector3f facing;
    if (settings.renderMode == kParticleRenderBillboard || settings.renderMode == kParticleRenderStretched)
        facing = context.cameraToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    else
    {
        const Vector3f cameraSpace = NormalizeOrZero(Cross(context.quadRight, context.quadUp));
        facing = context.cameraToWorld.MultiplyVector3(context.worldToCamera.MultiplyVector3(cameraSpace));
    }
    context.normalFacing = facing * std::sin(theta);

    // One basis for all when every rotation in use holds one value.
    bool uniform = AllEqual(particles.rotation, count);
    if (uniform && particles.uses3DRotation)
        uniform = AllEqual(particles.rotationX, count) && AllEqual(particles.rotationY, count);
    context.uniformRotation = uniform;
}

void ParticleSystemRenderer::GenerateVertices(const ParticleGeometryContext& context,
    const ParticleRendererSettings& settings, const ParticleArrays& particles, const ParticleTempArrays& temp,
    ParticleBillboardVertex* destination)
{
    // The threshold is compared with the squared length, so a pivot shorter than about 0.003
    // counts as none and the loops without pivot work are used.
    const bool pivot = SqrMagnitude(settings.pivotOffset) > kPivotEpsilon;
    switch (settings.renderMode)
    {
        case kParticleRenderBillboard:
            pivot ? GenerateBillboards<true>(context, settings, particles, temp, destination)
                  : GenerateBillboards<false>(context, settings, particles, temp, destination);
            break;
        case kParticleRenderStretched:
            pivot ? GenerateStretched<true>(context, settings, particles, temp, destination)
                  : GenerateStretched<false>(context, settings, particles, temp, destination);
            break;
        case kParticleRenderHorizontalBillboard:
        case kParticleRenderVerticalBillboard:
            pivot ? GenerateFlat<true>(context, settings, particles, temp, destination)
                  : GenerateFlat<false>(context, settings, particles, temp, destination);
            break;
        default:
            break;
    }
}

void ParticleSystemRenderer::ReleaseJobData(ParticleRenderJobData* job)
{
    // The mesh data outlives a mesh destroyed meanwhile until here.
    ReleaseMeshPlan(job->meshPlan);
    if (job->particles != nullptr)
        ReleaseParticleSystemParticles(job->particles);
    if (job->temp.color != nullptr)
        KEMRA_FREE(kMemTempJobAlloc, job->temp.color);
    job->~ParticleRenderJobData();
    KEMRA_FREE(kMemTempJobAlloc, job);
}

void ParticleSystemRenderer::GeometryJob(void* taskPointer)
{
    GeometryJobTask& task = *static_cast<GeometryJobTask*>(taskPointer);
    ParticleRenderJobData* job = reinterpret_cast<ParticleRenderJobData*>(task.data[0]);
    if (job->particles == nullptr)
    {
        // Without index memory nothing is written, but the job still goes on to release its
        // record.
        if (job->output.indexData != nullptr)
            WriteQuadIndices(static_cast<uint16_t*>(job->output.indexData), job->indexCount);
    }
    else if (job->output.vertexData != nullptr)
    {
        PrepareGeometryFrame(*job);
        if (job->meshPlan.meshCount > 0)
            WriteMeshParticles(job->context, job->settings, job->meshPlan, *job->particles, job->temp,
                static_cast<uint8_t*>(job->output.vertexData), static_cast<uint16_t*>(job->output.indexData));
        else
            GenerateVertices(job->context, job->settings, *job->particles, job->temp,
                static_cast<ParticleBillboardVertex*>(job->output.vertexData));
    }
    // The record is gone after this call, and task.output points into it, so neither may be used
    // any more.
    ReleaseJobData(job);
}
