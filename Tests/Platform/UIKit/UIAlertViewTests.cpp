/*
 * Checks the alert view and URL opening with the headless back end, where no window is shown and
 * the test presses the buttons. Shown alerts wait in a list shared by the class until PressPending
 * names a button, which calls Record with the answer. Since that list and the application object
 * outlive a test, the fixture clears them on both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"

namespace
{
struct Answer
{
    int index = -1;
    std::string title;
};

// The user pointer must be the test's vector of answers. The title is copied into a string, so the
// answer does not depend on the alert's own text afterwards.
void Record(void* user, int buttonIndex, const char* buttonTitle)
{
    auto* answers = static_cast<std::vector<Answer>*>(user);
    answers->push_back(Answer{buttonIndex, buttonTitle});
}

class UIAlertViewTests : public testing::Test
{
protected:
    void SetUp() override
    {
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("headless");
    }
    void TearDown() override
    {
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("");
    }
};

TEST_F(UIAlertViewTests, AHeadlessAlertWaitsUntilOneOfItsButtonsIsPressed)
{
    std::vector<Answer> answers;
    UIAlertView first("Title", "Message", {"OK", "Cancel"}, &Record, &answers);
    UIAlertView second("Other", "", {"Cancel"}, &Record, &answers);
    ASSERT_TRUE(first.Show());
    ASSERT_TRUE(second.Show());
    EXPECT_EQ(2u, UIAlertView::GetPendingCount());
    // A title that no waiting alert has presses nothing and leaves both alerts waiting.
    EXPECT_FALSE(UIAlertView::PressPending("Maybe"));
    EXPECT_TRUE(answers.empty());
    // The oldest alert that has the button answers.
    EXPECT_TRUE(UIAlertView::PressPending("Cancel"));
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(1, answers[0].index);
    EXPECT_EQ("Cancel", answers[0].title);
    EXPECT_TRUE(UIAlertView::PressPending("Cancel"));
    // The index is the button's place in its own alert: Cancel was 1 in the first alert and is 0
    // here.
    EXPECT_EQ(0, answers[1].index);
    EXPECT_EQ(0u, UIAlertView::GetPendingCount());
    // Answered alerts leave the waiting list but stay in the list of shown ones.
    EXPECT_EQ(2u, UIAlertView::GetShownAlerts().size());
    EXPECT_EQ("Title", UIAlertView::GetShownAlerts()[0].GetTitle());
}

TEST_F(UIAlertViewTests, AnAlertWithoutButtonsIsRefused)
{
    std::vector<Answer> answers;
    UIAlertView alert("Title", "Message", {}, &Record, &answers);
    EXPECT_FALSE(alert.Show());
    EXPECT_EQ(0u, UIAlertView::GetPendingCount());
    EXPECT_TRUE(UIAlertView::GetShownAlerts().empty());
}

TEST(UIApplicationOpenURLTests, WebLinksAreRecordedAndOtherSchemesRefused)
{
    UIApplication& application = UIApplication::Shared();
    application.ClearOpenedURLs();
    application.SetBackEndName("headless");
    // The scheme is compared without regard to case, and text without a web scheme is refused.
    const struct
    {
        const char* url;
        bool opened;
    } rows[] = {
        {"https://example.com/a?b=c", true},
        {"HTTP://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.opened, application.OpenURL(row.url)) << row.url;
    EXPECT_FALSE(application.OpenURL(nullptr));
    // Refused addresses are recorded too, null included: six rows and one null call make seven
    // entries.
    ASSERT_EQ(std::size(rows) + 1, application.GetOpenedURLs().size());
    EXPECT_EQ("https://example.com/a?b=c", application.GetOpenedURLs()[0]);
    application.ClearOpenedURLs();
    application.SetBackEndName("");
}
}
