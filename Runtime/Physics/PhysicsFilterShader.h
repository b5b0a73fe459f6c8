#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PxTypes.h"

class Collider;

// The filter records every collider shape carries (simulation and query):
//   word0: bits 0-7 the game object's layer; bits 8 and up the report pair
//          flags the collider wants, shifted left by 8;
//   word1: the collider pointer's low 32 bits, word3 its high 32 bits
//          (all-zero query data means no collider);
//   word2 (simulation only): the body kind and collision switches below.
enum ShapeFilterWord2 : uint32_t
{
    kFilterStatic = 1,
    kFilterDynamic = 2,
    kFilterContinuous = 4,
    kFilterContinuousDynamic = 8,
    kFilterCollisionsOff = 16,
};

// Touch found, persists, lost and contact points; found, lost and contact points.
constexpr uint32_t kFilterReportStay = 0x21C00;
constexpr uint32_t kFilterReportEnterExit = 0x21400;

// Game object supported-message bits that decide the report flags.
constexpr uint32_t kSupportsCollisionStay = 0x001;
constexpr uint32_t kSupportsCollisionEnterExit = 0x002;
constexpr uint32_t kSupportsTriggerStay = 0x200;

// The report bits of word0 for a game object's supported messages.
uint32_t CollisionReportBits(uint32_t supportedMessages);
void SetFilterCollider(physx::PxFilterData& data, const Collider* collider);
Collider* GetFilterCollider(const physx::PxFilterData& data);

// The main scene's simulation filter shader. It reads the two records, the
// layer matrix and the two colliders' ignore lists, none of which change while
// a step runs; called on the step's worker.
physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
    physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
    const void* constantBlock, physx::PxU32 constantBlockSize);
