#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

// A ground-plane area of an object: its points lie in the object's local
// x/z plane. Sections use them as their walkable footprint, obstacles as the
// stretch in which the player's path is tested. Several may sit on one
// object; the static forms ask every one of them.
struct AreaPolygon : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AreaPolygon";

    // KemraEngine.Vector2[] in local (x, z).
    covane::Array* points;
    KemraEngine::Ref<KemraEngine::GameObject> debugMarker;
    // The last tested point in world space, kept for the editor's drawing.
    KemraEngine::Vector3 lastTestPoint;

    // The even-odd test of the world point (x, 0, z); fewer than 3 points
    // hold nothing.
    bool Contains(float x, float z);
    // Whether the world segment a-b crosses an edge or lies inside.
    bool CrossedBy(float ax, float az, float bx, float bz);
    static bool AnyContains(KemraEngine::GameObject* owner, float x, float z);
    static bool AnyCrossedBy(KemraEngine::GameObject* owner, float ax, float az, float bx, float bz);

    // The even-odd rule over a plain point list, the one body Contains runs.
    static bool EvenOdd(const KemraEngine::Vector2* polygon, size_t count, float px, float py);

private:
    KemraEngine::Vector2 LocalPoint(float x, float z);
};
