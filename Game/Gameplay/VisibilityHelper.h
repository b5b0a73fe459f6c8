#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/MathValueTypes.h"

namespace KemraEngine
{
struct Camera;
struct Renderer;
}

// The ground footprint of an obstacle: a polygon of corners in the
// component's local (x, z), with the point and segment tests the run's
// collisions with the player use, and whether a renderer is in a camera's
// view. A test converts the tested point into local space, never the corners.
struct VisibilityHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "VisibilityHelper";

    // List`1<KemraEngine.Vector2>
    covane::ListObject* points;
    // A test object for the editor's view.
    KemraEngine::Ref<KemraEngine::Transform> probe;
    // Height of the footprint above its origin: the outline's, and the
    // obstacle's top for the run.
    float height;
    KemraEngine::Vector3 lastTestPoint;
    bool lastResult;
    // Vector2[]: the corners as the segment classification takes them,
    // copied again when the list changed.
    covane::Array* corners;
    int32_t cornersVersion;

    void Construct();
    void AddPoint(float x, float y);
    void AddPointAt(KemraEngine::Vector2 point) { AddPoint(point.x, point.y); }
    void ClearPoints();
    bool Contains(float x, float z);
    bool ContainsPoint(KemraEngine::Vector3 world) { return Contains(world.x, world.z); }
    // Whether the world segment crosses the footprint's edges or lies inside it.
    bool IntersectsSegment(float ax, float az, float bx, float bz);
    static bool IsRendererVisible(KemraEngine::Camera* camera, KemraEngine::Renderer* renderer);
    void OnDrawGizmos();
    void DrawEdge(KemraEngine::Vector2 from, KemraEngine::Vector2 to);

private:
    KemraEngine::Vector2 LocalPoint(float x, float z);
    covane::Array* Corners();
};
