#include "Game/Screens/ObjectivesScreen.h"

#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"

ObjectivesScreen* ObjectivesScreen::Instance = nullptr;

void ObjectivesScreen::Awake()
{
    AwakeHidden();
    Instance = this;
}

void ObjectivesScreen::Open(bool atRunEnd, bool)
{
    openedAtRunEnd = atRunEnd;
    ++opens;
    CallShow();
    // The run's end is reported once, when its results are first shown.
    if (atRunEnd && Game::IsLive(RunController::Instance))
        RunController::Instance->ReportRunResults();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ObjectivesScreen, levelNameLabel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, badgeWidget, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, runCategory, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, opens, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, openedAtRunEnd, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, debugAllComplete, kFieldPublic),
    COVANE_STATIC_FIELD(ObjectivesScreen, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ObjectivesScreen, Awake, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ObjectivesScreen, SetRunCategory, kMethodPublic),
    COVANE_METHOD_NAMED("Open", &ObjectivesScreen::Open, kMethodPublic),
};
KEMRA_GAME_CLASS(ObjectivesScreenClass, With(Game::DeclareGameClass("ObjectivesScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(ObjectivesScreen)), kFields, kMethods))
}
