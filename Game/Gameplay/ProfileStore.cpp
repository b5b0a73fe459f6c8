#include "Game/Gameplay/ProfileStore.h"

ProfileStore* ProfileStore::Instance = nullptr;

void ProfileStore::Construct()
{
    analyticsTag = covane::StringNew("");
    profileLevel = 1;
    itemCounts = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), kItemTypeCount);
}

void ProfileStore::Awake()
{
    Instance = this;
}

bool ProfileStore::HasInstance()
{
    return KemraEngine::Object::op_Implicit(Instance);
}

int32_t ProfileStore::GetCoins(int32_t)
{
    return coins;
}

int32_t ProfileStore::GetProfileLevel(int32_t)
{
    return profileLevel;
}

int32_t ProfileStore::GetObjectiveLevel(int32_t)
{
    return kBaseObjectiveLevel + objectivesDone * kPointsPerObjective;
}

int32_t ProfileStore::GetItemCount(int32_t, int32_t itemType)
{
    if (itemType < 0 || static_cast<size_t>(itemType) >= covane::ArrayLength(itemCounts))
        return 0;
    return reinterpret_cast<int32_t*>(covane::ArrayElements(itemCounts))[itemType];
}

void ProfileStore::SetItemCount(int32_t, int32_t itemType, int32_t count)
{
    if (itemType < 0 || static_cast<size_t>(itemType) >= covane::ArrayLength(itemCounts))
        return;
    reinterpret_cast<int32_t*>(covane::ArrayElements(itemCounts))[itemType] = count;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ProfileStore, analyticsTag, kFieldPublic),
    COVANE_FIELD(ProfileStore, coins, kFieldPublic),
    COVANE_FIELD(ProfileStore, profileLevel, kFieldPublic),
    COVANE_FIELD(ProfileStore, objectivesDone, kFieldPublic),
    COVANE_FIELD_TYPED(ProfileStore, itemCounts, "System.Int32[]", kFieldPublic),
    COVANE_STATIC_FIELD(ProfileStore, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ProfileStore::Construct, kMethodPublic),
    COVANE_METHOD(ProfileStore, Awake, kMethodPrivate),
    COVANE_METHOD(ProfileStore, HasInstance, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetCoins, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetProfileLevel, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetObjectiveLevel, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetItemCount, kMethodPublic),
    COVANE_METHOD(ProfileStore, SetItemCount, kMethodPublic),
};
KEMRA_GAME_CLASS(ProfileStoreClass, With(Game::DeclareGameClass("ProfileStore", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ProfileStore)), kFields, kMethods))
}
