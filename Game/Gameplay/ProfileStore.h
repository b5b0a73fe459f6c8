#pragma once

#include "Game/GameAssembly.h"

// The player's profile store as the services read it: its analytics tag and
// a profile's coins, level and objective level. (Saving and the profile file
// belong to the run gameplay.)
struct ProfileStore : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ProfileStore";

    // Attached to every analytics event; empty unless set.
    covane::String* analyticsTag;
    int32_t coins;
    int32_t profileLevel;
    // Objectives done so far; every objective counts 100 towards the level.
    int32_t objectivesDone;
    // Stored count of each item type (0..33).
    covane::Array* itemCounts;

    static ProfileStore* Instance;
    static constexpr int32_t kBaseObjectiveLevel = 10;
    static constexpr int32_t kPointsPerObjective = 100;
    static constexpr int32_t kItemTypeCount = 34;

    void Construct();
    void Awake();
    static bool HasInstance();
    int32_t GetCoins(int32_t profileId);
    int32_t GetProfileLevel(int32_t profileId);
    int32_t GetObjectiveLevel(int32_t profileId);
    // The stored count of an item type; 0 for a type outside 0..33.
    int32_t GetItemCount(int32_t profileId, int32_t itemType);
    void SetItemCount(int32_t profileId, int32_t itemType, int32_t count);
};
