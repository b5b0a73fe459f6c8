#pragma once

class Animation;
namespace Kemra
{
class Component;
}

// What a layer that knows the legacy animation component installs so that a
// network view can observe one: `animationOf` answers a component as the
// animation the animation-state network provider takes, or null when it is
// none. Null hook: no animation is synchronised (the view sends nothing).
struct NetworkAnimationHooks
{
    Animation* (*animationOf)(Kemra::Component& component) = nullptr;
};
void SetNetworkAnimationHooks(const NetworkAnimationHooks& hooks);
const NetworkAnimationHooks& GetNetworkAnimationHooks();
