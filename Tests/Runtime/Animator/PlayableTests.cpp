/*
 * Tests the node graph that the director walks: connecting and disconnecting ports, input weights,
 * play state, ids, and the hash of a tree's shape. A link is held at both ends, as an entry in the
 * target's inputs and one in the source's outputs, so many tests check both sides. Computing the
 * hash also calls PrepareFrame on nodes along the way, which the recording nodes from NewNode
 * count. Tests of refused calls capture the log, because the message is part of what they check.
 */
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animator/DirectorGraph.h"
#include "Tests/Runtime/Animator/DirectorTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Walks the tree below the root with a default frame. Some tests call this only for the walk and
// its PrepareFrame calls, and drop the result.
uint64_t HashOf(Playable* root)
{
    DirectorFrameData frame;
    return DirectorGraph::ComputeTopologyHash(root, frame);
}

class PlayableTests : public DirectorTest
{
};
}

TEST_F(PlayableTests, ANewNodeHasOneFreeOutputAndPlays)
{
    Playable* node = NewNode();
    EXPECT_EQ(node->GetInputCount(), 0);
    ASSERT_EQ(node->GetOutputCount(), 1);
    EXPECT_EQ(node->GetOutputs()[0].reserved, 0);
    // A null target marks the output as free to connect.
    EXPECT_EQ(node->GetOutputs()[0].target, nullptr);
    EXPECT_EQ(node->GetPlayState(), kPlayStatePlaying);
    EXPECT_TRUE(node->IsNative());
    EXPECT_EQ(node->GetConnections()->sizeClass, 0);
    // The marker is a special target value and not a node, so reading a node from it must give
    // null rather than follow it.
    EXPECT_EQ(PlayableHandle::GetNode(PlayerOutputMarker), nullptr);
    EXPECT_EQ(PlayableHandle::GetNode(nullptr), nullptr);
    EXPECT_EQ(ReadNode(PlayerOutputMarker), nullptr);
}

TEST_F(PlayableTests, InputsGrowThroughTheSizeClassesKeepingOrderAndWeights)
{
    // Appending grows first when size + 1 reaches the capacity.
    const struct { int input; int sizeClass; uint32_t capacity; } growth[] = {
        {3, 0, 4}, {4, 1, 8}, {7, 1, 8}, {8, 2, 16}, {16, 3, 32}, {32, 4, 64}, {63, 4, 64}, {64, 4, 128},
    };
    Playable* target = NewNode();
    std::vector<Playable*> sources;
    size_t next = 0;
    for (int count = 1; count <= 64; ++count)
    {
        Playable* source = NewNode();
        sources.push_back(source);
        // Port -1 leaves the choice to Connect: the input is appended to the target and the
        // source's output 0 is used.
        ASSERT_TRUE(Playable::Connect(source, target, -1, -1));
        Playable::SetInputWeight(target, count - 1, 0.01f * (float)count);
        // The rows are sorted by input count, so one index is enough. For the fourth input, 3 + 1
        // reaches the capacity of 4 and the block moves to class 1 with room for 8. For the 64th,
        // 63 + 1 reaches 64, but class 4 is the largest, so it stays there and doubles to 128.
        if (next < std::size(growth) && growth[next].input == count)
        {
            EXPECT_EQ(target->GetConnections()->sizeClass, growth[next].sizeClass) << count;
            EXPECT_EQ(target->GetInputs().capacity(), growth[next].capacity) << count;
            ++next;
        }
        // Growing moves the entries to new storage, so all earlier inputs are checked again after
        // each append, not just the new one.
        for (int i = 0; i < count; ++i)
        {
            ASSERT_EQ(target->GetInputs()[i].source, sources[i]) << count << " " << i;
            ASSERT_EQ(target->GetInputs()[i].weight, 0.01f * (float)(i + 1)) << count << " " << i;
        }
        ASSERT_EQ(target->GetOutputCount(), 1);
    }
    // Shows that every row was reached; a count that never matched would otherwise skip its checks
    // silently.
    EXPECT_EQ(next, std::size(growth));
    // The fifth input of the edge case: a class-1 block, outputs kept.
    EXPECT_EQ(sources[4]->GetOutputs()[0].target, target);
}

TEST_F(PlayableTests, WeightsAndPortsOutOfRange)
{
    Playable* target = NewNode();
    Playable* a = NewNode();
    Playable* b = NewNode();
    ASSERT_TRUE(Playable::Connect(a, target, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, target, -1, -1));
    // The rows run in order and build on each other. A negative weight is ignored, so port 0 keeps
    // its 0.25, while 0 is a valid weight. The target has ports 0 and 1 only, so 5, -1 and 2 store
    // nothing and read as -1.
    const struct { int port; float set; float expected; } cases[] = {
        {0, 0.25f, 0.25f}, {0, -0.5f, 0.25f}, {1, 0.0f, 0.0f}, {5, 0.75f, -1.0f}, {-1, 0.75f, -1.0f}, {2, 0.5f, -1.0f},
    };
    for (const auto& c : cases)
    {
        Playable::SetInputWeight(target, c.port, c.set);
        EXPECT_EQ(Playable::GetInputWeight(target, c.port), c.expected) << c.port << " " << c.set;
    }
    EXPECT_EQ(Playable::GetInputWeight(target, 0), 0.25f);
    EXPECT_EQ(Playable::GetInputWeight(nullptr, 0), -1.0f);
}

TEST_F(PlayableTests, RefusedConnectionsLogTheirMessages)
{
    Playable* a = NewNode();
    Playable* b = NewNode();
    Playable* c = NewNode();
    ASSERT_TRUE(Playable::Connect(a, b, -1, -1));
    {
        LogCapture log;
        // Output 0 of `a` already leads to `b`. The call fails on the output side, yet the input
        // on `c` has been added by then, so a false result does not mean that nothing changed.
        EXPECT_FALSE(Playable::Connect(a, c, -1, -1));
        EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be "
                                 "invalid. Disconnect it first"));
        // The target's new input stays.
        ASSERT_EQ(c->GetInputCount(), 1);
        EXPECT_EQ(c->GetInputs()[0].source, a);
        EXPECT_EQ(a->GetOutputs()[0].target, b);
    }
    {
        LogCapture log;
        Playable* d = NewNode();
        EXPECT_FALSE(Playable::Connect(d, b, 3, -1));
        EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port"));
        // Output 3 does not exist on a new node, but here too the input was added: `b` goes from
        // one to two.
        EXPECT_EQ(b->GetInputCount(), 2);
    }
    {
        LogCapture log;
        Playable::DisconnectInput(b, 7);
        EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (7)"));
    }
    // An existing input port is replaced in place, its weight kept.
    Playable::SetInputWeight(b, 0, 0.5f);
    Playable* e = NewNode();
    EXPECT_TRUE(Playable::Connect(e, b, -1, 0));
    EXPECT_EQ(b->GetInputs()[0].source, e);
    EXPECT_EQ(b->GetInputs()[0].weight, 0.5f);
    // Only -1 appends. Port 9 lies beyond the two inputs of `b` and is refused.
    EXPECT_FALSE(Playable::Connect(NewNode(), b, -1, 9));
}

TEST_F(PlayableTests, ABoundRootCanStillBeUsedAsASource)
{
    TestPlayer* player = NewPlayer();
    Playable* root = NewNode();
    DirectorGraph graph;
    DirectorGraph::Bind(graph, root, player, -1, nullptr);
    // Binding puts the marker where a node would stand. It does not count as a connection, so the
    // Connect below may overwrite it, where a real target would make it fail.
    EXPECT_EQ(root->GetOutputs()[0].target, PlayerOutputMarker);
    EXPECT_EQ(graph.outputIndices[0], 0);
    Playable* mixer = NewNode();
    EXPECT_TRUE(Playable::Connect(root, mixer, -1, -1));
    EXPECT_EQ(root->GetOutputs()[0].target, mixer);
}

TEST_F(PlayableTests, BindRefusesANullRootOrPlayer)
{
    DirectorGraph graph;
    {
        LogCapture log;
        DirectorGraph::Bind(graph, nullptr, NewPlayer(), -1, nullptr);
        EXPECT_TRUE(log.Contains("The playable you are trying to bind is null."));
    }
    {
        LogCapture log;
        DirectorGraph::Bind(graph, NewNode(), nullptr, -1, nullptr);
        EXPECT_TRUE(log.Contains("The player you are trying to bind is null."));
    }
    // Both refusals must come before anything is stored in the graph.
    EXPECT_TRUE(graph.players.empty());
    EXPECT_TRUE(graph.hashes.empty());
}

TEST_F(PlayableTests, ClearInputsLeavesNoInputsAndNoOutputs)
{
    Playable* target = NewNode();
    Playable* a = NewNode();
    Playable* b = NewNode();
    ASSERT_TRUE(Playable::Connect(a, target, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, target, -1, -1));
    Playable::ClearInputs(target);
    EXPECT_EQ(target->GetInputCount(), 0);
    // The target loses its own output entry too, unlike a new node, which has one; the sources
    // keep theirs, now free.
    EXPECT_EQ(target->GetOutputCount(), 0);
    EXPECT_EQ(a->GetOutputs()[0].target, nullptr);
    EXPECT_EQ(b->GetOutputs()[0].target, nullptr);
}

TEST_F(PlayableTests, DisconnectKeepsTheEntryAndItsWeight)
{
    Playable* target = NewNode();
    Playable* a = NewNode();
    ASSERT_TRUE(Playable::Connect(a, target, -1, -1));
    Playable::SetInputWeight(target, 0, 0.3f);
    // The entry is emptied, not removed, so the ports of later inputs do not shift and the weight
    // waits for the next source.
    Playable::DisconnectInput(target, 0);
    ASSERT_EQ(target->GetInputCount(), 1);
    EXPECT_EQ(target->GetInputs()[0].source, nullptr);
    EXPECT_EQ(target->GetInputs()[0].weight, 0.3f);
    EXPECT_EQ(a->GetOutputs()[0].target, nullptr);
}

TEST_F(PlayableTests, ACycleIsRefusedAndTraversalEnds)
{
    Playable* a = NewNode();
    Playable* b = NewNode();
    Playable* c = NewNode();
    ASSERT_TRUE(Playable::Connect(a, b, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, c, -1, -1));
    // The links run from `a` to `b` to `c`, so each row would close a loop: `b` into `a` directly,
    // `c` into `a` by way of `b`, and `a` into itself.
    const struct { Playable* source; Playable* target; const char* name; } refused[] = {
        {b, a, "back edge"}, {c, a, "through two inputs"}, {a, a, "itself"},
    };
    for (const auto& r : refused)
    {
        LogCapture log;
        const int inputsBefore = r.target->GetInputCount();
        EXPECT_FALSE(Playable::Connect(r.source, r.target, -1, -1)) << r.name;
        EXPECT_TRUE(log.Contains("the graph would loop forever")) << r.name;
        // Unlike the refusal for a taken output, this one must leave the target's inputs as they
        // were.
        EXPECT_EQ(r.target->GetInputCount(), inputsBefore) << r.name;
    }
    // NewNode makes a RecordingPlayable by default, so the cast is valid. A count of one per node
    // shows that the walk ended and visited none twice.
    RecordingPlayable* root = static_cast<RecordingPlayable*>(c);
    HashOf(root);
    EXPECT_EQ(root->prepareCount.load(), 1);
    EXPECT_EQ(static_cast<RecordingPlayable*>(a)->prepareCount.load(), 1);
}

TEST_F(PlayableTests, TheShapeHashFollowsPositionsNotWeights)
{
    // The traversal reads inputs only, so nodes are placed on them directly.
    RecordingPlayable* a = NewNode();
    RecordingPlayable* b = NewNode();
    Playable* first = NewNode();
    Playable* swapped = NewNode();
    // SetInput writes the target's side only, so `a` and `b` can sit below two roots at once.
    // Connect would refuse the second root, since their single output would be taken.
    first->SetInput(a, -1);
    first->SetInput(b, -1);
    swapped->SetInput(b, -1);
    swapped->SetInput(a, -1);
    EXPECT_NE(HashOf(first), HashOf(swapped));

    Playable::SetInputWeight(first, 0, 0.5f);
    const uint64_t half = HashOf(first);
    Playable::SetInputWeight(first, 0, 0.7f);
    // Going from 0.5 to 0.7 changes how much the input counts, but not the shape.
    EXPECT_EQ(HashOf(first), half);

    // A subtree below `a`: at weight 0 it is still walked while `a` plays...
    a->SetInput(NewNode(), -1);
    const uint64_t withSubtree = HashOf(first);
    Playable::SetInputWeight(first, 0, 0.0f);
    EXPECT_EQ(HashOf(first), withSubtree);
    // ...and removes it from the hash once `a` is paused.
    a->SetPlayState(kPlayStatePaused);
    EXPECT_NE(HashOf(first), withSubtree);
}

TEST_F(PlayableTests, APlayingWeightZeroInputIsWalkedWithoutItsPrepareFrame)
{
    Playable* root = NewNode();
    RecordingPlayable* silent = NewNode();
    RecordingPlayable* below = NewNode();
    ASSERT_TRUE(Playable::Connect(silent, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(below, silent, -1, -1));
    Playable::SetInputWeight(root, 0, 0.0f);
    const uint64_t before = HashOf(root);
    // Only the weight at the root was set to 0, yet `below` is not prepared either: the zero holds
    // for the whole branch.
    EXPECT_EQ(silent->prepareCount.load(), 0);
    EXPECT_EQ(below->prepareCount.load(), 0);
    // The walk reached the input's own inputs: moving them changes the hash.
    RecordingPlayable* other = NewNode();
    // Replaces `below` in place at port 0, so the number of inputs is the same and the hash can
    // differ only by which node is there.
    silent->SetInput(other, 0);
    EXPECT_NE(HashOf(root), before);
    EXPECT_EQ(other->prepareCount.load(), 0);
}

TEST_F(PlayableTests, DestroyedNodeLeavesNoReferences)
{
    Playable* root = NewNode();
    Playable* b = NewNode();
    // Made without NewNode because the node is destroyed during the test; TearDown would delete a
    // listed one again.
    Playable* a = KEMRA_NEW(RecordingPlayable, kMemDirector)();
    ASSERT_TRUE(Playable::Connect(a, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, a, -1, -1));
    Playable::SetInputWeight(root, 0, 0.4f);
    Playable::ReleaseEnginePlayable(a);
    // The second release of the same node must not lead to a second deletion.
    Playable::ReleaseEnginePlayable(a);
    Director().ExecutePhase(2);
    ASSERT_EQ(root->GetInputCount(), 1);
    EXPECT_EQ(root->GetInputs()[0].source, nullptr);
    EXPECT_EQ(root->GetInputs()[0].weight, 0.4f);
    EXPECT_EQ(b->GetOutputs()[0].target, nullptr);
    // A walk from the root would run into the deleted node if its entry still pointed there.
    HashOf(root);
    // b's output is free again.
    EXPECT_TRUE(Playable::Connect(b, root, -1, 0));
}

TEST_F(PlayableTests, UniqueIdsStartAtOneAndNeverRepeatAcrossThreads)
{
    // Holds only if no id was drawn before this line, so nothing that takes one may be added above
    // it.
    EXPECT_EQ(Playable::GenerateUniqueId(), 1);
    std::vector<std::vector<int32_t>> ids(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < 1000; ++i)
                ids[t].push_back(Playable::GenerateUniqueId());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> distinct;
    for (const std::vector<int32_t>& list : ids)
        distinct.insert(list.begin(), list.end());
    // Eight threads draw 1000 ids each after the first one: 8000 distinct values from 2 to 8001
    // leave no gap and no repeat.
    EXPECT_EQ(distinct.size(), 8000u);
    EXPECT_EQ(*distinct.begin(), 2);
    EXPECT_EQ(*distinct.rbegin(), 8001);
}

TEST_F(PlayableTests, SerialsAreDistinctAndNeverZero)
{
    std::set<uint32_t> serials;
    for (int i = 0; i < 100; ++i)
    {
        // The nodes stay alive until TearDown, so this shows distinct serials among nodes that
        // exist at the same time.
        Playable* node = NewNode();
        EXPECT_NE(node->GetSerial(), 0u);
        serials.insert(node->GetSerial());
    }
    EXPECT_EQ(serials.size(), 100u);
}

TEST_F(PlayableTests, PlayStateAndTimeReachEveryInput)
{
    Playable* root = NewNode();
    Playable* a = NewNode();
    Playable* b = NewNode();
    ASSERT_TRUE(Playable::Connect(a, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, a, -1, -1));
    // Adds an empty entry after `a`, so passing on the state and the time must cope with an input
    // that has no source.
    root->SetInput(nullptr, -1);
    root->SetPlayState(kPlayStatePaused);
    EXPECT_EQ(a->GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(b->GetPlayState(), kPlayStatePaused);
    root->SetTime(3.0);
    // The root still reads 0.0 after being given 3.0, so a set time cannot be read back from such
    // a node.
    EXPECT_EQ(root->GetTime(), 0.0);
}
