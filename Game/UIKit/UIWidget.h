#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIGeometry.h"
#include "Game/UIKit/UIPanel.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// The base of every drawn widget: its material, colour, pivot and draw
// order, the panel that draws it, and its geometry. A widget describes
// itself in a unit box of its own transform (x from 0 to the right, y from 0
// down), whose local scale is its size in pixels. Changes are marked, not
// applied: the panel's next update asks the widget to rebuild.
//
// The virtual slots (material, MarkAsChanged, MakePixelPerfect, pivotOffset,
// relativeSize, keepMaterial, OnStart, OnUpdate, OnFill) are rows flagged
// virtual: kit code calls them through the Call* members, which reach a
// subclass's row of the same name through the runtime.
struct UIWidget : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIWidget";

    enum Pivot : int32_t
    {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Center = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
    };

    // The material, held as the engine-object base: a widget only compares
    // and forwards it; the draw call that renders it takes it as a Material.
    KemraEngine::Ref<KemraEngine::Object> material;
    KemraEngine::Color color;
    int32_t pivot;
    int32_t depth;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Ref<KemraEngine::Object> mainTexture;
    KemraEngine::Ref<UIPanel> panel;
    // Set by a change, cleared by the rebuild that follows.
    bool changed;
    // Owned by the panel: 1 visible, 0 culled, -1 not decided.
    int32_t visibleFlag;
    UIGeometry* geometry;

    void Construct();

    // Properties.
    KemraEngine::Color GetColor() { return color; }
    void SetColor(KemraEngine::Color value);
    float GetAlpha() { return color.a; }
    void SetAlpha(float value);
    // As int: the script side passes the pivot as its integer.
    int32_t GetPivot() { return pivot; }
    void SetPivot(int32_t value);
    int32_t GetDepth() { return depth; }
    void SetDepth(int32_t value);
    // The nearest panel; CreatePanel runs first when there is none.
    UIPanel* GetPanel();
    void SetPanel(UIPanel* value) { panel = value; }
    int32_t GetVisibleFlag() { return visibleFlag; }
    void SetVisibleFlag(int32_t value) { visibleFlag = value; }
    KemraEngine::Transform* GetCachedTransform();
    // The material's main texture, fetched on first use.
    KemraEngine::Object* GetMainTexture();
    static int32_t CompareFunc(UIWidget* a, UIWidget* b);

    // The base rows of the virtual slots.
    KemraEngine::Object* get_material() { return material.Get(); }
    void set_material(KemraEngine::Object* value);
    void MarkAsChanged();
    void MakePixelPerfect();
    KemraEngine::Vector2 get_pivotOffset();
    KemraEngine::Vector2 get_relativeSize() { return KemraEngine::Vector2(1.0f, 1.0f); }
    bool get_keepMaterial() { return true; }
    void OnStart() {}
    bool OnUpdate() { return false; }
    void OnFill(BufferList<KemraEngine::Vector3>*, BufferList<KemraEngine::Vector2>*, BufferList<KemraEngine::Color>*) {}

    // The slots through the runtime: the subclass's override runs.
    KemraEngine::Object* CallGetMaterial();
    void CallSetMaterial(KemraEngine::Object* value);
    void CallMarkAsChanged();
    void CallMakePixelPerfect();
    KemraEngine::Vector2 CallPivotOffset();
    KemraEngine::Vector2 CallRelativeSize();
    bool CallKeepMaterial();
    void CallOnStart();
    bool CallOnUpdate();
    void CallOnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);

    void CreatePanel(bool force);
    void CheckLayer();
    void CheckParent();
    // Rebuilds the geometry when OnUpdate or `changed` says so (true, even
    // for an empty fill); otherwise re-transforms the cached local vertices
    // when parentMoved. `worldToPanel` maps world space into the panel's.
    bool UpdateGeometry(KemraEngine::Matrix4x4 worldToPanel, bool parentMoved);
    void WriteToBuffers(BufferList<KemraEngine::Vector3>* v, BufferList<KemraEngine::Vector2>* u,
        BufferList<KemraEngine::Color>* c, BufferList<KemraEngine::Vector3>* n, BufferList<KemraEngine::Vector4>* t);

    // Messages.
    void OnEnable();
    void Start();
    void Update();
    void OnDisable();
    void OnDestroy();
};

namespace Game
{
// Whether two colours are equal component by component.
inline bool SameColor(KemraEngine::Color a, KemraEngine::Color b)
{
    return KemraEngine::Color::op_Equality(a, b);
}
inline KemraEngine::Color MakeColor(float r, float g, float b, float a)
{
    return KemraEngine::Color{r, g, b, a};
}
}
