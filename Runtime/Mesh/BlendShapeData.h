#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The skin and blend-shape records a mesh stores. They are kept and
// transferred as plain records; deforming with them is the skinning code's.

// One vertex delta of a blend shape: 40 bytes.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeVertex)
};
static_assert(sizeof(BlendShapeVertex) == 40, "a blend-shape vertex is 40 bytes");

// A run of blend-shape vertices: 12 stored bytes.
struct MeshBlendShape
{
    uint32_t firstVertex;
    uint32_t vertexCount;
    bool hasNormals;
    bool hasTangents;
    DECLARE_SERIALIZE_NO_PPTR(MeshBlendShape)
};

// One named blend-shape channel: its frames are the shapes from frameIndex,
// the name is what animation curves refer to.
struct BlendShapeChannel
{
    EngineString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    std::vector<BlendShapeVertex> vertices;
    std::vector<MeshBlendShape> shapes;
    std::vector<BlendShapeChannel> channels;
    std::vector<float> fullWeights;

    // The index of the channel named `name`, -1 when absent.
    int GetChannelIndex(const char* name) const;
    // The index of the first channel with `nameHash`, -1 when absent.
    int GetChannelIndexByHash(uint32_t nameHash) const;
    // The channel's name; "" for an index outside the channels.
    const char* GetChannelName(int index) const;
    int GetChannelCount() const { return (int)channels.size(); }
    void Clear();
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeData)
};

// The weights and bone indices of one vertex: 32 bytes.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
    DECLARE_SERIALIZE_NO_PPTR(BoneInfluence)
};
static_assert(sizeof(BoneInfluence) == 32, "a bone influence is 32 bytes");

// The two strongest bones of a vertex: 16 bytes.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
