#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/UI/KemraViewControllerBase.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

namespace
{
std::vector<std::string> s_Assertions;

void RecordAssertion(const char*, int line, const char* text)
{
    s_Assertions.push_back(std::to_string(line) + " " + text);
}

// The application delegate as far as the controllers reach it.
class OrientationDelegate : public UIApplicationDelegate, public KemraOrientationHandler
{
public:
    void UpdateAppOrientation(int orientation) override { updates.push_back(orientation); }
    std::vector<int> updates;
};

TEST(KemraViewControllerBaseTests, LockedControllersSupportTheirOrientationAndTellTheApplication)
{
    OrientationDelegate delegate;
    UIApplication::Shared().SetDelegate(&delegate);
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        KemraViewControllerBase* controller = CreateKemraViewControllerForOrientation(orientation);
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(1 << orientation, controller->SupportedInterfaceOrientations());
        EXPECT_EQ(orientation, controller->GetInterfaceOrientation());
        EXPECT_TRUE(controller->ShouldAutorotate());
        controller->ViewWillAppear(false);
        controller->Release();
    }
    UIApplication::Shared().SetDelegate(nullptr);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), delegate.updates);
    s_Assertions.clear();
    NSSetAssertionHandler(&RecordAssertion);
    EXPECT_EQ(nullptr, CreateKemraViewControllerForOrientation(0));
    EXPECT_EQ(nullptr, CreateKemraViewControllerForOrientation(5));
    NSSetAssertionHandler(nullptr);
    ASSERT_EQ(2u, s_Assertions.size());
    EXPECT_EQ("62 bad UIInterfaceOrientation provided", s_Assertions[0]);
}

TEST(KemraViewControllerBaseTests, WithoutStatusBarValuesTheBarIsHiddenAndDark)
{
    KemraViewControllerBase* controller = CreateKemraViewControllerForOrientation(3);
    EXPECT_TRUE(controller->PrefersStatusBarHidden());
    EXPECT_EQ(0, controller->PreferredStatusBarStyle());
    controller->Release();
}

TEST(KemraViewControllerBaseTests, TheAutorotatingControllerWithoutAutorotationIsAProgrammingError)
{
    KemraDefaultViewController* controller = KemraDefaultViewController::Create();
    s_Assertions.clear();
    NSSetAssertionHandler(&RecordAssertion);
    // Without loaded player settings the screen manager does not autorotate.
    controller->SupportedInterfaceOrientations();
    NSSetAssertionHandler(nullptr);
    ASSERT_EQ(1u, s_Assertions.size());
    EXPECT_EQ("112 KemraDefaultViewController should be used only if kemra is set to autorotate", s_Assertions[0]);
    controller->Release();
}
} // namespace
