// The run controller's actions the player and the screens trigger during a
// run: the carried item, the head starts, pause and resume, the profile
// save, the special panel, the theme cycle and the two message handlers.
#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/ChaserEntity.h"
#include "Game/Gameplay/CoinEntity.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/CoinOfferScreen.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/MessagePopup.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/RatePrompt.h"
#include "Game/UIKit/Localization.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/SystemInfo.h"

// Shared by all run controllers: using an item sets it, and SaveIfDirty clears it when it writes
// the profile.
bool RunController::profileDirty = false;

namespace
{
// The item types are the keys under which the profile store counts what the player owns.
constexpr int32_t kCarriedItemType = 0;
constexpr int32_t kHeadStartAType = 1;
constexpr int32_t kHeadStartBType = 2;
constexpr float kCarriedItemSeconds = 30.0f;
constexpr int32_t kHeadStartEffect = 2;
constexpr float kResumeTime = 0.1f;
[[maybe_unused]] constexpr const char* kSpecialPanelLog = "Special panel check";
constexpr const char* kDeviceMessage = "Device: ";
constexpr const char* kMessageCounterKey = "RunMessageCounter";
// The message shows while the stored counter is 9 or less. Showing it stores 20, which is past the
// limit, so it does not come back on later calls.
constexpr int32_t kMessageCounterLimit = 9;
constexpr int32_t kMessageCounterDone = 20;
constexpr const char* kMessageTitleKey = "ResultsMessageTitle";
constexpr const char* kMessageTextKey = "ResultsMessageText";
constexpr const char* kMessageButtonKey = "OK";
// The order is that of the arguments in ShowRatePrompt: title, message, then the three buttons.
constexpr const char* kRateKeys[] = {"RateTitle", "RateMessage", "RateNow", "RateLater", "RateNever"};

// Without a localization object the key itself becomes the text, so a message still has words.
covane::String* Localized(const char* key)
{
    Localization* localization = Localization::get_Instance();
    covane::String* text = covane::StringNew(key);
    return localization != nullptr ? localization->Get(text) : text;
}
}

bool RunController::ItemInputBlocked()
{
    // Without a player there is nothing to use an item on.
    PlayerCharacter* character = GetPlayer();
    if (character == nullptr)
        return true;
    return IsHalted() || pauseResumeCountdown || runOver || tutorial || intro || character->isDown ||
           character->itemUseLocked;
}

void RunController::UseCarriedItem()
{
    // Counts every request, including those turned down below.
    ++carriedItemRequests;
    if (ItemInputBlocked())
        return;
    PlayerCharacter* character = GetPlayer();
    // An item still running is not restarted or extended, and the carried one is kept for later.
    if (character->itemTime != 0.0f || character->carriedItems < 1)
        return;
    character->UseCarriedItem(kCarriedItemSeconds);
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    // The store receives the count as the character's own call left it, so that call has to come
    // first.
    store->SetItemCount(ProfileSelection::GetCurrentProfileId(), kCarriedItemType, character->carriedItems);
    // Nothing is written to storage here; SaveIfDirty does that later.
    profileDirty = true;
    powerupTaken = true;
}

// The shared body of both head starts. Each must be used while the distance lies strictly between
// headStartA and headStartB. The used flag belongs to the caller and is set only when the item was
// really spent, so a refused request leaves it alone.
void RunController::UseHeadStart(int32_t itemType, float target, bool& used, bool saveNow)
{
    if (ItemInputBlocked() || !(headStartA < distance && distance < headStartB))
        return;
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    // A head start the profile does not own gives nothing.
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    if (store->GetItemCount(profileId, itemType) < 1)
        return;
    PlayEffect(kHeadStartEffect);
    store->AddItemCount(profileId, itemType, -1);
    // The first head start saves at once, while the second leaves it to SaveIfDirty.
    if (saveNow)
        store->Save();
    profileDirty = true;
    // The power-up is given the distance still to cover and not the goal: with a target of 1000 at
    // distance 40 it gets 960, so both uses end at the same place wherever in the window they
    // began.
    GetPlayer()->StartPowerup(target - distance, false);
    used = true;
    powerupTaken = true;
}

void RunController::UseHeadStartA()
{
    UseHeadStart(kHeadStartAType, headStartC, headStartAUsed, true);
}

void RunController::UseHeadStartB()
{
    UseHeadStart(kHeadStartBType, headStartD, headStartBUsed, false);
}

void RunController::Pause()
{
    // Set before the animations and the HUD are stopped; ResumePlay clears it.
    paused = true;
    if (PlayerCharacter* character = GetPlayer())
        character->FreezeAnimations();
    if (hud)
        hud->set_enabled(false);
    // The list may be missing, and it may hold chasers that have been destroyed; both are passed
    // over.
    for (int32_t i = 0; chasers != nullptr && i < chasers->_size; ++i)
    {
        auto* chaser = *static_cast<ChaserEntity**>(covane::ListElementAddress(chasers, i));
        if (!Game::IsLive(chaser))
            continue;
        if (auto* animation = chaser->GetComponent<KemraEngine::Animation>())
            animation->Stop();
    }
}

void RunController::ResumePlay()
{
    paused = false;
    pauseResumeFirstFrame = true;
    // The short countdown after a pause starts only if neither the other countdown nor the hold
    // for a target is already keeping the run back. While it is set, ItemInputBlocked refuses
    // items.
    pauseResumeCountdown = !resumeCountdown && !holdForTarget;
    pauseResumeTime = kResumeTime;
    // Cleared on each resume so that the countdown begins afresh, even if the last one was cut
    // short by another pause.
    pauseResumeStarted = pauseResumeBeep1 = pauseResumeBeep2 = false;
    if (PlayerCharacter* character = GetPlayer())
        character->ResumeAnimations();
    // Both input controllers ignore swipes for their grace frames.
    if (Game::IsLive(TouchTiltInput::Instance))
        TouchTiltInput::Instance->GraceFrames();
    if (Game::IsLive(KeyMouseInput::Instance))
        KeyMouseInput::Instance->GraceFrames();
}

void RunController::SaveIfDirty()
{
    // Many item uses between two calls end in a single write, and a call with nothing changed
    // costs no write at all.
    if (!profileDirty)
        return;
    profileDirty = false;
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    store->Save();
}

void RunController::ShowSpecialPanel()
{
    // Counts the request even when the scene has no panel to show.
    ++specialPanelRequests;
    if (!specialPanel)
        return;
    // The object is made active before it is opened, so that CallOpen runs on an active screen.
    specialPanel->get_gameObject()->set_active(true);
    static covane::Class* screenClass = covane::ClassFromFullName(ScreenBase::kScriptTypeName);
    // The panel need not be a screen; the type test keeps the cast from being made on some other
    // behaviour.
    if (covane::ObjectIsInstanceOf(specialPanel.Get(), screenClass))
        static_cast<ScreenBase*>(specialPanel.Get())->CallOpen();
    if (hud)
        hud->set_enabled(false);
}

void RunController::CheckSpecialPanel(bool show)
{
#ifndef NDEBUG
    Game::LogDebug(kSpecialPanelLog);
#endif
    if (show)
    {
        MiniGameController* game = MiniGameController::Instance;
        // The mini game is out of the way if it does not exist, or if its object is inactive and
        // it reports itself idle. An inactive object alone is not enough.
        const bool gameFree = !Game::IsLive(game) || (!game->get_gameObject()->get_active() && game->IsIdle());
        if (running && !runOver && gameFree)
            ShowSpecialPanel();
    }
    // An open coin offer is rebuilt whether or not the panel was asked for, so calling with false
    // only refreshes that screen.
    if (Game::IsLive(CoinOfferScreen::Instance) && CoinOfferScreen::Instance->get_gameObject()->get_active())
        CoinOfferScreen::Instance->Rebuild();
}

void RunController::AdvanceTheme()
{
    if (!themeChangeAllowed)
        return;
    // A reference to the generator's static, so the assignments below change the theme for the
    // sections built next.
    int32_t& theme = SectionGenerator::currentTheme;
    const int32_t draw = KemraEngine::Random::Range(0, 2);
    // The themes form two closed groups, 1 to 3 and 4 to 6, and no step leads from one to the
    // other. Theme 3 leads only to 1 and theme 4 only to 5; the rest take one of two by the draw.
    // Theme 2 may draw itself and stay, and a theme outside both groups is kept.
    switch (theme)
    {
    case 1:
    case 2:
        theme = draw == 0 ? 2 : 3;
        break;
    case 3:
        theme = 1;
        break;
    case 4:
        theme = 5;
        break;
    case 5:
        theme = draw == 0 ? 4 : 6;
        break;
    case 6:
        theme = draw == 0 ? 5 : 4;
        break;
    default:
        break;
    }
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->SetThemeOne(theme == 1);
}

bool RunController::IsDownReason1To3()
{
    PlayerCharacter* character = GetPlayer();
    return character != nullptr && character->isDown && character->downReason >= 1 && character->downReason <= 3;
}

void RunController::CollectAllCoins()
{
    covane::Array* coins = KemraEngine::Object::FindObjectsOfType<CoinEntity>();
    for (size_t i = 0; coins != nullptr && i < covane::ArrayLength(coins); ++i)
    {
        auto* coin = static_cast<CoinEntity*>(covane::ArrayGetObject(coins, i));
        // Inactive coins are left out, so only those live in the world at this moment are asked.
        if (Game::IsLive(coin) && coin->get_gameObject()->get_active())
            coin->CreditIfCollected();
    }
}

void RunController::OfferRatePrompt()
{
    if (!ratePromptObject)
        return;
    RatePrompt* prompt = ratePromptObject->GetComponent<RatePrompt>();
    // The prompt itself decides whether it is due. Without the object or the component nothing is
    // offered, whereas ShowRatePrompt treats either as an error.
    if (prompt != nullptr && prompt->ShouldShow())
        ShowRatePrompt();
}

void RunController::ShowRatePrompt()
{
    RatePrompt* prompt = ratePromptObject ? ratePromptObject->GetComponent<RatePrompt>() : nullptr;
    if (prompt == nullptr)
        Game::RaiseNullReference();
    prompt->Show(Localized(kRateKeys[0]), Localized(kRateKeys[1]), Localized(kRateKeys[2]), Localized(kRateKeys[3]),
        Localized(kRateKeys[4]));
}

void RunController::OnMessageA()
{
    std::string text = kDeviceMessage;
    text += covane::StringToUTF8(KemraEngine::SystemInfo::get_deviceModel());
    MessagePopup::Show(covane::StringNew(text.c_str()));
    covane::String* key = covane::StringNew(kMessageCounterKey);
    // Read up front, and 0 when it was never stored, so that a new profile falls under the limit.
    const int32_t counter = KemraEngine::PlayerPrefs::GetInt(key, 0);
    bool finishedResults = false;
    // The run's results may have been waiting for the service. If so they are finished here and
    // OnMessageB is left for the popup's button; if not, OnMessageB runs straight away.
    if (serviceSyncPending)
    {
        FinishRunStats(true, false);
        serviceSyncPending = false;
        finishedResults = true;
    }
    else
    {
        OnMessageB();
    }
    if (counter <= kMessageCounterLimit)
    {
        // The button continues with what has not run yet: OnMessageB after finished results,
        // otherwise OnMessageClosed, since OnMessageB was already called above.
        if (Game::IsLive(UiHelper::Instance))
            UiHelper::Instance->ShowMessage(Localized(kMessageTitleKey),
                ConfigTable::GetText(covane::StringNew(kMessageTextKey)), covane::StringNew(kMessageButtonKey),
                ScreenAction::New(this, finishedResults ? "OnMessageB" : "OnMessageClosed"));
        KemraEngine::PlayerPrefs::SetInt(key, kMessageCounterDone);
    }
    OfferRatePrompt();
}

void RunController::OnMessageB()
{
    // The popup's button leads back into this method. By then the flag is cleared, so the second
    // pass skips the popup and the results and goes on to the rating prompt.
    if (messagePending)
    {
        if (Game::IsLive(UiHelper::Instance))
            UiHelper::Instance->ShowMessage(Localized(kMessageTitleKey),
                ConfigTable::GetText(covane::StringNew(kMessageTextKey)), covane::StringNew(kMessageButtonKey),
                ScreenAction::New(this, "OnMessageB"));
        FinishRunStats(true, false);
        messagePending = false;
    }
    OfferRatePrompt();
    messageHandled = true;
}

void RunController::SnapshotStep()
{
    // A frame longer than 0.02 seconds outside the intro lowers the budget to 0.1, to spare a
    // device that is already slow. A 0.03 second frame gives 0.1, a 0.016 second one 0.25, and the
    // intro has 0.25 at any speed. It is set before the recording it applies to.
    RunSnapshot::timeBudget = FrameTime::Delta(true) > 0.02f && !intro ? 0.1f : 0.25f;
    RunSnapshot::RecordSections(rootSection.Get(), intro);
}

void RunController::SaveSnapshotStep()
{
    // The routine's sections must stand before the tree is written.
    if (tutorialRoutine != nullptr)
    {
        auto* routine = static_cast<covane::CoroutineEnumerator*>(tutorialRoutine);
        // Runs the routine to its end within this call, without honouring its waits, because the
        // application may get no further frames once it is paused.
        while (routine->MoveNext())
        {
        }
        tutorialRoutine = nullptr;
        RunSnapshot::EndOfRoutine();
    }
    // The flag is raised only when the save succeeded, so that OnApplicationPause deletes a
    // snapshot only if one was written.
    if (RunSnapshot::Save())
        snapshotWritten = true;
}

void RunController::OnApplicationPause(bool pausing)
{
    if (pausing)
    {
        SaveSnapshotStep();
        return;
    }
    // The run is still in memory on return, so the snapshot has no more use. It remains only if
    // the process ended while paused, which is the case it is for.
    if (snapshotWritten)
    {
        RunSnapshot::Delete();
        snapshotWritten = false;
    }
}

covane::CoroutineEnumerator* RunController::ResumeSnapshotRoutine()
{
    // Waits for the end of the frame before the sections are touched. The parameters are then
    // reset ahead of the load, so that the loaded values are not wiped; a failed load asks for the
    // HUD's return instead.
    co_yield Game::WaitEndOfFrame();
    SectionGenerator::ResetParameters();
    if (!RunSnapshot::Load())
        pendingHudReturn = true;
}
