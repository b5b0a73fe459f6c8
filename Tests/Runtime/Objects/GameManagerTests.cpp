/*
 * Checks the table that maps slot numbers to manager objects: which class each slot names, how
 * slots are filled and read, and how they empty again. Managers are created by class ID, stored
 * with SetManagerInContext, and read back both by a run-time slot number and by a slot fixed at
 * compile time. The table is shared by the whole process, so each test deletes the managers it
 * made, and that deletion is also what clears their slots.
 */
#include <gtest/gtest.h>

#include <utility>

#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Network/NetworkClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Tests/Support/LogCapture.h"

TEST(GameManagerTests, SlotsNameTheirClasses)
{
    // Indexed by slot. An entry of -1 marks a slot for which no class ID is found, and the list
    // has to keep the order of the slot constants.
    const int expected[kManagerCount] = {129, 13, 78, 11, 94, 116, 30, 5, 98, 55, 141, 47, 147, 149, 155, -1, -1, -1,
        -1, 300, -1, -1, -1, -1, 104, 157, -1};
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(expected[slot], GetManagerContext().GetClassID(slot)) << slot;
    EXPECT_EQ(nullptr, GetManagerSlotClassName(17));
    EXPECT_EQ(nullptr, GetManagerSlotClassName(20));
    // Slot 15 has a class name although its class ID above is -1, so having a name does not imply
    // having an ID. Slots 17 and 20 have neither.
    EXPECT_STREQ("NavMeshAreas", GetManagerSlotClassName(15));
}

TEST(GameManagerTests, SlotsOutsideTheTableReadNullAndRefuseStores)
{
    Object* manager = CreateObjectFromClassID(5, 0, kMemBaseObject, kCreateObjectDefault);
    // The table has 27 slots, 0 to 26, so these are the values just below it, just past it and far
    // beyond it.
    for (int slot : {-1, 27, 1000})
    {
        // A new capture for each slot, so a message logged for an earlier slot cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(SetManagerInContext(slot, manager)) << slot;
        EXPECT_TRUE(log.Contains("does not exist")) << slot;
        EXPECT_EQ(nullptr, GetManagerFromContext(slot));
        EXPECT_FALSE(HasManagerInContext(slot));
        EXPECT_EQ(-1, GetManagerContext().GetClassID(slot));
    }
    DeleteObject(manager);
}

TEST(GameManagerTests, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    Object* time = CreateObjectFromClassID(5, 0, kMemBaseObject, kCreateObjectDefault);
    Object* other = CreateObjectFromClassID(104, 0, kMemBaseObject, kCreateObjectDefault);
    Object* loose = CreateObjectFromClassID(13, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(SetManagerInContext(kTimeManager, time));
    // The same object goes into a second slot, and the store accepts it although its class is not
    // the one that slot names. Its deletion therefore has two slots to clear.
    ASSERT_TRUE(SetManagerInContext(kQualitySettings, time));
    ASSERT_TRUE(SetManagerInContext(kRenderSettings, other));
    EXPECT_EQ(time, GetManagerFromContextChecked(kTimeManager));
    DeleteObject(time);
    EXPECT_FALSE(HasManagerInContext(kTimeManager));
    EXPECT_FALSE(HasManagerInContext(kQualitySettings));
    EXPECT_EQ(other, GetManagerPtrFromContext(kRenderSettings));
    // This manager was never stored in a slot, so deleting it must leave the filled slot as it is.
    DeleteObject(loose);
    EXPECT_EQ(other, GetManagerFromContext(kRenderSettings));
    DeleteObject(other);
    EXPECT_FALSE(HasManagerInContext(kRenderSettings));
}

// The look-up of a slot fixed at compile time answers what the run-time
// look-up answers, for every slot, filled or empty.
template<int... slots>
void ExpectFixedSlotsReadAsTheRunTimeLookUp(std::integer_sequence<int, slots...>)
{
    // The pack expands to one call for each slot. The sequence counts up from 0, so the position
    // in the array equals the slot number.
    const Object* const fixed[] = {GetManagerInSlot<slots>()...};
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(GetManagerFromContext(slot), fixed[slot]) << "slot " << slot;
}

TEST(GameManagerTests, AFixedSlotReadsTheSameManagerAsTheRunTimeLookUp)
{
    Object* time = CreateObjectFromClassID(5, 0, kMemBaseObject, kCreateObjectDefault);
    Object* other = CreateObjectFromClassID(104, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(SetManagerInContext(kTimeManager, time));
    ASSERT_TRUE(SetManagerInContext(kRenderSettings, other));
    EXPECT_EQ(time, GetManagerInSlot<kTimeManager>());
    EXPECT_EQ(other, GetManagerInSlot<kRenderSettings>());
    // Compared here with two slots filled, and again below once both managers are gone, so a fixed
    // look-up that kept an old pointer would show up.
    ExpectFixedSlotsReadAsTheRunTimeLookUp(std::make_integer_sequence<int, kManagerCount>());
    DeleteObject(time);
    DeleteObject(other);
    EXPECT_EQ(nullptr, GetManagerInSlot<kTimeManager>());
    ExpectFixedSlotsReadAsTheRunTimeLookUp(std::make_integer_sequence<int, kManagerCount>());
}

TEST(GameManagerTests, ManagersAreNamedAfterTheirClassAndStandOutsideEditorExtension)
{
    Object* settings = CreateObjectFromClassID(129, 0, kMemBaseObject, kCreateObjectDefault);
    Object* lightmaps = CreateObjectFromClassID(157, 0, kMemBaseObject, kCreateObjectDefault);
    // No name was set on either object, so GetName answers with the class name.
    EXPECT_STREQ("PlayerSettings", settings->GetName());
    EXPECT_STREQ("LightmapSettings", lightmaps->GetName());
    EXPECT_FALSE(IsDerivedFrom(129, 18));
    EXPECT_TRUE(IsDerivedFrom(157, 9));
    EXPECT_EQ(1, static_cast<GameManager*>(settings)->IsGameManager());
    DeleteObject(settings);
    DeleteObject(lightmaps);

    Object* network = CreateObjectFromClassID(149, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(1, network->GetClassFlag());
    // Nothing is expected of these two calls beyond returning normally on a manager that was just
    // created.
    static_cast<GameManager*>(network)->NetworkOnApplicationQuit();
    static_cast<GameManager*>(network)->NetworkUpdate();
    DeleteObject(network);
}
