/*
 * Checks which controller the shell hands out as its root: its own, the same one on repeated
 * calls, until the key window has a root controller, and its own again once no window is key. One
 * window is taken through these states in order, so later expectations rest on earlier steps.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

TEST(KemraShellServicesTests, TheRootViewControllerIsTheKeyWindowsOnceThereIsOne)
{
    UIViewController* before = KemraGetRootViewController();
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(before, KemraGetRootViewController());

    UIWindow* window = UIWindow::Create(1024, 768);
    window->MakeKeyAndVisible();
    // A key window without a controller leaves the shell's own.
    EXPECT_EQ(before, KemraGetRootViewController());
    UIViewController* root = UIViewController::Create();
    window->SetRootViewController(root);
    EXPECT_EQ(root, KemraGetRootViewController());
    EXPECT_TRUE(KemraGetRootViewController()->PresentViewController(UIViewController::Create(), false));
    EXPECT_NE(nullptr, root->GetPresentedViewController());
    // The test kept no pointer to the presented controller, so its creation reference is given
    // back through the getter, before the dismissal.
    root->GetPresentedViewController()->Release();
    root->DismissViewController(false);

    UIApplication::Shared().SetKeyWindow(nullptr);
    EXPECT_EQ(before, KemraGetRootViewController());
    root->Release();
    window->Release();
}
