/*
 * Runs a drop-down for an immediate-mode GUI, where one call per GUI pass both draws the control
 * and handles its input. Each pass draws the button, then, while open, the scrolled grid of
 * entries, and returns the current selection. Open, scroll and selection state live in the
 * instance between passes. Two statics link the instances, so that opening one asks another to
 * close on a later call. The text and content variants only prepare arguments for the main method.
 */
#include "Game/Screens/ImmediateDropDown.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "ScriptAPI/gui/GUIUtility.h"

bool ImmediateDropDown::closeOthers = false;
// -1 means that no drop-down has been opened yet. Closing a list leaves the last id in place.
int32_t ImmediateDropDown::openControlId = -1;

namespace
{
// Does no bounds or null check itself; both callers loop below _size on a list they have already
// checked.
KemraEngine::GUIContent* EntryAt(GUIContentList* entries, int32_t index)
{
    return *static_cast<KemraEngine::GUIContent**>(covane::ListElementAddress(entries, index));
}

// Copies the list into a new array, as the selection grid takes an array. An empty list gives a
// zero-length one, and the copy is rebuilt on each pass that draws the open list.
covane::Array* EntryArray(GUIContentList* entries)
{
    if (entries == nullptr)
        Game::RaiseNullReference();
    static covane::Class* contentClass = covane::ClassFromFullName("KemraEngine.GUIContent");
    covane::Array* array = covane::ArrayNew(contentClass, entries->_size);
    for (int32_t i = 0; i < entries->_size; ++i)
        covane::ArraySetObject(array, static_cast<size_t>(i), EntryAt(entries, i));
    return array;
}

// Looks the style up in the current skin on each call, so a changed skin takes effect on the next
// pass.
KemraEngine::GUIStyle* DefaultButtonStyle()
{
    return KemraEngine::GUI::get_skin()->GetStyle(covane::StringNew(ImmediateDropDown::kDefaultButtonStyle));
}

// The engine's vector inequality: a squared distance of at least 1e-10.
bool Differs(KemraEngine::Vector2 a, KemraEngine::Vector2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy >= 9.99999944e-11f;
}
}

ImmediateDropDown* ImmediateDropDown::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    return static_cast<ImmediateDropDown*>(covane::NewObject(klass));
}

int32_t ImmediateDropDown::Show(KemraEngine::GUIContent* content, GUIContentList* entries,
    KemraEngine::GUIStyle* buttonStyle, KemraEngine::GUIStyle* listStyle)
{
    // The first instance to run after the flag is raised consumes it and closes itself. This comes
    // before the button, so a click in the same pass can still open this list.
    if (closeOthers)
    {
        closeOthers = false;
        isOpen = false;
    }
    const int32_t id = KemraEngine::GUIUtility::GetControlIDFocus(kPassiveFocus);
    KemraEngine::Event* current = KemraEngine::Event::get_current();
    if (current == nullptr)
        Game::RaiseNullReference();
    const int32_t type = current->GetTypeForControl(id);
    // Uses isOpen as it was before the button is handled. The release that opens the list
    // therefore doesn't close it, while a release on the button of an open, unscrolled list does.
    bool closeAfter = false;
    if (type == kMouseDown)
        scrolled = false;
    else if (type == kMouseUp)
        closeAfter = isOpen && !scrolled;

    const bool clicked = KemraEngine::GUILayout::ButtonContent(content, buttonStyle, nullptr);
    if (clicked)
    {
        // With ids 12 and 15: the first click on 12 replaces -1 and raises no flag; a later click
        // on 15 differs from 12, so it raises closeOthers and stores 15.
        if (openControlId == -1)
            openControlId = id;
        if (openControlId != id)
        {
            closeOthers = true;
            openControlId = id;
        }
        isOpen = true;
    }
    if (!clicked && !isOpen)
        return selectedIndex;

    const KemraEngine::Vector2 position = KemraEngine::GUILayout::BeginScrollViewShown(scrollPosition, false, false, nullptr);
    // Moving from (0, 0) to (0, 1) gives a squared distance of 1 and counts as a scroll; a drift
    // of 0.000001 gives about 1e-12 and doesn't. The mark lasts until the next mouse press.
    if (Differs(position, scrollPosition))
    {
        scrollPosition = position;
        scrolled = true;
    }
    const int32_t chosen = KemraEngine::GUILayout::SelectionGrid(selectedIndex, EntryArray(entries), 1, listStyle, nullptr);
    if (chosen != selectedIndex)
    {
        selectedIndex = chosen;
        closeAfter = true;
    }
    // The layout's own end: it closes the layout group the scroll view
    // opened as well as the view.
    KemraEngine::GUILayout::EndScrollView();
    // Closing waits until here so that the grid still handles the release that picks an entry, and
    // the scroll view that was begun is also ended.
    if (closeAfter)
        isOpen = false;
    return selectedIndex;
}

int32_t ImmediateDropDown::ShowText(covane::String* text, GUIContentList* entries, KemraEngine::GUIStyle* listStyle)
{
    return Show(KemraEngine::GUIContent::New(text), entries, DefaultButtonStyle(), listStyle);
}

int32_t ImmediateDropDown::ShowContent(KemraEngine::GUIContent* content, GUIContentList* entries,
    KemraEngine::GUIStyle* listStyle)
{
    return Show(content, entries, DefaultButtonStyle(), listStyle);
}

int32_t ImmediateDropDown::ShowTextStyled(covane::String* text, GUIContentList* entries,
    KemraEngine::GUIStyle* buttonStyle, KemraEngine::GUIStyle* listStyle)
{
    return Show(KemraEngine::GUIContent::New(text), entries, buttonStyle, listStyle);
}

// The first match wins: for Low, High, High the text High selects 1. Null entries are skipped, and
// without a match the earlier selection stays.
void ImmediateDropDown::SelectByText(covane::String* text, GUIContentList* entries)
{
    if (entries == nullptr)
        Game::RaiseNullReference();
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        KemraEngine::GUIContent* entry = EntryAt(entries, i);
        if (entry != nullptr && covane::StringEquals(entry->get_text(), text))
        {
            selectedIndex = i;
            return;
        }
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kDropDownFields[] = {
    COVANE_FIELD(ImmediateDropDown, isOpen, kFieldPrivate),
    COVANE_FIELD(ImmediateDropDown, scrollPosition, kFieldPrivate),
    COVANE_FIELD(ImmediateDropDown, scrolled, kFieldPrivate),
    COVANE_FIELD(ImmediateDropDown, selectedIndex, kFieldPrivate),
    COVANE_STATIC_FIELD(ImmediateDropDown, closeOthers, kFieldPrivate),
    COVANE_STATIC_FIELD(ImmediateDropDown, openControlId, kFieldPrivate),
};
// Both overloads carry the script name Show; the second needs the named macro because its C++ name
// differs.
constexpr MethodDef kDropDownMethods[] = {
    COVANE_METHOD(ImmediateDropDown, Show, kMethodPublic),
    COVANE_METHOD_NAMED("Show", &ImmediateDropDown::ShowText, kMethodPublic),
    COVANE_METHOD(ImmediateDropDown, GetSelectedIndex, kMethodPublic),
    COVANE_METHOD(ImmediateDropDown, SelectByText, kMethodPublic),
};
KEMRA_GAME_CLASS(ImmediateDropDownClass, With(Game::DeclareGameClass("ImmediateDropDown", "System.Object", kTypePublic,
    sizeof(ImmediateDropDown)), kDropDownFields, kDropDownMethods))
}
