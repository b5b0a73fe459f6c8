#pragma once

#include "Game/UIKit/UISlicedSprite.h"

// A sprite that repeats its record's inner rectangle across the widget at
// the image's own pixel size; the last row and column are cut, with the
// texture cut in proportion.
struct UITiledSprite : UISlicedSprite
{
    static constexpr const char* kScriptTypeName = "UITiledSprite";
    // A tile below this fraction of the widget is drawn at it (about a
    // hundred tiles a side), so that a huge scale cannot flood the mesh.
    static constexpr float kSmallestTile = 0.01f;

    void Construct() { UISlicedSprite::Construct(); }

    // The sliced sprite's slots this class overrides again.
    void MakePixelPerfect();
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);
    KemraEngine::Vector4 get_border() { return KemraEngine::Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
};
