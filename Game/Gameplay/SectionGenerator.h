#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/SectionData.h"
#include "Game/Gameplay/WorldPiece.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct GameEntity;
struct PlacementMarker;
struct PooledEntity;
struct UIWidget;

// The component of a content piece that lists where things may be placed on
// it: the zone targets, coins and pickups go to these markers.
struct MarkerHolder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MarkerHolder";

    // PlacementMarker[]
    covane::Array* markers;

    int32_t MarkerCount();
    PlacementMarker* GetMarker(int32_t index);
};

// The themes of the run's world, named after the content folder ("T1" to
// "T6") their pieces come from; ThemeHeight gives each one's ground level.
// Stored as int32_t in the sections' fields.
enum SectionTheme : int32_t
{
    kThemeNone = 0,
    kThemeT1 = 1,
    kThemeT2 = 2,
    kThemeT3 = 3,
    kThemeT4 = 4,
    kThemeT5 = 5,
    kThemeT6 = 6,
};

// One 60-unit square section of the run's world and the generator of the
// sections after it. The run keeps a tree of them: each knows its kind and
// theme, its four neighbours and the counters that steer what comes next,
// draws and attaches its successors, and answers where a point lies.
struct SectionGenerator : WorldPiece
{
    static constexpr const char* kScriptTypeName = "SectionGenerator";
    static constexpr float kSize = 60.0f;
    static constexpr int32_t kKindCount = 48;

    // Resource texts of the sections and their content.
    static constexpr const char* kSectionPoolName = "Sections";
    static constexpr const char* kSectionPrefabPath = "Sections/Section";
    static constexpr const char* kObjectPrefix = "Section ";
    static constexpr const char* kContentPoolName = "SectionContent";
    static constexpr const char* kEntityPoolName = "PooledEntities";
    static constexpr const char* kPlainPieceName = "Plain";
    // The decoration that alternates by quality level has this word in its
    // material's name.
    static constexpr const char* kAlternatingWord = "alternate";

    // Every content name GetContentName and ApplyVariant can give, for the
    // content check and the tests that register the pieces.
    static const char* const kContentNames[];
    static const int32_t kContentNameCount;

    bool zoneSection;
    KemraEngine::Ref<GameEntity> linkedEntity;
    KemraEngine::Ref<MarkerHolder> markerHolder;
    float transitionHeight;
    int32_t kind;
    int32_t theme;
    int32_t featureType;
    bool prepared;
    int32_t entrySide;
    bool hasFeature;
    bool hasCoins;
    bool hasPickup;
    int32_t pickupKind;
    bool pickupSkipped;
    bool announcePending;
    bool tutorialCheckpoint;
    bool routineBuilt;
    int32_t placementA;
    int32_t placementB;
    bool placementC;
    KemraEngine::Ref<SectionGenerator> neighbourPosZ;
    KemraEngine::Ref<SectionGenerator> neighbourPosX;
    KemraEngine::Ref<SectionGenerator> neighbourNegX;
    KemraEngine::Ref<SectionGenerator> neighbourNegZ;
    KemraEngine::Ref<SectionGenerator> parent;
    int32_t serial;
    int32_t sincePickup;
    int32_t sinceTurn;
    int32_t sinceFeature;
    int32_t featureStreak;
    int32_t sinceCoins;
    int32_t coinStreak;
    KemraEngine::Ref<KemraEngine::GameObject> connector;
    int32_t drawnKind;
    int32_t createdKind;
    covane::String* contentName;
    KemraEngine::Rect footprint;
    KemraEngine::Ref<UIWidget> guideWidget;
    // Renderer[]
    covane::Array* alternatingRenderers;
    bool gizmoHighlight;
    bool tutorialHold;
    // System.Int32[48]
    covane::Array* candidates;
    // List`1<PooledEntity>: the pickups placed on this section, in the order
    // they were placed. The frame's pickup scan walks it; a pickup leaves it
    // when it is released (collected, or given back with the section).
    covane::ListObject* placedPickups;

    // Static generation parameters.
    // System.String[] each.
    static covane::Array* earlyNormalNames;
    static covane::Array* normalNamesA;
    static covane::Array* normalNamesB;
    static covane::Array* normalNamesTheme5;
    static int32_t sectionSerial;
    static bool guideVisible;
    static bool pickupsEnabled;
    static bool limitStraights;
    static bool featuresEnabled;
    static bool turnsEnabled;
    static bool allowPairedStart;
    static bool allowRunStart;
    static bool allowSingleFeature;
    static bool allowVariant3;
    static bool allowVariant4;
    static bool allowVariant5;
    static bool featureAfterFeature;
    static bool allowJunctionAfterNormal;
    static bool coinsEnabled;
    static bool coinValueStep1;
    static bool coinValueStep2;
    // System.Boolean[4]
    static covane::Array* tutorialFlags;
    static int32_t minPickupGap;
    static float spawnChanceBonus;
    static float spawnChanceShield;
    static float spawnChanceMagnet;
    static float spawnChanceBoost;
    static float spawnChanceCharge;
    static int32_t maxStraight;
    static int32_t maxFeatureStreak;
    static int32_t featureGap;
    static float featureChance;
    static int32_t coinGap;
    static int32_t coinBlockLength;
    static int32_t currentTheme;
    static bool noVariants;
    static KemraEngine::Color guideColour;
    static int32_t lastNameIndex;
    static int32_t rendererCounter;
    static KemraEngine::Rect probeRect;
    static KemraEngine::Rect featureProbeRect;
    // System.Int32[6]
    static covane::Array* pickupCandidates;

    void Construct();
    static void StaticConstruct();
    // Puts every generation parameter back to its load value.
    static void ResetParameters();
    // ResetParameters once, before the parameters are first read.
    static void EnsureParameters();

    // ---- static ----
    static SectionGenerator* CreateSectionComponent(int32_t kind, int32_t theme);
    static KemraEngine::GameObject* CreateSection(int32_t kind, int32_t theme);
    static void SetFeaturesEnabled(bool value) { featuresEnabled = value; }
    static void SetTurnsEnabled(bool value) { turnsEnabled = value; }
    static covane::String* GetContentName(int32_t kind, int32_t theme);
    static int32_t OppositeSide(int32_t side);
    static float ThemeHeight(int32_t theme);
    static int32_t HigherTheme(int32_t a, int32_t b);
    static void CheckAllContent();
    static void DumpParameters();
    // Content placement on a new section attached on `side` of the one
    // before: its coin row, its pickup and a decoration at theme borders.
    static void PlaceCoins(SectionGenerator* next, int32_t side, SectionGenerator* before);
    static void PlacePickup(SectionGenerator* next, int32_t side, SectionGenerator* before);
    static void AddDecoration(SectionGenerator* before, SectionGenerator* next, int32_t side);
    // The run's connector ramp under `section`, or null in a scene without one.
    static KemraEngine::GameObject* SpawnConnector(SectionGenerator* section);
    // A ramp on `section` between its neighbour `from` on `fromSide` and `to`
    // on the opposite side, where the ground changes height (or the section's
    // feature asks for one).
    static void PlaceConnector(SectionGenerator* section, SectionGenerator* from, SectionGenerator* to, int32_t fromSide);
    // The decoration piece of theme 3 at a theme border.
    static constexpr const char* kDecorationT3 = "T3/Decoration";

    // ---- building ----
    void Configure();
    void ApplyVariant(int32_t type);
    SectionGenerator* SpawnNext(int32_t side);
    bool Attach(SectionGenerator* next, int32_t side);
    SectionGenerator* BuildAhead(int32_t depth, int32_t fromSide);
    void InheritCounters(SectionGenerator* predecessor);
    void UpdateFootprint();
    void PrepareContent(int32_t side);
    void LoadContent();
    void UpdateRendererAlternation();
    void OrientToEntry();
    // The fixed layout of tutorial step `step` (0-8) from the end of the
    // straight path along +z, one section per MoveNext; steps 6-8 build
    // nothing, and a path that is not straight ends it at once.
    covane::CoroutineEnumerator* StartTutorialRoutine(int32_t step);
    // The intro's straight along this section's axis with one turning
    // piece; it holds on its last section while the run's transition runs.
    covane::CoroutineEnumerator* StartIntroRoutine();
    // The connectors of the tree around this section, `depth` links deep,
    // never back towards `fromSide`.
    void PlaceConnectors(int32_t depth, int32_t fromSide);

    // A pickup placed on this section: a child of its transform, listed for
    // the frame's pickup scan (and taken off the list of the section it was
    // placed on before, if any).
    void AddPickup(PooledEntity* pickup);
    // Takes a pickup off the list; one not listed is left alone.
    void RemovePickup(PooledEntity* pickup);
    void RemovePickupAt(int32_t index);
    int32_t PickupCount() { return placedPickups != nullptr ? placedPickups->_size : 0; }
    PooledEntity* PickupAt(int32_t index);

    // ---- releasing ----
    void RemoveBranches(int32_t keepSide);
    void ReleaseContent();
    void ReleaseAll();
    void ReleasePieces();
    void Release();
    void ResetForReuse();
    // The pool's notifications.
    void OnSpawned() { ResetForReuse(); }
    void OnDespawned() { ReleasePieces(); }

    void UpdateGuides(bool active, int32_t fromSide, bool isRoot, int32_t turnCount);

    // ---- queries ----
    SectionGenerator* GetNeighbour(int32_t side);
    SectionGenerator* GetNeighbourBehind(int32_t side) { return GetNeighbour(OppositeSide(side)); }
    SectionGenerator* GetLeftBranch(int32_t side);
    SectionGenerator* GetRightBranch(int32_t side);
    bool ContinuesLeft(int32_t side) { return GetLeftBranch(side) != nullptr; }
    bool ContinuesRight(int32_t side) { return GetRightBranch(side) != nullptr; }
    bool HasFeatureNeighbour();
    bool IsCornerOrJunction() { return SectionData::IsCornerOrJunction(kind); }
    bool RunsAlongZ() { return SectionData::RunsAlongZ(kind); }
    bool RunsAlongX() { return SectionData::RunsAlongX(kind); }
    bool RunsStraight() { return RunsAlongZ() || RunsAlongX(); }
    float GetHeight() { return featureType == 7 ? transitionHeight : ThemeHeight(theme); }
    float GetThemeHeight() { return ThemeHeight(theme); }
    bool HasExit(int32_t side);
    bool CanPlaceNext(int32_t kind, int32_t side, bool checkKind);
    bool CanFollow(int32_t nextKind, int32_t side);
    SectionGenerator* FindSectionAt(float x, float z, int32_t fromSide, bool all, int32_t depth);
    SectionGenerator* FindSectionNear(KemraEngine::Vector3 point, float radius, int32_t fromSide, bool all, int32_t depth);
    bool ContainsNear(KemraEngine::Vector3 point, float radius);
    SectionGenerator* FindFeatureSectionNear(KemraEngine::Vector3 point, float margin, int32_t fromSide, bool all,
        int32_t depth);
    // Whether an area polygon of the section or of its content piece holds
    // the point's ground position.
    bool AnyAreaContains(KemraEngine::Vector3 point);
    PlacementMarker* PickMarker(int32_t markerKind);
    bool IsZoneSection() { return zoneSection; }
    void SetZoneSection(bool value) { zoneSection = value; }
    void BindEntity(GameEntity* entity);
    covane::Array* GetAlternatingRenderers() { return alternatingRenderers; }

private:
    struct SpawnChoice;
    // The steps of SpawnNext, in the order it takes them.
    bool FeatureMayFollow();
    SpawnChoice ChooseSpawn();
    void ChangeTheme(int32_t side, SpawnChoice& choice);
    bool FeatureKindAllowed(int32_t candidate, const SpawnChoice& choice, bool quietJunction);
    void LogNothingFollows(int32_t side);
    int32_t DrawNextKind(int32_t side, const SpawnChoice& choice);
    int32_t DrawFeatureType(int32_t drawnKind, const SpawnChoice& choice);
    int32_t CreatedKind(int32_t drawnKind, int32_t side, const SpawnChoice& choice);

    void SetNeighbour(int32_t side, SectionGenerator* section);
    void SetKind(int32_t newKind, int32_t newTheme);
    KemraEngine::Vector3 Position();
};
