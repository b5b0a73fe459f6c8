#pragma once

#include "Game/UIKit/UISprite.h"

// A sprite cut by a fill amount: from one side (horizontal, vertical) or as
// a pie sector about a corner (90°), the middle of an edge (180°) or the
// centre (360°). The radial fills are made of quads that AdjustRadial cuts.
struct UIFilledSprite : UISprite
{
    static constexpr const char* kScriptTypeName = "UIFilledSprite";

    enum FillDirection : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4,
    };

    int32_t fillDirection;
    float fillAmount;
    bool invert;

    void Construct();

    int32_t GetFillDirection() { return fillDirection; }
    void SetFillDirection(int32_t value);
    float GetFillAmount() { return fillAmount; }
    void SetFillAmount(float value);
    bool GetInvert() { return invert; }
    void SetInvert(bool value);

    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);

    // Cuts the quad (corner 2 the centre of the sector, corner 0 opposite)
    // so that it shows fill x 90°; false when there is nothing to draw.
    static bool AdjustRadial(KemraEngine::Vector2* xy, KemraEngine::Vector2* uv, float fill, bool invert);
    // Moves the four points n places up, swapping each one's coordinates.
    static void Rotate(KemraEngine::Vector2* v, int32_t n);
};
