/*
 * Defines the records behind the profile save data and the helpers that read them from script
 * lists. A ProfileRecord carries one profile's balances, bests, totals, item counts and settings.
 * ObjectiveProgress ties a percentage to a pair of profile and objective ids, and
 * ObjectiveDefinition describes the objective that such an id refers to.
 */
#pragma once

#include "Game/GameAssembly.h"

// One profile's persistent data, saved field by field in this order.
struct ProfileRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "ProfileRecord";
    static constexpr int32_t kItemTypeCount = 34;
    static constexpr int32_t kSettingCount = 36;

    int32_t id;
    bool firstStart;
    bool reservedFlag;
    bool startNoticeShown;
    bool storeTabSeen;
    int32_t bestScore;
    float bestScoreFactor;
    int32_t bestPoints;
    int32_t bestDistance;
    int32_t runsPlayed;
    // AddCoins copies the coin balance here, AddToCoinTotal stores totalRunCoins and
    // RecordRunResult adds the earned score, so this need not equal coins.
    int32_t coinMirror;
    int32_t totalDistance;
    int32_t coins;
    int32_t bestValueD;
    int32_t totalRunCoins;
    int32_t totalRunCoinsB;
    int32_t totalValueI;
    int32_t charTotalG;
    int32_t charTotalF;
    int32_t charTotalH;
    int32_t charTotalDistance;
    int32_t charTotalE;
    int32_t reservedValue;
    int32_t selectedCharacter;
    // Indexed by item type, 0 to 33.
    covane::Array* itemCounts;  // System.Int32[34]
    covane::Array* settings;    // System.Int32[36]
    bool dirty;

    void Construct();
    // A new record of `profileId` at its creation values.
    static ProfileRecord* New(int32_t profileId);
    // The creation values again, except id, reservedFlag and bestValueD.
    void Reset();
    int32_t* Items();
    int32_t* Settings();
    // The setting's creation default (0 outside the table).
    static int32_t DefaultSetting(int32_t index);
};

struct ObjectiveProgress : covane::Object
{
    static constexpr const char* kScriptTypeName = "ObjectiveProgress";

    int32_t profileId;
    int32_t objectiveId;
    // A percentage; 100 or more counts as completed.
    float progress;
    bool changed;

    static ObjectiveProgress* New(int32_t profileId, int32_t objectiveId);
};

struct ObjectiveDefinition : covane::Object
{
    static constexpr const char* kScriptTypeName = "ObjectiveDefinition";

    int32_t objectiveId;
    bool altText;
};

namespace profile
{
covane::Array* NewIntArray(int32_t length);
covane::ListObject* NewRecordList();
covane::ListObject* NewProgressList();
covane::ListObject* NewDefinitionList();
covane::ListObject* NewIntList();
// Reads an element through the address of its slot. T must match the list's element type, because
// the cast does not check it.
template<class T>
T* ListAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}
inline int32_t IntAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<int32_t*>(covane::ListElementAddress(list, index));
}
}
