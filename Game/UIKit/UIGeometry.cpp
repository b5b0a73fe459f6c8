/*
 * Holds a widget's vertices twice, in its own space and in its panel's, and appends the second set
 * to the panel's buffers. The order is to fill verts, uvs and cols, then call ApplyTransform, then
 * WriteToBuffers, which reads positions from panelVerts only. The lists run in parallel: index i
 * in each of them describes the same vertex. Clear empties both spaces, so nothing is written
 * until the next fill and transform.
 */
#include "Game/UIKit/UIGeometry.h"

using KemraEngine::Vector3;
using KemraEngine::Vector4;

UIGeometry* UIGeometry::New()
{
    // Looked up on the first call and kept for later ones.
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* geometry = static_cast<UIGeometry*>(covane::NewObject(klass));
    if (geometry == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A widget's geometry could not be made");
    // NewObject is followed by an explicit Construct, without which the four list pointers would
    // not be set for Clear and the other methods.
    geometry->Construct();
    return geometry;
}

void UIGeometry::Construct()
{
    verts = BufferList<Vector3>::New();
    uvs = BufferList<KemraEngine::Vector2>::New();
    cols = BufferList<KemraEngine::Color>::New();
    panelVerts = BufferList<Vector3>::New();
}

void UIGeometry::Clear()
{
    verts->Clear();
    uvs->Clear();
    cols->Clear();
    panelVerts->Clear();
}

// Moves the local vertices only. panelVerts keeps the old positions until ApplyTransform runs
// again, and get_hasTransformed does not reveal this because it compares sizes alone.
void UIGeometry::ApplyOffset(Vector3 offset)
{
    // An empty list may have no buffer yet, so Data is not asked for then.
    Vector3* data = verts->size > 0 ? verts->Data() : nullptr;
    for (int32_t i = 0; i < verts->size; ++i)
        data[i] = data[i] + offset;
}

void UIGeometry::ApplyTransform(KemraEngine::Matrix4x4 widgetToPanel)
{
    // Emptied before the early return, so a widget without vertices leaves no old panel copy
    // behind; its normal and tangent keep their last values.
    panelVerts->Clear();
    const int32_t count = verts->size;
    if (count == 0)
        return;
    // Grown the way Add grows it, then written in place: this runs for
    // every moved widget every frame.
    while (panelVerts->buffer == nullptr || panelVerts->Capacity() < count)
        Game::BufferListGrow(panelVerts, BufferList<Vector3>::ElementClass());
    const Vector3* local = verts->Data();
    Vector3* out = panelVerts->Data();
    for (int32_t i = 0; i < count; ++i)
        out[i] = widgetToPanel.MultiplyPoint3x4(local[i]);
    // The direct writes bypass Add, so the size has to be set by hand; until then the list counts
    // as empty.
    panelVerts->size = count;
    // Normalising removes the scale: under a uniform scale of 2 the vector (0, 0, -1) becomes (0,
    // 0, -2) and then (0, 0, -1) again.
    panelNormal = Vector3::Normalize(widgetToPanel.MultiplyVector(Vector3(0.0f, 0.0f, -1.0f)));
    const Vector3 tangent = Vector3::Normalize(widgetToPanel.MultiplyVector(Vector3(1.0f, 0.0f, 0.0f)));
    panelTangent = Vector4(tangent.x, tangent.y, tangent.z, -1.0f);
}

// The panelVerts size sets the count for every list, so uvs and cols need at least as many
// entries. With two quads, 8 entries are added to each buffer. A caller that passes `n` must pass
// `t` as well.
void UIGeometry::WriteToBuffers(BufferList<Vector3>* v, BufferList<KemraEngine::Vector2>* u,
    BufferList<KemraEngine::Color>* c, BufferList<Vector3>* n, BufferList<Vector4>* t)
{
    const int32_t count = panelVerts->size;
    if (count <= 0)
        return;
    // Whole runs at once: a panel's fill copies every widget every time.
    v->AddRange(panelVerts->Data(), count);
    u->AddRange(uvs->Data(), count);
    c->AddRange(cols->Data(), count);
    if (n == nullptr)
        return;
    // The room is reserved first because the loop writes by index and does not grow the lists.
    n->Reserve(n->size + count);
    t->Reserve(t->size + count);
    for (int32_t i = 0; i < count; ++i)
    {
        n->Data()[n->size++] = panelNormal;
        t->Data()[t->size++] = panelTangent;
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIGeometry, verts, kFieldPublic),
    COVANE_FIELD(UIGeometry, uvs, kFieldPublic),
    COVANE_FIELD(UIGeometry, cols, kFieldPublic),
    COVANE_FIELD(UIGeometry, panelVerts, kFieldPublic),
    COVANE_FIELD(UIGeometry, panelNormal, kFieldPublic),
    COVANE_FIELD(UIGeometry, panelTangent, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIGeometry::Construct, kMethodPublic),
    COVANE_METHOD(UIGeometry, get_hasVertices, kMethodPublic),
    COVANE_METHOD(UIGeometry, get_hasTransformed, kMethodPublic),
    COVANE_METHOD(UIGeometry, Clear, kMethodPublic),
    COVANE_METHOD(UIGeometry, ApplyOffset, kMethodPublic),
    COVANE_METHOD(UIGeometry, ApplyTransform, kMethodPublic),
    COVANE_METHOD(UIGeometry, WriteToBuffers, kMethodPublic),
};
KEMRA_GAME_CLASS(UIGeometryClass, With(Game::DeclareGameClass("UIGeometry", "System.Object", kTypePublic,
    sizeof(UIGeometry)), kFields, kMethods))
}
