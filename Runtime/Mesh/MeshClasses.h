#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// One named blend-shape channel of a mesh: its frames are the mesh
// subsystem's, the name is what animation curves refer to.
struct BlendShapeChannel
{
    EngineString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    std::vector<BlendShapeChannel> channels;

    // The index of the channel named `name`, -1 when absent.
    int GetChannelIndex(const char* name) const;
    int GetChannelCount() const { return (int)channels.size(); }
};

// The mesh in the least form animation needs until the mesh subsystem builds
// it: its blend-shape channels and the path hash of a skinned mesh's root
// bone. Neither is stored yet.
class Mesh : public ObjectPlaceholder<43, NamedObject, "Mesh", false, 1>
{
public:
    explicit Mesh(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Mesh() override {}

    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }

    uint32_t m_RootBoneNameHash = 0;

private:
    BlendShapeData m_Shapes;
};
