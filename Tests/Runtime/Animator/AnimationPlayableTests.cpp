/*
 * A small tree of journalling nodes shows in what order the playable base class binds, releases,
 * evaluates and destroys a tree, and when it notices changed inputs. The nodes write their names
 * into one shared list, and tests clear that list before the step whose order they check. The
 * allocator keeps the set of blocks still out, so teardown can tell that each playable of the tree
 * gave its block back. A test that takes a node out of the tree has to destroy it or put it back,
 * as teardown reaches just what hangs below the root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Animator/AnimationPlayable.h"

using kinetra::PlayableEvaluationConstant;
using kinetra::PlayableEvaluationInput;
using kinetra::PlayableEvaluationOutput;

namespace
{
// The heap, with the blocks still out.
struct TrackingAllocator : kinetra::memory::Allocator
{
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = heap.Allocate(size, alignment);
        live.insert(block);
        return block;
    }
    void Deallocate(void* pointer) override
    {
        // The address is forgotten before the block goes back to the heap, while it still belongs
        // to this allocator.
        live.erase(pointer);
        heap.Deallocate(pointer);
    }
    kinetra::memory::KinetraAllocator heap{kMemAnimation};
    std::set<void*> live;
};

// Writes its name into the journal as it is bound, released, evaluated
// and destroyed; the clip info it reports carries its weight.
struct Node : AnimationPlayable
{
    // The journal is held by reference and written to by the destructor, so it has to outlive the
    // node.
    Node(std::string n, std::vector<std::string>& j) : name(std::move(n)), journal(j) {}
    ~Node() override { journal.push_back("~" + name); }
    bool Bind(const PlayableEvaluationConstant& bindings) override
    {
        // The entry is made before the base class is asked, so it records the call, whether or not
        // the node was bound already.
        journal.push_back("bind " + name);
        return AnimationPlayable::Bind(bindings);
    }
    void Evaluate(const PlayableEvaluationConstant&, const PlayableEvaluationInput&, PlayableEvaluationOutput**) override
    {
        journal.push_back("evaluate " + name);
    }
    void CollectClipInfos(float weight, dynamic_array<ClipInfoRecord>& infos) override
    {
        // Nodes with inputs leave the work to the base class, which walks on with weights
        // multiplied; a node without inputs reports the weight that reached it.
        if (GetInputCount() > 0)
            return AnimationPlayable::CollectClipInfos(weight, infos);
        ClipInfoRecord record;
        record.weight = weight;
        infos.push_back(record);
    }
    void FreeBoundMemory() override
    {
        journal.push_back("free " + name);
    }

    std::string name;
    std::vector<std::string>& journal;
};

struct TreeFixture : ::testing::Test
{
    // root <- (a <- (a1, a2), b)
    void SetUp() override
    {
        root = Make("root");
        a = Make("a");
        b = Make("b");
        a1 = Make("a1");
        a2 = Make("a2");
        ASSERT_TRUE(AnimationPlayable::ConnectTo(a, root, 0, -1));
        ASSERT_TRUE(AnimationPlayable::ConnectTo(b, root, 0, -1));
        ASSERT_TRUE(AnimationPlayable::ConnectTo(a1, a, 0, -1));
        ASSERT_TRUE(AnimationPlayable::ConnectTo(a2, a, 0, -1));
        journal.clear();
    }
    void TearDown() override
    {
        // The test that destroys the tree itself sets root to null, which skips the second
        // destruction here.
        if (root != nullptr)
            root->DestroyTree(allocator);
        EXPECT_TRUE(allocator.live.empty()) << "every playable returns its block";
    }
    Node* Make(const char* name) { return AnimationPlayable::Create<Node>(allocator, name, journal); }

    TrackingAllocator allocator;
    std::vector<std::string> journal;
    Node* root = nullptr;
    Node* a = nullptr;
    Node* b = nullptr;
    Node* a1 = nullptr;
    Node* a2 = nullptr;
};

// Binding goes from parent to inputs in slot order, releasing from inputs to parent. A node may
// thus rely on its parent's binding, and a parent's memory outlasts that of its inputs.
TEST_F(TreeFixture, BindTreeIsDepthFirstAndReleaseTreeFreesInputsFirst)
{
    PlayableEvaluationConstant constant;
    AnimationPlayable::BindTree(root, constant);
    EXPECT_EQ((std::vector<std::string>{"bind root", "bind a", "bind a1", "bind a2", "bind b"}), journal);
    EXPECT_TRUE(a2->IsBound());

    journal.clear();
    AnimationPlayable::ReleaseTree(root);
    EXPECT_EQ((std::vector<std::string>{"free a1", "free a2", "free a", "free b", "free root"}), journal);
    EXPECT_FALSE(root->IsBound());

    journal.clear();
    AnimationPlayable::ReleaseTree(root);
    EXPECT_TRUE(journal.empty()) << "nothing bound, nothing freed";
}

// A bound tree is not walked again until something in it changes; every kind
// of change brings the walk back, and the walk then binds what is new.
TEST_F(TreeFixture, BindTreeWalksAgainOnlyAfterATreeChanged)
{
    // The fresh binding here is the baseline; the journal then tells whether a later call walked
    // the tree at all.
    PlayableEvaluationConstant constant;
    AnimationPlayable::BindTree(root, constant);
    journal.clear();
    AnimationPlayable::BindTree(root, constant);
    EXPECT_TRUE(journal.empty()) << "nothing changed, nothing walked";

    Node* a3 = Make("a3");
    journal.clear();
    ASSERT_TRUE(AnimationPlayable::ConnectTo(a3, a, 0, -1));
    AnimationPlayable::BindTree(root, constant);
    EXPECT_TRUE(a3->IsBound()) << "a node connected below the root";
    AnimationPlayable::BindTree(root, constant);
    // Two calls follow the connection, and the single entry shows that the second one did not
    // walk.
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "bind a3"));

    // A node released on its own is bound again by the next walk.
    a1->ReleaseScriptHandle();
    ASSERT_FALSE(a1->IsBound());
    AnimationPlayable::BindTree(root, constant);
    EXPECT_TRUE(a1->IsBound());

    // A disconnection elsewhere changes the count too: the walk runs, binding
    // nothing twice.
    Playable::DisconnectInput(a, 2);
    a3->DestroyTree(allocator);
    journal.clear();
    AnimationPlayable::BindTree(root, constant);
    EXPECT_EQ((std::vector<std::string>{"bind root", "bind a", "bind a1", "bind a2", "bind b"}), journal);
}

TEST_F(TreeFixture, DestroyTreeDestroysInputsBeforeTheirParent)
{
    root->DestroyTree(allocator);
    root = nullptr;
    EXPECT_EQ((std::vector<std::string>{"~a1", "~a2", "~a", "~b", "~root"}), journal);
}

TEST_F(TreeFixture, EvaluateInputsAndForwardingSkipEmptySlots)
{
    // Slot 0 is left empty and b stays in slot 1, so the walk over the inputs meets a null one.
    AnimationPlayable::DisconnectInputQuietly(root, 0);
    PlayableEvaluationConstant constant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    AnimationPlayable::EvaluateInputs(root, constant, input, &output);
    EXPECT_EQ((std::vector<std::string>{"evaluate b"}), journal);
    // Node a goes back into its slot so that teardown finds it and its two inputs.
    AnimationPlayable::ConnectTo(a, root, 0, 0);
}

TEST_F(TreeFixture, ClipInfoWeightsMultiplyDownTheTree)
{
    Playable::SetInputWeight(root, 0, 0.5f);
    Playable::SetInputWeight(a, 1, 0.25f);
    dynamic_array<ClipInfoRecord> infos(kMemTempAlloc);
    root->CollectClipInfos(0.8f, infos);
    ASSERT_EQ(3u, infos.size());
    EXPECT_FLOAT_EQ(0.4f, infos[0].weight);
    EXPECT_FLOAT_EQ(0.1f, infos[1].weight);
    EXPECT_FLOAT_EQ(0.8f, infos[2].weight);
}

TEST_F(TreeFixture, InputsChangedIsSetByConnectionAndClearedByPrepareAndQuietEdits)
{
    EXPECT_FALSE(root->HasInputChanges()) << "ConnectTo clears both ends";
    Node* extra = Make("extra");
    // The base class's Connect leaves the change mark standing, unlike ConnectTo. InputsChanged
    // asks about the node itself, HasInputChanges about the node and what lies below it.
    ASSERT_TRUE(Playable::Connect(extra, a1, 0, -1));
    EXPECT_TRUE(a1->InputsChanged());
    EXPECT_TRUE(root->HasInputChanges()) << "an input's change is the tree's";
    EXPECT_FALSE(b->HasInputChanges());

    PlayableEvaluationConstant constant;
    // Preparing the root clears the marks of the whole tree, including the one on a1.
    root->PrepareEvaluation(constant, nullptr);
    EXPECT_FALSE(root->HasInputChanges());

    EXPECT_FALSE(a1->SetInput(extra, 7));
    EXPECT_TRUE(a1->InputsChanged()) << "set even when the connection is refused";
    // Slot 0 holds the extra node, and the quiet edit also clears the mark left by the refused
    // connection. The node is then outside the tree, hence its own destruction below.
    AnimationPlayable::DisconnectInputQuietly(a1, 0);
    EXPECT_FALSE(a1->InputsChanged());
    extra->DestroyTree(allocator);
}

TEST(AnimationPlayable, IsNeverNative)
{
    std::vector<std::string> journal;
    TrackingAllocator allocator;
    Node* node = AnimationPlayable::Create<Node>(allocator, "n", journal);
    EXPECT_FALSE(node->IsNative());
    EXPECT_EQ(nullptr, node->GetAsset());
    node->DestroyTree(allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(ClipInfo, TheCopyKeepsTheClipOnlyWhileItResolves)
{
    ClipInfoRecord record;
    // The test relies on no object having this ID; the copy then carries ID 0 but keeps the
    // weight.
    record.clipInstanceID = 0x7ffffff0;
    record.weight = 0.25f;
    const AnimatorClipInfoRecord gone = kinetra::CopyAnimatorClipInfo(record);
    EXPECT_EQ(0, gone.clipInstanceID);
    EXPECT_FLOAT_EQ(0.25f, gone.weight);
}
}
