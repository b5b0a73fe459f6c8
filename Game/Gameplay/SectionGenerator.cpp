#include "Game/Gameplay/SectionGenerator.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Quaternion;
using KemraEngine::Vector3;

namespace
{
constexpr const char* kStringArrayClass = "System.String";
constexpr const char* kIntClass = "System.Int32";
constexpr const char* kBoolClass = "System.Boolean";

// Content names: theme folders, the quality prefixes of themes 1 and 3.
constexpr const char* kHigh1 = "T1High/";
constexpr const char* kLow1 = "T1Low/";
constexpr const char* kHigh3 = "T3High/";
constexpr const char* kLow3 = "T3Low/";
constexpr const char* kTheme5Prefix = "T5/Normal";
constexpr const char* kVariantPrefix = "Variant";
constexpr const char* kVariantSeparator = "/";

constexpr const char* kEarlyNames[] = {"Early1", "Early2", "Early3", "Early4"};
constexpr const char* kNamesA[] = {"Normal1", "Normal2", "Normal3", "Normal4", "Normal5"};
constexpr const char* kNamesTheme5[] = {"1", "2", "3", "4", "5"};

bool Chance50() { return KemraEngine::Random::Range(0, 2) == 0; }

bool LowQuality() { return KemraEngine::QualitySettings::GetQualityLevel() == 0; }

covane::Array* NewStrings(const char* const* names, int32_t count)
{
    static covane::Class* klass = covane::ClassFromFullName(kStringArrayClass);
    covane::Array* made = covane::ArrayNew(klass, count);
    for (int32_t i = 0; i < count; ++i)
        covane::ArraySetObject(made, i, covane::StringNew(names[i]));
    return made;
}

int32_t& IntAt(covane::Array* array, int32_t index)
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(array))[index];
}

// A name from the list, never the index drawn last from any list.
std::string DrawName(covane::Array* names)
{
    const int32_t count = static_cast<int32_t>(covane::ArrayLength(names));
    if (count == 0)
        return std::string();
    int32_t index = 0;
    const int32_t last = SectionGenerator::lastNameIndex;
    if (count > 1 && last >= 0 && last < count)
    {
        index = KemraEngine::Random::Range(0, count - 1);
        if (index >= last)
            ++index;
    }
    else if (count > 1)
        index = KemraEngine::Random::Range(0, count);
    SectionGenerator::lastNameIndex = index;
    return covane::StringToUTF8(static_cast<covane::String*>(covane::ArrayGetObject(names, index)));
}

// The horizontal plane's x and z as a rectangle's x and y.
bool RectContains(const KemraEngine::Rect& rect, float x, float z)
{
    return rect.Contains(KemraEngine::Vector2(x, z));
}

RunController* Run()
{
    return RunController::Instance;
}

bool PlainWorld()
{
    RunController* run = Run();
    return Game::IsLive(run) && run->plainWorld;
}

bool AltMode()
{
    RunController* run = Run();
    return Game::IsLive(run) && run->altMode;
}

bool ZoneActive()
{
    RunController* run = Run();
    return Game::IsLive(run) && run->zoneActive;
}


int32_t SideTable(const int32_t (&table)[5], int32_t side)
{
    return side >= 1 && side <= 4 ? table[side] : 0;
}

constexpr int32_t kT1[5] = {0, 39, 37, 40, 38};
constexpr int32_t kT2[5] = {0, 43, 41, 44, 42};
constexpr int32_t kT3[5] = {0, 40, 38, 39, 37};

bool ThemePair(int32_t from, int32_t to, int32_t a, int32_t b)
{
    return from == a && to == b;
}

void EnsureStatics()
{
    if (SectionGenerator::earlyNormalNames == nullptr)
        SectionGenerator::ResetParameters();
}
}

// ---- content names ----

const char* const SectionGenerator::kContentNames[] = {
    "Plain",
    "T1/Start", "T1/Start46", "T1/Start47", "T1/TransV", "T1/TransW",
    "T1High/Early1", "T1High/Early2", "T1High/Early3", "T1High/Early4",
    "T1High/Normal1", "T1High/Normal2", "T1High/Normal3", "T1High/Normal4", "T1High/Normal5",
    "T1Low/Normal1", "T1Low/Normal2", "T1Low/Normal3", "T1Low/Normal4", "T1Low/Normal5",
    "T1High/Corner", "T1High/JunctionA", "T1High/JunctionB", "T1High/PairStart", "T1High/PairA", "T1High/PairB",
    "T1High/RunSingleA", "T1High/RunSingleB", "T1High/RunMidA", "T1High/RunStartA", "T1High/RunEndA",
    "T1High/RunMidB", "T1High/RunStartB", "T1High/RunEndB", "T1High/Single", "T1High/TransT", "T1High/TransU",
    "T1High/Special",
    "T1Low/Corner", "T1Low/JunctionA", "T1Low/JunctionB", "T1Low/PairStart", "T1Low/PairA", "T1Low/PairB",
    "T1Low/RunSingleA", "T1Low/RunSingleB", "T1Low/RunMidA", "T1Low/RunStartA", "T1Low/RunEndA",
    "T1Low/RunMidB", "T1Low/RunStartB", "T1Low/RunEndB", "T1Low/Single", "T1Low/TransT", "T1Low/TransU",
    "T1Low/Special",
    "T2/Normal", "T2/Corner", "T2/JunctionA", "T2/JunctionB", "T2/PairA", "T2/PairB", "Shared/TransX", "Shared/TransY",
    "T3/Normal", "T3/Corner", "T3/JunctionA", "T3/JunctionB", "T3/Pair15", "T3/Pair16", "T3/Pair17", "T3/Pair18",
    "T3/Pair19", "T3/Pair20", "T3/SingleA", "T3/SingleB", "T3High/TransT", "T3High/TransU", "T3Low/TransT",
    "T3Low/TransU",
    "T4/Normal", "T4/Corner", "T4/JunctionA", "T4/JunctionB", "T4/Pair15", "T4/Pair16", "T4/Pair17", "T4/Pair18",
    "T4/Pair19", "T4/Pair20", "T4/Single",
    "T5/Normal1", "T5/Normal2", "T5/Normal3", "T5/Normal4", "T5/Normal5", "T5/Plain", "T5/Corner", "T5/JunctionA",
    "T5/JunctionB", "T5/PairStart", "T5/PairA", "T5/PairB", "T5/RunSingleA", "T5/RunSingleB", "T5/RunSingleC",
    "T5/RunMidA", "T5/RunStartA", "T5/RunEndA", "T5/RunMidB", "T5/RunStartB", "T5/RunEndB", "T5/Single",
    "T5/TransT", "T5/TransU", "T5/Start",
    "T6/Normal", "T6/Corner", "T6/JunctionA", "T6/JunctionB", "T6/PairA", "T6/PairB",
    "Variant/T1HighWide", "Variant/T1HighSideA", "Variant/T1HighSideB",
    "Variant/T1HighDipA", "Variant/T1HighDipB",
    "Variant/T1LowWide", "Variant/T1LowSideA", "Variant/T1LowSideB", "Variant/T1LowDipA", "Variant/T1LowDipB",
    "Variant/T2Wide", "Variant/T2WideLit", "Variant/T2SideA", "Variant/T2SideB", "Variant/T2DipA", "Variant/T2DipB",
    "Variant/T6Wide", "Variant/T6SideA", "Variant/T6SideB", "Variant/T6DipA", "Variant/T6DipB",
    "Variant/AnyWide", "Variant/AnySideA", "Variant/AnySideB", "Variant/AnyDipA", "Variant/AnyDipB",
};
const int32_t SectionGenerator::kContentNameCount =
    static_cast<int32_t>(sizeof(SectionGenerator::kContentNames) / sizeof(SectionGenerator::kContentNames[0]));

covane::String* SectionGenerator::GetContentName(int32_t kind, int32_t theme)
{
    EnsureStatics();
    std::string name;
    auto k = [kind](std::initializer_list<int32_t> kinds) {
        for (int32_t each : kinds)
            if (each == kind)
                return true;
        return false;
    };
    if (theme == 1)
    {
        const std::string q = LowQuality() ? kLow1 : kHigh1;
        if (k({1, 2}))
            name = "T1/Start";
        else if (k({5, 6}))
        {
            if (sectionSerial < 13)
                name = std::string(kHigh1) + DrawName(earlyNormalNames);
            else
                name = q + DrawName(ZoneActive() ? normalNamesB : normalNamesA);
        }
        else if (kind >= 7 && kind <= 10)
            name = q + "Corner";
        else if (k({11, 13}))
            name = q + "JunctionA";
        else if (k({12, 14}))
            name = q + "JunctionB";
        else if (k({15, 18}))
            name = q + "PairStart";
        else if (k({16, 19}))
            name = q + "PairA";
        else if (k({17, 20}))
            name = q + "PairB";
        else if (kind == 21)
            name = q + (Chance50() ? "RunSingleA" : "RunSingleB");
        else if (kind == 22)
            name = q + "RunSingleB";
        else if (k({23, 32}))
            name = q + "RunMidA";
        else if (k({24, 33}))
            name = q + "RunStartA";
        else if (k({25, 34}))
            name = q + "RunEndA";
        else if (k({26, 29}))
            name = q + "RunMidB";
        else if (k({27, 30}))
            name = q + "RunStartB";
        else if (k({28, 31}))
            name = q + "RunEndB";
        else if (k({35, 36}))
            name = q + "Single";
        else if (k({37, 39}))
            name = q + "TransT";
        else if (k({38, 40}))
            name = q + "TransU";
        else if (k({41, 43}))
            name = "T1/TransV";
        else if (k({42, 44}))
            name = "T1/TransW";
        else if (kind == 46)
            name = "T1/Start46";
        else if (kind == 47)
            name = "T1/Start47";
    }
    else if (theme == 2)
    {
        if (k({5, 6}))
            name = "T2/Normal";
        else if (kind >= 7 && kind <= 10)
            name = "T2/Corner";
        else if (k({11, 13}))
            name = "T2/JunctionA";
        else if (k({12, 14}))
            name = "T2/JunctionB";
        else if (k({16, 19}))
            name = "T2/PairA";
        else if (k({17, 20}))
            name = "T2/PairB";
        else if (k({37, 39}))
            name = "T1/TransW";
        else if (k({38, 40}))
            name = "T1/TransV";
        else if (k({41, 43}))
            name = "Shared/TransY";
        else if (k({42, 44}))
            name = "Shared/TransX";
    }
    else if (theme == 3)
    {
        const std::string q = LowQuality() ? kLow3 : kHigh3;
        if (k({5, 6}))
            name = "T3/Normal";
        else if (kind >= 7 && kind <= 10)
            name = "T3/Corner";
        else if (k({11, 13}))
            name = "T3/JunctionA";
        else if (k({12, 14}))
            name = "T3/JunctionB";
        else if (kind >= 15 && kind <= 20)
            name = "T3/Pair" + std::to_string(kind);
        else if (k({35, 36}))
            name = Chance50() ? "T3/SingleA" : "T3/SingleB";
        else if (k({37, 39}))
            name = q + "TransU";
        else if (k({38, 40}))
            name = q + "TransT";
        else if (k({41, 43}))
            name = "Shared/TransX";
        else if (k({42, 44}))
            name = "Shared/TransY";
    }
    else if (theme == 4)
    {
        if (k({5, 6}))
            name = "T4/Normal";
        else if (kind >= 7 && kind <= 10)
            name = "T4/Corner";
        else if (k({11, 13}))
            name = "T4/JunctionA";
        else if (k({12, 14}))
            name = "T4/JunctionB";
        else if (kind >= 15 && kind <= 20)
            name = "T4/Pair" + std::to_string(kind);
        else if (k({35, 36}))
            name = "T4/Single";
    }
    else if (theme == 5)
    {
        if (k({5, 6}))
        {
            if (KemraEngine::Random::Range(0, 20) != 0)
                name = std::string(kTheme5Prefix) + DrawName(normalNamesTheme5);
            else
                name = "T5/Plain";
        }
        else if (kind >= 7 && kind <= 10)
            name = "T5/Corner";
        else if (k({11, 13}))
            name = "T5/JunctionA";
        else if (k({12, 14}))
            name = "T5/JunctionB";
        else if (k({15, 18}))
            name = "T5/PairStart";
        else if (k({16, 19}))
            name = "T5/PairA";
        else if (k({17, 20}))
            name = "T5/PairB";
        else if (kind == 21)
            name = Chance50() ? "T5/RunSingleA" : "T5/RunSingleC";
        else if (kind == 22)
            name = "T5/RunSingleB";
        else if (k({23, 32}))
            name = "T5/RunMidA";
        else if (k({24, 33}))
            name = "T5/RunStartA";
        else if (k({25, 34}))
            name = "T5/RunEndA";
        else if (k({26, 29}))
            name = "T5/RunMidB";
        else if (k({27, 30}))
            name = "T5/RunStartB";
        else if (k({28, 31}))
            name = "T5/RunEndB";
        else if (k({35, 36}))
            name = "T5/Single";
        else if (k({37, 39}))
            name = "T5/TransT";
        else if (k({38, 40}))
            name = "T5/TransU";
        else if (kind == 47)
            name = "T5/Start";
    }
    else if (theme == 6)
    {
        if (k({5, 6}))
            name = "T6/Normal";
        else if (kind >= 7 && kind <= 10)
            name = "T6/Corner";
        else if (k({11, 13}))
            name = "T6/JunctionA";
        else if (k({12, 14}))
            name = "T6/JunctionB";
        else if (k({16, 19, 37, 39}))
            name = "T6/PairA";
        else if (k({17, 20, 38, 40}))
            name = "T6/PairB";
    }
    return covane::StringNew(name.c_str());
}

// ---- parameters ----

covane::Array* SectionGenerator::earlyNormalNames = nullptr;
covane::Array* SectionGenerator::normalNamesA = nullptr;
covane::Array* SectionGenerator::normalNamesB = nullptr;
covane::Array* SectionGenerator::normalNamesTheme5 = nullptr;
int32_t SectionGenerator::sectionSerial = 0;
bool SectionGenerator::guideVisible = false;
bool SectionGenerator::pickupsEnabled = false;
bool SectionGenerator::limitStraights = false;
bool SectionGenerator::featuresEnabled = true;
bool SectionGenerator::turnsEnabled = true;
bool SectionGenerator::allowPairedStart = false;
bool SectionGenerator::allowRunStart = false;
bool SectionGenerator::allowSingleFeature = false;
bool SectionGenerator::allowVariant3 = false;
bool SectionGenerator::allowVariant4 = false;
bool SectionGenerator::allowVariant5 = false;
bool SectionGenerator::featureAfterFeature = false;
bool SectionGenerator::allowJunctionAfterNormal = false;
bool SectionGenerator::coinsEnabled = false;
bool SectionGenerator::coinValueStep1 = false;
bool SectionGenerator::coinValueStep2 = false;
covane::Array* SectionGenerator::tutorialFlags = nullptr;
int32_t SectionGenerator::minPickupGap = 50;
float SectionGenerator::spawnChanceBonus = 0.0f;
float SectionGenerator::spawnChanceShield = 0.0f;
float SectionGenerator::spawnChanceMagnet = 0.0f;
float SectionGenerator::spawnChanceBoost = 0.0f;
float SectionGenerator::spawnChanceCharge = 0.0f;
int32_t SectionGenerator::maxStraight = 6;
int32_t SectionGenerator::maxFeatureStreak = 2;
int32_t SectionGenerator::featureGap = 6;
float SectionGenerator::featureChance = 0.0f;
int32_t SectionGenerator::coinGap = 6;
int32_t SectionGenerator::coinBlockLength = 5;
int32_t SectionGenerator::currentTheme = 1;
bool SectionGenerator::noVariants = false;
KemraEngine::Color SectionGenerator::guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
int32_t SectionGenerator::lastNameIndex = -1;
int32_t SectionGenerator::rendererCounter = 0;
KemraEngine::Rect SectionGenerator::probeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
KemraEngine::Rect SectionGenerator::featureProbeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
covane::Array* SectionGenerator::pickupCandidates = nullptr;

void SectionGenerator::ResetParameters()
{
    earlyNormalNames = NewStrings(kEarlyNames, 4);
    normalNamesA = NewStrings(kNamesA, 5);
    normalNamesB = NewStrings(kNamesA + 1, 4);
    normalNamesTheme5 = NewStrings(kNamesTheme5, 5);
    sectionSerial = 0;
    guideVisible = false;
    pickupsEnabled = false;
    limitStraights = false;
    featuresEnabled = true;
    turnsEnabled = true;
    allowPairedStart = false;
    allowRunStart = false;
    allowSingleFeature = false;
    allowVariant3 = false;
    allowVariant4 = false;
    allowVariant5 = false;
    featureAfterFeature = false;
    allowJunctionAfterNormal = false;
    coinsEnabled = false;
    coinValueStep1 = false;
    coinValueStep2 = false;
    tutorialFlags = covane::ArrayNew(covane::ClassFromFullName(kBoolClass), 4);
    minPickupGap = 50;
    spawnChanceBonus = spawnChanceShield = spawnChanceMagnet = spawnChanceBoost = spawnChanceCharge = 0.0f;
    maxStraight = 6;
    maxFeatureStreak = 2;
    featureGap = 6;
    featureChance = 0.0f;
    coinGap = 6;
    coinBlockLength = 5;
    currentTheme = 1;
    noVariants = false;
    guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    lastNameIndex = -1;
    rendererCounter = 0;
    probeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
    featureProbeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
    pickupCandidates = covane::ArrayNew(covane::ClassFromFullName(kIntClass), 6);
}

void SectionGenerator::Construct()
{
    candidates = covane::ArrayNew(covane::ClassFromFullName(kIntClass), kKindCount);
    EnsureStatics();
}

// ---- static ----

int32_t SectionGenerator::OppositeSide(int32_t side)
{
    switch (side)
    {
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2;
    default: return 0;
    }
}

float SectionGenerator::ThemeHeight(int32_t theme)
{
    switch (theme)
    {
    case 2: return 15.0f;
    case 3: return -15.0f;
    case 4: return -15.0f;
    case 6: return 15.0f;
    default: return 0.0f;
    }
}

int32_t SectionGenerator::HigherTheme(int32_t a, int32_t b)
{
    return ThemeHeight(a) > ThemeHeight(b) ? a : b;
}

SectionGenerator* SectionGenerator::CreateSectionComponent(int32_t kind, int32_t theme)
{
    PrefabCache* cache = PrefabCache::GetInstance();
    covane::String* poolName = covane::StringNew(kSectionPoolName);
    PrefabLoader* loader = cache->FindLoader(poolName);
    if (loader == nullptr)
        loader = cache->AddLoader(poolName);
    KemraEngine::GameObject* made = loader->Take(covane::StringNew(kSectionPrefabPath));
    if (!Game::IsLive(made))
        return nullptr;
    auto* section = made->GetComponent<SectionGenerator>();
    if (!Game::IsLive(section))
        return nullptr;
    section->pool = loader;
    section->poolName = poolName;
    section->prefabPath = covane::StringNew(kSectionPrefabPath);
    section->kind = kind;
    section->theme = theme;
    section->Configure();
    ++sectionSerial;
    section->serial = sectionSerial;
    char name[48];
    std::snprintf(name, sizeof(name), "%s%d", kObjectPrefix, static_cast<int>(sectionSerial));
    made->set_name(covane::StringNew(name));
    static_cast<KemraEngine::Transform*>(section->get_transform())->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    section->tutorialHold = false;
    return section;
}

KemraEngine::GameObject* SectionGenerator::CreateSection(int32_t kind, int32_t theme)
{
    SectionGenerator* section = CreateSectionComponent(kind, theme);
    return section != nullptr ? section->get_gameObject() : nullptr;
}

void SectionGenerator::CheckAllContent()
{
    for (int32_t kind = 0; kind < kKindCount; ++kind)
        for (int32_t theme = 0; theme <= 6; ++theme)
        {
            covane::String* name = GetContentName(kind, theme);
            if (covane::StringLength(name) == 0)
                continue;
            covane::String* path = WorldPiece::PathFor(name);
            if (!Game::IsLive(KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::GameObject>())))
            {
                std::string text = "SectionGenerator: no content " + covane::StringToUTF8(name);
                KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
            }
        }
}

void SectionGenerator::DumpParameters()
{
    char first[160];
    char second[200];
    std::snprintf(first, sizeof(first), "guides %s pickups %s variant4 %s pairedStart %s", guideVisible ? "on" : "off",
        pickupsEnabled ? "on" : "off", allowVariant4 ? "on" : "off", allowPairedStart ? "on" : "off");
    std::snprintf(second, sizeof(second), "chances bonus %g shield %g magnet %g boost %g charge %g",
        spawnChanceBonus, spawnChanceShield, spawnChanceMagnet, spawnChanceBoost, spawnChanceCharge);
    if (KemraEngine::Debug::get_isDebugBuild())
    {
        KemraEngine::Debug::Log(covane::StringNew(first));
        KemraEngine::Debug::Log(covane::StringNew(second));
    }
}

// ---- building ----

Vector3 SectionGenerator::Position()
{
    return static_cast<KemraEngine::Transform*>(get_transform())->get_position();
}

void SectionGenerator::Configure()
{
    if (kind == 0 || theme == 0)
        return;
    ReleaseContent();
    ReleaseChildren();
    contentName = PlainWorld() ? covane::StringNew(kPlainPieceName) : GetContentName(kind, theme);
    if (SectionData::IsFeature(kind))
    {
        hasFeature = true;
        announcePending = true;
        if (SectionData::IsPairedFeature(kind))
            featureType = 1;
        else if (SectionData::IsFeatureRun(kind))
            featureType = 2;
        else if (kind == 35 || kind == 36)
            featureType = 6;
        else if (SectionData::IsLevelChange(kind))
            featureType = 7;
    }
    if (SectionData::IsCornerOrJunction(kind))
        announcePending = true;
}

void SectionGenerator::SetKind(int32_t newKind, int32_t newTheme)
{
    kind = newKind;
    theme = newTheme;
    Configure();
}

void SectionGenerator::ApplyVariant(int32_t type)
{
    if (hasFeature || type == 0 || type == 1 || type == 2 || type == 6 || type == 7)
        return;
    if (AltMode() && (type == 4 || type == 5))
        return;
    if (kind != 5 && kind != 6)
        return;
    std::string part;
    if (theme == 6)
        part = "T6";
    else if (theme == 2)
        part = "T2";
    else if (theme == 1)
        part = LowQuality() ? "T1Low" : "T1High";
    else
        part = "Any";
    const std::string prefix = std::string(kVariantPrefix) + kVariantSeparator + part;
    std::string name;
    if (type == 5)
    {
        if (theme == 1 && Chance50())
        {
            name = std::string(LowQuality() ? kLow1 : kHigh1) + "Special";
            featureType = 5;
            contentName = covane::StringNew(name.c_str());
            hasFeature = true;
            announcePending = true;
            return;
        }
        name = prefix + "Wide";
        if (theme == 2 && Chance50())
            name += "Lit";
    }
    else if (type == 4)
    {
        const bool first = (kind == 5 && entrySide != 3) || (kind == 6 && entrySide == 4);
        name = prefix + (first ? "SideA" : "SideB");
    }
    else if (type == 3)
    {
        bool first = Chance50();
        if (kind == 6)
            first = !first;
        name = prefix + (first ? "DipA" : "DipB");
    }
    else
        return;
    contentName = covane::StringNew(name.c_str());
    featureType = type;
    hasFeature = true;
    announcePending = true;
}

SectionGenerator* SectionGenerator::SpawnNext(int32_t d)
{
    EnsureStatics();
    // 1-3.
    bool straightOk = true;
    if (limitStraights && turnsEnabled)
        straightOk = sinceTurn < maxStraight;
    const bool featureOk = featuresEnabled && !PlainWorld();
    bool newFeature = sinceTurn != 1 && featureOk && featureStreak < maxFeatureStreak;
    if (sinceFeature < featureGap)
    {
        const int32_t r = KemraEngine::Random::Range(0, 1000);
        if (!(static_cast<float>(r) < featureChance * 1000.0f))
            newFeature = false;
    }
    // 4.
    bool plainJunction = false;
    if (SectionData::IsCorner(kind))
        newFeature = false;
    else if (SectionData::IsJunction(kind))
    {
        plainJunction = !HasFeatureNeighbour();
        if (!plainJunction)
            newFeature = false;
    }
    // 5.
    bool turnDue;
    bool normalBefore;
    if (hasFeature)
    {
        turnDue = featureAfterFeature && !straightOk;
        normalBefore = false;
        if (featureType == 5 || featureType == 6)
            newFeature = false;
    }
    else
    {
        turnDue = !straightOk;
        normalBefore = true;
    }
    // 6: the theme of the new section, and a change of theme.
    int32_t u = currentTheme;
    bool themeChanged = false;
    const int32_t oldTheme = theme;
    if (theme != u)
    {
        if ((kind == 5 || kind == 6) && !hasFeature && sinceTurn >= 3 && sinceFeature >= 3)
        {
            themeChanged = true;
            if (ThemePair(theme, u, 5, 6))
            {
                SetKind(SideTable(kT1, d), 5);
                ReleaseContent();
            }
            else if (ThemePair(theme, u, 6, 5) || ThemePair(theme, u, 6, 4) || ThemePair(theme, u, 5, 4))
            {
                SetKind(SideTable(kT1, d), theme);
                ReleaseContent();
            }
            else if (ThemePair(theme, u, 2, 1) || ThemePair(theme, u, 1, 3) || ThemePair(theme, u, 3, 1))
            {
                SetKind(SideTable(kT1, d), theme);
                transitionHeight = std::fmax(ThemeHeight(theme), ThemeHeight(u));
            }
            else if (ThemePair(theme, u, 2, 3) || ThemePair(theme, u, 1, 2) || ThemePair(theme, u, 3, 2))
            {
                SetKind(SideTable(kT2, d), theme);
                transitionHeight = std::fmax(ThemeHeight(theme), ThemeHeight(u));
            }
        }
        else
            u = theme;
        turnDue = normalBefore = plainJunction = newFeature = false;
    }
    else if (featureType == 7 || (sinceTurn <= 2 && theme == 1))
        turnDue = normalBefore = plainJunction = newFeature = false;
    // 7.
    const bool quietJunction = plainJunction && !noVariants;
    const bool featureDraw = newFeature && !noVariants;
    // 8: the kind.
    int32_t k = 1;
    if (sectionSerial >= 3)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < kKindCount; ++i)
        {
            if (!CanPlaceNext(i, d, true))
                continue;
            if (!turnDue && SectionData::IsCornerOrJunction(i))
                continue;
            if (!allowJunctionAfterNormal && (((i == 11 || i == 12) && kind == 5) || ((i == 13 || i == 14) && kind == 6)))
                continue;
            if (featureDraw)
            {
                if (i == 35 || i == 36)
                {
                    if (!(allowSingleFeature && u != 2 && u != 6 && normalBefore && !noVariants && !quietJunction &&
                            KemraEngine::Random::Range(0, 2) != 0))
                        continue;
                }
                else if (i == 15 || i == 18)
                {
                    if (!(allowPairedStart && KemraEngine::Random::Range(0, 2) != 0))
                        continue;
                }
                else if (SectionData::IsFeatureRun(i))
                {
                    const bool start = allowRunStart && (u == 1 || u == 5) && !quietJunction && sinceTurn >= 2 &&
                                       KemraEngine::Random::Range(0, 2) != 0;
                    if (!start && !SectionData::SameRunGroup(i, kind))
                        continue;
                }
            }
            else if (SectionData::IsFeature(i) && !SectionData::SameRunGroup(i, kind))
                continue;
            if (AltMode() && (SectionData::IsFeatureRun(i) || i == 35 || i == 36))
                continue;
            if (SectionData::IsExcludedFromDraw(i))
                continue;
            IntAt(candidates, count++) = i;
        }
        if (count == 0)
        {
            if (KemraEngine::Debug::get_isDebugBuild())
            {
                for (int32_t i = 1; i < kKindCount; ++i)
                {
                    char line[96];
                    std::snprintf(line, sizeof(line), "SectionGenerator: kind %d then %d on side %d: %s",
                        static_cast<int>(kind), static_cast<int>(i), static_cast<int>(d),
                        CanPlaceNext(i, d, true) ? "placeable" : "not placeable");
                    KemraEngine::Debug::Log(covane::StringNew(line));
                }
                std::string text = "SectionGenerator: nothing can follow " + covane::StringToUTF8(get_gameObject()->get_name());
                KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
            }
            return nullptr;
        }
        k = IntAt(candidates, KemraEngine::Random::Range(0, count));
    }
    // 9: the feature type of the new section.
    int32_t R = 0;
    if (k == 15 || k == 18)
        R = 1;
    else if (SectionData::IsFeatureRun(k))
        R = 2;
    if (featureDraw && (k == 5 || k == 6) && !plainJunction && (allowVariant3 || allowVariant4 || allowVariant5))
    {
        if (KemraEngine::Random::Range(0, 2) == 0)
        {
            int32_t list[3];
            int32_t n = 0;
            if (allowVariant3 && (u == 1 || u == 5))
                list[n++] = 3;
            if (allowVariant4 && (u == 1 || u == 5))
                list[n++] = 4;
            if (u != 3 && u != 4 && normalBefore && !noVariants && allowVariant5)
                list[n++] = 5;
            if (n > 0)
                R = list[KemraEngine::Random::Range(0, n)];
        }
    }
    // 10: pairing.
    int32_t q = k;
    if (featureType == 1 && (kind == 15 || kind == 18))
    {
        const bool forced = u == 2 || u == 6;
        if (forced || k == kind)
        {
            if (kind == 15)
            {
                SetKind(d == 1 ? 16 : 17, u);
                q = d == 1 ? 17 : 16;
            }
            else
            {
                SetKind(d == 2 ? 19 : 20, u);
                q = d == 2 ? 20 : 19;
            }
        }
    }
    // 11.
    if (themeChanged &&
        (ThemePair(oldTheme, u, 6, 5) || ThemePair(oldTheme, u, 5, 6) || ThemePair(oldTheme, u, 4, 5)))
        q = SideTable(kT3, d);
    // 12.
    SectionGenerator* next = CreateSectionComponent(q, u);
    if (next == nullptr)
        return nullptr;
    AddDecoration(this, next, d);
    next->drawnKind = k;
    next->createdKind = q;
    if (R == 1 || R == 2)
        next->featureType = R;
    else
        next->ApplyVariant(R);
    // 13.
    if (!quietJunction)
    {
        PlaceCoins(next, d, this);
        PlacePickup(next, d, this);
    }
    // 14.
    next->InheritCounters(this);
    next->UpdateFootprint();
    next->UpdateRendererAlternation();
    return next;
}

bool SectionGenerator::CanPlaceNext(int32_t nextKind, int32_t side, bool checkKind)
{
    if (GetNeighbour(side) != nullptr)
        return false;
    if (!HasExit(side))
        return false;
    return !checkKind || CanFollow(nextKind, side);
}

bool SectionGenerator::HasExit(int32_t side)
{
    if (SectionData::RunsAlongZ(kind))
        return side == 1 || side == 3;
    if (SectionData::RunsAlongX(kind))
        return side == 2 || side == 4;
    if (SectionData::IsCornerOrJunction(kind))
        return SectionData::HasExit(kind, side);
    if (kind == 46)
    {
        // Rounding can give 360 for a yaw just under it: that is 0.
        const float yaw = static_cast<KemraEngine::Transform*>(get_transform())->get_eulerAngles().y;
        int32_t degrees = static_cast<int32_t>(std::lround(yaw)) % 360;
        if (degrees < 0)
            degrees += 360;
        if (degrees == 0 || degrees == 180)
            return side == 1 || side == 3;
        if (degrees == 90 || degrees == 270)
            return side == 2 || side == 4;
    }
    return false;
}

bool SectionGenerator::CanFollow(int32_t k, int32_t d)
{
    auto in = [](int32_t value, std::initializer_list<int32_t> set) {
        for (int32_t each : set)
            if (each == value)
                return true;
        return false;
    };
    const int32_t s = kind;
    switch (d)
    {
    case 1:
        if (s == 16) return in(k, {1, 5, 17});
        if (in(s, {21, 25, 28})) return in(k, {1, 5});
        if (in(s, {23, 24})) return in(k, {23, 25});
        if (in(s, {26, 27})) return in(k, {26, 28});
        return SectionData::OpensSouth(k);
    case 2:
        if (s == 19) return in(k, {2, 6, 20});
        if (in(s, {22, 31, 34})) return in(k, {2, 6});
        if (in(s, {29, 30})) return in(k, {29, 31});
        if (in(s, {32, 33})) return in(k, {32, 34});
        return SectionData::OpensWest(k);
    case 3:
        if (s == 17) return in(k, {1, 5, 16});
        if (in(s, {21, 24, 27})) return in(k, {1, 5});
        if (in(s, {23, 25})) return in(k, {23, 24});
        if (in(s, {26, 28})) return in(k, {26, 27});
        return SectionData::OpensNorth(k);
    case 4:
        if (s == 20) return in(k, {2, 6, 19});
        if (in(s, {22, 30, 33})) return in(k, {2, 6});
        if (in(s, {29, 31})) return in(k, {29, 30});
        if (in(s, {32, 34})) return in(k, {32, 33});
        return SectionData::OpensEast(k);
    default:
        return false;
    }
}

bool SectionGenerator::Attach(SectionGenerator* next, int32_t d)
{
    if (!Game::IsLive(next) || !CanPlaceNext(next->kind, d, false))
        return false;
    next->entrySide = OppositeSide(d);
    next->OrientToEntry();
    Vector3 at = Position();
    switch (d)
    {
    case 1: at.z += kSize; break;
    case 2: at.x += kSize; break;
    case 3: at.z -= kSize; break;
    case 4: at.x -= kSize; break;
    default: break;
    }
    static_cast<KemraEngine::Transform*>(next->get_transform())->set_position(at);
    SetNeighbour(d, next);
    next->SetNeighbour(OppositeSide(d), this);
    next->parent = this;
    next->UpdateFootprint();
    if (RunController* run = Run(); Game::IsLive(run))
        run->OnSectionAttached(next);
    if (IsCornerOrJunction() && next->hasFeature)
        next->announcePending = false;
    return true;
}

void SectionGenerator::OrientToEntry()
{
    auto* own = static_cast<KemraEngine::Transform*>(get_transform());
    Vector3 scale(1.0f, 1.0f, 1.0f);
    float yaw = 0.0f;
    switch (kind)
    {
    case 7: yaw = 0.0f; break;
    case 8:
        if (entrySide == 3)
        {
            yaw = 180.0f;
            scale.z = -1.0f;
        }
        else
            yaw = 270.0f;
        break;
    case 9:
        if (entrySide == 4)
        {
            yaw = 0.0f;
            scale.z = -1.0f;
        }
        else
            yaw = 90.0f;
        break;
    case 10:
        yaw = 90.0f;
        scale.z = -1.0f;
        break;
    case 11:
    case 12: yaw = 270.0f; break;
    default: yaw = (entrySide == 2 || entrySide == 4) ? 90.0f : 0.0f; break;
    }
    own->set_localScale(scale);
    own->set_localRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
}

void SectionGenerator::InheritCounters(SectionGenerator* p)
{
    if (!Game::IsLive(p))
        return;
    sinceTurn = IsCornerOrJunction() ? 0 : p->sinceTurn + 1;
    if (hasFeature)
    {
        sinceFeature = 0;
        if (HasFeatureNeighbour())
            featureStreak = p->featureStreak + 1;
        if (featureType == 5 || featureType == 6)
            sinceTurn = 0;
    }
    else
    {
        sinceFeature = p->sinceFeature + 1;
        featureStreak = 0;
    }
    if (hasCoins)
    {
        coinStreak = p->coinStreak + 1;
        sinceCoins = coinStreak < coinBlockLength ? p->sinceCoins : 0;
    }
    else
    {
        sinceCoins = p->sinceCoins + 1;
        coinStreak = 0;
    }
    if (hasPickup)
    {
        if (pickupKind != 8 && pickupKind != 10)
            sincePickup = 0;
        sinceTurn = 0;
        sinceFeature = 0;
    }
    else
        sincePickup = p->sincePickup + 1;
    if (SectionData::IsTransition(kind) || SectionData::IsTransition(p->kind))
    {
        sinceTurn = 0;
        sinceFeature = 0;
    }
}

SectionGenerator* SectionGenerator::BuildAhead(int32_t depth, int32_t fromSide)
{
    if (depth == 0)
        return this;
    int32_t open = 0;
    SectionGenerator* last = nullptr;
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == fromSide || !HasExit(side))
            continue;
        ++open;
        SectionGenerator* there = GetNeighbour(side);
        if (there != nullptr)
        {
            last = there->BuildAhead(depth - 1, OppositeSide(side));
            continue;
        }
        SectionGenerator* next = SpawnNext(side);
        if (next == nullptr)
        {
            last = nullptr;
            continue;
        }
        Attach(next, side);
        PrepareContent(fromSide);
        last = next->BuildAhead(depth - 1, OppositeSide(side));
    }
    return open == 1 ? last : nullptr;
}

void SectionGenerator::UpdateFootprint()
{
    const Vector3 at = Position();
    footprint = KemraEngine::Rect{at.x - 30.0f, at.z - 30.0f, 60.0f, 60.0f};
}

void SectionGenerator::PrepareContent(int32_t side)
{
    if (prepared)
        return;
    prepared = true;
    LoadContent();
    if (RunController* run = Run(); Game::IsLive(run))
        run->PlaceZoneTarget(this, OppositeSide(side));
}

void SectionGenerator::LoadContent()
{
    if (covane::StringLength(contentName) == 0)
        return;
    covane::String* pool = covane::StringNew(kContentPoolName);
    PrefabCache* cache = PrefabCache::GetInstance();
    if (cache->FindLoader(pool) == nullptr)
        cache->AddLoader(pool);
    KemraEngine::GameObject* piece = Load(contentName, pool);
    if (Game::IsLive(piece))
        markerHolder = piece->GetComponent<MarkerHolder>();
    UpdateRendererAlternation();
    if (!Game::IsLive(piece) && KemraEngine::Debug::get_isDebugBuild())
    {
        std::string text = "SectionGenerator: content " + covane::StringToUTF8(contentName) + " did not load";
        KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
    }
}

void SectionGenerator::UpdateRendererAlternation()
{
    alternatingRenderers = GetComponentsInChildren<KemraEngine::Renderer>(true);
    const int32_t levels = static_cast<int32_t>(covane::ArrayLength(KemraEngine::QualitySettings::get_names()));
    const int32_t level = KemraEngine::QualitySettings::GetQualityLevel();
    covane::String* word = covane::StringNew(kAlternatingWord);
    for (size_t i = 0; i < covane::ArrayLength(alternatingRenderers); ++i)
    {
        auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(alternatingRenderers, i));
        KemraEngine::Material* material = renderer->get_sharedMaterial();
        covane::String* name = Game::IsLive(material) ? covane::StringToLower(material->get_name()) : nullptr;
        if (name == nullptr || !covane::StringContains(name, word))
        {
            renderer->set_enabled(true);
            continue;
        }
        rendererCounter = (rendererCounter + 1) % (level < levels - 1 ? 3 : 2);
        renderer->set_enabled(level >= levels - 2 && rendererCounter == 0);
    }
}

// ---- releasing ----

void SectionGenerator::RemoveBranches(int32_t keepSide)
{
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == keepSide)
            continue;
        SectionGenerator* there = GetNeighbour(side);
        if (there == nullptr)
            continue;
        there->RemoveBranches(OppositeSide(side));
        there->CallRelease();
        SetNeighbour(side, nullptr);
    }
    parent = nullptr;
}

void SectionGenerator::Release()
{
    WorldPiece::Release();
    if (linkedEntity)
    {
        PrefabLoader::Release(linkedEntity->get_gameObject());
        linkedEntity = nullptr;
    }
}

void SectionGenerator::ReleaseContent()
{
    covane::Array* entities = GetComponentsInChildren<PooledEntity>(true);
    for (size_t i = 0; i < covane::ArrayLength(entities); ++i)
    {
        auto* entity = static_cast<PooledEntity*>(covane::ArrayGetObject(entities, i));
        PrefabLoader::Release(entity->get_gameObject());
    }
    guideWidget = nullptr;
    alternatingRenderers = nullptr;
    gizmoHighlight = false;
    UpdateFootprint();
}

void SectionGenerator::ReleaseAll()
{
    if (connector)
        KemraEngine::Object::DestroyNow(connector.Get());
    ReleaseContent();
    for (int32_t side = 1; side <= 4; ++side)
        SetNeighbour(side, nullptr);
}

void SectionGenerator::ReleasePieces()
{
    ReleaseContent();
    ReleaseChildren();
}

void SectionGenerator::ResetForReuse()
{
    zoneSection = false;
    hasFeature = hasCoins = hasPickup = false;
    kind = theme = featureType = 0;
    prepared = false;
    pickupKind = 0;
    pickupSkipped = announcePending = tutorialCheckpoint = routineBuilt = false;
    placementA = placementB = 0;
    placementC = false;
    sincePickup = sinceTurn = sinceFeature = featureStreak = sinceCoins = coinStreak = 0;
    serial = 0;
    gizmoHighlight = false;
    // A recycled section must not keep links into the tree it left: those
    // sides would stay closed and the point queries would walk into
    // released sections.
    for (int32_t side = 1; side <= 4; ++side)
        SetNeighbour(side, nullptr);
    parent = nullptr;
    linkedEntity = nullptr;
    connector = nullptr;
    static_cast<KemraEngine::Transform*>(get_transform())->set_localRotation(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
}

void SectionGenerator::UpdateGuides(bool active, int32_t fromSide, bool isRoot, int32_t turnCount)
{
    bool on = false;
    if (isRoot)
        on = true;
    else if (active)
    {
        if (IsCornerOrJunction())
            ++turnCount;
        on = turnCount < 3;
    }
    if (on && guideWidget)
    {
        if (guideVisible)
        {
            guideWidget->set_enabled(true);
            guideWidget->SetColor(guideColour);
        }
        else
            guideWidget->set_enabled(false);
    }
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == fromSide && !isRoot)
            continue;
        SectionGenerator* there = GetNeighbour(side);
        if (there != nullptr)
            there->UpdateGuides(on, OppositeSide(side), false, turnCount);
    }
}

// ---- queries ----

SectionGenerator* SectionGenerator::GetNeighbour(int32_t side)
{
    KemraEngine::Ref<SectionGenerator>* link = nullptr;
    switch (side)
    {
    case 1: link = &neighbourPosZ; break;
    case 2: link = &neighbourPosX; break;
    case 3: link = &neighbourNegZ; break;
    case 4: link = &neighbourNegX; break;
    default: return nullptr;
    }
    return *link ? link->Get() : nullptr;
}

void SectionGenerator::SetNeighbour(int32_t side, SectionGenerator* section)
{
    switch (side)
    {
    case 1: neighbourPosZ = section; break;
    case 2: neighbourPosX = section; break;
    case 3: neighbourNegZ = section; break;
    case 4: neighbourNegX = section; break;
    default: break;
    }
}

namespace
{
struct Branch
{
    int32_t side;
    int32_t kinds[3];
};
// Per entry side 1..4: the left and the right branch.
constexpr Branch kLeft[5] = {{0, {0, 0, 0}}, {2, {10, 12, 13}}, {3, {8, 12, 14}}, {4, {7, 11, 14}}, {1, {9, 11, 13}}};
constexpr Branch kRight[5] = {{0, {0, 0, 0}}, {4, {9, 11, 13}}, {1, {10, 12, 13}}, {2, {8, 12, 14}}, {3, {7, 11, 14}}};

bool BranchHolds(const Branch& branch, int32_t kind)
{
    return branch.kinds[0] == kind || branch.kinds[1] == kind || branch.kinds[2] == kind;
}
}

SectionGenerator* SectionGenerator::GetLeftBranch(int32_t side)
{
    if (side < 1 || side > 4 || !BranchHolds(kLeft[side], kind))
        return nullptr;
    return GetNeighbour(kLeft[side].side);
}

SectionGenerator* SectionGenerator::GetRightBranch(int32_t side)
{
    if (side < 1 || side > 4 || !BranchHolds(kRight[side], kind))
        return nullptr;
    return GetNeighbour(kRight[side].side);
}

bool SectionGenerator::HasFeatureNeighbour()
{
    for (int32_t side = 1; side <= 4; ++side)
    {
        SectionGenerator* there = GetNeighbour(side);
        if (there != nullptr && there->hasFeature)
            return true;
    }
    return false;
}

SectionGenerator* SectionGenerator::FindSectionAt(float x, float z, int32_t fromSide, bool all, int32_t depth)
{
    if (RectContains(footprint, x, z))
        return this;
    if (IsCornerOrJunction())
    {
        if (depth < 2)
            return nullptr;
        --depth;
    }
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == fromSide && !all)
            continue;
        SectionGenerator* there = GetNeighbour(side);
        if (there == nullptr)
            continue;
        if (SectionGenerator* hit = there->FindSectionAt(x, z, OppositeSide(side), false, depth))
            return hit;
    }
    return nullptr;
}

SectionGenerator* SectionGenerator::FindSectionNear(Vector3 point, float r, int32_t fromSide, bool all, int32_t depth)
{
    if (IsCornerOrJunction())
    {
        const Vector3 at = Position();
        const float dx = point.x - at.x;
        const float dz = point.z - at.z;
        const bool within = std::sqrt(dx * dx + dz * dz) <= r;
        const bool inside = std::fabs(dx) < r && std::fabs(dz) < r;
        if (within || inside)
            return this;
    }
    if (depth < 2)
        return nullptr;
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == fromSide && !all)
            continue;
        SectionGenerator* there = GetNeighbour(side);
        if (there == nullptr)
            continue;
        if (SectionGenerator* hit = there->FindSectionNear(point, r, OppositeSide(side), false, depth - 1))
            return hit;
    }
    return nullptr;
}

bool SectionGenerator::AnyAreaContains(Vector3 point)
{
    if (AreaPolygon::AnyContains(get_gameObject(), point.x, point.z))
        return true;
    return Game::IsLive(instance) && AreaPolygon::AnyContains(instance, point.x, point.z);
}

bool SectionGenerator::ContainsNear(Vector3 point, float r)
{
    if (!IsCornerOrJunction())
        return false;
    const Vector3 at = Position();
    probeRect = KemraEngine::Rect{at.x - r, at.z - r, 2.0f * r, 2.0f * r};
    return RectContains(probeRect, point.x, point.z);
}

SectionGenerator* SectionGenerator::FindFeatureSectionNear(Vector3 point, float margin, int32_t fromSide, bool all,
    int32_t depth)
{
    if (hasFeature || IsCornerOrJunction())
    {
        const Vector3 at = Position();
        featureProbeRect = KemraEngine::Rect{at.x - margin, at.z - margin, 2.0f * margin, 2.0f * margin};
        if (RectContains(featureProbeRect, point.x, point.z))
            return this;
    }
    for (int32_t side = 1; side <= 4; ++side)
    {
        if (side == fromSide && !all)
            continue;
        SectionGenerator* there = GetNeighbour(side);
        if (there == nullptr)
            continue;
        if (SectionGenerator* hit = there->FindFeatureSectionNear(point, margin, OppositeSide(side), false, depth))
            return hit;
    }
    return nullptr;
}

PlacementMarker* SectionGenerator::PickMarker(int32_t markerKind)
{
    if (!markerHolder)
        return nullptr;
    int32_t wanted = markerKind;
    if (markerKind == 4)
        wanted = 3;
    else if (markerKind == 2)
        wanted = 1;
    MarkerHolder* holder = markerHolder.Get();
    const int32_t total = holder->MarkerCount();
    int32_t count = 0;
    for (int32_t i = 0; i < total; ++i)
    {
        PlacementMarker* marker = holder->GetMarker(i);
        if (Game::IsLive(marker) && marker->markerKind == wanted)
            ++count;
    }
    if (count == 0)
        return nullptr;
    int32_t pick = KemraEngine::Random::Range(0, count);
    for (int32_t i = 0; i < total; ++i)
    {
        PlacementMarker* marker = holder->GetMarker(i);
        if (Game::IsLive(marker) && marker->markerKind == wanted && pick-- == 0)
            return marker;
    }
    return nullptr;
}

void SectionGenerator::BindEntity(GameEntity* entity)
{
    // The entity's link back to its section comes with the zone targets.
    linkedEntity = entity;
}

// ---- MarkerHolder ----

int32_t MarkerHolder::MarkerCount()
{
    return static_cast<int32_t>(covane::ArrayLength(markers));
}

PlacementMarker* MarkerHolder::GetMarker(int32_t index)
{
    if (index < 0 || index >= MarkerCount())
        return nullptr;
    return static_cast<PlacementMarker*>(covane::ArrayGetObject(markers, index));
}

namespace
{
using namespace covane;

constexpr FieldDef StaticTyped(const char* name, const char* typeName, void* address)
{
    return FieldDef{name, typeName, 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic), address, nullptr};
}

constexpr uint32_t kRuntime = kFieldPublic | kFieldNotSerialized;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(SectionGenerator, zoneSection, kRuntime),
    COVANE_FIELD(SectionGenerator, linkedEntity, kRuntime),
    COVANE_FIELD(SectionGenerator, markerHolder, kRuntime),
    COVANE_FIELD(SectionGenerator, transitionHeight, kRuntime),
    COVANE_FIELD(SectionGenerator, kind, kFieldPublic),
    COVANE_FIELD(SectionGenerator, theme, kFieldPublic),
    COVANE_FIELD(SectionGenerator, featureType, kRuntime),
    COVANE_FIELD(SectionGenerator, prepared, kRuntime),
    COVANE_FIELD(SectionGenerator, entrySide, kRuntime),
    COVANE_FIELD(SectionGenerator, hasFeature, kRuntime),
    COVANE_FIELD(SectionGenerator, hasCoins, kRuntime),
    COVANE_FIELD(SectionGenerator, hasPickup, kRuntime),
    COVANE_FIELD(SectionGenerator, pickupKind, kRuntime),
    COVANE_FIELD(SectionGenerator, pickupSkipped, kRuntime),
    COVANE_FIELD(SectionGenerator, announcePending, kRuntime),
    COVANE_FIELD(SectionGenerator, tutorialCheckpoint, kRuntime),
    COVANE_FIELD(SectionGenerator, routineBuilt, kRuntime),
    COVANE_FIELD(SectionGenerator, placementA, kRuntime),
    COVANE_FIELD(SectionGenerator, placementB, kRuntime),
    COVANE_FIELD(SectionGenerator, placementC, kRuntime),
    COVANE_FIELD(SectionGenerator, neighbourPosZ, kRuntime),
    COVANE_FIELD(SectionGenerator, neighbourPosX, kRuntime),
    COVANE_FIELD(SectionGenerator, neighbourNegX, kRuntime),
    COVANE_FIELD(SectionGenerator, neighbourNegZ, kRuntime),
    COVANE_FIELD(SectionGenerator, parent, kRuntime),
    COVANE_FIELD(SectionGenerator, serial, kRuntime),
    COVANE_FIELD(SectionGenerator, sincePickup, kRuntime),
    COVANE_FIELD(SectionGenerator, sinceTurn, kRuntime),
    COVANE_FIELD(SectionGenerator, sinceFeature, kRuntime),
    COVANE_FIELD(SectionGenerator, featureStreak, kRuntime),
    COVANE_FIELD(SectionGenerator, sinceCoins, kRuntime),
    COVANE_FIELD(SectionGenerator, coinStreak, kRuntime),
    COVANE_FIELD(SectionGenerator, connector, kRuntime),
    COVANE_FIELD(SectionGenerator, drawnKind, kRuntime),
    COVANE_FIELD(SectionGenerator, createdKind, kRuntime),
    COVANE_FIELD(SectionGenerator, contentName, kRuntime),
    COVANE_FIELD(SectionGenerator, footprint, kRuntime),
    COVANE_FIELD(SectionGenerator, guideWidget, kRuntime),
    COVANE_FIELD_TYPED(SectionGenerator, alternatingRenderers, "KemraEngine.Renderer[]", kRuntime),
    COVANE_FIELD(SectionGenerator, gizmoHighlight, kRuntime),
    COVANE_FIELD(SectionGenerator, tutorialHold, kRuntime),
    COVANE_FIELD_TYPED(SectionGenerator, candidates, "System.Int32[]", kFieldPrivate | kFieldNotSerialized),
    StaticTyped("earlyNormalNames", "System.String[]", &SectionGenerator::earlyNormalNames),
    StaticTyped("normalNamesA", "System.String[]", &SectionGenerator::normalNamesA),
    StaticTyped("normalNamesB", "System.String[]", &SectionGenerator::normalNamesB),
    StaticTyped("normalNamesTheme5", "System.String[]", &SectionGenerator::normalNamesTheme5),
    COVANE_STATIC_FIELD(SectionGenerator, sectionSerial, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, guideVisible, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, pickupsEnabled, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, limitStraights, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, featuresEnabled, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, turnsEnabled, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowPairedStart, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowRunStart, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowSingleFeature, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowVariant3, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowVariant4, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowVariant5, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, featureAfterFeature, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, allowJunctionAfterNormal, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, coinsEnabled, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, coinValueStep1, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, coinValueStep2, kFieldPublic),
    StaticTyped("tutorialFlags", "System.Boolean[]", &SectionGenerator::tutorialFlags),
    COVANE_STATIC_FIELD(SectionGenerator, minPickupGap, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, spawnChanceBonus, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, spawnChanceShield, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, spawnChanceMagnet, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, spawnChanceBoost, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, spawnChanceCharge, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, maxStraight, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, maxFeatureStreak, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, featureGap, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, featureChance, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, coinGap, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, coinBlockLength, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, currentTheme, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, noVariants, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, guideColour, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, lastNameIndex, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, rendererCounter, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, probeRect, kFieldPublic),
    COVANE_STATIC_FIELD(SectionGenerator, featureProbeRect, kFieldPublic),
    StaticTyped("pickupCandidates", "System.Int32[]", &SectionGenerator::pickupCandidates),
};
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SectionGenerator::Construct, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ResetParameters, kStatic),
    COVANE_METHOD(SectionGenerator, CreateSectionComponent, kStatic),
    COVANE_METHOD(SectionGenerator, CreateSection, kStatic),
    COVANE_METHOD(SectionGenerator, SetFeaturesEnabled, kStatic),
    COVANE_METHOD(SectionGenerator, SetTurnsEnabled, kStatic),
    COVANE_METHOD(SectionGenerator, GetContentName, kStatic),
    COVANE_METHOD(SectionGenerator, OppositeSide, kStatic),
    COVANE_METHOD(SectionGenerator, ThemeHeight, kStatic),
    COVANE_METHOD(SectionGenerator, HigherTheme, kStatic),
    COVANE_METHOD(SectionGenerator, CheckAllContent, kStatic),
    COVANE_METHOD(SectionGenerator, DumpParameters, kStatic),
    COVANE_METHOD(SectionGenerator, PlaceCoins, kStatic),
    COVANE_METHOD(SectionGenerator, PlacePickup, kStatic),
    COVANE_METHOD(SectionGenerator, AddDecoration, kStatic),
    COVANE_METHOD(SectionGenerator, Configure, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ApplyVariant, kMethodPublic),
    COVANE_METHOD(SectionGenerator, SpawnNext, kMethodPublic),
    COVANE_METHOD(SectionGenerator, Attach, kMethodPublic),
    COVANE_METHOD(SectionGenerator, BuildAhead, kMethodPublic),
    COVANE_METHOD(SectionGenerator, InheritCounters, kMethodPublic),
    COVANE_METHOD(SectionGenerator, UpdateFootprint, kMethodPublic),
    COVANE_METHOD(SectionGenerator, PrepareContent, kMethodPublic),
    COVANE_METHOD(SectionGenerator, LoadContent, kMethodPublic),
    COVANE_METHOD(SectionGenerator, UpdateRendererAlternation, kMethodPublic),
    COVANE_METHOD(SectionGenerator, OrientToEntry, kMethodPublic),
    COVANE_METHOD(SectionGenerator, StartTutorialRoutine, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RemoveBranches, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ReleaseContent, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ReleaseAll, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ReleasePieces, kMethodPublic),
    COVANE_METHOD(SectionGenerator, Release, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(SectionGenerator, ResetForReuse, kMethodPublic),
    COVANE_METHOD(SectionGenerator, OnSpawned, kMethodPrivate),
    COVANE_METHOD(SectionGenerator, OnDespawned, kMethodPrivate),
    COVANE_METHOD(SectionGenerator, UpdateGuides, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetNeighbour, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetNeighbourBehind, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetLeftBranch, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetRightBranch, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ContinuesLeft, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ContinuesRight, kMethodPublic),
    COVANE_METHOD(SectionGenerator, HasFeatureNeighbour, kMethodPublic),
    COVANE_METHOD(SectionGenerator, IsCornerOrJunction, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RunsAlongZ, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RunsAlongX, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RunsStraight, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetHeight, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetThemeHeight, kMethodPublic),
    COVANE_METHOD(SectionGenerator, HasExit, kMethodPublic),
    COVANE_METHOD(SectionGenerator, CanPlaceNext, kMethodPublic),
    COVANE_METHOD(SectionGenerator, CanFollow, kMethodPublic),
    COVANE_METHOD(SectionGenerator, FindSectionAt, kMethodPublic),
    COVANE_METHOD(SectionGenerator, FindSectionNear, kMethodPublic),
    COVANE_METHOD(SectionGenerator, ContainsNear, kMethodPublic),
    COVANE_METHOD(SectionGenerator, FindFeatureSectionNear, kMethodPublic),
    COVANE_METHOD(SectionGenerator, AnyAreaContains, kMethodPublic),
    COVANE_METHOD(SectionGenerator, PickMarker, kMethodPublic),
    COVANE_METHOD(SectionGenerator, IsZoneSection, kMethodPublic),
    COVANE_METHOD(SectionGenerator, SetZoneSection, kMethodPublic),
    COVANE_METHOD(SectionGenerator, BindEntity, kMethodPublic),
    COVANE_METHOD(SectionGenerator, GetAlternatingRenderers, kMethodPublic),
};
KEMRA_GAME_CLASS(SectionGeneratorClass, With(Game::DeclareGameClass("SectionGenerator", "WorldPiece",
    kTypePublic | kTypeSerializable, sizeof(SectionGenerator)), kFields, kMethods))

constexpr FieldDef kHolderFields[] = {
    COVANE_FIELD_TYPED(MarkerHolder, markers, "PlacementMarker[]", kFieldPublic),
};
constexpr MethodDef kHolderMethods[] = {
    COVANE_METHOD(MarkerHolder, MarkerCount, kMethodPublic),
    COVANE_METHOD(MarkerHolder, GetMarker, kMethodPublic),
};
KEMRA_GAME_CLASS(MarkerHolderClass, With(Game::DeclareGameClass("MarkerHolder", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MarkerHolder)), kHolderFields, kHolderMethods))
}
