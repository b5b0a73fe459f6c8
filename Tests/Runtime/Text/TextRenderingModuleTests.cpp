/*
 * Takes the text rendering module through start-up, shutdown and a second start-up, and checks
 * what it publishes and which callback lists it joins. Occurrences counts its entries in a list,
 * and the generator cache shows whether the callbacks have run. The module is global state, so the
 * test needs it absent at the start and unregisters it at the end.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace
{
// Counts instead of searching, so that a function registered twice shows up as 2.
template<class List, class Function>
int Occurrences(const List& list, Function function)
{
    int count = 0;
    for (int i = 0; i < list.Count(); ++i)
        count += list[i] == function;
    return count;
}
}

TEST(TextRenderingModuleTests, CreationPublishesTheModuleAndJoinsTheHooksAndLists)
{
    // Fails if an earlier test left the module registered.
    ASSERT_EQ(nullptr, GetITextRendering());
    RegisterTextRenderingModule();
    TextRendering::ITextRendering* module = GetITextRendering();
    ASSERT_NE(nullptr, module);
    // The player loop hook is a single slot and is compared directly, unlike the lists.
    EXPECT_EQ(TextMeshGenerator::GarbageCollect,
        GetPlayerLoopHooks().entries[PlayerLoopHooks::kTextMeshGarbageCollect]);
    EXPECT_EQ(1, Occurrences(GlobalCallbacks::Get().unloadUnusedAssets, TextMeshGenerator::Flush));
    EXPECT_EQ(1, Occurrences(GetGfxDeviceEventCallbacks().afterDeviceReset, RebuildEveryFontTexture));
    EXPECT_EQ(1, Occurrences(GetGfxDeviceEventCallbacks().beforeDeviceCleanup, TextMeshGenerator::Flush));

    // Generators come through the interface; unloading unused assets drops them.
    TextMeshGenerator* generator = module->GetGenerator(UTF16String("Coins"), nullptr, 0, 0, 0.0f, 4.0f, 1.0f, false,
        false, ColorRGBA32(255, 255, 255, 255), 1.0f, 14, 0);
    ASSERT_NE(nullptr, generator);
    // With no font given, the requested size stays in the settings.
    EXPECT_EQ(14, generator->GetSettings().fontSize);
    EXPECT_EQ(1, TextMeshGenerator::GetCachedCount());
    GlobalCallbacks::Get().unloadUnusedAssets.Invoke();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());

    module->GetGenerator(UTF16String("Coins"), nullptr, 0, 0, 0.0f, 4.0f, 1.0f, false, false, ColorRGBA32(), 1.0f, 14, 0);
    UnregisterTextRenderingModule();
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
    EXPECT_EQ(0, Occurrences(GlobalCallbacks::Get().unloadUnusedAssets, TextMeshGenerator::Flush));

    // A second start-up joins every list once again.
    RegisterTextRenderingModule();
    EXPECT_EQ(1, Occurrences(GlobalCallbacks::Get().unloadUnusedAssets, TextMeshGenerator::Flush));
    UnregisterTextRenderingModule();
}
