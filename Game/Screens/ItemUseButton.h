#pragma once

#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITweener.h"

// One of the two item buttons offered at run start: shown when the profile
// holds items of its kind (side by side when both kinds are held, never in
// the tutorial), offered for 5 s of running time once the start countdown
// is over, its tween held while the run is halted.
struct ItemUseButton : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ItemUseButton";
    static constexpr float kOfferSeconds = 5.0f;
    static constexpr float kSideOffset = 127.0f;

    KemraEngine::Ref<KemraEngine::Component> partner;
    bool isSecondKind;
    // Kept for the scene data; the button does not use it.
    KemraEngine::Ref<KemraEngine::Object> unused;
    KemraEngine::Ref<RunController> runController;
    KemraEngine::Ref<ProfileStore> profileStore;
    covane::Object* profileSelection;
    int32_t itemType;
    KemraEngine::Ref<UISprite> icon;
    bool armed;
    float timeLeft;
    int32_t count;
    KemraEngine::Ref<UITweener> tween;

    void Awake();
    // Refreshes the offer each time the button becomes active.
    void OnEnable() { Refresh(); }
    void Refresh();
    void Update();
    void OnClick();

private:
    RunController* Run();
    ProfileStore* Store();
};
