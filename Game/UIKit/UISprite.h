#pragma once

#include "Game/UIKit/UIWidget.h"

// A widget that draws one image of an atlas, by name.
struct UISprite : UIWidget
{
    static constexpr const char* kScriptTypeName = "UISprite";

    covane::String* spriteName;
    KemraEngine::Ref<KemraEngine::Object> atlas;

    void Construct() { UIWidget::Construct(); }
    covane::String* GetSpriteName() { return spriteName; }
    void SetSpriteName(covane::String* value);
    void SetAtlas(KemraEngine::Object* value);
};
