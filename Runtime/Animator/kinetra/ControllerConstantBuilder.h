#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/ControllerConstant.h"

// Builds a controller constant from a plain description: parameters with
// their defaults, layers, state machines with their states, transitions,
// conditions, entry and exit nodes, and 1D, 2D and direct blend trees. Names
// become their CRC-32 identifiers; 2D nodes get their pair arrays here. The
// result is one block, so every offset stays inside it: it can be copied or
// kept anywhere.
// Thread safety: pure over its arguments.
namespace kinetra
{
namespace memory
{
class Allocator;
}

struct ControllerDescription
{
    struct Parameter
    {
        std::string name;
        // kFloatType, kInt32Type, kBoolType or kTriggerType.
        uint32_t type = 1;
        float defaultFloat = 0.0f;
        int32_t defaultInt = 0;
        bool defaultBool = false;
    };
    struct Condition
    {
        uint32_t mode = 1;
        std::string parameter;
        float threshold = 0.0f;
    };
    struct Transition
    {
        // A state index, or kSelectorStateBase + i for entry or exit node i.
        uint32_t destination = 0;
        std::vector<Condition> conditions;
        std::string name;
        float duration = 0.0f;
        float offset = 0.0f;
        float exitTime = 0.0f;
        bool hasExitTime = false;
        bool fixedDuration = false;
        uint32_t interruptionSource = 0;
        bool orderedInterruption = false;
        bool canTransitionToSelf = false;
    };
    // Node 0 is the root; a node's children come after it.
    struct BlendNode
    {
        uint32_t type = 0;
        std::string parameter;
        std::string parameterY;
        std::vector<uint32_t> children;
        std::vector<float> thresholds;
        std::vector<float2> positions;
        std::vector<std::string> directParameters;
        bool normalize = false;
        // Leaves: the clip's entry in the animation set, -1 for inner nodes.
        int32_t clip = -1;
        float duration = 1.0f;
        float cycleOffset = 0.0f;
        bool mirror = false;
    };
    struct State
    {
        std::string name;
        std::string tag;
        // Per motion set the tree's nodes; empty where the state plays nothing.
        std::vector<std::vector<BlendNode>> motions;
        std::vector<Transition> transitions;
        float speed = 1.0f;
        float cycleOffset = 0.0f;
        std::string speedParameter;
        std::string mirrorParameter;
        std::string cycleOffsetParameter;
        bool mirror = false;
        bool writeDefaultValues = true;
        bool loop = false;
        bool stateFlag = false;
    };
    struct SelectorTransition
    {
        uint32_t destination = 0;
        std::vector<Condition> conditions;
    };
    struct Selector
    {
        std::string name;
        bool isEntry = true;
        std::vector<SelectorTransition> transitions;
    };
    struct StateMachine
    {
        std::string name;
        std::vector<State> states;
        std::vector<Transition> anyStateTransitions;
        std::vector<Selector> selectors;
        uint32_t defaultState = 0;
        uint32_t motionSetCount = 1;
    };
    struct Layer
    {
        uint32_t stateMachine = 0;
        uint32_t motionSet = 0;
        // 0 override, 1 additive.
        uint32_t blendingMode = 0;
        float defaultWeight = 0.0f;
        bool ikPass = false;
        bool affectsTiming = false;
        // Empty: the whole body.
        std::vector<uint32_t> bodyMaskWords;
    };

    std::vector<Parameter> parameters;
    std::vector<StateMachine> stateMachines;
    std::vector<Layer> layers;
};

// A one-leaf motion playing animation-set clip `clip`.
ControllerDescription::BlendNode ClipMotion(int32_t clip);

class ControllerConstantBuilder
{
public:
    // Null when the description breaks a rule of the constant (an index out
    // of range, a child before its parent, ...) or the allocator refuses;
    // `reason` then names the fault. The constant is one block of
    // `allocator`; free it with DestroyBuiltControllerConstant.
    static ControllerConstant* Build(const ControllerDescription& description, memory::Allocator& allocator,
        const char** reason = nullptr);
};

void DestroyBuiltControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);

// The state's identifiers as the builder makes them: the name, the machine's
// name and the state's ("Base.Idle") for the path and the full path.
uint32_t StateNameID(const std::string& state);
uint32_t StatePathID(const std::string& machine, const std::string& state);
}
