/*
 * Reads an avatar's JSON into an AvatarDescription and builds an Avatar's runtime constant from
 * such a description. ParseAvatarJson checks as it reads and hands its result over only when
 * everything holds; BuildAvatar then relies on those checks, such as the root coming first, paths
 * being unique and parents preceding their children. A node's place in the list is the index used
 * throughout: by the skeleton, the path hashes, the pose, the human bones and the hands. The
 * records are made in the avatar's own constant allocator, and the avatar adopts the finished
 * constant as the last step, after validation.
 */
#include "Tools/PlayerDataBuilder/AvatarJson.h"

#include <cmath>
#include <new>

#include <nlohmann/json.hpp>

#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;

// Returns false in every case, so a caller can report and leave in one statement. An empty key
// leaves the quoted prefix out, for problems of the description as a whole.
bool Fail(std::string& error, const std::string& key, const std::string& problem)
{
    error = (key.empty() ? std::string() : "\"" + key + "\": ") + problem;
    return false;
}

// Reads a fixed number of floats. A missing key succeeds and keeps the defaults in `out`; the
// elements are all checked before the first is written, so a bad array changes nothing. `where`
// only prefixes the key in the message.
bool Numbers(const Json& node, const char* key, float* out, size_t count, std::string& error, const char* where = "nodes.")
{
    if (!node.contains(key))
        return true;
    const Json& value = node[key];
    bool fits = value.is_array() && value.size() == count;
    for (size_t i = 0; fits && i < count; ++i)
        fits = value[i].is_number();
    if (!fits)
        return Fail(error, std::string(where) + key, "an array of " + std::to_string(count) + " numbers is needed");
    for (size_t i = 0; i < count; ++i)
        out[i] = value[i].get<float>();
    return true;
}

// "Hips/Spine" gives "Hips", and "Hips" gives "", the root's path. The root itself also gives "",
// so callers must treat node 0 apart.
std::string ParentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The CRC32 of the path's bytes, without a terminator. These hashes serve as the skeleton's node
// IDs and as the avatar's path table.
uint32_t PathHash(const std::string& path)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), path.data(), path.size()));
}

// Looks only at the first `before` nodes. A caller that needs an earlier node passes the current
// index, one that accepts any node passes the node count. Gives -1 when the path is not among
// them.
int32_t IndexOf(const AvatarDescription& avatar, const std::string& path, size_t before)
{
    for (size_t i = 0; i < before && i < avatar.nodes.size(); ++i)
        if (avatar.nodes[i].path == path)
            return (int32_t)i;
    return -1;
}

// The name must match exactly, case included; -1 for anything else.
int BoneIndex(const std::string& name)
{
    for (int bone = 0; bone < HumanNames::kBoneCount; ++bone)
        if (name == HumanNames::Bone(bone))
            return bone;
    return -1;
}

// The one-value form of Numbers: a missing key keeps the default in `out`.
bool Number(const Json& object, const char* key, float& out, std::string& error, const char* where)
{
    if (!object.contains(key))
        return true;
    if (!object[key].is_number())
        return Fail(error, std::string(where) + key, "a number is needed");
    out = object[key].get<float>();
    return true;
}

// The callers make sure first that it is a JSON object, because the loop asks for keys. `where` is
// put straight before the key and so brings its own dot, as in "nodes.limits.".
bool KnownKeys(const Json& object, std::initializer_list<const char*> known, const std::string& where, std::string& error)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool found = false;
        for (const char* key : known)
            found = found || it.key() == key;
        if (!found)
            return Fail(error, where + it.key(), "unknown key");
    }
    return true;
}

// The human keys of a node: its bone, mass, limits and joint frame.
bool ParseHumanBoneKeys(const Json& node, AvatarDescription::Node& parsed, std::string& error)
{
    if (node.contains("bone"))
    {
        if (!node["bone"].is_string() || BoneIndex(node["bone"].get<std::string>()) < 0)
            return Fail(error, "nodes.bone", "a human bone's name, such as \"Hips\" or \"LeftUpperLeg\", is needed");
        parsed.bone = node["bone"].get<std::string>();
    }
    if (node.contains("limits"))
    {
        const Json& limits = node["limits"];
        // KnownKeys writes its own message, so an empty error means the limits were no object.
        // That works because ParseAvatarJson clears the error at its start and stops at the first
        // failure.
        if (!limits.is_object() || !KnownKeys(limits, {"min", "max"}, "nodes.limits.", error))
            return error.empty() ? Fail(error, "nodes.limits", "the limits are an object of \"min\" and \"max\"") : false;
        if (!Numbers(limits, "min", parsed.limitMin, 3, error, "nodes.limits.") ||
            !Numbers(limits, "max", parsed.limitMax, 3, error, "nodes.limits."))
            return false;
    }
    // The chain stops at the first bad key, so its message is not overwritten by a later one.
    return Number(node, "mass", parsed.mass, error, "nodes.") && Number(node, "length", parsed.length, error, "nodes.") &&
        Numbers(node, "preRotation", parsed.preRotation, 4, error) && Numbers(node, "postRotation", parsed.postRotation, 4, error) &&
        Numbers(node, "sign", parsed.sign, 3, error);
}

// The order matters: the place of a path in the list is the hand bone slot it fills, and an empty
// path leaves its slot without a node. The upper limit also keeps MakeHand, which does not check
// it, inside the hand's index array.
bool ParseHand(const Json& human, const char* key, std::vector<std::string>& out, std::string& error)
{
    if (!human.contains(key))
        return true;
    const Json& paths = human[key];
    bool fits = paths.is_array() && paths.size() <= (size_t)kinetra::HandConstant::kBoneCount;
    for (size_t i = 0; fits && i < paths.size(); ++i)
        fits = paths[i].is_string();
    if (!fits)
        return Fail(error, std::string("human.") + key, "a hand is an array of at most 15 node paths");
    for (const Json& path : paths)
        out.push_back(path.get<std::string>());
    return true;
}

bool ParseHuman(const Json& human, AvatarDescription::Human& out, std::string& error)
{
    if (!human.is_object())
        return Fail(error, "human", "the human is an object of its factors");
    if (!KnownKeys(human, {"scale", "armTwist", "foreArmTwist", "upperLegTwist", "legTwist", "armStretch", "legStretch",
                              "feetSpacing", "leftHand", "rightHand"},
            "human.", error))
        return false;
    // The presence of the object makes the avatar a humanoid, so even "human": {} counts and keeps
    // the default factors.
    out.present = true;
    // Pairs each key with a reference to its field, so the loop below writes straight into `out`.
    const struct
    {
        const char* key;
        float& value;
    } factors[] = {{"scale", out.scale}, {"armTwist", out.armTwist}, {"foreArmTwist", out.foreArmTwist},
        {"upperLegTwist", out.upperLegTwist}, {"legTwist", out.legTwist}, {"armStretch", out.armStretch},
        {"legStretch", out.legStretch}, {"feetSpacing", out.feetSpacing}};
    for (const auto& factor : factors)
        if (!Number(human, factor.key, factor.value, error, "human."))
            return false;
    return ParseHand(human, "leftHand", out.leftHand, error) && ParseHand(human, "rightHand", out.rightHand, error);
}

// A humanoid's bones name each bone once, the hips on node 1, and its hands
// name nodes.
bool CheckHuman(const AvatarDescription& avatar, std::string& error)
{
    // Indexed by bone number; marks the bones seen so far to catch a second node with the same
    // one.
    bool named[HumanNames::kBoneCount] = {};
    for (size_t i = 0; i < avatar.nodes.size(); ++i)
    {
        const std::string& bone = avatar.nodes[i].bone;
        if (bone.empty())
            continue;
        if (!avatar.human.present)
            return Fail(error, "nodes.bone", "bones are named only in an avatar with a \"human\"");
        // Never -1 for a parsed description: ParseHumanBoneKeys accepts known names only. The
        // result indexes `named` unchecked.
        const int index = BoneIndex(bone);
        if (named[index])
            return Fail(error, "nodes.bone", "the bone \"" + bone + "\" is named twice");
        named[index] = true;
        if (index == HumanNames::kHips && i != 1)
            return Fail(error, "nodes.bone", "the hips are node 1, the root's first child");
    }
    if (avatar.human.present && !named[HumanNames::kHips])
        return Fail(error, "nodes.bone", "a human needs its hips");
    // Empty paths are skipped because in a hand they mean a slot without a bone, not the root
    // node.
    for (const std::vector<std::string>* hand : {&avatar.human.leftHand, &avatar.human.rightHand})
        for (const std::string& path : *hand)
            if (!path.empty() && IndexOf(avatar, path, avatar.nodes.size()) == -1)
                return Fail(error, "human", "the hand's \"" + path + "\" is not a node");
    return true;
}

// Makes `count` value-initialized records in the arena, so plain integers start at 0. They are
// aligned to at least 16 bytes. Null when the arena has no room. Nothing here runs destructors or
// frees a record.
template<class T>
T* Make(kinetra::memory::Allocator& arena, size_t count = 1)
{
    void* storage = arena.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (storage == nullptr)
        return nullptr;
    T* records = static_cast<T*>(storage);
    for (size_t i = 0; i < count; ++i)
        new (&records[i]) T();
    return records;
}
}

bool ParseAvatarJson(const std::string& text, AvatarDescription& avatar, std::string& error)
{
    // ParseHumanBoneKeys takes an empty error to mean that no message has been written, so an old
    // one must not remain.
    error.clear();
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
        return Fail(error, "", DescribeJsonSyntaxError(text));
    if (!root.is_object())
        return Fail(error, "", "an avatar is an object with its \"name\" and \"nodes\"");
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "name" && it.key() != "nodes" && it.key() != "rootMotionBone" && it.key() != "human")
            return Fail(error, it.key(), "unknown key");
    // Filled in place of the caller's description, which therefore stays untouched when parsing
    // fails.
    AvatarDescription out;
    if (!root.contains("name") || !root["name"].is_string() || root["name"].get<std::string>().empty())
        return Fail(error, "name", "an avatar needs a non-empty name");
    out.name = root["name"].get<std::string>();
    if (root.contains("rootMotionBone"))
    {
        if (!root["rootMotionBone"].is_string())
            return Fail(error, "rootMotionBone", "the bone is the path of a node");
        out.rootMotionBone = root["rootMotionBone"].get<std::string>();
    }
    if (!root.contains("nodes") || !root["nodes"].is_array() || root["nodes"].empty())
        return Fail(error, "nodes", "an avatar needs its nodes, the root first");
    for (const Json& node : root["nodes"])
    {
        if (!node.is_object())
            return Fail(error, "nodes", "a node is an object with its \"path\"");
        if (!KnownKeys(node, {"path", "position", "rotation", "scale", "bone", "mass", "limits", "preRotation", "postRotation",
                                 "sign", "length"},
                "nodes.", error))
            return false;
        if (!node.contains("path") || !node["path"].is_string())
            return Fail(error, "nodes.path", "a node needs its path as text");
        AvatarDescription::Node parsed;
        parsed.path = node["path"].get<std::string>();
        if (!Numbers(node, "position", parsed.position, 3, error) || !Numbers(node, "rotation", parsed.rotation, 4, error) ||
            !Numbers(node, "scale", parsed.scale, 3, error) || !ParseHumanBoneKeys(node, parsed, error))
            return false;
        const size_t index = out.nodes.size();
        if (index == 0 && !parsed.path.empty())
            return Fail(error, "nodes.path", "the first node is the root, of path \"\"");
        // Paths must be unique because parents, hands and the root motion bone find their node by
        // path.
        if (index > 0 && (parsed.path.empty() || IndexOf(out, parsed.path, index) != -1))
            return Fail(error, "nodes.path", "the path \"" + parsed.path + "\" is the root's or repeated");
        out.nodes.push_back(parsed);
        // The search stops before the node just added. For "", "Hips", "Hips/Spine" the third node
        // looks for "Hips" among the first two. A child listed ahead of its parent is refused,
        // which lets BuildAvatar find parents among earlier nodes.
        if (index > 0 && IndexOf(out, ParentPath(parsed.path), index) == -1)
            return Fail(error, "nodes.path", "the parent of \"" + parsed.path + "\" does not come before it");
    }
    // Checked after the loop, since the bone may be any node of the list.
    if (!out.rootMotionBone.empty() && IndexOf(out, out.rootMotionBone, out.nodes.size()) == -1)
        return Fail(error, "rootMotionBone", "\"" + out.rootMotionBone + "\" is not a node");
    if (root.contains("human") && !ParseHuman(root["human"], out.human, error))
        return false;
    // Needs both the nodes and the human: it compares the bones named on nodes with the "human"
    // object, which may be absent.
    if (!CheckHuman(out, error))
        return false;
    avatar = std::move(out);
    return true;
}

namespace
{
constexpr float kRadiansPerDegree = 0.017453292519943295f;

kinetra::float4 Vector(const float* v, float w)
{
    return kinetra::float4{v[0], v[1], v[2], w};
}

kinetra::float4 Quaternion(const float* q)
{
    return kinetra::float4{q[0], q[1], q[2], q[3]};
}

// The bone's length: given, or the distance to its first child.
float BoneLength(const AvatarDescription& description, size_t node)
{
    // A negative length counts as not given. The first child in list order is then used: its
    // position is relative to this node, so the length of that vector is the distance. A child at
    // (0, 3, 4) gives 5. A node without children gets 0.
    if (description.nodes[node].length >= 0.0f)
        return description.nodes[node].length;
    // Starts behind the node because children come after their parent.
    for (size_t i = node + 1; i < description.nodes.size(); ++i)
        if (ParentPath(description.nodes[i].path) == description.nodes[node].path)
        {
            const float* p = description.nodes[i].position;
            return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    return 0.0f;
}

kinetra::SkeletonAxes JointAxes(const AvatarDescription& description, size_t node)
{
    const AvatarDescription::Node& n = description.nodes[node];
    kinetra::SkeletonAxes axes;
    axes.m_PreQ = Quaternion(n.preRotation);
    axes.m_PostQ = Quaternion(n.postRotation);
    axes.m_Sgn = Vector(n.sign, 1.0f);
    // The description's limits are in degrees, the skeleton's in radians: 90 becomes about 1.5708.
    // w is 0 and stays so.
    axes.m_LimitMin = Vector(n.limitMin, 0.0f) * kRadiansPerDegree;
    axes.m_LimitMax = Vector(n.limitMax, 0.0f) * kRadiansPerDegree;
    axes.m_Length = BoneLength(description, node);
    return axes;
}

kinetra::HandConstant* MakeHand(const AvatarDescription& description, const std::vector<std::string>& paths,
    kinetra::memory::Allocator& arena)
{
    kinetra::HandConstant* hand = Make<kinetra::HandConstant>(arena);
    // Slots past the end of the list keep the value the record was made with.
    if (hand != nullptr)
        for (size_t i = 0; i < paths.size(); ++i)
            hand->m_HandBoneIndex[i] = paths[i].empty() ? -1 : IndexOf(description, paths[i], description.nodes.size());
    return hand;
}

// The human skeleton: the avatar's nodes and IDs, each bone with its joint
// axes, so the human and avatar nodes map one to one.
kinetra::Skeleton* MakeHumanSkeleton(const AvatarDescription& description, const kinetra::Skeleton& avatar,
    kinetra::memory::Allocator& arena)
{
    const size_t count = description.nodes.size();
    size_t boneCount = 0;
    for (const AvatarDescription::Node& node : description.nodes)
        boneCount += node.bone.empty() ? 0 : 1;
    kinetra::Skeleton* skeleton = Make<kinetra::Skeleton>(arena);
    kinetra::SkeletonNode* nodes = Make<kinetra::SkeletonNode>(arena, count);
    uint32_t* ids = Make<uint32_t>(arena, count);
    // One record per bone, not per node. A node refers to its axes by index and has -1 without a
    // bone: with bones on nodes 1 and 2 of three, the axes IDs are -1, 0 and 1.
    kinetra::SkeletonAxes* axes = Make<kinetra::SkeletonAxes>(arena, boneCount);
    if (skeleton == nullptr || nodes == nullptr || ids == nullptr || axes == nullptr)
        return nullptr;
    uint32_t axesCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Parents and IDs are copied from the avatar's skeleton, which must therefore be filled in
        // before this runs.
        nodes[i].m_ParentID = avatar.m_NodeArray.Get()[i].m_ParentID;
        nodes[i].m_AxesID = -1;
        ids[i] = avatar.m_IDArray.Get()[i];
        if (description.nodes[i].bone.empty())
            continue;
        nodes[i].m_AxesID = (int32_t)axesCount;
        axes[axesCount++] = JointAxes(description, i);
    }
    skeleton->m_NodeCount = (uint32_t)count;
    skeleton->m_NodeArray.Set(nodes);
    skeleton->m_IDArray.Set(ids);
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(axes);
    return skeleton;
}

// The body placement of the pose every muscle at 0 gives: the reference
// the body rotation is measured against.
bool SetBodyReference(kinetra::Human& human, kinetra::memory::Allocator& arena)
{
    const kinetra::Skeleton& skeleton = *human.m_Skeleton.Get();
    kinetra::SkeletonPose* local = kinetra::AllocateIdentityPose(skeleton, arena);
    kinetra::SkeletonPose* global = kinetra::AllocateIdentityPose(skeleton, arena);
    kinetra::HumanPose* rest = Make<kinetra::HumanPose>(arena);
    if (local == nullptr || global == nullptr || rest == nullptr)
        return false;
    kinetra::ResetHumanPose(*rest);
    // The local pose starts as the avatar's default pose, and the muscles of the reset human pose
    // are then applied on top. Only after that can the global pose be worked out from it.
    kinetra::CopySkeletonPose(*human.m_SkeletonPose.Get(), *local);
    kinetra::MusclesToSkeleton(human, *rest, *local);
    kinetra::SkeletonPoseToGlobal(skeleton, *local, *global);
    // ComputeBodyX receives the human itself, so the reference is put back to identity before the
    // new one is computed.
    human.m_RootX = kinetra::xform();
    human.m_RootX = kinetra::ComputeBodyX(human, *global);
    return true;
}

// Builds the humanoid part over the avatar's skeleton. The pose is shared with the avatar, not
// copied, which fits because both skeletons have the same nodes in the same order. Null stands for
// lack of room as well as for a human that does not validate.
kinetra::Human* MakeHuman(const AvatarDescription& description, const kinetra::Skeleton& avatar, kinetra::SkeletonPose* pose,
    kinetra::memory::Allocator& arena)
{
    kinetra::Human* human = Make<kinetra::Human>(arena);
    kinetra::Skeleton* skeleton = MakeHumanSkeleton(description, avatar, arena);
    if (human == nullptr || skeleton == nullptr)
        return nullptr;
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    // Turns "this node is that bone" around into a table from bone number to node index. Bones
    // that no node names keep the record's initial values.
    for (size_t i = 0; i < description.nodes.size(); ++i)
        if (!description.nodes[i].bone.empty())
        {
            const int bone = BoneIndex(description.nodes[i].bone);
            human->m_HumanBoneIndex[bone] = (int32_t)i;
            human->m_HumanBoneMass[bone] = description.nodes[i].mass;
        }
    const AvatarDescription::Human& h = description.human;
    human->m_Scale = h.scale;
    human->m_ArmTwist = h.armTwist;
    human->m_ForeArmTwist = h.foreArmTwist;
    human->m_UpperLegTwist = h.upperLegTwist;
    human->m_LegTwist = h.legTwist;
    human->m_ArmStretch = h.armStretch;
    human->m_LegStretch = h.legStretch;
    human->m_FeetSpacing = h.feetSpacing;
    human->m_HasLeftHand = !h.leftHand.empty();
    human->m_HasRightHand = !h.rightHand.empty();
    if (human->m_HasLeftHand)
        human->m_LeftHand.Set(MakeHand(description, h.leftHand, arena));
    if (human->m_HasRightHand)
        human->m_RightHand.Set(MakeHand(description, h.rightHand, arena));
    // Validation comes first, because SetBodyReference runs the muscle and body computations on
    // this human.
    if (!kinetra::ValidateHuman(*human) || !SetBodyReference(*human, arena))
        return nullptr;
    return human;
}
}

// Expects a description that ParseAvatarJson accepted and does not repeat its checks. On failure
// the avatar keeps its name and constant, though records already made are not given back to its
// allocator.
bool BuildAvatar(const AvatarDescription& description, Avatar& avatar, std::string& error)
{
    kinetra::memory::Allocator& arena = avatar.GetConstantAllocator();
    const size_t count = description.nodes.size();
    kinetra::Skeleton* skeleton = Make<kinetra::Skeleton>(arena);
    kinetra::SkeletonNode* nodes = Make<kinetra::SkeletonNode>(arena, count);
    uint32_t* ids = Make<uint32_t>(arena, count);
    uint32_t* table = Make<uint32_t>(arena, count);
    if (skeleton == nullptr || nodes == nullptr || ids == nullptr || table == nullptr)
        return Fail(error, "", "no room for the skeleton");
    for (size_t i = 0; i < count; ++i)
    {
        const AvatarDescription::Node& node = description.nodes[i];
        nodes[i].m_ParentID = i == 0 ? -1 : IndexOf(description, ParentPath(node.path), i);
        // The same hash goes into two separate arrays, one for the skeleton's IDs and one for the
        // avatar's path table.
        ids[i] = table[i] = PathHash(node.path);
    }
    skeleton->m_NodeCount = (uint32_t)count;
    skeleton->m_NodeArray.Set(nodes);
    skeleton->m_IDArray.Set(ids);
    // The pose is sized from the skeleton, so its node count has to be set by now.
    kinetra::SkeletonPose* pose = kinetra::AllocateIdentityPose(*skeleton, arena);
    if (pose == nullptr)
        return Fail(error, "", "no room for the default pose");
    for (size_t i = 0; i < count; ++i)
    {
        const AvatarDescription::Node& node = description.nodes[i];
        kinetra::xform& x = (*pose)[(uint32_t)i];
        // The fourth component is padding to the transform's width: 0 for the position, 1 for the
        // scale.
        x.t = kinetra::float4{node.position[0], node.position[1], node.position[2], 0.0f};
        x.q = kinetra::float4{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
        x.s = kinetra::float4{node.scale[0], node.scale[1], node.scale[2], 1.0f};
    }
    const int32_t rootMotionBone =
        description.rootMotionBone.empty() ? -1 : IndexOf(description, description.rootMotionBone, description.nodes.size());
    // The root motion transform is that node's local default pose, or identity when no bone is
    // named.
    const kinetra::xform rootMotionX = rootMotionBone >= 0 ? (*pose)[(uint32_t)rootMotionBone] : kinetra::xform();
    kinetra::Human* human = nullptr;
    if (description.human.present)
    {
        // Must follow the loop that fills the pose, since the human's body reference is computed
        // from it.
        human = MakeHuman(description, *skeleton, pose, arena);
        if (human == nullptr)
            return Fail(error, "human", "the human is not valid: it needs the hips, spine, head and every bone of the four limbs");
    }
    // One pose serves as both pose arguments, and `human` is null for an avatar that is not a
    // humanoid.
    kinetra::AvatarConstant* constant =
        kinetra::CreateAvatarConstant(skeleton, pose, pose, human, nullptr, rootMotionBone, rootMotionX, arena);
    if (constant == nullptr)
        return Fail(error, "", "no room for the avatar constant");
    // The transform path-hash table, indexed like the skeleton's nodes.
    constant->m_SkeletonNameIDCount = (uint32_t)count;
    constant->m_SkeletonNameIDArray.Set(table);
    // Stays null if validation fails without giving a reason, hence the fallback text.
    const char* reason = nullptr;
    if (!kinetra::ValidateAvatarConstant(*constant, &reason))
        return Fail(error, "", std::string("the avatar is not valid: ") + (reason != nullptr ? reason : "unknown fault"));
    avatar.SetName(description.name.c_str());
    avatar.AdoptAvatarConstant(constant);
    return true;
}
