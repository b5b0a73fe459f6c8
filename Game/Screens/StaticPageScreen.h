#pragma once

#include "Game/Screens/ScreenBase.h"

// A page of fixed texts, opened from the link screen: its window slides in
// and the page logs that it was shown; back returns to the opener.
struct StaticPageScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "StaticPageScreen";
    static constexpr const char* kShownEvent = "StaticPageShown";

    KemraEngine::Ref<KemraEngine::GameObject> window;

    static StaticPageScreen* Instance;

    void Awake();
    void Start() {}
    void OpenFrom(ScreenBase* from);
    void OnBack() { Back(); }
    covane::CoroutineEnumerator* SlideInRoutine();
};
