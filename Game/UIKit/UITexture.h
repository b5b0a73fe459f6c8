#pragma once

#include "Game/UIKit/UIWidget.h"

// A widget that draws its material's main texture whole on one quad; its
// size in pixels is its local scale.
struct UITexture : UIWidget
{
    static constexpr const char* kScriptTypeName = "UITexture";

    void Construct() { UIWidget::Construct(); }

    // The widget's slots this class overrides.
    bool get_keepMaterial() { return true; }
    // The texture's own size, then the widget's snapping.
    void MakePixelPerfect();
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);
};
