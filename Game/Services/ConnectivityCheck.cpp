/*
 * Combines three separate jobs. StepSceneLoad, run from Update, is a small state machine that
 * loads the game scene after audio has been uninterrupted for a short delay. IsOnline reports
 * reachability and shows a localised alert on the phone platform when there is none. The static
 * hit tests build on one another: SegmentHitsPolygon tries each edge with SegmentsIntersect and
 * then falls back to PointInPolygon, which uses PointOnSegment for two-point outlines. They share
 * no state with the other two jobs.
 */
#include "Game/Services/ConnectivityCheck.h"

#include <algorithm>
#include <cmath>

#include "Game/GameTime.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Services/NativeAlert.h"
#include "Game/UIKit/Localization.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
using KemraEngine::Vector2;

[[noreturn]] void RaiseNullReference()
{
    covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

AudioHelper& AudioHelperOrRaise()
{
    if (!KemraEngine::Object::op_Implicit(AudioHelper::Instance))
        RaiseNullReference();
    return *AudioHelper::Instance;
}

// Raises on null, so callers take the size first and only then read points.
size_t PolygonSize(covane::Array* polygon)
{
    if (polygon == nullptr)
        RaiseNullReference();
    return covane::ArrayLength(polygon);
}

// Reads the elements as packed Vector2 values without a check: the array must hold Vector2 and
// index must be below its length.
Vector2 PolygonPoint(covane::Array* polygon, size_t index)
{
    return reinterpret_cast<const Vector2*>(covane::ArrayElements(polygon))[index];
}

// Exact comparison, with no tolerance.
bool SameCoordinates(Vector2 a, Vector2 b)
{
    return a.x == b.x && a.y == b.y;
}
}

void ConnectivityCheck::Construct()
{
    loadState = 0;
    loadDelay = 0.25f;
}

void ConnectivityCheck::StepSceneLoad()
{
    if (loadState == 0)
    {
        // Called only for its check: a missing helper raises here, before the state moves on.
        AudioHelperOrRaise();
        loadState = 1;
    }
    if (loadState == 1)
    {
        if (!AudioHelperOrRaise().interrupted)
            loadState = 2;
        // Returns even when the state has just become 2, so the countdown starts on the next call.
        return;
    }
    if (loadState == 2)
    {
        // An interruption holds the countdown where it is; it does not start again from the full
        // delay.
        if (AudioHelperOrRaise().interrupted)
            return;
        // From 0.25 with steps of 0.1 the delay goes 0.15, 0.05, -0.05, so the third call passes
        // on to state 4 and loads the scene in that same call.
        loadDelay -= Game::GameTime::GetSmoothDeltaTime();
        if (loadDelay > 0.0f)
            return;
        loadState = 4;
    }
    if (loadState == 4)
    {
        if (KemraEngine::Debug::get_isDebugBuild())
            KemraEngine::Debug::Log(covane::StringNew(TextLoadingGame));
        KemraEngine::Application::LoadLevel(kGameSceneIndex);
    }
}

bool ConnectivityCheck::IsOnline()
{
    return IsOnlineOn(KemraEngine::Application::get_platform());
}

bool ConnectivityCheck::IsOnlineOn(KemraEngine::RuntimePlatform platform)
{
    if (KemraEngine::Application::get_internetReachability() != KemraEngine::NetworkReachability::NotReachable)
        return true;
    // Other platforms get the plain answer, without texts being looked up or an alert shown.
    if (platform != KemraEngine::RuntimePlatform::IPhonePlayer)
        return false;
    Localization* texts = Localization::get_Instance();
    if (texts == nullptr)
        RaiseNullReference();
    covane::String* title = texts->Get(covane::StringNew(NoConnectionTitle));
    covane::String* message = texts->Get(covane::StringNew(NoConnectionMessage));
    covane::Array* buttons = covane::ArrayNew(covane::ClassFromFullName("System.String"), 1);
    covane::ArraySetObject(buttons, 0, texts->Get(covane::StringNew(NoConnectionButton)));
    NativeAlert::Show(title, message, buttons);
    return false;
}

int32_t ConnectivityCheck::SegmentHitsPolygon(Vector2 start, Vector2 end, covane::Array* polygon)
{
    const size_t n = PolygonSize(polygon);
    if (n == 0)
        return 0;
    // A single point has no edge to cross, so it is tested for lying on the segment instead.
    if (n == 1)
        return PointOnSegment(PolygonPoint(polygon, 0), start, end) ? 1 : 0;
    // The remainder closes the outline: with four points, edge 3 runs from point 3 back to point
    // 0. For the square (0,0), (2,0), (2,2), (0,2), the segment (1,1)-(3,1) crosses the right edge
    // and gives 2, while (0.5,1)-(1.5,1) crosses none and gives 3 from its start point.
    for (size_t i = 0; i < n; ++i)
        if (SegmentsIntersect(start, end, PolygonPoint(polygon, i), PolygonPoint(polygon, (i + 1) % n)) == 2)
            return 2;
    return PointInPolygon(start, polygon);
}

int32_t ConnectivityCheck::DrawBox(float ax, float ay, float bx, float by, covane::Array* polygon)
{
    return SegmentHitsPolygon(Vector2(ax, ay), Vector2(bx, by), polygon);
}

int32_t ConnectivityCheck::SegmentsIntersect(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2)
{
    // Zero-length segments never hit. This also keeps length above from being zero in the
    // divisions below, and it comes first, so such a segment gives 0 even at a shared end.
    if (SameCoordinates(a1, a2) || SameCoordinates(b1, b2))
        return 0;
    if (SameCoordinates(a1, b1) || SameCoordinates(a1, b2) || SameCoordinates(a2, b1) || SameCoordinates(a2, b2))
        return 2;
    // In A's frame: a1 at the origin, A along the positive x axis.
    const float dx = a2.x - a1.x;
    const float dy = a2.y - a1.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float cosine = dx / length;
    const float sine = dy / length;
    const auto rotate = [&](Vector2 p) {
        const float x = p.x - a1.x;
        const float y = p.y - a1.y;
        return Vector2(x * cosine + y * sine, y * cosine - x * sine);
    };
    const Vector2 c = rotate(b1);
    const Vector2 d = rotate(b2);
    // Height 0 counts as above, so past this line exactly one end is negative and d.y - c.y cannot
    // be zero. Segments along the same line give 0 here unless they share an end.
    if ((c.y < 0.0f && d.y < 0.0f) || (c.y >= 0.0f && d.y >= 0.0f))
        return 0;
    // Where B meets A's line, measured from a1. For A (0,0)-(4,0) and B (1,-1)-(3,1) it is 3 + (1
    // - 3) * 1 / 2 = 2, within 0 to 4, so they cross.
    const float crossing = d.x + (c.x - d.x) * d.y / (d.y - c.y);
    return crossing >= 0.0f && crossing <= length ? 2 : 0;
}

bool ConnectivityCheck::PointOnSegment(Vector2 point, Vector2 start, Vector2 end)
{
    if (point.y < std::min(start.y, end.y) || point.y > std::max(start.y, end.y))
        return false;
    // Without this, every point of a horizontal segment's line would count,
    // however far past its ends.
    if (point.x < std::min(start.x, end.x) || point.x > std::max(start.x, end.x))
        return false;
    // A vertical segment would divide by zero in the slope below.
    if (start.x == end.x)
        return point.x == start.x;
    // Slope test with exact equality, so a point off the line by a rounding error fails. For
    // (0,0)-(4,2) and point (2,1), both sides are -1.
    return (start.y - point.y) == (end.y - start.y) / (end.x - start.x) * (start.x - point.x);
}

int32_t ConnectivityCheck::PointInPolygon(Vector2 point, covane::Array* polygon)
{
    const size_t n = PolygonSize(polygon);
    if (n == 0)
        return 0;
    if (n == 1)
        return SameCoordinates(point, PolygonPoint(polygon, 0)) ? 1 : 0;
    if (n == 2)
        return PointOnSegment(point, PolygonPoint(polygon, 0), PolygonPoint(polygon, 1)) ? 1 : 0;
    if (Vector2::op_Equality(point, PolygonPoint(polygon, 0)))
        return 1;
    int crossings = 0;
    for (size_t i = 1; i <= n; ++i)
    {
        const Vector2 prev = PolygonPoint(polygon, i - 1);
        const Vector2 cur = PolygonPoint(polygon, i % n);
        if (Vector2::op_Equality(point, cur))
            return 1;
        // Counts edges that a ray from the point towards larger x can meet. An edge includes its
        // upper end but not its lower one, so a ray through a vertex where the outline keeps
        // rising or falling counts it once.
        if (point.y <= std::min(prev.y, cur.y) || point.y > std::max(prev.y, cur.y) ||
            point.x > std::max(prev.x, cur.x) || prev.y == cur.y)
            continue;
        // The right side is the edge's x at the point's height. For the triangle (0,0), (4,0),
        // (0,4) and point (1,1), the slanted edge gives 1 * -4 / 4 + 4 = 3, so it counts; it is
        // the only one, and an odd count means inside.
        if (prev.x == cur.x || point.x <= (point.y - prev.y) * (cur.x - prev.x) / (cur.y - prev.y) + prev.x)
            ++crossings;
    }
    return (crossings % 2) == 1 ? 3 : 0;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ConnectivityCheck, loadState, kFieldPublic),
    COVANE_FIELD(ConnectivityCheck, loadDelay, kFieldPublic),
};
// Update is registered as private and only forwards to StepSceneLoad, which scripts can also call
// directly.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ConnectivityCheck::Construct, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, Update, kMethodPrivate),
    COVANE_METHOD(ConnectivityCheck, StepSceneLoad, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, IsOnline, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, IsOnlineOn, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, SegmentHitsPolygon, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, DrawBox, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, SegmentsIntersect, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, PointOnSegment, kMethodPublic),
    COVANE_METHOD(ConnectivityCheck, PointInPolygon, kMethodPublic),
};
KEMRA_GAME_CLASS(ConnectivityCheckClass, With(Game::DeclareGameClass("ConnectivityCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ConnectivityCheck)), kFields, kMethods))
}
