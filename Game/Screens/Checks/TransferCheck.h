#pragma once

#include "Game/GameAssembly.h"

// A check scene's clock for the status screen's log: it survives scene
// loads, logs "transfer-check: frame N" in every frame's update and
// "transfer-check: level L loaded after frame N" for every level that loads
// after its own, so a check can tell in which frame a line was written.
struct TransferCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TransferCheck";
    static constexpr const char* kLoadedFormat = "transfer-check: level %d loaded after frame %d";
    static constexpr const char* kFrameFormat = "transfer-check: frame %d";

    int32_t frames;

    void Awake();
    void Update();
    void OnLevelWasLoaded(int32_t level);
};
