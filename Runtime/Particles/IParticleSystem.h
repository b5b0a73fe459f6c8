#pragma once

// The particle-system module's interface object, published with
// SetIParticleSystem when the module is created. Core code asks whether the
// module is present and, before it touches particle data, has it finish the
// particle work still pending; the per-frame work reaches the module through
// the player loop's hooks.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}

    // Waits for the particle update jobs and finalises what they ran.
    virtual void SyncJobs() = 0;
};
