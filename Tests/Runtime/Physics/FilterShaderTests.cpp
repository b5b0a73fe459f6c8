/*
 * The filter shader is called directly with made-up attributes and filter data, and its result and
 * pair flags are compared with a table. The shader still consults the live manager for the layer
 * matrix and the colliders for their ignore lists, so both are prepared first. No simulation takes
 * place.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

using namespace physx;

namespace
{
constexpr PxFilterObjectAttributes kStatic = PxFilterObjectType::eRIGID_STATIC;
constexpr PxFilterObjectAttributes kDynamic = PxFilterObjectType::eRIGID_DYNAMIC;
// Being a trigger is a flag added to the object type, so this remains a static object.
constexpr PxFilterObjectAttributes kTrigger = (PxU32)PxFilterObjectType::eRIGID_STATIC | (PxU32)PxFilterObjectFlag::eTRIGGER;
}

TEST(FilterShaderTests, PairFlagsAndSuppression)
{
    ScopedPhysicsManager manager;
    // Layer 9 ignores layer 10 (row 9, bit 10 clear).
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    // The matrix starts at byte 48 with four bytes per layer. Row 9 begins at 48 + 36 = 84, and
    // the next byte holds bits 8 to 15; 0xfb clears its bit 2, which is bit 10 of the row. Row 10
    // is left alone, so the matrix is lopsided on purpose.
    bytes[48 + 9 * 4 + 1] = 0xfb;
    ReadObjectBytes<StreamedReader>(*manager, bytes);

    Kemra::GameObject* a = CreateGameObject("A", "Transform", "BoxCollider");
    Kemra::GameObject* b = CreateGameObject("B", "Transform", "BoxCollider");
    Collider* colliderA = a->QueryComponent<Collider>();
    Collider* colliderB = b->QueryComponent<Collider>();
    // The call is made on one collider, yet both argument orders are expected to be suppressed
    // below.
    colliderA->IgnoreCollision(*colliderB);

    // Rows are best read in pairs. Stay and enter-only receivers differ by 8 (0x61D against
    // 0x615), and continuous detection adds 0x800 (0x401 to 0xC01). The last two rows swap the
    // layers: the lookup takes the row of the first object's layer, so 9 against 10 is ignored and
    // 10 against 9 is not.
    const struct
    {
        const char* name;
        PxFilterObjectAttributes attributes0, attributes1;
        PxFilterData data0, data1;
        PxFilterFlags result;
        PxPairFlags flags;
    } cases[] = {
        {"dynamic vs static", kDynamic, kStatic, PxFilterData(0, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x401},
        {"a stay receiver", kDynamic, kStatic, PxFilterData(kFilterReportStay, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x61D},
        {"enter only", kDynamic, kStatic, PxFilterData(0, 0, 2, 0), PxFilterData(kFilterReportEnterExit, 0, 1, 0), 0, 0x615},
        {"a trigger", kDynamic, kTrigger, PxFilterData(0, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x14},
        {"a trigger, stay receiver", kDynamic, kTrigger, PxFilterData(kFilterReportStay, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x21C},
        {"continuous vs static", kDynamic, kStatic, PxFilterData(0, 0, 6, 0), PxFilterData(0, 0, 1, 0), 0, 0xC01},
        {"continuous vs dynamic", kDynamic, kDynamic, PxFilterData(0, 0, 6, 0), PxFilterData(0, 0, 2, 0), 0, 0x401},
        {"continuous dynamic vs dynamic", kDynamic, kDynamic, PxFilterData(0, 0, 14, 0), PxFilterData(0, 0, 2, 0), 0, 0xC01},
        {"collisions off", kDynamic, kStatic, PxFilterData(0, 0, 2 | 16, 0), PxFilterData(0, 0, 1, 0), 2, 0},
        {"ignored layers", kDynamic, kStatic, PxFilterData(9, 0, 2, 0), PxFilterData(10, 0, 1, 0), 2, 0},
        {"ignored layers, other order", kDynamic, kStatic, PxFilterData(10, 0, 2, 0), PxFilterData(9, 0, 1, 0), 0, 0x401},
    };
    for (const auto& c : cases)
    {
        PxPairFlags flags = 0;
        EXPECT_EQ(c.result, PhysicsFilterShader(c.attributes0, c.data0, c.attributes1, c.data1, flags, nullptr, 0)) << c.name;
        // For a suppressed pair the flags have no meaning, so they aren't compared.
        if (c.result == 0)
        {
            EXPECT_EQ(c.flags, flags) << c.name;
        }
    }

    // An ignore list, with the colliders in word1 and word3.
    PxFilterData dataA(0, 0, 2, 0), dataB(0, 0, 1, 0);
    SetFilterCollider(dataA, colliderA);
    SetFilterCollider(dataB, colliderB);
    EXPECT_EQ(colliderA, GetFilterCollider(dataA));
    PxPairFlags flags = 0;
    // Both layers are 0 and the kinds match the first row of the table, which collides, so the
    // suppression can come from the ignore list alone.
    EXPECT_EQ(2u, PhysicsFilterShader(kDynamic, dataA, kStatic, dataB, flags, nullptr, 0));
    EXPECT_EQ(2u, PhysicsFilterShader(kDynamic, dataB, kStatic, dataA, flags, nullptr, 0));
    // The objects must go before the manager leaves scope.
    DestroyObjectImmediate(a, false);
    DestroyObjectImmediate(b, false);
}
