/*
 * Base of the kit's drawable components: it keeps colour, pivot, depth and material, belongs to a
 * panel, and builds the geometry that the panel collects. Setters mark the widget as changed, and
 * the next UpdateGeometry refills the buffers through OnFill and transforms them into panel space.
 * Membership depends on the material: CreatePanel joins a panel only when there is a live one, and
 * set_material leaves the old panel and joins again. Overridable methods are reached through the
 * Call wrappers, so that a subclass's version runs.
 */
#include "Game/UIKit/UIWidget.h"

#include <cmath>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Color;
using KemraEngine::Matrix4x4;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Starts out opaque white and centred. The changed flag is set so that the first UpdateGeometry
// fills the buffers.
void UIWidget::Construct()
{
    color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    pivot = Center;
    changed = true;
    visibleFlag = -1;
    geometry = UIGeometry::New();
}

void UIWidget::SetColor(Color value)
{
    // Setting an equal colour costs nothing; only a real change causes a refill. SetAlpha relies
    // on this too.
    if (!Color::op_Inequality(color, value))
        return;
    color = value;
    changed = true;
}

void UIWidget::SetAlpha(float value)
{
    SetColor(Color{color.r, color.g, color.b, value});
}

void UIWidget::SetPivot(int32_t value)
{
    if (pivot == value)
        return;
    pivot = value;
    changed = true;
}

void UIWidget::SetDepth(int32_t value)
{
    if (depth == value)
        return;
    // Depth does not alter the widget's own vertices, so `changed` stays as it is; the panel is
    // told about the material instead.
    depth = value;
    if (panel)
        panel->MarkMaterialAsChanged(CallGetMaterial(), true);
}

// Tries to join a panel on demand, but can still return null: the widget may be inactive, lack a
// material, or have no panel to be found.
UIPanel* UIWidget::GetPanel()
{
    if (panel == nullptr)
        CreatePanel(false);
    return panel.Get();
}

KemraEngine::Transform* UIWidget::GetCachedTransform()
{
    if (!cachedTransform)
        cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    return cachedTransform.Get();
}

// Taken from the material on first use and kept until set_material or OnEnable clears it. Without
// a texture the result is null and the next call looks again.
KemraEngine::Object* UIWidget::GetMainTexture()
{
    if (!mainTexture)
    {
        // Test and tool materials can be plain engine objects: they have no texture.
        static covane::Class* materialClass = covane::ClassFromFullName(KemraEngine::Material::kScriptTypeName);
        KemraEngine::Object* own = CallGetMaterial();
        if (Game::IsLive(own) && covane::ObjectIsInstanceOf(own, materialClass))
            mainTexture = static_cast<KemraEngine::Material*>(own)->get_mainTexture();
    }
    return mainTexture.Get();
}

// Orders by ascending depth: depths 1 and 3 give -1. Comparing instead of subtracting cannot
// overflow at extreme depths.
int32_t UIWidget::CompareFunc(UIWidget* a, UIWidget* b)
{
    if (a->depth > b->depth)
        return 1;
    return a->depth < b->depth ? -1 : 0;
}

void UIWidget::set_material(KemraEngine::Object* value)
{
    if (KemraEngine::Object::op_Equality(material.Get(), value))
        return;
    // The widget leaves its panel while `material` still holds the old value.
    if (material && panel)
        panel->RemoveWidget(this);
    // Has to be cleared before CreatePanel, which returns at once when a panel is set.
    panel = nullptr;
    material = value;
    mainTexture = nullptr;
    if (material)
        CreatePanel(false);
}

void UIWidget::MarkAsChanged()
{
    changed = true;
    // While editing, the panel learns of the widget at once.
    if (!KemraEngine::Application::get_isPlaying() && panel && get_enabled() && get_gameObject()->get_active() &&
        Game::IsLive(CallGetMaterial()))
    {
        panel->AddWidget(this);
        CheckLayer();
    }
}

// Treats the local scale as the size in pixels, rounds it to whole numbers and moves the position
// so that the edges fall on whole units.
void UIWidget::MakePixelPerfect()
{
    KemraEngine::Transform* transform = GetCachedTransform();
    const Vector3 scale = transform->get_localScale();
    const int32_t width = KemraEngine::Mathf::RoundToInt(scale.x);
    const int32_t height = KemraEngine::Mathf::RoundToInt(scale.y);
    Vector3 at = transform->get_localPosition();
    // An odd width centred on its pivot needs a half-unit position: at width 33, x 10.3 becomes
    // 10.5 and the edges lie at -6 and 27. With a left or right pivot the edge itself is the
    // position, so a whole number is right.
    if (width % 2 == 1 && (pivot == Top || pivot == Center || pivot == Bottom))
        at.x = std::floor(at.x) + 0.5f;
    else
        at.x = std::nearbyint(at.x);
    // The same for the height, where the pivots in the middle row are the centred ones; y 4.2
    // becomes 4.5.
    if (height % 2 == 1 && (pivot == Left || pivot == Center || pivot == Right))
        at.y = std::ceil(at.y) - 0.5f;
    else
        at.y = std::nearbyint(at.y);
    at.z = std::nearbyint(at.z);
    transform->set_localPosition(at);
    transform->set_localScale(Vector3(static_cast<float>(width), static_cast<float>(height), 1.0f));
}

Vector2 UIWidget::get_pivotOffset()
{
    // Offsets are fractions of the relative size and suit vertices running from (0, 0) at the top
    // left to (1, -1) at the bottom right. Center adds (-0.5, 0.5), which brings the middle (0.5,
    // -0.5) to the origin.
    switch (pivot)
    {
    case TopLeft: return Vector2(0.0f, 0.0f);
    case Top: return Vector2(-0.5f, 0.0f);
    case TopRight: return Vector2(-1.0f, 0.0f);
    case Left: return Vector2(0.0f, 0.5f);
    case Center: return Vector2(-0.5f, 0.5f);
    case Right: return Vector2(-1.0f, 0.5f);
    case BottomLeft: return Vector2(0.0f, 1.0f);
    case Bottom: return Vector2(-0.5f, 1.0f);
    case BottomRight: return Vector2(-1.0f, 1.0f);
    default: return Vector2(0.0f, 0.0f);
    }
}

// ---- The virtual slots through the runtime ----

namespace
{
// Finds UIWidget's own declaration of a slot; the name and parameter count must match an entry in
// the method table below.
const covane::Method* Slot(const char* name, int32_t paramCount)
{
    return Game::FindScriptMethod(UIWidget::kScriptTypeName, name, paramCount);
}
}

// Declares `declared`, the base slot, and `actual`, the method this object's class has in it. When
// they are equal nothing overrides the slot and the C++ method is called directly; otherwise the
// call goes through the runtime. The statics belong to the function the macro is used in, so each
// wrapper has its own look-up and cache.
#define WIDGET_SLOT(name, count)                                  \
    static const covane::Method* declared = Slot(name, count);    \
    static Game::VirtualCache cache;                               \
    const covane::Method* actual = Game::ResolveVirtual(this, declared, cache)

KemraEngine::Object* UIWidget::CallGetMaterial()
{
    WIDGET_SLOT("get_material", 0);
    if (actual == declared)
        return get_material();
    return static_cast<KemraEngine::Object*>(Game::CallVirtual(this, declared, nullptr));
}

void UIWidget::CallSetMaterial(KemraEngine::Object* value)
{
    WIDGET_SLOT("set_material", 1);
    if (actual == declared)
        return set_material(value);
    // An object argument goes into the array as the reference itself, not as its address.
    void* args[] = {value};
    Game::CallVirtual(this, declared, args);
}

void UIWidget::CallMarkAsChanged()
{
    WIDGET_SLOT("MarkAsChanged", 0);
    if (actual == declared)
        return MarkAsChanged();
    Game::CallVirtual(this, declared, nullptr);
}

void UIWidget::CallMakePixelPerfect()
{
    WIDGET_SLOT("MakePixelPerfect", 0);
    if (actual == declared)
        return MakePixelPerfect();
    Game::CallVirtual(this, declared, nullptr);
}

Vector2 UIWidget::CallPivotOffset()
{
    WIDGET_SLOT("get_pivotOffset", 0);
    if (actual == declared)
        return get_pivotOffset();
    // Results that are values rather than objects come back through CallVirtualValue.
    return Game::CallVirtualValue<Vector2>(this, declared, nullptr);
}

Vector2 UIWidget::CallRelativeSize()
{
    WIDGET_SLOT("get_relativeSize", 0);
    if (actual == declared)
        return get_relativeSize();
    return Game::CallVirtualValue<Vector2>(this, declared, nullptr);
}

bool UIWidget::CallKeepMaterial()
{
    WIDGET_SLOT("get_keepMaterial", 0);
    if (actual == declared)
        return get_keepMaterial();
    return Game::CallVirtualValue<bool>(this, declared, nullptr);
}

void UIWidget::CallOnStart()
{
    WIDGET_SLOT("OnStart", 0);
    if (actual == declared)
        return OnStart();
    Game::CallVirtual(this, declared, nullptr);
}

bool UIWidget::CallOnUpdate()
{
    WIDGET_SLOT("OnUpdate", 0);
    if (actual == declared)
        return OnUpdate();
    return Game::CallVirtualValue<bool>(this, declared, nullptr);
}

void UIWidget::CallOnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    WIDGET_SLOT("OnFill", 3);
    if (actual == declared)
        return OnFill(verts, uvs, cols);
    // The override receives the same three lists and fills them in place, as the direct call does.
    void* args[] = {verts, uvs, cols};
    Game::CallVirtual(this, declared, args);
}
#undef WIDGET_SLOT

// ---- Panel membership ----

void UIWidget::CreatePanel(bool force)
{
    // Joins a panel unless the widget already has one. `force` skips only the check for being
    // enabled and active; a live material is required in either case.
    if (panel != nullptr)
        return;
    if (!force && !(get_enabled() && get_gameObject()->get_active()))
        return;
    if (!Game::IsLive(CallGetMaterial()))
        return;
    panel = UIPanel::Find(GetCachedTransform());
    if (panel)
    {
        // The layer is brought in line with the panel's before the panel takes the widget.
        CheckLayer();
        panel->AddWidget(this);
        // The contents must be filled again for the new panel.
        changed = true;
    }
}

void UIWidget::CheckLayer()
{
    if (!panel)
        return;
    KemraEngine::GameObject* own = get_gameObject();
    const int32_t panelLayer = panel->get_gameObject()->get_layer();
    if (panelLayer == own->get_layer())
        return;
    // The warning comes first, then the widget's object is moved back to the panel's layer; the
    // panel's own layer is never changed here.
    KemraEngine::Debug::LogWarningWithContext(
        covane::StringNew("You can't place widgets on a layer different than the UIPanel that manages them.\n"
                          "If you want to move widgets to a different layer, parent them to a new panel instead."),
        this);
    own->set_layer(panelLayer);
}

void UIWidget::CheckParent()
{
    if (!panel)
        return;
    KemraEngine::Transform* panelTransform = panel->GetCachedTransform();
    // Climbs from the parent until it meets the panel, which means nothing has changed, or an
    // ancestor the panel does not watch, which means the widget was moved under another branch.
    for (KemraEngine::Transform* t = GetCachedTransform()->get_parent(); Game::IsLive(t); t = t->get_parent())
    {
        if (KemraEngine::Object::op_Equality(t, panelTransform))
            return;
        if (!panel->WatchesTransform(t))
        {
            // Clearing the material through the slot lets set_material take the widget off the old
            // panel. Widgets that keep their material skip this.
            if (!CallKeepMaterial())
                CallSetMaterial(nullptr);
            // CreatePanel does nothing while a panel is set, so the old one is let go first.
            panel = nullptr;
            CreatePanel(false);
            return;
        }
    }
}

// ---- Geometry ----

bool UIWidget::UpdateGeometry(Matrix4x4 worldToPanel, bool parentMoved)
{
    // Returns true only when the contents were refilled. False covers an unchanged widget, one
    // without a material, and one whose vertices were merely transformed again.
    if (!Game::IsLive(CallGetMaterial()))
        return false;
    // OnUpdate runs every time: it is where subclasses notice their own changes.
    if (CallOnUpdate() || changed)
    {
        // Cleared before the fill, so that a change flagged during OnFill survives until the next
        // call.
        changed = false;
        geometry->Clear();
        CallOnFill(geometry->verts, geometry->uvs, geometry->cols);
        if (geometry->get_hasVertices())
        {
            const Vector2 offset = CallPivotOffset();
            const Vector2 size = CallRelativeSize();
            // The pivot fractions are scaled by the relative size: BottomRight with a size of
            // (0.8, 1) shifts by (-0.8, 1). This has to come before the transform, because the
            // offset is in the widget's local space.
            geometry->ApplyOffset(Vector3(offset.x * size.x, offset.y * size.y, 0.0f));
            // The product applies right to left: from local to world space, then from world to
            // panel space.
            geometry->ApplyTransform(worldToPanel * GetCachedTransform()->get_localToWorldMatrix());
        }
        return true;
    }
    // Only the placement differs, so the existing vertices are transformed without calling OnFill
    // or applying the offset again.
    if (geometry->get_hasVertices() && parentMoved)
        geometry->ApplyTransform(worldToPanel * GetCachedTransform()->get_localToWorldMatrix());
    return false;
}

void UIWidget::WriteToBuffers(BufferList<Vector3>* v, BufferList<Vector2>* u, BufferList<Color>* c,
    BufferList<Vector3>* n, BufferList<KemraEngine::Vector4>* t)
{
    geometry->WriteToBuffers(v, u, c, n, t);
}

// ---- Messages ----

void UIWidget::OnEnable()
{
    changed = true;
    if (!CallKeepMaterial())
    {
        // The fields are cleared directly and not through set_material, so `panel` stays set for
        // the check that follows.
        material = nullptr;
        mainTexture = nullptr;
    }
    // The getter runs before `material` is read, so an override that sets the field when asked has
    // done so by then.
    if (panel && Game::IsLive(CallGetMaterial()))
        panel->MarkMaterialAsChanged(material.Get(), false);
}

void UIWidget::Start()
{
    // Runs first so that a subclass can provide its material, without which CreatePanel would give
    // up.
    CallOnStart();
    CreatePanel(true);
}

void UIWidget::Update()
{
    CheckLayer();
    // Keeps trying each frame, since a material or a panel may turn up after Start.
    if (panel == nullptr)
        CreatePanel(false);
    KemraEngine::Transform* transform = GetCachedTransform();
    const Vector3 scale = transform->get_localScale();
    // The z scale is held at 1; the transform is written only when it has drifted from that.
    if (scale.z != 1.0f)
        transform->set_localScale(Vector3(scale.x, scale.y, 1.0f));
}

// Giving up the material also takes the widget off its panel, through set_material. A widget that
// keeps its material stays registered while disabled.
void UIWidget::OnDisable()
{
    if (!CallKeepMaterial())
        CallSetMaterial(nullptr);
}

void UIWidget::OnDestroy()
{
    // Covers widgets still registered at this point, such as those that kept their material when
    // disabled.
    if (panel)
        panel->RemoveWidget(this);
    panel = nullptr;
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// Material, colour, pivot and depth are saved with the component. The rest is rebuilt at run time
// from the transform, the material and the panel.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIWidget, material, kFieldPublic),
    COVANE_FIELD(UIWidget, color, kFieldPublic),
    COVANE_FIELD(UIWidget, pivot, kFieldPublic),
    COVANE_FIELD(UIWidget, depth, kFieldPublic),
    COVANE_FIELD(UIWidget, cachedTransform, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UIWidget, mainTexture, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UIWidget, panel, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UIWidget, changed, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UIWidget, visibleFlag, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIWidget, geometry, kFieldFamily | kFieldNotSerialized),
};
// Property accessors are registered under their script names, such as get_color for GetColor. The
// names of the virtual slots are the ones the WIDGET_SLOT wrappers ask for, so a rename must be
// made in both places.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIWidget::Construct, kMethodPublic),
    // The virtual slots, in their order.
    COVANE_METHOD(UIWidget, get_material, kVirtual),
    COVANE_METHOD(UIWidget, set_material, kVirtual),
    COVANE_METHOD(UIWidget, MarkAsChanged, kVirtual),
    COVANE_METHOD(UIWidget, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UIWidget, get_pivotOffset, kVirtual),
    COVANE_METHOD(UIWidget, get_relativeSize, kVirtual),
    COVANE_METHOD(UIWidget, get_keepMaterial, kVirtual),
    COVANE_METHOD(UIWidget, OnStart, kVirtual),
    COVANE_METHOD(UIWidget, OnUpdate, kVirtual),
    COVANE_METHOD(UIWidget, OnFill, kVirtual),
    // Properties and operations.
    COVANE_METHOD_NAMED("get_color", &UIWidget::GetColor, kMethodPublic),
    COVANE_METHOD_NAMED("set_color", &UIWidget::SetColor, kMethodPublic),
    COVANE_METHOD_NAMED("get_alpha", &UIWidget::GetAlpha, kMethodPublic),
    COVANE_METHOD_NAMED("set_alpha", &UIWidget::SetAlpha, kMethodPublic),
    COVANE_METHOD_NAMED("get_pivot", &UIWidget::GetPivot, kMethodPublic),
    COVANE_METHOD_NAMED("set_pivot", &UIWidget::SetPivot, kMethodPublic),
    COVANE_METHOD_NAMED("get_depth", &UIWidget::GetDepth, kMethodPublic),
    COVANE_METHOD_NAMED("set_depth", &UIWidget::SetDepth, kMethodPublic),
    COVANE_METHOD_NAMED("get_panel", &UIWidget::GetPanel, kMethodPublic),
    COVANE_METHOD_NAMED("set_panel", &UIWidget::SetPanel, kMethodPublic),
    COVANE_METHOD_NAMED("get_visibleFlag", &UIWidget::GetVisibleFlag, kMethodPublic),
    COVANE_METHOD_NAMED("set_visibleFlag", &UIWidget::SetVisibleFlag, kMethodPublic),
    COVANE_METHOD_NAMED("get_cachedTransform", &UIWidget::GetCachedTransform, kMethodPublic),
    COVANE_METHOD_NAMED("get_mainTexture", &UIWidget::GetMainTexture, kMethodPublic),
    COVANE_METHOD(UIWidget, CompareFunc, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIWidget, CreatePanel, kMethodPublic),
    COVANE_METHOD(UIWidget, CheckLayer, kMethodPublic),
    COVANE_METHOD(UIWidget, CheckParent, kMethodPublic),
    COVANE_METHOD(UIWidget, UpdateGeometry, kMethodPublic),
    COVANE_METHOD(UIWidget, WriteToBuffers, kMethodPublic),
    // Messages.
    COVANE_METHOD(UIWidget, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIWidget, Start, kMethodPrivate),
    COVANE_METHOD(UIWidget, Update, kMethodPrivate),
    COVANE_METHOD(UIWidget, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIWidget, OnDestroy, kMethodPrivate),
};
// Declared abstract: the runtime creates instances of subclasses only.
KEMRA_GAME_CLASS(UIWidgetClass, With(Game::DeclareGameClass("UIWidget", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(UIWidget)), kFields, kMethods))
}
