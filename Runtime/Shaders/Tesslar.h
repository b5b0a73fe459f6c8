#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/Math/Vector4.h"

class Shader;

// The parsed form of a shader: subshaders in order, each with its LOD and
// passes. Each level owns the next.
namespace Tesslar
{
// Property values by interned property-name index.
class PropertySheet
{
public:
    void SetVector(int32_t nameIndex, const Vector4f& value) { m_Vectors[nameIndex] = value; }
    // False, `out` untouched, when the sheet has no such property.
    bool GetVector(int32_t nameIndex, Vector4f& out) const;
    size_t GetVectorCount() const { return m_Vectors.size(); }

private:
    std::map<int32_t, Vector4f, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Vector4f>, kMemShader>> m_Vectors;
};

// The render-state holder a pass sets up; defined by the graphics device.
struct GlobalState;

class Pass
{
public:
    Pass(int passType, uint32_t channelLayout) : m_PassType(passType), m_Excluded(false), m_ChannelLayout(channelLayout) {}
    virtual ~Pass() {}

    // Sets the pass's program and render state; answers the vertex channels
    // its program reads. Here no program exists, so only the layout is answered.
    virtual uint32_t ApplyPass(int subShaderIndex, const PropertySheet* properties, GlobalState* state, const Shader* shader);

    int GetPassType() const { return m_PassType; }
    bool IsExcluded() const { return m_Excluded; }
    void SetExcluded(bool excluded) { m_Excluded = excluded; }

private:
    int m_PassType;
    bool m_Excluded;
    uint32_t m_ChannelLayout;
};

class SubShader
{
public:
    explicit SubShader(int lod) : m_LOD(lod) {}
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    int GetLOD() const { return m_LOD; }
    // Takes ownership of `pass`.
    void AddPass(Pass* pass) { m_Passes.push_back(pass); }
    int GetPassCount() const { return (int)m_Passes.size(); }
    Pass* GetPass(int index) const { return m_Passes[(size_t)index]; }

private:
    int m_LOD;
    std::vector<Pass*, stl_allocator<Pass*, kMemShader>> m_Passes;
};

struct IntShader
{
    IntShader() = default;
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Takes ownership of `subShader`.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }

    std::vector<SubShader*, stl_allocator<SubShader*, kMemShader>> m_SubShaders;
    PropertySheet m_Properties;
};
}
