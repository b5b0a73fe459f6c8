#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/UI/KemraViewControllerBase.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIWindow.h"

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
    void InterfaceWillChangeOrientationTo(int orientation) override
    {
        changes.push_back("will " + std::to_string(orientation));
    }
    void InterfaceDidChangeOrientationFrom(int orientation) override
    {
        changes.push_back("did " + std::to_string(orientation));
    }
    std::vector<int> updates;
    std::vector<std::string> changes;
};

// A controller of the base with the orientations a test gives it.
class MaskController : public KemraViewControllerBase
{
public:
    static MaskController* Create(int mask, int orientation)
    {
        MaskController* controller = new MaskController();
        controller->m_Mask = mask;
        controller->SetInterfaceOrientation(orientation);
        return controller;
    }
    int SupportedInterfaceOrientations() const override { return m_Mask; }

private:
    int m_Mask = 0;
};

// A view that counts its layouts.
class CountingView : public UIView
{
public:
    CountingView() : UIView(CGSize{4, 4}) {}
    void LayoutSubviews() override { ++layouts; }
    int layouts = 0;
};

class RotationHandlerTests : public testing::Test
{
protected:
    void SetUp() override
    {
        UIApplication::Shared().SetDelegate(&m_Delegate);
        NSNotificationCenter::Default().Reset();
        for (const char* name : {kKemraInterfaceWillChangeOrientation, kKemraInterfaceDidChangeOrientation})
        {
            NSNotificationCenter::Default().AddObserver(
                name, nullptr, [this](const NSNotification& note) { m_Posted.push_back(note.name); });
        }
        UIView::SetAnimationsEnabled(true);
    }
    void TearDown() override
    {
        UIApplication::Shared().SetDelegate(nullptr);
        NSNotificationCenter::Default().Reset();
        KemraComputeOSVersionFlags("9.3");
        UIView::SetAnimationsEnabled(true);
    }

    OrientationDelegate m_Delegate;
    std::vector<std::string> m_Posted;
};

TEST_F(RotationHandlerTests, TheSystemsVersionDecidesWhichHandlersAreInstalled)
{
    KemraComputeOSVersionFlags("9.3");
    MaskController::Create(30, 3)->Release();
    EXPECT_TRUE(KemraViewControllerBase::IsRotationHandlerInstalled(kTransitionToSizeSelector));
    EXPECT_FALSE(KemraViewControllerBase::IsRotationHandlerInstalled(kWillRotateSelector));
    EXPECT_FALSE(KemraViewControllerBase::IsRotationHandlerInstalled(kDidRotateSelector));
    KemraComputeOSVersionFlags("7.1");
    MaskController::Create(30, 3)->Release();
    EXPECT_FALSE(KemraViewControllerBase::IsRotationHandlerInstalled(kTransitionToSizeSelector));
    EXPECT_TRUE(KemraViewControllerBase::IsRotationHandlerInstalled(kWillRotateSelector));
    EXPECT_TRUE(KemraViewControllerBase::IsRotationHandlerInstalled(kDidRotateSelector));
}

TEST_F(RotationHandlerTests, ATransitionTellsTheApplicationBeforeAndLaysOutWhenItCompletes)
{
    KemraComputeOSVersionFlags("9.3");
    MaskController* controller = MaskController::Create(30, 3);
    CountingView* view = new CountingView();
    controller->SetView(view);
    UIViewControllerTransitionCoordinator coordinator(TransformBetweenOrientations(3, 1));
    controller->ViewWillTransitionToSize(CGSize{4, 4}, coordinator);
    EXPECT_EQ(std::vector<std::string>({"will 1"}), m_Delegate.changes);
    EXPECT_EQ(0, view->layouts);
    coordinator.Complete();
    EXPECT_EQ(std::vector<std::string>({"will 1", "did 3"}), m_Delegate.changes);
    EXPECT_EQ(1, view->layouts);
    EXPECT_TRUE(UIView::AreAnimationsEnabled());
    // The older pair is UIViewController's own on this version: nothing more.
    controller->WillRotateToInterfaceOrientation(2, 0.0);
    controller->DidRotateFromInterfaceOrientation(1);
    EXPECT_EQ(2u, m_Delegate.changes.size());
    EXPECT_TRUE(m_Posted.empty());
    view->Release();
    controller->Release();
}

TEST_F(RotationHandlerTests, ATransitionTowardsAnUnsupportedOrientationTouchesNothing)
{
    KemraComputeOSVersionFlags("9.3");
    // Locked to 3; a quarter turn would make it 2.
    MaskController* controller = MaskController::Create(OrientationMaskBit(3), 3);
    CountingView* view = new CountingView();
    controller->SetView(view);
    UIView::SetAnimationsEnabled(false);
    UIViewControllerTransitionCoordinator coordinator(TransformBetweenOrientations(1, 3));
    controller->ViewWillTransitionToSize(CGSize{4, 4}, coordinator);
    coordinator.Complete();
    EXPECT_TRUE(m_Delegate.changes.empty());
    EXPECT_EQ(0, view->layouts);
    EXPECT_FALSE(UIView::AreAnimationsEnabled());
    view->Release();
    controller->Release();
}

TEST_F(RotationHandlerTests, BeforeiOS8TheOlderPairTellsTheApplicationAndPosts)
{
    KemraComputeOSVersionFlags("7.1");
    MaskController* controller = MaskController::Create(30, 3);
    CountingView* view = new CountingView();
    controller->SetView(view);
    controller->WillRotateToInterfaceOrientation(1, 0.3);
    controller->DidRotateFromInterfaceOrientation(3);
    EXPECT_EQ(std::vector<std::string>({"will 1", "did 3"}), m_Delegate.changes);
    EXPECT_EQ(1, view->layouts);
    EXPECT_EQ(std::vector<std::string>({kKemraInterfaceWillChangeOrientation, kKemraInterfaceDidChangeOrientation}),
        m_Posted);
    // The transition is UIViewController's own here.
    UIViewControllerTransitionCoordinator coordinator(TransformBetweenOrientations(3, 1));
    controller->ViewWillTransitionToSize(CGSize{4, 4}, coordinator);
    coordinator.Complete();
    EXPECT_EQ(2u, m_Delegate.changes.size());
    view->Release();
    controller->Release();
}

TEST(KemraViewControllerBaseTests, AWindowsRootControllersHearTheirViewsAppearAndDisappear)
{
    NSNotificationCenter::Default().Reset();
    std::vector<std::string> posted;
    for (const char* name : {kKemraViewWillAppear, kKemraViewDidAppear, kKemraViewWillDisappear, kKemraViewDidDisappear})
        NSNotificationCenter::Default().AddObserver(
            name, nullptr, [&posted](const NSNotification& note) { posted.push_back(note.name); });
    UIWindow* window = UIWindow::Create(4, 4);
    MaskController* first = MaskController::Create(30, 1);
    MaskController* second = MaskController::Create(30, 1);
    window->SetRootViewController(first);
    window->SetRootViewController(first);
    window->SetRootViewController(second);
    EXPECT_EQ(std::vector<std::string>({kKemraViewWillAppear, kKemraViewDidAppear, kKemraViewWillDisappear,
                  kKemraViewWillAppear, kKemraViewDidDisappear, kKemraViewDidAppear}),
        posted);
    window->Release();
    first->Release();
    second->Release();
    NSNotificationCenter::Default().Reset();
}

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
