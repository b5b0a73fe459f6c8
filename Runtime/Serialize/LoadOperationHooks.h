#pragma once

#include <cstdint>

class Object;

// What loading asks of graphics: the upload fences that loaded textures and
// meshes wait for before they are integrated, and the procedural-material
// (substance) generations that a load waits for. The graphics side installs
// these at start-up. Null members (and nothing installed) answer as a player
// without uploads or substances: no fence, every fence passed, nothing busy,
// nothing to run.
//
// Thread safety: installed on the main thread before anything loads.
// getUploadFence and incrementSubstanceLoads are called on the loading
// thread, the others on the main thread.
struct LoadOperationHooks
{
    // The fence `object` must wait for before it is integrated; 0 for none.
    uint64_t (*getUploadFence)(const Object& object);
    bool (*isFencePassed)(uint64_t fence);
    // Runs the queued uploads (once per preload step).
    void (*processUploads)();
    // A load is starting that may queue generations.
    void (*incrementSubstanceLoads)();
    bool (*isSubstanceBusy)();
    // Runs the queued generations; `stopping` while the preload manager stops.
    void (*updateSubstances)(bool stopping);
};

// Copies `hooks`; null puts the defaults back.
void SetLoadOperationHooks(const LoadOperationHooks* hooks);
const LoadOperationHooks& GetLoadOperationHooks();

// The installed calls, or their defaults.
uint64_t GetLoadedObjectUploadFence(const Object& object);
bool IsUploadFencePassed(uint64_t fence);
void ProcessLoadUploads();
void IncrementSubstanceLoadsInFlight();
bool IsSubstanceSystemBusy();
void UpdateSubstanceSystem(bool stopping);
