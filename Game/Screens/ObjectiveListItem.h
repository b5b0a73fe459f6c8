#pragma once

#include "Game/GameAssembly.h"

struct ObjectiveDefinition;
struct UIDragPanelContents;
struct UILabel;
struct UISprite;

// One entry of the objectives list: the objective's icon, number and
// progress, and a mark shown with it. Entries sort by their object names.
struct ObjectiveListItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ObjectiveListItem";
    static constexpr const char* kNumberFormat = "#%d";
    static constexpr const char* kMetText = "Done";
    static constexpr const char* kOpenText = "Open";
    static constexpr const char* kOpenInOneRunText = "Open, in one run";

    KemraEngine::Ref<UISprite> icon;
    ObjectiveDefinition* definition;
    KemraEngine::Ref<UILabel> numberLabel;
    KemraEngine::Ref<UILabel> progressLabel;
    KemraEngine::Ref<UIDragPanelContents> dragContents;
    KemraEngine::Ref<KemraEngine::Behaviour> completion;

    void Setup(ObjectiveDefinition* shown, bool met, covane::String* spriteName, bool show);
};
