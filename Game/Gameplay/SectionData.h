#pragma once

#include "Game/GameAssembly.h"

// The table of the 48 section kinds the run's world is made of, and a small
// switch for effect objects that starts or stops every particle system and
// legacy emitter below it at once.
//
// Kind codes are 0..47, side codes 1 = +z, 2 = +x, 3 = -z, 4 = -x. Kinds or
// sides outside those ranges (a damaged run snapshot brings them back) answer
// false from every accessor.
// The section kinds by the piece they are and the axis they run along (Z or
// X); corners and junctions by their open sides. Stored as int32_t in the
// sections' fields and snapshots. 3, 4 and 45 are no piece and open nowhere.
enum SectionKind : int32_t
{
    kKindNone = 0,
    kKindStartZ = 1,
    kKindStartX = 2,
    kKindNormalZ = 5,
    kKindNormalX = 6,
    kKindCornerNegZNegX = 7,
    kKindCornerPosXNegZ = 8,
    kKindCornerPosZNegX = 9,
    kKindCornerPosZPosX = 10,
    kKindJunctionAZ = 11,
    kKindJunctionBZ = 12,
    kKindJunctionAX = 13,
    kKindJunctionBX = 14,
    kKindPairStartZ = 15,
    kKindPairAZ = 16,
    kKindPairBZ = 17,
    kKindPairStartX = 18,
    kKindPairAX = 19,
    kKindPairBX = 20,
    kKindRunSingleZ = 21,
    kKindRunSingleX = 22,
    kKindRunMidAZ = 23,
    kKindRunStartAZ = 24,
    kKindRunEndAZ = 25,
    kKindRunMidBZ = 26,
    kKindRunStartBZ = 27,
    kKindRunEndBZ = 28,
    kKindRunMidBX = 29,
    kKindRunStartBX = 30,
    kKindRunEndBX = 31,
    kKindRunMidAX = 32,
    kKindRunStartAX = 33,
    kKindRunEndAX = 34,
    kKindSingleX = 35,
    kKindSingleZ = 36,
    kKindTransTX = 37,
    kKindTransUX = 38,
    kKindTransTZ = 39,
    kKindTransUZ = 40,
    kKindTransVX = 41,
    kKindTransWX = 42,
    kKindTransVZ = 43,
    kKindTransWZ = 44,
    kKindStart46 = 46,
    kKindStart47 = 47,
};

struct SectionData : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SectionData";
    static constexpr int32_t kKinds = 48;
    static constexpr int32_t kSides = 5;

    // One kind's flags, in table order.
    struct Entry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "SectionData/Entry";
        bool isJunction;
        bool isCorner;
        bool runsAlongZ;
        bool runsAlongX;
        bool isFeature;
        bool isTransition;
        bool isLevelChange;
        bool isPairedFeature;
        bool isFeatureRun;
        bool excludedFromDraw;
        bool opensSouth;
        bool opensWest;
        bool opensNorth;
        bool opensEast;
    };

    // ---- instance: the particle switch ----
    bool playPending;
    // KemraEngine.ParticleSystem[], filled on Awake
    covane::Array* particleSystems;
    // KemraEngine.ParticleEmitter[], filled on Awake
    covane::Array* emitters;
    // Play calls on this switch since it was made.
    int32_t plays;

    // ---- the kind table ----
    // SectionData/Entry[48]
    static covane::Array* entries;
    // System.Boolean[48 * 5], [kind * 5 + side]; column 0 always false.
    static covane::Array* exits;
    // System.Boolean[48 * 48], [a * 48 + b].
    static covane::Array* runGroup;
    static int32_t kindCount;
    static bool tableBuilt;
    // System.Int32[] each: the kinds that may be attached on side 1, 2, 3, 4
    // of their predecessor.
    static covane::Array* southList;
    static covane::Array* westList;
    static covane::Array* northList;
    static covane::Array* eastList;

    static void BuildKindTable();

    static bool IsCorner(int32_t kind);
    static bool IsJunction(int32_t kind);
    static bool IsCornerOrJunction(int32_t kind);
    static bool IsStraight(int32_t kind);
    static bool IsFeature(int32_t kind);
    static bool RunsAlongZ(int32_t kind);
    static bool RunsAlongX(int32_t kind);
    static bool IsTransition(int32_t kind);
    static bool IsLevelChange(int32_t kind);
    static bool IsPairedFeature(int32_t kind);
    static bool IsFeatureRun(int32_t kind);
    static bool IsExcludedFromDraw(int32_t kind);
    static bool OpensSouth(int32_t kind);
    static bool OpensWest(int32_t kind);
    static bool OpensNorth(int32_t kind);
    static bool OpensEast(int32_t kind);
    static bool SameRunGroup(int32_t a, int32_t b);
    static bool HasExit(int32_t kind, int32_t side);

    void Awake();
    void OnEnable();
    void Play();
    void Stop();
    void PlayIfPending();

    // The entry of a kind, or null outside 0..47 or before the table is built.
    static Entry* EntryOf(int32_t kind);
};
