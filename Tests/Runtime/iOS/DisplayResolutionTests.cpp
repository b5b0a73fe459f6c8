/*
 * Checks which resolution is reported for each display index. The tests connect simulated screens
 * to a process-wide list, so they clear the external ones before and after. A size is the screen's
 * bounds times its scale, unless an application hook supplies the size of a surface.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
// Every connected screen but the main one, taken away again.
void DisconnectExternalScreens()
{
    // Removes from the back, so the main screen at index 0 stays.
    while (UIScreen::Screens().size() > 1)
        UIScreen::Disconnect(UIScreen::Screens().size() - 1);
}

std::vector<int> Size(const KemraDisplayResolution* resolution)
{
    // A missing record becomes an empty list, which compares unequal to a size instead of being
    // dereferenced.
    return resolution != nullptr ? std::vector<int>{resolution->width, resolution->height} : std::vector<int>{};
}
}

TEST(DisplayResolutionTests, EachConnectedScreenBelowEightHasItsRecord)
{
    DisconnectExternalScreens();
    const UIScreen* main = UIScreen::MainScreen();
    const std::vector<int> mainSize = {int(main->GetBoundsSize().width * main->GetScale()),
        int(main->GetBoundsSize().height * main->GetScale())};
    EXPECT_EQ(mainSize, Size(KemraGetDisplaySystemResolution(0)));
    EXPECT_EQ(nullptr, KemraGetDisplaySystemResolution(1));

    UIScreen::Connect(640, 480, 2);
    // 640 x 480 points at scale 2 give 1280 x 960 pixels.
    EXPECT_EQ((std::vector<int>{1280, 960}), Size(KemraGetDisplaySystemResolution(1)));
    EXPECT_EQ(nullptr, KemraGetDisplaySystemResolution(2));
    // A display with a surface renders the surface's size.
    KemraAppHooks hooks = {};
    hooks.displaySurfaceSize = [](void* screen, unsigned* width, unsigned* height) {
        // The hook leaves the main screen's values untouched, so index 0 must still report its own
        // size.
        if (screen != UIScreen::MainScreen())
        {
            *width = 320;
            *height = 240;
        }
    };
    KemraSetAppHooks(&hooks);
    EXPECT_EQ((std::vector<int>{320, 240}), Size(KemraGetDisplaySystemResolution(1)));
    EXPECT_EQ(mainSize, Size(KemraGetDisplaySystemResolution(0)));
    KemraSetAppHooks(nullptr);

    // Index 8 has no record even with a ninth screen there; negative indices
    // (a script's) have none either.
    while (UIScreen::Screens().size() < 9)
        UIScreen::Connect(100, 100, 1);
    // Index 7 is the last with a record.
    EXPECT_EQ((std::vector<int>{100, 100}), Size(KemraGetDisplaySystemResolution(7)));
    for (int index : {8, 9, -1, -100})
        EXPECT_EQ(nullptr, KemraGetDisplaySystemResolution(index)) << index;
    DisconnectExternalScreens();
    EXPECT_EQ(1, IsMainDisplayIndex(0));
    EXPECT_EQ(0, IsMainDisplayIndex(1));
}
