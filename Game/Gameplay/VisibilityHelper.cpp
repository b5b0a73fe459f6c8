/*
 * Holds a polygon as a list of corners in the object's local x/z plane and answers questions about
 * world points and segments. Each query is first converted by LocalPoint, so the shape follows the
 * object's transform without its corners being rewritten. Contains reads the list directly, while
 * IntersectsSegment uses an array copy that Corners renews when the list has changed. Contains
 * also leaves its tested point behind for OnDrawGizmos when a probe is set. The renderer check is
 * separate and uses none of this state.
 */
#include "Game/Gameplay/VisibilityHelper.h"

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/ConnectivityCheck.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/Graphics.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
constexpr const char* kPointListClass = "System.Collections.Generic.List`1<KemraEngine.Vector2>";

KemraEngine::Transform* OwnTransform(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}
}

void VisibilityHelper::Construct()
{
    points = covane::ListNew(covane::ClassFromFullName(kPointListClass));
    // Marks that no list version has been copied yet.
    cornersVersion = -1;
}

void VisibilityHelper::AddPoint(float x, float y)
{
    // Taken as local coordinates and stored unconverted; the vector's y holds the local z.
    const Vector2 point(x, y);
    covane::ListAdd(points, &point);
}

void VisibilityHelper::ClearPoints()
{
    covane::ListClear(points);
}

Vector2 VisibilityHelper::LocalPoint(float x, float z)
{
    // World height goes in as 0 and local height is dropped, so the queries are flat: points
    // straight above each other get the same answer.
    const Vector3 local = OwnTransform(this)->InverseTransformPoint(x, 0.0f, z);
    return Vector2(local.x, local.z);
}

bool VisibilityHelper::Contains(float x, float z)
{
    const int32_t count = points->_size;
    // Fewer than three corners enclose no area; returning here also avoids taking the address of
    // element 0 in an empty list.
    if (count < 3)
        return false;
    const Vector2 local = LocalPoint(x, z);
    if (probe)
    {
        // For the gizmos only: the local point is taken back to world space and then set to the
        // object's own height, so the marker shows at the object's level.
        lastTestPoint = OwnTransform(this)->TransformPoint(Vector3(local.x, 0.0f, local.y));
        lastTestPoint.y = OwnTransform(this)->get_position().y;
    }
    const auto* corners = static_cast<const Vector2*>(covane::ListElementAddress(points, 0));
    // Even-odd rule: a point is inside if a ray from it crosses an odd number of edges. From the
    // centre of a square it crosses one; from a point beside the square, none or two.
    return AreaPolygon::EvenOdd(corners, static_cast<size_t>(count), local.x, local.y);
}

covane::Array* VisibilityHelper::Corners()
{
    // Comparing versions and not sizes also catches a list that was cleared and refilled with the
    // same number of corners. It relies on edits changing _version, so a corner overwritten
    // through its address would go unnoticed.
    if (corners == nullptr || cornersVersion != points->_version)
    {
        corners = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), points->_size);
        for (int32_t i = 0; i < points->_size; ++i)
            reinterpret_cast<Vector2*>(covane::ArrayElements(corners))[i] =
                *static_cast<const Vector2*>(covane::ListElementAddress(points, i));
        cornersVersion = points->_version;
    }
    return corners;
}

bool VisibilityHelper::IntersectsSegment(float ax, float az, float bx, float bz)
{
    // Both ends have to be in local space, as the corners they are compared with are.
    const Vector2 a = LocalPoint(ax, az);
    const Vector2 b = LocalPoint(bx, bz);
    const int32_t result = ConnectivityCheck::DrawBox(a.x, a.y, b.x, b.y, Corners());
    return result == 2 || result == 3;
}

bool VisibilityHelper::IsRendererVisible(KemraEngine::Camera* camera, KemraEngine::Renderer* renderer)
{
    if (!Game::IsLive(renderer))
        Game::RaiseNullReference();
    // Tests the bounding box and not the mesh, so true can also mean a renderer hidden behind
    // something or one whose box alone reaches into view.
    return KemraEngine::GeometryUtility::TestPlanesAABB(
        KemraEngine::GeometryUtility::CalculateFrustumPlanes(camera), renderer->get_bounds());
}

void VisibilityHelper::DrawEdge(Vector2 from, Vector2 to)
{
    KemraEngine::Transform* own = OwnTransform(this);
    // The height only lifts the drawn outline; the point and segment queries do not use it.
    KemraEngine::Gizmos::DrawLine(own->TransformPoint(Vector3(from.x, height, from.y)),
        own->TransformPoint(Vector3(to.x, height, to.y)));
}

void VisibilityHelper::OnDrawGizmos()
{
    KemraEngine::Gizmos::set_color(KemraEngine::Color{1.0f, 0.0f, 1.0f, 0.5f});
    const int32_t count = points->_size;
    auto corner = [this](int32_t i) { return *static_cast<const Vector2*>(covane::ListElementAddress(points, i)); };
    if (count >= 2)
    {
        for (int32_t i = 1; i < count; ++i)
            DrawEdge(corner(i - 1), corner(i));
        // Closes the outline: four corners give three edges in the loop and the fourth here.
        DrawEdge(corner(count - 1), corner(0));
    }
    if (!probe)
        return;
    const Vector3 at = probe->get_position();
    // The query comes before the drawing, which shows its outcome: a red sphere at the probe, and
    // at the tested point a green one for inside or a red one for outside.
    lastResult = ContainsPoint(at);
    KemraEngine::Gizmos::set_color(KemraEngine::Color{1.0f, 0.0f, 0.0f, 0.5f});
    KemraEngine::Gizmos::DrawSphere(at, 1.0f);
    KemraEngine::Gizmos::set_color(lastResult ? KemraEngine::Color{0.0f, 1.0f, 0.0f, 0.5f}
                                              : KemraEngine::Color{1.0f, 0.0f, 0.0f, 0.5f});
    KemraEngine::Gizmos::DrawSphere(lastTestPoint, 1.0f);
    KemraEngine::Gizmos::set_color(KemraEngine::Color{0.0f, 0.25f, 1.0f, 0.5f});
    KemraEngine::Gizmos::DrawLine(at, lastTestPoint);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(VisibilityHelper, points, kPointListClass, kFieldPublic),
    COVANE_FIELD(VisibilityHelper, probe, kFieldPublic),
    COVANE_FIELD(VisibilityHelper, height, kFieldPublic),
    COVANE_FIELD(VisibilityHelper, lastTestPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(VisibilityHelper, lastResult, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(VisibilityHelper, corners, "KemraEngine.Vector2[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(VisibilityHelper, cornersVersion, kFieldPrivate | kFieldNotSerialized),
};
// Two methods share the script name AddPoint as overloads, so the second needs its name given
// explicitly.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &VisibilityHelper::Construct, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, AddPoint, kMethodPublic),
    COVANE_METHOD_NAMED("AddPoint", &VisibilityHelper::AddPointAt, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, ClearPoints, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, Contains, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, ContainsPoint, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, IntersectsSegment, kMethodPublic),
    COVANE_METHOD(VisibilityHelper, IsRendererVisible, kMethodPublic | kMethodStatic),
    COVANE_METHOD(VisibilityHelper, OnDrawGizmos, kMethodPrivate),
    COVANE_METHOD(VisibilityHelper, DrawEdge, kMethodPrivate),
};
KEMRA_GAME_CLASS(VisibilityHelperClass, With(Game::DeclareGameClass("VisibilityHelper", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(VisibilityHelper)), kFields, kMethods))
}
