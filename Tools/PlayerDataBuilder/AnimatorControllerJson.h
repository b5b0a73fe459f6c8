#pragma once

#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"

// An animator controller described in JSON (a ".controller.json" file under
// Data/): its parameters, and per layer one state machine of states that
// play a clip or a one-dimensional blend of clips, with their transitions:
//   {"name": "Runner", "clips": ["Run.anim.json", "Jump.anim.json"],
//    "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Speed", "type": "float", "default": 1}],
//    "layers": [{"name": "Base", "weight": 1, "blending": "override", "defaultState": "Run",
//      "states": [{"name": "Run", "clip": 0, "speed": 1, "loop": true, "tag": "Ground",
//                  "transitions": [{"to": "Jump", "duration": 0.25, "fixed": true, "exitTime": 0.9,
//                                   "conditions": [{"parameter": "Go", "mode": "if"}]}]},
//                 {"name": "Jump", "blend": {"parameter": "Speed", "children": [{"clip": 1, "threshold": 0}]}}],
//      "anyState": [{"to": "Run", "conditions": [{"parameter": "Speed", "mode": "less", "threshold": 0.1}]}]}]}
// A state may list "behaviours": the script classes (state machine behaviours)
// that hear its messages, each one instance in the controller's file.
// Clips are indices into "clips" (the animation set's entries); condition
// modes are "if", "ifNot", "greater", "less", "equals" and "notEqual";
// parameter types "float", "int", "bool" and "trigger"; "blending" is
// "override" (the default) or "additive".
struct AnimatorControllerDescription
{
    // A script class on one state of one layer.
    struct Behaviour
    {
        uint32_t layer;
        std::string state;
        std::string script;
    };

    std::string name;
    std::vector<std::string> clips;
    kinetra::ControllerDescription controller;
    std::vector<Behaviour> behaviours;
};

// False with one line in `error` naming the file (unless `fileName` is
// empty) and the key for malformed JSON, an unknown key, a value of the wrong
// kind, a state, parameter or clip that is not there, or a controller the
// runtime would refuse.
bool ParseAnimatorControllerJson(const std::string& text, const std::string& fileName, AnimatorControllerDescription& controller,
    std::string& error);
