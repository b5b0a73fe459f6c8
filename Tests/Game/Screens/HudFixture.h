#pragma once

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Screens/HudScreen.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
// A HUD in a running run: its three labels, tint widget, panels, sprite and
// effect layers, and a pooled sprite prefab (an animator over a sprite child
// of depth kSpriteDepth) found by name; started by one frame.
class HudTest : public ScreensTest
{
public:
    static constexpr int32_t kSpriteDepth = 5;

    void SetUp() override;

    // A sprite prefab: an inactive animator object with a sprite child.
    KemraEngine::GameObject* MakeSpritePrefab(const char* name);
    UISprite* WidgetOf(TransformAnimator* sprite) { return static_cast<UISprite*>(sprite->widget.Get()); }
    int32_t BusySprites();

    RunController* m_Run = nullptr;
    PlayerCharacter* m_Player = nullptr;
    HudScreen* m_Hud = nullptr;
    UISprite* m_Tint = nullptr;
    UISprite* m_NormalIcon = nullptr;
    KemraEngine::GameObject* m_Normal = nullptr;
    KemraEngine::GameObject* m_Alt = nullptr;
    KemraEngine::GameObject* m_Effects = nullptr;
    AnimatedObjectController* m_RunAnimation = nullptr;
};
}
