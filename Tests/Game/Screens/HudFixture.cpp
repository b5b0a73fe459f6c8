/*
 * Builds the scene that the HUD tests share: a sprite prefab, a run whose state is set while its
 * loop is off, and a HUD with labels, panels, layers and a tint widget. SetUp makes the objects
 * first, hands them to the HudScreen field by field, then runs one frame so that the HUD starts
 * fully wired. Tests drive the result through the member pointers, and BusySprites tells how much
 * of the pool is in use.
 */
#include "Tests/Game/Screens/HudFixture.h"

namespace screens
{
KemraEngine::GameObject* HudTest::MakeSpritePrefab(const char* name)
{
    KemraEngine::GameObject* prefab = MakeObject(name);
    // The pool takes sprites whose animator is off.
    Add<TransformAnimator>(prefab)->set_enabled(false);
    MakeWith<UISprite>("Image", prefab)->SetDepth(kSpriteDepth);
    prefab->set_active(false);
    return prefab;
}

void HudTest::SetUp()
{
    ScreensTest::SetUp();
    // The pooled entities' pool first: the run controller's awake would make one of its own.
    PrefabLoader::Create(covane::StringNew(PrefabLoader::kPooledEntityPool));
    KemraEngine::GameObject* spritePrefab = MakeSpritePrefab(HudScreen::kSpritePrefabName);
    // The run's state only: its loop stays off.
    m_Run = MakeWith<RunController>("Run");
    m_Run->set_enabled(false);
    m_Run->running = true;
    m_Player = MakeWith<PlayerCharacter>("Player");
    m_Run->player = m_Player;

    KemraEngine::GameObject* hud = MakeObject("Hud");
    Add<UIPanel>(hud);
    KemraEngine::GameObject* counters = MakeObject("Counters", hud);
    UILabel* score = MakeWith<UILabel>("Score", counters);
    UILabel* second = MakeWith<UILabel>("Second", counters);
    UILabel* coins = MakeWith<UILabel>("Coins", counters);
    m_Tint = MakeWith<UISprite>("Tint", hud);
    m_Normal = MakeObject("Normal", hud);
    m_NormalIcon = MakeWith<UISprite>("Icon", m_Normal);
    m_Alt = MakeObject("Alt", hud);
    m_Effects = MakeObject("Effects", hud);
    KemraEngine::GameObject* pool = MakeObject("Pool", hud);
    m_RunAnimation = MakeWith<AnimatedObjectController>("RunAnimation", hud);

    // The HUD is added once its children exist, and the fields below must be filled before the
    // single frame at the end, because that frame starts it.
    m_Hud = Add<HudScreen>(hud);
    m_Hud->scoreLabel = score;
    m_Hud->secondLabel = second;
    m_Hud->coinsLabel = coins;
    m_Hud->tintWidget = m_Tint;
    m_Hud->normalPanel = m_Normal;
    m_Hud->altPanel = m_Alt;
    m_Hud->effectLayer = TransformOf(m_Effects);
    m_Hud->spriteParent = TransformOf(pool);
    m_Hud->poolOwner = m_Hud;
    m_Hud->spritePrefab = spritePrefab;
    m_Hud->runAnimation = m_RunAnimation;
    RunFrames(1);
}

// An enabled animator counts as busy, so a sprite comes free as soon as its animator is switched
// off.
int32_t HudTest::BusySprites()
{
    int32_t busy = 0;
    for (int32_t i = 0; i < m_Hud->PoolCount(); ++i)
        busy += m_Hud->PoolSprite(i)->get_enabled() ? 1 : 0;
    return busy;
}
}
