#pragma once

#include <cstddef>

#include "Runtime/Core/dynamic_array.h"

class RenderingCommandBuffer;
struct ShaderPassContext;

// The camera's render events at which command buffers run.
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
};

// A light's render events at which command buffers run.
enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
};

// The command buffers attached to each render event of a camera (23 events)
// or a light (4), each list run in order. A list holds one reference per
// entry.
// Thread safety: main thread only.
class CommandBufferEventLists
{
public:
    static constexpr int kCameraEventCount = 23;
    static constexpr int kLightEventCount = 4;

    explicit CommandBufferEventLists(int eventCount = kCameraEventCount);
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int GetEventCount() const { return m_EventCount; }
    // Empty for an event outside the lists'.
    const dynamic_array<RenderingCommandBuffer*>& GetList(int event) const;
    // Appends `buffer` to `event`'s list, taking a reference; false for an
    // event outside the lists' or a null buffer.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Takes every entry of `buffer` out of `event`'s list, releasing each.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Releases every buffer of `event` and empties its list.
    void RemoveCommandBuffers(int event);
    // Releases every buffer of every event and empties the lists.
    void RemoveAllCommandBuffers();
    // Entries over every event.
    size_t GetCommandBufferCount() const;

private:
    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*> m_Lists[kCameraEventCount];
};

// Lists of `eventCount` events (at most the camera's 23).
CommandBufferEventLists* CreateCommandBufferEventLists(int eventCount = CommandBufferEventLists::kCameraEventCount);
// Releases the buffers and frees the lists.
void DestroyCommandBufferEventLists(CommandBufferEventLists* lists);
// A copy holding copies of every buffer, so that the render side owns its own.
CommandBufferEventLists* CopyCommandBufferEventLists(const CommandBufferEventLists& lists);
// Runs `event`'s buffers in order against the global shader state.
void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int event, ShaderPassContext& context);
// Every buffer's temporaries back to the pool; cameras call it once they are
// done with a frame.
void ReleaseCommandBufferTemporaries(const CommandBufferEventLists& lists);
