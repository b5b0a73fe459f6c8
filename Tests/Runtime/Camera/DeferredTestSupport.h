/*
 * Gives a test a whole environment to draw in and takes it away again. SetUp installs the
 * recording device first, and makes the target texture, the current camera and its loop once the
 * capabilities allow render textures. TearDown works back through these steps, and the previous
 * device returns last.
 */
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Support/RecordingGfxDevice.h"

// What the deferred paths' tests share: a recording device that renders to
// textures of every format, the temporary pool, and a current camera of 64 x
// 32 pixels with a render loop of its own.
class DeferredPathTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderToTexture = true;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        // TearDown destroys the pool only if it was made here; one that already existed stays.
        m_OwnPool = GetTemporaryRenderTexturePool() == nullptr;
        if (m_OwnPool)
            TemporaryRenderTexturePool::Create();
        m_Camera = &MakeCamera("Deferred");
        m_Camera->SetTargetTexture(&MakeTexture(64, 32));
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
        ClearLoggedOnceMessages();
    }
    void TearDown() override
    {
        // Unbinds the target a test may have left active before the textures behind it are
        // released.
        RenderTexture::SetActive(nullptr);
        RenderLoop::ReleaseBuiltinTextures(*m_Loop);
        DeleteRenderLoop(m_Loop);
        GetRenderManager().SetCurrentCamera(nullptr);
        if (m_OwnPool)
        {
            GetTemporaryRenderTexturePool()->ReleaseAll();
            TemporaryRenderTexturePool::Destroy();
        }
        GetGraphicsCaps() = m_SavedCaps;
        CameraFixture::TearDown();
        // Comes last, so that the clean-up above still runs with the recording device installed.
        SetGfxDevice(m_Previous);
    }

    static size_t InUse() { return GetTemporaryRenderTexturePool()->GetInUseCount(); }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    bool m_OwnPool = false;
    Camera* m_Camera = nullptr;
    RenderLoop* m_Loop = nullptr;
};
