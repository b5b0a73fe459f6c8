// Avatar descriptions: a skeleton by node paths becomes a validated avatar
// constant that survives its stored form; faulty descriptions name their key.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ImporterFixture.h"
#include "Tools/PlayerDataBuilder/AvatarJson.h"

namespace
{
// Builds avatars from JSON through the importer and checks them twice where it matters: as built,
// and after being written to bytes and read into a second object. The same round trip lets a test
// alter the bytes in between, to see a broken skeleton refused on load. A table of faulty texts
// goes to the parser directly, and two sample files pin down a plain rig and a humanoid. In this
// small rig the root is node 0, Hips 1, Spine 2 and LeftLeg 3, and the tests count on those
// indices.
const char* const kRig = R"({"name": "Rig", "rootMotionBone": "Hips",
    "nodes": [{"path": ""}, {"path": "Hips", "position": [0, 1, 0]}, {"path": "Hips/Spine", "rotation": [0, 0, 0.6, 0.8]},
              {"path": "Hips/LeftLeg", "scale": [2, 2, 2]}]})";

// Hashes the characters without the terminating zero, to give the expected node ids independently
// of the importer.
uint32_t Hash(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, std::strlen(text)));
}

// Supplies the two ways to an avatar, by import and by round trip; both put the object they make
// into m_Made.
class AvatarImportTests : public ImporterFixture
{
protected:
    // Returns the newest object, so a test may import repeatedly and get its latest avatar each
    // time. A failure is only an expectation, as googletest's fatal assertions cannot be used in a
    // function that returns a value.
    Avatar& Import(const char* text)
    {
        std::string error;
        const AssetImportSource source = Source("Animations/Rig.avatar.json", text);
        EXPECT_TRUE(FindAssetImporter(source.path)->import(source, error)) << error;
        return *static_cast<Avatar*>(m_Made.back());
    }

    // Stores the avatar and loads the bytes into a fresh one. `damage`, if given, edits the bytes
    // between the two steps; without it the copy should equal the original.
    Avatar& ReadBack(Avatar& avatar, const std::function<void(std::vector<uint8_t>&)>& damage = nullptr)
    {
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToVector(avatar, written, 0);
        std::vector<uint8_t> bytes(written.begin(), written.end());
        if (damage)
            damage(bytes);
        auto* copy = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(copy);
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // The size is taken from the bytes after the edit, so `damage` may also change their
        // length.
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader source(buffer);
        StreamedReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        copy->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        // Runs after the transfer has ended, so the caller sees the avatar as a finished load
        // leaves it.
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *copy;
    }
};
}

TEST_F(AvatarImportTests, NodePathsBecomeASkeletonWithItsDefaultPoseAndPathTable)
{
    for (bool stored : {false, true})
    {
        SCOPED_TRACE(stored ? "read back" : "as built");
        Avatar& built = Import(kRig);
        Avatar& avatar = stored ? ReadBack(built) : built;
        EXPECT_STREQ("Rig", avatar.GetName());
        const kinetra::AvatarConstant* constant = avatar.GetAvatarConstant();
        ASSERT_NE(nullptr, constant);
        EXPECT_TRUE(kinetra::ValidateAvatarConstant(*constant));
        const kinetra::Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();
        ASSERT_EQ(4u, skeleton.m_NodeCount);
        // Parents by node index: -1 marks the root, Hips hangs from node 0, and both Spine and
        // LeftLeg from node 1. A parent always has a lower index than its child.
        const int32_t parents[] = {-1, 0, 1, 1};
        // Ids hash the full path, not the last name, so Spine is looked up as "Hips/Spine".
        const uint32_t ids[] = {0u, Hash("Hips"), Hash("Hips/Spine"), Hash("Hips/LeftLeg")};
        for (uint32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(parents[i], skeleton.Parent((int32_t)i)) << i;
            EXPECT_EQ(ids[i], skeleton.m_IDArray.Get()[i]) << i;
            EXPECT_EQ(ids[i], constant->m_SkeletonNameIDArray.Get()[i]) << "the path-hash table follows the nodes";
        }
        EXPECT_EQ(4u, constant->m_SkeletonNameIDCount);
        const kinetra::SkeletonPose& pose = *constant->m_DefaultPose.Get();
        // One value each for position, rotation and scale, taken from three different nodes.
        // Rotations are written x, y, z, w, so Spine's 0.6 lands in z; 0.36 + 0.64 makes it a unit
        // quaternion.
        EXPECT_FLOAT_EQ(1.0f, pose[1].t.y);
        EXPECT_FLOAT_EQ(0.6f, pose[2].q.z);
        EXPECT_FLOAT_EQ(2.0f, pose[3].s.x);
        EXPECT_EQ(1, constant->m_RootMotionBoneIndex);
        // The rig's text has no "human" key, so the constant carries no human part.
        EXPECT_EQ(nullptr, constant->GetHuman());
    }
}

TEST_F(AvatarImportTests, ADamagedStoredSkeletonIsRefusedNamingTheAvatar)
{
    Avatar& built = Import(kRig);
    // Must exist before the read, as the message is logged during it.
    LogCapture log;
    // The stored constant ends with the skeleton records; a parent pointing
    // forward makes every parents-first walk read past what it computed.
    Avatar& read = ReadBack(built, [](std::vector<uint8_t>& bytes) {
        // Node 1 gets node 3 as its parent, an index above its own, which breaks the parents-first
        // order while staying within the four nodes.
        const int32_t forward = 3;
        // Searches word by word. The bound covers the two words read at once; the third has its
        // own check below.
        for (size_t i = 0; i + 8 <= bytes.size(); i += 4)
        {
            int32_t parent, axes;
            std::memcpy(&parent, &bytes[i], 4);
            std::memcpy(&axes, &bytes[i + 4], 4);
            // The first node record: parent -1, axes -1, followed by node 1's parent 0.
            int32_t next;
            // The length test comes first so that the third word is read only if it exists, and
            // `next` is filled inside the condition, only once both -1 words have matched.
            if (i + 12 <= bytes.size() && parent == -1 && axes == -1 && (std::memcpy(&next, &bytes[i + 8], 4), next == 0))
            {
                // A node record is two words, parent and axes, so node 1's parent lies 8 bytes
                // after the start of node 0. Returning at the first match changes one word and
                // keeps the length.
                std::memcpy(&bytes[i + 8], &forward, 4);
                return;
            }
        }
    });
    EXPECT_EQ(nullptr, read.GetAvatarConstant());
    EXPECT_TRUE(log.Contains("The avatar 'Rig' is damaged"));
}

TEST(AvatarJsonTests, FaultyDescriptionsNameTheirKey)
{
    // Each text is meant to fail for one reason. For instance, "A/B" straight after the root is
    // refused because its parent "A" has not been listed, and "A/H" as hips is refused because it
    // would be node 2 where node 1 is required.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"nodes": [{"path": ""}]})", "\"name\": an avatar needs a non-empty name"},
        {R"({"name": "R", "nodes": [{"path": ""}], "humans": {}})", "\"humans\": unknown key"},
        {R"({"name": "R", "nodes": [{"path": ""}], "human": {"tail": 1}})", "\"human.tail\": unknown key"},
        {R"({"name": "R", "nodes": [{"path": ""}, {"path": "H", "bone": "Hips"}]})",
            "\"nodes.bone\": bones are named only in an avatar with a \"human\""},
        {R"({"name": "R", "human": {}, "nodes": [{"path": ""}, {"path": "H", "bone": "Tail"}]})",
            "\"nodes.bone\": a human bone's name"},
        {R"({"name": "R", "human": {}, "nodes": [{"path": ""}, {"path": "A"}, {"path": "A/H", "bone": "Hips"}]})",
            "\"nodes.bone\": the hips are node 1"},
        {R"({"name": "R", "human": {}, "nodes": [{"path": ""}, {"path": "H", "bone": "Hips"}, {"path": "H/S", "bone": "Hips"}]})",
            "\"nodes.bone\": the bone \"Hips\" is named twice"},
        {R"({"name": "R", "human": {}, "nodes": [{"path": ""}, {"path": "H", "bone": "Spine"}]})",
            "\"nodes.bone\": a human needs its hips"},
        {R"({"name": "R", "human": {}, "nodes": [{"path": ""}, {"path": "H", "bone": "Hips", "limits": {"min": [1]}}]})",
            "\"nodes.limits.min\": an array of 3 numbers is needed"},
        {R"({"name": "R", "human": {"leftHand": ["H/F"]}, "nodes": [{"path": ""}, {"path": "H", "bone": "Hips"}]})",
            "\"human\": the hand's \"H/F\" is not a node"},
        {R"({"name": "R", "nodes": []})", "\"nodes\": an avatar needs its nodes, the root first"},
        {R"({"name": "R", "nodes": [{"path": "Hips"}]})", "\"nodes.path\": the first node is the root, of path \"\""},
        {R"({"name": "R", "nodes": [{"path": ""}, {"path": "A/B"}]})", "\"nodes.path\": the parent of \"A/B\" does not come before it"},
        {R"({"name": "R", "nodes": [{"path": ""}, {"path": "A"}, {"path": "A"}]})", "\"nodes.path\": the path \"A\" is the root's or repeated"},
        {R"({"name": "R", "nodes": [{"path": "", "position": [0, 1]}]})", "\"nodes.position\": an array of 3 numbers is needed"},
        {R"({"name": "R", "rootMotionBone": "Hips", "nodes": [{"path": ""}]})", "\"rootMotionBone\": \"Hips\" is not a node"},
    };
    // The parser is called without the importer, so no avatar object is made for these rows.
    for (const auto& c : cases)
    {
        AvatarDescription avatar;
        std::string error;
        EXPECT_FALSE(ParseAvatarJson(c.text, avatar, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
    }
}

TEST_F(AvatarImportTests, TheSampleRigBuildsWithItsRootMotionBone)
{
    std::ifstream file(FindSourceTreeFolder("Data/Animations") / "Rig.avatar.json");
    std::stringstream text;
    text << file.rdbuf();
    Avatar& avatar = Import(text.str().c_str());
    ASSERT_NE(nullptr, avatar.GetAvatarConstant());
    // These numbers describe the sample file; adding or reordering nodes in it means changing them
    // too.
    EXPECT_EQ(8u, avatar.GetAvatarConstant()->m_AvatarSkeleton.Get()->m_NodeCount);
    EXPECT_EQ(1, avatar.GetAvatarConstant()->m_RootMotionBoneIndex);
}

// Follows one bone, the left upper leg, from its name to its node, joint limits, length and mass,
// then checks the body's placement. Both forms are tested, so all of it must also survive storage.
TEST_F(AvatarImportTests, TheSampleHumanoidMapsItsBonesWithTheirJointsAndBodyPlacement)
{
    std::ifstream file(FindSourceTreeFolder("Data/Animations") / "Walker.avatar.json");
    std::stringstream text;
    text << file.rdbuf();
    for (bool stored : {false, true})
    {
        SCOPED_TRACE(stored ? "read back" : "as built");
        Avatar& built = Import(text.str().c_str());
        Avatar& avatar = stored ? ReadBack(built) : built;
        const kinetra::AvatarConstant* constant = avatar.GetAvatarConstant();
        ASSERT_NE(nullptr, constant);
        const kinetra::Human* human = constant->GetHuman();
        ASSERT_NE(nullptr, human);
        const kinetra::Skeleton& skeleton = *human->m_Skeleton.Get();
        const kinetra::Skeleton& nodes = *constant->m_AvatarSkeleton.Get();
        ASSERT_EQ(nodes.m_NodeCount, skeleton.m_NodeCount) << "the human skeleton is the avatar's nodes";
        for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
            EXPECT_EQ(nodes.m_IDArray.Get()[i], skeleton.m_IDArray.Get()[i]) << i;
        EXPECT_EQ(1, human->Node(HumanNames::kHips));
        const int32_t leftUpperLeg = human->Node(HumanNames::kLeftUpperLeg);
        // Ties the bone to its node by the path's hash, so a mapping to some other valid node
        // would be caught.
        ASSERT_EQ(Hash("Hips/LeftUpperLeg"), skeleton.m_IDArray.Get()[leftUpperLeg]);
        const kinetra::SkeletonAxes* axes = skeleton.Axes(leftUpperLeg);
        ASSERT_NE(nullptr, axes);
        // The sample's 60 and -40 degrees, times pi/180, are stored as about 1.0472 and -0.6981.
        EXPECT_NEAR(60.0f * 0.017453292f, axes->m_LimitMax.z, 1e-6f) << "limits in degrees become radians";
        EXPECT_NEAR(-40.0f * 0.017453292f, axes->m_LimitMin.x, 1e-6f);
        EXPECT_FLOAT_EQ(-1.0f, axes->m_Sgn.z);
        EXPECT_NEAR(0.45f, axes->m_Length, 1e-6f) << "the distance to its first child";
        EXPECT_FLOAT_EQ(1.0f, axes->m_PreQ.w);
        EXPECT_FLOAT_EQ(0.1f, human->m_HumanBoneMass[HumanNames::kLeftUpperLeg]);
        // Code that asks for a bone must be ready for -1, since only the bones named in the
        // description get a node.
        EXPECT_EQ(-1, human->Node(HumanNames::kChest)) << "bones not named are absent";
        EXPECT_FALSE(human->m_HasLeftHand);
        EXPECT_FLOAT_EQ(1.0f, human->m_Scale);
        // The default pose's mass centre, which the sample clip's RootT.y holds.
        EXPECT_NEAR(1.0615248f, human->m_RootX.t.y, 1e-5f);
        // A w of 1 in a unit quaternion means no rotation at all.
        EXPECT_NEAR(1.0f, human->m_RootX.q.w, 1e-6f) << "the T-pose faces +z unturned";
        // Both skeletons hold the same nodes in the same order, so the table from human to avatar
        // nodes maps each index to itself.
        for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
            EXPECT_EQ((int32_t)i, constant->m_HumanSkeletonIndexArray.Get()[i]) << "human node " << i << " is avatar node " << i;
    }
}
