// The section generator's scripted routines: the fixed layout of each
// tutorial step and the intro's straight with its one turning piece, one
// section per resume, each yielded as the routine's current value.
#include <vector>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Transform.h"

namespace
{
constexpr int32_t kTheme = 1;
constexpr int32_t kStraightZ = 5;
constexpr int32_t kPlainZ = 1;
constexpr int32_t kStraightX = 6;
constexpr int32_t kPlainX = 2;
constexpr int32_t kTurningPiece = 46;
constexpr int32_t kIntroLeadIn = 8;
constexpr int32_t kIntroPlain = 5;
constexpr int32_t kIntroRunOut = 10;
// The target step: three targets on the 1st, 4th and 7th of nine sections.
constexpr int32_t kZoneTargets = 3;
constexpr int32_t kZoneGroup = 3;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
[[maybe_unused]] constexpr const char* kNotStraightText = "SectionGenerator: the tutorial's path holds a section that is not a straight";
constexpr const char* kNoMarkerText = "SectionGenerator: a zone section of the tutorial has no placement marker";

// One section of a fixed layout: its kind, the side it is attached on, the
// variant it takes (0 none) and what it marks.
struct Piece
{
    int32_t kind;
    int32_t side;
    int32_t variant = 0;
    bool checkpoint = false;
};

void Repeat(std::vector<Piece>& pieces, int32_t count, int32_t kind, int32_t side)
{
    for (int32_t i = 0; i < count; ++i)
        pieces.push_back({kind, side});
}

// The steps whose layout is a plain list of pieces; step 3 and 4 are laid
// by their own loops.
std::vector<Piece> LayoutOf(int32_t step)
{
    std::vector<Piece> pieces;
    switch (step)
    {
    case 0:
        Repeat(pieces, 6, kStraightZ, 1);
        pieces.push_back({8, 1});
        Repeat(pieces, 6, kStraightX, 2);
        pieces.push_back({7, 2});
        Repeat(pieces, 4, kStraightZ, 3);
        pieces.push_back({10, 3});
        Repeat(pieces, 2, kStraightX, 2);
        pieces.push_back({9, 2});
        break;
    case 1:
    case 2:
    {
        const bool first = step == 1;
        pieces.push_back({kStraightZ, 1, first ? 3 : 5});
        Repeat(pieces, first ? 4 : 5, kStraightZ, 1);
        pieces.push_back({kStraightZ, 1, first ? 4 : 5});
        Repeat(pieces, first ? 4 : 5, kStraightZ, 1);
        pieces.push_back({first ? 15 : 36, 1});
        break;
    }
    case 5:
        Repeat(pieces, 3, kStraightZ, 1);
        pieces.back().checkpoint = true;
        return pieces;
    default:
        return pieces;
    }
    pieces.push_back({kStraightZ, 1, 0, true});
    return pieces;
}

// Prepares the section's content from `side`. The zone placement clears
// the marks of tutorial sections; the routine's own marks stand.
void PrepareKeepingMarks(SectionGenerator* section, int32_t side)
{
    const bool zone = section->zoneSection;
    section->PrepareContent(side);
    section->zoneSection = zone;
}

// Makes a section of `kind`, attaches it on `side` of `from` and prepares
// `from`'s content from the side the path came from. Null, with the new
// section given back, when it does not fit there.
SectionGenerator* Lay(SectionGenerator* from, int32_t kind, int32_t side, int32_t variant = 0)
{
    SectionGenerator* next = SectionGenerator::CreateSectionComponent(kind, kTheme);
    if (!Game::IsLive(next))
        return nullptr;
    if (variant != 0)
        next->ApplyVariant(variant);
    if (!from->Attach(next, side))
    {
        next->CallRelease();
        return nullptr;
    }
    PrepareKeepingMarks(from, SectionGenerator::OppositeSide(side));
    return next;
}

// The end of the straight path along +z from `owner`; null when a section
// on it is not a straight.
SectionGenerator* EndOfStraightPath(SectionGenerator* owner)
{
    SectionGenerator* at = owner;
    for (SectionGenerator* next = at->GetNeighbour(1); next != nullptr; next = at->GetNeighbour(1))
    {
        if (next->kind != kPlainZ && next->kind != kStraightZ)
        {
#ifndef NDEBUG
            KemraEngine::Debug::LogErrorMessage(covane::StringNew(kNotStraightText));
#endif
            return nullptr;
        }
        at = next;
    }
    return at;
}

bool* TutorialFlags() { return reinterpret_cast<bool*>(covane::ArrayElements(SectionGenerator::tutorialFlags)); }

void SetTutorialFlags(bool a, bool b, bool c, bool d)
{
    if (covane::ArrayLength(SectionGenerator::tutorialFlags) < 4)
        return;
    bool* flags = TutorialFlags();
    flags[0] = a;
    flags[1] = b;
    flags[2] = c;
    flags[3] = d;
}

// The coin practice's pieces: a kind, or a counter change (-1 sets the
// last section's sinceCoins to 4 and its streak to 0, -2 its sinceCoins to 0).
constexpr int32_t kCoinsDue = -1;
constexpr int32_t kCoinsNow = -2;
constexpr int32_t kCoinPractice[] = {kStraightZ, kStraightZ, kStraightZ, kStraightZ, kStraightZ, kStraightZ, kCoinsDue,
    24, 23, 23, 25, kCoinsNow, kStraightZ, kStraightZ, kCoinsDue, 27, 26, 26, 28, kCoinsNow, kStraightZ, kCoinsDue,
    24, 23, 25};

// A section as the routine's current value.
covane::Object* AsCurrent(SectionGenerator* section) { return section; }
}

covane::CoroutineEnumerator* SectionGenerator::StartTutorialRoutine(int32_t step)
{
    SectionGenerator* current = EndOfStraightPath(this);
    if (current == nullptr)
        co_return;
    RunController* run = RunController::Instance;
    if (step == 3)
    {
        if (Game::IsLive(run))
        {
            run->SetZoneActive(true);
            run->SetZoneTargetCount(kZoneTargets);
        }
        int32_t nextIndex = 0;
        for (int32_t i = 1; i <= 15 + 9 + 5; ++i)
        {
            SectionGenerator* next = Lay(current, kStraightZ, 1);
            if (next == nullptr)
                co_return;
            next->SetZoneSection(true);
            if (i == 15)
                next->tutorialHold = true;
            const int32_t inGroup = i - 15;
            if (inGroup >= 1 && inGroup <= 9)
            {
                // The marker must be one of this section's own content,
                // which the next section's laying would prepare only later:
                // until then the section holds no markers, or, taken back
                // from its pool, those of the place it stood before.
                PrepareKeepingMarks(next, SectionGenerator::OppositeSide(1));
                PlacementMarker* marker = next->PickMarker(1);
                DebugDraw::Assert(Game::IsLive(marker), covane::StringNew(kNoMarkerText));
                if (Game::IsLive(marker) && Game::IsLive(run) && (inGroup - 1) % kZoneGroup == 0 &&
                    run->PlaceTargetAt(next, marker, nextIndex))
                    ++nextIndex;
            }
            if (i == 15 + 9 + 5)
            {
                next->tutorialCheckpoint = true;
                if (Game::IsLive(run))
                    run->SetZoneActive(false);
            }
            current = next;
            co_yield AsCurrent(current);
        }
        co_return;
    }
    if (step == 4)
    {
        coinsEnabled = true;
        SetTutorialFlags(false, true, false, false);
        const int32_t savedGap = coinGap;
        const int32_t savedBlock = coinBlockLength;
        coinGap = 2;
        coinBlockLength = 3;
        for (int32_t entry : kCoinPractice)
        {
            if (entry == kCoinsDue || entry == kCoinsNow)
            {
                current->sinceCoins = entry == kCoinsDue ? 4 : 0;
                if (entry == kCoinsDue)
                    current->coinStreak = 0;
                continue;
            }
            SectionGenerator* next = CreateSectionComponent(entry, kTheme);
            if (!Game::IsLive(next))
                break;
            PlaceCoins(next, 1, current);
            next->InheritCounters(current);
            if (!current->Attach(next, 1))
            {
                next->CallRelease();
                break;
            }
            current->PrepareContent(3);
            current = next;
            co_yield AsCurrent(current);
        }
        if (SectionGenerator* last = Lay(current, kStraightZ, 1))
        {
            last->tutorialCheckpoint = true;
            current = last;
            co_yield AsCurrent(current);
        }
        coinsEnabled = false;
        SetTutorialFlags(true, true, true, false);
        coinGap = savedGap;
        coinBlockLength = savedBlock;
        co_return;
    }
    for (const Piece& piece : LayoutOf(step))
    {
        SectionGenerator* next = Lay(current, piece.kind, piece.side, piece.variant);
        if (next == nullptr)
            co_return;
        next->tutorialCheckpoint = piece.checkpoint;
        current = next;
        co_yield AsCurrent(current);
    }
}

covane::CoroutineEnumerator* SectionGenerator::StartIntroRoutine()
{
    const bool alongX = entrySide == 2 || entrySide == 4;
    const int32_t normalKind = alongX ? kStraightX : kStraightZ;
    const int32_t plainKind = alongX ? kPlainX : kPlainZ;
    SectionGenerator* current = this;
    // Straight on: the side opposite to where the current section was entered.
    auto layStraight = [&](int32_t kind, bool markBuilt) -> SectionGenerator* {
        SectionGenerator* next = CreateSectionComponent(kind, kTheme);
        if (!Game::IsLive(next))
            return nullptr;
        next->InheritCounters(current);
        const int32_t side = OppositeSide(current->entrySide);
        if (!current->Attach(next, side))
        {
            next->CallRelease();
            return nullptr;
        }
        current->PrepareContent(current->entrySide);
        next->routineBuilt = markBuilt;
        current = next;
        return next;
    };
    for (int32_t i = 0; i < kIntroLeadIn; ++i)
    {
        if (layStraight(normalKind, true) == nullptr)
            co_return;
        co_yield AsCurrent(current);
    }
    const int32_t turnSide = current->entrySide;
    SectionGenerator* turning = layStraight(kTurningPiece, true);
    if (turning == nullptr)
        co_return;
    const float angle = turnSide == 2 ? kHalfPi : turnSide == 4 ? 3.0f * kHalfPi : turnSide == 3 ? kPi : 0.0f;
    // The turn is from the piece's own pose: attaching has already turned it
    // along x, and turning that again would lay its exits across the path.
    auto* turned = static_cast<KemraEngine::Transform*>(turning->get_transform());
    turned->set_localRotation(KemraEngine::Quaternion::Euler(0.0f, 0.0f, 0.0f));
    if (angle != 0.0f)
        turned->RotateAround(KemraEngine::Vector3(0.0f, 1.0f, 0.0f), angle);
    co_yield AsCurrent(current);
    for (int32_t i = 0; i < kIntroPlain; ++i)
    {
        if (layStraight(plainKind, true) == nullptr)
            co_return;
        co_yield AsCurrent(current);
    }
    if (layStraight(normalKind, false) == nullptr)
        co_return;
    co_yield AsCurrent(current);
    while (Game::IsLive(RunController::Instance) && RunController::Instance->transitionStarted)
        co_yield AsCurrent(current);
    for (int32_t i = 0; i < kIntroRunOut; ++i)
        if (layStraight(normalKind, false) == nullptr)
            co_return;
}
