/*
 * Looks up blend-shape channels by name, hash or index, and transfers the blend-shape and
 * bone-influence records field by field. The lookups scan the channels in order, so the first of
 * several equal names or hashes wins. The Transfer templates are defined here and are usable
 * elsewhere only through the instantiations at the end.
 */
#include "Runtime/Mesh/BlendShapeData.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

int BlendShapeData::GetChannelIndex(const char* name) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (strcmp(channels[i].name.c_str(), name) == 0)
            return (int)i;
    return -1;
}

int BlendShapeData::GetChannelIndexByHash(uint32_t nameHash) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == nameHash)
            return (int)i;
    return -1;
}

const char* BlendShapeData::GetChannelName(int index) const
{
    // A failed lookup's -1 can be passed straight in and yields the empty string.
    if (index < 0 || (size_t)index >= channels.size())
        return "";
    return channels[index].name.c_str();
}

// All four arrays go together, because channels refer to shapes by index and shapes to runs of
// vertices; clearing only some would leave indices pointing at nothing.
void BlendShapeData::Clear()
{
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // The two bools end off a four-byte boundary after the two 32-bit fields; aligning pads the
    // record from 10 to the 12 stored bytes.
    transfer.Align();
}

template<class TransferFunction>
void BlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    // Each element is transferred as a separate field with its own name, weights before bone
    // indices, not as two arrays.
    static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
    static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(weight[i], kWeights[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(boneIndex[i], kBones[i]);
}

// A record type with a Transfer body in this file needs its line here, or callers in other source
// files fail to link.
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeVertex)
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShape)
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeChannel)
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeData)
INSTANTIATE_TEMPLATE_TRANSFER(BoneInfluence)
