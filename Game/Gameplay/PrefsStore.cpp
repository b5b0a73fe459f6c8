/*
 * Decides whether a prompt is due, keeping its state, use count and start date in the player
 * preferences under keys joined from keyPrefix and a key name. Restart begins a waiting period
 * with a zero count and the current date. RecordUse raises the count, and ShouldShow weighs count
 * and date against the thresholds while the state is waiting. SetShowState and SetNeverState write
 * the state alone, which fixes the answer until another state is written. Stored values are not
 * cached in the component, so changing the prefix or a key name leaves earlier values behind.
 */
#include "Game/Gameplay/PrefsStore.h"

#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Platform/ScriptRuntime/DateTime.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"

namespace
{
constexpr double kSecondsPerDay = 86400.0;

// A null part counts as empty text. For example, prefix "Tip" with suffix "Uses" gives "TipUses".
covane::String* Joined(covane::String* prefix, covane::String* suffix)
{
    const std::string a = prefix != nullptr ? covane::StringToUTF8(prefix) : std::string();
    const std::string b = suffix != nullptr ? covane::StringToUTF8(suffix) : std::string();
    return covane::StringNew((a + b).c_str());
}
}

void PrefsStore::Construct()
{
    keyPrefix = covane::StringNew("");
    // Both rules start enabled. Turning one off makes its check answer false, which leaves the
    // decision to the other.
    useCountRule = true;
    elapsedDaysRule = true;
    stateKey = covane::StringNew("State");
    countKey = covane::StringNew("Uses");
    dateKey = covane::StringNew("Since");
}

void PrefsStore::RecordUse()
{
    DebugDraw::Assert(keyPrefix != nullptr && covane::StringLength(keyPrefix) > 0,
        covane::StringNew("The prompt's preference prefix is empty"));
    DebugDraw::Assert(minDays >= 0 && minUses >= 0, covane::StringNew("The prompt's thresholds are negative"));
    covane::String* key = Joined(keyPrefix, countKey);
    // An absent count reads as 0, so the first use stores 1.
    KemraEngine::PlayerPrefs::SetInt(key, KemraEngine::PlayerPrefs::GetInt(key, 0) + 1);
}

void PrefsStore::Restart()
{
    // State, count and date belong together: waiting with an old count or date could make the
    // prompt due at once.
    KemraEngine::PlayerPrefs::SetInt(Joined(keyPrefix, stateKey), kStateWaiting);
    KemraEngine::PlayerPrefs::SetInt(Joined(keyPrefix, countKey), 0);
    KemraEngine::PlayerPrefs::SetString(
        Joined(keyPrefix, dateKey), covane::StringNew(covane::DateTimeToText(covane::DateTimeNow()).c_str()));
}

void PrefsStore::SetShowState()
{
    KemraEngine::PlayerPrefs::SetInt(Joined(keyPrefix, stateKey), kStateShow);
}

void PrefsStore::SetNeverState()
{
    KemraEngine::PlayerPrefs::SetInt(Joined(keyPrefix, stateKey), kStateNever);
}

bool PrefsStore::ShouldShow()
{
    // defaultState decides as long as no state has been stored under this prefix.
    const int32_t state = KemraEngine::PlayerPrefs::GetInt(Joined(keyPrefix, stateKey), defaultState);
    switch (state)
    {
    case kStateShow: return true;
    case kStateNever: return false;
    // Either rule is enough. The use count is looked at only when the time is not yet due.
    case kStateWaiting: return IsTimeDue() || IsUseCountDue();
    default:
        DebugDraw::Assert(false, covane::StringNew(("Unknown prompt state " + std::to_string(state)).c_str()));
        return false;
    }
}

bool PrefsStore::IsTimeDue()
{
    if (!elapsedDaysRule)
        return false;
    const double now = covane::DateTimeNow();
    covane::String* key = Joined(keyPrefix, dateKey);
    // Without a readable date no time has passed, and zero days satisfy only a minDays of 0 or
    // less.
    double since = now;
    if (KemraEngine::PlayerPrefs::HasKey(key))
    {
        const std::string stored = covane::StringToUTF8(KemraEngine::PlayerPrefs::GetString(key, covane::StringNew("")));
        // The preferences file is outside data: a spoiled date counts as none.
        if (auto parsed = covane::DateTimeParse(stored))
            since = *parsed;
        else
            KemraEngine::Debug::LogWarningMessage(
                covane::StringNew(("The prompt's stored date \"" + stored + "\" is unreadable").c_str()));
    }
    // Parts of a day count: 36 hours are 129600 / 86400 = 1.5 days, due for a minDays of 1 but not
    // of 2.
    return (now - since) / kSecondsPerDay >= static_cast<double>(minDays);
}

bool PrefsStore::IsUseCountDue()
{
    if (!useCountRule)
        return false;
    // With minUses at 3, the third recorded use makes the prompt due.
    return KemraEngine::PlayerPrefs::GetInt(Joined(keyPrefix, countKey), 0) >= minUses;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PrefsStore, keyPrefix, kFieldPublic),
    COVANE_FIELD(PrefsStore, defaultState, kFieldPublic),
    COVANE_FIELD(PrefsStore, useCountRule, kFieldPublic),
    COVANE_FIELD(PrefsStore, elapsedDaysRule, kFieldPublic),
    COVANE_FIELD(PrefsStore, minUses, kFieldPublic),
    COVANE_FIELD(PrefsStore, minDays, kFieldPublic),
    COVANE_FIELD(PrefsStore, stateKey, kFieldPublic),
    COVANE_FIELD(PrefsStore, countKey, kFieldPublic),
    COVANE_FIELD(PrefsStore, dateKey, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PrefsStore::Construct, kMethodPublic),
    COVANE_METHOD(PrefsStore, RecordUse, kMethodPublic),
    COVANE_METHOD(PrefsStore, Restart, kMethodPublic),
    COVANE_METHOD(PrefsStore, SetShowState, kMethodPublic),
    COVANE_METHOD(PrefsStore, SetNeverState, kMethodPublic),
    COVANE_METHOD(PrefsStore, ShouldShow, kMethodPublic),
    COVANE_METHOD(PrefsStore, IsTimeDue, kMethodPublic),
    COVANE_METHOD(PrefsStore, IsUseCountDue, kMethodPublic),
};
KEMRA_GAME_CLASS(PrefsStoreClass, With(Game::DeclareGameClass("PrefsStore", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PrefsStore)), kFields, kMethods))
}
