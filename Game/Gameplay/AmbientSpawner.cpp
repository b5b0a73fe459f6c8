#include "Game/Gameplay/AmbientSpawner.h"

AmbientSpawner* AmbientSpawner::Instance = nullptr;
bool AmbientSpawner::deviceFlag = false;

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AmbientSpawner, showChance, kFieldPublic),
    COVANE_FIELD(AmbientSpawner, refreshes, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, themeOne, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AmbientSpawner, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(AmbientSpawner, deviceFlag, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(AmbientSpawner, Awake, kMethodPrivate),
    COVANE_METHOD(AmbientSpawner, UpdateAround, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, Refresh, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, SetThemeOne, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, FindItem, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, Notify, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(AmbientSpawnerClass, With(Game::DeclareGameClass("AmbientSpawner", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AmbientSpawner)), kFields, kMethods))
}

namespace
{
using namespace covane;

constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(AmbientItem, kind, kFieldPublic),
};
KEMRA_GAME_CLASS(AmbientItemClass, WithFields(Game::DeclareGameClass("AmbientItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AmbientItem)), kItemFields))
}
