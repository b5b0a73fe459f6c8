#pragma once

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/UIKit/UILabel.h"

// The carried-item counter: shown beside the HUD (x -119) with the count
// while the player carries protective items and none is in use.
struct WidgetPositionHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "WidgetPositionHelper";
    static constexpr float kShownX = -119.0f;

    KemraEngine::Ref<RunController> runController;
    KemraEngine::Ref<PlayerCharacter> player;
    KemraEngine::Ref<UILabel> countLabel;

    void Update();
};
