#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct UIWidget;

// The game's one-line stack: the direct children in name order, each taking
// the room its widget measures (the widget of its UIStackItem, else its
// first active widget), to the right or downwards, with `spacing` between
// them and the item's gap before each.
struct UIStack : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIStack";

    int32_t vertical;
    float spacing;
    bool repositionNow;

    void Start() { Reposition(); }
    void Update();
    // Two children of one name fail the whole arrangement (the dictionary's
    // duplicate key) before anything moves.
    void Reposition();
};

// A child's say in its stack: the widget that measures it and the space
// left before it; only while enabled.
struct UIStackItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIStackItem";

    KemraEngine::Ref<UIWidget> widget;
    float gap;
};
