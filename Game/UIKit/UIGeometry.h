#pragma once

#include "Game/UIKit/BufferList.h"

// The geometry of one widget: its local quads as OnFill writes them, and
// their copy in its panel's space. Every list is cleared, never released,
// so a widget that rebuilds every frame stops allocating.
struct UIGeometry : covane::Object
{
    static constexpr const char* kScriptTypeName = "UIGeometry";

    BufferList<KemraEngine::Vector3>* verts;
    BufferList<KemraEngine::Vector2>* uvs;
    BufferList<KemraEngine::Color>* cols;
    BufferList<KemraEngine::Vector3>* panelVerts;
    KemraEngine::Vector3 panelNormal;
    KemraEngine::Vector4 panelTangent;

    static UIGeometry* New();
    void Construct();

    bool get_hasVertices() { return verts->size > 0; }
    bool get_hasTransformed()
    {
        return panelVerts != nullptr && panelVerts->size > 0 && panelVerts->size == verts->size;
    }
    void Clear();
    void ApplyOffset(KemraEngine::Vector3 offset);
    // The local vertices through `widgetToPanel` (no projective division),
    // and the widget's normal (0, 0, -1) and tangent (1, 0, 0) through its
    // rotation and scale, normalised.
    void ApplyTransform(KemraEngine::Matrix4x4 widgetToPanel);
    // Appends the panel-space vertices, their uvs and colours, and (when `n`
    // is given) the normal and tangent once per vertex.
    void WriteToBuffers(BufferList<KemraEngine::Vector3>* v, BufferList<KemraEngine::Vector2>* u,
        BufferList<KemraEngine::Color>* c, BufferList<KemraEngine::Vector3>* n, BufferList<KemraEngine::Vector4>* t);
};

namespace Game
{
// One quad of a widget's unit box from (x0, y0) to (x1, y1) with texture
// coordinates (u0, v0) to (u1, v1), in the kit's vertex order: (x1, y0),
// (x1, y1), (x0, y1), (x0, y0); the colour four times.
inline void AddQuad(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
    BufferList<KemraEngine::Color>* cols, KemraEngine::Vector2 from, KemraEngine::Vector2 to, KemraEngine::Vector2 uvFrom,
    KemraEngine::Vector2 uvTo, KemraEngine::Color color)
{
    verts->Add(KemraEngine::Vector3(to.x, from.y, 0.0f));
    verts->Add(KemraEngine::Vector3(to.x, to.y, 0.0f));
    verts->Add(KemraEngine::Vector3(from.x, to.y, 0.0f));
    verts->Add(KemraEngine::Vector3(from.x, from.y, 0.0f));
    uvs->Add(KemraEngine::Vector2(uvTo.x, uvFrom.y));
    uvs->Add(KemraEngine::Vector2(uvTo.x, uvTo.y));
    uvs->Add(KemraEngine::Vector2(uvFrom.x, uvTo.y));
    uvs->Add(KemraEngine::Vector2(uvFrom.x, uvFrom.y));
    for (int i = 0; i < 4; ++i)
        cols->Add(color);
}
}
