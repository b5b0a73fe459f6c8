/*
 * Answers questions about section kinds from tables that are built once, and plays or stops the
 * particle effects below an object. BuildKindTable has to run first: it fills the run-group, exit
 * and entry arrays, and while those are null the accessors answer false. The flag accessors read
 * one Entry through EntryOf, whereas SameRunGroup and HasExit index flat boolean arrays. The
 * instance part is separate: Awake gathers the particles, and OnEnable plays them when a play was
 * asked for earlier. The tables at the end describe both classes, their statics included, to the
 * script runtime.
 */
#include "Game/Gameplay/SectionData.h"

#include <initializer_list>

#include "ScriptAPI/particles/Particles.h"

// These statics are also listed by address in kFields at the end of the file, so a renamed or
// added one needs its row there changed too.
covane::Array* SectionData::entries = nullptr;
covane::Array* SectionData::exits = nullptr;
covane::Array* SectionData::runGroup = nullptr;
// Stays 0 until BuildKindTable has run, so it is no substitute for kKinds when sizing something
// early.
int32_t SectionData::kindCount = 0;
bool SectionData::tableBuilt = false;
covane::Array* SectionData::southList = nullptr;
covane::Array* SectionData::westList = nullptr;
covane::Array* SectionData::northList = nullptr;
covane::Array* SectionData::eastList = nullptr;

namespace
{
// Array type names for the field table below; the class lookups in this file use the element names
// instead.
constexpr const char* kEntryArrayClass = "SectionData/Entry[]";
constexpr const char* kParticleSystemArrayClass = "KemraEngine.ParticleSystem[]";
constexpr const char* kEmitterArrayClass = "KemraEngine.ParticleEmitter[]";

// The kinds that may be attached on each side of their predecessor, in the
// order the content tools list them (the north list names 39 and 40 twice;
// membership is what counts).
constexpr int32_t kSouth[] = {5, 1, 7, 8, 12, 11, 14, 15, 16, 21, 24, 27, 36, 39, 40, 43, 44, 47};
// The corners and junctions in the four lists have to agree with kExitRows: a kind attached on
// side 2 must be open on side 4, back toward its predecessor. So 7, 9, 11, 13 and 14 stand here,
// and 8, 10 and 12 do not.
constexpr int32_t kWest[] = {6, 2, 7, 9, 11, 13, 14, 18, 19, 22, 30, 33, 35, 37, 38, 41, 42};
constexpr int32_t kNorth[] = {5, 1, 9, 10, 12, 11, 13, 15, 17, 21, 25, 28, 36, 39, 40, 39, 40, 43, 44, 47};
constexpr int32_t kEast[] = {6, 2, 8, 10, 12, 13, 14, 18, 20, 22, 31, 34, 35, 37, 38, 41, 42};

// The open sides of corners (7-10) and junctions (11-14).
struct ExitRow
{
    // Kind and sides are used as plain indices into the exits array, so a kind must stay below
    // kKinds and a side within 1 to 4.
    int32_t kind;
    std::initializer_list<int32_t> sides;
};
// Straight kinds have no row, so SectionData::HasExit answers false for them;
// SectionGenerator::HasExit settles those by their axis before it asks this table.
const ExitRow kExitRows[] = {
    {7, {3, 4}}, {8, {2, 3}}, {9, {1, 4}}, {10, {1, 2}},
    {11, {1, 3, 4}}, {12, {1, 2, 3}}, {13, {1, 2, 4}}, {14, {2, 3, 4}},
};

// The three-part feature groups.
constexpr int32_t kRunGroups[][3] = {{23, 24, 25}, {26, 27, 28}, {29, 30, 31}, {32, 33, 34}};

// Guards the flat arrays: without it a kind of 48 would read past the end, and -1 before the
// start.
bool InRange(int32_t kind) { return kind >= 0 && kind < SectionData::kKinds; }

// Copies a constant list into a new script array of the same length. The class lookup is kept in a
// function static, so it is done once for the four lists.
covane::Array* IntList(const int32_t* values, size_t count)
{
    static covane::Class* intClass = covane::ClassFromFullName("System.Int32");
    covane::Array* list = covane::ArrayNew(intClass, static_cast<int64_t>(count));
    auto* cells = reinterpret_cast<int32_t*>(covane::ArrayElements(list));
    for (size_t i = 0; i < count; ++i)
        cells[i] = values[i];
    return list;
}

// A linear scan, which is cheap enough because it runs only while the table is built; later
// queries read the stored flag. A kind listed twice gives the same answer as one listed once.
bool ListHolds(covane::Array* list, int32_t kind)
{
    const auto* cells = reinterpret_cast<const int32_t*>(covane::ArrayElements(list));
    for (size_t i = 0; i < covane::ArrayLength(list); ++i)
        if (cells[i] == kind)
            return true;
    return false;
}

// Views the array's storage as C++ bools, which holds as long as a System.Boolean element takes
// one byte, as a bool does here.
bool* BoolCells(covane::Array* array) { return reinterpret_cast<bool*>(covane::ArrayElements(array)); }

// Both ends are included: Between(j, 7, 10) holds for 7 and for 10.
bool Between(int32_t kind, int32_t low, int32_t high) { return kind >= low && kind <= high; }
}

// The order matters: the four side lists must exist before the entry loop, which asks ListHolds
// about them. A second call returns at once, so callers need not track whether it has run.
void SectionData::BuildKindTable()
{
    if (tableBuilt)
        return;
    static covane::Class* boolClass = covane::ClassFromFullName("System.Boolean");
    kindCount = kKinds;

    // Just the true cells are written below, here and for exits, so both arrays rely on starting
    // out all false.
    runGroup = covane::ArrayNew(boolClass, kKinds * kKinds);
    bool* groups = BoolCells(runGroup);
    // Marks each ordered pair within a group, a kind with itself included, which makes the
    // relation symmetric. For 23 and 25 the cells are 23 * 48 + 25 = 1129 and 25 * 48 + 23 = 1223.
    // The single runs 21 and 22 are in no group, so they do not even match themselves.
    for (const auto& group : kRunGroups)
        for (int32_t a : group)
            for (int32_t b : group)
                groups[a * kKinds + b] = true;

    // One row of five cells per kind, so that side codes 1 to 4 index directly. Corner 8, open on
    // 2 and 3, sets cells 42 and 43.
    exits = covane::ArrayNew(boolClass, kKinds * kSides);
    bool* open = BoolCells(exits);
    for (const ExitRow& row : kExitRows)
        for (int32_t side : row.sides)
            open[row.kind * kSides + side] = true;

    southList = IntList(kSouth, std::size(kSouth));
    westList = IntList(kWest, std::size(kWest));
    northList = IntList(kNorth, std::size(kNorth));
    eastList = IntList(kEast, std::size(kEast));

    static covane::Class* entryClass = covane::ClassFromFullName(Entry::kScriptTypeName);
    entries = covane::ArrayNew(entryClass, kKinds);
    // Kinds 0, 3, 4 and 45 match none of the tests and get an entry with all flags false, so
    // EntryOf still returns an object for them.
    for (int32_t j = 0; j < kKinds; ++j)
    {
        auto* entry = static_cast<Entry*>(covane::NewObject(entryClass));
        entry->isJunction = Between(j, 11, 14);
        entry->isCorner = Between(j, 7, 10);
        // No kind runs along both axes. Kind 46 is in neither set, because its axis depends on how
        // the object is turned; SectionGenerator::HasExit reads its yaw.
        entry->runsAlongZ = j == 1 || j == 5 || Between(j, 15, 17) || j == 21 || Between(j, 23, 28) || j == 36
            || j == 39 || j == 40 || j == 43 || j == 44 || j == 47;
        entry->runsAlongX = j == 2 || j == 6 || Between(j, 18, 20) || j == 22 || Between(j, 29, 35) || j == 37
            || j == 38 || j == 41 || j == 42;
        // Spans the pairs (15-20), the runs (21-34), the singles 35 and 36 and the transitions
        // (37-44). SectionGenerator::Configure relies on each of these falling into one of its
        // branches.
        entry->isFeature = Between(j, 15, 44);
        entry->isTransition = Between(j, 37, 44);
        entry->isLevelChange = Between(j, 37, 44);
        entry->isPairedFeature = Between(j, 15, 20);
        entry->isFeatureRun = Between(j, 21, 34);
        // Kinds that SectionGenerator's draw skips because they are made by other means: second
        // halves of pairs and transitions, for example, come from rewriting a kind. The pair
        // starts 15 and 18 stay drawable.
        entry->excludedFromDraw = j == 1 || j == 2 || j == 16 || j == 17 || j == 19 || j == 20 || Between(j, 37, 44)
            || j == 46 || j == 47;
        // Named after the side of this kind that faces its predecessor: a kind that opens south
        // can be attached on the predecessor's +z side.
        entry->opensSouth = ListHolds(southList, j);
        entry->opensWest = ListHolds(westList, j);
        entry->opensNorth = ListHolds(northList, j);
        entry->opensEast = ListHolds(eastList, j);
        covane::ArraySetObject(entries, static_cast<size_t>(j), entry);
    }
    // Set last, so the flag is true only once the arrays are complete.
    tableBuilt = true;
}

// The null result is what lets the flag accessors below answer false without checking the range
// themselves.
SectionData::Entry* SectionData::EntryOf(int32_t kind)
{
    if (!InRange(kind) || entries == nullptr)
        return nullptr;
    return static_cast<Entry*>(covane::ArrayGetObject(entries, static_cast<size_t>(kind)));
}

// Generates one accessor per flag. A new flag needs a field in Entry, its assignment in
// BuildKindTable, a line below, and rows in kEntryFields and kMethods.
#define KEMRA_SECTION_FLAG(Accessor, flag)               \
    bool SectionData::Accessor(int32_t kind)             \
    {                                                    \
        const Entry* entry = EntryOf(kind);              \
        return entry != nullptr && entry->flag;          \
    }
KEMRA_SECTION_FLAG(IsCorner, isCorner)
KEMRA_SECTION_FLAG(IsJunction, isJunction)
KEMRA_SECTION_FLAG(IsFeature, isFeature)
KEMRA_SECTION_FLAG(RunsAlongZ, runsAlongZ)
KEMRA_SECTION_FLAG(RunsAlongX, runsAlongX)
KEMRA_SECTION_FLAG(IsTransition, isTransition)
KEMRA_SECTION_FLAG(IsLevelChange, isLevelChange)
KEMRA_SECTION_FLAG(IsPairedFeature, isPairedFeature)
KEMRA_SECTION_FLAG(IsFeatureRun, isFeatureRun)
KEMRA_SECTION_FLAG(IsExcludedFromDraw, excludedFromDraw)
KEMRA_SECTION_FLAG(OpensSouth, opensSouth)
KEMRA_SECTION_FLAG(OpensWest, opensWest)
KEMRA_SECTION_FLAG(OpensNorth, opensNorth)
KEMRA_SECTION_FLAG(OpensEast, opensEast)
#undef KEMRA_SECTION_FLAG

bool SectionData::IsCornerOrJunction(int32_t kind)
{
    return IsCorner(kind) || IsJunction(kind);
}

bool SectionData::IsStraight(int32_t kind)
{
    // False for kind 46, although it is open at two opposite ends, because its axis is not known
    // from the kind alone.
    return RunsAlongZ(kind) || RunsAlongX(kind);
}

bool SectionData::SameRunGroup(int32_t a, int32_t b)
{
    if (!InRange(a) || !InRange(b) || runGroup == nullptr)
        return false;
    return BoolCells(runGroup)[a * kKinds + b];
}

bool SectionData::HasExit(int32_t kind, int32_t side)
{
    // Side 0 passes the check and reads column 0, which is never set, so it answers false like a
    // closed side.
    if (!InRange(kind) || side < 0 || side >= kSides || exits == nullptr)
        return false;
    return BoolCells(exits)[kind * kSides + side];
}

// ---- the particle switch ----

void SectionData::Awake()
{
    // Gathered once: an effect added below this object after Awake is not reached by Play or Stop.
    particleSystems = GetComponentsInChildren(KemraEngine::TypeOf<KemraEngine::ParticleSystem>(), false);
    emitters = GetComponentsInChildren(KemraEngine::TypeOf<KemraEngine::ParticleEmitter>(), false);
}

// The engine enables a behaviour only after its Awake, so a pending play
// finds the particles already gathered.
void SectionData::OnEnable()
{
    PlayIfPending();
}

void SectionData::Play()
{
    // Does not look at playPending or clear it, so a request still pending plays again at the next
    // enable.
    ++plays;
    for (size_t i = 0; i < covane::ArrayLength(particleSystems); ++i)
        static_cast<KemraEngine::ParticleSystem*>(covane::ArrayGetObject(particleSystems, i))->Play();
    for (size_t i = 0; i < covane::ArrayLength(emitters); ++i)
        static_cast<KemraEngine::ParticleEmitter*>(covane::ArrayGetObject(emitters, i))->Emit();
}

void SectionData::Stop()
{
    for (size_t i = 0; i < covane::ArrayLength(particleSystems); ++i)
        static_cast<KemraEngine::ParticleSystem*>(covane::ArrayGetObject(particleSystems, i))->Stop();
    for (size_t i = 0; i < covane::ArrayLength(emitters); ++i)
        static_cast<KemraEngine::ParticleEmitter*>(covane::ArrayGetObject(emitters, i))->set_emit(false);
}

void SectionData::PlayIfPending()
{
    if (!playPending)
        return;
    // Cleared before playing, so one request gives one play and enabling the object again stays
    // silent.
    playPending = false;
    Play();
}

namespace
{
using namespace covane;

// One row per flag of Entry; the runtime learns the layout from these rows and from the size given
// below.
constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD(SectionData::Entry, isJunction, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isCorner, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, runsAlongZ, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, runsAlongX, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isFeature, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isTransition, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isLevelChange, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isPairedFeature, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, isFeatureRun, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, excludedFromDraw, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, opensSouth, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, opensWest, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, opensNorth, kFieldPublic),
    COVANE_FIELD(SectionData::Entry, opensEast, kFieldPublic),
};
KEMRA_GAME_CLASS(SectionDataEntryClass, WithFields(Game::DeclareGameClass("SectionData/Entry", "System.Object",
    kTypePublic | kTypeSealed, sizeof(SectionData::Entry)), kEntryFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(SectionData, playPending, kFieldPublic),
    COVANE_FIELD_TYPED(SectionData, particleSystems, kParticleSystemArrayClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(SectionData, emitters, kEmitterArrayClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SectionData, plays, kFieldPrivate | kFieldNotSerialized),
    ::covane::FieldDef{"entries", kEntryArrayClass, 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::entries, nullptr},
    ::covane::FieldDef{"exits", "System.Boolean[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::exits, nullptr},
    ::covane::FieldDef{"runGroup", "System.Boolean[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::runGroup, nullptr},
    COVANE_STATIC_FIELD(SectionData, kindCount, kFieldPublic),
    COVANE_STATIC_FIELD(SectionData, tableBuilt, kFieldPublic),
    ::covane::FieldDef{"southList", "System.Int32[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::southList, nullptr},
    ::covane::FieldDef{"westList", "System.Int32[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::westList, nullptr},
    ::covane::FieldDef{"northList", "System.Int32[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::northList, nullptr},
    ::covane::FieldDef{"eastList", "System.Int32[]", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &SectionData::eastList, nullptr},
};
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// Awake and OnEnable have to be listed although nothing here calls them, since the engine does.
// EntryOf is absent and can be used from C++ only.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(SectionData, BuildKindTable, kStatic),
    COVANE_METHOD(SectionData, IsCorner, kStatic),
    COVANE_METHOD(SectionData, IsJunction, kStatic),
    COVANE_METHOD(SectionData, IsCornerOrJunction, kStatic),
    COVANE_METHOD(SectionData, IsStraight, kStatic),
    COVANE_METHOD(SectionData, IsFeature, kStatic),
    COVANE_METHOD(SectionData, RunsAlongZ, kStatic),
    COVANE_METHOD(SectionData, RunsAlongX, kStatic),
    COVANE_METHOD(SectionData, IsTransition, kStatic),
    COVANE_METHOD(SectionData, IsLevelChange, kStatic),
    COVANE_METHOD(SectionData, IsPairedFeature, kStatic),
    COVANE_METHOD(SectionData, IsFeatureRun, kStatic),
    COVANE_METHOD(SectionData, IsExcludedFromDraw, kStatic),
    COVANE_METHOD(SectionData, OpensSouth, kStatic),
    COVANE_METHOD(SectionData, OpensWest, kStatic),
    COVANE_METHOD(SectionData, OpensNorth, kStatic),
    COVANE_METHOD(SectionData, OpensEast, kStatic),
    COVANE_METHOD(SectionData, SameRunGroup, kStatic),
    COVANE_METHOD(SectionData, HasExit, kStatic),
    COVANE_METHOD(SectionData, Awake, kMethodPrivate),
    COVANE_METHOD(SectionData, OnEnable, kMethodPrivate),
    COVANE_METHOD(SectionData, Play, kMethodPublic),
    COVANE_METHOD(SectionData, Stop, kMethodPublic),
    COVANE_METHOD(SectionData, PlayIfPending, kMethodPublic),
};
KEMRA_GAME_CLASS(SectionDataClass, With(Game::DeclareGameClass("SectionData", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SectionData)), kFields, kMethods))
}
