#pragma once

#include "Game/GameAssembly.h"

struct UiPrefabLoader;
struct UIWidget;

// The base of the screens' loaded elements: content fetched on demand by
// index through the UI prefab loader, a flag the owning screen sets, and a
// short show animation. Its virtual slots, in order: Load, Clear, Reset,
// HasContent, ShowRoutine.
struct UIFlagHolder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIFlagHolder";

    int32_t index;
    bool flag;

    void SetFlag(bool value) { flag = value; }

    // The slots through the runtime: the subclass's override runs.
    void CallLoad(UiPrefabLoader* loader);
    void CallClear();
    void CallReset();
    bool CallHasContent();
    covane::Object* CallShowRoutine(UiPrefabLoader* loader);

    // The show animation, enumerable: the first request for its enumerator
    // answers the routine itself, later ones fresh copies bound to the same
    // element and loader. Steps: load and start from transparent yellow at
    // half scale, grow to opaque yellow at 1.15 x in 1.0 s, wait 1.1 s, go
    // back to the start colour and scale in 0.5 s, wait 1.0 s.
    struct ShowRoutine : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UIFlagHolder/ShowRoutine";
        static constexpr int32_t kNotEnumerated = -2;
        static constexpr int32_t kFinished = -1;

        KemraEngine::Ref<UIFlagHolder> owner;
        KemraEngine::Ref<UiPrefabLoader> loader;
        KemraEngine::Ref<UIWidget> widget;
        KemraEngine::Vector3 initialScale;
        KemraEngine::Color initialColor;
        KemraEngine::Color color;
        int32_t step;
        covane::Object* current;

        static ShowRoutine* New(UIFlagHolder* owner, UiPrefabLoader* loader, UIWidget* widget,
            KemraEngine::Vector3 initialScale, KemraEngine::Color initialColor);
        ShowRoutine* GetEnumerator();
        bool MoveNext();
        covane::Object* get_Current() { return current; }
        void Dispose() { step = kFinished; }
        void Reset();
    };
};
