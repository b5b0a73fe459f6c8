/*
 * Creates and resets the profile and objective records, supplies the typed lists and arrays they
 * are kept in, and registers their classes and fields with the script runtime. A new ProfileRecord
 * passes through New and Construct, while Reset runs Construct again on a used one after clearing
 * its counters by hand. DefaultSetting is the single source of setting defaults, both for
 * Construct and for loaded profiles whose settings array is too short.
 */
#include "Game/Gameplay/ProfileRecords.h"

namespace profile
{
covane::Array* NewIntArray(int32_t length)
{
    return covane::ArrayNew(covane::ClassFromFullName("System.Int32"), length);
}

covane::ListObject* NewRecordList()
{
    return covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<ProfileRecord>"));
}

covane::ListObject* NewProgressList()
{
    return covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<ObjectiveProgress>"));
}

covane::ListObject* NewDefinitionList()
{
    return covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<ObjectiveDefinition>"));
}

covane::ListObject* NewIntList()
{
    return covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<System.Int32>"));
}
}

namespace
{
struct SettingDefault
{
    int32_t index;
    int32_t value;
};
// Only some indexes are listed; the rest fall back to 0. DefaultSetting(22) gives 5000 and
// DefaultSetting(23) gives 0.
constexpr SettingDefault kSettingDefaults[] = {
    {10, 1}, {11, 100}, {12, 250}, {20, 1}, {21, 50}, {22, 5000}, {24, 2500}, {28, 0}, {33, 100}, {34, 1},
};
}

// Looks only at the table and touches no record, so it can serve as the fill function when a
// loaded array is lengthened.
int32_t ProfileRecord::DefaultSetting(int32_t index)
{
    for (const SettingDefault& entry : kSettingDefaults)
        if (entry.index == index)
            return entry.value;
    return 0;
}

// Sets just the fields whose starting value needs work; the others stay as they were, which is why
// Reset clears them itself.
void ProfileRecord::Construct()
{
    firstStart = true;
    bestScoreFactor = 1.0f;
    itemCounts = profile::NewIntArray(kItemTypeCount);
    settings = profile::NewIntArray(kSettingCount);
    // The array must be assigned before this loop, because Settings() reads it from the field.
    for (int32_t i = 0; i < kSettingCount; ++i)
        Settings()[i] = DefaultSetting(i);
    dirty = true;
}

// The file reader calls this with id 0 and then overwrites the fields it finds, including the
// dirty flag set here.
ProfileRecord* ProfileRecord::New(int32_t profileId)
{
    auto* record = static_cast<ProfileRecord*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    record->Construct();
    record->id = profileId;
    return record;
}

void ProfileRecord::Reset()
{
    // These three values outlive a reset. They are written back last, so they hold even if
    // Construct comes to set them.
    const int32_t keptId = id;
    const bool keptFlag = reservedFlag;
    const int32_t keptValueD = bestValueD;
    firstStart = true;
    startNoticeShown = storeTabSeen = false;
    bestScore = bestPoints = bestDistance = runsPlayed = coinMirror = totalDistance = coins = 0;
    totalRunCoins = totalRunCoinsB = totalValueI = 0;
    charTotalG = charTotalF = charTotalH = charTotalDistance = charTotalE = reservedValue = selectedCharacter = 0;
    bestScoreFactor = 1.0f;
    // Makes new arrays instead of clearing the old ones, so pointers obtained from Items() or
    // Settings() before a reset no longer lead to this record's data.
    Construct();
    id = keptId;
    reservedFlag = keptFlag;
    bestValueD = keptValueD;
}

// Points straight into the array's storage with no range check: itemCounts must be set, and the
// caller must keep the index below the array's length.
int32_t* ProfileRecord::Items()
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(itemCounts));
}

int32_t* ProfileRecord::Settings()
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(settings));
}

// Fills all four fields directly, with no constructor step. Unlike a new profile, which starts
// dirty, new progress starts unchanged.
ObjectiveProgress* ObjectiveProgress::New(int32_t profileId, int32_t objectiveId)
{
    auto* record = static_cast<ObjectiveProgress*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    record->profileId = profileId;
    record->objectiveId = objectiveId;
    record->progress = 0.0f;
    record->changed = false;
    return record;
}

namespace
{
using namespace covane;

// This table describes the fields to the runtime; what is saved follows a separate table in
// ProfileFile.cpp, so a new saved field needs a row in both. The two arrays name their type
// because a covane::Array pointer does not tell the element type.
constexpr FieldDef kRecordFields[] = {
    COVANE_FIELD(ProfileRecord, id, kFieldPublic),
    COVANE_FIELD(ProfileRecord, firstStart, kFieldPublic),
    COVANE_FIELD(ProfileRecord, reservedFlag, kFieldPublic),
    COVANE_FIELD(ProfileRecord, startNoticeShown, kFieldPublic),
    COVANE_FIELD(ProfileRecord, storeTabSeen, kFieldPublic),
    COVANE_FIELD(ProfileRecord, bestScore, kFieldPublic),
    COVANE_FIELD(ProfileRecord, bestScoreFactor, kFieldPublic),
    COVANE_FIELD(ProfileRecord, bestPoints, kFieldPublic),
    COVANE_FIELD(ProfileRecord, bestDistance, kFieldPublic),
    COVANE_FIELD(ProfileRecord, runsPlayed, kFieldPublic),
    COVANE_FIELD(ProfileRecord, coinMirror, kFieldPublic),
    COVANE_FIELD(ProfileRecord, totalDistance, kFieldPublic),
    COVANE_FIELD(ProfileRecord, coins, kFieldPublic),
    COVANE_FIELD(ProfileRecord, bestValueD, kFieldPublic),
    COVANE_FIELD(ProfileRecord, totalRunCoins, kFieldPublic),
    COVANE_FIELD(ProfileRecord, totalRunCoinsB, kFieldPublic),
    COVANE_FIELD(ProfileRecord, totalValueI, kFieldPublic),
    COVANE_FIELD(ProfileRecord, charTotalG, kFieldPublic),
    COVANE_FIELD(ProfileRecord, charTotalF, kFieldPublic),
    COVANE_FIELD(ProfileRecord, charTotalH, kFieldPublic),
    COVANE_FIELD(ProfileRecord, charTotalDistance, kFieldPublic),
    COVANE_FIELD(ProfileRecord, charTotalE, kFieldPublic),
    COVANE_FIELD(ProfileRecord, reservedValue, kFieldPublic),
    COVANE_FIELD(ProfileRecord, selectedCharacter, kFieldPublic),
    COVANE_FIELD_TYPED(ProfileRecord, itemCounts, "System.Int32[]", kFieldPublic),
    COVANE_FIELD_TYPED(ProfileRecord, settings, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(ProfileRecord, dirty, kFieldPublic),
};
// Construct is registered as the constructor, so it and New share one set of defaults.
constexpr MethodDef kRecordMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ProfileRecord::Construct, kMethodPublic),
    COVANE_METHOD(ProfileRecord, Reset, kMethodPublic),
};
// New finds the class by kScriptTypeName, so that constant and the name given here must agree.
KEMRA_GAME_CLASS(ProfileRecordClass, With(Game::DeclareGameClass("ProfileRecord", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(ProfileRecord)), kRecordFields, kRecordMethods))

constexpr FieldDef kProgressFields[] = {
    COVANE_FIELD(ObjectiveProgress, profileId, kFieldPublic),
    COVANE_FIELD(ObjectiveProgress, objectiveId, kFieldPublic),
    COVANE_FIELD(ObjectiveProgress, progress, kFieldPublic),
    COVANE_FIELD(ObjectiveProgress, changed, kFieldPublic),
};
KEMRA_GAME_CLASS(ObjectiveProgressClass, WithFields(Game::DeclareGameClass("ObjectiveProgress", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(ObjectiveProgress)), kProgressFields))

constexpr FieldDef kDefinitionFields[] = {
    COVANE_FIELD(ObjectiveDefinition, objectiveId, kFieldPublic),
    COVANE_FIELD(ObjectiveDefinition, altText, kFieldPublic),
};
// Declared without kTypeSerializable, unlike the two record classes above.
KEMRA_GAME_CLASS(ObjectiveDefinitionClass, WithFields(Game::DeclareGameClass("ObjectiveDefinition", "System.Object",
    kTypePublic, sizeof(ObjectiveDefinition)), kDefinitionFields))
}
