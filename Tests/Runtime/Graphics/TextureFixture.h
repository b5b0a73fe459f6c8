#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The object model with the texture classes and the read thread, over a
// recording device. The process-wide sampling policy and the capabilities the
// tests change are put back after each test.
class TextureFixture : public testing::Test
{
protected:
    // Streamed pixels come through the read thread.
    static void SetUpTestSuite()
    {
        StartObjectModel();
        CreateAsyncReadManager();
    }
    static void TearDownTestSuite()
    {
        DestroyAsyncReadManager();
        StopObjectModel();
    }

    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().npot = 2;
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
        m_Textures.clear();
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetGlobalAnisotropicMode(1, true);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // A script-made texture (entered in the instance-ID map), deleted after the test.
    Texture2D* Make(int width, int height, TextureFormat format, int flags)
    {
        Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        return texture;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};
