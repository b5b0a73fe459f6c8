/*
 * Runs the screen shown after a run: it fills in the totals, slides the panels in, counts the
 * earned coins up and shows a random picture for the character. Awake loads the picture table from
 * a text asset and notes the panels' home positions, which ShowRoutine later moves them back to.
 * The screen opens either through OpenFrom or through ShowAfterObjectives, whose small state
 * machine in Update leads to the same opening after a delay. Continue and Restart may cut
 * ShowRoutine short, and FinishShowing then makes up the reporting and sharing. Flags on the run
 * controller keep sharing from repeating.
 */
#include "Game/Screens/ResultsScreen.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Screens/TransformAnimator.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/Services/GameCenterController.h"
#include "Game/Services/GameServicePlugin.h"
#include "Game/Services/ShareFacade.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UITexture.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/ScriptRuntime/BaseLibraryText.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/math/Mathf.h"

ResultsScreen* ResultsScreen::Instance = nullptr;
ScreenAction* ResultsScreen::alreadySharedAction = nullptr;

namespace
{
using KemraEngine::Vector3;

// These full names create the collections and also declare two of the fields below, so the objects
// made and the registered types stay the same.
constexpr const char* kPictureListClass = "System.Collections.Generic.List`1<PictureEntry>";
constexpr const char* kSituationMapClass =
    "System.Collections.Generic.Dictionary`2<System.Int32,System.Collections.Generic.List`1<PictureEntry>>";
constexpr const char* kPictureTableClass =
    "System.Collections.Generic.Dictionary`2<System.Int32,System.Collections.Generic.Dictionary`2<System.Int32,"
    "System.Collections.Generic.List`1<PictureEntry>>>";
constexpr const char* kSlideItemListClass = "System.Collections.Generic.List`1<TransformAnimator>";

// The character names of the picture table, by character key. Key 0 is the
// fallback: its name, like any name not listed, files pictures under 0.
constexpr const char* kCharacterNames[16] = {"Default", "Runner", "Sprinter", "Climber", "Skater", "Diver",
    "Ranger", "Pilot", "Rider", "Jumper", "Dancer", "Boxer", "Hunter", "Scout", "Captain", "Rookie"};

enum class Keyword
{
    None,
    Character,
    Situation,
    Picture,
};

// Only an exact match counts, case included; other text gives None, which the loader reports as a
// bad line.
Keyword KeywordOf(const std::string& token)
{
    if (token == ResultsScreen::kCharacterKeyword)
        return Keyword::Character;
    if (token == ResultsScreen::kSituationKeyword)
        return Keyword::Situation;
    if (token == ResultsScreen::kPictureKeyword)
        return Keyword::Picture;
    return Keyword::None;
}

// The search starts at 1 because 0 is also the answer for an unknown name: "Diver" gives 5, while
// "Default" and a misspelt name both give 0. Two such names in one table therefore collide on key
// 0.
int32_t CharacterKeyOf(const std::string& name)
{
    for (int32_t key = 1; key < 16; ++key)
        if (name == kCharacterNames[key])
            return key;
    return 0;
}

// Text made up only of blanks gives an empty string. Removing \r also lets files with Windows line
// ends load.
std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Split at each blank, as the base library's Split(' ') does: runs of
// blanks give empty tokens.
std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    // "a  b" with two blanks gives "a", an empty token and "b". An empty line gives one empty
    // token, so the result has at least one element and tokens[0] can be read without a test.
    std::vector<std::string> tokens;
    size_t start = 0;
    for (size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', start))
    {
        tokens.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    tokens.push_back(line.substr(start));
    return tokens;
}

// Gives null for a key that is not in the map. The find works on the key's address and returns a
// negative index when nothing matches.
covane::Object* FindValue(covane::DictionaryObject* map, int32_t key)
{
    const int32_t index = covane::DictionaryFind(map, &key);
    return index < 0 ? nullptr : covane::ArrayGetObject(map->_values, static_cast<size_t>(index));
}

covane::Object* NewOf(const char* className)
{
    return covane::NewObject(covane::ClassFromFullName(className));
}

void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

// Unlike a lookup that returns null, this raises the script's null reference error, so callers use
// the result without testing it. The player and profile lookups below follow the same rule.
RunController* RunOrRaise()
{
    if (!Game::IsLive(RunController::Instance))
        Game::RaiseNullReference();
    return RunController::Instance;
}

PlayerCharacter* PlayerOrRaise()
{
    if (!Game::IsLive(PlayerCharacter::Instance))
        Game::RaiseNullReference();
    return PlayerCharacter::Instance;
}

ProfileStore* ProfileOrRaise()
{
    if (!Game::IsLive(ProfileStore::Instance))
        Game::RaiseNullReference();
    return ProfileStore::Instance;
}

bool AudioInterrupted()
{
    if (!Game::IsLive(AudioHelper::Instance))
        Game::RaiseNullReference();
    return AudioHelper::Instance->interrupted;
}

// A missing panel is skipped, so the panels are optional in the scene.
void MoveTo(KemraEngine::GameObject* panel, Vector3 position, float seconds)
{
    if (Game::IsLive(panel))
        TweenPosition::Begin(panel, seconds, position);
}

Vector3 LocalPositionOf(KemraEngine::GameObject* object)
{
    return Game::IsLive(object) ? static_cast<KemraEngine::Transform*>(object->get_transform())->get_localPosition()
                                : Vector3(0.0f, 0.0f, 0.0f);
}
}

void ResultsScreen::Construct()
{
    // A default only: countDuration is a public serialized field, so a value stored with the scene
    // can replace it.
    countDuration = kDefaultCountSeconds;
}

void ResultsScreen::Awake()
{
    ScreenBase::Awake();
    // The order matters: the widget gets its own material and the table is loaded before the
    // instance is published to other code.
    PreparePictureWidget();
    LoadPictureTable();
    Instance = this;
    CreateSlideItem();
    if (affordableBadge)
        affordableBadge->set_active(false);
    // Read before ShowRoutine() first raises the panels; taken later, the raised position would
    // count as home.
    headerHome = LocalPositionOf(headerPanel.Get());
    gameServiceHome = LocalPositionOf(gameServicePanel.Get());
    sidePanelBHome = LocalPositionOf(sidePanelB.Get());
    updateState = 0;
}

void ResultsScreen::PreparePictureWidget()
{
    // Hides the screen first, even when there is no picture widget to prepare.
    CallHide();
    if (!pictureWidget)
        return;
    auto* shared = KemraEngine::ScriptCast<KemraEngine::Material>(pictureWidget->CallGetMaterial());
    // PickPicture() writes its texture into this material. Without a copy of its own, the widget
    // would change every other user of the shared material.
    if (shared != nullptr)
        pictureWidget->CallSetMaterial(KemraEngine::Material::NewCopy(shared));
}

// Reads lines of a keyword and a value into nested maps: character key, then situation number,
// then a list of pictures. A character line opens a new situation map, a situation line opens a
// new list in it, and picture lines append to the list opened last.
void ResultsScreen::LoadPictureTable()
{
    pictureTable = static_cast<covane::DictionaryObject*>(NewOf(kPictureTableClass));
    // The table exists but is empty without an asset, so PickPicture() can search it and ends with
    // its error message.
    if (!pictureTableAsset)
        return;
    std::istringstream lines(covane::StringToUTF8(pictureTableAsset->get_text()));
    covane::DictionaryObject* situations = nullptr;
    covane::ListObject* pictures = nullptr;
    std::string raw;
    for (int32_t number = 1; std::getline(lines, raw, '\n'); ++number)
    {
        const std::vector<std::string> tokens = SplitAtBlanks(Trim(raw));
        const Keyword keyword = KeywordOf(tokens[0]);
        // A line with an unknown keyword or without a value is reported with its number, counted
        // from 1, and skipped. Blank lines fall under this too.
        if (tokens.size() < 2 || keyword == Keyword::None)
        {
            char text[256];
            std::snprintf(text, sizeof text, kBadLineFormat, number, tokens[0].c_str());
            LogError(text);
            KemraEngine::Debug::Break();
            continue;
        }
        // Callers return with this call, so a repeated key ends the whole load: what was read
        // before it stays and the rest of the file is ignored.
        const auto repeated = [&](int32_t key) {
            char text[256];
            std::snprintf(text, sizeof text, kRepeatedKeyFormat, number, key);
            LogError(text);
        };
        if (keyword == Keyword::Character)
        {
            const int32_t key = CharacterKeyOf(tokens[1]);
            if (FindValue(pictureTable, key) != nullptr)
                return repeated(key);
            situations = static_cast<covane::DictionaryObject*>(NewOf(kSituationMapClass));
            // The map goes into the table while still empty and is filled afterwards through the
            // same object, so nothing needs storing again at the end.
            covane::DictionaryAdd(pictureTable, &key, &situations);
        }
        else if (keyword == Keyword::Situation)
        {
            // The value has to be a whole number, as the base library's parse raises an error on
            // other text.
            const int32_t key = covane::Int32Parse(covane::StringNew(tokens[1].c_str()));
            // A situation before any character: the script's null reference.
            if (situations == nullptr)
                Game::RaiseNullReference();
            if (FindValue(situations, key) != nullptr)
                return repeated(key);
            pictures = static_cast<covane::ListObject*>(NewOf(kPictureListClass));
            covane::DictionaryAdd(situations, &key, &pictures);
        }
        else
        {
            // A picture line before the first situation has no list to go to and raises the same
            // error.
            if (pictures == nullptr)
                Game::RaiseNullReference();
            auto* entry = static_cast<PictureEntry*>(NewOf(PictureEntry::kScriptTypeName));
            entry->resourceName = covane::StringNew(tokens[1].c_str());
            covane::ListAdd(pictures, &entry);
        }
    }
}

void ResultsScreen::CreateSlideItem()
{
    // Created before the prefab test, so the list exists, if empty, even without a prefab.
    slideItems = static_cast<covane::ListObject*>(NewOf(kSlideItemListClass));
    if (!slideItemPrefab)
        return;
    KemraEngine::GameObject* made = UiTools::AddChildOf(
        slideItemParent ? slideItemParent->get_gameObject() : nullptr, slideItemPrefab.Get());
    auto* transform = static_cast<KemraEngine::Transform*>(made->get_transform());
    TransformAnimator* item = made->GetComponent<TransformAnimator>();
    if (item == nullptr)
        Game::RaiseNullReference();
    // Init runs before the item is moved and hidden. The item joins the list only when it is fully
    // set up.
    item->Init();
    transform->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    item->Hide();
    covane::ListAdd(slideItems, &item);
}

void ResultsScreen::Reopen()
{
    // Set before the base call, so that FillTotals() sees a return and adds no coins.
    returning = true;
    ScreenBase::Reopen();
}

void ResultsScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    CallShow();
    // Started by name because FinishShowing() stops it by the same name. It comes after
    // CallShow(), as a hidden screen runs no coroutines.
    StartCoroutineNamedNoValue(covane::StringNew(kShowRoutineName));
}

// With true only the flag is stored, and the opening is left to other calls. With false the object
// is activated, since Update() does not run on an inactive one, and state 1 starts the delayed
// opening.
void ResultsScreen::ShowAfterObjectives(bool returningFlag)
{
    returning = returningFlag;
    if (returningFlag)
        return;
    get_gameObject()->set_active(true);
    updateState = 1;
}

// State 1 starts the delayed opening and moves to 2. State 2 waits for an audio interruption to
// end, silences the music once and moves to 3. In the other values, such as 0 from Awake() and 5
// from Continue(), nothing happens.
void ResultsScreen::Update()
{
    switch (updateState)
    {
    case 1:
        // The delay runs beside the states: the screen opens when its time is up, even if state 2
        // is still waiting for the audio.
        Game::StartCoroutine(this, WaitRoutine());
        updateState = 2;
        break;
    case 2:
        if (AudioInterrupted())
            break;
        updateState = 3;
        Game::LogDebug("ResultsScreen: shown, the music stays silent");
        if (Game::IsLive(AudioController::Instance))
            AudioController::Instance->musicSilenced = true;
        break;
    default:
        break;
    }
}

covane::CoroutineEnumerator* ResultsScreen::WaitRoutine()
{
    co_yield Game::WaitSeconds(kReopenDelaySeconds);
    OpenWithoutPrevious();
}

// Plays the opening in timed steps: report and fill, raise the panels, slide them home, count the
// coins, then mark the show as finished. FinishShowing() can stop it at any of the waits.
covane::CoroutineEnumerator* ResultsScreen::ShowRoutine()
{
    // Stays false until the last step, which is how FinishShowing() recognises a show that was cut
    // short.
    showFinished = false;
    RunOrRaise()->ReportRunResults();
    AutoShareOnce();
    CallShow();
    FillTotals();

    if (contentRoot)
    {
        static_cast<KemraEngine::Transform*>(contentRoot->get_transform())->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
        TweenPosition::Begin(contentRoot.Get(), kContentSeconds, Vector3(0.0f, 0.0f, 0.0f))->easing = UITweener::kEaseIn;
    }
    // Lifts the panels by kPanelRise from where they stand, so that they can slide down into view.
    // Missing panels are skipped.
    for (KemraEngine::GameObject* raised : {headerPanel.Get(), sidePanelA.Get(), gameServicePanel.Get(), sidePanelB.Get()})
        if (Game::IsLive(raised))
            static_cast<KemraEngine::Transform*>(raised->get_transform())->Translate(Vector3(0.0f, kPanelRise, 0.0f));

    AudioController::PlayEffectIfPresent(kSlideEffect);
    co_yield Game::WaitSeconds(kSlideWaitSeconds);

    MoveTo(headerPanel.Get(), headerHome, kPanelSeconds);
    // The game service panel comes down only for a signed-in player; for others it stays raised.
    if (GameCenterController::IsPlayerAuthenticated())
        MoveTo(gameServicePanel.Get(), gameServiceHome, kPanelSeconds);
    AudioController::PlayEffectIfPresent(kSlideEffect);
    co_yield Game::WaitSeconds(kPanelSeconds);

    // The count is started but not waited for. The fixed wait below gives it time, and the routine
    // goes on even if the count takes longer.
    if (coinsToAdd != 0)
        Game::StartCoroutine(this, CountRoutine(countDuration, coinsToAdd));
    co_yield Game::WaitSeconds(kCountWaitSeconds);

    // Set only after the panels' moves have had their time.
    if (panel)
        panel->widgetsAreStatic = true;
    showFinished = true;
    RunOrRaise()->MaybeShowRatePrompt();
}

void ResultsScreen::FillTotals()
{
    PlayerCharacter* player = PlayerOrRaise();
    ProfileStore* store = ProfileOrRaise();
    RunController* run = RunOrRaise();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    ScreenText::SetNumber(scoreLabel.Get(), player->GetRunScore());
    ScreenText::Set(statTextLabel.Get(), ProfileStore::GetObjectiveText(static_cast<float>(player->GetRunValueC())));
    ScreenText::SetPrefixedNumber(totalLabel.Get(), kTotalTextKey, static_cast<int32_t>(std::ceil(run->distance)));
    ScreenText::SetNumber(distanceLabel.Get(), player->GetRunDistance());
    ScreenText::SetPrefixedNumber(levelLabel.Get(), kLevelTextKey, store->GetObjectiveLevel(profileId));

    // The balance is taken to include the run's coins already. With a balance of 500 and 40
    // earned, the label starts at 460 and counts up by 40. On a return nothing is added and 500
    // shows at once.
    const int32_t balance = store->GetCoins(profileId);
    coinsToAdd = returning ? 0 : player->GetRunValueB();
    displayedCoins = balance - coinsToAdd;
    ScreenText::SetNumber(coinsLabel.Get(), displayedCoins);

    const int32_t affordable = store->CountAffordableItems();
    if (affordableLabel)
        affordableLabel->SetText(covane::StringNew(std::to_string(affordable).c_str()));
    // The badge is hidden when nothing can be bought, while the label's number is written in
    // either case.
    if (affordableBadge)
        UiTools::SetActive(affordableBadge.Get(), affordable > 0);
    PickPicture();
}

covane::CoroutineEnumerator* ResultsScreen::CountRoutine(float duration, int32_t amount)
{
    const float start = static_cast<float>(displayedCoins);
    const float target = static_cast<float>(displayedCoins) + static_cast<float>(amount);
    // A stored duration of zero, negative or not a number would step
    // forever (or by NaN): the balance is shown at once.
    if (!(duration > 0.0f) || !std::isfinite(duration))
    {
        // Goes straight to the final value, so the label ends as it would after a full count.
        displayedCoins = static_cast<int32_t>(target);
        ScreenText::SetNumber(coinsLabel.Get(), displayedCoins);
        co_return;
    }
    float t = 0.0f;
    // Ends when the shown whole number reaches the target. An amount of zero never enters the
    // loop.
    while (static_cast<float>(displayedCoins) < target)
    {
        // Lerp limits t to 1, so the count cannot overshoot. From 460 to 500, t = 0.25 shows 470.
        // The cast drops fractions, so the final coin appears only once t reaches 1.
        displayedCoins = static_cast<int32_t>(KemraEngine::Mathf::Lerp(start, target, t));
        ScreenText::SetNumber(coinsLabel.Get(), displayedCoins);
        // One value serves as both progress and waiting time. A frame of 0.02 s with a duration of
        // 2 gives 0.01, so about 100 passes bring t to 1.
        const float step = FrameTime::Delta(true) / duration;
        co_yield Game::WaitSeconds(step);
        t += step;
    }
}

// Chooses by character and then by situation, each with key 0 as its fallback. Character 5 without
// an entry uses the pictures of key 0, and a situation missing there falls back to situation 0. If
// that is missing too, the error is logged and the former picture stays.
void ResultsScreen::PickPicture()
{
    PlayerCharacter* player = PlayerOrRaise();
    int32_t characterKey = player->characterIndex;
    if (FindValue(pictureTable, characterKey) == nullptr)
        characterKey = 0;
    auto* situations = static_cast<covane::DictionaryObject*>(FindValue(pictureTable, characterKey));
    int32_t situationKey = player->statCharacterIndex;
    covane::ListObject* pictures = nullptr;
    if (situations != nullptr)
    {
        if (FindValue(situations, situationKey) == nullptr)
            situationKey = 0;
        pictures = static_cast<covane::ListObject*>(FindValue(situations, situationKey));
    }
    // An empty list is as missing as none: a random index into it would fail
    // the whole opening routine.
    if (pictures == nullptr || pictures->_size == 0)
    {
        char text[256];
        std::snprintf(text, sizeof text, kMissingPictureFormat, characterKey, situationKey);
        LogError(text);
        return;
    }
    // The upper bound of the integer Range is exclusive: a list of three gives 0, 1 or 2.
    const int32_t index = KemraEngine::Random::Range(0, pictures->_size);
    auto* entry = *static_cast<PictureEntry**>(covane::ListElementAddress(pictures, index));
    std::string name = covane::StringToUTF8(entry->resourceName);
    const std::string removed = kRemovedNameText;
    // Removes every occurrence and searches on from the place of the last cut. The removed text
    // must not be empty, or it would be found at the same place forever.
    for (size_t at = name.find(removed); at != std::string::npos; at = name.find(removed, at))
        name.erase(at, removed.size());
    char path[512];
    std::snprintf(path, sizeof path, kPicturePathFormat, name.c_str());
    auto* texture = KemraEngine::ScriptCast<KemraEngine::Texture>(
        KemraEngine::Resources::Load(covane::StringNew(path), KemraEngine::TypeOf<KemraEngine::Texture2D>()));
    auto* material =
        pictureWidget ? KemraEngine::ScriptCast<KemraEngine::Material>(pictureWidget->CallGetMaterial()) : nullptr;
    if (material == nullptr)
    {
        Game::LogDebug("ResultsScreen: the picture widget has no material");
        return;
    }
    // Writes into the widget's own copy made in PreparePictureWidget(). The widget is marked as
    // changed last, when both texture settings are in place.
    material->set_mainTexture(texture);
    pictureWidget->mainTexture = nullptr;
    pictureWidget->CallMarkAsChanged();
}

// The flag lives on the run controller, so it outlasts reopening this screen. It is also set when
// AutoShare() shared nothing, so a run gets one attempt.
void ResultsScreen::AutoShareOnce()
{
    RunController* run = RunOrRaise();
    if (run->sharedOnce)
        return;
    AutoShare();
    run->sharedOnce = true;
}

void ResultsScreen::AutoShare()
{
    covane::String* choice = KemraEngine::PlayerPrefs::GetStringOrEmpty(covane::StringNew(kAutoSharePrefKey));
    // Only the exact off value stops the sharing; other stored text lets it go on.
    if (covane::StringToUTF8(choice) == kAutoShareOffValue)
        return;
    if (!ShareFacade::IsAvailable())
        return;
    ShareFacade::ShareImage(PlayerOrRaise()->GetRunScore());
}

void ResultsScreen::ShareResult()
{
    // This call comes before the online test, so it is made offline as well; the steps after it
    // need a connection.
    ShareFacade::ShareResult(covane::StringNew(kShareText));
    if (!ConnectivityCheck::IsOnline())
        return;
    RunController* run = RunOrRaise();
    if (run->alreadyShared)
    {
        // The method is static and has no screen of its own, so the action is bound to Instance.
        // It is made once and used for later messages too.
        if (alreadySharedAction == nullptr)
            alreadySharedAction = ScreenAction::New(Instance, "OnAlreadySharedClosed");
        if (!Game::IsLive(UiHelper::Instance))
            Game::RaiseNullReference();
        UiHelper::Instance->ShowMessage(covane::StringNew(""), ScreenText::Localized(kAlreadySharedKey),
            ConfigTable::GetText(covane::StringNew(kOkButtonKey)), alreadySharedAction);
        return;
    }
    const int32_t score = PlayerOrRaise()->GetRunScore();
    if (ShareFacade::IsAvailable())
    {
        // Set before the score is shared, so a second press during the sharing already gets the
        // message.
        run->alreadyShared = true;
        ShareFacade::ShareScore(score);
        return;
    }
    // Without the service a screenshot is shared and the score is left in pendingScore. The run is
    // not marked as shared on this path.
    ShareFacade::ShareScreenshot(false);
    ShareFacade::pendingScore = score;
}

void ResultsScreen::OnAlreadySharedClosed()
{
    Game::LogDebug("ResultsScreen: the already-shared message was closed");
}

void ResultsScreen::Continue()
{
    Game::LogDebug("ResultsScreen: continue");
    // State 5 has no case in Update(), so a step still waiting there can no longer silence the
    // music.
    updateState = 5;
    FinishShowing();
    // Hiding deactivates the screen and stops its own coroutines: the
    // routine runs on the run controller, which stays active.
    Game::StartCoroutine(RunOrRaise(), ControllerRoutine());
}

void ResultsScreen::Restart()
{
    // Comes before the hide and the restart, because the results must be reported while the
    // finished run's values still exist.
    FinishShowing();
    CallHide();
    RunController* run = RunOrRaise();
    run->ResetTutorial();
    run->RestartRun(false);
}

void ResultsScreen::OpenStore()
{
    CallHide();
    if (!Game::IsLive(StoreScreen::Instance))
        Game::RaiseNullReference();
    // Passes this screen along as the one the store was opened from.
    StoreScreen::Instance->CallOpenFrom(this);
}

void ResultsScreen::ShowLeaderboard()
{
    if (KemraEngine::Debug::get_isDebugBuild())
        Game::LogDebug("ResultsScreen: leaderboard");
    // Without a signed-in player the button does nothing.
    if (GameCenterController::IsPlayerAuthenticated())
        GameServicePlugin::ShowLeaderboard(kLeaderboardAllTime);
}

// Acts only on true, such as when the application regains focus. The false argument below leaves
// out labels on inactive objects.
void ResultsScreen::RefreshChildren(bool state)
{
    if (!state)
        return;
    covane::Array* labels = GetComponentsInChildren<UILabel>(false);
    for (size_t i = 0; i < covane::ArrayLength(labels); ++i)
        static_cast<UILabel*>(covane::ArrayGetObject(labels, i))->CallMarkAsChanged();
}

// Makes up for a show that was cut short: it stops the routine, reports the results and shares. A
// finished show has done all this already. AutoShareOnce() checks its own flag, so sharing is not
// repeated if the routine got that far.
void ResultsScreen::FinishShowing()
{
    if (showFinished)
        return;
    StopCoroutine(covane::StringNew(kShowRoutineName));
    RunOrRaise()->ReportRunResults();
    AutoShareOnce();
}

covane::CoroutineEnumerator* ResultsScreen::ControllerRoutine()
{
    // Remembered before the wait, because afterwards the flag is down and the extra delay below
    // could not be decided.
    const bool wasInterrupted = AudioInterrupted();
    while (AudioInterrupted())
        co_yield Game::WaitEndOfFrame();
    // Hidden only after the interruption is over, so the screen stays up while the audio is away.
    CallHide();
    if (wasInterrupted)
        co_yield Game::WaitSeconds(kReopenDelaySeconds);
    // The controller is looked up after the waits, and a missing one raises an error here instead
    // of being skipped.
    RunOrRaise()->ResetRun(false, false);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kEntryFields[] = {COVANE_FIELD(PictureEntry, resourceName, kFieldPublic)};
KEMRA_GAME_CLASS(PictureEntryClass, WithFields(Game::DeclareGameClass("PictureEntry", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(PictureEntry)), kEntryFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(ResultsScreen, pictureTable, kPictureTableClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, pictureTableAsset, kFieldPublic),
    COVANE_FIELD(ResultsScreen, contentRoot, kFieldPublic),
    COVANE_FIELD(ResultsScreen, scoreLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, statTextLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, totalLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, distanceLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, levelLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, coinsLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, headerPanel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, sidePanelA, kFieldPublic),
    COVANE_FIELD(ResultsScreen, sidePanelB, kFieldPublic),
    COVANE_FIELD(ResultsScreen, gameServicePanel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, displayedCoins, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, coinsToAdd, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, pictureWidget, kFieldPublic),
    COVANE_FIELD(ResultsScreen, slideItemPrefab, kFieldPublic),
    COVANE_FIELD(ResultsScreen, slideItemParent, kFieldPublic),
    COVANE_FIELD(ResultsScreen, affordableBadge, kFieldPublic),
    COVANE_FIELD(ResultsScreen, affordableLabel, kFieldPublic),
    COVANE_FIELD(ResultsScreen, returning, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, headerHome, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, gameServiceHome, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, sidePanelBHome, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, updateState, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ResultsScreen, slideItems, kSlideItemListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, slideIndex, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ResultsScreen, countDuration, kFieldPublic),
    COVANE_FIELD(ResultsScreen, showFinished, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(ResultsScreen, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(ResultsScreen, alreadySharedAction, kFieldPrivate),
};
// ShowRoutine is started and stopped by name and OnAlreadySharedClosed is called through an
// action, so both must stay listed. RefreshChildren appears twice: under its own name and as the
// engine's focus event.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ResultsScreen::Construct, kMethodPublic),
    COVANE_METHOD(ResultsScreen, Awake, kVirtual),
    COVANE_METHOD(ResultsScreen, Hide, kVirtual),
    COVANE_METHOD(ResultsScreen, Reopen, kVirtual),
    COVANE_METHOD_NAMED("Open", &ResultsScreen::OpenFrom, kVirtual),
    COVANE_METHOD(ResultsScreen, Update, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, ShowAfterObjectives, kMethodPublic),
    COVANE_METHOD(ResultsScreen, Continue, kMethodPublic),
    COVANE_METHOD(ResultsScreen, Restart, kMethodPublic),
    COVANE_METHOD(ResultsScreen, OpenStore, kMethodPublic),
    COVANE_METHOD(ResultsScreen, ShowLeaderboard, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResultsScreen, ShareResult, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResultsScreen, RefreshChildren, kMethodPublic),
    // The application's focus change refreshes the labels it may have lost.
    COVANE_METHOD_NAMED("OnApplicationFocus", &ResultsScreen::RefreshChildren, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, FinishShowing, kMethodPublic),
    COVANE_METHOD(ResultsScreen, ShowRoutine, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, CountRoutine, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, WaitRoutine, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, ControllerRoutine, kMethodPrivate),
    COVANE_METHOD(ResultsScreen, OnAlreadySharedClosed, kMethodPrivate),
};
KEMRA_GAME_CLASS(ResultsScreenClass, With(Game::DeclareGameClass("ResultsScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(ResultsScreen)), kFields, kMethods))
}
