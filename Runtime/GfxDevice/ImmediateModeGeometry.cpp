/*
 * Draws geometry given one vertex at a time, as well as ready-made cubes and rough spheres. Begin
 * opens a batch in either the device's shared dynamic buffer or a vertex buffer owned here,
 * vertices are copied into it, and End draws it. A batch that fills up earlier is drawn at once
 * and a new one opened. Both paths share the write cursor and vertex count, which DrawBatch
 * resets. The buffers owned here are made on first use and go back to the device through
 * ReleaseBuffers.
 */
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr uint32_t kStride = sizeof(ImmediateVertex);

// The dodecahedron whose inscribed sphere has radius 1: its vertices lie at
// this distance from the centre.
constexpr float kDodecahedronRadius = 1.2584079f;
// Directions of about unit length, rounded to three decimals. Scaled by the radius above, a face
// lies at 0.795 * 1.2584 = 1.0 from the centre.
const float kDodecahedronDirections[20][3] = {
    {0.607f, 0.0f, 0.795f}, {0.188f, 0.577f, 0.795f}, {-0.491f, 0.357f, 0.795f}, {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f}, {0.982f, 0.0f, 0.188f}, {0.304f, 0.934f, 0.188f}, {-0.795f, 0.577f, 0.188f},
    {-0.795f, -0.577f, 0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, 0.577f, -0.188f}, {-0.304f, 0.934f, -0.188f},
    {-0.982f, 0.0f, -0.188f}, {-0.304f, -0.934f, -0.188f}, {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f}, {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
// The 12 faces, each as its 5 corners counter-clockwise seen from outside,
// so the fans face outward. The face normals are the directions of an
// icosahedron: the two poles and two rings of five at z = +-0.447, the upper
// ring between the top face's corners.
struct DodecahedronFaces
{
    int corners[12][5];

    DodecahedronFaces()
    {
        for (int face = 0; face < 12; ++face)
        {
            // A face's own corners have a dot product of about 0.795 with its normal and the next
            // nearest vertices about 0.188, so a cut at 0.7 separates them despite the rounding.
            const Vector3f n = FaceNormal(face);
            int found[5];
            int count = 0;
            for (int v = 0; v < 20 && count < 5; ++v)
            {
                if (Dot(Direction(v), n) > 0.7f)
                    found[count++] = v;
            }
            // Order the corners by their angle around the normal.
            const Vector3f u = Normalize(Cross(std::fabs(n.z) < 0.9f ? Vector3f(0, 0, 1) : Vector3f(1, 0, 0), n));
            // The reference axis for u changes to x at the two poles, whose normals are parallel
            // to z: that cross product would be zero and have no direction. u and w span the
            // face's plane, and angles from u towards w grow counter-clockwise around n.
            const Vector3f w = Cross(n, u);
            std::sort(found, found + count, [&](int a, int b) {
                return std::atan2(Dot(Direction(a), w), Dot(Direction(a), u)) <
                    std::atan2(Dot(Direction(b), w), Dot(Direction(b), u));
            });
            // Relies on exactly five corners having been found; a changed table or cut must keep
            // that true.
            for (int i = 0; i < 5; ++i)
                corners[face][i] = found[i];
        }
    }

    static Vector3f Direction(int v)
    {
        return Vector3f(kDodecahedronDirections[v][0], kDodecahedronDirections[v][1], kDodecahedronDirections[v][2]);
    }

    static Vector3f FaceNormal(int face)
    {
        if (face == 0)
            return Vector3f(0.0f, 0.0f, 1.0f);
        if (face == 11)
            return Vector3f(0.0f, 0.0f, -1.0f);
        const bool upper = face <= 5;
        // Upper faces 1 to 5 sit at 36, 108, 180, 252 and 324 degrees, lower faces 6 to 10 at 0,
        // 72, 144, 216 and 288. The half-step offset lets the two rings interlock.
        const float azimuth = (upper ? 36.0f + 72.0f * float(face - 1) : 72.0f * float(face - 6)) * 3.14159265f / 180.0f;
        return Vector3f(0.894f * std::cos(azimuth), 0.894f * std::sin(azimuth), upper ? 0.447f : -0.447f);
    }
};

const DodecahedronFaces& GetDodecahedronFaces()
{
    // Built on the first call, so the search and sort run once.
    static const DodecahedronFaces s_Faces;
    return s_Faces;
}
}

ImmediateModeGeometry::ImmediateModeGeometry(GfxDevice& device)
    : m_Device(device), m_VertexBuffer(nullptr), m_QuadIndexBuffer(nullptr), m_WriteCursor(nullptr),
      m_Mode(kPrimitiveTriangles), m_VertexCount(0), m_UseDynamicVBO(GetGraphicsCaps().immediateUsesDynamicVBO)
{
    const int firstTarget = GetGraphicsCaps().immediateAlternativeChannels ? 12 : -1;
    // Channels 1 and 2 trade places and channels 3 to 6 go to targets 4 to 7, leaving target 3
    // unbound. The alternative set maps the seven channels in order to targets 12 to 18.
    static const int kTargets[] = {0, 2, 1, 4, 5, 6, 7};
    for (int channel = 0; channel < 7; ++channel)
        m_DefaultChannels.Bind(channel, firstTarget >= 0 ? firstTarget + channel : kTargets[channel]);
    m_Channels = m_DefaultChannels;
    ResetCurrentVertex();
    m_Saved = m_Current;
}

// Does not give the buffers back: ReleaseBuffers has to run first, while the device still exists.
ImmediateModeGeometry::~ImmediateModeGeometry() = default;

void ImmediateModeGeometry::ReleaseBuffers()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_QuadIndexBuffer);
    // Cleared pointers make a second call harmless and let Begin and GetQuadIndexBuffer create the
    // buffers again.
    m_VertexBuffer = nullptr;
    m_QuadIndexBuffer = nullptr;
}

VertexChannelsLayout ImmediateModeGeometry::GetVertexLayout(uint32_t channelMask)
{
    VertexChannelsLayout layout;
    // Byte offset and float count per channel, which must match ImmediateVertex because
    // WriteVertex copies it whole. Each offset is the previous one plus four bytes per float: 24 +
    // 4 * 4 = 40. Channels outside the mask keep the layout's default entry.
    const struct { uint8_t offset, dimension; } kChannels[] = {
        {0, 3}, {12, 3}, {24, 4}, {40, 3}, {52, 3}, {64, 3}, {76, 3},
    };
    for (int channel = 0; channel < 7; ++channel)
    {
        if (channelMask & (1u << channel))
            layout.channels[channel] = ChannelInfo{0, kChannels[channel].offset, kChannelFormatFloat,
                kChannels[channel].dimension};
    }
    return layout;
}

void ImmediateModeGeometry::ResetCurrentVertex()
{
    m_Current.vertex = Vector3f(0.0f, 0.0f, 0.0f);
    m_Current.normal = Vector3f(0.0f, 0.0f, 0.0f);
    m_Current.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (Vector3f& texCoord : m_Current.texCoords)
        texCoord = Vector3f(0.0f, 0.0f, 0.0f);
}

void ImmediateModeGeometry::Begin(GfxPrimitiveType mode, const ChannelAssigns* channels)
{
    // A Begin inside an open one is ignored, so the first mode, channels and vertices stay in
    // force.
    if (IsOpen())
        return;
    if (!m_UseDynamicVBO && m_VertexBuffer == nullptr)
    {
        m_VertexBuffer = m_Device.CreateVertexBuffer();
        if (m_VertexBuffer != nullptr)
            m_Device.UpdateBuffer(m_VertexBuffer, 1, 0, kMaxVertices * kStride, nullptr, 0);
    }
    m_Channels = channels != nullptr ? *channels : m_DefaultChannels;
    // Has to be set before OpenBatch, which asks for a chunk of this topology.
    m_Mode = mode;
    OpenBatch();
    // Attributes set before Begin are lost here, so callers set them afterwards, as DrawCube does
    // with Normal.
    ResetCurrentVertex();
}

// Reserves room for a full batch, since the final count is not known yet; DrawBatch reports the
// real count later. False means there is nowhere to write.
bool ImmediateModeGeometry::OpenBatch()
{
    m_VertexCount = 0;
    if (m_UseDynamicVBO)
    {
        if (!m_Device.GetDynamicVBO().GetChunk(kStride, kMaxVertices, 0, m_Mode, &m_Chunk))
            return false;
        m_WriteCursor = static_cast<uint8_t*>(m_Chunk.vbPtr);
    }
    else
    {
        if (m_VertexBuffer == nullptr)
            return false;
        m_WriteCursor = static_cast<uint8_t*>(m_Device.BeginBufferWrite(m_VertexBuffer, 0, 0));
    }
    return m_WriteCursor != nullptr;
}

void ImmediateModeGeometry::WriteVertex(const ImmediateVertex& vertex)
{
    // The cursor stays at the start of the batch and the count selects the slot: vertex 2 goes two
    // strides in.
    std::memcpy(m_WriteCursor + size_t(m_VertexCount) * kStride, &vertex, kStride);
    ++m_VertexCount;
}

void ImmediateModeGeometry::OnBatchNearlyFull()
{
    // Has to run after every vertex written, while m_Current still holds it. With a limit of 8,
    // the seventh vertex is saved at count 7; the eighth fills the batch, and the next one starts
    // with the seventh and eighth. An even limit keeps the strip's alternating winding in step.
    if (m_VertexCount == kMaxVertices - 1 && m_Mode == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    if (m_VertexCount < kMaxVertices)
        return;
    // Separate triangles and quads carry nothing over, so the limit must be a multiple of 3 and of
    // 4 for none to straddle two batches.
    DrawBatch();
    // A strip goes on from its last two vertices, so the next batch joins it without a gap.
    if (OpenBatch() && m_Mode == kPrimitiveTriangleStrip)
    {
        WriteVertex(m_Saved);
        WriteVertex(m_Current);
    }
}

void ImmediateModeGeometry::TexCoordAll(float x, float y, float z)
{
    for (Vector3f& texCoord : m_Current.texCoords)
        texCoord = Vector3f(x, y, z);
}

void ImmediateModeGeometry::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit] = Vector3f(x, y, z);
}

void ImmediateModeGeometry::End()
{
    if (!IsOpen())
        return;
    DrawBatch();
}

IndexBuffer* ImmediateModeGeometry::GetQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != nullptr)
        return m_QuadIndexBuffer;
    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
    if (m_QuadIndexBuffer == nullptr)
        return nullptr;
    uint16_t indices[kQuadIndexCount];
    for (int quad = 0; quad < kMaxVertices / 4; ++quad)
    {
        // Quad 1 has b = 4 and becomes triangles 5, 6, 4 and 6, 7, 4. Both keep the quad's winding
        // and end on its first corner. The 16-bit indices restrict kMaxVertices to 65536.
        const uint16_t b = uint16_t(quad * 4);
        const uint16_t triangles[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
        std::memcpy(indices + quad * 6, triangles, sizeof(triangles));
    }
    // Filled once for the largest batch: vertices start at 0 in every batch, so a smaller one uses
    // just the front of the list.
    m_Device.UpdateBuffer(m_QuadIndexBuffer, 0, 0, sizeof(indices), indices, 0);
    return m_QuadIndexBuffer;
}

void ImmediateModeGeometry::DrawBatch()
{
    const int primitives = GetPrimitiveCount(m_VertexCount, m_Mode);
    const uint32_t channelMask = m_Channels.GetSourceMap();
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(GetVertexLayout(channelMask));
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        // The chunk is handed back even when there is nothing to draw, and before the draw,
        // because this call passes on how many vertices were written.
        vbo.ReleaseChunk(m_Chunk, uint32_t(m_VertexCount), 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Chunk, m_Channels, channelMask, declaration, nullptr, 0);
        m_Chunk.Reset();
    }
    else
    {
        // Ends the write before the buffer is drawn from, and also when the batch holds no whole
        // primitive.
        m_Device.EndBufferWrite(m_VertexBuffer, size_t(m_VertexCount) * kStride);
        if (primitives > 0)
        {
            VertexStreamSource stream = {m_VertexBuffer, kStride};
            DrawBuffersRange range;
            IndexBuffer* indices = nullptr;
            range.vertexCount = uint32_t(m_VertexCount);
            range.topology = m_Mode;
            if (m_Mode == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                indices = GetQuadIndexBuffer();
                range.topology = kPrimitiveTriangles;
                // Six indices per whole quad: 10 vertices give 10 / 4 * 6 = 12, and the two left
                // over are not drawn.
                range.indexCount = uint32_t(m_VertexCount / 4 * 6);
            }
            m_Device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, m_Channels);
        }
    }
    // Leaves no batch open; to continue, OnBatchNearlyFull must call OpenBatch again.
    m_WriteCursor = nullptr;
    m_VertexCount = 0;
}

void ImmediateModeGeometry::Shape(float x, float y, float z, float size, int shape)
{
    if (shape == 0)
        DrawCube(x, y, z, size);
    else if (shape == 1)
        DrawSphere(x, y, z, size);
    else
        LogError("Unknown ImmediateShape");
}

void ImmediateModeGeometry::DrawCube(float x, float y, float z, float s)
{
    // s is half the edge length, so s = 1 spans x - 1 to x + 1. The cube takes 6 * 4 = 24
    // vertices.
    Begin(kPrimitiveQuads, nullptr);
    Normal(0.0f, 0.0f, 0.0f);
    // The six faces, each as (first axis, second axis) offsets with the third fixed.
    const float zFaces[2][4][2] = {
        {{+s, -s}, {-s, -s}, {-s, +s}, {+s, +s}},
        {{-s, -s}, {+s, -s}, {+s, +s}, {-s, +s}},
    };
    const float xFaces[2][4][2] = {
        {{+s, -s}, {-s, -s}, {-s, +s}, {+s, +s}},
        {{-s, -s}, {+s, -s}, {+s, +s}, {-s, +s}},
    };
    // Runs the opposite way to the other two tables because x crossed with z points to -y. All six
    // faces thus go counter-clockwise seen from outside, in right-handed axes.
    const float yFaces[2][4][2] = {
        {{-s, -s}, {+s, -s}, {+s, +s}, {-s, +s}},
        {{+s, -s}, {-s, -s}, {-s, +s}, {+s, +s}},
    };
    for (int side = 0; side < 2; ++side)
    {
        const float fixed = side == 0 ? z - s : z + s;
        for (const auto& corner : zFaces[side])
            Vertex(x + corner[0], y + corner[1], fixed);
    }
    for (int side = 0; side < 2; ++side)
    {
        const float fixed = side == 0 ? x - s : x + s;
        for (const auto& corner : xFaces[side])
            Vertex(fixed, y + corner[0], z + corner[1]);
    }
    for (int side = 0; side < 2; ++side)
    {
        const float fixed = side == 0 ? y - s : y + s;
        for (const auto& corner : yFaces[side])
            Vertex(x + corner[0], fixed, z + corner[1]);
    }
    End();
}

void ImmediateModeGeometry::DrawSphere(float x, float y, float z, float size)
{
    Begin(kPrimitiveTriangles, nullptr);
    Normal(0.0f, 0.0f, 0.0f);
    // size is the distance from the centre to the faces, not to the corners: size 2 puts the
    // corners at about 2.52.
    const float radius = kDodecahedronRadius * size;
    for (const auto& face : GetDodecahedronFaces().corners)
    {
        for (int triangle = 0; triangle < 3; ++triangle)
        {
            // Fans the pentagon from its first corner, as 0 1 2, 0 2 3 and 0 3 4, so the sphere
            // takes 12 * 3 * 3 = 108 vertices.
            const int corners[3] = {face[0], face[triangle + 1], face[triangle + 2]};
            for (int corner : corners)
            {
                const float* d = kDodecahedronDirections[corner];
                Vertex(x + d[0] * radius, y + d[1] * radius, z + d[2] * radius);
            }
        }
    }
    End();
}
