/*
 * The tests check how a run changes between its normal and its alternative mode, by three routes:
 * stepwise over fifteen section changes, through a HUD fade, or at once. Each route ends with the
 * mode flag toggled, and the tests then look at the rebuilt section tree, the player's velocity,
 * the countdown and the stored hints. A second group follows the textures: a table gives one
 * texture per kind and mode, and the controller sets them on the material copies the swapper
 * holds. The swapper and the stored preferences outlive a test, so the fixture clears them.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/EnvironmentTextureTable.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/Screens/HudScreen.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
covane::String* Text(const char* text) { return covane::StringNew(text); }
}

// A run past its intro, in the normal mode.
class ModeSwitchTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        // Cleared before the run starts, so that a hint marker stored by an earlier test cannot
        // influence this one.
        PlayerPrefsDeleteAll();
        m_Run->StartRun();
        RunFrames(1);
        m_Run->ClearIntro();
        m_Run->tutorial = false;
    }
    void TearDown() override
    {
        // Several tests set this static; left alone, it would carry their swapper over to the next
        // test.
        SharedMaterialSwapper::Instance = nullptr;
        PlayerPrefsDeleteAll();
        RunTest::TearDown();
    }

    // The native object is registered with the fixture's Own, while callers get the scripting
    // object that stands for it.
    KemraEngine::Material* NewMaterial()
    {
        ::Object* material = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        Own(*material);
        // A main texture slot, as a material of a textured shader has.
        static_cast<::Material*>(material)->GetSavedProperties().m_TexEnvs[FastPropertyName(
            FastPropertyName::IDFromName("_MainTex"))];
        return static_cast<KemraEngine::Material*>(ScriptingObjectFromNative(material));
    }
    // The pixels are never filled in, because the tests compare textures by identity and not by
    // content.
    KemraEngine::Texture* NewTexture()
    {
        Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, nullptr);
        Own(*texture);
        return static_cast<KemraEngine::Texture*>(ScriptingObjectFromNative(texture));
    }
    // A table on the controller with `count` textures per mode.
    void MakeTable(int32_t count)
    {
        // The index in the arrays is the material kind, so `count` 3 serves kinds 0 to 2. m_Normal
        // and m_Alt repeat the same order for the expectations. A second call in one test would
        // append to them and break that match.
        EnvironmentTextureTable* table = m_Run->get_gameObject()->AddComponent<EnvironmentTextureTable>();
        covane::Class* textureClass = covane::ClassFromFullName("KemraEngine.Texture");
        table->normalTextures = covane::ArrayNew(textureClass, count);
        table->altTextures = covane::ArrayNew(textureClass, count);
        for (int32_t i = 0; i < count; ++i)
        {
            m_Normal.push_back(NewTexture());
            m_Alt.push_back(NewTexture());
            covane::ArraySetObject(table->normalTextures, static_cast<size_t>(i), m_Normal.back());
            covane::ArraySetObject(table->altTextures, static_cast<size_t>(i), m_Alt.back());
        }
        m_Run->environmentTextures = table;
    }
    // The world's materials as the swapper keeps them, with records of the
    // given kinds and values (0.25, 0.5).
    std::vector<KemraEngine::Material*> MakeWorldMaterials(const std::vector<uint8_t>& kinds)
    {
        SharedMaterialSwapper* swapper = MakeWith<SharedMaterialSwapper>("Swapper");
        SharedMaterialSwapper::Instance = swapper;
        // Fills the copies directly instead of letting the swapper make them from sources, so the
        // returned materials are the very ones the controller changes.
        swapper->copies = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), kinds.size());
        // A record belongs to the copy at the same index. Records left from the set-up would shift
        // the pairs.
        covane::ListClear(m_Run->materialRecords);
        std::vector<KemraEngine::Material*> made;
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            made.push_back(NewMaterial());
            covane::ArraySetObject(swapper->copies, i, made.back());
            auto* record = static_cast<MaterialKindRecord*>(
                covane::NewObject(covane::ClassFromFullName(MaterialKindRecord::kScriptTypeName)));
            // These are the normal mode's values; the alternative mode writes 0 and 1 instead.
            record->valueA = 0.25f;
            record->valueB = 0.5f;
            record->kind = kinds[i];
            covane::ListAdd(m_Run->materialRecords, &record);
        }
        return made;
    }

    std::vector<KemraEngine::Texture*> m_Normal;
    std::vector<KemraEngine::Texture*> m_Alt;
};

TEST_F(ModeSwitchTest, AStagedSwitchTogglesTheModeOnlyAtTheFifteenthSectionChange)
{
    m_Run->modeSwitchStepping = true;
    m_Run->modeSwitchFrame = 0;
    // An arbitrary start value that is easy to recognise when the fifteenth step copies it into
    // the running countdown.
    m_Run->altCountdownStart = 35;
    for (int32_t change = 1; change <= 14; ++change)
    {
        // Lowered before each step, so the check shows what this step did: steps 6 to 12 raise it,
        // the others leave it down.
        m_Run->switchInProgress = false;
        m_Run->StepModeSwitch();
        EXPECT_FALSE(m_Run->altMode) << change;
        EXPECT_EQ(change >= 6 && change <= 12, m_Run->switchInProgress) << change;
        // The camera's path begins with the same step that first reports the switch as in
        // progress.
        if (change == 6)
        {
            EXPECT_TRUE(m_Camera->pathActive);
        }
    }
    const std::vector<int32_t> effects = Effects();
    // Counted over all fourteen steps, so the effect may come neither twice nor with a later step.
    EXPECT_EQ(1, std::count(effects.begin(), effects.end(), 23));
    m_Run->StepModeSwitch();
    EXPECT_TRUE(m_Run->altMode);
    EXPECT_FALSE(m_Run->modeSwitchStepping);
    EXPECT_EQ(35, m_Run->altCountdown);
    // Stepping has ended: a further section change changes nothing.
    m_Run->StepModeSwitch();
    EXPECT_TRUE(m_Run->altMode);
    // The counter stays at 15 although a sixteenth change was reported; had it gone on counting,
    // stepping would not really have ended.
    EXPECT_EQ(15, m_Run->modeSwitchFrame);
}

TEST_F(ModeSwitchTest, AStartedTransitionFadesTheHudUpOnceAndSwitchesTheWorldWhenTheFadeEnds)
{
    // Lowered first, so that the later check proves the transition itself raised it.
    m_Run->powerupTaken = false;
    // The clears are compared with this starting count, since the set-up may already have caused
    // some.
    const int32_t clears = m_Audio->musicSwitchClears;
    m_Run->StartTransition();
    EXPECT_TRUE(m_Run->transitionStarted);
    EXPECT_EQ(HudScreen::kTintStay, m_Hud->tintMode);
    EXPECT_FLOAT_EQ(1.0f, m_Hud->tintTarget);
    EXPECT_FLOAT_EQ(2.0f, m_Hud->tintSpeed);
    EXPECT_EQ(clears + 1, m_Audio->musicSwitchClears);
    EXPECT_TRUE(m_Run->powerupTaken);
    // A second request while the first runs changes nothing.
    m_Hud->tintSpeed = 0.5f;
    m_Run->StartTransition();
    EXPECT_FLOAT_EQ(0.5f, m_Hud->tintSpeed);
    EXPECT_EQ(clears + 1, m_Audio->musicSwitchClears);
    std::vector<int32_t> effects = Effects();
    EXPECT_EQ(1, std::count(effects.begin(), effects.end(), 23));
    // Puts the real fade speed back before frames run; 0.5 was only a mark that a repeated request
    // would have overwritten.
    m_Hud->tintSpeed = 2.0f;

    // The world switches once the fade is up, not before.
    int32_t frames = 0;
    // The limit of 200 frames turns a fade that never ends into a failed check instead of an
    // endless loop.
    while (!m_Run->altMode && frames < 200)
    {
        RunFrames(1);
        ++frames;
    }
    EXPECT_TRUE(m_Run->altMode);
    // More than one frame shows that the switch waited for the fade and did not come with the
    // first update.
    EXPECT_GT(frames, 1);
    EXPECT_FALSE(m_Run->transitionStarted);
    EXPECT_EQ(5, Root()->kind);
}

TEST_F(ModeSwitchTest, WithoutSteppingASectionChangeLeavesTheModeAlone)
{
    // Twenty changes are more than the fifteen a staged switch needs, so a counter running without
    // the stepping flag would toggle the mode here.
    for (int32_t change = 0; change < 20; ++change)
        m_Run->StepModeSwitch();
    EXPECT_FALSE(m_Run->altMode);
    EXPECT_EQ(0, m_Run->modeSwitchFrame);
}

TEST_F(ModeSwitchTest, SwitchingNowRebuildsTheWorldAndComesBackToTheSavedTheme)
{
    SectionGenerator* before = Root();
    ASSERT_NE(nullptr, before);
    // A recognisable theme, which must reappear on the new root and in savedTheme.
    before->theme = 3;
    // The pool may hand the released root's object out again: a new root
    // is told by its serial.
    const int32_t serialBefore = before->serial;
    // The length of (3, 0, 4) is 5. The switch keeps that speed but turns it along z, giving (0,
    // 0, 5).
    m_Player->velocity = KemraEngine::Vector3(3.0f, 0.0f, 4.0f);
    const int32_t switches = m_Player->GetModeSwitches();

    m_Run->SwitchModeNow();
    EXPECT_TRUE(m_Run->altMode);
    ASSERT_NE(nullptr, Root());
    EXPECT_NE(serialBefore, Root()->serial);
    EXPECT_EQ(5, Root()->kind);
    EXPECT_EQ(3, Root()->theme);
    EXPECT_EQ(3, m_Run->savedTheme);
    EXPECT_EQ(3, m_Run->heading);
    EXPECT_EQ(m_Run->altCountdownStart, m_Run->altCountdown);
    EXPECT_EQ(switches + 1, m_Player->GetModeSwitches());
    EXPECT_FLOAT_EQ(0.0f, m_Player->velocity.x);
    EXPECT_FLOAT_EQ(5.0f, m_Player->velocity.z);
    // The new root has its next section as soon as the call returns, with no frame in between.
    EXPECT_NE(nullptr, Root()->GetNeighbour(1));
    // The generator is whole again after the plain build.
    EXPECT_TRUE(SectionGenerator::coinsEnabled);
    EXPECT_TRUE(SectionGenerator::pickupsEnabled);
    EXPECT_TRUE(SectionGenerator::featuresEnabled);
    EXPECT_TRUE(SectionGenerator::turnsEnabled);

    // Changed on purpose, so that the 3 found after switching back can only have come from
    // savedTheme.
    SectionGenerator::currentTheme = 1;
    m_Run->SwitchModeNow();
    EXPECT_FALSE(m_Run->altMode);
    EXPECT_EQ(3, SectionGenerator::currentTheme);
    EXPECT_EQ(0, m_Run->savedTheme);
    // -1 stands for no countdown, as the normal mode has none running.
    EXPECT_EQ(-1, m_Run->altCountdown);
    // Only the change into the alternative mode is counted; the way back leaves the number alone.
    EXPECT_EQ(switches + 1, m_Player->GetModeSwitches());
}

TEST_F(ModeSwitchTest, TheAlternativeModesHintShowsOnceAndStoresItsMarker)
{
    m_Run->modeHintB = true;
    m_Run->SwitchModeNow();
    // One switch shows the hint, disarms it and stores its marker, so all three are checked
    // together.
    EXPECT_TRUE(m_Run->tutorialHintShown);
    EXPECT_FALSE(m_Run->modeHintB);
    EXPECT_EQ("done", covane::StringToUTF8(KemraEngine::PlayerPrefs::GetString(Text("TutorialModeB"), Text(""))));
    // Back in the normal mode the other hint waits for a charge.
    m_Run->tutorialHintShown = false;
    m_Run->modeHintA = true;
    m_Player->charges = 0;
    m_Run->SwitchModeNow();
    EXPECT_FALSE(m_Run->tutorialHintShown);
    // The hint stays armed, because without a charge it was put off and not used up.
    EXPECT_TRUE(m_Run->modeHintA);
}

TEST_F(ModeSwitchTest, EnvironmentTexturesFollowTheModeAndKindsBeyondTheListSetNone)
{
    // Three textures make 2 the highest valid kind; kind 9 below lies outside the table.
    MakeTable(3);
    std::vector<KemraEngine::Material*> materials = MakeWorldMaterials({1, 2, 9});
    covane::String* a = Text("_FogScale");
    covane::String* b = Text("_Cutoff");
    // The first material has the two values, the second has neither.
    materials[0]->SetFloat(a, 0.75f);
    materials[0]->SetFloat(b, 0.75f);
    KemraEngine::Texture* kept = NewTexture();
    materials[2]->set_mainTexture(kept);

    // Only the flag is set, without a switch, so the texture step is tested apart from the
    // rebuilding of the world.
    m_Run->altMode = true;
    m_Run->ApplyEnvironmentTextures();
    EXPECT_EQ(m_Alt[1], materials[0]->get_mainTexture());
    EXPECT_FLOAT_EQ(0.0f, materials[0]->GetFloat(a));
    EXPECT_FLOAT_EQ(1.0f, materials[0]->GetFloat(b));
    EXPECT_EQ(m_Alt[2], materials[1]->get_mainTexture());
    // Applying the mode must not add the properties to a material without them, although its
    // record carries values.
    EXPECT_FALSE(materials[1]->HasProperty(a));
    EXPECT_FALSE(materials[1]->HasProperty(b));
    // A kind past the end of the table leaves the material's texture as it was and does not clear
    // it.
    EXPECT_EQ(kept, materials[2]->get_mainTexture());

    m_Run->altMode = false;
    m_Run->ApplyEnvironmentTextures();
    EXPECT_EQ(m_Normal[1], materials[0]->get_mainTexture());
    EXPECT_FLOAT_EQ(0.25f, materials[0]->GetFloat(a));
    EXPECT_FLOAT_EQ(0.5f, materials[0]->GetFloat(b));
}
}

namespace gameplay
{
// The pieces a pool makes wear the swapper's copies, so what the switch sets
// on the copies shows on every piece: those made before it, those made after
// it, and both again when it switches back.
TEST_F(ModeSwitchTest, EveryPieceAPoolMakesShowsTheModesTextureBeforeAndAfterASwitch)
{
    MakeTable(3);
    KemraEngine::Material* source = NewMaterial();
    source->set_name(Text("World Ground"));
    KemraEngine::GameObject* holder = MakeObject("Swapper");
    // Inactive while the component is added, so that its awakening waits until the source list is
    // filled. Otherwise it would find no materials to copy.
    holder->set_active(false);
    SharedMaterialSwapper* swapper = holder->AddComponent<SharedMaterialSwapper>();
    swapper->sourceMaterials = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 1);
    covane::ArraySetObject(swapper->sourceMaterials, 0, source);
    holder->set_active(true);
    ASSERT_EQ(swapper, SharedMaterialSwapper::Instance);
    KemraEngine::Material* copy = swapper->GetCopy(source);
    ASSERT_NE(nullptr, copy);
    // The single record then pairs with the swapper's single copy; its kind 1 selects the second
    // texture of each list.
    covane::ListClear(m_Run->materialRecords);
    auto* record = static_cast<MaterialKindRecord*>(
        covane::NewObject(covane::ClassFromFullName(MaterialKindRecord::kScriptTypeName)));
    record->kind = 1;
    covane::ListAdd(m_Run->materialRecords, &record);

    KemraEngine::GameObject* prefab = MakeObject("Rock");
    KemraEngine::GameObject* part = MakeObject("Slab", prefab);
    part->AddComponent<KemraEngine::MeshRenderer>()->set_sharedMaterial(source);
    PrefabLoader* pool = PrefabLoader::ForPool(Text(SectionGenerator::kContentPoolName));
    // Searches inactive children too, and gives null if a renderer or material is absent, so that
    // a broken piece fails a comparison instead of crashing the test.
    const auto textureOf = [](KemraEngine::GameObject* piece) {
        auto* renderer = piece->GetComponentInChildren<KemraEngine::Renderer>(true);
        KemraEngine::Material* material = renderer != nullptr ? renderer->get_sharedMaterial() : nullptr;
        return material != nullptr ? material->get_mainTexture() : nullptr;
    };

    KemraEngine::GameObject* before = pool->TakeFromPool(prefab);
    ASSERT_NE(nullptr, before);
    // The pool puts the copy on the piece it makes, while the prefab's own renderer still holds
    // the source.
    EXPECT_EQ(copy, before->GetComponentInChildren<KemraEngine::Renderer>(true)->get_sharedMaterial());
    EXPECT_EQ(source, part->GetComponent<KemraEngine::Renderer>()->get_sharedMaterial()) << "the prefab keeps its own";
    m_Run->ApplyEnvironmentTextures();
    EXPECT_EQ(m_Normal[1], textureOf(before));

    m_Run->modeSwitchStepping = true;
    m_Run->modeSwitchFrame = 0;
    // Takes the stepwise route here and the immediate one on the way back, with no call to
    // ApplyEnvironmentTextures by hand, so both routes must set the textures themselves.
    for (int32_t change = 1; change <= 15; ++change)
        m_Run->StepModeSwitch();
    ASSERT_TRUE(m_Run->altMode);
    EXPECT_EQ(m_Alt[1], textureOf(before)) << "a piece made before the switch";
    KemraEngine::GameObject* after = pool->TakeFromPool(prefab);
    ASSERT_NE(nullptr, after);
    // The first piece was not given back, so the pool has to make another one, which has never
    // been through a switch.
    EXPECT_NE(before, after);
    // Nothing was applied after this piece was made: it shows the right texture because it wears
    // the same copy.
    EXPECT_EQ(m_Alt[1], textureOf(after)) << "a piece made after it";
    EXPECT_EQ(nullptr, source->get_mainTexture()) << "the source is left as it is";

    m_Run->SwitchModeNow();
    ASSERT_FALSE(m_Run->altMode);
    EXPECT_EQ(m_Normal[1], textureOf(before));
    EXPECT_EQ(m_Normal[1], textureOf(after));
}

TEST_F(ModeSwitchTest, AwakeKeepsTheSwappersCopiesOfTheTwoSharedMaterialsForTheLowestQuality)
{
    KemraEngine::Material* first = NewMaterial();
    first->set_name(Text("Rock Low"));
    KemraEngine::Material* second = NewMaterial();
    second->set_name(Text("Tree Low"));
    KemraEngine::GameObject* holder = MakeObject("Swapper");
    // Kept inactive until both sources are in the array, as the copies are made on activation.
    holder->set_active(false);
    SharedMaterialSwapper* swapper = holder->AddComponent<SharedMaterialSwapper>();
    swapper->sourceMaterials = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 2);
    covane::ArraySetObject(swapper->sourceMaterials, 0, first);
    covane::ArraySetObject(swapper->sourceMaterials, 1, second);
    holder->set_active(true);
    ASSERT_EQ(swapper, SharedMaterialSwapper::Instance);

    m_Run->sharedMaterialsA = first;
    m_Run->sharedMaterialsB = second;
    // Called again by hand, because the controller was already awake before its two source
    // materials were set.
    m_Run->Awake();
    ASSERT_NE(nullptr, m_Run->lowQualityMaterialA);
    EXPECT_EQ(swapper->GetCopy(first), m_Run->lowQualityMaterialA);
    EXPECT_EQ(swapper->GetCopy(second), m_Run->lowQualityMaterialB);
    EXPECT_NE(first, m_Run->lowQualityMaterialA) << "a copy, not the source";

    // A material the scene leaves empty, or no swapper at all, keeps no copy.
    m_Run->sharedMaterialsB = nullptr;
    // Repeating the call must also drop the copy kept from the first time, not merely skip the
    // empty field.
    m_Run->Awake();
    EXPECT_EQ(swapper->GetCopy(first), m_Run->lowQualityMaterialA);
    EXPECT_EQ(nullptr, m_Run->lowQualityMaterialB);
    SharedMaterialSwapper::Instance = nullptr;
    m_Run->Awake();
    EXPECT_EQ(nullptr, m_Run->lowQualityMaterialA);
}

TEST_F(ModeSwitchTest, TheTreesMaterialsTakeTheModesTextureByTheirNamesPattern)
{
    // Six textures, because the two name patterns lead to indexes 4 and 5, which a table of three
    // would not have.
    MakeTable(6);
    SectionGenerator* root = Root();
    ASSERT_NE(nullptr, root);
    // Two of the materials go on the following section, so the test fails if only the root is
    // visited.
    SectionGenerator* next = root->GetNeighbour(1);
    ASSERT_NE(nullptr, next);
    // Hangs a piece with one named material below a section. The name alone decides the texture;
    // no swapper or kind record is involved.
    const auto decorate = [this](SectionGenerator* section, const char* materialName) {
        KemraEngine::GameObject* piece = MakeObject("Piece", section->get_gameObject());
        auto* renderer = piece->AddComponent<KemraEngine::MeshRenderer>();
        KemraEngine::Material* material = NewMaterial();
        material->set_name(covane::StringNew(materialName));
        covane::Array* materials = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 1);
        covane::ArraySetObject(materials, 0, material);
        renderer->set_sharedMaterials(materials);
        return material;
    };
    KemraEngine::Material* decor = decorate(root, "World Decor");
    KemraEngine::Material* glow = decorate(next, "Glow Strip");
    KemraEngine::Material* other = decorate(next, "Plain");
    KemraEngine::Texture* kept = NewTexture();
    // A texture of its own shows that a name matching no pattern is left untouched.
    other->set_mainTexture(kept);
    // The mode comes in as the argument, 1 for the alternative and 0 for the normal textures,
    // while the run's own flag stays as it is.
    m_Run->ApplyTreeTextures(1);
    EXPECT_EQ(m_Alt[4], decor->get_mainTexture());
    EXPECT_EQ(m_Alt[5], glow->get_mainTexture());
    EXPECT_EQ(kept, other->get_mainTexture());
    m_Run->ApplyTreeTextures(0);
    EXPECT_EQ(m_Normal[4], decor->get_mainTexture());
}
}
