#pragma once

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/UIKit/UISprite.h"

// The marker that follows an active item on the character: tinted by the
// item effect, blinking during the effect's last 2.5 s, held while the run
// is halted.
struct HudMarker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HudMarker";
    static constexpr float kBlinkSeconds = 2.5f;
    static constexpr float kRestLevel = 0.8f;

    KemraEngine::Ref<PlayerCharacter> player;
    KemraEngine::Ref<UISprite> icon;
    KemraEngine::Ref<AnimatedObjectController> animator;
    float animatorSpeed;

    void Start();
    // Re-parents the marker under the named child of the character object,
    // then sets the given local pose.
    void Place(covane::String* childName, float px, float py, float pz, float rx, float ry, float rz, float rw);
    void Update();
};
