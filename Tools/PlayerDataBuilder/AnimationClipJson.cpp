/*
 * Turns the JSON text of an animation clip into a description, and fills a runtime clip from such
 * a description. ParseAnimationClipJson checks the root keys and hands each list to a ClipReader,
 * whose methods stop at the first problem, write one line into the shared error string and pass
 * false up the chain. ImportAnimationClip copies a description without checking it again, so it
 * relies on what the parser has already refused, such as script classes that are not compiled in.
 */
#include "Tools/PlayerDataBuilder/AnimationClipJson.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"
#include "Tools/PlayerDataBuilder/MuscleClipCompiler.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
using Json = nlohmann::json;
// The script component's class ID, which script curves animate.
constexpr int kScriptComponentClassID = 114;

// The list methods append to the description they are given as they go. What was appended before a
// failure is dropped together with the parser's local description, so they need no undo of their
// own.
struct ClipReader
{
    std::string file;
    // The caller's string, held by reference, so it must outlive the reader. It also serves as
    // state: while it is empty, no problem has been reported yet, which is why the parser clears
    // it before reading anything.
    std::string& error;

    // The result is false in every case, so callers can report and leave in one return statement.
    // With the file "a.anim.json" and the key "loop" the line starts with a.anim.json: "loop": and
    // the problem follows; an empty file or key drops its part.
    bool Fail(const std::string& key, const std::string& problem)
    {
        error = (file.empty() ? std::string() : file + ": ") + (key.empty() ? std::string() : "\"" + key + "\": ") +
            problem;
        return false;
    }

    // A misspelt optional key would otherwise look the same as an absent one and its value would
    // be lost silently. The callers test that the value is an object first, because only object
    // iterators have keys. A nested key is reported with its list, such as "events.speed".
    bool Keys(const Json& object, std::initializer_list<const char*> known, const std::string& where)
    {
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

    // An absent key counts as success and leaves `out` at the default its owner gave it. `where`
    // is put directly before the key, so it has to end with its own dot, as "events." does.
    bool Number(const Json& object, const char* key, float& out, const std::string& where)
    {
        if (!object.contains(key))
            return true;
        if (!object[key].is_number())
            return Fail(where + key, "a number is needed");
        out = object[key].get<float>();
        return true;
    }

    // A list of transform curves under `key`; rotation keys carry w.
    bool Curves(const Json& curves, const std::string& key, bool rotation,
        std::vector<AnimationClipDescription::TransformCurve>& out)
    {
        if (!curves.is_array())
            return Fail(key, "the curves are an array");
        // One number for the time plus three for a vector or four for a quaternion.
        const size_t width = rotation ? 5 : 4;
        const std::string keyShape = rotation ? "[time, x, y, z, w]" : "[time, x, y, z]";
        for (const Json& curve : curves)
        {
            // Two failures meet here. If the value is not an object, Keys never ran and the error
            // is still empty, so the general message is written; if Keys found an unknown key, its
            // more exact message is kept.
            if (!curve.is_object() || !Keys(curve, {"path", "keys"}, key))
                return error.empty() ? Fail(key, "a curve is an object with its \"keys\"") : false;
            AnimationClipDescription::TransformCurve parsed;
            if (curve.contains("path"))
            {
                if (!curve["path"].is_string())
                    return Fail(key + ".path", "a path is text");
                parsed.path = curve["path"].get<std::string>();
            }
            // The key list must be present but may be empty, which gives a curve without keys.
            if (!curve.contains("keys") || !curve["keys"].is_array())
                return Fail(key + ".keys", "the keys are an array of " + keyShape);
            for (const Json& entry : curve["keys"])
            {
                // The size is tested before the loop, and the loop stops at the first entry that
                // is not a number, so the fixed indices below are only read from a full row of
                // numbers.
                bool numbers = entry.is_array() && entry.size() == width;
                for (size_t i = 0; numbers && i < width; ++i)
                    numbers = entry[i].is_number();
                if (!numbers)
                    return Fail(key + ".keys", "a key is " + keyShape);
                // Index 4 exists in rotation keys only, so it is read only for them. A position
                // key [1, 0, 2, 0] becomes time 1, the vector (0, 2, 0) and a w of 0 that the
                // vector import ignores.
                parsed.keys.push_back({entry[0].get<float>(), entry[1].get<float>(), entry[2].get<float>(),
                    entry[3].get<float>(), rotation ? entry[4].get<float>() : 0.0f});
            }
            out.push_back(std::move(parsed));
        }
        return true;
    }

    // Treats the key as required. For the optional path the caller asks contains() first, so that
    // an absent path stays empty, while one of the wrong kind still fails.
    bool Text(const Json& object, const char* key, std::string& out, const char* problem)
    {
        if (!object.contains(key) || !object[key].is_string())
            return Fail(std::string("scriptCurves.") + key, problem);
        out = object[key].get<std::string>();
        return true;
    }

    bool ScriptCurves(const Json& curves, AnimationClipDescription& clip)
    {
        if (!curves.is_array())
            return Fail("scriptCurves", "the curves are an array");
        for (const Json& curve : curves)
        {
            if (!curve.is_object() || !Keys(curve, {"path", "script", "attribute", "stepped", "keys"}, "scriptCurves"))
                return error.empty() ? Fail("scriptCurves", "a curve is an object with its \"keys\"") : false;
            AnimationClipDescription::ScriptCurve out;
            if (curve.contains("path") && !Text(curve, "path", out.path, "a path is text"))
                return false;
            if (!Text(curve, "script", out.script, "a curve needs its script class's full name") ||
                !Text(curve, "attribute", out.attribute, "a curve needs the name of the value it animates"))
                return false;
            // The import turns the result of the same lookup into an unsigned index, where a
            // negative "not found" would become a huge number. Refusing the class here keeps that
            // from happening and names the class in the error.
            if (FindScriptClass(out.script) < 0)
                return Fail("scriptCurves.script", "no script class \"" + out.script + "\" is compiled in");
            if (curve.contains("stepped"))
            {
                if (!curve["stepped"].is_boolean())
                    return Fail("scriptCurves.stepped", "the stepped flag is true or false");
                out.stepped = curve["stepped"].get<bool>();
            }
            if (!curve.contains("keys") || !curve["keys"].is_array())
                return Fail("scriptCurves.keys", "the keys are an array of [time, value]");
            for (const Json& key : curve["keys"])
            {
                if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number())
                    return Fail("scriptCurves.keys", "a key is [time, value]");
                out.keys.push_back({key[0].get<float>(), key[1].get<float>()});
            }
            clip.scriptCurves.push_back(std::move(out));
        }
        return true;
    }

    // Three entries are refused, because slopes come as a pair or not at all. [0.5, 1] keeps both
    // slopes at 0, while [0.5, 1, 2, -2] arrives at slope 2 and leaves at slope -2.
    bool MuscleKey(const Json& key, AnimationClipDescription::MuscleCurve& curve)
    {
        bool numbers = key.is_array() && (key.size() == 2 || key.size() == 4);
        for (size_t i = 0; numbers && i < key.size(); ++i)
            numbers = key[i].is_number();
        if (!numbers)
            return Fail("muscleCurves.keys", "a key is [time, value] or [time, value, in slope, out slope]");
        AnimationClipDescription::MuscleKey out{key[0].get<float>(), key[1].get<float>()};
        if (key.size() == 4)
        {
            out.inSlope = key[2].get<float>();
            out.outSlope = key[3].get<float>();
        }
        curve.keys.push_back(out);
        return true;
    }

    bool MuscleCurves(const Json& curves, AnimationClipDescription& clip)
    {
        if (!curves.is_array())
            return Fail("muscleCurves", "the curves are an array");
        // Relies on the parser having read "legacy" before this list. Since the flag defaults to
        // true, a clip that leaves it out is refused here too, even when its muscle list is empty.
        if (clip.legacy)
            return Fail("muscleCurves", "muscle curves are for animators' clips (\"legacy\": false)");
        for (const Json& curve : curves)
        {
            if (!curve.is_object() || !Keys(curve, {"name", "keys"}, "muscleCurves"))
                return error.empty() ? Fail("muscleCurves", "a curve is an object with its \"name\" and \"keys\"") : false;
            AnimationClipDescription::MuscleCurve out;
            // The name is looked up by its hash, and a negative index means that no human curve
            // has it. The spelling must therefore match exactly, including spaces and case.
            if (!curve.contains("name") || !curve["name"].is_string() ||
                HumanCurveIndexFromHash(kinetra::ValueNameHash(curve["name"].get<std::string>().c_str())) < 0)
                return Fail("muscleCurves.name", "a curve names a human curve, such as \"RootT.z\" or \"Spine Front-Back\"");
            out.name = curve["name"].get<std::string>();
            if (!curve.contains("keys") || !curve["keys"].is_array())
                return Fail("muscleCurves.keys", "the keys are an array of [time, value]");
            for (const Json& key : curve["keys"])
                if (!MuscleKey(key, out))
                    return false;
            clip.muscleCurves.push_back(std::move(out));
        }
        return true;
    }

    // The time and the function are required; data, float and int keep the defaults of the
    // description when absent. Events may stand in any order, as the import sorts them.
    bool Events(const Json& events, AnimationClipDescription& clip)
    {
        if (!events.is_array())
            return Fail("events", "the events are an array");
        for (const Json& event : events)
        {
            if (!event.is_object() || !Keys(event, {"time", "function", "data", "float", "int"}, "events"))
                return error.empty() ? Fail("events", "an event is an object with its \"time\" and \"function\"") : false;
            AnimationClipDescription::Event out;
            if (!event.contains("time") || !event["time"].is_number())
                return Fail("events.time", "an event needs its time as a number");
            out.time = event["time"].get<float>();
            if (!event.contains("function") || !event["function"].is_string())
                return Fail("events.function", "an event needs the name of the method it calls");
            out.function = event["function"].get<std::string>();
            if (event.contains("data"))
            {
                if (!event["data"].is_string())
                    return Fail("events.data", "the data are text");
                out.data = event["data"].get<std::string>();
            }
            if (!Number(event, "float", out.floatParameter, "events."))
                return false;
            if (event.contains("int"))
            {
                // The test looks at how the number is written, so 1 passes but 1.0 is refused,
                // unlike the float parameter, which takes both.
                if (!event["int"].is_number_integer())
                    return Fail("events.int", "a whole number is needed");
                out.intParameter = event["int"].get<int>();
            }
            clip.events.push_back(std::move(out));
        }
        return true;
    }
};
}

// Reads everything into a local description and hands it over only at the end, so `clip` keeps its
// old contents when any check fails.
bool ParseAnimationClipJson(const std::string& text, const std::string& fileName, AnimationClipDescription& clip,
    std::string& error)
{
    ClipReader reader{fileName, error};
    error.clear();
    // With exceptions turned off, broken text yields a discarded value instead of a throw. That
    // value carries no position, so the message is made from the text itself.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
        return reader.Fail("", DescribeJsonSyntaxError(text));
    if (!root.is_object())
        return reader.Fail("", "a clip is an object with its \"name\"");
    if (!reader.Keys(root,
            {"name", "legacy", "loop", "wrapMode", "positionCurves", "rotationCurves", "eulerCurves", "scaleCurves",
                "muscleCurves", "scriptCurves", "events"},
            ""))
        return false;
    AnimationClipDescription out;
    // The order of these tests matters: operator[] on a constant object needs the key to exist,
    // and get<std::string>() throws on another kind of value.
    if (!root.contains("name") || !root["name"].is_string() || root["name"].get<std::string>().empty())
        return reader.Fail("name", "a clip needs a non-empty name");
    out.name = root["name"].get<std::string>();
    if (root.contains("legacy"))
    {
        if (!root["legacy"].is_boolean())
            return reader.Fail("legacy", "the legacy flag is true or false");
        out.legacy = root["legacy"].get<bool>();
    }
    if (root.contains("loop"))
    {
        if (!root["loop"].is_boolean())
            return reader.Fail("loop", "the loop flag is true or false");
        out.loop = root["loop"].get<bool>();
    }
    if (root.contains("wrapMode"))
    {
        const Json& mode = root["wrapMode"];
        // Anything but a whole number becomes -1, which is not in the accepted set, so one test
        // covers both the wrong kind and the wrong value.
        const int value = mode.is_number_integer() ? mode.get<int>() : -1;
        if (value != 0 && value != 1 && value != 2 && value != 4 && value != 8)
            return reader.Fail("wrapMode", "a wrap mode is 0, 1, 2, 4 or 8");
        out.wrapMode = value;
    }
    // Each row refers to a vector inside `out`, so the loop below fills the description in place.
    // Euler curves hold three angles and are read as vectors; only the rotation list asks for the
    // fifth number.
    const struct
    {
        const char* key;
        bool rotation;
        std::vector<AnimationClipDescription::TransformCurve>& curves;
    } transformLists[] = {{"positionCurves", false, out.positionCurves}, {"rotationCurves", true, out.rotationCurves},
        {"eulerCurves", false, out.eulerCurves}, {"scaleCurves", false, out.scaleCurves}};
    for (const auto& list : transformLists)
        if (root.contains(list.key) && !reader.Curves(root[list.key], list.key, list.rotation, list.curves))
            return false;
    if (root.contains("muscleCurves") && !reader.MuscleCurves(root["muscleCurves"], out))
        return false;
    if (root.contains("scriptCurves") && !reader.ScriptCurves(root["scriptCurves"], out))
        return false;
    if (root.contains("events") && !reader.Events(root["events"], out))
        return false;
    clip = std::move(out);
    return true;
}

namespace
{
// Appends to the clip's own list instead of replacing it, which is why the clip has to be a new
// one: importing into it twice would give it each curve twice.
void ImportVectorCurves(const std::vector<AnimationClipDescription::TransformCurve>& curves, Vector3Curves& out)
{
    for (const AnimationClipDescription::TransformCurve& curve : curves)
    {
        Vector3Curve imported;
        imported.path = curve.path.c_str();
        for (const AnimationClipDescription::TransformKey& key : curve.keys)
            imported.curve.AddKey(KeyframeTpl<Vector3f>(key.time, Vector3f(key.x, key.y, key.z)));
        out.push_back(std::move(imported));
    }
}
}

// Expects a description that the parser accepted, or one that keeps the same rules, since nothing
// here can report an error.
void ImportAnimationClip(const AnimationClipDescription& description, AnimationClip& clip)
{
    clip.SetName(description.name.c_str());
    clip.SetLegacy(description.legacy);
    clip.SetWrapMode(description.wrapMode);
    ImportVectorCurves(description.positionCurves, clip.GetPositionCurves());
    ImportVectorCurves(description.eulerCurves, clip.GetEulerCurves());
    ImportVectorCurves(description.scaleCurves, clip.GetScaleCurves());
    for (const AnimationClipDescription::TransformCurve& curve : description.rotationCurves)
    {
        QuaternionCurve out;
        out.path = curve.path.c_str();
        for (const AnimationClipDescription::TransformKey& key : curve.keys)
            out.curve.AddKey(KeyframeTpl<Quaternionf>(key.time, Quaternionf(key.x, key.y, key.z, key.w)));
        clip.GetRotationCurves().push_back(std::move(out));
    }
    // A held value: infinite tangents make the curve step at each key.
    const float held = std::numeric_limits<float>::infinity();
    for (const AnimationClipDescription::ScriptCurve& curve : description.scriptCurves)
    {
        FloatCurve out;
        out.path = curve.path.c_str();
        out.attribute = curve.attribute.c_str();
        out.classID = kScriptComponentClassID;
        // The cast needs an index of zero or more, which the parser has made sure of. The lookup
        // is repeated because the description stores the class name, not its index.
        out.script = PPtr<Object>::FromInstanceID(ScriptInstanceID(size_t(FindScriptClass(curve.script))));
        for (const AnimationClipDescription::ScriptKey& key : curve.keys)
            out.curve.AddKey(curve.stepped ? Keyframe(key.time, key.value, held, held) : Keyframe(key.time, key.value));
        clip.GetFloatCurves().push_back(std::move(out));
    }
    for (const AnimationClipDescription::Event& event : description.events)
    {
        AnimationEvent out;
        out.time = event.time;
        out.functionName = event.function.c_str();
        out.data = event.data.c_str();
        out.floatParameter = event.floatParameter;
        out.intParameter = event.intParameter;
        clip.GetEvents().push_back(out);
    }
    // The parser does not check the order of the events, so the list is sorted once all of them
    // are in.
    SortEventsByTime(clip.GetEvents());
    // The loop flag and the muscle curves are not copied by any step above; they are passed on
    // only here, inside the description. The call comes last, when the clip already holds its
    // legacy flag, curves and sorted events.
    CompileMuscleClip(description, clip);
}
