/*
 * Checks how a skeleton is matched to a live transform hierarchy, either by hashed paths or by the
 * names of direct children. Each test describes the skeleton as a list of paths, builds game
 * objects with the fixture's Node, and asks FindAvatarRoot which transform the skeleton's root
 * corresponds to. The match counts behind that choice are checked directly in some tests.
 * Parentless objects are remembered by the fixture and destroyed after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Hashes the whole path at once and finalizes it, so it can be compared with a state from
// AppendPathHash only after that state is finalized too.
uint32_t Hash(const std::string& text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text.data(), text.size()));
}

// A skeleton of nodes given by their paths below its root ("" the root),
// parents first; its records side by side, as offsets reach them.
struct PathSkeleton
{
    // Both arrays have this fixed size, so a list may hold at most eight paths, the root's
    // included.
    static constexpr size_t kMaxNodes = 8;

    explicit PathSkeleton(const std::vector<std::string>& paths)
    {
        for (size_t n = 0; n < paths.size() && n < kMaxNodes; ++n)
        {
            const std::string& path = paths[n];
            const size_t slash = path.rfind('/');
            // "Hips/Spine" has parent "Hips", and "Hips" has parent "", the root. The root itself
            // looks for "-", which none of the tests' lists contain, so its parent stays -1.
            const std::string parent = path.empty() ? std::string("-") : slash == std::string::npos ? std::string() : path.substr(0, slash);
            nodes[n].m_ParentID = -1;
            // Looks only at earlier entries, which is why parents must come first; if a path is
            // listed twice, the later of the earlier entries wins.
            for (size_t i = 0; i < n; ++i)
                if (paths[i] == parent)
                    nodes[n].m_ParentID = (int32_t)i;
            ids[n] = path.empty() ? 0u : Hash(path);
        }
        skeleton.m_NodeCount = (uint32_t)paths.size();
        skeleton.m_NodeArray.Set(nodes);
        skeleton.m_IDArray.Set(ids);
    }
    kinetra::Skeleton skeleton;
    kinetra::SkeletonNode nodes[kMaxNodes];
    uint32_t ids[kMaxNodes] = {};
};

class AvatarRootSearchTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Kemra::GameObject* root : m_Roots)
            DestroyObjectImmediate(root, true);
    }

    Transform& Node(const char* name, Transform* parent = nullptr)
    {
        auto* gameObject = static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, 4, nullptr, nullptr);
        Transform& transform = *gameObject->GetTransformComponent();
        // Children are left out of m_Roots because teardown starts from the top of each hierarchy.
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        else
            m_Roots.push_back(gameObject);
        gameObject->Activate();
        return transform;
    }

    std::vector<Kemra::GameObject*> m_Roots;
};
}

TEST_F(AvatarRootSearchTest, PathHashesJoinComponentsWithASlash)
{
    const uint32_t hips = kinetra::AppendPathHash(CRC32::Init(), "Hips");
    EXPECT_EQ(Hash("Hips"), CRC32::Finalize(hips));
    EXPECT_EQ(Hash("Hips/Spine"), CRC32::Finalize(kinetra::AppendPathHash(hips, "Spine")));
}

TEST_F(AvatarRootSearchTest, ChildPathsUnderTheAnimatorWinOverAnEqualDeeperMatch)
{
    PathSkeleton rig({"", "Hips", "Hips/Spine"});
    Transform& root = Node("Character");
    Transform& hips = Node("Hips", &root);
    Node("Spine", &hips);
    // A deeper copy of the same paths scores the same.
    Transform& copy = Node("Copy", &root);
    Transform& deeperHips = Node("Hips", &copy);
    Node("Spine", &deeperHips);
    // Character and Copy both match two paths, "Hips" and "Hips/Spine"; the tie goes to the one
    // nearer the search's start.
    EXPECT_EQ(&root, kinetra::FindAvatarRoot(rig.skeleton, rig.ids, root, true));
    EXPECT_EQ(2, kinetra::CountPathMatches(root, rig.skeleton, 0, CRC32::Init()));
}

TEST_F(AvatarRootSearchTest, ADeeperTransformThatHoldsTheSkeletonIsFound)
{
    PathSkeleton rig({"", "Hips", "Hips/Spine", "Hips/Spine/Head"});
    Transform& root = Node("Character");
    Transform& model = Node("Model", &root);
    Transform& hips = Node("Hips", &model);
    Transform& spine = Node("Spine", &hips);
    Node("Head", &spine);
    // Character's own child hashes as "Model", which is no skeleton path, while all three paths
    // below the root match from Model.
    EXPECT_EQ(&model, kinetra::FindAvatarRoot(rig.skeleton, rig.ids, root, true));
}

TEST_F(AvatarRootSearchTest, WithoutPathsThreeMatchingChildNamesBeatTwoWhateverTheDepth)
{
    PathSkeleton rig({"", "A", "B", "C"});
    Transform& root = Node("Character");
    Node("A", &root);
    Node("B", &root);
    Transform& deep = Node("Deep", &root);
    Transform& deeper = Node("Deeper", &deep);
    Node("A", &deeper);
    Node("B", &deeper);
    Node("C", &deeper);
    // Character has A and B, a score of 2; Deeper has A, B and C, a score of 3. Depth only matters
    // between equal scores.
    EXPECT_EQ(&deeper, kinetra::FindAvatarRoot(rig.skeleton, rig.ids, root, false));
    EXPECT_EQ(2, kinetra::CountChildNameMatches(root, rig.skeleton, rig.ids));
}

TEST_F(AvatarRootSearchTest, NoMatchingNameFindsNothing)
{
    PathSkeleton rig({"", "Hips"});
    Transform& root = Node("Character");
    Node("Body", &root);
    EXPECT_EQ(nullptr, kinetra::FindAvatarRoot(rig.skeleton, rig.ids, root, true));
    EXPECT_EQ(nullptr, kinetra::FindAvatarRoot(rig.skeleton, rig.ids, root, false));
}

TEST_F(AvatarRootSearchTest, TwoChildrenOfOneNameMatchTwoSkeletonPathsInOrder)
{
    // The second sibling search starts after the first match.
    PathSkeleton rig({"", "Arm", "Arm/Hand", "Arm"});
    Transform& root = Node("Character");
    Node("Arm", &root);
    Transform& second = Node("Arm", &root);
    Node("Hand", &second);
    // The first skeleton "Arm" takes the first child, which has no Hand, and the second takes the
    // second child: 1 + 0 + 1 = 2.
    EXPECT_EQ(2, kinetra::CountPathMatches(root, rig.skeleton, 0, CRC32::Init()));
    uint32_t state = 0;
    // The last argument is the child index to start from, so 1 skips the first Arm.
    EXPECT_EQ(&second, kinetra::FindChildByPathHash(root, CRC32::Init(), Hash("Arm"), state, 1));
}
