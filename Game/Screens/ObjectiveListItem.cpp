/*
 * Fills one list entry from an objective definition; parts that are not assigned are skipped one
 * by one.
 */
#include "Game/Screens/ObjectiveListItem.h"

#include <cstdio>

#include "Game/Gameplay/ProfileRecords.h"
#include "Game/UIKit/UIDragPanelContents.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"

void ObjectiveListItem::Setup(ObjectiveDefinition* shown, bool met, covane::String* spriteName, bool show)
{
    if (icon)
    {
        icon->set_enabled(true);
        icon->SetSpriteName(spriteName);
    }
    // The definition is stored even when null. Both labels then keep their former text, because
    // their text is derived from the definition.
    definition = shown;
    if (shown != nullptr && numberLabel)
    {
        char number[32];
        std::snprintf(number, sizeof(number), kNumberFormat, shown->objectiveId);
        numberLabel->SetText(covane::StringNew(number));
    }
    // Met wins over the other states: a met objective reads "Done" even with altText set. An open
    // one reads "Open, in one run" with altText and "Open" without it.
    if (shown != nullptr && progressLabel)
        progressLabel->SetText(covane::StringNew(met ? kMetText : shown->altText ? kOpenInOneRunText : kOpenText));
    if (completion)
        completion->set_enabled(show);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ObjectiveListItem, icon, kFieldPublic),
    COVANE_FIELD(ObjectiveListItem, definition, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectiveListItem, numberLabel, kFieldPublic),
    COVANE_FIELD(ObjectiveListItem, progressLabel, kFieldPublic),
    COVANE_FIELD(ObjectiveListItem, dragContents, kFieldPublic),
    COVANE_FIELD(ObjectiveListItem, completion, kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(ObjectiveListItem, Setup, kMethodPublic)};
KEMRA_GAME_CLASS(ObjectiveListItemClass, With(Game::DeclareGameClass("ObjectiveListItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ObjectiveListItem)), kFields, kMethods))
}
