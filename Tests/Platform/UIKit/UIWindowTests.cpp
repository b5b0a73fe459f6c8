/*
 * Pins down who owns what between the application, its key window and a window's root view
 * controller. Retain counts are read after each step, and the live object count at the end shows
 * that nothing is left over. The application is shared by the whole process, so the key window
 * must be cleared before a test ends.
 */
#include <gtest/gtest.h>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

TEST(UIWindowTests, TheKeyWindowIsTheLastMadeKeyAndIsKeptWhileKey)
{
    const int liveBefore = UIObject::GetLiveCount();
    UIApplication& application = UIApplication::Shared();
    EXPECT_EQ(nullptr, application.GetKeyWindow());

    UIWindow* first = UIWindow::Create(1024, 768);
    UIWindow* second = UIWindow::Create(1024, 768);
    EXPECT_TRUE(first->IsHidden());
    first->MakeKeyAndVisible();
    EXPECT_FALSE(first->IsHidden());
    EXPECT_EQ(first, application.GetKeyWindow());
    EXPECT_TRUE(first->IsKeyWindow());
    // The creator holds one reference and the application the other; when the second window
    // becomes key, the application's moves to it.
    EXPECT_EQ(2, first->GetRetainCount());

    second->MakeKeyAndVisible();
    EXPECT_FALSE(first->IsKeyWindow());
    EXPECT_TRUE(second->IsKeyWindow());
    EXPECT_EQ(1, first->GetRetainCount());
    // The maker lets go; the application still holds the key window.
    first->Release();
    second->Release();
    // The first window is gone, and the second lives on the application's reference alone.
    EXPECT_EQ(liveBefore + 1, UIObject::GetLiveCount());
    EXPECT_EQ(1024.0, application.GetKeyWindow()->GetBoundsSize().width);

    // Drops the last reference, so the window is destroyed here.
    application.SetKeyWindow(nullptr);
    EXPECT_EQ(liveBefore, UIObject::GetLiveCount());
}

TEST(UIWindowTests, TheRootViewControllerIsRetainedWhileSet)
{
    const int liveBefore = UIObject::GetLiveCount();
    UIWindow* window = UIWindow::Create(320, 480);
    UIViewController* root = UIViewController::Create();
    window->SetRootViewController(root);
    EXPECT_EQ(root, window->GetRootViewController());
    EXPECT_EQ(2, root->GetRetainCount());
    // Setting the same controller again must leave the count balanced, neither adding a reference
    // nor losing the window's.
    window->SetRootViewController(root);
    EXPECT_EQ(2, root->GetRetainCount());
    root->Release();
    // The window's end lets its controller go.
    window->Release();
    EXPECT_EQ(liveBefore, UIObject::GetLiveCount());
}
