#pragma once

#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/GameObject.h"

// A row of up to 7 collection pips, background and foreground, centred on
// the indicator's start position; the run controller sets how many are in
// use, shows the row and fills the pips one by one.
struct HudIndicator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HudIndicator";
    static constexpr int32_t kPipCount = 7;
    static constexpr const char* kMissingPartFormat = "HudIndicator %s: %s is not set";
    static constexpr const char* kTooManyPipsFormat = "HudIndicator %s: %d pips asked, %d built";
    // Badge and icon sprite names of the first and the second character.
    static constexpr const char* kFirstBadge = "BadgeFirst";
    static constexpr const char* kFirstIcon = "IconFirst";
    static constexpr const char* kSecondBadge = "BadgeSecond";
    static constexpr const char* kSecondIcon = "IconSecond";

    struct SavedState : covane::Object
    {
        static constexpr const char* kScriptTypeName = "HudIndicator/SavedState";
        bool visible;
        int32_t count;
        // Boolean[], one per foreground pip.
        covane::Array* filled;
        // The indicator it was taken from.
        HudIndicator* source;

        void Restore();
    };

    KemraEngine::Vector3 origin;
    bool visible;
    int32_t count;
    KemraEngine::Ref<KemraEngine::GameObject> foregroundPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> backgroundPrefab;
    // UIWidget[7] each.
    covane::Array* foregroundPips;
    covane::Array* backgroundPips;
    KemraEngine::Vector3 pipStep;
    KemraEngine::Ref<UISprite> iconSprite;
    KemraEngine::Ref<UISprite> badgeSprite;
    // The last character test (0 or 1); -1 before the first.
    int32_t characterKind;

    void Construct() { characterKind = -1; }
    void Start();
    void SetCount(int32_t n);
    void SetVisible(bool show);
    void FillPip(int32_t index);
    void Clear() {}
    void Update();
    void RefreshSprites();
    SavedState* CreateSavedState();
    void SaveState(SavedState* state);
    void RestoreState(SavedState* state);

    UIWidget* ForegroundPip(int32_t index);
    UIWidget* BackgroundPip(int32_t index);

private:
    UIWidget* MakePip(KemraEngine::GameObject* prefab, int32_t index, int32_t depth);
    void AssertSet(bool set, const char* part);
};
