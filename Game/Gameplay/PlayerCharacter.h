#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// The player's character as the HUD reads it: the three run counters, the
// item and charge state, and which character is played. (Movement and the
// run's rules belong to the run gameplay.)
struct PlayerCharacter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PlayerCharacter";
    // The name of the second character's object.
    static constexpr const char* kSecondCharacterName = "SecondCharacter";

    int32_t runScore;
    int32_t runValueB;
    int32_t runCoins;
    bool downed;
    bool firstEffectOn;
    float firstEffectTimeLeft;
    bool secondEffectOn;
    // A third state in which the item marker is not shown.
    bool markerBlocked;
    // Protective items carried, and the time left of the one in use.
    int32_t carriedCount;
    float activeItemTime;
    int32_t charges;
    float chargeEffectTime;
    bool benchmark;
    KemraEngine::Ref<KemraEngine::GameObject> characterObject;

    static PlayerCharacter* Instance;

    void Awake();
    int32_t GetRunScore() { return runScore; }
    int32_t GetRunValueB() { return runValueB; }
    int32_t GetRunCoins() { return runCoins; }
    // Whether the character played is the second one (its object's name).
    bool GetCharacterName();
    // Uses one stored charge for `duration` seconds; none left, nothing.
    void UseCharge(float duration);
};
