/*
 * Tests points and path segments against polygons attached to an object. World coordinates are
 * first brought into the object's local x/z plane, where the points are stored, so the polygon
 * moves and turns with its object. Contains uses the even-odd rule, while CrossedBy leaves the
 * segment test to ConnectivityCheck. The static forms ask each area on an object and stop at the
 * first yes.
 */
#include "Game/Gameplay/AreaPolygon.h"

#include "Game/ScriptCalls.h"
#include "Game/Services/ConnectivityCheck.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// Views the array's own storage without copying, so the pointer is good only as long as the array.
const Vector2* PointsOf(covane::Array* points)
{
    return reinterpret_cast<const Vector2*>(covane::ArrayElements(points));
}
}

// Counts the edges that cross the point's height to its left; an odd count means inside. In the
// square (0,0) to (4,4), the point (2,2) has only the x = 0 edge on its left, so it is inside.
bool AreaPolygon::EvenOdd(const Vector2* polygon, size_t count, float px, float py)
{
    if (count < 3)
        return false;
    bool inside = false;
    // j trails i and starts at the last point, which covers the closing edge. The half-open height
    // test counts a vertex shared by two edges once.
    for (size_t i = 0, j = count - 1; i < count; j = i++)
    {
        const float xi = polygon[i].x;
        const float yi = polygon[i].y;
        const float xj = polygon[j].x;
        const float yj = polygon[j].y;
        // The straddle test comes first, so the division never meets a
        // horizontal edge (yi == yj never straddles py).
        if (((yi < py && py <= yj) || (yj < py && py <= yi)) && (xi <= px || xj < px) &&
            xi + (py - yi) / (yj - yi) * (xj - xi) < px)
            inside = !inside;
    }
    return inside;
}

Vector2 AreaPolygon::LocalPoint(float x, float z)
{
    auto* own = static_cast<KemraEngine::Transform*>(get_transform());
    const Vector3 local = own->InverseTransformPoint(x, 0.0f, z);
    return Vector2(local.x, local.z);
}

bool AreaPolygon::Contains(float x, float z)
{
    const size_t count = covane::ArrayLength(points);
    if (count < 3)
        return false;
    const Vector2 p = LocalPoint(x, z);
    if (debugMarker)
    {
        auto* own = static_cast<KemraEngine::Transform*>(get_transform());
        lastTestPoint = own->TransformPoint(Vector3(p.x, 0.0f, p.y));
        // The marker point takes the object's height, as the test itself ignores y.
        lastTestPoint.y = own->get_position().y;
    }
    return EvenOdd(PointsOf(points), count, p.x, p.y);
}

// Both ends are converted to local space to match points. Results 2 and 3 count as a hit.
bool AreaPolygon::CrossedBy(float ax, float az, float bx, float bz)
{
    if (points == nullptr)
        Game::RaiseNullReference();
    const Vector2 a = LocalPoint(ax, az);
    const Vector2 b = LocalPoint(bx, bz);
    const int32_t result = ConnectivityCheck::DrawBox(a.x, a.y, b.x, b.y, points);
    return result == 2 || result == 3;
}

namespace
{
// Whether `ask` answers true for any area on the object, stopping at the first.
template<class Ask>
bool AnyArea(KemraEngine::GameObject* owner, Ask ask)
{
    if (!Game::IsLive(owner))
        Game::RaiseNullReference();
    covane::Array* areas = owner->GetComponents<AreaPolygon>();
    for (size_t i = 0; i < covane::ArrayLength(areas); ++i)
        if (ask(static_cast<AreaPolygon*>(covane::ArrayGetObject(areas, i))))
            return true;
    return false;
}
}

bool AreaPolygon::AnyContains(KemraEngine::GameObject* owner, float x, float z)
{
    return AnyArea(owner, [&](AreaPolygon* area) { return area->Contains(x, z); });
}

bool AreaPolygon::AnyCrossedBy(KemraEngine::GameObject* owner, float ax, float az, float bx, float bz)
{
    return AnyArea(owner, [&](AreaPolygon* area) { return area->CrossedBy(ax, az, bx, bz); });
}

namespace
{
using namespace covane;

// lastTestPoint is rewritten by Contains, so it is not serialized.
constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(AreaPolygon, points, "KemraEngine.Vector2[]", kFieldPublic),
    COVANE_FIELD(AreaPolygon, debugMarker, kFieldPublic),
    COVANE_FIELD(AreaPolygon, lastTestPoint, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(AreaPolygon, Contains, kMethodPublic),
    COVANE_METHOD(AreaPolygon, CrossedBy, kMethodPublic),
    COVANE_METHOD(AreaPolygon, AnyContains, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AreaPolygon, AnyCrossedBy, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(AreaPolygonClass, With(Game::DeclareGameClass("AreaPolygon", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AreaPolygon)), kFields, kMethods))
}
