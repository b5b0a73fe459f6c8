#pragma once

#include "ScriptAPI/core/Behaviours.h"

// The script component of the clone check: on a game object with two
// children, its fields name the first child's game object, the second
// child's transform and its own game object's transform. Its Awake clones
// its game object once (the copy's Awake, seeing `isCopy`, clones nothing)
// and logs "CloneProbe: <n> of 3 references name the copies".
namespace kemratests
{
struct CloneProbe : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* firstChild;   // a child game object
    KemraEngine::Object* secondChild;  // the other child's transform
    KemraEngine::Object* own;          // its own game object's transform, a sibling component
    bool isCopy;
    static constexpr const char* kScriptTypeName = "KemraTests.CloneProbe";
    void Awake();
};
}
