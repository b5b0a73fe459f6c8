#pragma once

class Transform;

// What the render node queue asks of the lighting module: the reflection
// probe the game object of a renderer's probe anchor carries, as its
// registry index and importance; false when it carries none (the anchor
// then only moves the bounds' centre). A null member: no probe anywhere.
// Thread safety: installed on the main thread while no queue is built.
struct RenderNodeQueueHooks
{
    bool (*anchorProbe)(const Transform& anchor, int& probeIndex, int& importance);
};
// Null installs the default (no member set).
void SetRenderNodeQueueHooks(const RenderNodeQueueHooks* hooks);
const RenderNodeQueueHooks& GetRenderNodeQueueHooks();
