/*
 * Writes a log line for each notable event of a run, so that a run can be followed from the log
 * alone. Update compares the run, the player and the mini-game with copies kept from the frame
 * before, reports the differences, and stores the new values at its end. Before that, a tap can
 * start the run, with objectives already met or the tutorial switched off, and the starting values
 * are copied so that they do not count as changes. Report formats the common line, and the smaller
 * helpers decide when hints, prizes, scores and textures deserve one.
 */
#include "Game/Gameplay/RunCheckProbe.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/MiniGameTarget.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Services/GameCenterController.h"
#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

void RunCheckProbe::StartOnTap()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run) || run->running)
        return;
    // A mouse press or a first touch that began in this frame; a finger that is merely held does
    // not start a run.
    const bool tapped = KemraEngine::Input::GetMouseButtonDown(0) ||
                        (KemraEngine::Input::get_touchCount() > 0 &&
                            KemraEngine::Input::GetTouch(0).phase == KemraEngine::TouchPhase::Began);
    if (!tapped)
        return;
    MarkObjectivesMet();
    if (skipTutorial)
    {
        // Set before the run is started below, so that the start already finds the tutorial
        // switched off.
        run->tutorial = false;
        run->tutorialOverride = true;
        run->forcedTutorial = false;
    }
    // Where the game's menu is up, the tap is its Play button's: the menu
    // hides and starts the run.
    if (Game::IsLive(MainMenuScreen::Instance) && MainMenuScreen::Instance->get_gameObject()->get_active())
        MainMenuScreen::Instance->Play();
    else
        run->StartRun();
    // Taken after the start, because Update goes on to its comparisons in this same frame and
    // would otherwise report the starting heading, step or mode as a change.
    lastHeading = run->heading;
    lastTutorialStep = run->tutorialStep;
    lastTutorial = run->tutorial;
    lastAltMode = run->altMode;
    Report("start");
    ReportWorldTextures(*run);
}

void RunCheckProbe::MarkObjectivesMet()
{
    // An unset array counts as empty, and then the profile is neither changed nor saved.
    const size_t n = metObjectives != nullptr ? covane::ArrayLength(metObjectives) : 0;
    ProfileStore* store = ProfileStore::Instance;
    if (n == 0 || !Game::IsLive(store))
        return;
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    const auto* ids = reinterpret_cast<const int32_t*>(covane::ArrayElements(metObjectives));
    // 100 is the progress at which the store's normal objective mode counts an objective as
    // complete.
    for (size_t i = 0; i < n; ++i)
        store->SetObjectiveProgress(profileId, ids[i], 100.0f, true);
    // Saved before the run reads the objective level, as a profile that met
    // them in earlier runs would be.
    store->Save();
}

void RunCheckProbe::ReportGameServiceScores()
{
    GameCenterController* service = GameCenterController::instance;
    // HasInstance is tested first, so the service is not read when there is none.
    const bool applied = GameCenterController::HasInstance() && service->scoreState == GameCenterController::kScoresApplied;
    // Reports only the change into the applied state. If the state is left and reached again,
    // there is a second line.
    if (applied && !lastScoresApplied)
        Report("gameservice-scores");
    lastScoresApplied = applied;
}

namespace
{
// Seconds of the machine's clock since the first report: a sound recording
// runs on that clock, not on the fixed frame time.
double WallSeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

void RunCheckProbe::Report(const char* what)
{
    RunController* run = RunController::Instance;
    PlayerCharacter* player = Game::IsLive(run) ? run->GetPlayer() : nullptr;
    // The line is built around the player, so without one nothing is logged.
    if (player == nullptr)
        return;
    const KemraEngine::Vector3 at = player->OwnTransform()->get_position();
    const KemraEngine::Vector3 v = player->velocity;
    SectionGenerator* section = run->currentSection.Get();
    const std::string sectionName =
        Game::IsLive(section) ? covane::StringToUTF8(section->get_gameObject()->get_name()) : "none";
    char line[400];
    // A line too long for the buffer is cut off, not written past its end. Without a section the
    // name is "none" and the kind -1, and the down value is 0 while the player is up. The speed
    // leaves out the vertical part: a velocity of (3, 7, 4) is written as 5.00.
    std::snprintf(line, sizeof line,
        "run-check: frame %d %s position (%.2f, %.2f, %.2f) heading %d yaw %.1f section %s kind %d speed %.2f "
        "distance %.2f score %d coins %d down %d time %.4f wall %.4f",
        frame, what, at.x, at.y, at.z, run->heading, player->OwnTransform()->get_eulerAngles().y, sectionName.c_str(),
        Game::IsLive(section) ? section->kind : -1, std::sqrt(v.x * v.x + v.z * v.z), run->distance,
        player->GetRunScore(), player->GetCoinsCollected(), player->isDown ? player->downReason : 0,
        static_cast<double>(Game::GameTime::GetRealtimeSinceStartup()), WallSeconds());
    KemraEngine::Debug::Log(covane::StringNew(line));
}

void RunCheckProbe::ReportShownHint(RunController& run)
{
    // A hint counts as seen once it is fully faded in.
    if (!run.tutorial || !run.tutorialHintShown || run.GetHintColour() < 1.0f || shownHintStep == run.tutorialStep + 1)
        return;
    // Stored as step + 1 so that 0 can mean no hint yet; step 0 is kept as 1.
    shownHintStep = run.tutorialStep + 1;
    Report(("hint-" + std::to_string(run.tutorialStep)).c_str());
}

void RunCheckProbe::ReportAppliedPrizes()
{
    MiniGameController* game = MiniGameController::Instance;
    if (!Game::IsLive(game) || game->targets == nullptr)
        return;
    // Each target has one bit in reportedPrizes, so the loop stops at index 30 to stay clear of
    // the sign bit of a 32-bit int.
    for (int32_t i = 0; i < game->targets->_size && i < 31; ++i)
    {
        MiniGameTarget* target = *static_cast<MiniGameTarget**>(covane::ListElementAddress(game->targets, i));
        if (!Game::IsLive(target) || !target->applied || (reportedPrizes & (1 << i)) != 0)
            continue;
        // Marks the prize as written, since applied may stay set for many frames. Index 3, for
        // example, sets the value 8.
        reportedPrizes |= 1 << i;
        Report(("prize-" + std::to_string(target->PrizeKind()) + "-" +
                   std::to_string(static_cast<int32_t>(target->PrizeAmount())))
                   .c_str());
    }
}

void RunCheckProbe::ReportWorldTextures(const RunController& run)
{
    std::string line = "run-textures: frame " + std::to_string(frame) + " mode " + (run.altMode ? "1" : "0");
    SharedMaterialSwapper* swapper = SharedMaterialSwapper::Instance;
    covane::Array* materials = Game::IsLive(swapper) ? swapper->copies : nullptr;
    for (size_t i = 0; i < covane::ArrayLength(materials); ++i)
    {
        auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(materials, i));
        KemraEngine::Texture* texture = Game::IsLive(material) ? material->get_mainTexture() : nullptr;
        // A missing material or texture still gets a word, so the position of a name in the line
        // matches its index in the array.
        line += " " + (Game::IsLive(texture) ? covane::StringToUTF8(texture->get_name()) : std::string("none"));
    }
    KemraEngine::Debug::Log(covane::StringNew(line.c_str()));
}

void RunCheckProbe::Start()
{
    // The scene keeps the mini-game's object active so that it wakes; the
    // run counts it as busy while it is shown.
    if (Game::IsLive(MiniGameController::Instance))
        MiniGameController::Instance->get_gameObject()->set_active(false);
}

void RunCheckProbe::Update()
{
    ++frame;
    // Tests for one exact frame, so the keys are switched on once and a later change to them is
    // not overridden.
    if (enableKeys && frame == kKeysFrame && Game::IsLive(KeyMouseInput::Instance))
        KeyMouseInput::Instance->set_enabled(true);
    // Comes before the test for a running run, so scores that are applied outside a run are
    // reported too.
    ReportGameServiceScores();
    // Before the running test as well, so a run started by this tap is watched from its first
    // frame.
    StartOnTap();
    RunController* run = RunController::Instance;
    PlayerCharacter* player = Game::IsLive(run) ? run->GetPlayer() : nullptr;
    if (player == nullptr || !run->running)
        return;
    if (frame % kReportFrames == 0)
        Report("tick");
    // Losing the section is not reported, but it is remembered, so coming back to the same one
    // after a gap gives a new line.
    if (run->currentSection && run->currentSection.Get() != lastSection.Get())
        Report("section");
    lastSection = run->currentSection.Get();
    if (run->heading != lastHeading)
        Report("turn");
    // Reports the beginning only; the end of a stagger passes silently. The down, game-over,
    // finished and mini-game checks work in the same way.
    if (player->staggering && !lastStaggering)
        Report("stumble");
    if (player->isDown && !lastDown)
        Report("down");
    if (run->reviveCount != lastReviveCount)
        Report("revival");
    if (run->inZone != lastInZone)
        Report(run->inZone ? "zone-in" : "zone-out");
    // Greater than, not unequal: when the counter goes from 3 back to 0 nothing is written, and
    // the next hit, 0 to 1, is reported again.
    if (run->zoneHits > lastZoneHits)
        Report("target-hit");
    MiniGameController* game = MiniGameController::Instance;
    const int32_t targetGames = Game::IsLive(game) ? game->targetGamesStarted : 0;
    if (targetGames != lastTargetGames)
    {
        Report("target-game");
        // Cleared before ReportAppliedPrizes runs below, so the prizes of the new game can be
        // reported although the same indexes were used before.
        reportedPrizes = 0;
    }
    const bool miniGameShown = Game::IsLive(game) && game->get_gameObject()->get_active();
    if (miniGameShown && !lastMiniGameShown)
        Report("minigame");
    if (run->runOver && !lastRunOver)
        Report("game-over");
    if (run->finished && !lastFinished)
        Report("finished");
    // Compares for any difference, so a count that goes down gives this line as well.
    if (player->GetCoinsCollected() != lastCoins)
        Report("pickup");
    if (run->eventStartMark != lastEventStartMark)
        Report("token-near");
    if (player->GetEventTokens() != lastTokens)
        Report("token");
    ReportAppliedPrizes();
    ReportShownHint(*run);
    if (run->tutorial && run->tutorialStep != lastTutorialStep)
        Report(("step-" + std::to_string(run->tutorialStep)).c_str());
    if (lastTutorial && !run->tutorial)
        Report("tutorial-end");
    if (run->altMode != lastAltMode)
        ReportWorldTextures(*run);
    // The copies come after all comparisons. A new check needs its copy here too, or it would
    // report the same change in every frame. The section, the hint and the prizes keep their own
    // record where they are handled.
    lastAltMode = run->altMode;
    lastTutorialStep = run->tutorialStep;
    lastTutorial = run->tutorial;
    lastZoneHits = run->zoneHits;
    lastHeading = run->heading;
    lastStaggering = player->staggering;
    lastDown = player->isDown;
    lastReviveCount = run->reviveCount;
    lastInZone = run->inZone;
    lastTargetGames = targetGames;
    lastRunOver = run->runOver;
    lastFinished = run->finished;
    lastMiniGameShown = miniGameShown;
    lastCoins = player->GetCoinsCollected();
    lastTokens = player->GetEventTokens();
    lastEventStartMark = run->eventStartMark;
}

namespace
{
using namespace covane;

// The first three are settings stored with the object; the rest is the probe's memory of the last
// frame and is not serialized.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunCheckProbe, skipTutorial, kFieldPublic),
    COVANE_FIELD(RunCheckProbe, enableKeys, kFieldPublic),
    COVANE_FIELD_TYPED(RunCheckProbe, metObjectives, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(RunCheckProbe, frame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastHeading, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastStaggering, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastDown, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastReviveCount, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastInZone, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastTargetGames, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastRunOver, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastFinished, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastMiniGameShown, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastCoins, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastTokens, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastEventStartMark, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, reportedPrizes, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastSection, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, shownHintStep, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastTutorialStep, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastTutorial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastZoneHits, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastScoresApplied, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCheckProbe, lastAltMode, kFieldPrivate | kFieldNotSerialized),
};
// Only the two methods the engine calls are registered; the helpers are reached from them in C++.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(RunCheckProbe, Start, kMethodPrivate),
    COVANE_METHOD(RunCheckProbe, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(RunCheckProbeClass, With(Game::DeclareGameClass("RunCheckProbe", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunCheckProbe)), kFields, kMethods))
}
