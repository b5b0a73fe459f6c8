#pragma once

#include "Game/UIKit/UIFlagHolder.h"

struct UILabel;
struct UILocalize;
struct UITexture;

// Both elements wake on their first use when that comes before the
// engine's Awake: a screen that hides itself on waking fills and resets its
// elements while they are still inactive, and they must have recorded their
// start scale and colour by then.

// A label whose localisation key the prefab loader picks by `index`.
struct UILoadedLabel : UIFlagHolder
{
    static constexpr const char* kScriptTypeName = "UILoadedLabel";

    KemraEngine::Ref<UILocalize> localize;
    KemraEngine::Ref<UILabel> label;
    KemraEngine::Vector3 initialScale;
    KemraEngine::Color initialColor;
    bool awoken;

    void Awake();
    void Load(UiPrefabLoader* loader);
    void Clear();
    void Reset();
    bool HasContent();
    covane::Object* ShowRoutine(UiPrefabLoader* loader);
};

// A texture widget whose material the prefab loader picks by `index`.
struct UILoadedWidget : UIFlagHolder
{
    static constexpr const char* kScriptTypeName = "UILoadedWidget";

    KemraEngine::Ref<UITexture> widget;
    KemraEngine::Color initialColor;
    KemraEngine::Vector3 initialScale;
    bool awoken;

    void Awake();
    void Load(UiPrefabLoader* loader);
    void Clear();
    void Reset();
    bool HasContent();
    covane::Object* ShowRoutine(UiPrefabLoader* loader);
};
