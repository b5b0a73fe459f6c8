#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

struct UIPanel;
struct UIDraggablePanel;

// Pulls a draggable panel's contents to `targetPosition` with a spring on
// real time, moving the clip centre back by as much; it stops, exactly on
// the target, at 0.5 % of the distance at its start.
struct SpringPanel : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "SpringPanel";

    KemraEngine::Vector3 targetPosition;
    float springStrength;
    KemraEngine::Ref<UIPanel> panel;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    float threshold;
    KemraEngine::Ref<UIDraggablePanel> draggable;

    void Construct() { springStrength = 10.0f; }
    void Start();
    void Update();

    static SpringPanel* Begin(KemraEngine::GameObject* go, KemraEngine::Vector3 position, float strength);

private:
    void MoveClip(KemraEngine::Vector3 moved);
};
