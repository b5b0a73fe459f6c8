/*
 * Keeps the profiles, their coins and items, and the objective progress in memory while the game
 * runs. Construct makes the lists, Awake publishes the Instance, and Start fills the objective
 * catalogue, reads the profile file and then settles the first-start gift. After a run,
 * RecordRunResult folds the player's figures into profile 1. The shop queries combine stored item
 * counts with the limit and price tables, where the count owned doubles as the price level.
 * Lookups scan the lists: the finders return null for a missing entry, while GetOrCreateProfile
 * adds a record.
 */
#include "Game/Gameplay/ProfileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/GameCenterController.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"

ProfileStore* ProfileStore::Instance = nullptr;

namespace
{
constexpr const char* kDefaultFileName = "profile.dat";
constexpr const char* kGiftCategory = "starting_gift";
constexpr const char* kGiftText = "first_start";

void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

void LogInfo(const std::string& text)
{
    KemraEngine::Debug::Log(covane::StringNew(text.c_str()));
}

struct CatalogueEntry
{
    int32_t id;
    bool altText;
};
// The order is the order in which GetNextObjective offers objectives, not id order: after 0 come
// 5, 15 and 18. Each id from 0 to 40 appears once.
constexpr CatalogueEntry kCatalogue[ProfileStore::kObjectiveCount] = {
    {0, true}, {5, true}, {15, true}, {18, true}, {1, false}, {6, true}, {3, true}, {10, true}, {2, true},
    {17, true}, {11, true}, {20, true}, {4, true}, {16, false}, {19, false}, {24, true}, {8, true}, {12, true},
    {9, true}, {26, true}, {13, true}, {28, true}, {23, true}, {21, true}, {22, true}, {14, false}, {29, true},
    {25, true}, {27, true}, {7, true}, {30, true}, {31, true}, {32, true}, {33, true}, {34, true}, {35, true},
    {36, true}, {37, true}, {39, true}, {38, true}, {40, true},
};

// Indexed by objective id, not by place in kCatalogue: id 5 is "Coins1". The position also serves
// as the id that ParseAchievementId returns, so reordering the names would change what existing
// achievement ids mean.
constexpr const char* kObjectiveNames[ProfileStore::kObjectiveCount] = {
    "FirstRun", "Distance1", "Distance2", "Distance3", "Distance4", "Coins1", "Coins2", "Coins3", "Coins4",
    "Score1", "Score2", "Score3", "Score4", "Charges1", "Charges2", "Charges3", "Throws1", "Throws2", "Throws3",
    "Moves1", "Moves2", "Moves3", "Items1", "Items2", "Items3", "Upgrades1", "Upgrades2", "Upgrades3",
    "Characters1", "Characters2", "Tokens1", "Tokens2", "Tokens3", "Switches1", "Switches2", "Switches3",
    "Targets1", "Targets2", "Targets3", "Level1", "Level2",
};

// Indexed by the number already owned, so the first purchase costs entry 0 and the fifth entry 4.
constexpr int32_t kLevelTable[5] = {250, 1000, 2500, 5000, 7500};
constexpr int32_t kSecondLevelTable[5] = {1000, 2500, 5000, 7500, 12500};

bool DebugPricing()
{
    return KemraEngine::Object::op_Implicit(RunController::Instance) && RunController::Instance->debugPricing;
}

// Guards the indexing of the item array, so both ends of the range matter: 0 and kItemTypeCount -
// 1 pass, -1 and kItemTypeCount do not.
bool ValidType(int32_t itemType)
{
    return itemType >= 0 && itemType < ProfileStore::kItemTypeCount;
}

covane::String* Text(const std::string& text)
{
    return covane::StringNew(text.c_str());
}
}

namespace profile
{
// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps to the 32-bit range.
// 2147483640 + 100 gives 2147483647 instead of wrapping to a negative balance.
int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// An id outside the table gives an empty name rather than null, so callers can append it to a
// string directly.
const char* ObjectiveName(int32_t objectiveId)
{
    return objectiveId >= 0 && objectiveId < ProfileStore::kObjectiveCount ? kObjectiveNames[objectiveId] : "";
}
}

using profile::SaturatingAdd;

// Registered as the script constructor. The other methods read _size from these lists without a
// null check, so the lists must exist before anything else is called.
void ProfileStore::Construct()
{
    fileName = covane::StringNew(kDefaultFileName);
    profiles = profile::NewRecordList();
    objectiveProgress = profile::NewProgressList();
    runObjectives = profile::NewIntList();
    objectives = profile::NewDefinitionList();
    reservedRecords = profile::NewRecordList();
    analyticsTag = covane::StringNew("");
    profileSeed = kDefaultProfileSeed;
}

void ProfileStore::Awake()
{
    Instance = this;
}

bool ProfileStore::HasInstance()
{
    return KemraEngine::Object::op_Implicit(Instance);
}

// The order matters: the file is read after the default profile and the catalogue exist, and the
// first-start flags are tested only after the read, so that a saved profile's flags decide whether
// the gift and the notice are due.
void ProfileStore::Start()
{
    // Adding 0 coins changes no balance but creates profile 1 if it is missing.
    AddCoins(1, 0);
    newBestPoints = newBestDistance = newBestValueD = false;
    for (const CatalogueEntry& entry : kCatalogue)
        AddObjectiveDefinition(entry.id, entry.altText);
    ReadFile();
    // Looked up after the read, since a record fetched earlier might no longer be in the list.
    ProfileRecord* record = GetOrCreateProfile(1);
    RunController* run = KemraEngine::Object::op_Implicit(RunController::Instance) ? RunController::Instance : nullptr;
    if (record->firstStart)
    {
        if (run != nullptr && run->startingGift > 0)
        {
            // The event goes out before the coins are added, so the resulting balance is worked
            // out here with the same clamped sum that AddCoins uses. With 200 coins and a gift of
            // 500 it reports 700.
            AnalyticsTracker::LogValueEvent(run->startingGift, covane::StringNew(kGiftCategory), covane::StringNew(""),
                covane::StringNew(kGiftText), SaturatingAdd(record->coins, run->startingGift));
            AddCoins(1, run->startingGift);
            run->giftGranted = true;
        }
        // Cleared even when no gift was due, so firstStart marks the first start itself and not
        // the gift.
        record->firstStart = false;
    }
    if (!record->startNoticeShown)
    {
        if (run != nullptr)
            run->startNotice = true;
        record->startNoticeShown = true;
    }
}

// A linear scan that skips null entries and returns the first match, or null. Getters use it so
// that merely asking about an unknown profile does not add a record.
ProfileRecord* ProfileStore::FindProfile(int32_t profileId)
{
    for (int32_t i = 0; i < profiles->_size; ++i)
    {
        ProfileRecord* record = profile::ListAt<ProfileRecord>(profiles, i);
        if (record != nullptr && record->id == profileId)
            return record;
    }
    return nullptr;
}

// Does not return null for an unknown id: it appends a new record with creation values and returns
// that. Callers can write to the result at once.
ProfileRecord* ProfileStore::GetOrCreateProfile(int32_t profileId)
{
    if (ProfileRecord* found = FindProfile(profileId))
        return found;
    ProfileRecord* made = ProfileRecord::New(profileId);
    covane::ListAdd(profiles, &made);
    return made;
}

// A missing profile or an invalid type counts as 0. Type 16 counts as 1 for any existing profile,
// whatever its slot holds, which together with its limit of 1 keeps it from being bought.
int32_t ProfileStore::GetItemCount(int32_t profileId, int32_t itemType)
{
    ProfileRecord* record = FindProfile(profileId);
    if (record == nullptr || !ValidType(itemType))
        return 0;
    if (itemType == 16)
        return 1;
    return record->Items()[itemType];
}

// Stores the count as given, without applying GetMaxItemCount. An invalid type is logged, while a
// missing profile is ignored silently.
void ProfileStore::SetItemCount(int32_t profileId, int32_t itemType, int32_t count)
{
    if (!ValidType(itemType))
    {
        LogError("Unknown item type " + std::to_string(itemType));
        return;
    }
    if (ProfileRecord* record = FindProfile(profileId))
        record->Items()[itemType] = count;
}

// Clamps only to the 32-bit range: neither the item's maximum nor zero is enforced, so a negative
// delta can take the count below 0.
void ProfileStore::AddItemCount(int32_t profileId, int32_t itemType, int32_t delta)
{
    if (!ValidType(itemType))
    {
        LogError("Unknown item type " + std::to_string(itemType));
        return;
    }
    if (ProfileRecord* record = FindProfile(profileId))
        record->Items()[itemType] = SaturatingAdd(record->Items()[itemType], delta);
}

// Reads the stored slots directly, so the 1 that GetItemCount reports for type 16 does not make
// this true by itself.
bool ProfileStore::HasAnyItems(int32_t profileId)
{
    ProfileRecord* record = FindProfile(profileId);
    if (record == nullptr)
        return false;
    for (int32_t i = 0; i < kItemTypeCount; ++i)
        if (record->Items()[i] > 0)
            return true;
    return false;
}

// Returns 0 both for a missing profile and for an index outside the table, so 0 alone does not
// tell a stored value from a failed lookup.
int32_t ProfileStore::GetProfileSetting(int32_t profileId, int32_t index)
{
    ProfileRecord* record = FindProfile(profileId);
    if (record == nullptr || index < 0 || index >= ProfileRecord::kSettingCount)
        return 0;
    return record->Settings()[index];
}

void ProfileStore::SetProfileSetting(int32_t profileId, int32_t index, int32_t value)
{
    if (index < 0 || index >= ProfileRecord::kSettingCount)
    {
        LogError("Unknown profile setting " + std::to_string(index));
        return;
    }
    if (ProfileRecord* record = FindProfile(profileId))
        record->Settings()[index] = value;
}

int32_t ProfileStore::GetCoins(int32_t profileId)
{
    ProfileRecord* record = FindProfile(profileId);
    return record != nullptr ? record->coins : 0;
}

// Replaces the balance only: coinMirror keeps its value, and an unknown profile is not created.
// AddCoins differs on both points.
void ProfileStore::SetCoins(int32_t profileId, int32_t value)
{
    if (ProfileRecord* record = FindProfile(profileId))
        record->coins = value;
}

// Creates the profile if needed. A negative amount takes coins away, and nothing here stops the
// balance at 0.
void ProfileStore::AddCoins(int32_t profileId, int32_t amount)
{
    ProfileRecord* record = GetOrCreateProfile(profileId);
    record->coins = SaturatingAdd(record->coins, amount);
    record->coinMirror = record->coins;
}

// Raises the running total but not the spendable balance, and sets coinMirror to that total.
void ProfileStore::AddToCoinTotal(int32_t profileId, int32_t value)
{
    if (ProfileRecord* record = FindProfile(profileId))
    {
        record->totalRunCoins = SaturatingAdd(record->totalRunCoins, value);
        record->coinMirror = record->totalRunCoins;
    }
}

// Takes a signed amount for profile 1 and saves only when the balance was changed. "-50" takes 50
// coins away; "12x", "1 2" and an empty or null text are logged and dropped.
void ProfileStore::AddCoinsFromText(covane::String* text)
{
    const std::string utf8 = text != nullptr ? covane::StringToUTF8(text) : std::string();
    // A signed decimal that fits 32 bits, nothing else around it.
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long parsed = utf8.empty() ? 0 : std::strtoll(utf8.c_str(), &end, 10);
    // strtoll skips leading white space by itself, hence the separate search for it. The end
    // pointer catches trailing characters: for "12x" it stops at the x.
    const bool digitsOnly = !utf8.empty() && end != nullptr && *end == '\0' &&
        utf8.find_first_of(" \t\n\r\f\v") == std::string::npos;
    if (!digitsOnly || errno == ERANGE || parsed > INT32_MAX || parsed < INT32_MIN)
    {
        LogInfo("Coins text is not a whole number: " + utf8);
        return;
    }
    // Zero is valid text but changes nothing, so it causes neither a log line nor a save.
    if (parsed == 0)
        return;
    AddCoins(1, static_cast<int32_t>(parsed));
    LogInfo("Coins added: " + std::to_string(parsed));
    Save();
}

// The most of a type that one profile may hold, used by CanBuyMore as an exclusive bound: at a
// maximum of 5, a count of 4 may still grow and 5 may not. Unknown types give 0 and so cannot be
// bought.
int32_t ProfileStore::GetMaxItemCount(int32_t t)
{
    if ((t >= 0 && t <= 4) || (t >= 28 && t <= 33))
        return 1000000;
    if ((t >= 5 && t <= 15) || t == 27)
        return 5;
    if (t >= 16 && t <= 26)
        return 1;
    return 0;
}

// The level is the count already owned and matters only for types 5 to 15 and 27. Type 5 at level
// 2 costs 2500, and type 27 at level 0 costs 1000. A level of 5 or more, like a type without a
// price, gives 0, so callers must check the limit as well and not take 0 for a free offer. Debug
// pricing overrides all of this.
int32_t ProfileStore::GetItemPrice(int32_t t, int32_t level)
{
    if (DebugPricing())
        return kDebugPrice;
    // A level below the tables prices as the first level.
    const int32_t n = level < 0 ? 0 : level;
    switch (t)
    {
    case 0: case 3: case 4: return 500;
    case 1: return 2500;
    case 2: return 10000;
    case 17: case 18: return 10000;
    case 19: case 20: return 25000;
    case 21: case 22: case 23: case 24: case 25: return 5000;
    case 26: return 500000;
    case 27: return n < 5 ? kSecondLevelTable[n] : 0;
    default: break;
    }
    if (t >= 5 && t <= 15)
        return n < 5 ? kLevelTable[n] : 0;
    return 0;
}

// The limit for CountAffordableUpgrades, separate from GetMaxItemCount and different in places:
// type 9 has a cap of 0 here but a maximum of 5 there, and types 26 and 27 have no cap above 0.
int32_t ProfileStore::GetUpgradeCap(int32_t t)
{
    if (t >= 0 && t <= 4)
        return INT32_MAX;
    if ((t >= 5 && t <= 8) || (t >= 10 && t <= 15))
        return 5;
    if (t >= 17 && t <= 25)
        return 1;
    return 0;
}

// Maps an item type to a small index. Type 26 gives 5, the value that RecordRunResult compares
// with selectedCharacter. Type 16 and unknown types both give 0; only the unknown ones are logged.
int32_t ProfileStore::GetTypeTableValue(int32_t t)
{
    switch (t)
    {
    case 16: return 0;
    case 17: return 1;
    case 18: return 2;
    case 19: return 3;
    case 20: return 4;
    case 26: return 5;
    default: LogError("Item type " + std::to_string(t) + " is no character"); return 0;
    }
}

// These types are refused by CanBuyMore whatever the balance. Some of them still have a price in
// GetItemPrice, so a price alone does not mean that coins can buy the item.
bool ProfileStore::IsCoinPurchaseBlocked(int32_t t)
{
    return t == 3 || t == 4 || (t >= 11 && t <= 15) || t == 24 || t == 25;
}

bool ProfileStore::CanBuyMore(int32_t itemType, int32_t count)
{
    return !IsCoinPurchaseBlocked(itemType) && count < GetMaxItemCount(itemType);
}

// Uses the count of profile 1 both as the amount held and as the price level. With two of type 5
// and 2500 coins the answer is yes, since 2 is below 5 and the third costs 2500. The limit test
// comes first, so the price of 0 past the table's end does not matter.
bool ProfileStore::CanAfford(int32_t itemType, int32_t coins)
{
    const int32_t count = GetItemCount(1, itemType);
    return CanBuyMore(itemType, count) && coins >= GetItemPrice(itemType, count);
}

// The balance is read once and not reduced between types: each type is tested as if it were the
// only purchase. With 500 coins, types that cost 500 each count separately.
int32_t ProfileStore::CountAffordableItems()
{
    const int32_t balance = GetCoins(1);
    int32_t affordable = 0;
    for (int32_t t = 0; t <= 27; ++t)
        affordable += CanAfford(t, balance) ? 1 : 0;
    return affordable;
}

// Unlike CountAffordableItems, this works for the given profile and applies GetUpgradeCap. The
// skipped types leave 0 to 2, 5 to 10 and 17 to 20.
int32_t ProfileStore::CountAffordableUpgrades(int32_t profileId)
{
    const int32_t balance = GetCoins(profileId);
    int32_t affordable = 0;
    for (int32_t t = 0; t <= 25; ++t)
    {
        if (t == 3 || t == 4 || (t >= 11 && t <= 16) || (t >= 21 && t <= 25))
            continue;
        const int32_t count = GetItemCount(profileId, t);
        if (count < GetUpgradeCap(t) && balance >= GetItemPrice(t, count))
            ++affordable;
    }
    return affordable;
}

// Counts the affordable types in the order given, and that order affects the result because types
// 28 to 33 overwrite the count so far.
int32_t ProfileStore::CountAffordableInList(const int32_t* itemTypes, int32_t count)
{
    const int32_t balance = GetCoins(1);
    int32_t running = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t t = itemTypes[i];
        if (!CanAfford(t, balance))
            continue;
        ++running;
        // Replaces the count with 0 once the store tab has been seen and with 99 before; later
        // entries add to that. At normal prices with 3000 coins and none owned, the list 0, 28, 1
        // gives 1 if seen and 100 if not.
        if (t >= 28 && t <= 33)
        {
            ProfileRecord* record = FindProfile(1);
            running = record != nullptr && record->storeTabSeen ? 0 : 99;
        }
    }
    return running;
}

// Creates the profile if it is missing, so even this getter can lengthen the profile list.
int32_t ProfileStore::GetSelectedCharacter(int32_t profileId)
{
    return GetOrCreateProfile(profileId)->selectedCharacter;
}

void ProfileStore::SetSelectedCharacter(int32_t profileId, int32_t index)
{
    GetOrCreateProfile(profileId)->selectedCharacter = index;
}

// The level is the best score itself, with no conversion.
int32_t ProfileStore::GetProfileLevel(int32_t profileId)
{
    ProfileRecord* record = FindProfile(profileId);
    return record != nullptr ? record->bestScore : 0;
}

// A missing profile gives 1, which leaves a product unchanged.
float ProfileStore::GetProfileFactor(int32_t profileId)
{
    ProfileRecord* record = FindProfile(profileId);
    return record != nullptr ? record->bestScoreFactor : 1.0f;
}

void ProfileStore::AddObjectiveDefinition(int32_t objectiveId, bool altText)
{
    auto* made = static_cast<ObjectiveDefinition*>(
        covane::NewObject(covane::ClassFromFullName(ObjectiveDefinition::kScriptTypeName)));
    made->objectiveId = objectiveId;
    made->altText = altText;
    covane::ListAdd(objectives, &made);
}

// Entries are used without a null check, which holds because AddObjectiveDefinition adds only
// objects it has just filled in.
ObjectiveDefinition* ProfileStore::FindObjectiveDefinition(int32_t objectiveId)
{
    for (int32_t i = 0; i < objectives->_size; ++i)
        if (auto* definition = profile::ListAt<ObjectiveDefinition>(objectives, i); definition->objectiveId == objectiveId)
            return definition;
    return nullptr;
}

ObjectiveProgress* ProfileStore::FindObjectiveProgress(int32_t profileId, int32_t objectiveId)
{
    for (int32_t i = 0; i < objectiveProgress->_size; ++i)
    {
        ObjectiveProgress* entry = profile::ListAt<ObjectiveProgress>(objectiveProgress, i);
        if (entry != nullptr && entry->profileId == profileId && entry->objectiveId == objectiveId)
            return entry;
    }
    return nullptr;
}

// Creates the profile and the entry when needed. Below 100 the value may also go down, say from 40
// to 30, but once at 100 a later 50 is ignored. The profile and entry are flagged as changed even
// if the value stays the same, and the result is true in every case.
bool ProfileStore::SetObjectiveProgress(int32_t profileId, int32_t objectiveId, float progress, bool quiet)
{
    ObjectiveProgress* entry = FindObjectiveProgress(profileId, objectiveId);
    ProfileRecord* record = GetOrCreateProfile(profileId);
    record->dirty = true;
    if (entry == nullptr)
    {
        entry = ObjectiveProgress::New(profileId, objectiveId);
        covane::ListAdd(objectiveProgress, &entry);
    }
    // A completed objective stays complete.
    if (entry->progress < 100.0f && entry->progress != progress)
    {
        entry->progress = progress;
        // During the first start firstStart is still set, so progress is reported only if the gift
        // has already been granted. The quiet flag suppresses the report but not the stored
        // change.
        const bool giftGranted =
            KemraEngine::Object::op_Implicit(RunController::Instance) && RunController::Instance->giftGranted;
        if (!quiet && GameCenterController::IsPlayerAuthenticated() && (giftGranted || !record->firstStart))
            GameCenterController::ReportScore(GetObjectiveAchievementId(objectiveId), progress);
    }
    entry->changed = true;
    return true;
}

// Flags an existing entry without touching its progress. It returns null instead of creating one,
// so callers must check the result.
ObjectiveProgress* ProfileStore::MarkObjectiveProgress(int32_t profileId, int32_t objectiveId)
{
    ObjectiveProgress* entry = FindObjectiveProgress(profileId, objectiveId);
    if (entry != nullptr)
        entry->changed = true;
    return entry;
}

int32_t ProfileStore::CountCompletedObjectives(int32_t profileId)
{
    int32_t completed = 0;
    for (int32_t i = 0; i < objectiveProgress->_size; ++i)
    {
        ObjectiveProgress* entry = profile::ListAt<ObjectiveProgress>(objectiveProgress, i);
        if (entry != nullptr && entry->profileId == profileId && entry->progress >= 100.0f)
            ++completed;
    }
    return completed;
}

// Starts at 10 and rises by one per completed objective: three completed give 13.
int32_t ProfileStore::GetObjectiveLevel(int32_t profileId)
{
    return 10 + CountCompletedObjectives(profileId);
}

// Mode 2 offers nothing, and mode 1 offers the first definition whether completed or not. Any
// other mode takes the first definition, in catalogue order, that has no entry or is below 100:
// with 0 and 5 completed, the next is 15.
ObjectiveDefinition* ProfileStore::GetNextObjective(int32_t profileId)
{
    if (objectiveMode == 2 || objectives->_size == 0)
        return nullptr;
    if (objectiveMode == 1)
        return profile::ListAt<ObjectiveDefinition>(objectives, 0);
    for (int32_t i = 0; i < objectives->_size; ++i)
    {
        ObjectiveDefinition* definition = profile::ListAt<ObjectiveDefinition>(objectives, i);
        ObjectiveProgress* entry = FindObjectiveProgress(profileId, definition->objectiveId);
        if (entry == nullptr || entry->progress < 100.0f)
            return definition;
    }
    return nullptr;
}

// The reverse of GetObjectiveAchievementId: it drops as many characters as the prefix has and
// looks for the rest among the names, whose index is the id. Null is treated as an empty text and
// ends in the logged kNoObjective case.
int32_t ProfileStore::ParseAchievementId(covane::String* achievementId)
{
    const std::string id = achievementId != nullptr ? covane::StringToUTF8(achievementId) : std::string();
    const size_t prefix = std::strlen(kAchievementPrefix);
    if (id.size() >= prefix)
    {
        const std::string rest = id.substr(prefix);
        for (int32_t i = 0; i < kObjectiveCount; ++i)
            if (rest == kObjectiveNames[i])
                return i;
    }
    LogError("Unknown achievement id " + id);
    return kNoObjective;
}

// An id outside the table yields the bare prefix, because ObjectiveName returns an empty string
// for it.
covane::String* ProfileStore::GetObjectiveAchievementId(int32_t objectiveId)
{
    return Text(std::string(kAchievementPrefix) + profile::ObjectiveName(objectiveId));
}

// Matches the factor within 0.1 instead of exactly, since it is a float: 1.45 shows as "1.5".
// Factors outside the three bands, such as 1.0 or 2.5, give an empty text and skip the table
// lookup.
covane::String* ProfileStore::GetObjectiveText(float factor)
{
    const char* shown = factor > 1.4f && factor < 1.6f ? "1.5"
        : factor > 1.9f && factor < 2.1f               ? "2"
        : factor > 2.9f && factor < 3.1f               ? "3"
                                                       : nullptr;
    if (shown == nullptr)
        return covane::StringNew("");
    std::string text = covane::StringToUTF8(ConfigTable::GetText(covane::StringNew(kObjectiveTextKey)));
    // Only the first placeholder is replaced, and a text without one is returned as it is. The 3
    // is the length of "{0}".
    const size_t at = text.find("{0}");
    if (at != std::string::npos)
        text.replace(at, 3, shown);
    return Text(text);
}

// Adds the finished run to profile 1 and leaves the newBest flags showing which records it broke.
// The flags are cleared first, so they describe this run alone.
ProfileRecord* ProfileStore::RecordRunResult(int32_t distance, bool counted)
{
    newBestScore = newBestPoints = newBestDistance = newBestValueD = false;
    ProfileRecord* r = GetOrCreateProfile(1);
    // Counted before the player is looked up, so a run without a player still adds to runsPlayed.
    // When counted is false, the other figures are still recorded.
    if (counted)
        r->runsPlayed = SaturatingAdd(r->runsPlayed, 1);
    PlayerCharacter* player =
        KemraEngine::Object::op_Implicit(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
    if (player == nullptr)
    {
        LogError("A run result without its player is not recorded");
        return r;
    }
    r->coinMirror = SaturatingAdd(r->coinMirror, player->GetEarnedScore());
    r->totalDistance = SaturatingAdd(r->totalDistance, distance);
    r->totalRunCoins = SaturatingAdd(r->totalRunCoins, player->GetCoinsCollected());
    r->totalRunCoinsB = SaturatingAdd(r->totalRunCoinsB, player->GetCoinsCollected());
    // The comparisons for bests are strict, so equalling a best raises no flag. The multiplier is
    // stored with the score it belongs to and is not a best of its own.
    if (player->GetRunScore() > r->bestScore)
    {
        r->bestScore = player->GetRunScore();
        r->bestScoreFactor = player->GetScoreMultiplier();
        newBestScore = true;
    }
    if (player->GetZoneTargetHits() > r->bestValueD)
    {
        r->bestValueD = player->GetZoneTargetHits();
        newBestValueD = true;
    }
    if (player->GetEarnedScore() > r->bestPoints)
    {
        r->bestPoints = player->GetEarnedScore();
        newBestPoints = true;
    }
    if (distance > r->bestDistance)
    {
        r->bestDistance = distance;
        newBestDistance = true;
    }
    r->coins = SaturatingAdd(r->coins, player->GetCoinsHeld());
    r->totalValueI = SaturatingAdd(r->totalValueI, player->GetPlainPoints());
    // These totals grow only while character 5 is selected; runs with others leave them alone.
    if (r->selectedCharacter == 5)
    {
        r->charTotalG = SaturatingAdd(r->charTotalG, player->GetThrows());
        r->charTotalF = SaturatingAdd(r->charTotalF, player->GetSpecialMoves());
        r->charTotalDistance = SaturatingAdd(r->charTotalDistance, distance);
        r->charTotalE = SaturatingAdd(r->charTotalE, player->GetEventTokens());
        r->charTotalH = SaturatingAdd(r->charTotalH, player->GetModeSwitches());
    }
    r->dirty = true;
    return r;
}

// Built on each call, so a changed fileName applies to the next read, write or delete. A null name
// falls back to the default.
std::string ProfileStore::GetFilePath()
{
    const std::string folder = covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath());
    return folder + "/" + (fileName != nullptr ? covane::StringToUTF8(fileName) : std::string(kDefaultFileName));
}

bool ProfileStore::WriteFile()
{
    return profile::WriteProfileFile(*this, GetFilePath());
}

void ProfileStore::ReadFile()
{
    profile::ReadProfileFile(*this, GetFilePath());
}

void ProfileStore::DeleteFile()
{
    profile::DeleteProfileFile(GetFilePath());
}

void ProfileStore::LogCoinsIfEnabled()
{
    if (AnalyticsTracker::SetEnabled())
        AnalyticsTracker::LogCoinsEvent();
}

// Reloads profile 1 but carries its coins and coinMirror across the read. The other values come
// from the file, and all item counts are then set to 0. The result stays in memory, since nothing
// is saved here.
void ProfileStore::ReloadAndClearItems()
{
    const int32_t profileId = 1;
    ProfileRecord* before = GetOrCreateProfile(profileId);
    // Copied as values before the read, because the record they come from may be replaced by it.
    const int32_t kept[4] = {before->coins, before->coinMirror, before->runsPlayed, before->totalDistance};
    LogInfo("Reloading the profile file and clearing the items");
    ReadFile();
    // The read may have replaced every record: look profile 1 up again.
    ProfileRecord* after = GetOrCreateProfile(profileId);
    const int32_t now[4] = {after->coins, after->coinMirror, after->runsPlayed, after->totalDistance};
    const char* labels[4] = {"coins", "coinMirror", "runsPlayed", "totalDistance"};
    // Logged before the restore below, so the lines show what the file held and not the
    // carried-over coins.
    for (int i = 0; i < 4; ++i)
        LogInfo(std::string(labels[i]) + ": " + std::to_string(kept[i]) + " -> " + std::to_string(now[i]));
    after->coins = kept[0];
    after->coinMirror = kept[1];
    for (int32_t type = 0; type < kItemTypeCount; ++type)
    {
        int32_t* count = after->Items() + type;
        LogInfo("item " + std::to_string(type) + ": " + std::to_string(*count));
        *count = 0;
    }
}

namespace
{
using namespace covane;

// The lists share one C++ pointer type whatever they hold, so each names its element type in full.
// Fields without kFieldNotSerialized, such as fileName and objectiveMode, are left to the engine's
// serialization.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ProfileStore, fileName, kFieldPublic),
    COVANE_FIELD_TYPED(ProfileStore, profiles, "System.Collections.Generic.List`1<ProfileRecord>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProfileStore, objectiveProgress, "System.Collections.Generic.List`1<ObjectiveProgress>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProfileStore, runObjectives, "System.Collections.Generic.List`1<System.Int32>",
        kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProfileStore, objectives, "System.Collections.Generic.List`1<ObjectiveDefinition>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProfileStore, reservedRecords, "System.Collections.Generic.List`1<ProfileRecord>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProfileStore, newBestScore, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ProfileStore, newBestPoints, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ProfileStore, newBestDistance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ProfileStore, newBestValueD, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ProfileStore, analyticsTag, kFieldPublic),
    COVANE_FIELD(ProfileStore, objectiveMode, kFieldPublic),
    COVANE_FIELD(ProfileStore, profileSeed, kFieldPublic),
    COVANE_STATIC_FIELD(ProfileStore, Instance, kFieldPublic),
};
// ".ctor" is the runtime's name for an instance constructor, which ties Construct to object
// creation.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ProfileStore::Construct, kMethodPublic),
    COVANE_METHOD(ProfileStore, Awake, kMethodPrivate),
    COVANE_METHOD(ProfileStore, Start, kMethodPrivate),
    COVANE_METHOD(ProfileStore, HasInstance, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetCoins, kMethodPublic),
    COVANE_METHOD(ProfileStore, AddCoins, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetProfileLevel, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetObjectiveLevel, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetItemCount, kMethodPublic),
    COVANE_METHOD(ProfileStore, SetItemCount, kMethodPublic),
    COVANE_METHOD(ProfileStore, AddCoinsFromText, kMethodPublic),
    COVANE_METHOD(ProfileStore, CountAffordableItems, kMethodPublic),
    COVANE_METHOD(ProfileStore, GetObjectiveAchievementId, kMethodPublic),
    COVANE_METHOD(ProfileStore, ParseAchievementId, kMethodPublic),
    COVANE_METHOD(ProfileStore, Save, kMethodPublic),
    COVANE_METHOD(ProfileStore, LogCoinsIfEnabled, kMethodPublic),
    COVANE_METHOD(ProfileStore, ReloadAndClearItems, kMethodPublic),
};
KEMRA_GAME_CLASS(ProfileStoreClass, With(Game::DeclareGameClass("ProfileStore", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ProfileStore)), kFields, kMethods))
}
