/*
 * Recolours a widget from the slider's quantised value by blending between neighbouring entries of
 * a colour list. Start finds the slider on the same object and tints once; after that Update reads
 * steppedValue afresh, with no message from the slider involved.
 */
#include "Game/UIKit/UISliderColors.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UIWidget.h"

using KemraEngine::Color;

namespace
{
Color ColorAt(covane::Array* colors, size_t index)
{
    return *reinterpret_cast<Color*>(covane::ArrayElementAddress(colors, index, sizeof(Color)));
}

Color Blend(Color a, Color b, float t)
{
    return Game::MakeColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}
}

void UISliderColors::Construct()
{
    static covane::Class* colorClass = covane::ClassFromFullName(Color::kScriptTypeName);
    const Color defaults[] = {
        Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f),
        Game::MakeColor(1.0f, 0.92156863f, 0.015686275f, 1.0f),
        Game::MakeColor(0.0f, 1.0f, 0.0f, 1.0f),
    };
    colors = covane::ArrayNew(colorClass, 3);
    for (size_t i = 0; i < 3; ++i)
        *reinterpret_cast<Color*>(covane::ArrayElementAddress(colors, i, sizeof(Color))) = defaults[i];
}

void UISliderColors::Start()
{
    slider = GetComponent<UISlider>();
    Update();
}

void UISliderColors::Update()
{
    const size_t count = covane::ArrayLength(colors);
    if (!tintTarget || count == 0)
        return;
    // Checked after the target and the list, so a missing slider raises only when there is
    // something to tint.
    if (!slider)
        Game::RaiseNullReference();
    // Three colours span positions 0 to 2: a value of 0.75 gives x = 1.5, so i = 1 and the result
    // lies halfway between entries 1 and 2.
    const float x = slider->steppedValue * static_cast<float>(count - 1);
    const float floor = std::floor(x);
    const int64_t i = static_cast<int64_t>(floor);
    Color c;
    // A negative index has to be caught first: -1 cast to size_t and increased by 1 wraps to 0 and
    // would pass the next test.
    if (i < 0)
        c = ColorAt(colors, 0);
    else if (static_cast<size_t>(i) + 1 < count)
        c = Blend(ColorAt(colors, static_cast<size_t>(i)), ColorAt(colors, static_cast<size_t>(i) + 1), x - floor);
    else if (static_cast<size_t>(i) >= count)
        c = ColorAt(colors, count - 1);
    else
        c = ColorAt(colors, static_cast<size_t>(i));
    // The blended alpha is dropped, so a fade set on the widget survives the tint.
    c.a = tintTarget->GetColor().a;
    tintTarget->SetColor(c);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISliderColors, tintTarget, kFieldPublic),
    COVANE_FIELD_TYPED(UISliderColors, colors, "KemraEngine.Color[]", kFieldPublic),
    COVANE_FIELD(UISliderColors, slider, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISliderColors::Construct, kMethodPublic),
    COVANE_METHOD(UISliderColors, Start, kMethodPrivate),
    COVANE_METHOD(UISliderColors, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UISliderColorsClass, With(Game::DeclareGameClass("UISliderColors", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISliderColors)), kFields, kMethods))
}
