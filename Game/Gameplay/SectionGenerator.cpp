/*
 * Grows the run's world as a tree of linked square sections and answers questions about it.
 * BuildAhead walks the open sides, SpawnNext draws and makes the following section, and Attach
 * places and links it. The draw depends on counters that a section takes over from the one before
 * it, so InheritCounters has to run after the new section's feature, coins and pickup are settled.
 * Static parameters shared by all sections steer the draw, and SectionData's kind table must be
 * built first, or its checks answer false. Sections are pooled, so ResetForReuse has to clear what
 * a former use left. The find methods walk the same neighbour links, away from the side they came
 * from.
 */
#include "Game/Gameplay/SectionGenerator.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PlayerCharacter.h"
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
// Element class names, as ArrayNew takes them with a count; the field table at the end uses the
// names with brackets.
constexpr const char* kStringArrayClass = "System.String";
constexpr const char* kIntClass = "System.Int32";
constexpr const char* kPickupListClass = "System.Collections.Generic.List`1<PooledEntity>";
constexpr const char* kBoolClass = "System.Boolean";

// Content names: theme folders, the quality prefixes of themes 1 and 3.
constexpr const char* kHigh1 = "T1High/";
constexpr const char* kLow1 = "T1Low/";
constexpr const char* kHigh3 = "T3High/";
constexpr const char* kLow3 = "T3Low/";
constexpr const char* kTheme5Prefix = "T5/Normal";
constexpr const char* kVariantPrefix = "Variant";
constexpr const char* kVariantSeparator = "/";

// Joined with the high-quality folder at any quality level, as kContentNames lists no early pieces
// under T1Low.
constexpr const char* kEarlyNames[] = {"Early1", "Early2", "Early3", "Early4"};
// normalNamesB is made from this same list starting at its second name, so the order matters.
constexpr const char* kNamesA[] = {"Normal1", "Normal2", "Normal3", "Normal4", "Normal5"};
constexpr const char* kNamesTheme5[] = {"1", "2", "3", "4", "5"};

// Range leaves out its upper bound for integers, so this draws 0 or 1. The index draws in this
// file rely on the same rule.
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

// Returns the cell itself, so it serves for reading and writing. There is no bounds check: callers
// keep the index below the array's length.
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
    // With a single name the index stays 0 and no random number is drawn, so that name does
    // repeat.
    int32_t index = 0;
    const int32_t last = SectionGenerator::lastNameIndex;
    // The last index may come from a longer list; when it does not fit this one, the plain draw
    // below is used.
    if (count > 1 && last >= 0 && last < count)
    {
        // Draws from one value fewer and steps over the last index. With 5 names and last 2, Range
        // gives 0 to 3; 2 and 3 become 3 and 4, so 0, 1, 3 and 4 are equally likely.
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

// May be null or no longer live, which is why callers test the result with Game::IsLive before
// using it.
RunController* Run()
{
    return RunController::Instance;
}

// Without a live run this and the two tests below answer false, so sections can be made before a
// run exists.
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


// An invalid side gives 0, which is kKindNone; Configure leaves a section of that kind without new
// content. The parameter type fixes the table at five cells, so the index cannot leave it.
int32_t SideTable(const int32_t (&table)[5], int32_t side)
{
    return side >= 1 && side <= 4 ? table[side] : 0;
}

// The transition a change of theme turns the section into, by the side the
// next one comes on (index 0 unused): the theme's own transition, the
// transition shared between themes, and the mirrored one that follows the
// change when the world returns to its ground level.
constexpr int32_t kThemeTransition[5] = {0, kKindTransTZ, kKindTransTX, kKindTransUZ, kKindTransUX};
// Used for the changes T2 to T3, T1 to T2 and T3 to T2 in ChangeTheme.
constexpr int32_t kSharedTransition[5] = {0, kKindTransVZ, kKindTransVX, kKindTransWZ, kKindTransWX};
// The theme's own table with its T and U kinds swapped: on side 1 this section becomes
// kKindTransTZ and the next one kKindTransUZ.
constexpr int32_t kReturnTransition[5] = {0, kKindTransUZ, kKindTransUX, kKindTransTZ, kKindTransTX};

// Direction counts: the way back between two themes is a pair of its own and may be handled by
// another branch.
bool ThemePair(int32_t from, int32_t to, int32_t a, int32_t b)
{
    return from == a && to == b;
}

// Called where name lists or flag arrays are about to be read, so that the first use creates them.
void EnsureStatics()
{
    SectionGenerator::EnsureParameters();
}

// The piece a section kind is, whatever its axis: a theme's content folder
// holds one piece (or two to draw from) per shape.
enum class PieceShape
{
    // No theme has a row for this shape, so kinds without a piece end up with an empty content
    // name.
    kNone,
    kStart,
    kNormal,
    kCorner,
    kJunctionA,
    kJunctionB,
    kPairStart,
    kPairA,
    kPairB,
    // The single run pieces are kept apart by axis, unlike the other run shapes, because themes T1
    // and T5 draw between two pieces along z but have one fixed piece along x.
    kRunSingleZ,
    kRunSingleX,
    kRunMidA,
    kRunStartA,
    kRunEndA,
    kRunMidB,
    kRunStartB,
    kRunEndB,
    kSingle,
    kTransT,
    kTransU,
    kTransV,
    kTransW,
    kStart46,
    kStart47,
};

// The one kind -> piece table, in kind order.
constexpr PieceShape kShapeOfKind[SectionGenerator::kKindCount] = {
    PieceShape::kNone, PieceShape::kStart, PieceShape::kStart, PieceShape::kNone, PieceShape::kNone,
    PieceShape::kNormal, PieceShape::kNormal,
    PieceShape::kCorner, PieceShape::kCorner, PieceShape::kCorner, PieceShape::kCorner,
    PieceShape::kJunctionA, PieceShape::kJunctionB, PieceShape::kJunctionA, PieceShape::kJunctionB,
    PieceShape::kPairStart, PieceShape::kPairA, PieceShape::kPairB,
    PieceShape::kPairStart, PieceShape::kPairA, PieceShape::kPairB,
    PieceShape::kRunSingleZ, PieceShape::kRunSingleX,
    PieceShape::kRunMidA, PieceShape::kRunStartA, PieceShape::kRunEndA,
    PieceShape::kRunMidB, PieceShape::kRunStartB, PieceShape::kRunEndB,
    PieceShape::kRunMidB, PieceShape::kRunStartB, PieceShape::kRunEndB,
    PieceShape::kRunMidA, PieceShape::kRunStartA, PieceShape::kRunEndA,
    PieceShape::kSingle, PieceShape::kSingle,
    PieceShape::kTransT, PieceShape::kTransU, PieceShape::kTransT, PieceShape::kTransU,
    PieceShape::kTransV, PieceShape::kTransW, PieceShape::kTransV, PieceShape::kTransW,
    PieceShape::kNone, PieceShape::kStart46, PieceShape::kStart47,
};

// Kinds outside the table count as having no piece, so a damaged kind gives an empty name and not
// a read past the array.
PieceShape ShapeOfKind(int32_t kind)
{
    return kind >= 0 && kind < SectionGenerator::kKindCount ? kShapeOfKind[kind] : PieceShape::kNone;
}

// A theme's piece of one shape: `name`, or with `orName` either of the two
// at even chance. A name without a folder lies in the theme's quality
// folder; "#" stands for the kind's number. Shapes a theme has no row for
// have no piece there.
struct ThemePiece
{
    // Theme and shape together are the key. FindThemePiece takes the first match, so a second row
    // for the same pair would never be used.
    int32_t theme;
    PieceShape shape;
    const char* name;
    const char* orName = nullptr;
};

// Themes T1 and T5 have no kNormal row, since DrawNormalPiece draws theirs from the name lists.
// Names without a slash are for T1 and T3 only, the themes QualityFolder knows.
const ThemePiece kThemePieces[] = {
    {kThemeT1, PieceShape::kStart, "T1/Start"},
    {kThemeT1, PieceShape::kCorner, "Corner"},
    {kThemeT1, PieceShape::kJunctionA, "JunctionA"},
    {kThemeT1, PieceShape::kJunctionB, "JunctionB"},
    {kThemeT1, PieceShape::kPairStart, "PairStart"},
    {kThemeT1, PieceShape::kPairA, "PairA"},
    {kThemeT1, PieceShape::kPairB, "PairB"},
    {kThemeT1, PieceShape::kRunSingleZ, "RunSingleA", "RunSingleB"},
    {kThemeT1, PieceShape::kRunSingleX, "RunSingleB"},
    {kThemeT1, PieceShape::kRunMidA, "RunMidA"},
    {kThemeT1, PieceShape::kRunStartA, "RunStartA"},
    {kThemeT1, PieceShape::kRunEndA, "RunEndA"},
    {kThemeT1, PieceShape::kRunMidB, "RunMidB"},
    {kThemeT1, PieceShape::kRunStartB, "RunStartB"},
    {kThemeT1, PieceShape::kRunEndB, "RunEndB"},
    {kThemeT1, PieceShape::kSingle, "Single"},
    {kThemeT1, PieceShape::kTransT, "TransT"},
    {kThemeT1, PieceShape::kTransU, "TransU"},
    {kThemeT1, PieceShape::kTransV, "T1/TransV"},
    {kThemeT1, PieceShape::kTransW, "T1/TransW"},
    {kThemeT1, PieceShape::kStart46, "T1/Start46"},
    {kThemeT1, PieceShape::kStart47, "T1/Start47"},

    {kThemeT2, PieceShape::kNormal, "T2/Normal"},
    {kThemeT2, PieceShape::kCorner, "T2/Corner"},
    {kThemeT2, PieceShape::kJunctionA, "T2/JunctionA"},
    {kThemeT2, PieceShape::kJunctionB, "T2/JunctionB"},
    {kThemeT2, PieceShape::kPairA, "T2/PairA"},
    {kThemeT2, PieceShape::kPairB, "T2/PairB"},
    {kThemeT2, PieceShape::kTransT, "T1/TransW"},
    {kThemeT2, PieceShape::kTransU, "T1/TransV"},
    {kThemeT2, PieceShape::kTransV, "Shared/TransY"},
    {kThemeT2, PieceShape::kTransW, "Shared/TransX"},

    {kThemeT3, PieceShape::kNormal, "T3/Normal"},
    {kThemeT3, PieceShape::kCorner, "T3/Corner"},
    {kThemeT3, PieceShape::kJunctionA, "T3/JunctionA"},
    {kThemeT3, PieceShape::kJunctionB, "T3/JunctionB"},
    {kThemeT3, PieceShape::kPairStart, "T3/Pair#"},
    {kThemeT3, PieceShape::kPairA, "T3/Pair#"},
    {kThemeT3, PieceShape::kPairB, "T3/Pair#"},
    {kThemeT3, PieceShape::kSingle, "T3/SingleA", "T3/SingleB"},
    // Theme 3 lies below the others: its transitions run the other way.
    {kThemeT3, PieceShape::kTransT, "TransU"},
    {kThemeT3, PieceShape::kTransU, "TransT"},
    {kThemeT3, PieceShape::kTransV, "Shared/TransX"},
    {kThemeT3, PieceShape::kTransW, "Shared/TransY"},

    {kThemeT4, PieceShape::kNormal, "T4/Normal"},
    {kThemeT4, PieceShape::kCorner, "T4/Corner"},
    {kThemeT4, PieceShape::kJunctionA, "T4/JunctionA"},
    {kThemeT4, PieceShape::kJunctionB, "T4/JunctionB"},
    {kThemeT4, PieceShape::kPairStart, "T4/Pair#"},
    {kThemeT4, PieceShape::kPairA, "T4/Pair#"},
    {kThemeT4, PieceShape::kPairB, "T4/Pair#"},
    {kThemeT4, PieceShape::kSingle, "T4/Single"},

    {kThemeT5, PieceShape::kCorner, "T5/Corner"},
    {kThemeT5, PieceShape::kJunctionA, "T5/JunctionA"},
    {kThemeT5, PieceShape::kJunctionB, "T5/JunctionB"},
    {kThemeT5, PieceShape::kPairStart, "T5/PairStart"},
    {kThemeT5, PieceShape::kPairA, "T5/PairA"},
    {kThemeT5, PieceShape::kPairB, "T5/PairB"},
    {kThemeT5, PieceShape::kRunSingleZ, "T5/RunSingleA", "T5/RunSingleC"},
    {kThemeT5, PieceShape::kRunSingleX, "T5/RunSingleB"},
    {kThemeT5, PieceShape::kRunMidA, "T5/RunMidA"},
    {kThemeT5, PieceShape::kRunStartA, "T5/RunStartA"},
    {kThemeT5, PieceShape::kRunEndA, "T5/RunEndA"},
    {kThemeT5, PieceShape::kRunMidB, "T5/RunMidB"},
    {kThemeT5, PieceShape::kRunStartB, "T5/RunStartB"},
    {kThemeT5, PieceShape::kRunEndB, "T5/RunEndB"},
    {kThemeT5, PieceShape::kSingle, "T5/Single"},
    {kThemeT5, PieceShape::kTransT, "T5/TransT"},
    {kThemeT5, PieceShape::kTransU, "T5/TransU"},
    {kThemeT5, PieceShape::kStart47, "T5/Start"},

    {kThemeT6, PieceShape::kNormal, "T6/Normal"},
    {kThemeT6, PieceShape::kCorner, "T6/Corner"},
    {kThemeT6, PieceShape::kJunctionA, "T6/JunctionA"},
    {kThemeT6, PieceShape::kJunctionB, "T6/JunctionB"},
    // Theme 6 has no transition pieces of its own: its pairs stand in.
    {kThemeT6, PieceShape::kPairA, "T6/PairA"},
    {kThemeT6, PieceShape::kPairB, "T6/PairB"},
    {kThemeT6, PieceShape::kTransT, "T6/PairA"},
    {kThemeT6, PieceShape::kTransU, "T6/PairB"},
};

// Null means the theme has no such piece, and GetContentName then leaves the name empty.
const ThemePiece* FindThemePiece(int32_t theme, PieceShape shape)
{
    for (const ThemePiece& piece : kThemePieces)
        if (piece.theme == theme && piece.shape == shape)
            return &piece;
    return nullptr;
}

// Themes 1 and 3 keep a high and a low quality version of some pieces.
std::string QualityFolder(int32_t theme)
{
    // Any theme other than T1 gets the T3 folders here, so a name without a folder must not be
    // given to another theme.
    if (theme == kThemeT1)
        return LowQuality() ? kLow1 : kHigh1;
    return LowQuality() ? kLow3 : kHigh3;
}

std::string PieceName(const ThemePiece& piece, int32_t theme, int32_t kind)
{
    // The chance is drawn only when there is a second name, so pieces with one name do not advance
    // the random sequence.
    std::string name = piece.orName == nullptr || Chance50() ? piece.name : piece.orName;
    // A corner of T1 becomes "T1High/Corner" or "T1Low/Corner", while "T3/Pair#" has its folder
    // already and, for kind 15, turns into "T3/Pair15" below.
    if (name.find('/') == std::string::npos)
        name = QualityFolder(theme) + name;
    if (const size_t number = name.find('#'); number != std::string::npos)
        name.replace(number, 1, std::to_string(kind));
    return name;
}

// The plain pieces of themes 1 and 5 are drawn from lists, never the same
// twice in a row; the run's first sections draw from the early list.
std::string DrawNormalPiece(int32_t theme)
{
    // One draw in twenty gives the plain piece; that draw leaves lastNameIndex as it was.
    if (theme == kThemeT5)
        return KemraEngine::Random::Range(0, 20) != 0 ? std::string(kTheme5Prefix) + DrawName(SectionGenerator::normalNamesTheme5)
                                                      : std::string("T5/Plain");
    // CreateSectionComponent names the content before it counts the section, so the serial read
    // here is one behind: sections 1 to 13 fall under this test.
    if (SectionGenerator::sectionSerial < 13)
        return std::string(kHigh1) + DrawName(SectionGenerator::earlyNormalNames);
    // While a zone is active the list without the first normal piece is used.
    return QualityFolder(kThemeT1) + DrawName(ZoneActive() ? SectionGenerator::normalNamesB : SectionGenerator::normalNamesA);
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

// Not a pure lookup: pieces with alternatives are drawn at random and lastNameIndex moves on, so
// two calls for the same kind and theme can differ. Configure therefore stores the result in
// contentName. An empty string means the theme has no piece for the kind.
covane::String* SectionGenerator::GetContentName(int32_t kind, int32_t theme)
{
    EnsureStatics();
    const PieceShape shape = ShapeOfKind(kind);
    std::string name;
    if (shape == PieceShape::kNormal && (theme == kThemeT1 || theme == kThemeT5))
        name = DrawNormalPiece(theme);
    else if (const ThemePiece* piece = FindThemePiece(theme, shape))
        name = PieceName(*piece, theme, kind);
    return covane::StringNew(name.c_str());
}

// ---- parameters ----

covane::Array* SectionGenerator::earlyNormalNames = nullptr;
covane::Array* SectionGenerator::normalNamesA = nullptr;
covane::Array* SectionGenerator::normalNamesB = nullptr;
covane::Array* SectionGenerator::normalNamesTheme5 = nullptr;
// Counts the sections made since the last reset. DrawNextKind and DrawNormalPiece use it to
// recognise the start of a run. The starting values from here on are repeated in ResetParameters,
// and the two have to be kept in step.
int32_t SectionGenerator::sectionSerial = 0;
bool SectionGenerator::guideVisible = false;
bool SectionGenerator::pickupsEnabled = false;
// maxStraight has an effect only when this and turnsEnabled are both true.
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
// Four flags for the coin rows: 0 allows the centre row, 1 the two side rows, 2 coins on feature
// sections in general, and 3 the rows that move between the centre and a side.
covane::Array* SectionGenerator::tutorialFlags = nullptr;
// A pickup needs more than this many sections since the last one.
int32_t SectionGenerator::minPickupGap = 50;
// For these five values PlacePickup tests only whether they are above zero; a larger value does
// not make a pickup more frequent.
float SectionGenerator::spawnChanceBonus = 0.0f;
float SectionGenerator::spawnChanceShield = 0.0f;
float SectionGenerator::spawnChanceMagnet = 0.0f;
float SectionGenerator::spawnChanceBoost = 0.0f;
float SectionGenerator::spawnChanceCharge = 0.0f;
// A turn falls due once sinceTurn reaches this number.
int32_t SectionGenerator::maxStraight = 6;
int32_t SectionGenerator::maxFeatureStreak = 2;
// Below this many sections since the last feature, a new one depends on featureChance; from here
// on that draw is not made.
int32_t SectionGenerator::featureGap = 6;
// A fraction from 0 to 1, compared in thousandths: 0.25 lets the draws 0 to 249 through.
float SectionGenerator::featureChance = 0.0f;
// The gap between two blocks of coin rows, counted in sections; coinBlockLength is how many
// sections in a row one block covers.
int32_t SectionGenerator::coinGap = 6;
int32_t SectionGenerator::coinBlockLength = 5;
int32_t SectionGenerator::currentTheme = 1;
bool SectionGenerator::noVariants = false;
KemraEngine::Color SectionGenerator::guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
// Shared by all name lists; -1 means nothing has been drawn yet.
int32_t SectionGenerator::lastNameIndex = -1;
int32_t SectionGenerator::rendererCounter = 0;
// Scratch space for ContainsNear, as featureProbeRect is for FindFeatureSectionNear. Each call
// overwrites it.
KemraEngine::Rect SectionGenerator::probeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
KemraEngine::Rect SectionGenerator::featureProbeRect = KemraEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
// Scratch list that PlacePickup refills on each use; it writes at most four of the six cells.
covane::Array* SectionGenerator::pickupCandidates = nullptr;

void SectionGenerator::EnsureParameters()
{
    // The first name list doubles as the mark that the parameters exist, so ResetParameters must
    // always set it.
    if (earlyNormalNames == nullptr)
        ResetParameters();
}

// Returns the shared parameters to their defaults and makes new arrays, so a pointer to an old
// name list or flag array goes stale. Sections already built keep their own counters, but the
// serial starts again at 0, which brings back the starts and the early pieces.
void SectionGenerator::ResetParameters()
{
    earlyNormalNames = NewStrings(kEarlyNames, 4);
    normalNamesA = NewStrings(kNamesA, 5);
    // Skips the first name: the list holds Normal2 to Normal5.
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
    // Nothing is written into the new array, so it relies on its flags starting out false.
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

// The constructor for script objects. DrawNextKind writes into candidates without a bounds check,
// and one cell per kind is the most it can need.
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
    // 0 is no side: GetNeighbour answers null for it and SetNeighbour ignores it, so an invalid
    // code passes through without harm.
    default: return 0;
    }
}

// Ground height by theme. T1 and T5 take the default and lie at 0, which DrawFeatureType calls the
// ground.
float SectionGenerator::ThemeHeight(int32_t theme)
{
    switch (theme)
    {
    case kThemeT2: return 15.0f;
    case kThemeT3: return -15.0f;
    case kThemeT4: return -15.0f;
    case kThemeT6: return 15.0f;
    default: return 0.0f;
    }
}

// For equal heights b is returned, for example when T2 is compared with T6.
int32_t SectionGenerator::HigherTheme(int32_t a, int32_t b)
{
    return ThemeHeight(a) > ThemeHeight(b) ? a : b;
}

// Takes a section object from the pool, gives it its kind and chooses its content name. The result
// is neither placed nor linked, which is Attach's work, and its piece is not loaded until
// PrepareContent. Null when the pool gives no live object or the object has no section component.
SectionGenerator* SectionGenerator::CreateSectionComponent(int32_t kind, int32_t theme)
{
    covane::String* poolName = covane::StringNew(kSectionPoolName);
    PrefabLoader* loader = PrefabLoader::ForPool(poolName);
    KemraEngine::GameObject* made = loader->TakeActive(covane::StringNew(kSectionPrefabPath));
    if (!Game::IsLive(made))
        return nullptr;
    auto* section = made->GetComponent<SectionGenerator>();
    if (!Game::IsLive(section))
        return nullptr;
    section->pool = loader;
    section->poolName = poolName;
    section->prefabPath = covane::StringNew(kSectionPrefabPath);
    // Kind and theme have to be set before Configure, which picks the content name and feature
    // type from them.
    section->kind = kind;
    section->theme = theme;
    section->Configure();
    // Counted after Configure, so the name draw in DrawNormalPiece still sees the number of the
    // section before.
    ++sectionSerial;
    section->serial = sectionSerial;
    char name[48];
    std::snprintf(name, sizeof(name), "%s%d", kObjectPrefix, static_cast<int>(sectionSerial));
    made->set_name(covane::StringNew(name));
    // A former use as a corner may have left the mirrored scale that OrientToEntry sets.
    static_cast<KemraEngine::Transform*>(section->get_transform())->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    // Cleared here because ResetForReuse does not touch it.
    section->tutorialHold = false;
    return section;
}

KemraEngine::GameObject* SectionGenerator::CreateSection(int32_t kind, int32_t theme)
{
    SectionGenerator* section = CreateSectionComponent(kind, theme);
    return section != nullptr ? section->get_gameObject() : nullptr;
}

// Asks for one name per kind and theme and logs those whose prefab does not load. Names are drawn
// at random where there are alternatives, so one pass need not reach all of them, and it moves
// lastNameIndex on.
void SectionGenerator::CheckAllContent()
{
    for (int32_t kind = 0; kind < kKindCount; ++kind)
        for (int32_t theme = kThemeNone; theme <= kThemeT6; ++theme)
        {
            covane::String* name = GetContentName(kind, theme);
            // An empty name is normal here: not every theme has a piece for every kind.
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
    // The texts are put together in any build but printed only in debug builds.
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

// Works out what the section is from its kind and theme: the content name, whether it is a feature
// and of which type. It loads nothing; LoadContent does that later from contentName. The feature
// flags are set here but not cleared, which is left to ResetForReuse.
void SectionGenerator::Configure()
{
    // With no kind or no theme the section keeps the content and flags it has.
    if (kind == kKindNone || theme == kThemeNone)
        return;
    // What the section held is given up before the new name is chosen. Pooled entities go back
    // first, while they are still found below this object.
    ReleaseContent();
    ReleaseChildren();
    // In a plain world every section gets the same piece, and no name is drawn.
    contentName = PlainWorld() ? covane::StringNew(kPlainPieceName) : GetContentName(kind, theme);
    // The feature types are 1 for a pair, 2 for a run, 6 for a single and 7 for a transition.
    // These kind ranges do not overlap, so the order of the tests does not matter. Types 3, 4 and
    // 5 are variants of plain sections and come from ApplyVariant.
    if (SectionData::IsFeature(kind))
    {
        hasFeature = true;
        announcePending = true;
        if (SectionData::IsPairedFeature(kind))
            featureType = 1;
        else if (SectionData::IsFeatureRun(kind))
            featureType = 2;
        else if (kind == kKindSingleX || kind == kKindSingleZ)
            featureType = 6;
        else if (SectionData::IsLevelChange(kind))
            featureType = 7;
    }
    if (SectionData::IsCornerOrJunction(kind))
        announcePending = true;
}

// Also used on a section that is already placed: SpawnNext may turn the current section into a
// transition or into half of a pair. It therefore has to happen before that section loads its
// content.
void SectionGenerator::SetKind(int32_t newKind, int32_t newTheme)
{
    kind = newKind;
    theme = newTheme;
    Configure();
}

// Turns a plain straight section into a dip (3), side (4) or wide (5) variant by replacing its
// content name. It must run before LoadContent, which reads that name. For any other type, a
// section that already has a feature, or another kind, it changes nothing.
void SectionGenerator::ApplyVariant(int32_t type)
{
    if (hasFeature || type == 0 || type == 1 || type == 2 || type == 6 || type == 7)
        return;
    // In the alternative mode only the dip variant remains.
    if (AltMode() && (type == 4 || type == 5))
        return;
    if (kind != kKindNormalZ && kind != kKindNormalX)
        return;
    // T2, T6 and T1 have variant pieces of their own, T1 in two qualities; the other themes share
    // the "Any" set. A dip in T1 at high quality is "Variant/T1HighDipA" or "Variant/T1HighDipB".
    std::string part;
    if (theme == kThemeT6)
        part = "T6";
    else if (theme == kThemeT2)
        part = "T2";
    else if (theme == kThemeT1)
        part = LowQuality() ? "T1Low" : "T1High";
    else
        part = "Any";
    const std::string prefix = std::string(kVariantPrefix) + kVariantSeparator + part;
    std::string name;
    if (type == 5)
    {
        // In T1 half of the wide variants use the Special piece, which lies in the quality folder
        // and not under Variant. It still counts as type 5.
        if (theme == kThemeT1 && Chance50())
        {
            name = std::string(LowQuality() ? kLow1 : kHigh1) + "Special";
            featureType = 5;
            contentName = covane::StringNew(name.c_str());
            hasFeature = true;
            announcePending = true;
            return;
        }
        name = prefix + "Wide";
        // T2 has a second wide piece, "Variant/T2WideLit", taken at even chance.
        if (theme == kThemeT2 && Chance50())
            name += "Lit";
    }
    else if (type == 4)
    {
        const bool first = (kind == kKindNormalZ && entrySide != 3) || (kind == kKindNormalX && entrySide == 4);
        name = prefix + (first ? "SideA" : "SideB");
    }
    else if (type == 3)
    {
        bool first = Chance50();
        if (kind == kKindNormalX)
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

// What SpawnNext has worked out about the section after this one before it
// draws its kind.
struct SectionGenerator::SpawnChoice
{
    // A corner or junction must come: the straight has run long enough.
    bool turnDue = false;
    // This section is a plain one (no feature of its own).
    bool normalBefore = false;
    // This junction has no feature next to it, and gets no coins or pickup.
    bool plainJunction = false;
    // A feature may start on the next section.
    bool newFeature = false;
    // The next section's theme, and whether this section changes to it.
    int32_t theme = kThemeNone;
    // Set when this section was fit to carry the change; CreatedKind then decides whether the next
    // one is a transition as well.
    bool themeChanged = false;
    // Taken before ChangeTheme runs, so CreatedKind can still tell which pair of themes the change
    // was.
    int32_t themeBefore = kThemeNone;
};

// Looks at the counters of this section, not of the one to come. A feature is ruled out straight
// after a turn (sinceTurn 1), when features are off, in a plain world, or when the streak is full;
// within featureGap a random draw must succeed as well.
bool SectionGenerator::FeatureMayFollow()
{
    const bool featureOk = featuresEnabled && !PlainWorld();
    bool newFeature = sinceTurn != 1 && featureOk && featureStreak < maxFeatureStreak;
    if (sinceFeature < featureGap)
    {
        const int32_t permille = KemraEngine::Random::Range(0, 1000);
        // The comparison is strict, so a featureChance of 0 never passes, not even with a draw of
        // 0.
        if (!(static_cast<float>(permille) < featureChance * 1000.0f))
            newFeature = false;
    }
    return newFeature;
}

SectionGenerator::SpawnChoice SectionGenerator::ChooseSpawn()
{
    // Collects the conditions before anything is drawn; SpawnNext then fills in the themes and may
    // cancel the result again.
    SpawnChoice choice;
    bool straightOk = true;
    // With the limit off or turns disabled straightOk stays true, so no turn falls due, and
    // DrawNextKind then leaves out corners and junctions.
    if (limitStraights && turnsEnabled)
        straightOk = sinceTurn < maxStraight;
    choice.newFeature = FeatureMayFollow();
    // No feature right after a corner, nor after a junction with a feature beside it.
    if (SectionData::IsCorner(kind))
        choice.newFeature = false;
    else if (SectionData::IsJunction(kind))
    {
        // A junction is plain when no attached neighbour has a feature. Unless noVariants is set,
        // its next section gets no coins or pickup.
        choice.plainJunction = !HasFeatureNeighbour();
        if (!choice.plainJunction)
            choice.newFeature = false;
    }
    if (hasFeature)
    {
        // After a feature a turn may come only if featureAfterFeature allows it, however long the
        // straight has become.
        choice.turnDue = featureAfterFeature && !straightOk;
        // No new feature directly after a wide variant or a single.
        if (featureType == 5 || featureType == 6)
            choice.newFeature = false;
    }
    else
    {
        choice.turnDue = !straightOk;
        choice.normalBefore = true;
    }
    return choice;
}

// A plain section well past the last turn and feature becomes the theme's
// transition when the run's theme changed; until then the next section keeps
// this one's theme. Either way the next section is plain and straight.
void SectionGenerator::ChangeTheme(int32_t side, SpawnChoice& choice)
{
    // Copied first, because SetKind below assigns the theme; `to` is a reference, so writing it
    // changes the theme the next section is made with.
    const int32_t from = theme;
    int32_t& to = choice.theme;
    // Three sections since the last turn and feature give the transition a clear approach. Until
    // then the last branch puts the old theme back into the choice, and the change is tried again
    // at a later section.
    if ((kind == kKindNormalZ || kind == kKindNormalX) && !hasFeature && sinceTurn >= 3 && sinceFeature >= 3)
    {
        choice.themeChanged = true;
        if (ThemePair(from, to, kThemeT5, kThemeT6))
        {
            SetKind(SideTable(kThemeTransition, side), kThemeT5);
            ReleaseContent();
        }
        else if (ThemePair(from, to, kThemeT6, kThemeT5) || ThemePair(from, to, kThemeT6, kThemeT4) ||
                 ThemePair(from, to, kThemeT5, kThemeT4))
        {
            SetKind(SideTable(kThemeTransition, side), theme);
            ReleaseContent();
        }
        else if (ThemePair(from, to, kThemeT2, kThemeT1) || ThemePair(from, to, kThemeT1, kThemeT3) ||
                 ThemePair(from, to, kThemeT3, kThemeT1))
        {
            SetKind(SideTable(kThemeTransition, side), theme);
            // The higher of the two levels: 15 for a change from T2 to T1, and 0 from T1 to T3,
            // which lies at -15.
            transitionHeight = std::fmax(ThemeHeight(theme), ThemeHeight(to));
        }
        else if (ThemePair(from, to, kThemeT2, kThemeT3) || ThemePair(from, to, kThemeT1, kThemeT2) ||
                 ThemePair(from, to, kThemeT3, kThemeT2))
        {
            SetKind(SideTable(kSharedTransition, side), theme);
            transitionHeight = std::fmax(ThemeHeight(theme), ThemeHeight(to));
        }
    }
    else
        to = theme;
    // With turnDue and newFeature off, the draw has neither turns nor new features left, so a
    // plain straight follows.
    choice.turnDue = choice.normalBefore = choice.plainJunction = choice.newFeature = false;
}

// Whether `candidate` may be drawn as a feature kind; draws the even chances
// the feature kinds take, in kind order.
bool SectionGenerator::FeatureKindAllowed(int32_t candidate, const SpawnChoice& choice, bool quietJunction)
{
    // The random draw comes last in each condition, so it is made only when the fixed conditions
    // hold. The sequence of random numbers thus depends on the parameters.
    const int32_t nextTheme = choice.theme;
    if (candidate == kKindSingleX || candidate == kKindSingleZ)
        return allowSingleFeature && nextTheme != kThemeT2 && nextTheme != kThemeT6 && choice.normalBefore &&
               !noVariants && !quietJunction && KemraEngine::Random::Range(0, 2) != 0;
    if (candidate == kKindPairStartZ || candidate == kKindPairStartX)
        return allowPairedStart && KemraEngine::Random::Range(0, 2) != 0;
    // A run may begin only in T1 or T5, two sections after a turn and at even chance. Continuing
    // the run this section belongs to needs none of that, or runs would break off halfway.
    if (SectionData::IsFeatureRun(candidate))
    {
        const bool start = allowRunStart && (nextTheme == kThemeT1 || nextTheme == kThemeT5) && !quietJunction &&
                           sinceTurn >= 2 && KemraEngine::Random::Range(0, 2) != 0;
        return start || SectionData::SameRunGroup(candidate, kind);
    }
    return true;
}

// Lists for each kind whether CanPlaceNext would accept it on this side, which tells a closed side
// from a draw that left nothing over.
void SectionGenerator::LogNothingFollows(int32_t side)
{
    if (!KemraEngine::Debug::get_isDebugBuild())
        return;
    for (int32_t i = 1; i < kKindCount; ++i)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "SectionGenerator: kind %d then %d on side %d: %s", static_cast<int>(kind),
            static_cast<int>(i), static_cast<int>(side), CanPlaceNext(i, side, true) ? "placeable" : "not placeable");
        KemraEngine::Debug::Log(covane::StringNew(line));
    }
    std::string text = "SectionGenerator: nothing can follow " + covane::StringToUTF8(get_gameObject()->get_name());
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

// The kind of the next section, drawn among those that may follow on `side`;
// the run's first sections are starts. -1, logged in debug builds, when
// nothing can follow.
int32_t SectionGenerator::DrawNextKind(int32_t side, const SpawnChoice& choice)
{
    // While fewer than three sections have been counted, the start piece along z is returned
    // without looking at the side.
    if (sectionSerial < 3)
        return kKindStartZ;
    const bool quietJunction = choice.plainJunction && !noVariants;
    const bool featureDraw = choice.newFeature && !noVariants;
    int32_t count = 0;
    // Filters all kinds into candidates. CanPlaceNext says what fits physically, and the tests
    // after it apply the pacing rules. Those left are equally likely.
    for (int32_t i = 0; i < kKindCount; ++i)
    {
        if (!CanPlaceNext(i, side, true))
            continue;
        // A due turn lets corners and junctions in; it does not take the straight kinds out, so a
        // straight can still be drawn.
        if (!choice.turnDue && SectionData::IsCornerOrJunction(i))
            continue;
        // These junctions keep the way ahead open on the section's own axis and add a branch: 11
        // and 12 are open on both 1 and 3, 13 and 14 on both 2 and 4. After a plain section of
        // that axis they need the parameter.
        if (!allowJunctionAfterNormal && (((i == kKindJunctionAZ || i == kKindJunctionBZ) && kind == kKindNormalZ) ||
                                             ((i == kKindJunctionAX || i == kKindJunctionBX) && kind == kKindNormalX)))
            continue;
        // When no new feature is wanted, feature kinds stay out unless they continue the current
        // run.
        if (featureDraw)
        {
            if (!FeatureKindAllowed(i, choice, quietJunction))
                continue;
        }
        else if (SectionData::IsFeature(i) && !SectionData::SameRunGroup(i, kind))
            continue;
        // The alternative mode leaves out runs and singles, even if the tests above let them
        // through.
        if (AltMode() && (SectionData::IsFeatureRun(i) || i == kKindSingleX || i == kKindSingleZ))
            continue;
        if (SectionData::IsExcludedFromDraw(i))
            continue;
        IntAt(candidates, count++) = i;
    }
    if (count == 0)
    {
        LogNothingFollows(side);
        return -1;
    }
    // Range leaves out count itself, so the index stays within the cells filled above.
    return IntAt(candidates, KemraEngine::Random::Range(0, count));
}

// The feature type of the next section: paired and run kinds are features
// by their kind; a plain one may be drawn a variant (3 dip, 4 side, 5 wide).
int32_t SectionGenerator::DrawFeatureType(int32_t drawnKind, const SpawnChoice& choice)
{
    int32_t type = 0;
    if (drawnKind == kKindPairStartZ || drawnKind == kKindPairStartX)
        type = 1;
    else if (SectionData::IsFeatureRun(drawnKind))
        type = 2;
    const bool featureDraw = choice.newFeature && !noVariants;
    // The two themes at height 0. Dip and side variants are offered only there.
    const bool ground = choice.theme == kThemeT1 || choice.theme == kThemeT5;
    // Even when all conditions hold, half of the plain sections stay without a variant.
    if (featureDraw && (drawnKind == kKindNormalZ || drawnKind == kKindNormalX) && !choice.plainJunction &&
        (allowVariant3 || allowVariant4 || allowVariant5) && KemraEngine::Random::Range(0, 2) == 0)
    {
        int32_t variants[3];
        int32_t count = 0;
        if (allowVariant3 && ground)
            variants[count++] = 3;
        if (allowVariant4 && ground)
            variants[count++] = 4;
        // The wide variant is barred in the two low themes and needs a plain section before it,
        // since it resets the turn count in InheritCounters.
        if (choice.theme != kThemeT3 && choice.theme != kThemeT4 && choice.normalBefore && !noVariants && allowVariant5)
            variants[count++] = 5;
        // An empty list leaves type 0, which ApplyVariant ignores.
        if (count > 0)
            type = variants[KemraEngine::Random::Range(0, count)];
    }
    return type;
}

// The kind the next section is made as. A paired start drawn again (or any
// draw in the raised themes) turns this section into the pair's first half
// and the next into its second; a return to the ground level after a change
// of theme makes the next section the mirrored transition.
int32_t SectionGenerator::CreatedKind(int32_t drawnKind, int32_t side, const SpawnChoice& choice)
{
    int32_t created = drawnKind;
    if (featureType == 1 && (kind == kKindPairStartZ || kind == kKindPairStartX))
    {
        // T2 and T6 have pieces for the two halves of a pair but none for a pair start, so there
        // the start has to be replaced whatever was drawn.
        const bool forced = choice.theme == kThemeT2 || choice.theme == kThemeT6;
        if (forced || drawnKind == kind)
        {
            if (kind == kKindPairStartZ)
            {
                // The A half always gets the lower z: going toward +z this section is A and the
                // next B, and going toward -z it is the other way round. The branch below does the
                // same for x.
                SetKind(side == 1 ? kKindPairAZ : kKindPairBZ, choice.theme);
                created = side == 1 ? kKindPairBZ : kKindPairAZ;
            }
            else
            {
                SetKind(side == 2 ? kKindPairAX : kKindPairBX, choice.theme);
                created = side == 2 ? kKindPairBX : kKindPairAX;
            }
        }
    }
    // From T5 to T6 on side 1 this section has become kKindTransTZ of T5, and the next is made as
    // kKindTransUZ of T6. From T4 to T5 ChangeTheme leaves this section as it is, T4 having no
    // transition pieces, so the next one alone is the transition.
    const int32_t before = choice.themeBefore;
    if (choice.themeChanged && (ThemePair(before, choice.theme, kThemeT6, kThemeT5) ||
                                   ThemePair(before, choice.theme, kThemeT5, kThemeT6) ||
                                   ThemePair(before, choice.theme, kThemeT4, kThemeT5)))
        created = SideTable(kReturnTransition, side);
    return created;
}

// Makes the section that follows on `side` and fills in its feature, coins, pickup and counters,
// but does not place or link it: the caller has to Attach it. It may also change this section's
// own kind, so this section's content must not be loaded yet. Null when nothing can follow or the
// pool gives nothing.
SectionGenerator* SectionGenerator::SpawnNext(int32_t side)
{
    EnsureStatics();
    // Judged while this section still has its old kind, since ChangeTheme may rewrite it.
    SpawnChoice choice = ChooseSpawn();
    choice.theme = currentTheme;
    choice.themeBefore = theme;
    // A differing theme is handled as a change. Otherwise the section after a transition, and
    // those within two sections of a turn in T1, are kept plain and straight.
    if (theme != choice.theme)
        ChangeTheme(side, choice);
    else if (featureType == 7 || (sinceTurn <= 2 && theme == kThemeT1))
        choice.turnDue = choice.normalBefore = choice.plainJunction = choice.newFeature = false;
    const int32_t drawnKind = DrawNextKind(side, choice);
    if (drawnKind < 0)
        return nullptr;
    // Drawn for the kind that came out of the draw, not for the one CreatedKind may put in its
    // place. If that is a pair half or a transition, ApplyVariant returns because the section
    // already has a feature.
    const int32_t type = DrawFeatureType(drawnKind, choice);
    const int32_t created = CreatedKind(drawnKind, side, choice);
    SectionGenerator* next = CreateSectionComponent(created, choice.theme);
    if (next == nullptr)
        return nullptr;
    AddDecoration(this, next, side);
    next->drawnKind = drawnKind;
    next->createdKind = created;
    // Pairs and runs are features through their kind; the other types go through ApplyVariant,
    // which also swaps the content name.
    if (type == 1 || type == 2)
        next->featureType = type;
    else
        next->ApplyVariant(type);
    // A plain junction's neighbours get no coins or pickup.
    if (!(choice.plainJunction && !noVariants))
    {
        // Coins come first: PlacePickup declines a section that has them.
        PlaceCoins(next, side, this);
        PlacePickup(next, side, this);
    }
    // Must follow the placing above, as it reads hasFeature, hasCoins and hasPickup of the new
    // section.
    next->InheritCounters(this);
    next->UpdateFootprint();
    next->UpdateRendererAlternation();
    return next;
}

// ---- Content placement ----

namespace
{
// A coin row: its entry and exit lanes (1 centre, 2 and 3 the side lanes)
// and the x of its five coins from the entry end.
struct CoinPattern
{
    // The exit lane is stored in placementB and must match the entry lane of the following row, so
    // that the line of coins does not jump sideways.
    int32_t entry;
    int32_t exit;
    float x[5];
};
// PatternAllowed relies on this order: 0 stays in the centre, 1 and 2 stay at a side, 3 to 6 move
// between centre and side, and 7 and 8 cross from side to side.
constexpr CoinPattern kCoinPatterns[9] = {
    {1, 1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {2, 2, {7.0f, 7.0f, 7.0f, 7.0f, 7.0f}},
    {3, 3, {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f}},
    {1, 2, {0.0f, 1.4f, 2.8f, 4.2f, 6.6f}},
    {3, 1, {-6.6f, -4.2f, -2.8f, -1.4f, 0.0f}},
    {1, 3, {0.0f, -1.4f, -2.8f, -4.2f, -6.6f}},
    {2, 1, {6.6f, 4.2f, 2.8f, 1.4f, 0.0f}},
    {2, 3, {6.6f, 3.3f, 0.0f, -3.3f, -6.6f}},
    {3, 2, {-6.6f, -3.3f, 0.0f, 3.3f, 6.6f}},
};
constexpr float kRowZ[5] = {-25.0f, -12.5f, 0.0f, 12.5f, 25.0f};
// In a corner the row comes in along z to the centre and leaves toward -x, in the local frame that
// OrientToEntry turns and mirrors.
constexpr float kCornerX[5] = {0.0f, 0.0f, 0.0f, -12.5f, -25.0f};
constexpr float kCornerZ[5] = {-25.0f, -12.5f, 0.0f, 0.0f, 0.0f};
// Heights above the theme's ground for a row over an obstacle. kWayDown brings the row after it
// from 15 back to the ground.
constexpr float kJumpArc[5] = {18.0f, 20.0f, 20.0f, 20.0f, 18.0f};
constexpr float kWayDown[5] = {15.0f, 11.0f, 6.0f, 1.0f, 0.0f};
// Each coin starts 36 degrees further round than the one before it.
constexpr float kSpinStep = 36.0f;
constexpr float kPickupHeight = 20.0f;
constexpr float kConnectorTilt = 14.4f;
constexpr float kConnectorRise = 6.5f;
// 300 units squared, compared with a squared distance to save the root.
constexpr float kDecorationReachSquared = 90000.0f;
constexpr int32_t kKindTokenLimit = 3;
constexpr float kChargePickupGap = 3000.0f;

// No check for null or range: PlaceCoins calls EnsureStatics first, which creates the four flags.
bool TutorialFlag(int32_t index)
{
    return reinterpret_cast<const bool*>(covane::ArrayElements(SectionGenerator::tutorialFlags))[index];
}

// Outside the alternative mode the tutorial flags open patterns 0 to 6 step by step. In that mode
// 0 to 2 are closed, 3 to 6 are open whatever the flags say, and 7 and 8 are added.
bool PatternAllowed(int32_t pattern, bool alt)
{
    if (pattern == 0)
        return TutorialFlag(0) && !alt;
    if (pattern <= 2)
        return TutorialFlag(1) && !alt;
    if (pattern <= 6)
        return TutorialFlag(3) || alt;
    return alt;
}

// The side-lane pattern a feature run of `kind` entered from side `side`
// takes, 0 for none.
int32_t FeatureRunPattern(int32_t kind, int32_t side)
{
    // Both directions lead to the same lane on the ground. For the A run along z, side 1 takes
    // pattern 1 with x 7, which PlaceCoins mirrors to -7, and side 3 takes pattern 2 with x -7,
    // which it leaves alone.
    if (kind >= kKindRunMidAZ && kind <= kKindRunEndAZ)
        return side == 1 ? 1 : side == 3 ? 2 : 0;
    if (kind >= kKindRunMidBZ && kind <= kKindRunEndBZ)
        return side == 1 ? 2 : side == 3 ? 1 : 0;
    if (kind >= kKindRunMidBX && kind <= kKindRunEndBX)
        return side == 2 ? 1 : side == 4 ? 2 : 0;
    if (kind >= kKindRunMidAX && kind <= kKindRunEndAX)
        return side == 2 ? 2 : side == 4 ? 1 : 0;
    return 0;
}

bool IsPairKind(int32_t kind)
{
    return kind >= kKindPairAZ && kind <= kKindPairBX;
}
}

// Puts a row of five coins on `next`, or leaves it empty. The row depends on the section before:
// its counters decide whether coins are due, its exit lane which patterns fit, and its placementC
// whether the row has to come down from a raised one. `side` is the side of `before` on which
// `next` will lie, and so the direction of travel.
void SectionGenerator::PlaceCoins(SectionGenerator* next, int32_t side, SectionGenerator* before)
{
    EnsureStatics();
    const bool alt = AltMode();
    if (!Game::IsLive(before) || next->hasCoins || !coinsEnabled)
        return;
    // InheritCounters holds sinceCoins still during a block, so the gap test keeps passing until
    // the block is full. With length 5 and gap 6, five sections get coins and then seven stay
    // empty.
    if (before->coinStreak >= coinBlockLength || before->sinceCoins <= coinGap || (alt && before->sinceTurn < 3))
        return;
    // Sections with a feature get coins if it is a run or a wide variant; other features need
    // tutorial flag 2.
    if (next->hasFeature && !(next->featureType == 2 || next->featureType == 5 || TutorialFlag(2)))
        return;
    if (next->featureType == 7 || SectionData::IsJunction(next->kind))
        return;
    // The coin values the two steps of the run's coin phase give.
    int32_t low = 1;
    // Without either step the values are 1 and 1, with the first alone 1 and 2, with both 2 and 3,
    // and with the second alone 3 and 3.
    int32_t high = 1;
    if (coinValueStep1)
    {
        low = coinValueStep2 ? 2 : 1;
        high = coinValueStep2 ? 3 : 2;
    }
    else if (coinValueStep2)
        low = high = 3;
    // Entity kinds of the five coins. With only the first step they are 1, 1, 2, 2, 1, and the
    // last is 1 in any phase. The alternative mode alternates 0 and 9.
    const int32_t kinds[5] = {alt ? 0 : low, alt ? 9 : low, alt ? 0 : high, alt ? 9 : high, alt ? 0 : 1};
    const float h = ThemeHeight(next->theme);
    float heights[5];
    const int32_t feature = next->featureType;
    // These rows take the high arc. For a single that is drawn at even chance, so its coins may
    // also lie low.
    const bool overFeature =
        next->hasFeature && (feature == 1 || feature == 3 || feature == 4 || (feature == 6 && TutorialFlag(2) && Chance50()));
    for (int32_t i = 0; i < 5; ++i)
        heights[i] = (overFeature ? kJumpArc[i] : 3.0f) + h;
    // Tells the next section's row that this one ended high.
    if (overFeature)
        next->placementC = true;
    // The patterns the row may take, then those continuing the row before.
    int32_t allowed[9];
    int32_t count = 0;
    if (feature == 2)
    {
        // A run leaves one lane for coins, so there is one pattern at most. If it is not allowed
        // yet, or does not start in the lane the last row ended in, the section stays empty.
        const int32_t only = FeatureRunPattern(next->kind, side);
        if (only != 0 && PatternAllowed(only, alt))
            allowed[count++] = only;
    }
    else
    {
        for (int32_t pattern = 0; pattern < 9; ++pattern)
            if (PatternAllowed(pattern, alt))
                allowed[count++] = pattern;
    }
    // 0 when the section before had no coins, and then any allowed pattern may start. After lane 2
    // the patterns 1, 6 and 7 are left, as far as they were allowed.
    const int32_t lane = before->placementB;
    if (lane >= 1 && lane <= 3)
    {
        int32_t kept = 0;
        // Compacts the list in place: kept never passes i, so no entry is overwritten before it is
        // read.
        for (int32_t i = 0; i < count; ++i)
            if (kCoinPatterns[allowed[i]].entry == lane)
                allowed[kept++] = allowed[i];
        count = kept;
    }
    const bool corner = SectionData::IsCorner(next->kind);
    // The corner path runs through the centre, so it can only continue a row that ended in lane 1;
    // a block never starts in a corner.
    if ((corner && lane != 1) || count == 0)
        return;
    // The row before ended high and this one lies low, so its heights lead down: 15, 11, 6, 1 and
    // 0 above the ground.
    if (before->placementC && !next->placementC)
        for (int32_t i = 0; i < 5; ++i)
            heights[i] = kWayDown[i] + h;
    const CoinPattern& row = kCoinPatterns[allowed[KemraEngine::Random::Range(0, count)]];
    next->placementA = row.entry;
    next->placementB = row.exit;
    const float yaw = side == 2 || side == 4 ? -90.0f : 0.0f;
    for (int32_t i = 0; i < 5; ++i)
    {
        PooledEntity* coin = PooledEntity::Spawn(kinds[i]);
        if (coin == nullptr)
            continue;
        KemraEngine::Transform* placed = coin->OwnTransform();
        placed->set_eulerAngles(Vector3(0.0f, yaw + (kinds[i] != 9 ? kSpinStep * static_cast<float>(i) : 0.0f), 0.0f));
        placed->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
        // Makes the coin a child of the section, so it must come before the local position is set
        // further down.
        next->AddPickup(coin);
        // Saved and written back so that the coin keeps its own rate across ResetMotion.
        const float spin = coin->spinRate;
        coin->ResetMotion();
        coin->spinRate = spin;
        Vector3 local;
        if (corner)
            local = Vector3(kCornerX[i], heights[i], kCornerZ[i]);
        else
        {
            // The entry end always takes the pattern's first x.
            const bool reversed = side == 3 || side == 4;
            // kRowZ runs from -z to +z, so for sides 3 and 4 the entry end is the last cell and
            // the pattern is read backwards. Pattern 3 on side 3 puts x 0 at z 25 and x 6.6 at z
            // -25; on side 1 it puts 0 at z -25 and -6.6 at z 25.
            const float x = row.x[reversed ? 4 - i : i];
            local = Vector3(side == 1 || side == 4 ? -x : x, heights[reversed ? 4 - i : i], kRowZ[i]);
        }
        placed->set_localPosition(local);
        // Taken after the final position is set, since it is the position being stored.
        coin->StoreHomePosition();
    }
    next->hasCoins = true;
}

// Places at most one pickup on `next`, and none when it has coins, a turn or the wide variant.
// `before` supplies the distances since the last pickup and turn, because the counters of `next`
// are not set yet.
void SectionGenerator::PlacePickup(SectionGenerator* next, int32_t /*side*/, SectionGenerator* before)
{
    EnsureStatics();
    if (!Game::IsLive(before) || !pickupsEnabled || before->sincePickup <= minPickupGap || before->featureType == 5)
        return;
    if (next->hasCoins || next->hasPickup || before->sinceTurn < 3 || SectionData::IsCornerOrJunction(next->kind))
        return;
    // No pickup where the ground rises toward the next section.
    if (ThemeHeight(before->theme) < ThemeHeight(next->theme) || next->featureType == 5)
        return;
    const bool alt = AltMode();
    // 20 above the higher of the two grounds; going from T1 at 0 down to T3 at -15 gives 20. Above
    // a single it hangs 5 higher.
    float height = std::fmax(ThemeHeight(before->theme), ThemeHeight(next->theme)) + kPickupHeight;
    if (next->featureType == 6)
        height += 5.0f;
    int32_t count = 0;
    if (!alt)
    {
        const float chances[4] = {spawnChanceBonus, spawnChanceShield, spawnChanceMagnet, spawnChanceBoost};
        // The candidates are the entity kinds 4 to 7, in the order of the chances above.
        for (int32_t i = 0; i < 4; ++i)
            if (chances[i] > 0.0f)
                IntAt(pickupCandidates, count++) = 4 + i;
    }
    int32_t pickup = 0;
    // An ordinary pickup appears in half of the cases. The two below are not subject to this draw.
    if (count > 0 && KemraEngine::Random::Range(0, 2) == 0)
        pickup = IntAt(pickupCandidates, KemraEngine::Random::Range(0, count));
    RunController* run = Run();
    if (Game::IsLive(run))
    {
        PlayerCharacter* player = run->GetPlayer();
        // Later choices replace earlier ones: the event pickup 10 goes before an ordinary one, and
        // the charge pickup 8 before both.
        if (!alt && player != nullptr && player->GetEventTokens() < kKindTokenLimit &&
            run->distance - run->eventStartMark > run->eventSpan)
            pickup = 10;
        if (spawnChanceCharge > 0.0f && run->distance - run->secondStartMark >= kChargePickupGap)
            pickup = 8;
    }
    if (pickup == 0)
    {
        // Records that a pickup was due here but none was chosen.
        next->pickupSkipped = true;
        return;
    }
    PooledEntity* entity = PooledEntity::Spawn(pickup);
    if (entity == nullptr)
        return;
    next->AddPickup(entity);
    // A local position, so it has to follow AddPickup, which sets the parent.
    entity->OwnTransform()->set_localPosition(Vector3(0.0f, height, 0.0f));
    next->pickupKind = pickup;
    next->hasPickup = true;
}

// Adds an extra piece to `next` in themes T2 and T3. Nothing is added when the section before is
// in T1, when there is no player, or when that section is more than 300 units from the player.
void SectionGenerator::AddDecoration(SectionGenerator* before, SectionGenerator* next, int32_t side)
{
    if (!Game::IsLive(before) || before->theme == kThemeT1)
        return;
    RunController* run = Run();
    PlayerCharacter* player = Game::IsLive(run) ? run->GetPlayer() : nullptr;
    if (player == nullptr ||
        (before->Position() - player->OwnTransform()->get_position()).get_sqrMagnitude() > kDecorationReachSquared)
        return;
    if (next->theme == kThemeT2 && IsPairKind(before->kind) && IsPairKind(next->kind))
        return;
    covane::String* name = nullptr;
    int32_t turns = 0;
    if (next->theme == kThemeT3)
    {
        name = covane::StringNew(kDecorationT3);
        // One quarter turn per side code. Side 4 would be a full turn, so it counts as none.
        turns = side >= 1 && side <= 3 ? side : 0;
    }
    else if (next->theme == kThemeT2 && side >= 1 && side <= 4)
        name = GetContentName(side >= 3 ? kKindPairBZ : kKindPairAZ, kThemeT2);
    // The name is still null for other themes, and this test has to treat null like an empty
    // string.
    if (covane::StringLength(name) == 0)
        return;
    KemraEngine::GameObject* piece = next->Load(name, covane::StringNew(kContentPoolName));
    if (Game::IsLive(piece) && turns != 0)
        static_cast<KemraEngine::Transform*>(piece->get_transform())->Rotate(0.0f, 90.0f * static_cast<float>(turns), 0.0f);
}

// The connector is instantiated and not taken from a pool, which is why ReleaseAll destroys it.
// Null without a live run or without a prefab set on it.
KemraEngine::GameObject* SectionGenerator::SpawnConnector(SectionGenerator* section)
{
    RunController* run = Run();
    if (!Game::IsLive(run) || !run->connectorPrefab)
        return nullptr;
    auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(run->connectorPrefab.Get());
    made->set_active(true);
    static_cast<KemraEngine::Transform*>(made->get_transform())
        ->set_parent(static_cast<KemraEngine::Transform*>(section->get_transform()));
    return made;
}

// Gives a section its connector, sloped if a neighbour lies higher and level otherwise. `from` and
// `to` are the sections before and after it, `fromSide` the side it is entered by. It also sets
// guideWidget, which UpdateGuides needs.
void SectionGenerator::PlaceConnector(SectionGenerator* section, SectionGenerator* from, SectionGenerator* to, int32_t fromSide)
{
    // One connector per section, so PlaceConnectors can pass over the same sections again.
    if (section->connector)
        return;
    // A missing neighbour counts as lying at the same height, so it causes no slope.
    float b = section->GetHeight();
    const float dA = from != nullptr ? from->GetHeight() : b;
    const float dB = to != nullptr ? to->GetHeight() : b;
    // Pairs and runs get a connector even on level ground; other sections only at a change of
    // height, and not in T2 or T6.
    if (section->featureType != 1 && section->featureType != 2)
    {
        if (dA == b && dB == b)
            return;
        if (section->theme == kThemeT2 || section->theme == kThemeT6)
            return;
    }
    KemraEngine::GameObject* ramp = SpawnConnector(section);
    if (ramp == nullptr)
        return;
    auto* placed = static_cast<KemraEngine::Transform*>(ramp->get_transform());
    if (section->RunsAlongX())
        placed->Rotate(0.0f, 0.0f, 90.0f);
    const bool flip = fromSide != 1 && fromSide != 4;
    // Rising toward the next section: with b 0 and dB 15, entered from side 3, the tilt is -14.4
    // degrees and the connector is lifted to 6.5.
    if (b < dB)
    {
        placed->Rotate(flip ? -kConnectorTilt : kConnectorTilt, 0.0f, 0.0f);
        b += kConnectorRise;
    }
    else if (from != nullptr && b < dA && from->theme != kThemeT2)
    {
        // The opposite tilt, for a section lying lower than the one it is entered from.
        placed->Rotate(flip ? kConnectorTilt : -kConnectorTilt, 0.0f, 0.0f);
        b += kConnectorRise;
    }
    else
        b -= 1.0f;
    placed->set_localPosition(Vector3(0.0f, b, 0.0f));
    section->connector = ramp;
    section->guideWidget = ramp->GetComponentInChildren<UIWidget>(true);
    section->UpdateFootprint();
}

// Walks away from fromSide for `depth` sections and connects those that have a neighbour straight
// opposite their entry. A corner has none there, so it gets no connector, but the walk goes on
// through its other sides.
void SectionGenerator::PlaceConnectors(int32_t depth, int32_t fromSide)
{
    if (depth <= 0)
        return;
    SectionGenerator* to = GetNeighbour(OppositeSide(fromSide));
    if (to != nullptr)
        PlaceConnector(this, GetNeighbour(fromSide), to, fromSide);
    for (int32_t side : {1, 3, 2, 4})
        if (side != fromSide)
            if (SectionGenerator* next = GetNeighbour(side))
                next->PlaceConnectors(depth - 1, OppositeSide(side));
}

// Attach passes false for checkKind, since SpawnNext may create another kind than the one checked
// in the draw. The side must be free and open in either case.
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
    // Straight kinds are open at both ends of their axis. These tests come before the table
    // because SectionData::HasExit has rows for corners and junctions only.
    if (SectionData::RunsAlongZ(kind))
        return side == 1 || side == 3;
    if (SectionData::RunsAlongX(kind))
        return side == 2 || side == 4;
    if (SectionData::IsCornerOrJunction(kind))
        return SectionData::HasExit(kind, side);
    if (kind == kKindStart46)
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
    // Kinds that are no piece are closed on all sides, so BuildAhead stops at them.
    return false;
}

// Decides by kind alone whether nextKind may lie on `side`. Pairs and runs come first, with fixed
// partners; any other kind falls through to the SectionData list for that side. The lists also
// name the start kinds, which the draw excludes later.
bool SectionGenerator::CanFollow(int32_t nextKind, int32_t side)
{
    auto in = [](int32_t value, std::initializer_list<int32_t> set) {
        for (int32_t each : set)
            if (each == value)
                return true;
        return false;
    };
    switch (side)
    {
    case 1:
        // The second half may follow the first, but a plain section may as well, so the rule does
        // not force a pair to be completed.
        if (kind == kKindPairAZ) return in(nextKind, {kKindStartZ, kKindNormalZ, kKindPairBZ});
        // A finished run, or a single run piece, has to be followed by a plain stretch or a start
        // before anything else comes.
        if (in(kind, {kKindRunSingleZ, kKindRunEndAZ, kKindRunEndBZ})) return in(nextKind, {kKindStartZ, kKindNormalZ});
        // A run goes from its start through any number of middle pieces to its end, within its own
        // A or B group.
        if (in(kind, {kKindRunMidAZ, kKindRunStartAZ})) return in(nextKind, {kKindRunMidAZ, kKindRunEndAZ});
        if (in(kind, {kKindRunMidBZ, kKindRunStartBZ})) return in(nextKind, {kKindRunMidBZ, kKindRunEndBZ});
        return SectionData::OpensSouth(nextKind);
    case 2:
        if (kind == kKindPairAX) return in(nextKind, {kKindStartX, kKindNormalX, kKindPairBX});
        if (in(kind, {kKindRunSingleX, kKindRunEndBX, kKindRunEndAX})) return in(nextKind, {kKindStartX, kKindNormalX});
        if (in(kind, {kKindRunMidBX, kKindRunStartBX})) return in(nextKind, {kKindRunMidBX, kKindRunEndBX});
        if (in(kind, {kKindRunMidAX, kKindRunStartAX})) return in(nextKind, {kKindRunMidAX, kKindRunEndAX});
        return SectionData::OpensWest(nextKind);
    // Runs keep their direction on the ground, so going toward -z they are met from the other end:
    // from the end piece through the middle pieces back to the start. Side 4 relates to side 2 in
    // the same way.
    case 3:
        if (kind == kKindPairBZ) return in(nextKind, {kKindStartZ, kKindNormalZ, kKindPairAZ});
        if (in(kind, {kKindRunSingleZ, kKindRunStartAZ, kKindRunStartBZ})) return in(nextKind, {kKindStartZ, kKindNormalZ});
        if (in(kind, {kKindRunMidAZ, kKindRunEndAZ})) return in(nextKind, {kKindRunMidAZ, kKindRunStartAZ});
        if (in(kind, {kKindRunMidBZ, kKindRunEndBZ})) return in(nextKind, {kKindRunMidBZ, kKindRunStartBZ});
        return SectionData::OpensNorth(nextKind);
    case 4:
        if (kind == kKindPairBX) return in(nextKind, {kKindStartX, kKindNormalX, kKindPairAX});
        if (in(kind, {kKindRunSingleX, kKindRunStartBX, kKindRunStartAX})) return in(nextKind, {kKindStartX, kKindNormalX});
        if (in(kind, {kKindRunMidBX, kKindRunEndBX})) return in(nextKind, {kKindRunMidBX, kKindRunStartBX});
        if (in(kind, {kKindRunMidAX, kKindRunEndAX})) return in(nextKind, {kKindRunMidAX, kKindRunStartAX});
        return SectionData::OpensEast(nextKind);
    default:
        return false;
    }
}

// Places `next` one section length away on side `d` and links both ways. Returns false, with
// nothing changed, when `next` is not live or the side is taken or closed.
bool SectionGenerator::Attach(SectionGenerator* next, int32_t d)
{
    if (!Game::IsLive(next) || !CanPlaceNext(next->kind, d, false))
        return false;
    // Must be set first: OrientToEntry reads it to choose the turn.
    next->entrySide = OppositeSide(d);
    next->OrientToEntry();
    // The offset is in x and z only, so `next` takes over this section's own y.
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
    // Both links are needed: the walks skip the side they came from by its code, and
    // RemoveBranches and the branch queries rely on the way back.
    SetNeighbour(d, next);
    next->SetNeighbour(OppositeSide(d), this);
    next->parent = this;
    // Repeated here because the footprint depends on the position, which was still the old one in
    // SpawnNext.
    next->UpdateFootprint();
    // Comes after placing and linking, so the run controller gets a section that is already in the
    // tree.
    if (RunController* run = Run(); Game::IsLive(run))
        run->OnSectionAttached(next);
    // A corner or junction is announced itself, so a feature directly behind it is not announced
    // again.
    if (IsCornerOrJunction() && next->hasFeature)
        next->announcePending = false;
    return true;
}

// Turns one corner model into the four corner kinds. Unturned it is open toward -z and -x, as kind
// 7 is. For kind 8 entered from side 3 the z mirror swaps -z for +z, and the half turn then brings
// the openings to -z and +x, its sides 3 and 2.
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
    // Straight pieces get the same yaw from either end, so their local frame does not depend on
    // the direction of travel. PlaceCoins makes up for that by reversing its rows.
    default: yaw = (entrySide == 2 || entrySide == 4) ? 90.0f : 0.0f; break;
    }
    // Written for every kind, as a mirrored scale would otherwise stay from an earlier use.
    own->set_localScale(scale);
    own->set_localRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
}

// Sets this section's distance counters from those of the section before, `p`. The counters are in
// sections and include this one, so sinceTurn is 1 on the first section after a turn.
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
        // The wide variant and the single count like a turn, so a new straight is measured from
        // them.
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
        // Within a block the old distance is carried along, and the section that fills the block
        // sets it to 0. With a length of 5, the fifth row does that.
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
        // A pickup restarts the turn and feature distances too, which keeps turns and theme
        // changes away from the sections just after it.
        sinceTurn = 0;
        sinceFeature = 0;
    }
    else
        sincePickup = p->sincePickup + 1;
    // Applies to the transition and to the section after it, so neither counts toward the
    // distances.
    if (SectionData::IsTransition(kind) || SectionData::IsTransition(p->kind))
    {
        sinceTurn = 0;
        sinceFeature = 0;
    }
}

// Makes sure that the world reaches `depth` sections beyond this one on each open side except the
// one it was entered by. It returns the last section when the way has no fork, and null after a
// fork or a dead end.
SectionGenerator* SectionGenerator::BuildAhead(int32_t depth, int32_t fromSide)
{
    if (depth == 0)
        return this;
    // Counts the ways on, whether they are built already or not; the return value depends on it.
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
            // An existing neighbour costs one step of depth like a new one, so repeated calls only
            // add what is missing at the far end.
            last = there->BuildAhead(depth - 1, OppositeSide(side));
            continue;
        }
        SectionGenerator* next = SpawnNext(side);
        if (next == nullptr)
        {
            // Nothing could follow. The side stays free, so a later call tries it again.
            last = nullptr;
            continue;
        }
        Attach(next, side);
        // This section's content is loaded only now because SpawnNext may have changed its kind.
        // The sections at the very end stay without content until a later call builds beyond them.
        // With several open sides the prepared flag makes the repeats harmless.
        PrepareContent(fromSide);
        last = next->BuildAhead(depth - 1, OppositeSide(side));
    }
    return open == 1 ? last : nullptr;
}

// A square of 60 around the position, with z stored as the rectangle's y. At x 60, z 0 it covers x
// 30 to 90 and z -30 to 30. FindSectionAt reads it, so it has to be renewed after each move.
void SectionGenerator::UpdateFootprint()
{
    const Vector3 at = Position();
    footprint = KemraEngine::Rect{at.x - 30.0f, at.z - 30.0f, 60.0f, 60.0f};
}

void SectionGenerator::PrepareContent(int32_t side)
{
    // Runs once per use of the section; ResetForReuse clears the flag.
    if (prepared)
        return;
    prepared = true;
    LoadContent();
    if (RunController* run = Run(); Game::IsLive(run))
        run->PlaceZoneTarget(this, OppositeSide(side));
}

void SectionGenerator::LoadContent()
{
    // An empty name means the theme has no piece for this kind, which is no error.
    if (covane::StringLength(contentName) == 0)
        return;
    covane::String* pool = covane::StringNew(kContentPoolName);
    PrefabLoader::ForPool(pool);
    KemraEngine::GameObject* piece = Load(contentName, pool);
    // PickMarker reads the markers of the piece loaded here; until then it has none to offer.
    if (Game::IsLive(piece))
        markerHolder = piece->GetComponent<MarkerHolder>();
    // Has to follow the load, since the new piece brings its own renderers.
    UpdateRendererAlternation();
    if (!Game::IsLive(piece) && KemraEngine::Debug::get_isDebugBuild())
    {
        std::string text = "SectionGenerator: content " + covane::StringToUTF8(contentName) + " did not load";
        KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
    }
}

// Thins out the renderers whose material name contains the alternating word and enables all
// others. The counter is shared between sections, so the pattern runs on across them and depends
// on the order of the calls.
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
        // The name is put in lower case before the search, so the word has to be lower case as
        // well.
        covane::String* name = Game::IsLive(material) ? covane::StringToLower(material->get_name()) : nullptr;
        if (name == nullptr || !covane::StringContains(name, word))
        {
            renderer->set_enabled(true);
            continue;
        }
        // With 6 quality levels, level 5 shows every second of these renderers and level 4 every
        // third; below level 4 all of them are off.
        rendererCounter = (rendererCounter + 1) % (level < levels - 1 ? 3 : 2);
        renderer->set_enabled(level >= levels - 2 && rendererCounter == 0);
    }
}

// ---- releasing ----

void SectionGenerator::RemoveBranches(int32_t keepSide)
{
    // Works from the far ends inward: a neighbour first removes its own branches, then is
    // released, and then the link to it is dropped. Each is told to keep the side that leads back
    // here, or the walk would return to this section.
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
    // The section it was attached to may have been among those removed; the link on keepSide still
    // stands.
    parent = nullptr;
}

// The linked entity is given back on its own after the base class has done its part, and the link
// is dropped so that it is not released twice.
void SectionGenerator::Release()
{
    WorldPiece::Release();
    if (linkedEntity)
    {
        PrefabLoader::Release(linkedEntity->get_gameObject());
        linkedEntity = nullptr;
    }
}

// Takes a pickup over as a child and into the list. If another section held it, it leaves that
// list first, so it is never listed by two sections at once.
void SectionGenerator::AddPickup(PooledEntity* pickup)
{
    auto* own = static_cast<KemraEngine::Transform*>(get_transform());
    KemraEngine::Transform* placed = pickup->OwnTransform();
    pickup->placedTransform = placed;
    pickup->placedObject = pickup->get_gameObject();
    KemraEngine::Transform* from = placed->get_parent();
    if (from != own)
    {
        if (KemraEngine::Object::op_Implicit(from))
            if (auto* before = from->GetComponent<SectionGenerator>(); Game::IsLive(before))
                before->RemovePickup(pickup);
        placed->set_parent(own);
    }
    // Created when first needed and kept afterwards; ReleaseContent and ResetForReuse only empty
    // it.
    if (placedPickups == nullptr)
    {
        static covane::Class* listClass = covane::ClassFromFullName(kPickupListClass);
        placedPickups = covane::ListNew(listClass);
    }
    // Adding the same pickup again does nothing, so the list holds no duplicates.
    if (covane::ListIndexOf(placedPickups, &pickup) < 0)
        covane::ListAdd(placedPickups, &pickup);
}

void SectionGenerator::RemovePickup(PooledEntity* pickup)
{
    if (placedPickups == nullptr)
        return;
    const int32_t index = covane::ListIndexOf(placedPickups, &pickup);
    if (index >= 0)
        covane::ListRemoveAt(placedPickups, index);
}

// Unlike RemovePickup this checks nothing: the list must exist and the index must be valid. Later
// entries move down by one, which matters to a caller going through PickupAt.
void SectionGenerator::RemovePickupAt(int32_t index)
{
    covane::ListRemoveAt(placedPickups, index);
}

PooledEntity* SectionGenerator::PickupAt(int32_t index)
{
    // Read straight from the list's storage: the scan asks for every entry each frame.
    if (placedPickups == nullptr || index < 0 || index >= placedPickups->_size)
        return nullptr;
    return static_cast<PooledEntity*>(covane::ArrayGetObject(placedPickups->_items, size_t(index)));
}

// Returns the pooled entities below this section, coins and pickups among them, and forgets the
// references to them. It goes by the object tree and not by placedPickups, so entities that were
// never listed go back too. The flags hasCoins and hasPickup stay as they are.
void SectionGenerator::ReleaseContent()
{
    covane::Array* entities = GetComponentsInChildren<PooledEntity>(true);
    for (size_t i = 0; i < covane::ArrayLength(entities); ++i)
    {
        auto* entity = static_cast<PooledEntity*>(covane::ArrayGetObject(entities, i));
        PrefabLoader::Release(entity->get_gameObject());
    }
    if (placedPickups != nullptr)
        covane::ListClear(placedPickups);
    guideWidget = nullptr;
    alternatingRenderers = nullptr;
    gizmoHighlight = false;
    UpdateFootprint();
}

// Destroys the connector and clears this section's own four links. The neighbours' links back to
// it are not touched.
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
    // Clears the state of the former use: kind, flags, placement, counters and links. SpawnNext
    // and PrepareContent expect these at zero; a leftover prepared flag, for instance, would keep
    // the new content from loading.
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
    // Empties the list without releasing what was in it; that is ReleaseContent's work.
    if (placedPickups != nullptr)
        covane::ListClear(placedPickups);
    static_cast<KemraEngine::Transform*>(get_transform())->set_localRotation(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
}

// Shows the guides from the root section outward. The root is always on; beyond it they stay on
// until the third corner or junction on a way, which is off itself. The count is passed by value,
// so each branch counts for itself.
void SectionGenerator::UpdateGuides(bool active, int32_t fromSide, bool isRoot, int32_t turnCount)
{
    bool on = false;
    if (isRoot)
        on = true;
    else if (active)
    {
        if (IsCornerOrJunction())
            ++turnCount;
        // `active` carries the result of the section before, so once a way is off it stays off to
        // its end.
        on = turnCount < 3;
    }
    if (on && guideWidget)
    {
        // The widget comes from the connector, so sections without one have nothing to switch.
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
    // An invalid side gives null just as an empty one does, so callers need not check the side
    // first.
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

// Sets one direction only; Attach calls it on both sections to make a full link.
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
// The side a branch leads to, and the three kinds that are open both there and on the entry side.
struct Branch
{
    int32_t side;
    int32_t kinds[3];
};
// Per entry side 1..4: the left and the right branch.
constexpr Branch kLeft[5] = {{0, {0, 0, 0}}, {2, {10, 12, 13}}, {3, {8, 12, 14}}, {4, {7, 11, 14}}, {1, {9, 11, 13}}};
// Entered from side 1 the right branch is side 4, and 9, 11 and 13 are the kinds open on both 1
// and 4. A change in SectionData's exit rows has to be followed here.
constexpr Branch kRight[5] = {{0, {0, 0, 0}}, {4, {9, 11, 13}}, {1, {10, 12, 13}}, {2, {8, 12, 14}}, {3, {7, 11, 14}}};

bool BranchHolds(const Branch& branch, int32_t kind)
{
    return branch.kinds[0] == kind || branch.kinds[1] == kind || branch.kinds[2] == kind;
}
}

// Null has three causes: an invalid entry side, a kind without a way to the left, or nothing
// attached there yet.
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

// Looks at attached neighbours only, so the answer can change as sections are linked or removed.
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

// Depth-first search for the section whose footprint holds the point. `all` is true for the first
// section only, so that it looks in all directions; the recursion passes false and never turns
// back.
SectionGenerator* SectionGenerator::FindSectionAt(float x, float z, int32_t fromSide, bool all, int32_t depth)
{
    if (RectContains(footprint, x, z))
        return this;
    if (IsCornerOrJunction())
    {
        // Depth is spent at corners and junctions, not on straights. With depth 2 the search
        // passes one of them and stops at the second, whose own footprint is still tested.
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

// Finds a corner or junction near the point; other sections are only passed through. Here each
// section costs one step of depth, unlike in FindSectionAt.
SectionGenerator* SectionGenerator::FindSectionNear(Vector3 point, float r, int32_t fromSide, bool all, int32_t depth)
{
    if (IsCornerOrJunction())
    {
        const Vector3 at = Position();
        const float dx = point.x - at.x;
        const float dz = point.z - at.z;
        const bool within = std::sqrt(dx * dx + dz * dz) <= r;
        // The square encloses the circle, so it settles nearly all cases; the circle adds just the
        // points where its edge touches the square.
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

// Asks the section's own object first and then, if it is live, the loaded content instance.
bool SectionGenerator::AnyAreaContains(Vector3 point)
{
    if (AreaPolygon::AnyContains(get_gameObject(), point.x, point.z))
        return true;
    return Game::IsLive(instance) && AreaPolygon::AnyContains(instance, point.x, point.z);
}

// Tests a square of side 2r around the centre, and only for corners and junctions; straight
// sections always answer false.
bool SectionGenerator::ContainsNear(Vector3 point, float r)
{
    if (!IsCornerOrJunction())
        return false;
    const Vector3 at = Position();
    probeRect = KemraEngine::Rect{at.x - r, at.z - r, 2.0f * r, 2.0f * r};
    return RectContains(probeRect, point.x, point.z);
}

// Like FindSectionNear, but sections with a feature count too and a square of twice the margin is
// tested. The first hit in side order is returned, which need not be the nearest.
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
    // Marker kinds 4 and 2 share the markers of 3 and 1.
    int32_t wanted = markerKind;
    if (markerKind == 4)
        wanted = 3;
    else if (markerKind == 2)
        wanted = 1;
    MarkerHolder* holder = markerHolder.Get();
    // Goes through the markers twice: the first pass counts those that fit, the second walks to
    // the drawn one, so no list is needed.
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
        // The countdown stands last in the condition, so it moves only on markers that fit. With
        // three of them and a pick of 1, the first lowers it to 0 and the second is returned.
        if (Game::IsLive(marker) && marker->markerKind == wanted && pick-- == 0)
            return marker;
    }
    return nullptr;
}

// Links an entity to the section, which then gives it back to its pool in Release. A PartsEntity
// also gets a link to the section; other entities do not.
void SectionGenerator::BindEntity(GameEntity* entity)
{
    linkedEntity = entity;
    static covane::Class* partsClass = covane::ClassFromFullName(PartsEntity::kScriptTypeName);
    if (Game::IsLive(entity) && covane::ObjectIsInstanceOf(entity, partsClass))
        static_cast<PartsEntity*>(entity)->linkedSection = this;
}

// ---- MarkerHolder ----

int32_t MarkerHolder::MarkerCount()
{
    return static_cast<int32_t>(covane::ArrayLength(markers));
}

PlacementMarker* MarkerHolder::GetMarker(int32_t index)
{
    // The limit is read from the array on each call, and an index outside it gives null.
    if (index < 0 || index >= MarkerCount())
        return nullptr;
    return static_cast<PlacementMarker*>(covane::ArrayGetObject(markers, index));
}

namespace
{
using namespace covane;

// For statics whose array type has to be spelled out: the offset stays 0, and the address says
// where the value is.
constexpr FieldDef StaticTyped(const char* name, const char* typeName, void* address)
{
    return FieldDef{name, typeName, 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic), address, nullptr};
}

// Most instance fields are run state and not serialized; of the public ones only kind and theme
// are kept.
constexpr uint32_t kRuntime = kFieldPublic | kFieldNotSerialized;

// A new field needs a row here as well as in the class, or the runtime does not know of it.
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
    COVANE_FIELD_TYPED(SectionGenerator, placedPickups, kPickupListClass, kFieldPrivate | kFieldNotSerialized),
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
// Construct stands here as the constructor; without that row candidates would not be made for
// script-created sections. Methods not listed, such as SetKind and PickupAt, are for C++ callers.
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
    COVANE_METHOD(SectionGenerator, SpawnConnector, kStatic),
    COVANE_METHOD(SectionGenerator, PlaceConnector, kStatic),
    COVANE_METHOD(SectionGenerator, PlaceConnectors, kMethodPublic),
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
    COVANE_METHOD(SectionGenerator, StartIntroRoutine, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RemoveBranches, kMethodPublic),
    COVANE_METHOD(SectionGenerator, AddPickup, kMethodPublic),
    COVANE_METHOD(SectionGenerator, RemovePickup, kMethodPublic),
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
// The base class is given by name and the size by sizeof, so both follow the C++ declaration and
// must change with it.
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
