#pragma once

// The physics entries of the player loop. SimulateStep runs one fixed step of
// the main scene: it logs the deferred collider messages, starts the step,
// helps with queued jobs on the main thread until the step's completion task
// ran, fetches the results and adds the step to the simulated time.
// Thread safety: main thread.
void SimulateStep();
// Rigid-body interpolation after the frame's fixed steps, and the restoring
// of poses before its first: over the interpolated list, empty until rigid
// bodies exist.
void InterpolateRigidbodies();
void RestoreRigidbodyPoses();
// Once a frame: keeps the smoothed frame time for the cloth step.
void ClothStep();
float GetClothStepSmoothedFrameTime();
