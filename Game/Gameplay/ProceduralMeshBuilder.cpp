/*
 * Draws a ribbon behind a moving object. Each Update counts down the emission time, records the
 * emitter's position in a list of points ordered from oldest to newest, and rebuilds the mesh when
 * the ribbon has moved enough on screen or enough time has passed. Rebuild drops expired points
 * and turns each remaining one into a pair of vertices, with width, colour and texture coordinate
 * taken from the point's age. The mesh sits on a separate object under meshParent, and the points
 * are kept in that parent's space. Start must have created that object and chosen a camera for the
 * usual course, though Rebuild can make the object again.
 */
#include "Game/Gameplay/ProceduralMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/Gameplay/FrameTime.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Color;
using KemraEngine::Matrix4x4;
using KemraEngine::Quaternion;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// Used both to create the list and to declare its field, so the two types cannot drift apart.
constexpr const char* kPointListClass = "System.Collections.Generic.List`1<ProceduralMeshBuilder/Point>";

// The array kept in `buffer` when it has `length` elements, else a new one
// left there: a strip of an unchanged point count reuses last frame's.
covane::Array* BufferOf(covane::Array*& buffer, const char* elementClass, size_t length)
{
    if (buffer == nullptr || covane::ArrayLength(buffer) != length)
        buffer = covane::ArrayNew(covane::ClassFromFullName(elementClass), static_cast<int64_t>(length));
    return buffer;
}

// sizeof(T) is the stride into the array, so T must match the array's element class.
template<class T>
T* Element(covane::Array* array, size_t index)
{
    return reinterpret_cast<T*>(covane::ArrayElementAddress(array, index, sizeof(T)));
}

// The two entries of a ramp of k entries around age × (k - 1), and the
// fraction between them: indices bounded so that any length samples safely.
struct RampSample
{
    size_t lo;
    size_t hi;
    float t;
};

// The ramp must have at least one entry; callers deal with length 0 first, as k - 1 would wrap.
// With 5 entries and age 0.3, s is 1.2, giving entries 1 and 2 and a fraction of 0.2.
RampSample Sample(size_t k, float age)
{
    const float s = age * static_cast<float>(k - 1);
    float lo = std::floor(s);
    // At age 0 both floor and ceiling are 0; raising hi to 1 still pairs the first entry with the
    // second.
    float hi = std::max(1.0f, std::ceil(s));
    if (k >= 2)
        hi = std::min(hi, static_cast<float>(k - 1));
    // Equal ends, as at age 1, leave no span to divide by, so the fraction is set directly.
    const float t = lo == hi ? 0.0f : KemraEngine::Mathf::InverseLerp(lo, hi, s);
    const float last = static_cast<float>(k - 1);
    // With a single entry hi is still 1 here, and the clamp brings it back to 0.
    return {static_cast<size_t>(std::clamp(lo, 0.0f, last)), static_cast<size_t>(std::clamp(hi, 0.0f, last)), t};
}

size_t RampLength(covane::Array* ramp)
{
    return ramp != nullptr ? covane::ArrayLength(ramp) : 0;
}

// Sums the horizontal and vertical movement in pixels and ignores depth: a move of 3 across and 2
// up counts as 5.
float ScreenShift(Vector3 now, Vector3 before)
{
    return std::fabs(now.x - before.x) + std::fabs(now.y - before.y);
}
}

void ProceduralMeshBuilder::Construct()
{
    emitting = true;
    lifeTime = 1.0f;
    uvMidpoint = 0.5f;
    rebuildPixelThreshold = 6;
    maxRebuildInterval = 0.1f;
    minPointDistance = 0.1f;
    maxPointDistance = 10.0f;
    maxBendAngle = 3.0f;
    points = covane::ListNew(covane::ClassFromFullName(kPointListClass));
    // Matches emitting, so the first Update sees no change of state.
    wasEmitting = true;
}

// The list stores references, so the element's address is a pointer to a pointer and needs one
// dereference.
ProceduralMeshBuilder::Point* ProceduralMeshBuilder::PointAt(int32_t index)
{
    return *static_cast<Point**>(covane::ListElementAddress(points, index));
}

void ProceduralMeshBuilder::Start()
{
    // A camera assigned beforehand is kept; the main camera is only the fallback.
    if (!renderCamera)
        renderCamera = KemraEngine::Camera::get_main();
    AttachMeshObject();
}

// Reuses a living mesh object and sets its placement, material and layer again. Start calls it
// first, and Rebuild calls it after clearing an unusable object.
void ProceduralMeshBuilder::AttachMeshObject()
{
    lastAddedPosition = static_cast<KemraEngine::Transform*>(get_transform())->get_position();
    if (!meshObject)
    {
        meshObject = KemraEngine::GameObject::New(covane::StringNew(kMeshObjectName));
        meshObject->AddComponent<KemraEngine::MeshFilter>();
        meshObject->AddComponent<KemraEngine::MeshRenderer>();
    }
    auto* placed = static_cast<KemraEngine::Transform*>(meshObject->get_transform());
    placed->set_parent(meshParent ? meshParent.Get() : nullptr);
    // Set after the parent, so the identity placement is relative to it. Vertices given in the
    // parent's space then appear where they were recorded.
    placed->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    placed->set_localRotation(Quaternion::get_identity());
    placed->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    meshObject->GetComponent<KemraEngine::MeshRenderer>()->set_material(material ? material.Get() : nullptr);
    meshObject->set_layer(get_gameObject()->get_layer());
}

// The mesh is destroyed separately because it is an object of its own, not part of this component.
void ProceduralMeshBuilder::OnDestroy()
{
    if (builtMesh)
        KemraEngine::Object::DestroyNow(builtMesh.Get());
}

// Takes this object's origin to world space and then into meshParent's space. Without a parent the
// identity matrix leaves it a world position.
Vector3 ProceduralMeshBuilder::EmitterPoint()
{
    const Matrix4x4 parent = meshParent ? meshParent->get_localToWorldMatrix() : Matrix4x4::get_identity();
    const Matrix4x4 own = static_cast<KemraEngine::Transform*>(get_transform())->get_localToWorldMatrix();
    return (Matrix4x4::Inverse(parent) * own).MultiplyPoint3x4(Vector3(0.0f, 0.0f, 0.0f));
}

// An emitTime of 0 means no limit. With 0.5 seconds and frames of 0.2 it runs 0.3, 0.1, -0.1, and
// emission stops in the third frame. The value stays negative, so switching emitting back on also
// needs a new emitTime.
void ProceduralMeshBuilder::CountDownEmission()
{
    if (!emitting || emitTime == 0.0f)
        return;
    emitTime -= FrameTime::Delta(true);
    // An exact zero would read as "no limit" next frame.
    if (emitTime == 0.0f)
        emitTime = -1.0f;
    if (emitTime < 0.0f)
        emitting = false;
}

void ProceduralMeshBuilder::Update()
{
    const Vector3 emitter = EmitterPoint();
    CountDownEmission();
    if (!emitting && PointCount() == 0 && autoDestruct)
    {
        if (meshObject)
            KemraEngine::Object::DestroyNow(meshObject.Get());
        KemraEngine::Object::DestroyNow(get_gameObject());
    }
    // Without a camera nothing is recorded or rebuilt, since both the rebuild test and the
    // ribbon's facing depend on it.
    if (!renderCamera)
        return;
    if (emitting)
        Record(emitter);
    // Marks the last point in the frame emission stops, so that a later restart is not joined to
    // the old ribbon by a segment.
    if (!emitting && wasEmitting && PointCount() > 0)
        PointAt(PointCount() - 1)->lineBreak = true;
    // Updated only after the test above, which needs the previous frame's value.
    wasEmitting = emitting;
    // RebuildDue also stores the time and screen positions it compares against, so a true answer
    // must be followed by a rebuild.
    if (RebuildDue())
        Rebuild();
}

// Either adds a point or drags the newest one along with the emitter. The distance is measured
// from where the newest point was first placed, so dragging it does not reset the measure.
void ProceduralMeshBuilder::Record(Vector3 emitter)
{
    const float d = (emitter - lastAddedPosition).get_magnitude();
    const int32_t c = PointCount();
    bool add = false;
    if (d > minPointDistance)
    {
        // The bend test needs two segments, hence three points; until then distance alone decides.
        if (c < 3)
            add = true;
        else
        {
            // The last two segments, the second ending where the newest point was last moved to.
            const Vector3 a = PointAt(c - 2)->position - PointAt(c - 3)->position;
            const Vector3 b = PointAt(c - 1)->position - PointAt(c - 2)->position;
            // Straight stretches need few points. With the constructor's values, a straight path
            // gets a new point only beyond 10 units, while a bend of more than 3 degrees adds one
            // after 0.1.
            add = Vector3::Angle(a, b) > maxBendAngle || d > maxPointDistance;
        }
    }
    if (add)
        return AddPoint(emitter);
    if (c >= 1)
    {
        Point* newest = PointAt(c - 1);
        newest->position = emitter;
        // Renewing the time keeps the ribbon's leading end at age zero while it follows the
        // emitter.
        newest->time = KemraEngine::Time::get_time();
    }
}

void ProceduralMeshBuilder::AddPoint(Vector3 emitter)
{
    // Looked up once and kept, as points are created repeatedly.
    static covane::Class* pointClass = covane::ClassFromFullName(Point::kScriptTypeName);
    auto* made = static_cast<Point*>(covane::NewObject(pointClass));
    made->position = emitter;
    made->time = KemraEngine::Time::get_time();
    made->lineBreak = false;
    // The list takes the address of the element, here the address of the reference.
    covane::ListAdd(points, &made);
    lastAddedPosition = emitter;
}

bool ProceduralMeshBuilder::RebuildDue()
{
    const float now = KemraEngine::Time::get_time();
    // With fewer than two points there is nothing to compare on screen, so the answer stays true
    // and Rebuild still gets to remove expired points.
    bool due = true;
    if (PointCount() >= 2)
    {
        KemraEngine::Camera* camera = renderCamera.Get();
        const Vector3 oldest = camera->WorldToScreenPoint(PointAt(0)->position);
        const Vector3 newest = camera->WorldToScreenPoint(PointAt(PointCount() - 1)->position);
        const float shift = ScreenShift(oldest, lastOldestScreenPoint) + ScreenShift(newest, lastNewestScreenPoint);
        // Movement of both ends is added up: 4 pixels at the oldest and 3 at the newest make 7,
        // over the default threshold of 6. The interval covers a ribbon that stands still but goes
        // on ageing.
        due = shift > static_cast<float>(rebuildPixelThreshold) || now - lastRebuildTime > maxRebuildInterval;
        if (due)
        {
            // Stored only when a rebuild is due, so slow movement adds up over several frames
            // instead of being lost.
            lastOldestScreenPoint = oldest;
            lastNewestScreenPoint = newest;
        }
    }
    if (due)
        lastRebuildTime = now;
    return due;
}

void ProceduralMeshBuilder::RemoveExpired(float now)
{
    // The times are read from the list's storage side by side: the scan looks
    // at every point each rebuild and rarely finds one to remove.
    const int32_t count = PointCount();
    if (count == 0)
        return;
    Point* const* at = static_cast<Point* const*>(covane::ListElementAddress(points, 0));
    // Collected first and removed afterwards, because removing during the scan would shift the
    // items being read.
    std::vector<Point*> expired;
    for (int32_t i = 0; i < count; ++i)
        if (now - at[i]->time > lifeTime)
            expired.push_back(at[i]);
    // Each point is found again by identity, since earlier removals change the indices.
    for (Point* gone : expired)
        for (int32_t i = 0; i < PointCount(); ++i)
            if (PointAt(i) == gone)
            {
                covane::ListRemoveAt(points, i);
                break;
            }
}

// Without a ramp the ribbon fades from opaque white to transparent white over its life.
Color ProceduralMeshBuilder::SampleColours(covane::Array* ramp, float age)
{
    const size_t k = RampLength(ramp);
    if (k == 0)
        return Color::Lerp(Color::get_white(), Color{1.0f, 1.0f, 1.0f, 0.0f}, age);
    const RampSample s = Sample(k, age);
    return Color::Lerp(*Element<Color>(ramp, s.lo), *Element<Color>(ramp, s.hi), s.t);
}

// Without a ramp the full width is 1 at every age.
float ProceduralMeshBuilder::SampleWidths(covane::Array* ramp, float age)
{
    const size_t k = RampLength(ramp);
    if (k == 0)
        return 1.0f;
    const RampSample s = Sample(k, age);
    return KemraEngine::Mathf::Lerp(*Element<float>(ramp, s.lo), *Element<float>(ramp, s.hi), s.t);
}

// Maps the first half of life onto 0 to uvMidpoint and the second half onto the rest up to 1. With
// a midpoint of 0.2, age 0.25 gives 0.1 and age 0.75 gives 0.6.
float ProceduralMeshBuilder::TextureU(float age)
{
    if (age < 0.5f)
        return 2.0f * age * uvMidpoint;
    return uvMidpoint + 2.0f * (age - 0.5f) * (1.0f - uvMidpoint);
}

void ProceduralMeshBuilder::Rebuild()
{
    const float now = KemraEngine::Time::get_time();
    auto* cameraTransform = static_cast<KemraEngine::Transform*>(renderCamera->get_transform());
    const Vector3 cameraPosition = cameraTransform->get_position();
    // A mesh object another part destroyed is made again before the rebuild.
    if (!meshObject || !meshObject->GetComponent<KemraEngine::MeshFilter>())
    {
        if (meshObject)
            KemraEngine::Object::DestroyNow(meshObject.Get());
        // Cleared so that AttachMeshObject creates a new object instead of reusing this one.
        meshObject = nullptr;
        AttachMeshObject();
    }
    const Quaternion inverseRotation =
        Quaternion::Inverse(static_cast<KemraEngine::Transform*>(meshObject->get_transform())->get_rotation());
    RemoveExpired(now);
    const int32_t n = PointCount();
    // One point has no segment, and below, a count of zero would wrap the index count while a
    // count of one would read past the list.
    if (n < 2)
        return;
    const size_t count = static_cast<size_t>(n);
    // Two vertices per point and six indices per segment: 3 points make 6 vertices and 12 indices.
    covane::Array* vertices = BufferOf(vertexBuffer, "KemraEngine.Vector3", 2 * count);
    covane::Array* tints = BufferOf(colourBuffer, "KemraEngine.Color", 2 * count);
    covane::Array* uv = BufferOf(uvBuffer, "KemraEngine.Vector2", 2 * count);
    covane::Array* triangles = BufferOf(triangleBuffer, "System.Int32", 6 * count - 6);
    const bool orthographic = renderCamera->get_orthographic();
    // An orthographic camera faces every point the same way.
    const Vector3 viewFacing = orthographic ? inverseRotation * -cameraTransform->get_forward() : Vector3();
    const Matrix4x4 own = static_cast<KemraEngine::Transform*>(get_transform())->get_localToWorldMatrix();
    // The list's items side by side, looked up once rather than per point:
    // nothing below adds or removes points.
    Point* const* at = static_cast<Point* const*>(covane::ListElementAddress(points, 0));
    for (size_t i = 0; i < count; ++i)
    {
        Point* point = at[i];
        const float age = (now - point->time) / lifeTime;
        // Both forms point from the newer point to the older one, so the first pair's sides are
        // not swapped against the rest.
        const Vector3 direction = i == 0 ? point->position - at[1]->position : at[i - 1]->position - point->position;
        const Vector3 facing =
            orthographic ? viewFacing : inverseRotation * (cameraPosition - own.MultiplyPoint(point->position));
        const Vector3 side = Vector3::Normalize(Vector3::Cross(direction, facing));
        // Half the width goes to each side of the point.
        const Vector3 offset = side * (SampleWidths(widths, age) * 0.5f);
        *Element<Vector3>(vertices, 2 * i) = point->position + offset;
        *Element<Vector3>(vertices, 2 * i + 1) = point->position - offset;
        const Color tint = SampleColours(colours, age);
        *Element<Color>(tints, 2 * i) = tint;
        *Element<Color>(tints, 2 * i + 1) = tint;
        // The texture runs along the ribbon by age in u and across it from 0 to 1 in v.
        const float u = TextureU(age);
        *Element<Vector2>(uv, 2 * i) = Vector2(u, 0.0f);
        *Element<Vector2>(uv, 2 * i + 1) = Vector2(u, 1.0f);
        // A segment joins a point to the one before it, so the first point adds vertices only.
        if (i == 0)
            continue;
        const int32_t v = static_cast<int32_t>(2 * i);
        // After a line break the segment has no triangles: six zero indices
        // (a reused buffer holds last frame's).
        const bool broken = at[i - 1]->lineBreak;
        // Two triangles share the edge between v - 1 and v. For i = 1, v is 2 and the indices are
        // 0, 1, 2 and 3, 2, 1.
        const int32_t strip[6] = {v - 2, v - 1, v, v + 1, v, v - 1};
        for (size_t k = 0; k < 6; ++k)
            *Element<int32_t>(triangles, 6 * i - 6 + k) = broken ? 0 : strip[k];
    }
    KemraEngine::Mesh* mesh = meshObject->GetComponent<KemraEngine::MeshFilter>()->get_mesh();
    // If the filter now holds another mesh, the one filled earlier is destroyed here, before its
    // reference is overwritten.
    if (builtMesh && builtMesh.Get() != mesh)
        KemraEngine::Object::DestroyNow(builtMesh.Get());
    builtMesh = mesh;
    // Cleared first, so old triangles cannot refer to vertices that a shorter ribbon no longer
    // has; the new triangles come last, once their vertices exist.
    mesh->ClearAll();
    mesh->set_vertices(vertices);
    mesh->set_colors(tints);
    mesh->set_uv(uv);
    mesh->set_triangles(triangles);
}

namespace
{
using namespace covane;

constexpr FieldDef kPointFields[] = {
    COVANE_FIELD(ProceduralMeshBuilder::Point, time, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder::Point, position, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder::Point, lineBreak, kFieldPublic),
};
KEMRA_GAME_CLASS(ProceduralMeshBuilderPointClass, WithFields(Game::DeclareGameClass("ProceduralMeshBuilder/Point",
    "System.Object", kTypePublic | kTypeSealed, sizeof(ProceduralMeshBuilder::Point)), kPointFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ProceduralMeshBuilder, meshParent, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, renderCamera, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, emitting, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, emitTime, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, material, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, lifeTime, kFieldPublic),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, colours, "KemraEngine.Color[]", kFieldPublic),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, widths, "System.Single[]", kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, uvMidpoint, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, rebuildPixelThreshold, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, maxRebuildInterval, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, minPointDistance, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, maxPointDistance, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, maxBendAngle, kFieldPublic),
    COVANE_FIELD(ProceduralMeshBuilder, autoDestruct, kFieldPublic),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, points, kPointListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, meshObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, lastAddedPosition, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, lastOldestScreenPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, lastNewestScreenPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, lastRebuildTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, wasEmitting, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ProceduralMeshBuilder, builtMesh, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, vertexBuffer, "KemraEngine.Vector3[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, colourBuffer, "KemraEngine.Color[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, uvBuffer, "KemraEngine.Vector2[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ProceduralMeshBuilder, triangleBuffer, "System.Int32[]", kFieldPrivate | kFieldNotSerialized),
};
// Construct is registered as the script constructor. Helpers such as Record and Rebuild are left
// out, being called only from the C++ code here.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ProceduralMeshBuilder::Construct, kMethodPublic),
    COVANE_METHOD(ProceduralMeshBuilder, Start, kMethodPrivate),
    COVANE_METHOD(ProceduralMeshBuilder, AttachMeshObject, kMethodPublic),
    COVANE_METHOD(ProceduralMeshBuilder, Update, kMethodPrivate),
    COVANE_METHOD(ProceduralMeshBuilder, OnDestroy, kMethodPrivate),
};
KEMRA_GAME_CLASS(ProceduralMeshBuilderClass, With(Game::DeclareGameClass("ProceduralMeshBuilder",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(ProceduralMeshBuilder)), kFields, kMethods))
}
