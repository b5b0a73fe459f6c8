#pragma once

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
// Once a frame: keeps the smoothed frame time for the cloth step.
void ClothStep();
float GetClothStepSmoothedFrameTime();
