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
//
// A humanoid avatar names its human bones on their nodes, with the joint's
// muscle limits in degrees (x twist, y and z swing; a muscle m turns the
// bone by m times the limit on its side), its mass, and optionally the
// joint frame, signs and bone length (else the distance to its first child):
//    {"path": "Hips/LeftUpperLeg", "bone": "LeftUpperLeg", "mass": 0.1,
//     "limits": {"min": [-90, -60, -60], "max": [90, 60, 60]},
//     "preRotation": [0, 0, 0, 1], "postRotation": [0, 0, 0, 1], "sign": [1, 1, 1]}
// and adds "human": {"scale": 1, "armTwist": 0.5, "foreArmTwist": 0.5,
// "upperLegTwist": 0.5, "legTwist": 0.5, "armStretch": 0.05, "legStretch":
// 0.05, "feetSpacing": 0, "leftHand": [15 paths], "rightHand": [15 paths]}
// (every key optional; a hand's paths run finger by finger, proximal to
// distal, "" for a missing phalange). The hips are node 1, the root's first
// child: the humanoid evaluation places the body there.
struct AvatarDescription
{
    struct Node
    {
        std::string path;
        float position[3] = {0.0f, 0.0f, 0.0f};
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float scale[3] = {1.0f, 1.0f, 1.0f};
        // The human bone's name, empty for other nodes.
        std::string bone;
        float mass = 0.0f;
        float limitMin[3] = {0.0f, 0.0f, 0.0f};
        float limitMax[3] = {0.0f, 0.0f, 0.0f};
        float preRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float postRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float sign[3] = {1.0f, 1.0f, 1.0f};
        // Negative: the distance to the node's first child.
        float length = -1.0f;
    };
    struct Human
    {
        bool present = false;
        float scale = 1.0f;
        float armTwist = 0.5f;
        float foreArmTwist = 0.5f;
        float upperLegTwist = 0.5f;
        float legTwist = 0.5f;
        float armStretch = 0.05f;
        float legStretch = 0.05f;
        float feetSpacing = 0.0f;
        std::vector<std::string> leftHand;
        std::vector<std::string> rightHand;
    };
    std::string name;
    std::string rootMotionBone;
    std::vector<Node> nodes;
    Human human;
};

// False with one line in `error` (the key and what is wrong) for malformed
// JSON, an unknown key, a value of the wrong kind, a first node that is not
// the root, a node whose parent does not come before it, a repeated path or
// a root-motion bone that is not a node; for a human also an unknown or
// repeated bone name, a hips bone that is not node 1, or a hand path that is
// not a node.
bool ParseAvatarJson(const std::string& text, AvatarDescription& avatar, std::string& error);

// Builds the avatar's constant in its own arena: the skeleton, its default
// pose, the root-motion bone, the path-hash table and, for a humanoid, its
// human: a skeleton of the same nodes with the bones' joint axes, the bone
// and finger maps, masses, factors and the default pose's body placement. False with a message
// when the runtime's validator refuses the result.
bool BuildAvatar(const AvatarDescription& description, Avatar& avatar, std::string& error);
