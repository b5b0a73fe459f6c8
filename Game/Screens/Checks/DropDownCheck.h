#pragma once

#include "Game/GameAssembly.h"

struct ImmediateDropDown;
struct GUIContentList;

// The drop-down check's panel: two drop-downs stacked in a layout area,
// drawn in every GUI pass; each change of a list's selection or of its
// open state logs "dropdown-check: <name> selection <n> open|closed".
struct DropDownCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DropDownCheck";
    static constexpr const char* kLineFormat = "dropdown-check: %s selection %d %s";
    static constexpr const char* kListStyle = "box";

    ImmediateDropDown* first;
    ImmediateDropDown* second;
    GUIContentList* colours;
    GUIContentList* sizes;
    int32_t loggedFirst;
    int32_t loggedSecond;

    void Awake();
    void OnGUI();

private:
    void Report(const char* name, ImmediateDropDown* dropDown, int32_t& logged);
};
