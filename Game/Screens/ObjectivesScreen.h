#pragma once

#include "Game/Screens/ScreenBase.h"
#include "Game/UIKit/UIWidget.h"

// The objectives list. This form is what the run's end asks of it: the
// run's result category and the open at the end of a run, which reports the
// run's results (the list itself comes with the screen's own work).
struct ObjectivesScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "ObjectivesScreen";

    // The widget showing the shown level's own title, and the level badge.
    KemraEngine::Ref<UIWidget> levelNameLabel;
    KemraEngine::Ref<UIWidget> badgeWidget;
    int32_t runCategory;
    int32_t opens;
    bool openedAtRunEnd;
    bool debugAllComplete;

    static ObjectivesScreen* Instance;

    void Awake();
    void SetRunCategory(int32_t category) { runCategory = category; }
    void Open(bool atRunEnd, bool fill);
};
