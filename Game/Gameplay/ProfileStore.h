#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "Game/Gameplay/ProfileRecords.h"

// Everything that outlives a run: per profile the balance, the items, the
// selected character, best and total run values, and objective progress;
// beside them the store's fixed item rules and the objective catalogue. It
// keeps itself in one scrambled file under the persistent data path.
struct ProfileStore : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ProfileStore";
    static constexpr int32_t kItemTypeCount = ProfileRecord::kItemTypeCount;
    static constexpr int32_t kObjectiveCount = 41;
    static constexpr int32_t kNoObjective = kObjectiveCount;
    static constexpr int32_t kDebugPrice = 10;
    // The seed files were always written with; a setting so that another
    // build can move to its own without a code change.
    static constexpr int32_t kDefaultProfileSeed = 0x4B52414D;
    static constexpr const char* kAchievementPrefix = "kemra.run.";
    static constexpr const char* kObjectiveTextKey = "ObjectiveFactorText";

    covane::String* fileName;
    covane::ListObject* profiles;           // List`1<ProfileRecord>
    covane::ListObject* objectiveProgress;  // List`1<ObjectiveProgress>
    covane::ListObject* runObjectives;      // List`1<System.Int32>
    covane::ListObject* objectives;         // List`1<ObjectiveDefinition>
    covane::ListObject* reservedRecords;    // List`1<ProfileRecord>
    bool newBestScore;
    bool newBestPoints;
    bool newBestDistance;
    bool newBestValueD;
    // Sent with every analytics event; empty unless set.
    covane::String* analyticsTag;
    // 0: objectives complete at 100; 1: none counts as complete; 2: all do.
    int32_t objectiveMode;
    int32_t profileSeed;

    static ProfileStore* Instance;

    void Construct();
    void Awake();
    void Start();
    static bool HasInstance();

    ProfileRecord* FindProfile(int32_t profileId);
    ProfileRecord* GetOrCreateProfile(int32_t profileId);
    ProfileRecord* GetProfile(int32_t profileId) { return GetOrCreateProfile(profileId); }

    int32_t GetItemCount(int32_t profileId, int32_t itemType);
    void SetItemCount(int32_t profileId, int32_t itemType, int32_t count);
    void AddItemCount(int32_t profileId, int32_t itemType, int32_t delta);
    bool HasAnyItems(int32_t profileId);
    int32_t GetProfileSetting(int32_t profileId, int32_t index);
    void SetProfileSetting(int32_t profileId, int32_t index, int32_t value);

    int32_t GetCoins(int32_t profileId);
    void SetCoins(int32_t profileId, int32_t value);
    // Creates the profile when missing; the mirror follows the balance.
    void AddCoins(int32_t profileId, int32_t amount);
    void AddToCoinTotal(int32_t profileId, int32_t value);
    void AddCoinsFromText(covane::String* text);

    static int32_t GetMaxItemCount(int32_t itemType);
    static int32_t GetItemPrice(int32_t itemType, int32_t level);
    static int32_t GetUpgradeCap(int32_t itemType);
    static int32_t GetTypeTableValue(int32_t itemType);
    static bool IsCoinPurchaseBlocked(int32_t itemType);
    static bool CanBuyMore(int32_t itemType, int32_t count);
    bool CanAfford(int32_t itemType, int32_t coins);
    int32_t CountAffordableItems();
    int32_t CountAffordableUpgrades(int32_t profileId);
    // Item types of store entries in order (the entries answer their type).
    int32_t CountAffordableInList(const int32_t* itemTypes, int32_t count);

    int32_t GetSelectedCharacter(int32_t profileId);
    void SetSelectedCharacter(int32_t profileId, int32_t index);
    int32_t GetProfileLevel(int32_t profileId);
    float GetProfileFactor(int32_t profileId);

    void AddObjectiveDefinition(int32_t objectiveId, bool altText);
    ObjectiveDefinition* FindObjectiveDefinition(int32_t objectiveId);
    ObjectiveProgress* FindObjectiveProgress(int32_t profileId, int32_t objectiveId);
    bool SetObjectiveProgress(int32_t profileId, int32_t objectiveId, float progress, bool quiet);
    ObjectiveProgress* MarkObjectiveProgress(int32_t profileId, int32_t objectiveId);
    int32_t CountCompletedObjectives(int32_t profileId);
    int32_t GetObjectiveLevel(int32_t profileId);
    ObjectiveDefinition* GetNextObjective(int32_t profileId);
    int32_t ParseAchievementId(covane::String* achievementId);
    covane::String* GetObjectiveAchievementId(int32_t objectiveId);
    static covane::String* GetObjectiveText(float factor);

    ProfileRecord* RecordRunResult(int32_t distance, bool counted);

    // The file: every save replaces it whole.
    bool Save() { return WriteFile(); }
    bool WriteFile();
    void ReadFile();
    void DeleteFile();
    std::string GetFilePath();

    // The coins event, only when the analytics tracker says logging is on.
    static void LogCoinsIfEnabled();
    // Maintenance: reads the file again but keeps profile 1's coins and
    // mirror, logs what changed, and empties every item count. Not saved.
    void ReloadAndClearItems();
};

namespace profile
{
// Sums that stay at the 32-bit limits instead of wrapping.
int32_t SaturatingAdd(int32_t a, int32_t b);
// The objective's name in achievement ids.
const char* ObjectiveName(int32_t objectiveId);
}
