/*
 * Gives the lighting tests their shared tools: lookups into the device's built-in vectors and the
 * global keywords, a device that keeps its draws with their matrices, a builder for test shaders
 * and a fixture for render settings. A test picks a color space by installing one of the plain
 * functions here as the active hook. The lookups read the global device and pass context, and the
 * fixture works on the global manager slot, so results depend on what is installed at that moment.
 * The fixture therefore remembers the former manager and puts it back before it deletes its own
 * settings.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace lightingtests
{
inline int LinearSpace()
{
    return kLinearColorSpace;
}

inline int GammaSpace()
{
    return kGammaColorSpace;
}

// The device's built-in vector of that name.
inline Vector4f& BuiltinVector(const char* name)
{
    // The loop does not stop at a match, so the last parameter of that name would win; -1 is left
    // when none matches.
    int index = -1;
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        if (std::strcmp(GetBuiltinVectorParamName(i), name) == 0)
            index = i;
    EXPECT_GE(index, 0) << name;
    // The check above reports a wrong name but does not leave the function, so slot 0 stands in to
    // keep the returned reference valid.
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index < 0 ? 0 : index);
}

inline bool GlobalKeyword(const char* name)
{
    return GetShaderPassContext().keywords.IsEnabled(ShaderKeyword::Create(name));
}

// The tolerance is absolute and applies per component, so large expected values need a wider one
// than the default.
inline void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// The recording device, keeping each draw (from buffers, as the sky draws,
// or from its dynamic vertex buffer, as the halos do): its vertex count and
// the world and projection matrices it was drawn with.
class DrawCountingDevice : public RecordingGfxDevice
{
public:
    DrawCountingDevice() : RecordingGfxDevice(kGfxRendererNull) {}
    struct Draw
    {
        uint32_t vertices;
        Matrix4x4f world, projection;
    };
    // In the order of the calls; nothing here empties it, so a test that counts one pass clears it
    // or compares sizes.
    std::vector<Draw> draws;

    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
        const ChannelAssigns& channels) override
    {
        // One call makes one entry whatever its number of ranges: two ranges of 4 and 6 vertices
        // are kept as a single draw of 10.
        uint32_t vertices = 0;
        for (int i = 0; i < rangeCount; ++i)
            vertices += ranges[i].vertexCount;
        draws.push_back(Draw{vertices, GetWorldMatrix(), GetProjectionMatrix()});
        RecordingGfxDevice::DrawBuffers(indices, streams, streamCount, ranges, rangeCount, declaration, channels);
    }

private:
    // The dynamic path learns the vertex count in ReleaseChunk and the matrices in DrawChunk, so
    // the count is carried from one call to the next to make one Draw.
    class SkyVBO : public DynamicVBO
    {
    public:
        explicit SkyVBO(DrawCountingDevice& device) : m_Device(device) {}
        void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override
        {
            m_Released = vertices;
            DynamicVBO::ReleaseChunk(handle, vertices, indices);
        }
        void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
            VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0) override
        {
            m_Device.draws.push_back(
                Draw{m_Released, m_Device.GetWorldMatrix(), m_Device.GetProjectionMatrix()});
            DynamicVBO::DrawChunk(handle, channels, channelMask, declaration, ranges, rangeCount, stride);
        }

    private:
        DrawCountingDevice& m_Device;
        // One count for the whole buffer, not one per handle: a chunk has to be drawn before the
        // next is released, or its draw is kept with the other's count.
        uint32_t m_Released = 0;
    };
    // The buffer keeps a reference to this device for its draws and must not be used after the
    // device is gone.
    DynamicVBO* CreateDynamicVBO() override { return KEMRA_NEW(SkyVBO, kMemGfxDevice)(*this); }
};

// A shader of the test programs the recording device supports.
inline Shader& NewTestShader(const std::string& text)
{
    // The program blob and the source text go in before the awake call, and support is checked
    // after it.
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->Reset();
    shader->SetSubProgramBlob(TestProgramBlob());
    shader->SetScript(EngineString(text));
    shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(shader->IsSupported()) << text;
    return *shader;
}

// Fresh render settings (after Reset) in manager slot 24, in gamma space.
class RenderSettingsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        SetActiveColorSpaceHook(&GammaSpace);
        m_Saved = GetManagerFromContext(kRenderSettings);
        settings = Make();
        SetManagerInContext(kRenderSettings, settings);
    }
    void TearDown() override
    {
        // The slot is given back first, so it never points at settings that are already deleted.
        SetManagerInContext(kRenderSettings, m_Saved);
        for (RenderSettings* made : m_Made)
            DeleteObject(made);
        SetActiveColorSpaceHook(nullptr);
    }
    // Makes settings the fixture deletes at tear-down; they are not put in the manager slot, so a
    // test can hold a second set beside the current one.
    RenderSettings* Make()
    {
        RenderSettings* made = static_cast<RenderSettings*>(
            CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        m_Made.push_back(made);
        return made;
    }

    RenderSettings* settings = nullptr;

private:
    Object* m_Saved = nullptr;
    std::vector<RenderSettings*> m_Made;
};
}
