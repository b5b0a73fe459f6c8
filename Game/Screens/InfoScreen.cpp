/*
 * Fills and opens a statistics screen. Opening it reads the current profile's record and the
 * profile store, writes the values into labels as plain or localized formatted numbers, then shows
 * the screen and starts the slide-in. The version text is resolved on first need and kept in a
 * static for later openings.
 */
#include "Game/Screens/InfoScreen.h"

#include <string>

#include "Game/Gameplay/ProfileRecords.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/UILabel.h"

covane::String* InfoScreen::appVersion = nullptr;

namespace
{
// `format`'s "{0}" replaced by `value` (the format texts of the script data).
std::string Formatted(covane::String* format, const std::string& value)
{
    std::string text = covane::StringToUTF8(format);
    const size_t at = text.find("{0}");
    // Only the first placeholder is replaced: "Level {0}" with "7" gives "Level 7". A format
    // without one gets the value appended, so the number is still shown.
    return at == std::string::npos ? text + value : text.replace(at, 3, value);
}

void SetFormatted(UILabel* label, const char* key, int64_t value)
{
    ScreenText::Set(label, covane::StringNew(Formatted(ScreenText::Localized(key), ScreenText::FormatNumber(value)).c_str()));
}
}

// The base class wakes first; the screen then hides itself and waits for OpenFrom.
void InfoScreen::Awake()
{
    ScreenBase::Awake();
    CallHide();
}

// Labels are filled before the screen is shown, so it doesn't appear with values from an earlier
// opening. The coroutine starts last, on the window that slides in.
void InfoScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    FillLabels();
    CallShow();
    Game::StartCoroutine(this, SlideInThenLog(window.Get(), kShownEvent, false));
}

void InfoScreen::FillLabels()
{
    // Without a live store every label, the version included, keeps its previous text, and
    // OpenFrom still goes on to show the screen.
    if (!Game::IsLive(ProfileStore::Instance))
    {
        Game::LogDebug("InfoScreen: no profile store to show");
        return;
    }
    ProfileStore* store = ProfileStore::Instance;
    // One id serves the record, level and factor lookups, so all the figures belong to the same
    // profile.
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    ProfileRecord* record = store->GetOrCreateProfile(profileId);
    SetFormatted(levelLabel.Get(), kLevelFormatKey, store->GetObjectiveLevel(profileId));
    ScreenText::SetNumber(coinsLabel.Get(), record->coins);
    ScreenText::Set(factorLabel.Get(), ProfileStore::GetObjectiveText(store->GetProfileFactor(profileId)));
    ScreenText::SetNumber(bestScoreLabel.Get(), record->bestScore);
    // This label and the total below share one format text and differ only in the number put into
    // it.
    SetFormatted(bestRunTotalLabel.Get(), kRunTotalFormatKey, record->bestPoints);
    ScreenText::SetNumber(bestDistanceLabel.Get(), record->bestDistance);
    ScreenText::SetNumber(totalDistanceLabel.Get(), record->totalDistance);
    SetFormatted(totalRunTotalLabel.Get(), kRunTotalFormatKey, record->totalRunCoins);
    ScreenText::SetNumber(runCountLabel.Get(), record->runsPlayed);
    ScreenText::SetNumber(bestFourthLabel.Get(), record->bestValueD);
    // The two parts are joined without a separator, so any space must come from the localized
    // caption: "Version " and "1.0" give "Version 1.0".
    const std::string version =
        covane::StringToUTF8(ScreenText::Localized(kVersionCaptionKey)) + covane::StringToUTF8(GetAppVersion());
    ScreenText::Set(versionLabel.Get(), covane::StringNew(version.c_str()));
}

// Tries the cached text, then the analytics helper, then the default, treating an empty string
// like null. Whatever is found is cached, so once the default is stored the helper isn't asked
// again.
covane::String* InfoScreen::GetAppVersion()
{
    if (appVersion == nullptr || covane::StringLength(appVersion) == 0)
        appVersion = AnalyticsHelper::GetAppVersion();
    if (appVersion == nullptr || covane::StringLength(appVersion) == 0)
        appVersion = covane::StringNew(kDefaultVersion);
    return appVersion;
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(InfoScreen, window, kFieldPublic),
    COVANE_FIELD(InfoScreen, levelLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, coinsLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, bestScoreLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, factorLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, bestRunTotalLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, bestDistanceLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, totalDistanceLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, totalRunTotalLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, runCountLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, bestFourthLabel, kFieldPublic),
    COVANE_FIELD(InfoScreen, versionLabel, kFieldPublic),
    COVANE_STATIC_FIELD(InfoScreen, appVersion, kFieldPrivate),
};
// OpenFrom is exposed to scripts as Open, and is virtual there like Awake. FillLabels isn't
// listed, as it is called from C++ by OpenFrom.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(InfoScreen, Awake, kVirtual),
    COVANE_METHOD_NAMED("Open", &InfoScreen::OpenFrom, kVirtual),
    COVANE_METHOD(InfoScreen, HideScreen, kMethodPublic),
    COVANE_METHOD(InfoScreen, GetAppVersion, kMethodPublic | kMethodStatic),
    COVANE_METHOD(InfoScreen, OnBack, kMethodPublic),
    COVANE_METHOD(InfoScreen, OnClose, kMethodPublic),
};
KEMRA_GAME_CLASS(InfoScreenClass, With(Game::DeclareGameClass("InfoScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(InfoScreen)), kFields, kMethods))
}
