#pragma once

#include "Game/GameAssembly.h"

// Whether a once-in-a-while prompt is due, from three preference values
// under keyPrefix: its state (0 show when asked, 1 wait for the rules,
// 2 never again), the uses since the last restart and that restart's date.
struct PrefsStore : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PrefsStore";
    static constexpr int32_t kStateShow = 0;
    static constexpr int32_t kStateWaiting = 1;
    static constexpr int32_t kStateNever = 2;

    covane::String* keyPrefix;
    int32_t defaultState;
    bool useCountRule;
    bool elapsedDaysRule;
    int32_t minUses;
    int32_t minDays;
    covane::String* stateKey;
    covane::String* countKey;
    covane::String* dateKey;

    void Construct();
    void RecordUse();
    void Restart();
    void SetShowState();
    void SetNeverState();
    bool ShouldShow();
    bool IsTimeDue();
    bool IsUseCountDue();
};
