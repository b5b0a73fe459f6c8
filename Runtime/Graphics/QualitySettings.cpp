/*
 * Keeps the list of quality levels valid and pushes the selected one out to textures, the LOD hook
 * and the screen. Loading runs the consistency pass first, then picks the index from the
 * preferences, then applies it without touching the display. A later selection stores the clamped
 * index and applies it the same way, comparing old and new level to decide on the display part.
 * The getters read the current level on each call and fall back to a default record when the index
 * matches no level.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// A copy of the installed hooks, so the caller's struct need not outlive the install call. Members
// may be null, hence the check before use.
QualitySettingsHooks s_Hooks = {};
// Index into the list from MakeBuiltinLevels, so it has to follow that list's order.
constexpr int kGoodLevel = 3;

// 1 and 3 are no valid counts of bones or cascades: 3 falls to 2.
int ClampCount(int value)
{
    // The range comes first, then the gap: 0 becomes 1, 7 becomes 4 and 3 becomes 2, which leaves
    // 1, 2 and 4 as results.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to the nearest of 0, 2, 4 and 8: 1 and negative values give 0, 3 gives 2, 6 gives 4
// and 16 gives 8.
int ClampAntiAliasing(int samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    return samples < 8 ? 4 : 8;
}

// Fields the caller does not set afterwards keep the member defaults of QualitySetting, so
// changing a default also changes the built-in levels that leave it out.
QualitySetting Level(const char* name)
{
    QualitySetting level;
    level.name = name;
    return level;
}

void SetAllFourBools(QualitySetting& level)
{
    level.softParticles = true;
    level.softVegetation = true;
    level.realtimeReflectionProbes = true;
    level.billboardsFaceCameraPosition = true;
}
} // namespace

void SetQualitySettingsHooks(const QualitySettingsHooks* hooks)
{
    // Null puts back a struct of null members, after which applying a level skips the LOD step.
    s_Hooks = hooks != nullptr ? *hooks : QualitySettingsHooks{};
}

// The cascade splits, the particle raycast budget and the two async upload values pass through as
// stored.
void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampCount(shadowCascades);
    shadowDistance = std::max(shadowDistance, 0.0f);
    shadowNearPlaneOffset = std::max(shadowNearPlaneOffset, 0.0f);
    blendWeights = ClampCount(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // The negated test also catches NaN, which fails every comparison and so becomes 0 here;
    // `lodBias <= 0.0f` would let it through.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

std::vector<QualitySetting> QualitySettings::MakeBuiltinLevels()
{
    std::vector<QualitySetting> levels;
    levels.push_back(Level("Fastest"));

    QualitySetting fast = Level("Fast");
    fast.shadowDistance = 20.0f;
    fast.blendWeights = 2;
    fast.textureQuality = 0;
    fast.lodBias = 0.4f;
    fast.particleRaycastBudget = 16;
    levels.push_back(fast);

    QualitySetting simple = Level("Simple");
    simple.pixelLightCount = 1;
    simple.shadows = 1;
    simple.shadowDistance = 20.0f;
    simple.blendWeights = 2;
    simple.textureQuality = 0;
    simple.anisotropicTextures = 1;
    simple.lodBias = 0.7f;
    simple.particleRaycastBudget = 64;
    levels.push_back(simple);

    QualitySetting good = Level("Good");
    good.pixelLightCount = 2;
    good.shadows = 2;
    good.shadowResolution = 1;
    good.shadowCascades = 2;
    good.shadowDistance = 40.0f;
    good.blendWeights = 2;
    good.textureQuality = 0;
    good.anisotropicTextures = 1;
    good.vSyncCount = 1;
    // Three of the four switches are set one by one because softParticles stays off at this level.
    good.softVegetation = true;
    good.realtimeReflectionProbes = true;
    good.billboardsFaceCameraPosition = true;
    good.lodBias = 1.0f;
    good.particleRaycastBudget = 256;
    levels.push_back(good);

    QualitySetting beautiful = Level("Beautiful");
    beautiful.pixelLightCount = 3;
    beautiful.shadows = 2;
    beautiful.shadowResolution = 2;
    beautiful.shadowCascades = 2;
    beautiful.shadowDistance = 70.0f;
    beautiful.blendWeights = 4;
    beautiful.textureQuality = 0;
    beautiful.anisotropicTextures = 2;
    beautiful.antiAliasing = 2;
    beautiful.vSyncCount = 1;
    SetAllFourBools(beautiful);
    beautiful.lodBias = 1.5f;
    beautiful.particleRaycastBudget = 1024;
    levels.push_back(beautiful);

    // Starts as a copy, so whatever is not overridden below, such as anti-aliasing 2 and
    // vSyncCount 1, follows later edits to "Beautiful".
    QualitySetting fantastic = beautiful;
    fantastic.name = "Fantastic";
    fantastic.pixelLightCount = 4;
    fantastic.shadowCascades = 4;
    fantastic.shadowDistance = 150.0f;
    fantastic.lodBias = 2.0f;
    fantastic.particleRaycastBudget = 4096;
    levels.push_back(fantastic);
    return levels;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = MakeBuiltinLevels();
    // The last index, 5, which relies on MakeBuiltinLevels returning exactly kBuiltinLevelCount
    // levels.
    m_CurrentQuality = kBuiltinLevelCount - 1;
    m_StrippedMaximumLODLevel = 0;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Filling the empty list first also keeps the upper bound of the index clamp below at 0 or
    // more; std::clamp is undefined when the upper bound is less than the lower.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeBuiltinLevels()[kGoodLevel]);
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Stored levels are outside data: a damaged texture limit would have
    // every upload skip millions of mip levels.
    CheckConsistency();
    // The loaded index, already clamped, is the default, so it stays in force when no preference
    // is stored.
    const int stored = PlayerPrefsGetInt(kPlayerPrefsKey, m_CurrentQuality);
    // The preference may come from a longer list: a stored 9 with six levels selects 5. The result
    // is not written back to the preferences.
    m_CurrentQuality = stored < 0 ? 0 : std::min(stored, std::max(GetLevelCount() - 1, 0));
    ApplySettings(-1, false);
}

EngineStringArray QualitySettings::GetNames() const
{
    EngineStringArray names;
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetLevelNames(const EngineStringArray& names)
{
    m_QualitySettings.clear();
    for (const EngineString& name : names)
        m_QualitySettings.push_back(Level(name.c_str()));
    // An empty list gives the bounds 0 and 0, so the index becomes 0 and GetCurrent returns null.
    // Nothing is applied or stored here.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, std::max(GetLevelCount() - 1, 0));
}

void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    const int count = GetLevelCount();
    if (count == 0)
        return;
    // Taken before the index changes, because ApplySettings needs the old level to compare with
    // the new one.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = std::clamp(index, 0, count - 1);
    PlayerPrefsSetInt(kPlayerPrefsKey, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int previousIndex, bool applyExpensiveChanges)
{
    const QualitySetting* level = GetCurrent();
    if (level == nullptr)
        return;
    Texture::SetGlobalAnisotropicMode(level->anisotropicTextures, false);
    Texture::SetMasterTextureLimit(level->textureQuality, true);
    if (s_Hooks.applyLOD != nullptr)
    {
        // While the world plays, the stripped level is a lower bound: a level asking for 0 with a
        // stripped value of 2 passes 2. Otherwise the level's own value goes through.
        const int maximum = IsWorldPlaying() ? std::max(level->maximumLODLevel, m_StrippedMaximumLODLevel)
                                             : level->maximumLODLevel;
        s_Hooks.applyLOD(level->lodBias, maximum);
    }
    if (!applyExpensiveChanges)
        return;
    // A previous index outside the list (-1: none) is a level that differs.
    const bool previousValid = previousIndex >= 0 && previousIndex < GetLevelCount();
    // The validity test stands first so that short-circuiting keeps a bad index away from the
    // list. Among the built-in levels, "Good" to "Beautiful" counts as a change (anti-aliasing 0
    // to 2), while "Beautiful" to "Fantastic" does not.
    const bool displayChanged = !previousValid ||
                                m_QualitySettings[previousIndex].antiAliasing != level->antiAliasing ||
                                m_QualitySettings[previousIndex].vSyncCount != level->vSyncCount;
    if (displayChanged)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReapplyResolution();
    }
}

const QualitySetting* QualitySettings::GetCurrent() const
{
    // SetLevels replaces the list without adjusting the index, so the range is checked on each
    // read.
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return nullptr;
    return &m_QualitySettings[m_CurrentQuality];
}

QualitySetting* QualitySettings::GetCurrentMutable()
{
    // Casting const away is sound because this method is itself non-const, so the level belongs to
    // a mutable object.
    return const_cast<QualitySetting*>(GetCurrent());
}

namespace
{
const QualitySetting& CurrentOrDefault(const QualitySetting* current)
{
    // Static, so the returned reference stays valid after the call.
    static const QualitySetting kDefaults;
    return current != nullptr ? *current : kDefaults;
}
} // namespace

int QualitySettings::GetVSyncCount() const
{
    return CurrentOrDefault(GetCurrent()).vSyncCount;
}

int QualitySettings::GetCurrentAntiAliasing() const
{
    return CurrentOrDefault(GetCurrent()).antiAliasing;
}

void QualitySettings::SetCurrentAntiAliasing(int samples)
{
    // Changes only the stored field; the display picks it up when something re-applies the
    // resolution. Without a current level the call does nothing.
    if (QualitySetting* level = GetCurrentMutable())
        level->antiAliasing = samples;
}

int QualitySettings::GetParticleRaycastBudget() const
{
    return CurrentOrDefault(GetCurrent()).particleRaycastBudget;
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    if (QualitySetting* level = GetCurrentMutable())
        level->particleRaycastBudget = budget;
}

int QualitySettings::GetBlendWeights() const
{
    return CurrentOrDefault(GetCurrent()).blendWeights;
}

bool QualitySettings::GetBillboardsFaceCameraPosition() const
{
    return CurrentOrDefault(GetCurrent()).billboardsFaceCameraPosition;
}

int QualitySettings::GetAsyncUploadTimeSlice() const
{
    return CurrentOrDefault(GetCurrent()).asyncUploadTimeSlice;
}

int QualitySettings::GetAsyncUploadBufferSize() const
{
    return CurrentOrDefault(GetCurrent()).asyncUploadBufferSize;
}

float QualitySettings::GetShadowDistance() const
{
    return CurrentOrDefault(GetCurrent()).shadowDistance;
}

void QualitySettings::SetShadowDistance(float distance)
{
    // The same lower bound as in QualitySetting::Clamp, applied at once because no consistency
    // pass follows a setter.
    if (QualitySetting* level = GetCurrentMutable())
        level->shadowDistance = std::max(distance, 0.0f);
}

QualitySettings* GetQualitySettingsIfLoaded()
{
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(kQualitySettings));
}

QualitySettings& GetQualitySettings()
{
    // Dereferences without a null test, so the manager must already exist; code that may run
    // earlier uses GetQualitySettingsIfLoaded.
    return *static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettings));
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)
