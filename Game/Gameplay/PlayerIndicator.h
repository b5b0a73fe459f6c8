#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

struct PlayerCharacter;
struct UIWidget;

// The marker of an active magnet: it floats by the player, faces the view
// target and blinks while the magnet's last seconds run.
struct PlayerIndicator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PlayerIndicator";
    static constexpr float kBlinkSeconds = 2.5f;

    KemraEngine::Color tint;
    KemraEngine::Ref<PlayerCharacter> player;
    KemraEngine::Ref<UIWidget> widget;
    KemraEngine::Ref<KemraEngine::Component> viewTarget;

    void Construct() { tint = KemraEngine::Color{0.8f, 0.8f, 0.8f, 0.8f}; }
    void Update();

private:
    bool Shown();
    void Place();
};
