#pragma once

#include "Game/UIKit/UILocalize.h"

// Localises a sprite's whole atlas: the localised text names the atlas
// resource of the language. A missing resource leaves the sprite without.
struct UILocalizeAtlas : UILocalize
{
    static constexpr const char* kScriptTypeName = "UILocalizeAtlas";

    void Construct() { UILocalize::Construct(); }
    void Localize(Localization* localization);
};
