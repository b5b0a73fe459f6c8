#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Shader;
struct ShaderPassContext;

// The parsed form of a shader: subshaders in order, each with its LOD and
// passes. Each level owns the next.
namespace Tesslar
{
// The Tesslar runtime's tables (the fixed shader tags and the keyword
// table) are made by the runtime initialise table and freed by its clean-up.

class Pass
{
public:
    // `channelMask`: the source channels the pass's program reads; each feeds
    // the input slot of its own number.
    Pass(int passType, uint32_t channelMask);
    virtual ~Pass() {}

    // Sets the pass's program and render state for the keywords and global
    // values of `context`; answers how the program's vertex inputs are fed,
    // or null when it has no program. No program is compiled yet, so only
    // the channels are answered.
    virtual const ChannelAssigns* ApplyPass(int subShaderIndex, const ShaderPropertySheet* properties,
        ShaderPassContext& context, const Shader* shader);

    int GetPassType() const { return m_PassType; }
    // An excluded pass is never drawn (the shader marks passes its target
    // cannot run).
    bool IsExcluded() const { return m_Excluded; }
    void SetExcluded(bool excluded) { m_Excluded = excluded; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }

private:
    int m_PassType;
    bool m_Excluded;
    ChannelAssigns m_Channels;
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
    ShaderPropertySheet m_Properties{kMemShader};
};
}
