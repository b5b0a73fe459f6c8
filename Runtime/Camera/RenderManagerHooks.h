#pragma once

// What the render manager asks of higher layers: make and free the halo
// manager (which joins the renderables at 3000 itself), and update the
// reflection probes once a frame after the off-screen cameras. Null members
// do nothing.
struct RenderManagerHooks
{
    void (*createHaloManager)();
    void (*destroyHaloManager)();
    void (*updateReflectionProbes)();
};
void SetRenderManagerHooks(const RenderManagerHooks* hooks);
const RenderManagerHooks& GetRenderManagerHooks();
