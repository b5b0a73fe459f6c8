/*
 * Draws two drop-downs in one GUI area and logs when either changes. Awake builds the drop-downs,
 * their entry lists and a baseline state for each; every OnGUI pass draws both and then compares
 * their states with the logged ones. The entry lists are built once and reused by all passes.
 */
#include "Game/Screens/Checks/DropDownCheck.h"

#include <cstdio>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ImmediateDropDown.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/gui/GUIStyle.h"

namespace
{
constexpr const char* kContentListClass = "System.Collections.Generic.List`1<KemraEngine.GUIContent>";

GUIContentList* Entries(std::initializer_list<const char*> texts)
{
    auto* list = static_cast<GUIContentList*>(covane::ListNew(covane::ClassFromFullName(kContentListClass)));
    for (const char* text : texts)
    {
        // ListAdd is given the address of the reference, not the reference itself, since the
        // element is an object pointer.
        KemraEngine::GUIContent* content = KemraEngine::GUIContent::New(covane::StringNew(text));
        covane::ListAdd(list, &content);
    }
    return list;
}

// The open state and selection in one number, so that either change logs.
int32_t StateOf(ImmediateDropDown* dropDown)
{
    // Doubling leaves the lowest bit for the open flag: selection 2 gives 4 when closed and 5 when
    // open, so no two combinations share a number.
    return dropDown->selectedIndex * 2 + (dropDown->isOpen ? 1 : 0);
}
}

void DropDownCheck::Awake()
{
    first = ImmediateDropDown::New();
    second = ImmediateDropDown::New();
    colours = Entries({"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"});
    sizes = Entries({"Small", "Medium", "Large"});
    // The baselines come from the new drop-downs, so their initial state is not reported as a
    // change.
    loggedFirst = StateOf(first);
    loggedSecond = StateOf(second);
}

void DropDownCheck::OnGUI()
{
    KemraEngine::GUIStyle* list = KemraEngine::GUI::get_skin()->GetStyle(covane::StringNew(kListStyle));
    KemraEngine::GUILayout::BeginArea(KemraEngine::Rect{20.0f, 20.0f, 200.0f, 280.0f});
    first->ShowText(covane::StringNew("Colour"), colours, list);
    second->ShowText(covane::StringNew("Size"), sizes, list);
    KemraEngine::GUILayout::EndArea();
    // Reporting follows the drawing, so a change made while drawing is logged in the same pass.
    Report("first", first, loggedFirst);
    Report("second", second, loggedSecond);
}

void DropDownCheck::Report(const char* name, ImmediateDropDown* dropDown, int32_t& logged)
{
    if (StateOf(dropDown) == logged)
        return;
    // The new state is stored through the reference into loggedFirst or loggedSecond, so the same
    // state does not log again in the next pass.
    logged = StateOf(dropDown);
    char line[96];
    std::snprintf(line, sizeof(line), kLineFormat, name, dropDown->selectedIndex, dropDown->isOpen ? "open" : "closed");
    Game::LogDebug(line);
}

namespace
{
using namespace covane;

constexpr FieldDef kCheckFields[] = {
    COVANE_FIELD_TYPED(DropDownCheck, first, "ImmediateDropDown", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(DropDownCheck, second, "ImmediateDropDown", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(DropDownCheck, colours, kContentListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(DropDownCheck, sizes, kContentListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(DropDownCheck, loggedFirst, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(DropDownCheck, loggedSecond, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kCheckMethods[] = {
    COVANE_METHOD(DropDownCheck, Awake, kMethodPrivate),
    COVANE_METHOD(DropDownCheck, OnGUI, kMethodPrivate),
};
KEMRA_GAME_CLASS(DropDownCheckClass, With(Game::DeclareGameClass("DropDownCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DropDownCheck)), kCheckFields, kCheckMethods))
}
