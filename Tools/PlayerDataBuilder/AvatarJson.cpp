#include "Tools/PlayerDataBuilder/AvatarJson.h"

#include <new>

#include <nlohmann/json.hpp>

#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;

bool Fail(std::string& error, const std::string& key, const std::string& problem)
{
    error = (key.empty() ? std::string() : "\"" + key + "\": ") + problem;
    return false;
}

bool Numbers(const Json& node, const char* key, float* out, size_t count, std::string& error)
{
    if (!node.contains(key))
        return true;
    const Json& value = node[key];
    bool fits = value.is_array() && value.size() == count;
    for (size_t i = 0; fits && i < count; ++i)
        fits = value[i].is_number();
    if (!fits)
        return Fail(error, std::string("nodes.") + key, "an array of " + std::to_string(count) + " numbers is needed");
    for (size_t i = 0; i < count; ++i)
        out[i] = value[i].get<float>();
    return true;
}

std::string ParentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

uint32_t PathHash(const std::string& path)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), path.data(), path.size()));
}

int32_t IndexOf(const AvatarDescription& avatar, const std::string& path, size_t before)
{
    for (size_t i = 0; i < before && i < avatar.nodes.size(); ++i)
        if (avatar.nodes[i].path == path)
            return (int32_t)i;
    return -1;
}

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
    error.clear();
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
        return Fail(error, "", DescribeJsonSyntaxError(text));
    if (!root.is_object())
        return Fail(error, "", "an avatar is an object with its \"name\" and \"nodes\"");
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "name" && it.key() != "nodes" && it.key() != "rootMotionBone")
            return Fail(error, it.key(), "unknown key");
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
        for (auto it = node.begin(); it != node.end(); ++it)
            if (it.key() != "path" && it.key() != "position" && it.key() != "rotation" && it.key() != "scale")
                return Fail(error, "nodes." + it.key(), "unknown key");
        if (!node.contains("path") || !node["path"].is_string())
            return Fail(error, "nodes.path", "a node needs its path as text");
        AvatarDescription::Node parsed;
        parsed.path = node["path"].get<std::string>();
        if (!Numbers(node, "position", parsed.position, 3, error) || !Numbers(node, "rotation", parsed.rotation, 4, error) ||
            !Numbers(node, "scale", parsed.scale, 3, error))
            return false;
        const size_t index = out.nodes.size();
        if (index == 0 && !parsed.path.empty())
            return Fail(error, "nodes.path", "the first node is the root, of path \"\"");
        if (index > 0 && (parsed.path.empty() || IndexOf(out, parsed.path, index) != -1))
            return Fail(error, "nodes.path", "the path \"" + parsed.path + "\" is the root's or repeated");
        out.nodes.push_back(parsed);
        if (index > 0 && IndexOf(out, ParentPath(parsed.path), index) == -1)
            return Fail(error, "nodes.path", "the parent of \"" + parsed.path + "\" does not come before it");
    }
    if (!out.rootMotionBone.empty() && IndexOf(out, out.rootMotionBone, out.nodes.size()) == -1)
        return Fail(error, "rootMotionBone", "\"" + out.rootMotionBone + "\" is not a node");
    avatar = std::move(out);
    return true;
}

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
        ids[i] = table[i] = PathHash(node.path);
    }
    skeleton->m_NodeCount = (uint32_t)count;
    skeleton->m_NodeArray.Set(nodes);
    skeleton->m_IDArray.Set(ids);
    kinetra::SkeletonPose* pose = kinetra::AllocateIdentityPose(*skeleton, arena);
    if (pose == nullptr)
        return Fail(error, "", "no room for the default pose");
    for (size_t i = 0; i < count; ++i)
    {
        const AvatarDescription::Node& node = description.nodes[i];
        kinetra::xform& x = (*pose)[(uint32_t)i];
        x.t = kinetra::float4{node.position[0], node.position[1], node.position[2], 0.0f};
        x.q = kinetra::float4{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
        x.s = kinetra::float4{node.scale[0], node.scale[1], node.scale[2], 1.0f};
    }
    const int32_t rootMotionBone =
        description.rootMotionBone.empty() ? -1 : IndexOf(description, description.rootMotionBone, description.nodes.size());
    const kinetra::xform rootMotionX = rootMotionBone >= 0 ? (*pose)[(uint32_t)rootMotionBone] : kinetra::xform();
    kinetra::AvatarConstant* constant =
        kinetra::CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, rootMotionBone, rootMotionX, arena);
    if (constant == nullptr)
        return Fail(error, "", "no room for the avatar constant");
    // The transform path-hash table, indexed like the skeleton's nodes.
    constant->m_SkeletonNameIDCount = (uint32_t)count;
    constant->m_SkeletonNameIDArray.Set(table);
    const char* reason = nullptr;
    if (!kinetra::ValidateAvatarConstant(*constant, &reason))
        return Fail(error, "", std::string("the avatar is not valid: ") + (reason != nullptr ? reason : "unknown fault"));
    avatar.SetName(description.name.c_str());
    avatar.AdoptAvatarConstant(constant);
    return true;
}
