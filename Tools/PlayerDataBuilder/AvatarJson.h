#pragma once

#include <string>
#include <vector>

class Avatar;

// An avatar described in JSON (a ".avatar.json" file under Data/): its
// skeleton as node paths below the skeleton root, parents first, each with
// its default local pose, and optionally the bone that carries root motion:
//   {"name": "Rig", "rootMotionBone": "Hips",
//    "nodes": [{"path": ""}, {"path": "Hips", "position": [0, 1, 0]},
//              {"path": "Hips/Spine", "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}]}
// A node's parent is the path before its last "/" ("" for a top-level name);
// the root is the node of path "". Positions default to 0, rotations to the
// identity, scales to 1. Node IDs and the transform path-hash table are the
// CRC-32 of each path.
struct AvatarDescription
{
    struct Node
    {
        std::string path;
        float position[3] = {0.0f, 0.0f, 0.0f};
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float scale[3] = {1.0f, 1.0f, 1.0f};
    };
    std::string name;
    std::string rootMotionBone;
    std::vector<Node> nodes;
};

// False with one line in `error` (the key and what is wrong) for malformed
// JSON, an unknown key, a value of the wrong kind, a first node that is not
// the root, a node whose parent does not come before it, a repeated path or
// a root-motion bone that is not a node.
bool ParseAvatarJson(const std::string& text, AvatarDescription& avatar, std::string& error);

// Builds the avatar's constant in its own arena: the skeleton, its default
// pose, the root-motion bone and the path-hash table. False with a message
// when the runtime's validator refuses the result.
bool BuildAvatar(const AvatarDescription& description, Avatar& avatar, std::string& error);
