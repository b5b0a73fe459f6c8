/*
 * Reads the JSON description of an animator controller and checks it in full before handing it
 * over. One ControllerReader carries the state that later steps look things up in: the clip count
 * and the parameter names must be in place before the layers, whose states, blends, transitions
 * and conditions refer to them. Within a layer, state names are turned into indices before any
 * transition is read. At the end the runtime's own builder is run on the result as a last check.
 * The first problem ends the reading, with one line in the caller's error string.
 */
#include "Tools/PlayerDataBuilder/AnimatorControllerJson.h"

#include <map>

#include <nlohmann/json.hpp>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;
typedef kinetra::ControllerDescription Description;

// Each reading method returns false once Fail has written the error, so calls can be chained with
// || and stop at the first problem. One reader serves one controller, since the parameters and
// behaviours it gathers are never reset.
class ControllerReader
{
public:
    ControllerReader(const std::string& file, std::string& error) : m_File(file), m_Error(error) {}

    // Returns false in every case so that it can end a check directly. An empty file name or key
    // leaves out its part of the line, as for faults that belong to the whole text.
    bool Fail(const std::string& key, const std::string& problem)
    {
        m_Error = (m_File.empty() ? std::string() : m_File + ": ") + (key.empty() ? std::string() : "\"" + key + "\": ") + problem;
        return false;
    }

    // Only `known` keys, and `object` an object at all.
    bool Object(const Json& object, std::initializer_list<const char*> known, const std::string& where)
    {
        if (!object.is_object())
            return Fail(where, "an object is needed");
        for (auto it = object.begin(); it != object.end(); ++it)
        {
            bool found = false;
            for (const char* key : known)
                found = found || it.key() == key;
            if (!found)
                return Fail(where.empty() ? it.key() : where + "." + it.key(), "unknown key");
        }
        return true;
    }

    // Reads an optional value: without the key, `out` keeps the default that its owner set, so
    // defaults live in the description types and not here. The kind is tested before get(), which
    // would otherwise throw or convert silently, such as true to 1.
    template<class T>
    bool Get(const Json& object, const char* key, T& out, const std::string& where)
    {
        if (!object.contains(key))
            return true;
        const Json& value = object[key];
        bool fits = false;
        // bool has to come first, because it counts as an integral type too and would otherwise
        // ask for a whole number.
        if constexpr (std::is_same_v<T, bool>)
            fits = value.is_boolean();
        else if constexpr (std::is_same_v<T, std::string>)
            fits = value.is_string();
        else if constexpr (std::is_integral_v<T>)
            fits = value.is_number_integer();
        else
            fits = value.is_number();
        if (!fits)
            return Fail(Where(where, key), std::is_same_v<T, bool> ? "true or false is needed" :
                    std::is_same_v<T, std::string> ? "text is needed" : "a number is needed");
        out = value.get<T>();
        return true;
    }

    // Callers run this before value(key, Json::array()), which replaces an absent list with an
    // empty one but would pass on a value of another kind. Looping over a plain number, for
    // example, would visit that number as if it were an entry.
    bool Array(const Json& object, const char* key, const std::string& where)
    {
        if (object.contains(key) && !object[key].is_array())
            return Fail(Where(where, key), "an array is needed");
        return true;
    }

    // Must run before any layer is read, because Known looks up the names gathered here.
    bool Parameters(const Json& root, Description& out)
    {
        if (!Array(root, "parameters", ""))
            return false;
        for (const Json& entry : root.value("parameters", Json::array()))
        {
            Description::Parameter parameter;
            std::string type = "float";
            if (!Object(entry, {"name", "type", "default"}, "parameters") || !Get(entry, "name", parameter.name, "parameters") ||
                !Get(entry, "type", type, "parameters"))
                return false;
            static const std::map<std::string, uint32_t> types = {{"float", kinetra::kFloatType}, {"int", kinetra::kInt32Type},
                {"bool", kinetra::kBoolType}, {"trigger", kinetra::kTriggerType}};
            auto found = types.find(type);
            if (parameter.name.empty())
                return Fail("parameters.name", "a parameter needs a name");
            if (found == types.end())
                return Fail("parameters.type", "\"" + type + "\" is not float, int, bool or trigger");
            parameter.type = found->second;
            if (entry.contains("default"))
            {
                const Json& value = entry["default"];
                // The default has to fit the declared type. 1 is accepted for a float and for an
                // int, 1.5 for a float only, and a bool or a trigger takes true or false but not 0
                // or 1. Only the field belonging to the type is set.
                if (parameter.type == kinetra::kFloatType && value.is_number())
                    parameter.defaultFloat = value.get<float>();
                else if (parameter.type == kinetra::kInt32Type && value.is_number_integer())
                    parameter.defaultInt = value.get<int32_t>();
                else if ((parameter.type == kinetra::kBoolType || parameter.type == kinetra::kTriggerType) && value.is_boolean())
                    parameter.defaultBool = value.get<bool>();
                else
                    return Fail("parameters.default", "the default of \"" + parameter.name + "\" is not a " + type);
            }
            // Conditions, blends and speeds refer to a parameter by name alone, so a second one of
            // the same name would be ambiguous even with another type.
            if (m_Parameters.count(parameter.name) != 0)
                return Fail("parameters.name", "\"" + parameter.name + "\" is given twice");
            m_Parameters[parameter.name] = parameter.type;
            out.parameters.push_back(parameter);
        }
        return true;
    }

    // Needs m_ClipCount to be set already. With two clips, 0 and 1 pass while -1 and 2 fail. The
    // sign is tested before the cast, which would turn a negative index into a large positive one.
    bool Clip(const Json& object, int32_t& clip, const std::string& where)
    {
        if (!Get(object, "clip", clip, where))
            return false;
        if (clip < 0 || (size_t)clip >= m_ClipCount)
            return Fail(Where(where, "clip"), "clip " + std::to_string(clip) + " is not in \"clips\"");
        return true;
    }

    bool Motion(const Json& state, Description::State& out, const std::string& where)
    {
        // There is one motion list even when the state has neither a clip nor a blend; the list
        // then stays empty and the state is still accepted.
        out.motions.resize(1);
        if (state.contains("clip") && state.contains("blend"))
            return Fail(where, "a state plays a clip or a blend, not both");
        if (state.contains("clip"))
        {
            // Stays at -1 only until Clip reads the key, which is known to be present here.
            int32_t clip = -1;
            if (!Clip(state, clip, where))
                return false;
            out.motions[0].push_back(kinetra::ClipMotion(clip));
            return true;
        }
        if (!state.contains("blend"))
            return true;
        const Json& blend = state["blend"];
        const std::string at = where + ".blend";
        Description::BlendNode root;
        if (!Object(blend, {"parameter", "children"}, at) || !Get(blend, "parameter", root.parameter, at) || !Array(blend, "children", at))
            return false;
        if (!Known(root.parameter, at + ".parameter"))
            return false;
        std::vector<Description::BlendNode> leaves;
        for (const Json& child : blend.value("children", Json::array()))
        {
            Description::BlendNode leaf;
            float threshold = 0.0f;
            if (!Object(child, {"clip", "threshold", "duration", "mirror", "cycleOffset"}, at + ".children") ||
                !Clip(child, leaf.clip, at + ".children") || !Get(child, "threshold", threshold, at + ".children") ||
                !Get(child, "duration", leaf.duration, at + ".children") || !Get(child, "mirror", leaf.mirror, at + ".children") ||
                !Get(child, "cycleOffset", leaf.cycleOffset, at + ".children"))
                return false;
            root.thresholds.push_back(threshold);
            // Children are stored as positions in the finished node list, where the root takes
            // place 0. The size is read before the leaf is added, so three children get 1, 2 and
            // 3. Each threshold belongs to the child at the same position.
            root.children.push_back((uint32_t)(leaves.size() + 1));
            leaves.push_back(leaf);
        }
        // The root must go in first and the leaves after it in reading order, or the child
        // positions computed above would point at the wrong nodes.
        out.motions[0].push_back(root);
        out.motions[0].insert(out.motions[0].end(), leaves.begin(), leaves.end());
        return true;
    }

    // An empty name passes, because it stands for "no parameter given", as with a state that has
    // no speed parameter. Any other name must have been declared under "parameters".
    bool Known(const std::string& parameter, const std::string& where)
    {
        if (!parameter.empty() && m_Parameters.count(parameter) == 0)
            return Fail(where, "no parameter \"" + parameter + "\"");
        return true;
    }

    // Serves both a state's own "transitions" and the layer's "anyState" list; the key only
    // changes where the entries are read and how errors name the place. `states` holds the names
    // of the current layer, so a transition cannot lead into another layer.
    bool Transitions(const Json& object, const char* key, const std::map<std::string, uint32_t>& states,
        std::vector<Description::Transition>& out, const std::string& where)
    {
        if (!Array(object, key, where))
            return false;
        const std::string at = Where(where, key);
        for (const Json& entry : object.value(key, Json::array()))
        {
            Description::Transition transition;
            std::string to;
            float exitTime = -1.0f;
            if (!Object(entry, {"name", "to", "duration", "offset", "fixed", "exitTime", "interruption", "ordered", "toSelf", "conditions"},
                    at) ||
                !Get(entry, "name", transition.name, at) || !Get(entry, "to", to, at) ||
                !Get(entry, "duration", transition.duration, at) || !Get(entry, "offset", transition.offset, at) ||
                !Get(entry, "fixed", transition.fixedDuration, at) || !Get(entry, "exitTime", exitTime, at) ||
                !Get(entry, "interruption", transition.interruptionSource, at) ||
                !Get(entry, "ordered", transition.orderedInterruption, at) || !Get(entry, "toSelf", transition.canTransitionToSelf, at) ||
                !Array(entry, "conditions", at))
                return false;
            auto found = states.find(to);
            // This also catches an entry without "to": the name is then empty, and no state can
            // have an empty name.
            if (found == states.end())
                return Fail(at + ".to", "no state \"" + to + "\"");
            transition.destination = found->second;
            // The presence of the key decides, not its value, so an exit time of 0 is a real one.
            // The -1 above never reaches the transition when the key is absent.
            if (entry.contains("exitTime"))
            {
                transition.hasExitTime = true;
                transition.exitTime = exitTime;
            }
            for (const Json& condition : entry.value("conditions", Json::array()))
            {
                Description::Condition parsed;
                // A condition that gives no mode is read as "if", and its threshold keeps the
                // description's default unless given.
                std::string mode = "if";
                const std::string place = at + ".conditions";
                if (!Object(condition, {"parameter", "mode", "threshold"}, place) || !Get(condition, "parameter", parsed.parameter, place) ||
                    !Get(condition, "mode", mode, place) || !Get(condition, "threshold", parsed.threshold, place) ||
                    !Known(parsed.parameter, place + ".parameter"))
                    return false;
                // These are the numbers stored in the condition, and they are not consecutive: 5
                // is skipped. They must be kept as they are when a mode is added.
                static const std::map<std::string, uint32_t> modes = {
                    {"if", 1}, {"ifNot", 2}, {"greater", 3}, {"less", 4}, {"equals", 6}, {"notEqual", 7}};
                auto known = modes.find(mode);
                if (known == modes.end())
                    return Fail(place + ".mode", "\"" + mode + "\" is not if, ifNot, greater, less, equals or notEqual");
                parsed.mode = known->second;
                transition.conditions.push_back(parsed);
            }
            out.push_back(transition);
        }
        return true;
    }

    // Builds the layer and its state machine as local values and appends both at the end, so the
    // sizes of the two lists in `out` are the indices of the layer being read until then.
    bool Layer(const Json& entry, Description& out)
    {
        Description::StateMachine machine;
        Description::Layer layer;
        // Taken before the machine is appended. Each layer adds exactly one machine, so the third
        // layer refers to machine 2.
        layer.stateMachine = (uint32_t)out.stateMachines.size();
        std::string blending = "override";
        std::string defaultState;
        if (!Object(entry, {"name", "weight", "blending", "defaultState", "states", "anyState"}, "layers") ||
            !Get(entry, "name", machine.name, "layers") || !Get(entry, "weight", layer.defaultWeight, "layers") ||
            !Get(entry, "blending", blending, "layers") || !Get(entry, "defaultState", defaultState, "layers") ||
            !Array(entry, "states", "layers"))
            return false;
        if (machine.name.empty())
            return Fail("layers.name", "a layer needs a name");
        if (blending != "override" && blending != "additive")
            return Fail("layers.blending", "\"" + blending + "\" is not override or additive");
        layer.blendingMode = blending == "additive" ? 1 : 0;
        std::map<std::string, uint32_t> states;
        // Kept in a local because it is walked twice: first to number the names, then to read the
        // states. A transition may therefore lead to a state that stands later in the list.
        const Json stateList = entry.value("states", Json::array());
        for (const Json& state : stateList)
        {
            std::string name;
            if (!state.is_object() || !Get(state, "name", name, "layers.states") || name.empty())
                return Fail("layers.states.name", "a state needs a name");
            if (states.count(name) != 0)
                return Fail("layers.states.name", "\"" + name + "\" is given twice");
            // The right side of an assignment is evaluated first in C++17, before operator[] adds
            // the new entry, so the first state gets 0 and the second 1. These numbers match the
            // positions in machine.states, because the second pass appends in the same order.
            states[name] = (uint32_t)states.size();
        }
        if (states.empty())
            return Fail("layers.states", "a layer needs a state");
        for (const Json& state : stateList)
        {
            Description::State parsed;
            const std::string at = "layers.states";
            // Known depends on the speed parameter having been read earlier in this chain, so the
            // order of the calls matters. Motion and Transitions come after Object, which has made
            // sure that `state` is an object.
            if (!Object(state, {"name", "tag", "clip", "blend", "speed", "speedParameter", "mirror", "cycleOffset", "loop", "writeDefaults",
                        "transitions", "behaviours"},
                    at) ||
                !Get(state, "name", parsed.name, at) || !Get(state, "tag", parsed.tag, at) || !Get(state, "speed", parsed.speed, at) ||
                !Get(state, "speedParameter", parsed.speedParameter, at) || !Get(state, "mirror", parsed.mirror, at) ||
                !Get(state, "cycleOffset", parsed.cycleOffset, at) || !Get(state, "loop", parsed.loop, at) ||
                !Get(state, "writeDefaults", parsed.writeDefaultValues, at) || !Known(parsed.speedParameter, at + ".speedParameter") ||
                !Motion(state, parsed, at) || !Transitions(state, "transitions", states, parsed.transitions, at) ||
                !Array(state, "behaviours", at))
                return false;
            for (const Json& script : state.value("behaviours", Json::array()))
            {
                if (!script.is_string() || script.get<std::string>().empty())
                    return Fail(at + ".behaviours", "a behaviour is the name of its script class");
                // Scripts are gathered in the reader, outside the runtime's description, and find
                // their state again by layer index and state name. That is enough because names
                // are unique within a layer. A state may list several scripts, and their order is
                // kept.
                m_Behaviours.push_back(AnimatorControllerDescription::Behaviour{(uint32_t)out.layers.size(), parsed.name,
                    script.get<std::string>()});
            }
            machine.states.push_back(parsed);
        }
        // Read once all the names are numbered, with the same map, so these transitions can lead
        // to any state of the layer.
        if (!Transitions(entry, "anyState", states, machine.anyStateTransitions, "layers"))
            return false;
        // Without this key the machine keeps the default state index that its description type
        // starts with.
        if (!defaultState.empty())
        {
            auto found = states.find(defaultState);
            if (found == states.end())
                return Fail("layers.defaultState", "no state \"" + defaultState + "\"");
            machine.defaultState = found->second;
        }
        out.stateMachines.push_back(machine);
        out.layers.push_back(layer);
        return true;
    }

    // Set by the parser after it has read "clips" and before the first layer; while it is 0, every
    // clip index is refused.
    size_t m_ClipCount = 0;
    // Filled across all the layers and moved into the result once everything has passed.
    std::vector<AnimatorControllerDescription::Behaviour> m_Behaviours;

private:
    static std::string Where(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

    std::string m_File;
    std::string& m_Error;
    // Maps each declared name to its type. Lookups ask only whether the name exists; the type is
    // not compared with the way a condition or blend uses the parameter.
    std::map<std::string, uint32_t> m_Parameters;
};
}

// Works on a local result, so `controller` is left unchanged on every failure.
bool ParseAnimatorControllerJson(const std::string& text, const std::string& fileName, AnimatorControllerDescription& controller,
    std::string& error)
{
    ControllerReader reader(fileName, error);
    error.clear();
    // Exceptions are turned off for the parse, so broken text comes back as a discarded value and
    // is reported like any other fault.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
        return reader.Fail("", DescribeJsonSyntaxError(text));
    AnimatorControllerDescription out;
    // Object runs first because the later value() calls throw on a root that is not an object.
    if (!reader.Object(root, {"name", "clips", "parameters", "layers"}, "") || !reader.Get(root, "name", out.name, "") ||
        !reader.Array(root, "clips", "") || !reader.Array(root, "layers", ""))
        return false;
    if (out.name.empty())
        return reader.Fail("name", "a controller needs a non-empty name");
    for (const Json& clip : root.value("clips", Json::array()))
    {
        if (!clip.is_string())
            return reader.Fail("clips", "a clip is the name of its file");
        out.clips.push_back(clip.get<std::string>());
    }
    // Has to come before the layers, whose clip indices are checked against this count.
    reader.m_ClipCount = out.clips.size();
    if (!reader.Parameters(root, out.controller))
        return false;
    for (const Json& layer : root.value("layers", Json::array()))
        if (!reader.Layer(layer, out.controller))
            return false;
    if (out.controller.layers.empty())
        return reader.Fail("layers", "a controller needs a layer");
    // What the runtime would refuse is refused here, with the fault named.
    kinetra::memory::ChainedAllocator scratch;
    const char* fault = nullptr;
    // Only whether the build succeeds matters here. What it allocates belongs to the scratch
    // allocator and is not kept; the caller receives the description, not the built data. The
    // fault pointer may still be null after a failure, hence the fallback text.
    if (kinetra::ControllerConstantBuilder::Build(out.controller, scratch, &fault) == nullptr)
        return reader.Fail("", std::string("the controller is not valid: ") + (fault != nullptr ? fault : "unknown fault"));
    // The behaviours are joined to the result only now, as the builder above takes the controller
    // part alone.
    out.behaviours = std::move(reader.m_Behaviours);
    controller = std::move(out);
    return true;
}
