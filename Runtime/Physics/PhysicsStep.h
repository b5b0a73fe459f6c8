#pragma once

namespace physx
{
class PxScene;
}

// The physics entries of the player loop. SimulateStep runs one fixed step of
// the main scene: it logs the deferred collider messages, records the
// previous poses of interpolating bodies, starts the step, helps with queued
// jobs on the main thread until the step's completion task ran, fetches the
// results (the kit's reports arrive then), adds the step to the simulated
// time, writes the bodies' poses back parents first with the collider
// transform messages off, and delivers the reports.
// Thread safety: main thread.
void SimulateStep();
// After the frame's fixed steps: the drawn poses of interpolating (mode 1)
// and extrapolating (mode 2) bodies, with no body or collider reacting to the
// Transform writes. Before the first fixed step of a frame: the true poses back.
void InterpolateRigidbodies();
void RestoreRigidbodyPoses();
// The blend factor t in [0, 1] and the time since the last fixed step.
float RigidbodyInterpolationFactor(double currentTime, double lastFixedTime, float fixedDeltaTime, float& elapsed);
// Once a frame, before rendering: keeps the smoothed frame time and skins
// the skin list's renderers (the frame's one skinning pass); with a cloth
// scene, skins the cloths' renderers (their cloths take the skinned
// vertices), steps the cloth scene while the world plays, writes every cloth
// back and uploads the renderers' vertices with the cloths' bounds. An empty
// cloth scene is released.
void ClothStep();
// The cloth step's simulation: one step of `dt` while the world plays (jobs
// helped until done), the results fetched, every cloth written back.
void StepClothScene(physx::PxScene& scene, float dt);
float GetClothStepSmoothedFrameTime();
