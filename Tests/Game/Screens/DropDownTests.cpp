#include <gtest/gtest.h>

#include "Game/Screens/ImmediateDropDown.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "Tests/Game/Screens/ScreensFixture.h"

// The drop-down's passes over the real GUI are played in the player
// (Screens.DropDownInThePlayer); here the choice by text.
namespace screens
{
namespace
{
GUIContentList* Entries(std::initializer_list<const char*> texts)
{
    auto* list = static_cast<GUIContentList*>(
        covane::ListNew(covane::ClassFromFullName(GUIContentList::kScriptTypeName)));
    for (const char* text : texts)
    {
        KemraEngine::GUIContent* content = KemraEngine::GUIContent::New(Text(text));
        covane::ListAdd(list, &content);
    }
    return list;
}

class DropDownTests : public ScreensTest
{
};

TEST_F(DropDownTests, SelectByTextTakesTheFirstMatchAndKeepsTheIndexWithoutOne)
{
    ImmediateDropDown* dropDown = ImmediateDropDown::New();
    GUIContentList* entries = Entries({"Red", "Green", "Blue", "Green"});
    EXPECT_EQ(0, dropDown->GetSelectedIndex());
    EXPECT_FALSE(dropDown->isOpen);
    dropDown->SelectByText(Text("Green"), entries);
    EXPECT_EQ(1, dropDown->GetSelectedIndex()) << "the first entry of that text";
    dropDown->SelectByText(Text("Blue"), entries);
    EXPECT_EQ(2, dropDown->GetSelectedIndex());
    dropDown->SelectByText(Text("Purple"), entries);
    EXPECT_EQ(2, dropDown->GetSelectedIndex()) << "no entry has it: unchanged";
    EXPECT_EQ(-1, ImmediateDropDown::openControlId) << "no drop-down opened in this process yet";
}
}
}
