#pragma once

#include "Game/UIKit/UISprite.h"

// A sprite cut into nine cells along its record's inner rectangle: the
// corners keep their pixel size, the edges stretch along one axis and the
// centre along both, so one small image frames a widget of any size.
struct UISlicedSprite : UISprite
{
    static constexpr const char* kScriptTypeName = "UISlicedSprite";

    bool fillCenter;
    // The record's inner rectangle as last applied (atlas units), and the
    // same in texture coordinates.
    KemraEngine::Rect inner;
    KemraEngine::Rect innerUV;
    // The scale seen by the last UpdateUVs: the cells depend on it.
    KemraEngine::Vector3 lastScale;

    void Construct();

    bool GetFillCenter() { return fillCenter; }
    void SetFillCenter(bool value);
    KemraEngine::Rect GetInnerUV();

    // The sprite's slots this class overrides.
    // Left, top, right and bottom border widths in pixels.
    KemraEngine::Vector4 get_border();
    bool UpdateUVs(bool force);
    void MakePixelPerfect();
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);

protected:
    // The local scale, or false (nothing to draw) when either axis is zero
    // or less: the cells divide by it, and an infinite position would poison
    // the bounds of the whole draw call.
    bool DrawableScale(KemraEngine::Vector3* scale);
    // Rounds the local position to whole pixels (halves to even); the transform.
    KemraEngine::Transform* SnapPosition();
    // A record rectangle in pixels: converted (rounded) when the atlas keeps
    // texture coordinates and there is a texture to convert with.
    KemraEngine::Rect InPixels(KemraEngine::Rect rect);
};
