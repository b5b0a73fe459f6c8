#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The script component of the built-scene check: a scene description gives some of
// its fields, its constructor the others; once loaded, its Awake compares
// all 13 with what they were built with and logs
// "FieldProbe: <n> of 13 fields as built" (naming the wrong ones).
namespace kemratests
{
// Serializable; its constructor sets a to 5.
struct FieldProbeInner : covane::Object
{
    int32_t a;
    static constexpr const char* kScriptTypeName = "KemraTests.FieldProbeInner";
    void Construct() { a = 5; }
};

// What the probe's reference names.
struct FieldTarget : KemraEngine::MonoBehaviour
{
    int32_t id;
    static constexpr const char* kScriptTypeName = "KemraTests.FieldTarget";
};

// The references and composite fields of the scene round trip, all given
// by the description; it checks nothing itself.
struct SceneLinkProbe : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* owner;       // a game object (any engine object)
    KemraEngine::Object* parentPose;  // a father's transform
    FieldTarget* sibling;
    KemraEngine::Object* anything;    // a component, named by path and class
    covane::Array* targets;           // FieldTarget[]
    covane::Array* offsets;           // Vector3[]
    FieldProbeInner* record;
    KemraEngine::Color32 tint;
    uint16_t code;
    double precise;
    KemraEngine::Object* text;        // an imported text asset
    KemraEngine::Object* described;   // an asset description
    KemraEngine::Object* prefab;      // a prefab's game object
    static constexpr const char* kScriptTypeName = "KemraTests.SceneLinkProbe";
};

struct FieldProbe : KemraEngine::MonoBehaviour
{
    // Given by the scene description (see FieldProbe.json).
    int32_t count;
    covane::String* label;
    FieldTarget* target;
    float ratio;
    bool flag;
    int64_t big;
    uint8_t small;
    // Given by the constructor.
    KemraEngine::Vector3 position;
    KemraEngine::Color32 tint;
    covane::Array* samples;  // float[]
    covane::Array* words;    // string[]
    FieldProbeInner* inner;
    KemraEngine::AnimationCurve* curve;
    static constexpr const char* kScriptTypeName = "KemraTests.FieldProbe";
    void Construct();
    void Awake();
};
}
