#pragma once

#include "Game/UIKit/UIWidget.h"

// A widget that prints a text. Setting the same text again changes nothing.
struct UILabel : UIWidget
{
    static constexpr const char* kScriptTypeName = "UILabel";

    covane::String* text;

    void Construct() { UIWidget::Construct(); }
    covane::String* GetText() { return text; }
    void SetText(covane::String* value);
};
