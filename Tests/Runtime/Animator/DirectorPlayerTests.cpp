/*
 * Checks which fields a director player serializes, how its class is registered, and how playing,
 * stopping and setting the time change the graph it holds. Players and nodes come from the
 * DirectorTest fixture, which frees them after each test. The play test also runs a director phase
 * and looks at the graphs collected there.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Runtime/Animator/DirectorTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
class DirectorPlayerTests : public DirectorTest
{
};
}

TEST_F(DirectorPlayerTests, StoresWhatABehaviourStoresUnderItsOwnName)
{
    TestPlayer* player = NewPlayer();
    TypeTree tree;
    GenerateTypeTree(*player, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ(root.GetTypeName(), "DirectorPlayer");
    std::vector<std::string> fields;
    // Walks sibling links from the first child, so the list holds top-level fields only and
    // nothing nested inside the pointer.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(child.GetName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));
    // A persistent pointer of 12 bytes, then the enabled byte aligned to 4.
    EXPECT_EQ(WriteObjectBytes(*player).size(), 16u);
}

TEST_F(DirectorPlayerTests, IsRegisteredAbstractBelowBehaviour)
{
    const ClassRTTI* rtti = ClassIDToRTTI(DirectorPlayer::kClassID);
    ASSERT_NE(rtti, nullptr);
    EXPECT_TRUE(rtti->isAbstract);
    EXPECT_EQ(rtti->base, ClassIDToRTTI(Behaviour::kClassID));
}

TEST_F(DirectorPlayerTests, PlayStopAndTime)
{
    TestPlayer* player = NewPlayer();
    EXPECT_EQ(player->GetTime(), 0.0);
    // Play has not run yet, so this sets a time on a player without a graph; no later check
    // expects the 4.0.
    player->SetTime(4.0);
    Playable* root = NewNode();
    player->Play(root, nullptr);
    ASSERT_NE(player->GetGraph(), nullptr);
    EXPECT_EQ(player->GetGraph()->timeUpdateMode, kDirectorTimeUpdateGameTimeDefault);
    EXPECT_EQ(player->GetGraph()->phase, kDirectorDefaultPhase);
    EXPECT_EQ(player->GetGraph()->started, 1);
    player->SetTime(1.5);
    EXPECT_EQ(player->GetTime(), 1.5);
    // Playing again stops the first graph: the director then holds one.
    player->Play(root, nullptr);
    Director().ExecutePhase(2);
    EXPECT_EQ(Director().GetPrepareFrameGraphs().size(), 1u);
    // The second Play made a new graph, so the 1.5 set on the first one is gone and time starts
    // from zero again.
    EXPECT_EQ(player->GetTime(), 0.0);
    player->Stop();
    EXPECT_EQ(player->GetGraph(), nullptr);
    EXPECT_EQ(player->GetTime(), 0.0);
    Director().ExecutePhase(2);
    EXPECT_TRUE(Director().GetPrepareFrameGraphs().empty());
}
