// The run controller's world mode switch: at once (the world rebuilt from a
// new root) or staged over fifteen section changes, and the textures each
// mode puts on the section tree.
#include <cmath>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/EnvironmentTextureTable.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Vector3;

namespace
{
// The fog presets of the switch: the third while it builds up, the fourth
// in the alternative mode, the second back in the normal mode.
constexpr int32_t kBuildUpFogPreset = 2;
// Presets are counted from zero, so the fourth is number 3 and fogPresets must hold at least four
// for every stage to have its fog.
constexpr int32_t kAltFogPreset = 3;
constexpr int32_t kNormalFogPreset = 1;
constexpr float kBuildUpFogSeconds = 2.0f;
constexpr float kModeFogSeconds = 1.0f;
// The staged switch by section changes counted.
constexpr int32_t kRiseStep = 6;
// The stages overlap: the camera rises from count 6, the switch counts as in progress from 6 to
// 12, the fade comes at 11, and the mode flips at 15. The fade must stay ahead of the flip, since
// it hides the change of textures.
constexpr int32_t kLastSwitchingStep = 12;
constexpr int32_t kFadeStep = 11;
constexpr int32_t kToggleStep = 15;
constexpr int32_t kFadeSound = 23;
constexpr float kFastRunSpeed = 150.0f;
// The new world of an immediate switch: a plain root, built deeper when a
// mode hint is still to be shown, so the hint has room.
constexpr int32_t kSwitchRootKind = 5;
// The depth is what BuildAhead is given for the first stretch: 15 with a hint still to come, 6
// without.
constexpr int32_t kHintBuildDepth = 15;
constexpr int32_t kPlainBuildDepth = 6;
constexpr int32_t kAltHint = 7;
constexpr int32_t kNormalHint = 8;
constexpr const char* kAnalyticsCategory = "Run";
constexpr const char* kAnalyticsModeAction = "ModeSwitch";
constexpr const char* kAnalyticsAltLabel = "Alternative";
constexpr const char* kAnalyticsNormalLabel = "Normal";
// The camera's rise: 60 up, 40 aside, 0.7 of four seconds of the run ahead.
constexpr float kRiseSeconds = 4.0f;
constexpr float kRiseHeight = 60.0f;
constexpr float kRiseAside = 40.0f;
constexpr float kRiseAhead = 0.7f;

// Material names of the section tree that carry the mode's textures, and
// the kind each one takes.
struct TexturePattern
{
    const char* word;
    int32_t kind;
};
// Searched from the top with the first match winning, so order matters: a material named
// "GroundEdge" takes kind 1 from "Edge" and not 2 from "Ground".
constexpr TexturePattern kTreeTexturePatterns[] = {
    {"Decor", 4},
    {"Edge", 1},
    {"Ground", 2},
    {"Prop", 4},
    {"Glow", 5},
};

covane::String* Text(const char* text) { return covane::StringNew(text); }

// For references the switch cannot do without: it stops with a null reference error rather than
// leave the world half switched unnoticed.
template<class T>
T* LiveOrRaise(const KemraEngine::Ref<T>& reference)
{
    if (!reference)
        Game::RaiseNullReference();
    return reference.Get();
}

// The word may stand anywhere in the name, so copies with a suffix added still match, but upper
// and lower case must agree. A name without any of the words gives -1 and its material is left
// alone.
int32_t KindOfMaterialName(const std::string& name)
{
    for (const TexturePattern& pattern : kTreeTexturePatterns)
        if (name.find(pattern.word) != std::string::npos)
            return pattern.kind;
    return -1;
}

// The vertical part is left out, so a jump or a fall does not make a run count as fast.
float HorizontalSpeed(Vector3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}

void RunController::StepModeSwitch()
{
    if (!modeSwitchStepping)
        return;
    // The old count marks the very first step, and the raised one is compared with the stages. One
    // call is one section change, so the pace follows the player's progress and not the clock.
    const int32_t n = modeSwitchFrame;
    const int32_t count = ++modeSwitchFrame;
    if (n == 0)
        ApplyFogPreset(kBuildUpFogPreset, false, kBuildUpFogSeconds);
    if (count == kRiseStep)
        BuildRiseCameraPath();
    // Raised anew at each of these counts, not just at the first.
    if (count >= kRiseStep && count <= kLastSwitchingStep)
        switchInProgress = true;
    if (count == kFadeStep)
    {
        PlayerCharacter* character = GetPlayer();
        const bool fast = character != nullptr && HorizontalSpeed(character->velocity) > kFastRunSpeed;
        LiveOrRaise(hud)->FadeTintIn(fast ? 2.5f : 1.0f);
        AudioController* sound = LiveOrRaise(audio);
        sound->FadeMusicOut(false);
        sound->PlayEffect(kFadeSound);
    }
    // The rest is the switch itself and runs once, at the fifteenth count.
    if (count != kToggleStep)
        return;
    modeSwitchStepping = false;
    // Flipped before the textures, the entities, the music and the fog, all of which choose by the
    // new value.
    altMode = !altMode;
    HudScreen* shown = LiveOrRaise(hud);
    shown->FadeTintOut(1.0f);
    shown->ShowRunPanels();
    transitionStarted = false;
    ApplyEnvironmentTextures();
    LiveOrRaise(runCamera)->Reset();
    AudioController* sound = LiveOrRaise(audio);
    SetWorldEntitiesVisible(!altMode);
    if (altMode)
        sound->PlayRunMusic();
    else
        sound->PlayMenuMusic();
    // The build-up fog may still be fading; this replaces its targets and measures new rates from
    // wherever it has got to.
    ApplyFogPreset(altMode ? kAltFogPreset : kNormalFogPreset, false, kModeFogSeconds);
    // In the normal mode -1 stands for no countdown.
    altCountdown = altMode ? altCountdownStart : -1;
    sound->FadeMusicIn(true);
}

void RunController::SwitchModeNow()
{
    // The theme to come back to is read from the root, and without a world there is nothing to
    // rebuild.
    if (!rootSection)
        return;
    // Drops a staged switch that is under way, which would otherwise flip the mode a second time
    // at its fifteenth count.
    modeSwitchStepping = false;
    altMode = !altMode;
    LiveOrRaise(hud)->ShowRunPanels();
    transitionStarted = false;
    ApplyEnvironmentTextures();
    PlayerCharacter* character = GetPlayer();
    AudioController* sound = LiveOrRaise(audio);
    if (altMode)
    {
        // Taken while the old root still stands, since the tree is destroyed further down. The
        // switch back restores it and clears the stored value.
        savedTheme = rootSection->theme;
        SectionGenerator::currentTheme = savedTheme;
        SetWorldEntitiesVisible(false);
        sound->PlayRunMusic();
        ApplyFogPreset(kAltFogPreset, false, kModeFogSeconds);
        altCountdown = altCountdownStart;
        // Only entering the alternative mode is counted, not the return from it.
        if (character != nullptr)
            character->SetModeSwitches(character->GetModeSwitches() + 1);
    }
    else
    {
        SectionGenerator::currentTheme = savedTheme;
        savedTheme = 0;
        SetWorldEntitiesVisible(true);
        sound->PlayMenuMusic();
        ApplyFogPreset(kNormalFogPreset, false, kModeFogSeconds);
        altCountdown = -1;
    }
    // The old tree has to go before the new root is placed, as the new world starts at the origin.
    DestroySectionTree();
    EndZoneRound();
    SetInZone(false);

    SectionGenerator* root = SectionGenerator::CreateSectionComponent(kSwitchRootKind, SectionGenerator::currentTheme);
    if (!Game::IsLive(root))
        Game::RaiseNullReference();
    static_cast<KemraEngine::Transform*>(root->get_transform())->set_position(Vector3(0.0f, 0.0f, 0.0f));
    // Stored before anything is built from it, so that code working from the root sees the new
    // world.
    rootSection = root;
    root->UpdateFootprint();
    // These flags are static and hold for every section built, so the first stretch comes out
    // plain and straight with nothing to collect. They must be turned on again right after
    // BuildAhead, or the rest of the run would stay empty.
    SectionGenerator::SetFeaturesEnabled(false);
    SectionGenerator::SetTurnsEnabled(false);
    SectionGenerator::coinsEnabled = false;
    SectionGenerator::pickupsEnabled = false;
    // The same side number goes to BuildAhead below, and ApplyTreeTextures uses the heading as the
    // side of the root it does not walk.
    heading = 3;
    const bool hintPending = altMode ? modeHintB : modeHintA;
    root->BuildAhead(hintPending ? kHintBuildDepth : kPlainBuildDepth, 3);
    SectionGenerator::pickupsEnabled = true;
    SectionGenerator::coinsEnabled = true;
    SectionGenerator::SetTurnsEnabled(true);
    SectionGenerator::SetFeaturesEnabled(true);

    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsModeAction),
        Text(altMode ? kAnalyticsAltLabel : kAnalyticsNormalLabel), Text(""));
    // The section record of the tree just destroyed is of no use any more.
    RunSnapshot::ClearSectionRecord();

    if (character != nullptr)
    {
        KemraEngine::Transform* placed = character->OwnTransform();
        placed->set_position(static_cast<KemraEngine::Transform*>(root->get_transform())->get_position());
        character->SetGroundHeight(root->GetThemeHeight());
        character->EndPowerup();
        character->PlayStumbleClip();
        placed->set_eulerAngles(Vector3(0.0f, 0.0f, 0.0f));
        const Vector3 v = character->velocity;
        // The full speed, vertical part included, is turned to point along z, matching the zero
        // rotation just set. A velocity of (30, 0, 40) becomes (0, 0, 50), so the player loses no
        // pace.
        character->velocity = Vector3(0.0f, 0.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    }
    LiveOrRaise(runCamera)->Reset();
    // Comes after the old record was cleared and the new world built, so that the snapshot holds
    // only the new sections.
    SnapshotStep();

    // Each hint shows once: its flag is cleared, and the stored key remembers it for later
    // sessions.
    if (altMode && modeHintB)
    {
        hintClock = 0.0f;
        ShowTutorialHint(kAltHint, false);
        modeHintB = false;
        KemraEngine::PlayerPrefs::SetString(Text(kTutorialKeys[2]), Text(kTutorialDone));
    }
    else if (!altMode && modeHintA && character != nullptr && character->charges >= 1)
    {
        // This hint also needs a charge to be of use. Without one the flag stays set, and a later
        // return to the normal mode tries again.
        hintClock = 0.0f;
        ShowTutorialHint(kNormalHint, false);
        modeHintA = false;
        KemraEngine::PlayerPrefs::SetString(Text(kTutorialKeys[1]), Text(kTutorialDone));
    }
    sound->FadeMusicIn(true);
    LiveOrRaise(hud)->FadeTintOut(0.5f);
}

void RunController::BuildRiseCameraPath()
{
    RunCamera* camera = LiveOrRaise(runCamera);
    camera->StopPath();
    const Vector3 now = camera->OwnTransform()->get_position();
    PlayerCharacter* character = GetPlayer();
    // Without a player the path has no part ahead, only the rise.
    Vector3 ahead(0.0f, 0.0f, 0.0f);
    if (character != nullptr)
        ahead = Vector3(character->velocity.x * character->speedFactor, 0.0f,
            character->velocity.z * character->speedFactor);
    // The direction of the run turned a quarter in the ground plane: running along +z gives (-1,
    // 0, 0), so the camera swings toward -x. Normalizing keeps the 40 aside the same at any speed.
    const Vector3 aside = Vector3::Normalize(Vector3(-ahead.z, 0.0f, ahead.x));
    // The end point lies 2.8 seconds of running ahead although the rise takes 4, so the player
    // gains on the camera. At 20 units a second along z the path ends 40 toward -x, 60 up and 56
    // ahead.
    const float reach = kRiseSeconds * kRiseAhead;
    camera->AddPathKeyAt(0.0f, now.x, now.y, now.z, false);
    camera->AddPathKeyAt(kRiseSeconds, now.x + kRiseAside * aside.x + reach * ahead.x, now.y + kRiseHeight,
        now.z + kRiseAside * aside.z + reach * ahead.z, false);
    camera->StartPath();
}

void RunController::ApplyTreeTextures(int32_t mode)
{
    if (!rootSection)
        return;
    EnvironmentTextureTable* table = environmentTextures.Get();
    // Every section stays reachable from the root during the walk, so the
    // stack may hold them unmanaged; it grows past its first ten.
    struct Visit
    {
        SectionGenerator* section;
        // The side that leads back to where the walk came from; it is not followed again.
        int32_t cameFrom;
    };
    std::vector<Visit> stack;
    stack.reserve(10);
    // The root has no section it was reached from, so the heading stands in for that side.
    stack.push_back({rootSection.Get(), heading});
    while (!stack.empty())
    {
        // Copied before the pop, because the pushes below may move the stack's storage.
        const Visit visit = stack.back();
        stack.pop_back();
        covane::Array* renderers = visit.section->GetComponentsInChildren<KemraEngine::Renderer>(true);
        for (size_t r = 0; r < covane::ArrayLength(renderers); ++r)
        {
            auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, r));
            covane::Array* materials = renderer->get_sharedMaterials();
            for (size_t m = 0; m < covane::ArrayLength(materials); ++m)
            {
                auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(materials, m));
                if (!Game::IsLive(material))
                    continue;
                // Shared materials come up once for each renderer that uses them; setting the same
                // texture again changes nothing.
                const int32_t kind = KindOfMaterialName(covane::StringToUTF8(material->get_name()));
                KemraEngine::Texture* texture = kind >= 0 && table != nullptr ? table->Get(mode, kind) : nullptr;
                if (texture != nullptr)
                    material->set_mainTexture(texture);
            }
        }
        // Skipping the side it came from is the only thing that stops the walk from turning back.
        // There is no list of visited sections, so the neighbours must form a tree: a loop of
        // sections would never end.
        for (int32_t side = 1; side <= 4; ++side)
        {
            SectionGenerator* next = side != visit.cameFrom ? visit.section->GetNeighbour(side) : nullptr;
            if (next != nullptr)
                stack.push_back({next, SectionGenerator::OppositeSide(side)});
        }
    }
}
