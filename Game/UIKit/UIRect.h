#pragma once

#include "Game/UIKit/UIWidget.h"

// A widget that draws nothing: a rectangle of a size and pivot placed by
// its transform, whose world edges other code reads (to place things inside
// a screen area). The edges are cached: they follow a change of size or
// pivot, not a move of the transform.
struct UIRect : UIWidget
{
    static constexpr const char* kScriptTypeName = "UIRect";

    KemraEngine::Vector2 size;
    int32_t rectPivot;
    float left;
    float right;
    float top;
    float bottom;
    float worldWidth;
    float worldHeight;
    float localLeft;
    float localRight;
    float localTop;
    float localBottom;
    // Whether the edges were worked out once (they are before first use).
    bool calculated;

    void Construct() { UIWidget::Construct(); }

    KemraEngine::Vector2 GetSize() { return size; }
    void SetSize(KemraEngine::Vector2 value);
    float GetWidth() { return size.x; }
    void SetWidth(float value) { SetSize(KemraEngine::Vector2(value, size.y)); }
    float GetHeight() { return size.y; }
    void SetHeight(float value) { SetSize(KemraEngine::Vector2(size.x, value)); }
    int32_t GetRectPivot() { return rectPivot; }
    void SetRectPivot(int32_t value);

    float GetLeft() { return Calculated()->left; }
    float GetRight() { return Calculated()->right; }
    float GetTop() { return Calculated()->top; }
    float GetBottom() { return Calculated()->bottom; }
    float GetWorldWidth() { return Calculated()->worldWidth; }
    float GetWorldHeight() { return Calculated()->worldHeight; }
    // Worked out from the size and pivot now, without storing.
    float ComputeLocalLeft();
    float ComputeLocalTop();

    void Recalculate();
    void Awake();

private:
    UIRect* Calculated();
};
