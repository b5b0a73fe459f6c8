#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"

struct ObjectiveLevel;
struct UILabel;
struct UILocalize;

// A screen element whose content is chosen by an index into a level's
// lists, with a short show animation. The owning screen fills, empties,
// resets and flags it.
struct UIFlagHolder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIFlagHolder";

    int32_t index;
    bool flag;

    void SetFlag(bool value) { flag = value; }
};

// A label whose localisation key a level picks by the element's index.
struct UILoadedLabel : UIFlagHolder
{
    static constexpr const char* kScriptTypeName = "UILoadedLabel";

    KemraEngine::Ref<UILocalize> localize;
    KemraEngine::Ref<UILabel> label;
    KemraEngine::Vector3 initialScale;
    KemraEngine::Color initialColor;
    bool started;

    // Start-up runs on the element's first use when that comes first: a
    // screen may fill or reset it while its tree is still hidden.
    void Start();
    void Load(ObjectiveLevel* level);
    void Clear();
    void Reset();
    bool HasContent();
    covane::CoroutineEnumerator* ShowRoutine(ObjectiveLevel* level);

private:
    bool RecordStart();
};
