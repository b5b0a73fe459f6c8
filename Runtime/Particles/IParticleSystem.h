#pragma once

// The particle-system module's interface object, published with
// SetIParticleSystem when the module is created. Core code only asks whether
// the module is present; its per-frame work reaches it through the player
// loop's hooks.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
};
