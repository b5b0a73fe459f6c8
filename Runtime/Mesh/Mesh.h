#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/MeshPhysicsHooks.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Objects/NamedObject.h"

class Mesh;
struct CompressedMesh;
struct MessageIdentifier;

// Sub-mesh topologies.
enum SubMeshTopology
{
    kSubMeshTriangles = 0,
    kSubMeshTriangleStrip = 1,
    kSubMeshQuads = 2,
};

// One range of a mesh's index buffer. The first seven fields are the range
// as the device draws it; the strip and quad triangle lists live after the
// sub-meshes' own indices in the device copy.
struct SubMesh
{
    int32_t topology = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    // "SubMesh" version 2; version 1 also stored "isTriStrip".
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
};
static_assert(offsetof(SubMesh, triangleFirstByte) == 28, "the draw range is seven words");

// The data a mesh shares with readers on other threads; copied before every
// change while anybody else holds it.
class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label);
    SharedMeshData(const SharedMeshData& other);

    VertexData m_VertexData;
    // 16-bit indices of all sub-meshes, sub-mesh after sub-mesh, native byte order.
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh, 16> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
};

// The device buffers and vertex format of a mesh's last upload.
class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    SharedMeshRenderingData();
    // Deletes the index and vertex buffers and forgets the format.
    void ReleaseBuffers(GfxDevice& device);

    IndexBuffer* m_IndexBuffer;
    VertexStreamSource m_Streams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat;
};

// Objects told directly of a mesh's deletion and bounds changes.
class MeshHookUser
{
public:
    virtual ~MeshHookUser() {}
    virtual void DidDeleteMesh(Mesh& mesh) = 0;
    virtual void DidModifyMeshBounds(Mesh& mesh) = 0;
};

// The physics meshes made from a mesh and the flag telling the physics module
// to rebuild them.
struct CollisionMeshData
{
    uint32_t reserved[2] = {0, 0};
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    uint8_t needsRebuild = 0;
};

// The triangle geometry asset (class 43): vertex data in up to eight channels,
// 16-bit indices split into sub-meshes, bounds, skin and blend shapes. The
// bulk lives in a SharedMeshData that other threads may hold; every change
// first makes it private. Changes are tracked for the next device upload and
// told to the mesh's users.
// Thread safety: main thread, except that other threads read through
// references from AcquireSharedMeshData / AcquireSharedMeshRenderingData and
// the loading thread runs the transfer and AwakeFromLoadThreaded.
class Mesh : public NamedObject
{
public:
    static constexpr int kClassID = 43;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Mesh"; }

    // Flag bits.
    enum
    {
        kVertexDataChanged = 1 << 0,
        kIndexDataChanged = 1 << 1,
        kDynamicUsageHint = 1 << 2,
        kEngineInternalHint = 1 << 3,
        kColorsInDeviceOrder = 1 << 4,
    };
    // Options of SetIndicesChecked.
    enum
    {
        kIndices16Bit = 1,
        kRebuildCollision = 4,
    };
    // The largest vertex count the 16-bit indices address.
    static constexpr uint32_t kMaxVertexCount = 0xFFFF;

    explicit Mesh(MemoryLabel label);
    ~Mesh() override;
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 1; }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    DECLARE_OBJECT_SERIALIZE()

    // Reading.
    int GetSubMeshCount() const { return (int)m_Shared->m_SubMeshes.size(); }
    const SubMesh& GetSubMeshFull(int index) const { return m_Shared->m_SubMeshes[index]; }
    // Null when the index buffer is empty, the sub-mesh's range does not lie
    // inside it or `index` names no sub-mesh.
    const uint16_t* GetSubMeshIndexPointer(int index) const;
    // The same with the sub-mesh's topology and index count.
    const uint16_t* GetSubMeshIndexPointer(int index, int& topology, uint32_t& indexCount) const;
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // A counted reference; the caller releases it with label VertexData.
    SharedMeshData* AcquireSharedMeshData() const;
    SharedMeshRenderingData* AcquireSharedMeshRenderingData() const;
    // The shared data as it stands, borrowed until the mesh next changes.
    const SharedMeshData& GetSharedMeshData() const { return *m_Shared; }
    VertexStreamsLayout GetStreamsLayout() const;
    uint32_t GetVertexCount() const { return m_Shared->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_Shared->m_VertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_Shared->m_VertexData; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_Shared->m_IndexBuffer; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // For meshes whose bounds their maker knows (text meshes).
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    uint8_t GetMeshFlags() const { return m_Flags; }
    void SetMeshFlags(uint8_t flags) { m_Flags = flags; }
    // A stride iterator over a channel of format `format` and at least
    // `dimension` components; (null, 0) otherwise.
    template<class T>
    StrideIterator<T> GetChannelIterator(int channel, uint8_t format, uint8_t dimension) const
    {
        const VertexData& data = m_Shared->m_VertexData;
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.format != format || info.dimension < dimension || data.GetDataPtr() == nullptr)
            return StrideIterator<T>(nullptr, 0);
        // Stored layouts may pack byte channels into odd strides: elements
        // that would not lie on their type's alignment are not handed out.
        const StreamInfo& stream = data.GetStream(info.stream);
        if ((stream.stride % alignof(T)) != 0 || (info.offset % alignof(T)) != 0)
            return StrideIterator<T>(nullptr, 0);
        return data.MakeStrideIterator<T>(channel);
    }

    // Editing; each makes the shared data private first.
    void SetVertices(const Vector3f* data, uint32_t count);
    void SetNormals(const Vector3f* data, uint32_t count);
    void SetTangents(const Vector4f* data, uint32_t count);
    void SetUVImpl(int set, const float* values, int dimension, uint32_t count);
    void SetUV2D(int set, const Vector2f* values, uint32_t count)
    {
        SetUVImpl(set, values != nullptr ? &values->x : nullptr, 2, count);
    }
    void SetColors(const ColorRGBAf* data, uint32_t count);
    // Packed colours, stored in the Color format.
    void SetColors32(const ColorRGBA32* data, uint32_t count);
    bool SetTriangles(const int32_t* indices, uint32_t count, int subMesh, int topology = kSubMeshTriangles);
    // False, with a logged error and nothing changed, for bad arguments or indices.
    bool SetIndicesChecked(const void* indices, uint32_t count, int subMesh, int topology, int options);
    void SetSubMeshIndexData(int subMesh, uint32_t count, const void* indices, int topology, int options);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void Clear(bool keepVertexLayout);
    void RecalculateBounds();
    void ResizeVertices(uint32_t count, uint32_t channels);
    void ResizeVerticesWithFormats(uint32_t count, uint32_t channels, uint32_t reformatChannels,
        const VertexChannelFormats& formats);
    void SetChannelFormat(int channel, uint8_t format, uint8_t dimension);
    void SetChannelsDirty(uint32_t channels, bool indicesChanged);
    void UnshareMeshData();
    void UpdateSubMeshVertexRange(int subMesh);
    void RecalculateSubMeshBounds(int subMesh);
    void ClearCachedData();

    // Upload.
    void UploadMeshData(bool makeUnreadable);
    void UploadToDevice();
    // True when `out` has an index buffer or vertex streams; uploads first
    // when a readable (or vertex-keeping) mesh changed.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channels, Mesh* additional = nullptr);
    void GetSubMesh(DrawBuffersRange& range, int subMesh, bool stripsAsTriangles) const;
    // The skin as a device vertex buffer of 4, 2 or 1 bones per vertex
    // (strides 32, 16 and 4), made on first request; null for other counts
    // or without a skin.
    VertexBuffer* GetBoneInfluenceBuffer(int bonesPerVertex);
    void DeleteBoneInfluenceBuffers();
    void UnshareRenderingData();
    void FixChannelFormatsForDevice();
    void ApplyDeviceColorOrder(bool convert);
    void RestoreStoredColorOrder(bool convert);

    // Users.
    void AddMessageUser(ListNode<Object>& node) { m_MessageUsers.push_back(node); }
    void AddHookUser(ListNode<MeshHookUser>& node) { m_HookUsers.push_back(node); }
    // Mode 1: each hook user's bounds hook; mode 0: its deletion hook.
    void NotifyMeshUsers(int mode);

    // Skin data. The per-vertex influences for 4, 2 or 1 bones per vertex
    // (the reduced forms made on first request and kept until
    // ClearCachedData); null for other counts or without a skin.
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_Shared->m_Skin; }
    void SetSkin(const BoneInfluence* influences, uint32_t count);
    const void* GetSkinInfluence(int bonesPerVertex);
    // No bone index is negative and the largest is below `boneCount`.
    bool IsBoneIndexRangeValid(int boneCount);
    // One box per bind pose in the bone's space around the vertices it
    // weights (widened by what blend shapes reach); empty, with a logged
    // error, when the skin names bones without a bind pose.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();
    const dynamic_array<Matrix4x4f>& GetBindPose() const { return m_Shared->m_BindPose; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    void SetBindPose(const Matrix4x4f* poses, uint32_t count);

    // Geometry utilities. This mesh becomes a copy of `source` with its
    // positions, normals and tangents transformed by `matrix` (the bounds
    // stay the source's).
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // A channel of every vertex as `dimension` floats, whatever its stored
    // format; `out` holds vertex count x dimension floats.
    void ExtractChannelAsFloats(int channel, int dimension, float* out) const;
    void ExtractVertices(Vector3f* out) const { ExtractChannelAsFloats(kShaderChannelVertex, 3, &out->x); }
    void ExtractColors(ColorRGBAf* out) const;
    void ExtractUV(int set, float* out, int dimension) const
    {
        ExtractChannelAsFloats(kShaderChannelTexCoord0 + set, dimension, out);
    }

    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMesh; }
    uint32_t GetMeshHandle() const { return m_MeshHandle; }
    // Vertices or indices changed since the last upload.
    bool HasPendingUpload() const { return (m_Flags & (kVertexDataChanged | kIndexDataChanged)) != 0; }
    int32_t GetInstantiatedFor() const { return m_InstantiatedFor; }
    void SetInstantiatedFor(int32_t owner) { m_InstantiatedFor = owner; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

    uint32_t m_RootBoneNameHash;

private:
    friend struct CompressedMesh;
    void ApplyDecompressed(const CompressedMesh& compressed, const dynamic_array<uint16_t>& indices,
        const dynamic_array<BoneInfluence>& skin, const dynamic_array<uint32_t>& normalSigns,
        const dynamic_array<uint32_t>& tangentSigns);
    // Widens the boxes of the bones `influence` weights by the two points in bone space.
    void ExtendBoneBounds(const BoneInfluence& influence, const Vector3f& lowest, const Vector3f& highest);
    void SendToMessageUsers(const MessageIdentifier& message);
    void RecalculateBoundsCore();
    void MarkCollisionForRebuild();
    void ReleasePhysicsMeshes();
    void ResizeVerticesCore(uint32_t count, uint32_t channels, uint32_t reformatChannels,
        const VertexChannelFormats& formats, const VertexStreamsLayout& streams);
    // Replaces an out-of-range mesh's sub-meshes after a read (see the .cpp).
    void ValidateLoadedSubMeshes();
    template<class TransferFunction>
    void TransferMeshData(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferOldChannels(TransferFunction& transfer);

    SharedMeshData* m_Shared;
    SharedMeshRenderingData* m_Rendering;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint8_t m_Flags;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_BoneBoundsCache;
    int m_LargestBoneIndex;
    VertexBuffer* m_BoneInfluenceBuffers[3];
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags;
    uint32_t m_MeshHandle;
    List<Object> m_MessageUsers;
    List<MeshHookUser> m_HookUsers;
    int32_t m_InstantiatedFor;
};

// Strip and quad sub-meshes as triangle lists appended to `indices`, each
// sub-mesh recording where its list starts and how many indices it has.
// The device buffers of a mesh's last upload for `channels`: its index buffer,
// its streams (the override in place of stream 0), the additional mesh's
// streams while there is room, the device's default streams for channels the
// data lacks, and the declaration. False, with an empty result, when the mesh
// has no uploaded format or no vertices; also when nothing can be drawn.
bool FillMeshBuffers(const SharedMeshData& mesh, const SharedMeshRenderingData& rendering,
    const SharedMeshData* additionalMesh, const SharedMeshRenderingData* additionalRendering,
    VertexBuffer* vertexBufferOverride, uint32_t channels, MeshBuffers& out);
// The draw range of a sub-mesh; strips (with `stripsAsTriangles`) or quads
// (without it) are drawn from their triangle lists.
void GetSubMeshDrawRange(const SubMesh& subMesh, bool stripsAsTriangles, DrawBuffersRange& range);

void AppendSubMeshTriangleLists(SubMesh* subMeshes, size_t subMeshCount, dynamic_array<uint16_t>& indices);

// The non-degenerate triangles of a 16-bit triangle strip, and the strip
// written as a triangle list into `out` (3 x that many indices), every other
// triangle turned so that all keep the strip's winding.
uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count);
void DestripifyIndices(const uint16_t* strip, uint32_t count, uint16_t* out);

// The owner's private copy of `mesh` (or a new mesh when null), made once per
// owner: named "<name> Instance" when copied.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner);
