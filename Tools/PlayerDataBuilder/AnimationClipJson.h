#pragma once

#include <string>
#include <vector>

class AnimationClip;

// An animation clip described in JSON (a ".anim.json" file under Data/,
// imported by the builder's importer table):
//   {"name": "Spin", "legacy": true, "wrapMode": 2,
//    "positionCurves": [{"path": "Body", "keys": [[0, 0, 0, 0], [1, 0, 2, 0]]}],
//    "rotationCurves": [{"path": "Body", "keys": [[0, 0, 0, 0, 1], [1, 0, 0.7071068, 0, 0.7071068]]}],
//    "events": [{"time": 0.25, "function": "OnEvent", "float": 0.25, "int": 1, "data": "text"}],
//    "scriptCurves": [{"path": "", "script": "Ns.Probe", "attribute": "m_Enabled", "stepped": true,
//                      "keys": [[0, 1], [0.5, 0]]}]}
// A clip with "legacy": false is played by animators: "loop" (default
// false) makes it loop, and its position, rotation and scale curves are
// compiled into the runtime clip the animator samples (MuscleClipCompiler.h).
// Position, scale ("scaleCurves") and Euler ("eulerCurves", degrees) keys
// are [time, x, y, z], rotation keys [time, x, y, z, w]; tangents are flat. "legacy" defaults
// to true, "wrapMode" to 0 (values of the legacy states: 0, 1, 2, 4, 8).
// Muscle curves ("muscleCurves", animators' clips only) animate a humanoid:
// each names one of the 155 human curves ("RootT.z", "Left Upper Leg
// Front-Back", ...; "RootT"/"RootQ" place the body, whose travel is the
// clip's root motion), keys [time, value] with flat tangents or
// [time, value, in slope, out slope].
// Script curves animate a number of the script component of that class
// (a script class compiled into the builder), keys [time, value]: flat
// tangents, or each value held until the next key when "stepped".
struct AnimationClipDescription
{
    // w is used by rotation keys only.
    struct TransformKey
    {
        float time;
        float x, y, z, w;
    };
    struct TransformCurve
    {
        std::string path;
        std::vector<TransformKey> keys;
    };
    struct ScriptKey
    {
        float time;
        float value;
    };
    struct MuscleKey
    {
        float time;
        float value;
        float inSlope = 0.0f;
        float outSlope = 0.0f;
    };
    struct MuscleCurve
    {
        std::string name;
        std::vector<MuscleKey> keys;
    };
    struct ScriptCurve
    {
        std::string path;
        std::string script;
        std::string attribute;
        bool stepped = false;
        std::vector<ScriptKey> keys;
    };
    struct Event
    {
        float time = 0.0f;
        std::string function;
        std::string data;
        float floatParameter = 0.0f;
        int intParameter = 0;
    };

    std::string name;
    bool legacy = true;
    bool loop = false;
    int wrapMode = 0;
    std::vector<TransformCurve> positionCurves;
    std::vector<TransformCurve> rotationCurves;
    std::vector<TransformCurve> eulerCurves;
    std::vector<TransformCurve> scaleCurves;
    std::vector<MuscleCurve> muscleCurves;
    std::vector<ScriptCurve> scriptCurves;
    std::vector<Event> events;
};

// False with one line in `error` naming the file (unless `fileName` is
// empty: the importer's caller names it) and the key for malformed
// JSON, an unknown key, a value of the wrong kind, a wrap mode the states
// do not know, a muscle curve of a legacy clip or one naming no human curve.
bool ParseAnimationClipJson(const std::string& text, const std::string& fileName, AnimationClipDescription& clip,
    std::string& error);

// Fills a new clip from its description.
void ImportAnimationClip(const AnimationClipDescription& description, AnimationClip& clip);
