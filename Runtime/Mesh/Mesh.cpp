#include "Runtime/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/HandleAllocator.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/TempAllocationHolder.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/CompressedMesh.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

KEMRA_DEFINE_HOOKS(MeshPhysicsHooks)

namespace
{
constexpr int kMeshClassVersion = 8;
constexpr int kSubMeshVersion = 2;
constexpr uint32_t kPositionMask = 1u << kShaderChannelVertex;
// Colours and texture coordinates: what CopyTransformed copies unchanged.
constexpr uint32_t kCopiedUnchangedChannels = 0x7C;
// Scratch arrays below this many bytes live on the stack.
constexpr size_t kStackScratchBytes = 2000;

// The mesh handle pool: a handle allocator held by a runtime static.
struct MeshHandlePool
{
    HandleAllocator allocator{kMemDynamicArray};
};
RuntimeStatic<MeshHandlePool> s_MeshHandles(kMemResource, 16, "Geometry", "MeshHandlePool");

HandleAllocator& GetMeshHandleAllocator()
{
    if (s_MeshHandles.Get() == nullptr)
        s_MeshHandles.Create();
    return s_MeshHandles->allocator;
}

SharedMeshData* NewSharedMeshData(const SharedMeshData& source)
{
    return new (NewWithLabel(sizeof(SharedMeshData), kMemVertexData, 16, __FILE__, __LINE__)) SharedMeshData(source);
}

void LogMeshError(const char* message, int32_t instanceID)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

void LogOutOfBounds(const char* channel)
{
    LogError(FormatString(
        "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", channel));
}

// The index at position `i` of the buffer (native byte order).
uint16_t IndexAt(const dynamic_array<uint8_t>& buffer, size_t i)
{
    uint16_t value;
    std::memcpy(&value, buffer.data() + i * 2, 2);
    return value;
}

// The part of a sub-mesh's index range that lies inside the index buffer.
size_t ClampedIndexCount(const SubMesh& subMesh, size_t bufferBytes)
{
    const uint64_t first = subMesh.firstByte & ~1u;
    if (first >= bufferBytes)
        return 0;
    return size_t(std::min<uint64_t>(subMesh.indexCount, (bufferBytes - first) / 2));
}

AABB BoundsFromMinMax(const MinMaxAABB& bounds, bool any)
{
    if (!any)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return AABB(bounds.GetCenter(), bounds.GetExtent());
}

// A 32-bit colour as the old per-channel arrays stored it.
struct OldColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
};
} // namespace

// Sub-meshes.

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSubMeshVersion);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kSubMeshTriangleStrip : kSubMeshTriangles;
        }
    }
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}
INSTANTIATE_TEMPLATE_TRANSFER(SubMesh)

// Shared records.

SharedMeshData::SharedMeshData(MemoryLabel label)
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemGeometry), m_BindPose(label), m_Skin(label), m_Skin2(label),
      m_Skin1(label)
{
    m_SubMeshes.push_back(SubMesh());
}

SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject(), m_VertexData(other.m_VertexData), m_IndexBuffer(other.m_IndexBuffer),
      m_SubMeshes(other.m_SubMeshes), m_BindPose(other.m_BindPose), m_Skin(other.m_Skin), m_Skin2(other.m_Skin2),
      m_Skin1(other.m_Skin1)
{
}

SharedMeshRenderingData::SharedMeshRenderingData() : m_IndexBuffer(nullptr), m_Streams(), m_VertexFormat(nullptr)
{
}

void SharedMeshRenderingData::ReleaseBuffers(GfxDevice& device)
{
    device.DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
    for (VertexStreamSource& stream : m_Streams)
    {
        device.DeleteBuffer(stream.buffer);
        stream = VertexStreamSource{nullptr, 0};
    }
    m_VertexFormat = nullptr;
}

// Life cycle.

Mesh::Mesh(MemoryLabel label)
    : NamedObject(label), m_RootBoneNameHash(0), m_MeshCompression(0), m_IsReadable(true), m_KeepVertices(false),
      m_KeepIndices(false), m_Flags(kVertexDataChanged | kIndexDataChanged),
      m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_BoneNameHashes(label), m_BoneBoundsCache(label),
      m_LargestBoneIndex(-1), m_BoneInfluenceBuffers(), m_MeshUsageFlags(0), m_MeshHandle(0), m_InstantiatedFor(0)
{
    m_Shared = new (NewWithLabel(sizeof(SharedMeshData), kMemVertexData, 16, __FILE__, __LINE__)) SharedMeshData(label);
    m_Rendering = KEMRA_NEW(SharedMeshRenderingData, kMemVertexData)();
}

Mesh::~Mesh()
{
    ReleasePhysicsMeshes();
    if (m_Shared != nullptr)
        m_Shared->Release(kMemVertexData);
    if (m_Rendering != nullptr)
        m_Rendering->Release(kMemVertexData);
}

void Mesh::MainThreadCleanup()
{
    SendToMessageUsers(kDidDeleteMesh);
    while (ListNode<Object>* node = m_MessageUsers.front())
        node->RemoveFromList();
    NotifyMeshUsers(0);
    while (ListNode<MeshHookUser>* node = m_HookUsers.front())
        node->RemoveFromList();
    ReleasePhysicsMeshes();
    if (m_Rendering != nullptr)
        m_Rendering->ReleaseBuffers(GetGfxDevice());
    DeleteBoneInfluenceBuffers();
    m_Flags |= kVertexDataChanged | kIndexDataChanged;
    if (m_Shared != nullptr)
        m_Shared->Release(kMemVertexData);
    if (m_Rendering != nullptr)
        m_Rendering->Release(kMemVertexData);
    m_Shared = nullptr;
    m_Rendering = nullptr;
    if (m_MeshHandle != 0)
        GetMeshHandleAllocator().Free(m_MeshHandle);
    m_MeshHandle = 0;
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    (void)mode;
    if (m_Shared == nullptr)
        return;
    UploadMeshData(!m_IsReadable);
    if (m_MeshHandle == 0)
        m_MeshHandle = GetMeshHandleAllocator().Allocate();
}

void Mesh::AwakeFromLoadThreaded()
{
    const MeshPhysicsHooks& physics = GetMeshPhysicsHooks();
    if (physics.createMeshCollision == nullptr)
        return;
    if ((m_MeshUsageFlags & 4) && m_CollisionMesh.triangleMesh == nullptr)
        m_CollisionMesh.triangleMesh = physics.createMeshCollision(*this, 0);
    if ((m_MeshUsageFlags & 2) && m_CollisionMesh.convexMesh == nullptr)
        m_CollisionMesh.convexMesh = physics.createMeshCollision(*this, 1);
}

void Mesh::ReleasePhysicsMeshes()
{
    const MeshPhysicsHooks& physics = GetMeshPhysicsHooks();
    if (m_CollisionMesh.triangleMesh != nullptr && physics.releaseTriangleMesh != nullptr)
        physics.releaseTriangleMesh(m_CollisionMesh.triangleMesh);
    if (m_CollisionMesh.convexMesh != nullptr && physics.releaseConvexMesh != nullptr)
        physics.releaseConvexMesh(m_CollisionMesh.convexMesh);
    m_CollisionMesh.triangleMesh = nullptr;
    m_CollisionMesh.convexMesh = nullptr;
}

void Mesh::MarkCollisionForRebuild()
{
    if (m_CollisionMesh.convexMesh != nullptr || m_CollisionMesh.triangleMesh != nullptr)
        m_CollisionMesh.needsRebuild = 1;
}

// Reading.

const uint16_t* Mesh::GetSubMeshIndexPointer(int index) const
{
    int topology = 0;
    uint32_t indexCount = 0;
    return GetSubMeshIndexPointer(index, topology, indexCount);
}

const uint16_t* Mesh::GetSubMeshIndexPointer(int index, int& topology, uint32_t& indexCount) const
{
    topology = 0;
    indexCount = 0;
    const dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    if (index < 0 || size_t(index) >= m_Shared->m_SubMeshes.size())
        return nullptr;
    const SubMesh& subMesh = m_Shared->m_SubMeshes[index];
    // Read ranges come with the data: one past the buffer is not handed out.
    if (buffer.empty() || (subMesh.firstByte & 1) != 0 || subMesh.firstByte >= buffer.size() ||
        uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > buffer.size())
        return nullptr;
    topology = subMesh.topology;
    indexCount = subMesh.indexCount;
    return reinterpret_cast<const uint16_t*>(buffer.data() + subMesh.firstByte);
}

namespace
{
// Calls `emit` (a, b, c) for each non-degenerate triangle of a strip, every
// other one turned to (b, a, c) so that all keep the strip's winding.
template<class Emit>
void WalkStripTriangles(const uint16_t* strip, uint32_t count, Emit emit)
{
    for (uint32_t i = 0; i + 2 < count; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c)
            continue;
        if ((i & 1) == 0)
            emit(a, b, c);
        else
            emit(b, a, c);
    }
}
}

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count)
{
    uint32_t triangles = 0;
    WalkStripTriangles(strip, count, [&](uint16_t, uint16_t, uint16_t) { ++triangles; });
    return triangles;
}

void DestripifyIndices(const uint16_t* strip, uint32_t count, uint16_t* out)
{
    WalkStripTriangles(strip, count,
        [&](uint16_t a, uint16_t b, uint16_t c)
        {
            *out++ = a;
            *out++ = b;
            *out++ = c;
        });
}

SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    // The count's increment is sequentially consistent: a full barrier.
    m_Shared->AddRef();
    return m_Shared;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData() const
{
    // The count's increment is sequentially consistent: a full barrier.
    m_Rendering->AddRef();
    return m_Rendering;
}

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    if (!m_Shared->m_Skin.empty() || !m_Shapes.channels.empty())
        return VertexStreamsLayout::SkinSplit;
    VertexStreamsLayout streams = m_Shared->m_VertexData.GetStreamsLayout();
    streams.channelMasks[0] =
        kAllShaderChannelsMask & ~(streams.channelMasks[1] | streams.channelMasks[2] | streams.channelMasks[3]);
    return streams;
}

// Users.

void Mesh::SendToMessageUsers(const MessageIdentifier& message)
{
    MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr)
        return;
    MessageData data;
    data.type = kClassID;
    data.data = reinterpret_cast<intptr_t>(this);
    // The successor is read first: a handler may unlink its own node.
    for (List<Object>::iterator it = m_MessageUsers.begin(); it != m_MessageUsers.end();)
    {
        ListNode<Object>& node = *it;
        ++it;
        if (node.GetData() != nullptr)
            registry->HandleMessage(node.GetData(), message, data);
    }
}

void Mesh::NotifyMeshUsers(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    for (List<MeshHookUser>::iterator it = m_HookUsers.begin(); it != m_HookUsers.end();)
    {
        ListNode<MeshHookUser>& node = *it;
        ++it;
        if (node.GetData() == nullptr)
            continue;
        if (mode == 1)
            node.GetData()->DidModifyMeshBounds(*this);
        else
            node.GetData()->DidDeleteMesh(*this);
    }
}

// Editing.

void Mesh::UnshareMeshData()
{
    if (m_Shared->GetRefCount() == 1)
        return;
    SharedMeshData* copy = NewSharedMeshData(*m_Shared);
    m_Shared->Release(kMemVertexData);
    m_Shared = copy;
}

void Mesh::ResizeVerticesCore(uint32_t count, uint32_t channels, uint32_t reformatChannels,
    const VertexChannelFormats& formats, const VertexStreamsLayout& streams)
{
    VertexData& vertices = m_Shared->m_VertexData;
    const uint32_t current = vertices.GetChannelMask();
    if (count == vertices.GetVertexCount() && reformatChannels == 0 && channels == current)
        return;
    UnshareMeshData();
    VertexData& data = m_Shared->m_VertexData;
    const uint32_t colorBit = 1u << kShaderChannelColor;
    if ((reformatChannels & current & colorBit) && formats.channels[kShaderChannelColor].format != kChannelFormatColor)
        RestoreStoredColorOrder(true);
    data.Resize(count, reformatChannels | (channels & ~current), current & ~channels, streams, formats);
    if (!m_Shared->m_Skin.empty())
        m_Shared->m_Skin.resize_initialized(count, BoneInfluence{});
    m_Flags |= kVertexDataChanged;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    ResizeVerticesCore(count, channels, 0, VertexChannelFormats::Default, GetStreamsLayout());
}

void Mesh::ResizeVerticesWithFormats(
    uint32_t count, uint32_t channels, uint32_t reformatChannels, const VertexChannelFormats& formats)
{
    ResizeVerticesCore(count, channels, reformatChannels, formats, GetStreamsLayout());
}

void Mesh::SetChannelFormat(int channel, uint8_t format, uint8_t dimension)
{
    VertexChannelFormats formats = m_Shared->m_VertexData.GetChannelFormats();
    formats.channels[channel] = {format, dimension};
    const uint32_t bit = 1u << channel;
    ResizeVerticesCore(GetVertexCount(), GetAvailableChannels() | bit, bit, formats, GetStreamsLayout());
}

namespace
{
// `count` elements of `kBytes` each into slots `stride` bytes apart: a copy
// of a known size is a few moves, where one of a size known only at run time
// is a call per vertex.
template<size_t kBytes>
void CopyStrided(uint8_t* to, size_t stride, const uint8_t* from, uint32_t count)
{
    for (uint32_t v = 0; v < count; ++v, to += stride, from += kBytes)
        std::memcpy(to, from, kBytes);
}

// Copies `count` records of `bytes` each into a channel.
void CopyIntoChannel(VertexData& vertices, int channel, const void* source, uint32_t count, size_t bytes)
{
    StrideIterator<uint8_t> it = vertices.MakeStrideIterator<uint8_t>(channel);
    if (it.IsNull())
        return;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(it.GetPointer());
    const size_t stride = it.GetStride();
    if (stride == bytes)
    {
        // The channel is its stream's only one: the elements lie end to end.
        if (count != 0)
            std::memcpy(to, from, size_t(count) * bytes);
        return;
    }
    switch (bytes)
    {
    case 4:
        return CopyStrided<4>(to, stride, from, count);
    case 8:
        return CopyStrided<8>(to, stride, from, count);
    case 12:
        return CopyStrided<12>(to, stride, from, count);
    case 16:
        return CopyStrided<16>(to, stride, from, count);
    default:
        for (uint32_t v = 0; v < count; ++v, ++it, from += bytes)
            std::memcpy(&*it, from, bytes);
    }
}
} // namespace

void Mesh::SetVertices(const Vector3f* data, uint32_t count)
{
    if (count >= 0x10000u)
    {
        LogMeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    if (count < oldCount)
    {
        const dynamic_array<uint8_t>& indices = m_Shared->m_IndexBuffer;
        for (size_t i = 0; i < indices.size() / 2; ++i)
        {
            if (IndexAt(indices, i) >= count)
            {
                LogMeshError("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                             "referenced by the triangles array.",
                    GetInstanceID());
                return;
            }
        }
    }
    UnshareMeshData();
    if (count != oldCount)
    {
        const uint32_t channels = GetAvailableChannels();
        ResizeVertices(count, channels | kPositionMask);
        if (oldCount != 0 && count > oldCount && (channels & ~kPositionMask) != 0)
            m_Shared->m_VertexData.SetDefaultValues(oldCount, count - oldCount, channels & ~kPositionMask);
    }
    const ChannelInfo& position = m_Shared->m_VertexData.GetChannel(kShaderChannelVertex);
    if (position.format != kChannelFormatFloat || position.dimension != 3)
        SetChannelFormat(kShaderChannelVertex, kChannelFormatFloat, 3);
    CopyIntoChannel(m_Shared->m_VertexData, kShaderChannelVertex, data, count, sizeof(Vector3f));
    SetChannelsDirty(kPositionMask, false);
    if (count != oldCount)
        RecalculateBoundsCore();
}


void Mesh::SetNormals(const Vector3f* data, uint32_t count)
{
    UnshareMeshData();
    const uint32_t bit = 1u << kShaderChannelNormal;
    if (data == nullptr || count == 0)
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
    else if (count != GetVertexCount())
    {
        LogOutOfBounds("normals");
        return;
    }
    else
    {
        SetChannelFormat(kShaderChannelNormal, kChannelFormatFloat, 3);
        CopyIntoChannel(m_Shared->m_VertexData, kShaderChannelNormal, data, count, sizeof(Vector3f));
    }
    m_Flags |= kVertexDataChanged;
    SendToMessageUsers(kDidModifyMesh);
}

void Mesh::SetTangents(const Vector4f* data, uint32_t count)
{
    UnshareMeshData();
    const uint32_t bit = 1u << kShaderChannelTangent;
    if (data == nullptr || count == 0)
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
    else if (count != GetVertexCount())
    {
        LogOutOfBounds("tangents");
        return;
    }
    else
    {
        SetChannelFormat(kShaderChannelTangent, kChannelFormatFloat, 4);
        CopyIntoChannel(m_Shared->m_VertexData, kShaderChannelTangent, data, count, sizeof(Vector4f));
    }
    m_Flags |= kVertexDataChanged;
    SendToMessageUsers(kDidModifyMesh);
}

void Mesh::SetUVImpl(int set, const float* values, int dimension, uint32_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    static const char* const kNames[4] = {"uv", "uv2", "uv3", "uv4"};
    UnshareMeshData();
    const int channel = kShaderChannelTexCoord0 + set;
    const uint32_t bit = 1u << channel;
    if (values == nullptr || count == 0)
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
    else if (count != GetVertexCount())
    {
        LogOutOfBounds(kNames[set]);
        return;
    }
    else
    {
        SetChannelFormat(channel, kChannelFormatFloat, uint8_t(dimension));
        CopyIntoChannel(m_Shared->m_VertexData, channel, values, count, sizeof(float) * size_t(dimension));
    }
    SetChannelsDirty(bit, false);
}

void Mesh::SetColors(const ColorRGBAf* data, uint32_t count)
{
    UnshareMeshData();
    const uint32_t bit = 1u << kShaderChannelColor;
    if (data == nullptr || count == 0)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
        m_Flags |= kVertexDataChanged;
        SendToMessageUsers(kDidModifyMesh);
        m_Flags &= ~kColorsInDeviceOrder;
        return;
    }
    if (count != GetVertexCount())
    {
        LogOutOfBounds("colors");
        return;
    }
    // Colours from scripts are kept as four floats, never packed.
    SetChannelFormat(kShaderChannelColor, kChannelFormatFloat, 4);
    m_Flags &= ~kColorsInDeviceOrder;
    CopyIntoChannel(m_Shared->m_VertexData, kShaderChannelColor, data, count, sizeof(ColorRGBAf));
    m_Flags |= kVertexDataChanged;
    SendToMessageUsers(kDidModifyMesh);
}

void Mesh::SetColors32(const ColorRGBA32* data, uint32_t count)
{
    UnshareMeshData();
    if (data == nullptr || count == 0 || count != GetVertexCount())
    {
        if (data != nullptr && count != 0)
            LogOutOfBounds("colors32");
        return;
    }
    SetChannelFormat(kShaderChannelColor, kChannelFormatColor, 4);
    m_Flags &= ~kColorsInDeviceOrder;
    CopyIntoChannel(m_Shared->m_VertexData, kShaderChannelColor, data, count, sizeof(ColorRGBA32));
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

bool Mesh::SetTriangles(const int32_t* indices, uint32_t count, int subMesh, int topology)
{
    return SetIndicesChecked(indices, count, subMesh, topology, kRebuildCollision);
}

namespace
{
// The smallest and largest of `count` indices read as unsigned values; false
// when there are none. Script meshes hand over thousands of 32-bit indices a
// rebuild, so they are looked at four a round.
bool UnsignedRangeOf(const int32_t* indices, uint32_t count, uint32_t& smallest, uint32_t& largest)
{
    if (count == 0)
        return false;
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    if (count >= 8)
    {
        // Signed comparisons order the values once their top bits are flipped.
        const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
        __m128i lows = _mm_set1_epi32(0x7FFFFFFF);
        __m128i highs = flip;
        for (; i + 4 <= count; i += 4)
        {
            const __m128i v =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip);
            const __m128i below = _mm_cmplt_epi32(v, lows);
            lows = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, lows));
            const __m128i above = _mm_cmpgt_epi32(v, highs);
            highs = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, highs));
        }
        alignas(16) uint32_t lanes[2][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_xor_si128(lows, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_xor_si128(highs, flip));
        for (int lane = 0; lane < 4; ++lane)
        {
            low = std::min(low, lanes[0][lane]);
            high = std::max(high, lanes[1][lane]);
        }
    }
#endif
    for (; i < count; ++i)
    {
        low = std::min(low, uint32_t(indices[i]));
        high = std::max(high, uint32_t(indices[i]));
    }
    smallest = low;
    largest = high;
    return true;
}
}

bool Mesh::SetIndicesChecked(const void* indices, uint32_t count, int subMesh, int topology, int options)
{
    UnshareMeshData();
    if (indices == nullptr && count != 0)
    {
        LogMeshError("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kSubMeshTriangles && count % 3 != 0)
    {
        LogMeshError(
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    // The vertex range of the 16-bit values stored below, found on the way.
    uint32_t smallest = 0xFFFF;
    uint32_t largest = 0;
    uint32_t i = 0;
    if ((options & kIndices16Bit) == 0 && vertexCount <= 0x10000 &&
        UnsignedRangeOf(static_cast<const int32_t*>(indices), count, smallest, largest) && largest < vertexCount)
    {
        // All in bounds, so each index is its own 16-bit value: the range is
        // the one the loop below finds, and it has nothing left to check.
        i = count;
    }
    else
    {
        smallest = 0xFFFF;
        largest = 0;
    }
    for (; i < count; ++i)
    {
        // Unsigned: a negative index is out of bounds too.
        const uint32_t index = (options & kIndices16Bit) ? static_cast<const uint16_t*>(indices)[i]
                                                         : uint32_t(static_cast<const int32_t*>(indices)[i]);
        smallest = std::min<uint32_t>(smallest, uint16_t(index));
        largest = std::max<uint32_t>(largest, uint16_t(index));
        if (index >= vertexCount)
        {
            LogMeshError(FormatString("Failed setting triangles. Some indices are referencing out of bounds vertices. "
                                      "IndexCount: %d, VertexCount: %d",
                             int(count), int(vertexCount))
                             .c_str(),
                GetInstanceID());
            return false;
        }
    }
    SetSubMeshIndexData(subMesh, count, indices, topology, options);
    SubMesh& written = m_Shared->m_SubMeshes[subMesh];
    if ((written.firstByte & 1u) == 0 && ClampedIndexCount(written, m_Shared->m_IndexBuffer.size()) == count)
    {
        // Every stored value is below the vertex count (a stored value is at
        // most its index): the range found above is the one a scan of the
        // stored indices gives.
        written.firstVertex = count != 0 ? smallest : 0;
        written.vertexCount = count != 0 ? largest - smallest + 1 : 0;
    }
    else
        UpdateSubMeshVertexRange(subMesh);
    RecalculateSubMeshBounds(subMesh);
    SendToMessageUsers(kDidModifyBounds);
    NotifyMeshUsers(1);
    if (options & kRebuildCollision)
        MarkCollisionForRebuild();
    SetChannelsDirty(0, true);
    return true;
}

void Mesh::SetSubMeshIndexData(int subMesh, uint32_t count, const void* indices, int topology, int options)
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    dynamic_array<SubMesh, 16>& subMeshes = m_Shared->m_SubMeshes;
    SubMesh& target = subMeshes[subMesh];
    const size_t oldBytes = size_t(target.indexCount) * 2;
    const size_t newBytes = size_t(count) * 2;
    const size_t start = std::min<size_t>(target.firstByte, buffer.size());
    const size_t oldEnd = std::min(start + oldBytes, buffer.size());
    const size_t tail = buffer.size() - oldEnd;
    if (newBytes < oldBytes)
    {
        // Shrinking drops bytes at the start of the range.
        const size_t removed = oldEnd - start - std::min(newBytes, oldEnd - start);
        std::memmove(buffer.data() + start, buffer.data() + start + removed, buffer.size() - start - removed);
        buffer.resize_uninitialized(buffer.size() - removed);
    }
    else if (newBytes > oldBytes)
    {
        // Growing inserts zero bytes at the end of the range.
        const size_t added = newBytes - (oldEnd - start);
        buffer.resize_uninitialized(buffer.size() + added);
        std::memmove(buffer.data() + oldEnd + added, buffer.data() + oldEnd, tail);
        std::memset(buffer.data() + oldEnd, 0, added);
    }
    target.firstByte = uint32_t(start);
    target.indexCount = count;
    target.topology = topology;
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + subMeshes[i - 1].indexCount * 2;
    uint8_t* out = buffer.data() + start;
    if (options & kIndices16Bit)
    {
        if (count != 0)
            std::memcpy(out, indices, size_t(count) * 2);
        return;
    }
    const int32_t* wide = static_cast<const int32_t*>(indices);
    uint32_t i = 0;
#if defined(__SSE2__)
    // Eight at a time: each value's low half, sign-extended, packs back to
    // itself, so the stored bytes are the truncation the loop below makes.
    for (; i + 8 <= count; i += 8)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 4));
        const __m128i lows = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        const __m128i highs = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 2), _mm_packs_epi32(lows, highs));
    }
#endif
    for (; i < count; ++i)
    {
        const uint16_t value = uint16_t(wide[i]);
        std::memcpy(out + i * 2, &value, 2);
    }
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    dynamic_array<SubMesh, 16>& subMeshes = m_Shared->m_SubMeshes;
    if (count == 0)
    {
        buffer.clear();
        subMeshes.clear();
        return;
    }
    if (count < subMeshes.size())
    {
        buffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize_uninitialized(count);
    }
    else if (count > subMeshes.size())
    {
        while (subMeshes.size() < count)
        {
            SubMesh added;
            added.firstByte = uint32_t(buffer.size());
            subMeshes.push_back(added);
        }
        if (recalculateBounds)
            RecalculateBoundsCore();
    }
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    m_Shared->m_SubMeshes.clear();
    m_Shared->m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    m_Shared->m_IndexBuffer.clear();
    const uint32_t channels = GetAvailableChannels();
    if (GetVertexCount() > 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channels);
        else
        {
            VertexData empty;
            m_Shared->m_VertexData.Swap(empty);
            m_Flags |= kVertexDataChanged;
        }
    }
    if (!m_Shared->m_Skin.empty())
        m_Shared->m_Skin.clear_dealloc();
    m_Flags &= ~kColorsInDeviceOrder;
    ClearCachedData();
    SetChannelsDirty(channels, true);
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    RecalculateBoundsCore();
}

void Mesh::RecalculateBoundsCore()
{
    MinMaxAABB bounds;
    bool any = false;
    const uint32_t count = GetVertexCount();
    StrideIterator<Vector3f> positions = GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    if (!positions.IsNull())
    {
        for (uint32_t v = 0; v < count; ++v)
            bounds.Encapsulate(positions[v]);
        any = count > 0;
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
            if (shape.index < count)
                bounds.Encapsulate(positions[shape.index] + shape.vertex);
    }
    m_LocalAABB = BoundsFromMinMax(bounds, any);
    for (int i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
    SendToMessageUsers(kDidModifyBounds);
    NotifyMeshUsers(1);
}

void Mesh::RecalculateSubMeshBounds(int subMesh)
{
    SubMesh& target = m_Shared->m_SubMeshes[subMesh];
    const dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    const uint32_t count = GetVertexCount();
    StrideIterator<Vector3f> positions = GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    MinMaxAABB bounds;
    bool any = false;
    const size_t indices = positions.IsNull() ? 0 : ClampedIndexCount(target, buffer.size());
    const size_t first = (target.firstByte & ~1u) / 2;
    // The corners are gathered in locals: kept in the box itself they went
    // through memory on every index.
    Vector3f lowest = bounds.m_Min;
    Vector3f highest = bounds.m_Max;
#if defined(__SSE2__)
    // The three coordinates side by side: one minimum and one maximum per
    // index. minps/maxps answer their second operand unless the comparison
    // holds, as Min and Max do, NaNs included.
    __m128 low = _mm_setr_ps(lowest.x, lowest.y, lowest.z, 0.0f);
    __m128 high = _mm_setr_ps(highest.x, highest.y, highest.z, 0.0f);
    const uint8_t* base = static_cast<const uint8_t*>(positions.GetPointer());
    const size_t stride = positions.GetStride();
    for (size_t i = 0; i < indices; ++i)
    {
        const uint16_t index = IndexAt(buffer, first + i);
        if (index >= count)
            continue;
        const uint8_t* p = base + index * stride;
        const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        float z;
        std::memcpy(&z, p + 8, sizeof(z));
        const __m128 point = _mm_movelh_ps(xy, _mm_set_ss(z));
        low = _mm_min_ps(low, point);
        high = _mm_max_ps(high, point);
        any = true;
    }
    alignas(16) float corners[2][4];
    _mm_store_ps(corners[0], low);
    _mm_store_ps(corners[1], high);
    lowest = Vector3f(corners[0][0], corners[0][1], corners[0][2]);
    highest = Vector3f(corners[1][0], corners[1][1], corners[1][2]);
#else
    // Indices outside the buffer or the vertices are skipped.
    for (size_t i = 0; i < indices; ++i)
    {
        const uint16_t index = IndexAt(buffer, first + i);
        if (index >= count)
            continue;
        const Vector3f p = positions[index];
        lowest = Min(lowest, p);
        highest = Max(highest, p);
        any = true;
    }
#endif
    bounds = MinMaxAABB(lowest, highest);
    target.localAABB = BoundsFromMinMax(bounds, any);
}

void Mesh::UpdateSubMeshVertexRange(int subMesh)
{
    UnshareMeshData();
    SubMesh& target = m_Shared->m_SubMeshes[subMesh];
    const dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    const uint32_t count = GetVertexCount();
    const size_t indices = ClampedIndexCount(target, buffer.size());
    const size_t first = (target.firstByte & ~1u) / 2;
    uint32_t smallest = 0xFFFF;
    uint32_t largest = 0;
    bool any = false;
    for (size_t i = 0; i < indices; ++i)
    {
        const uint16_t index = IndexAt(buffer, first + i);
        if (index >= count)
            continue;
        smallest = std::min<uint32_t>(smallest, index);
        largest = std::max<uint32_t>(largest, index);
        any = true;
    }
    target.firstVertex = any ? smallest : 0;
    target.vertexCount = any ? largest - smallest + 1 : 0;
}

void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged)
{
    if (channels != 0)
        m_Flags |= kVertexDataChanged;
    if (indicesChanged)
        m_Flags |= kIndexDataChanged;
    if ((channels & kPositionMask) || indicesChanged)
    {
        MarkCollisionForRebuild();
        m_BoneBoundsCache.clear_dealloc();
    }
    SendToMessageUsers(kDidModifyMesh);
}

void Mesh::ClearCachedData()
{
    m_BoneBoundsCache.clear_dealloc();
    // The reduced influences are derived: only a private copy drops them.
    if (m_Shared->GetRefCount() == 1)
    {
        m_Shared->m_Skin2.clear_dealloc();
        m_Shared->m_Skin1.clear_dealloc();
    }
    m_LargestBoneIndex = -1;
    DeleteBoneInfluenceBuffers();
}

// Upload.

void Mesh::UploadMeshData(bool makeUnreadable)
{
    if (makeUnreadable)
        m_IsReadable = false;
    ClearCachedData();
    FixChannelFormatsForDevice();
    if (m_Flags & (kVertexDataChanged | kIndexDataChanged))
        UploadToDevice();
    if (m_IsReadable || !m_Shared->m_Skin.empty())
        return;
    UnshareMeshData();
    if (!m_KeepVertices)
        m_Shared->m_VertexData.FreeData();
    if (!m_KeepIndices)
        m_Shared->m_IndexBuffer.clear_dealloc();
}

void Mesh::FixChannelFormatsForDevice()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexChannelFormats formats = m_Shared->m_VertexData.GetChannelFormats();
    uint32_t changed = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        VertexChannelFormats::Pair& pair = formats.channels[c];
        if (pair.dimension == 0)
            continue;
        const bool half = pair.format == kChannelFormatFloat16 && !caps.hasHalfFloatVertices;
        const bool byte = pair.format == kChannelFormatByte && !caps.hasSignedByteVertices;
        if (!half && !byte)
            continue;
        pair.format = kChannelFormatFloat;
        if (c == kShaderChannelNormal)
            pair.dimension = 3;
        changed |= 1u << c;
    }
    // Without a CPU block there is nothing to convert.
    if (changed != 0 && m_Shared->m_VertexData.GetDataPtr() != nullptr)
    {
        UnshareMeshData();
        m_Shared->m_VertexData.Resize(GetVertexCount(), changed, 0, GetStreamsLayout(), formats);
        m_Flags |= kVertexDataChanged;
    }
    ApplyDeviceColorOrder(true);
}

void Mesh::ApplyDeviceColorOrder(bool convert)
{
    // The colour-order conversion of this host's devices leaves the bytes as
    // they are: only the flag tells which order they are in.
    (void)convert;
    const ChannelInfo& color = m_Shared->m_VertexData.GetChannel(kShaderChannelColor);
    if (color.dimension != 0 && color.format == kChannelFormatColor)
    {
        if (GetGraphicsCaps().swappedVertexColorOrder)
            m_Flags |= kColorsInDeviceOrder;
        else
            m_Flags &= ~kColorsInDeviceOrder;
    }
    else
        m_Flags &= ~kColorsInDeviceOrder;
}

void Mesh::RestoreStoredColorOrder(bool convert)
{
    (void)convert;
    m_Flags &= ~kColorsInDeviceOrder;
}

void Mesh::UnshareRenderingData()
{
    if (m_Rendering->GetRefCount() == 1)
        return;
    SharedMeshRenderingData* copy = KEMRA_NEW(SharedMeshRenderingData, kMemVertexData)();
    copy->m_IndexBuffer = m_Rendering->m_IndexBuffer;
    std::memcpy(copy->m_Streams, m_Rendering->m_Streams, sizeof(copy->m_Streams));
    copy->m_VertexFormat = m_Rendering->m_VertexFormat;
    m_Rendering->Release(kMemVertexData);
    m_Rendering = copy;
}

void AppendSubMeshTriangleLists(SubMesh* subMeshes, size_t subMeshCount, dynamic_array<uint16_t>& indices)
{
    for (size_t s = 0; s < subMeshCount; ++s)
    {
        SubMesh& subMesh = subMeshes[s];
        const size_t first = (subMesh.firstByte & ~1u) / 2;
        // Ranges outside the array have no triangles to give.
        if (first > indices.size() || subMesh.indexCount > indices.size() - first)
            continue;
        const size_t before = indices.size();
        if (subMesh.topology == kSubMeshTriangleStrip && subMesh.indexCount > 2)
        {
            // Room first: the strip is read from the array the list grows in.
            indices.reserve(before + size_t(subMesh.indexCount) * 3);
            WalkStripTriangles(indices.data() + first, subMesh.indexCount,
                [&](uint16_t a, uint16_t b, uint16_t c)
                {
                    indices.push_back(a);
                    indices.push_back(b);
                    indices.push_back(c);
                });
            subMesh.triangleFirstByte = uint32_t(before * 2);
            subMesh.triangleIndexCount = uint32_t(indices.size() - before);
        }
        else if (subMesh.topology == kSubMeshQuads && subMesh.indexCount > 3)
        {
            for (uint32_t q = 0; q + 3 < subMesh.indexCount; q += 4)
            {
                const uint16_t q0 = indices[first + q], q1 = indices[first + q + 1], q2 = indices[first + q + 2],
                               q3 = indices[first + q + 3];
                const uint16_t triangles[6] = {q0, q1, q2, q0, q2, q3};
                for (uint16_t index : triangles)
                    indices.push_back(index);
            }
            subMesh.triangleFirstByte = uint32_t(before * 2);
            subMesh.triangleIndexCount = 6 * (subMesh.indexCount / 4);
        }
    }
}

void Mesh::UploadToDevice()
{
    GfxDevice& device = GetGfxDevice();
    UnshareMeshData();
    // One reference goes to the device with the uploaded data.
    m_Shared->AddRef();
    UnshareRenderingData();
    const int mode = (m_Flags & kDynamicUsageHint) ? 1 : 0;
    const int tag = (m_Flags & kEngineInternalHint) ? 1 : 0;
    const char* name = GetName();
    if (m_Flags & kVertexDataChanged)
    {
        const VertexData& vertices = m_Shared->m_VertexData;
        DeleteBoneInfluenceBuffers();
        // A mesh that dropped its CPU block keeps the buffers it has.
        if (vertices.GetDataPtr() != nullptr)
        {
            for (int s = 0; s < kMaxVertexStreams; ++s)
            {
                VertexStreamSource& slot = m_Rendering->m_Streams[s];
                const StreamInfo& stream = vertices.GetStream(s);
                if (stream.channelMask != 0 && vertices.GetVertexCount() > 0)
                {
                    if (slot.buffer == nullptr)
                        slot.buffer = device.CreateVertexBuffer();
                    device.UpdateBuffer(slot.buffer, mode, tag, vertices.GetStreamSize(s),
                        vertices.GetDataPtr() + stream.offset, 0);
                    device.SetBufferName(slot.buffer, name);
                    slot.stride = stream.stride;
                }
                else
                {
                    device.DeleteBuffer(slot.buffer);
                    slot = VertexStreamSource{nullptr, 0};
                }
            }
            // Without channels there is nothing to draw, however many vertices are counted.
            m_Rendering->m_VertexFormat = vertices.GetChannelMask() != 0
                ? GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannelsLayout())
                : nullptr;
        }
    }
    if (m_Flags & kIndexDataChanged)
    {
        const dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
        if (buffer.size() < 2)
        {
            device.DeleteBuffer(m_Rendering->m_IndexBuffer);
            m_Rendering->m_IndexBuffer = nullptr;
        }
        else
        {
            if (m_Rendering->m_IndexBuffer == nullptr)
                m_Rendering->m_IndexBuffer = device.CreateIndexBuffer();
            bool converts = false;
            for (const SubMesh& subMesh : m_Shared->m_SubMeshes)
                converts |= subMesh.topology == kSubMeshTriangleStrip || subMesh.topology == kSubMeshQuads;
            if (converts)
            {
                dynamic_array<uint16_t> indices(kMemTempAlloc);
                indices.resize_uninitialized(buffer.size() / 2);
                std::memcpy(indices.data(), buffer.data(), indices.size() * 2);
                AppendSubMeshTriangleLists(m_Shared->m_SubMeshes.data(), m_Shared->m_SubMeshes.size(), indices);
                device.UpdateBuffer(m_Rendering->m_IndexBuffer, mode, tag, indices.size() * 2, indices.data(), 0);
            }
            else
                device.UpdateBuffer(m_Rendering->m_IndexBuffer, mode, tag, buffer.size(), buffer.data(), 1);
            device.SetBufferName(m_Rendering->m_IndexBuffer, name);
        }
    }
    device.ReleaseSharedMeshData(m_Shared);
    m_Flags &= ~(kVertexDataChanged | kIndexDataChanged);
    DeleteBoneInfluenceBuffers();
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t channels, Mesh* additional)
{
    if ((m_IsReadable || m_KeepVertices) && (m_Flags & (kVertexDataChanged | kIndexDataChanged)))
        UploadToDevice();
    if (additional != nullptr && (additional->m_IsReadable || additional->m_KeepVertices) &&
        (additional->m_Flags & (kVertexDataChanged | kIndexDataChanged)))
        additional->UploadToDevice();
    return FillMeshBuffers(*m_Shared, *m_Rendering, additional != nullptr ? additional->m_Shared : nullptr,
        additional != nullptr ? additional->m_Rendering : nullptr, nullptr, channels, out);
}

bool FillMeshBuffers(const SharedMeshData& mesh, const SharedMeshRenderingData& rendering,
    const SharedMeshData* additionalMesh, const SharedMeshRenderingData* additionalRendering,
    VertexBuffer* vertexBufferOverride, uint32_t channels, MeshBuffers& out)
{
    std::memset(&out, 0, sizeof(out));
    const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
    if (rendering.m_VertexFormat == nullptr || vertexCount == 0)
        return false;
    out.indexBuffer = rendering.m_IndexBuffer;
    for (int s = 0; s < kMaxVertexStreams && rendering.m_Streams[s].buffer != nullptr; ++s)
        out.vertexStreams[out.vertexStreamCount++] = rendering.m_Streams[s];
    // A skinned renderer draws its deformed vertices in place of the mesh's.
    if (vertexBufferOverride != nullptr)
    {
        out.vertexStreams[0].buffer = vertexBufferOverride;
        out.vertexStreamCount = std::max(out.vertexStreamCount, 1u);
    }
    uint32_t available = mesh.m_VertexData.GetChannelMask();
    MeshVertexFormat* extra = nullptr;
    if (additionalRendering != nullptr)
    {
        // Additional streams join only while there is room for them.
        bool appended = false;
        for (int s = 0; s < kMaxVertexStreams && additionalRendering->m_Streams[s].buffer != nullptr &&
             out.vertexStreamCount < uint32_t(kMaxVertexStreams);
             ++s)
        {
            out.vertexStreams[out.vertexStreamCount++] = additionalRendering->m_Streams[s];
            appended = true;
        }
        if (appended)
        {
            if (additionalMesh != nullptr)
                available |= additionalMesh->m_VertexData.GetChannelMask();
            extra = additionalRendering->m_VertexFormat;
        }
    }
    GfxDevice& device = GetGfxDevice();
    AddDefaultVertexStreams(device, out, vertexCount, channels, available);
    out.vertexDeclaration = rendering.m_VertexFormat->GetVertexDeclaration(channels, extra);
    return out.indexBuffer != nullptr || out.vertexStreamCount > 0;
}

void Mesh::GetSubMesh(DrawBuffersRange& range, int subMesh, bool stripsAsTriangles) const
{
    GetSubMeshDrawRange(m_Shared->m_SubMeshes[subMesh], stripsAsTriangles, range);
}

void GetSubMeshDrawRange(const SubMesh& source, bool stripsAsTriangles, DrawBuffersRange& range)
{
    range.topology = GfxPrimitiveType(source.topology);
    range.firstIndexByte = source.firstByte;
    range.indexCount = source.indexCount;
    range.baseVertex = uint32_t(source.baseVertex);
    range.firstVertex = source.firstVertex;
    range.vertexCount = source.vertexCount;
    if ((stripsAsTriangles && source.topology == kSubMeshTriangleStrip) ||
        (!stripsAsTriangles && source.topology == kSubMeshQuads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = source.triangleFirstByte;
        range.indexCount = source.triangleIndexCount;
    }
}

VertexBuffer* Mesh::GetBoneInfluenceBuffer(int bonesPerVertex)
{
    const void* influences = GetSkinInfluence(bonesPerVertex);
    if (influences == nullptr)
        return nullptr;
    MeshBuffers buffers;
    if (!GetMeshBuffers(buffers, GetAvailableChannels()) || buffers.indexBuffer == nullptr)
        return nullptr;
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2;
    VertexBuffer*& buffer = m_BoneInfluenceBuffers[slot];
    if (buffer != nullptr)
        return buffer;
    const size_t stride = bonesPerVertex == 4 ? sizeof(BoneInfluence) : bonesPerVertex == 2 ? sizeof(BoneInfluence2) : 4;
    GfxDevice& device = GetGfxDevice();
    buffer = device.CreateVertexBuffer();
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, 0, 0, stride * m_Shared->m_Skin.size(), influences, 0);
    return buffer;
}

void Mesh::DeleteBoneInfluenceBuffers()
{
    for (VertexBuffer*& buffer : m_BoneInfluenceBuffers)
    {
        if (buffer != nullptr)
            GetGfxDevice().DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Skin data.

void Mesh::SetSkin(const BoneInfluence* influences, uint32_t count)
{
    UnshareMeshData();
    m_Shared->m_Skin.assign(influences, influences + count);
    ClearCachedData();
    SetChannelsDirty(kPositionMask, false);
}

void Mesh::SetBindPose(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_Shared->m_BindPose.assign(poses, poses + count);
    m_BoneBoundsCache.clear_dealloc();
}

const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    const dynamic_array<BoneInfluence>& skin = m_Shared->m_Skin;
    if (skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return skin.data();
    if (bonesPerVertex == 2)
    {
        dynamic_array<BoneInfluence2>& two = m_Shared->m_Skin2;
        if (two.empty())
        {
            two.resize_uninitialized(skin.size());
            for (size_t i = 0; i < skin.size(); ++i)
            {
                const BoneInfluence& in = skin[i];
                const float sum = in.weight[0] + in.weight[1];
                // Weight only in the last two slots: the first bone takes it all.
                const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
                two[i].weight[0] = sum > 0.0f ? in.weight[0] * scale : 1.0f;
                two[i].weight[1] = in.weight[1] * scale;
                two[i].boneIndex[0] = in.boneIndex[0];
                two[i].boneIndex[1] = in.boneIndex[1];
            }
        }
        return two.data();
    }
    if (bonesPerVertex == 1)
    {
        dynamic_array<int32_t>& one = m_Shared->m_Skin1;
        if (one.empty())
        {
            one.resize_uninitialized(skin.size());
            for (size_t i = 0; i < skin.size(); ++i)
                one[i] = skin[i].boneIndex[0];
        }
        return one.data();
    }
    return nullptr;
}

bool Mesh::IsBoneIndexRangeValid(int boneCount)
{
    // -1: not computed; -2: a negative index was found.
    if (m_LargestBoneIndex == -1)
    {
        m_LargestBoneIndex = -2;
        int largest = 0;
        for (const BoneInfluence& influence : m_Shared->m_Skin)
            for (int32_t bone : influence.boneIndex)
            {
                if (bone < 0)
                    return false;
                largest = std::max(largest, int(bone));
            }
        m_LargestBoneIndex = largest;
    }
    return m_LargestBoneIndex >= 0 && m_LargestBoneIndex < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const dynamic_array<Matrix4x4f>& poses = m_Shared->m_BindPose;
    if (m_BoneBoundsCache.size() == poses.size())
        return m_BoneBoundsCache;
    if (!IsBoneIndexRangeValid(int(poses.size())))
    {
        LogMeshError("Bone influences index is not within the number of bones.", GetInstanceID());
        m_BoneBoundsCache.clear_dealloc();
        return m_BoneBoundsCache;
    }
    m_BoneBoundsCache.resize_initialized(poses.size(), MinMaxAABB());
    const dynamic_array<BoneInfluence>& skin = m_Shared->m_Skin;
    const uint32_t vertexCount = GetVertexCount();
    StrideIterator<Vector3f> positions = m_Shared->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    if (positions.IsNull() || skin.size() < vertexCount)
        return m_BoneBoundsCache;
    if (m_Shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            ExtendBoneBounds(skin[v], positions[v], positions[v]);
        return m_BoneBoundsCache;
    }
    // The lowest and highest position each vertex reaches through its deltas.
    const size_t bytes = size_t(vertexCount) * sizeof(Vector3f) * 2 + 15;
    alignas(16) uint8_t stackScratch[kStackScratchBytes];
    TempAllocationHolder heapScratch;
    if (bytes >= kStackScratchBytes)
        heapScratch.Reset(KEMRA_MALLOC(kMemTempAlloc, bytes));
    Vector3f* lowest = reinterpret_cast<Vector3f*>(bytes < kStackScratchBytes ? stackScratch : heapScratch.Get());
    Vector3f* highest = lowest + vertexCount;
    for (uint32_t v = 0; v < vertexCount; ++v)
        lowest[v] = highest[v] = positions[v];
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
    {
        // Stored indices are untrusted: deltas of vertices that do not exist are skipped.
        if (delta.index >= vertexCount)
            continue;
        const Vector3f moved = positions[delta.index] + delta.vertex;
        lowest[delta.index] = Min(lowest[delta.index], moved);
        highest[delta.index] = Max(highest[delta.index], moved);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        ExtendBoneBounds(skin[v], lowest[v], highest[v]);
    return m_BoneBoundsCache;
}

void Mesh::ExtendBoneBounds(const BoneInfluence& influence, const Vector3f& lowest, const Vector3f& highest)
{
    const dynamic_array<Matrix4x4f>& poses = m_Shared->m_BindPose;
    for (int k = 0; k < 4; ++k)
    {
        if (!(influence.weight[k] > 0.0f))
            continue;
        const Matrix4x4f& pose = poses[influence.boneIndex[k]];
        MinMaxAABB& box = m_BoneBoundsCache[influence.boneIndex[k]];
        box.Encapsulate(pose.MultiplyPoint3(lowest));
        box.Encapsulate(pose.MultiplyPoint3(highest));
    }
}

// Geometry utilities.

void Mesh::ExtractChannelAsFloats(int channel, int dimension, float* out) const
{
    const VertexData& source = m_Shared->m_VertexData;
    const uint32_t count = source.GetVertexCount();
    if (count == 0 || !source.HasChannel(channel) || source.GetDataPtr() == nullptr)
        return;
    VertexData view;
    view.AttachStream(out, count, uint32_t(channel), kChannelFormatFloat, uint8_t(dimension));
    VertexData::ConvertFrom(count, 1u << channel, source, view);
    view.DetachStream();
}

void Mesh::ExtractColors(ColorRGBAf* out) const
{
    const ChannelInfo& info = m_Shared->m_VertexData.GetChannel(kShaderChannelColor);
    if (info.format != kChannelFormatColor)
    {
        ExtractChannelAsFloats(kShaderChannelColor, 4, &out->r);
        return;
    }
    StrideIterator<ColorRGBA32> colors = m_Shared->m_VertexData.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
    if (colors.IsNull())
        return;
    for (uint32_t i = 0; i < GetVertexCount(); ++i, ++colors)
        out[i] = ColorRGBAf(colors->r / 255.0f, colors->g / 255.0f, colors->b / 255.0f, colors->a / 255.0f);
}

namespace
{
// n' = N n renormalised; lengths at or below 1e-5 give (0, 0, 0).
Vector3f TransformDirection(const Matrix3x3f& normalMatrix, const Vector3f& n)
{
    const Vector3f transformed = normalMatrix.MultiplyVector3(n);
    const float length = Magnitude(transformed);
    return length > 0.00001f ? transformed / length : Vector3f(0, 0, 0);
}
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const bool sameData = m_Shared == source.m_Shared;
    UnshareMeshData();
    const VertexData& from = source.m_Shared->m_VertexData;
    const uint32_t count = from.GetVertexCount();
    VertexData& to = m_Shared->m_VertexData;
    to.Resize(count, from.GetChannelMask(), to.GetChannelMask() & ~from.GetChannelMask(), from.GetStreamsLayout(),
        from.GetChannelFormats());
    if (count != 0 && from.GetDataPtr() != nullptr)
    {
        // Positions, normals and tangents go through the matrix as floats.
        StrideIterator<Vector3f> inPosition = from.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        StrideIterator<Vector3f> outPosition = to.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        if (!inPosition.IsNull() && from.GetChannel(kShaderChannelVertex).format == kChannelFormatFloat)
            for (uint32_t i = 0; i < count; ++i)
                outPosition[i] = matrix.MultiplyPoint3(inPosition[i]);
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertTranspose();
        StrideIterator<Vector3f> inNormal = from.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
        StrideIterator<Vector3f> outNormal = to.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
        if (!inNormal.IsNull() && from.GetChannel(kShaderChannelNormal).format == kChannelFormatFloat)
            for (uint32_t i = 0; i < count; ++i)
                outNormal[i] = TransformDirection(normalMatrix, inNormal[i]);
        StrideIterator<Vector4f> inTangent = from.MakeStrideIterator<Vector4f>(kShaderChannelTangent);
        StrideIterator<Vector4f> outTangent = to.MakeStrideIterator<Vector4f>(kShaderChannelTangent);
        if (!inTangent.IsNull() && from.GetChannel(kShaderChannelTangent).format == kChannelFormatFloat)
            for (uint32_t i = 0; i < count; ++i)
            {
                const Vector4f& t = inTangent[i];
                const Vector3f direction = TransformDirection(normalMatrix, Vector3f(t.x, t.y, t.z));
                outTangent[i] = Vector4f(direction.x, direction.y, direction.z, t.w);
            }
        VertexData::ConvertFrom(count, from.GetChannelMask() & kCopiedUnchangedChannels, from, to);
    }
    if (!sameData)
    {
        m_Shared->m_IndexBuffer = source.m_Shared->m_IndexBuffer;
        m_Shared->m_SubMeshes = source.m_Shared->m_SubMeshes;
        m_Shared->m_Skin = source.m_Shared->m_Skin;
    }
    m_Flags = uint8_t((m_Flags & ~kColorsInDeviceOrder) | (source.m_Flags & kColorsInDeviceOrder));
    m_LocalAABB = source.m_LocalAABB;
    MarkCollisionForRebuild();
    SetChannelsDirty(from.GetChannelMask(), true);
    ClearCachedData();
}

// Serialization.

void Mesh::ValidateLoadedSubMeshes()
{
    const dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    const uint32_t vertexCount = GetVertexCount();
    const bool cpuVertices = m_Shared->m_VertexData.GetDataPtr() != nullptr || vertexCount == 0;
    bool valid = true;
    for (const SubMesh& subMesh : m_Shared->m_SubMeshes)
    {
        if ((subMesh.firstByte & 1u) != 0 || subMesh.topology < 0 || subMesh.topology > 2 ||
            uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > buffer.size())
        {
            valid = false;
            break;
        }
        for (uint32_t i = 0; i < subMesh.indexCount && cpuVertices; ++i)
            if (IndexAt(buffer, subMesh.firstByte / 2 + i) >= vertexCount)
            {
                valid = false;
                break;
            }
        if (!valid)
            break;
    }
    if (valid)
        return;
    LogMeshError(FormatString("Mesh '%s' has sub-meshes outside its index or vertex data", GetName()).c_str(),
        GetInstanceID());
    m_Shared->m_SubMeshes.clear();
    m_Shared->m_SubMeshes.push_back(SubMesh());
    m_Shared->m_IndexBuffer.clear();
}

template<class TransferFunction>
void Mesh::TransferOldChannels(TransferFunction& transfer)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<OldColor> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
    const uint32_t count = uint32_t(std::min<size_t>(positions.size(), kMaxVertexCount + 1));
    uint32_t mask = 0;
    mask |= positions.empty() ? 0 : kPositionMask;
    mask |= tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    mask |= normals.empty() ? 0 : 1u << kShaderChannelNormal;
    mask |= uv.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    mask |= uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1;
    mask |= colors.empty() ? 0 : 1u << kShaderChannelColor;
    if (count != GetVertexCount() || mask != GetAvailableChannels())
        ResizeVertices(count, mask);
    VertexData& data = m_Shared->m_VertexData;
    const auto copy = [&](int channel, const void* source, size_t elements, size_t bytes)
    { CopyIntoChannel(data, channel, source, uint32_t(std::min<size_t>(count, elements)), bytes); };
    copy(kShaderChannelVertex, positions.data(), positions.size(), 12);
    copy(kShaderChannelNormal, normals.data(), normals.size(), 12);
    copy(kShaderChannelTexCoord0, uv.data(), uv.size(), 8);
    copy(kShaderChannelTexCoord1, uv1.data(), uv1.size(), 8);
    copy(kShaderChannelTangent, tangents.data(), tangents.size(), 16);
    copy(kShaderChannelColor, colors.data(), colors.size(), 4);
}

// The stored compression level: the writer keeps levels 1-3 and stores
// anything else uncompressed; a copy through memory keeps its level.
template<class TransferFunction>
uint8_t StoredCompressionLevel(uint8_t level, const TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
        if ((transfer.GetFlags() & kCopyThroughMemory) == 0 && level > 3)
            return 0;
    return level;
}

template<class TransferFunction>
void Mesh::TransferMeshData(TransferFunction& transfer)
{
    const bool clone = (transfer.GetFlags() & kCopyThroughMemory) != 0;
    // A clone always carries full data.
    const bool full = StoredCompressionLevel(m_MeshCompression, transfer) == 0 || clone;
    bool swaps = false;
    if constexpr (TransferFunction::kIsReading)
        swaps = transfer.SwapsEndianness();
    if (full)
    {
        transfer.Transfer(m_Shared->m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(m_Shared->m_Skin, "m_Skin");
        bool oldChannels = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
            oldChannels = transfer.IsVersionSmallerOrEqual(5);
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            if (oldChannels)
                TransferOldChannels(transfer);
        }
        if (!oldChannels)
        {
            transfer.Transfer(m_Shared->m_VertexData, "m_VertexData");
            transfer.Align();
        }
        CompressedMesh empty;
        transfer.Transfer(empty, "m_CompressedMesh");
        if (swaps)
        {
            dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
            for (size_t i = 0; i + 1 < buffer.size(); i += 2)
                std::swap(buffer[i], buffer[i + 1]);
            if (!oldChannels)
                m_Shared->m_VertexData.SwapEndianness();
        }
        return;
    }
    // Compressed: the raw fields stay empty and the record carries the mesh.
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    VertexData vertices;
    transfer.Transfer(indices, "m_IndexBuffer");
    transfer.Align();
    transfer.Transfer(skin, "m_Skin");
    transfer.Transfer(vertices, "m_VertexData");
    transfer.Align();
    CompressedMesh compressed;
    if constexpr (TransferFunction::kIsWriting)
        compressed.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh");
    if constexpr (TransferFunction::kIsReading)
        compressed.Decompress(*this);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMeshClassVersion);
    UnshareMeshData();
    const bool deviceOrder = (m_Flags & kColorsInDeviceOrder) != 0;
    RestoreStoredColorOrder(true);
    transfer.Transfer(m_Shared->m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(m_Shapes, "m_Shapes");
    transfer.Transfer(m_Shared->m_BindPose, "m_BindPose");
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes");
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");
    uint8_t compression = StoredCompressionLevel(m_MeshCompression, transfer);
    transfer.Transfer(compression, "m_MeshCompression");
    if constexpr (TransferFunction::kIsReading)
        m_MeshCompression = compression;
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_KeepVertices, "m_KeepVertices");
    transfer.Transfer(m_KeepIndices, "m_KeepIndices");
    transfer.Align();
    TransferMeshData(transfer);
    if (deviceOrder)
        m_Flags |= kColorsInDeviceOrder;
    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangle(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh");
    transfer.Align();
    transfer.Transfer(bakedTriangle, "m_BakedTriangleCollisionMesh");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // Without a physics module the baked bytes are skipped.
        const MeshPhysicsHooks& physics = GetMeshPhysicsHooks();
        if (physics.createMeshFromCookedData != nullptr)
        {
            if (!bakedConvex.empty())
                m_CollisionMesh.convexMesh = physics.createMeshFromCookedData(1, bakedConvex.data(), bakedConvex.size());
            if (!bakedTriangle.empty())
                m_CollisionMesh.triangleMesh =
                    physics.createMeshFromCookedData(0, bakedTriangle.data(), bakedTriangle.size());
        }
        ValidateLoadedSubMeshes();
        m_Flags |= kVertexDataChanged | kIndexDataChanged;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)

// Instantiation.

Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->GetInstantiatedFor() == owner.GetInstanceID())
        return mesh;
    if (!IsWorldPlaying())
        LogString("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please "
                  "use MeshFilter.sharedMesh instead.",
            0, __FILE__, __LINE__, kLogModeError, owner.GetInstanceID());
    const auto makeMesh = []() -> Mesh*
    {
        void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
        Mesh* created = new (memory) Mesh(kMemBaseObject);
        if (AllocateInstanceID(created) == nullptr)
        {
            Object::DestroyMemory(created);
            return nullptr;
        }
        return created;
    };
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = makeMesh();
        if (copy == nullptr)
            return nullptr;
        CopySerialized(*mesh, *copy);
        copy->SetName(FormatString("%s Instance", mesh->GetName()).c_str());
        copy->SetInstantiatedFor(owner.GetInstanceID());
        return copy;
    }
    Mesh* target = mesh;
    if (target == nullptr)
    {
        target = makeMesh();
        if (target == nullptr)
            return nullptr;
    }
    target->Reset();
    target->SetName(owner.GetName());
    target->SetInstantiatedFor(owner.GetInstanceID());
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return target;
}
