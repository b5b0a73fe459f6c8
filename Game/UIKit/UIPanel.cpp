/*
 * Gathers the widgets below one object and draws them with one draw call per material, rebuilding
 * just the materials that changed. Transforms between the panel and its widgets are watched
 * through nodes in a dictionary, whose change flags drive visibility and geometry updates. Those
 * steps queue materials, and LateUpdate then refills each queued one and copies the panel's pose
 * and clipping to the draw calls. The order matters: matrix, transforms, widgets, sorting,
 * filling, draw calls. Disabling either parks the draw calls or destroys them, and enabling undoes
 * whichever was done.
 */
#include "Game/UIKit/UIPanel.h"

#include <algorithm>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/UIKit/SpringPosition.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Time.h"

using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// Draw calls hide 10000 units below their panel while its object is inactive.
constexpr float kParkedOffset = 10000.0f;
// The pause of culling after a clip-range change, and after the first one.
constexpr float kCullPause = 0.15f;
constexpr float kFirstCullPause = 0.001f;
// Shown at all: enabled, on an active object, not transparent.
void ClearList(covane::ListObject* list)
{
    // Removing from the end means no remaining element has to move.
    while (list->_size > 0)
        covane::ListRemoveAt(list, list->_size - 1);
}
void ClearDictionary(covane::DictionaryObject* dictionary)
{
    while (dictionary->_count > 0)
        covane::DictionaryRemoveAt(dictionary, dictionary->_count - 1);
}
bool IsShown(UIWidget* widget)
{
    return widget->get_enabled() && widget->get_gameObject()->get_active() && widget->color.a >= 0.001f;
}
}

UINode* UINode::New(Transform* transform)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* node = static_cast<UINode*>(covane::NewObject(klass));
    if (node == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A panel node could not be made");
    // In both flags -1 means undecided. GetChangeFlag looks to the parents for an answer only
    // while the change flag is undecided.
    node->visibleFlag = -1;
    node->changeFlag = -1;
    node->trans = transform;
    // The present pose is the baseline, so the first HasChanged does not report a move that
    // happened before the node existed.
    node->lastPosition = transform->get_localPosition();
    node->lastRotation = transform->get_localRotation();
    node->lastScale = transform->get_localScale();
    node->gameObject = transform->get_gameObject();
    return node;
}

// Compares the node with its last recorded state and records the new one when it differs. A change
// is therefore reported once, and a second call in the same frame would answer false. Only the
// local pose is compared; a moved parent shows up on the parent's own node and reaches this one
// through GetChangeFlag.
bool UINode::HasChanged()
{
    bool active = gameObject->get_active();
    // A disabled or transparent widget counts as inactive, so hiding or showing it is a change
    // even though its object stays active.
    if (active && widget)
        active = widget->get_enabled() && widget->color.a > 0.001f;
    if (active == lastActive)
    {
        // Moves made while inactive are not looked at. They are not lost, because becoming active
        // again is itself a change and records the pose then.
        if (!active)
            return false;
        if (!KemraEngine::Vector3::op_Inequality(trans->get_localPosition(), lastPosition) &&
            !KemraEngine::Quaternion::op_Inequality(trans->get_localRotation(), lastRotation) &&
            !KemraEngine::Vector3::op_Inequality(trans->get_localScale(), lastScale))
            return false;
    }
    lastActive = active;
    lastPosition = trans->get_localPosition();
    lastRotation = trans->get_localRotation();
    lastScale = trans->get_localScale();
    return true;
}

void UIPanel::Construct()
{
    debugInfo = 1;
    clipSoftness = KemraEngine::Vector2(40.0f, 40.0f);
    children = static_cast<TransformNodeMap*>(
        covane::NewObject(covane::ClassFromFullName(TransformNodeMap::kScriptTypeName)));
    widgets = static_cast<WidgetList*>(covane::ListNew(covane::ClassFromFullName(WidgetList::kScriptTypeName)));
    changedMaterials =
        static_cast<EngineObjectList*>(covane::ListNew(covane::ClassFromFullName(EngineObjectList::kScriptTypeName)));
    drawCalls = static_cast<DrawCallList*>(covane::ListNew(covane::ClassFromFullName(DrawCallList::kScriptTypeName)));
    removed = static_cast<TransformList*>(covane::ListNew(covane::ClassFromFullName(TransformList::kScriptTypeName)));
    // These buffers are shared by all the panel's materials: Fill loads them for one material and
    // empties them for the next.
    verts = BufferList<Vector3>::New();
    norms = BufferList<Vector3>::New();
    tans = BufferList<Vector4>::New();
    uvs = BufferList<Vector2>::New();
    cols = BufferList<KemraEngine::Color>::New();
    // No object has layer -1, so if LateUpdate runs before Start it sees a new layer and finds the
    // camera.
    layer = -1;
    worldToLocal = KemraEngine::Matrix4x4::get_identity();
}

// The index is a position in the dictionary's value array, not a key. It must be below the count,
// and removing an entry may make it stale.
UINode* UIPanel::NodeAt(int32_t index)
{
    return static_cast<UINode*>(covane::ArrayGetObject(children->_values, static_cast<size_t>(index)));
}

// Drops draw calls whose objects are gone, then returns the panel's own list, not a copy. Going
// backwards keeps the indices still to be visited valid after a removal.
DrawCallList* UIPanel::GetDrawCalls()
{
    for (int32_t i = drawCalls->_size - 1; i >= 0; --i)
    {
        if (!Game::IsLive(DrawCallAt(i)))
            covane::ListRemoveAt(drawCalls, i);
    }
    return drawCalls;
}

UIDrawCall* UIPanel::DrawCallAt(int32_t index)
{
    return *static_cast<UIDrawCall**>(covane::ListElementAddress(drawCalls, index));
}

// The draw calls get the new mode at once, while the widgets are tested against it in the next
// UpdateTransforms, which checkVisibility forces.
void UIPanel::SetClipping(int32_t value)
{
    if (clipping == value)
        return;
    checkVisibility = true;
    clipping = value;
    UpdateDrawcalls();
}

void UIPanel::SetClipRange(Vector4 value)
{
    if (!Vector4::op_Inequality(clipRange, value))
        return;
    // cullTime is the moment at which culling resumes. A change at 10 seconds pauses it until
    // 10.15, and further changes keep pushing that on, so a panel that scrolls steadily skips the
    // clip test. The very first change stores 0.001 as the moment itself, which has passed as soon
    // as the clock reads more.
    cullTime = cullTime == 0.0f ? kFirstCullPause : KemraEngine::Time::get_realtimeSinceStartup() + kCullPause;
    checkVisibility = true;
    clipRange = value;
    UpdateDrawcalls();
}

void UIPanel::SetClipSoftness(Vector2 value)
{
    if (!Vector2::op_Inequality(clipSoftness, value))
        return;
    // No visibility check is requested, because IsVisible tests against the clip rectangle alone
    // and the softness does not enter into it.
    clipSoftness = value;
    UpdateDrawcalls();
}

void UIPanel::SetDebugInfo(int32_t value)
{
    if (debugInfo == value)
        return;
    debugInfo = value;
    DrawCallList* list = GetDrawCalls();
    const auto flags = static_cast<KemraEngine::HideFlags>(value == 2 ? 60 : 61);
    for (int32_t i = 0; i < list->_size; ++i)
    {
        KemraEngine::GameObject* object = DrawCallAt(i)->get_gameObject();
        object->set_active(false);
        object->set_hideFlags(flags);
        object->set_active(true);
    }
}

// Looked up on first use and kept, since most of the panel's methods need it.
Transform* UIPanel::GetCachedTransform()
{
    if (!cachedTransform)
        cachedTransform = static_cast<Transform*>(get_transform());
    return cachedTransform.Get();
}

UIWidget* UIPanel::WidgetAt(int32_t index)
{
    return *static_cast<UIWidget**>(covane::ListElementAddress(widgets, index));
}

// A material is queued once however many widgets ask for it, so LateUpdate fills it once per
// frame. The flag is set even when the material was already waiting.
void UIPanel::QueueMaterial(KemraEngine::Object* material)
{
    if (covane::ListIndexOf(changedMaterials, &material) < 0)
        covane::ListAdd(changedMaterials, &material);
    changedLastFrame = true;
}

void UIPanel::AddWidget(UIWidget* widget)
{
    if (!Game::IsLive(widget))
        return;
    // Null comes back when the widget sits on the panel's own object, as the panel's transform
    // never gets a node. That is why the message asks for an object above the widget.
    UINode* node = AddTransform(widget->GetCachedTransform());
    if (node == nullptr)
    {
        const std::string path = covane::StringToUTF8(UiTools::GetHierarchy(widget->get_gameObject()));
        KemraEngine::Debug::LogErrorWithContext(
            covane::StringNew(("Unable to find an appropriate UIRoot for " + path +
                                  "\nPlease make sure that there is at least one game object above this widget!")
                                  .c_str()),
            widget->get_gameObject());
        return;
    }
    // Set even for a widget that is already listed. Start and OnEnable rely on this: they add the
    // listed widgets again to rebuild the nodes that OnDisable cleared, without listing them
    // twice.
    node->widget = widget;
    if (covane::ListIndexOf(widgets, &widget) >= 0)
        return;
    covane::ListAdd(widgets, &widget);
    QueueMaterial(widget->CallGetMaterial());
    depthChanged = true;
    // Makes the next UpdateTransforms walk the nodes even when the panel's widgets are declared
    // static.
    widgetsAdded = true;
}

void UIPanel::RemoveWidget(UIWidget* widget)
{
    if (!Game::IsLive(widget))
        return;
    Transform* transform = widget->GetCachedTransform();
    if (UINode* node = GetNode(transform))
    {
        // A widget that was not visible has put nothing into the draw call, so its material need
        // not be refilled.
        if (node->visibleFlag == 1 || widget->visibleFlag == 1)
            QueueMaterial(widget->CallGetMaterial());
        RemoveTransform(transform);
    }
    // Done even when no node was found, since the list outlives the nodes after OnDisable.
    const int32_t index = covane::ListIndexOf(widgets, &widget);
    if (index >= 0)
        covane::ListRemoveAt(widgets, index);
}

void UIPanel::MarkMaterialAsChanged(KemraEngine::Object* material, bool sort)
{
    if (!Game::IsLive(material))
        return;
    // Sorting is requested separately because a change of colour or shape leaves the order of the
    // widgets as it was.
    if (sort)
        depthChanged = true;
    QueueMaterial(material);
}

UINode* UIPanel::GetNode(Transform* transform)
{
    if (!Game::IsLive(transform))
        return nullptr;
    const int32_t index = covane::DictionaryFind(children, &transform);
    if (index < 0)
        return nullptr;
    return static_cast<UINode*>(covane::ArrayGetObject(children->_values, static_cast<size_t>(index)));
}

// The panel's own transform counts as watched although it has no node in the dictionary.
bool UIPanel::WatchesTransform(Transform* transform)
{
    return KemraEngine::Object::op_Equality(transform, GetCachedTransform()) ||
           covane::DictionaryFind(children, &transform) >= 0;
}

// Returns the node of the given transform, making nodes for it and for its parents up to the
// panel, which is left out. With A below the panel and B below A, adding B makes nodes for B and
// A. Adding C below A later makes one for C alone.
UINode* UIPanel::AddTransform(Transform* transform)
{
    Transform* own = GetCachedTransform();
    if (!Game::IsLive(transform) || KemraEngine::Object::op_Equality(transform, own))
        return nullptr;
    UINode* result = nullptr;
    for (Transform* t = transform; Game::IsLive(t) && !KemraEngine::Object::op_Equality(t, own); t = t->get_parent())
    {
        if (UINode* existing = GetNode(t))
        {
            if (result == nullptr)
                result = existing;
            // The parents of a watched transform were given nodes when it was added, so the climb
            // can end here.
            break;
        }
        UINode* node = UINode::New(t);
        covane::DictionaryAdd(children, &t, &node);
        // Kept from the first turn only: callers want the node of the transform they passed, not
        // that of its topmost parent.
        if (result == nullptr)
            result = node;
    }
    return result;
}

// Looking at direct children is enough, because AddTransform leaves no gap between a watched
// transform and the panel.
bool UIPanel::HasWatchedChild(Transform* transform)
{
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = transform->GetChild(i);
        if (covane::DictionaryFind(children, &child) >= 0)
            return true;
    }
    return false;
}

// Undoes AddTransform: removes the node and then each parent's node that no longer serves
// anything. With A below the panel and B below A, removing B also removes A, unless A has another
// watched child or a widget of its own.
void UIPanel::RemoveTransform(Transform* transform)
{
    Transform* own = GetCachedTransform();
    bool first = true;
    for (Transform* t = transform; Game::IsLive(t); first = false)
    {
        const int32_t index = covane::DictionaryFind(children, &t);
        if (index < 0)
            return;
        auto* node = static_cast<UINode*>(covane::ArrayGetObject(children->_values, static_cast<size_t>(index)));
        // A node stays while it leads to another watched transform, and a
        // parent's node stays while it carries a widget of its own: removing
        // either would stop the panel from seeing what lies below or on it.
        if (HasWatchedChild(t) || (!first && node->widget))
        {
            // The starting node must stay for what lies below it, but it gives up its widget so
            // that later passes skip it.
            if (first)
                node->widget = nullptr;
            return;
        }
        covane::DictionaryRemoveAt(children, index);
        Transform* parent = t->get_parent();
        if (!Game::IsLive(parent) || KemraEngine::Object::op_Equality(parent, own))
            return;
        t = parent;
    }
}

// Returns the nearest panel, beginning with the transform's own object. When there is none and
// creation is asked for, the new panel goes on the topmost parent, so that it covers the whole
// hierarchy.
UIPanel* UIPanel::FindOrCreate(Transform* transform, bool create)
{
    Transform* t = transform;
    Transform* last = transform;
    while (Game::IsLive(t))
    {
        UIPanel* found = t->GetComponent<UIPanel>();
        if (Game::IsLive(found))
            return found;
        last = t;
        t = t->get_parent();
    }
    // A transform without a parent gets no panel, since a panel on its own object could not hold
    // it: AddTransform refuses the panel's transform.
    if (create && Game::IsLive(last) && !KemraEngine::Object::op_Equality(last, transform))
    {
        UIPanel* added = last->get_gameObject()->AddComponent<UIPanel>();
        // The widgets below must share the panel's layer, because the camera is chosen by layer.
        SetChildLayer(last, last->get_gameObject()->get_layer());
        return added;
    }
    return nullptr;
}

void UIPanel::SetChildLayer(Transform* transform, int32_t layer)
{
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = transform->GetChild(i);
        // A child with a panel of its own is left alone together with everything below it.
        if (Game::IsLive(child->GetComponent<UIPanel>()))
            continue;
        child->get_gameObject()->set_layer(layer);
        SetChildLayer(child, layer);
    }
}

void UIPanel::MoveWidgetsTo(UIPanel* other)
{
    if (KemraEngine::Object::op_Equality(other, this))
        return;
    // The list shrinks by one in each turn through RemoveWidget, which is why the first element is
    // read each time and no index advances.
    while (widgets->_size > 0)
    {
        UIWidget* first = WidgetAt(0);
        // RemoveWidget returns early for a destroyed widget and would leave it in the list, so
        // without this branch the loop would not end.
        if (!Game::IsLive(first))
        {
            covane::ListRemoveAt(widgets, 0);
            continue;
        }
        other->AddWidget(first);
        RemoveWidget(first);
    }
}

// Finds the draw call by its material, so the panel has at most one for each. Without `create`, a
// material that has none gives null.
UIDrawCall* UIPanel::GetDrawCall(KemraEngine::Object* material, bool create)
{
    DrawCallList* list = GetDrawCalls();
    for (int32_t i = 0; i < list->_size; ++i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        if (KemraEngine::Object::op_Equality(drawCall->material.Get(), material))
            return drawCall;
    }
    if (!create)
        return nullptr;
    const std::string name = "_UIDrawCall [" + covane::StringToUTF8(material->get_name()) + "]";
    KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew(name.c_str()));
    // The object has no parent and survives scene loads, so the panel has to destroy it itself.
    KemraEngine::Object::DontDestroyOnLoad(object);
    object->set_layer(get_gameObject()->get_layer());
    UIDrawCall* drawCall = object->AddComponent<UIDrawCall>();
    drawCall->SetMaterial(KemraEngine::ScriptCast<KemraEngine::Material>(material));
    covane::ListAdd(drawCalls, &drawCall);
    return drawCall;
}

// Brings the world-space corners into the panel's space and tests the box around them against the
// clip rectangle. A rotated widget can pass although just its box overlaps, which costs some
// drawing but hides nothing that should show.
bool UIPanel::IsVisibleCorners(Vector3 a, Vector3 b, Vector3 c, Vector3 d)
{
    // Brings the matrix and clip rectangle up to date for callers that come from outside
    // LateUpdate.
    UpdateTransformMatrix();
    const Vector3 corners[4] = {worldToLocal.MultiplyPoint3x4(a), worldToLocal.MultiplyPoint3x4(b),
        worldToLocal.MultiplyPoint3x4(c), worldToLocal.MultiplyPoint3x4(d)};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector3& corner : corners)
    {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // Touching edges count as visible: with a clip range of x from -100 to 100, a box from 100 to
    // 150 passes and one from 101 to 150 does not.
    return !(maxX < clipMin.x || maxY < clipMin.y || minX > clipMax.x || minY > clipMax.y);
}

bool UIPanel::IsVisible(UIWidget* widget)
{
    if (!IsShown(widget))
        return false;
    if (clipping == UIDrawCall::None)
        return true;
    const Vector2 size = widget->CallRelativeSize();
    const Vector2 offset = widget->CallPivotOffset();
    // b is the upper left corner and a the lower right one. A size of (2, 1) with an offset of
    // (-0.5, 0.5) gives b = (-1, 0.5) and a = (1, -0.5).
    const Vector2 b(offset.x * size.x, offset.y * size.y);
    const Vector2 a(b.x + size.x, b.y - size.y);
    Transform* t = widget->GetCachedTransform();
    return IsVisibleCorners(t->TransformPoint(Vector3(a.x, a.y, 0.0f)), t->TransformPoint(Vector3(a.x, b.y, 0.0f)),
        t->TransformPoint(Vector3(b.x, a.y, 0.0f)), t->TransformPoint(Vector3(b.x, b.y, 0.0f)));
}

// The first watched ancestor with a decided flag gives the answer; every
// undecided watched ancestor on the way takes it, so a moved parent marks
// all that lies below it.
int32_t UIPanel::GetChangeFlag(UINode* node)
{
    if (node->changeFlag != -1)
        return node->changeFlag;
    // Stays 0, meaning unchanged, when no watched parent has decided.
    int32_t flag = 0;
    for (Transform* t = node->trans->get_parent(); Game::IsLive(t); t = t->get_parent())
    {
        UINode* watched = GetNode(t);
        if (watched == nullptr)
            break;
        if (watched->changeFlag != -1)
        {
            flag = watched->changeFlag;
            break;
        }
    }
    // The second climb stores the answer for siblings to find. If A is undecided below a moved B,
    // a node under A gets 1 from B and A is set to 1 on the way. The node itself is left for the
    // caller to set.
    for (Transform* t = node->trans->get_parent(); Game::IsLive(t); t = t->get_parent())
    {
        UINode* watched = GetNode(t);
        if (watched == nullptr || watched->changeFlag != -1)
            break;
        watched->changeFlag = flag;
    }
    return flag;
}

void UIPanel::UpdateTransformMatrix()
{
    const float t = KemraEngine::Time::get_realtimeSinceStartup();
    // Runs once per clock value, so testing many widgets in one frame works out the matrix once. A
    // clock at 0 is not taken as already done.
    if (t != 0.0f && t == matrixTime)
        return;
    matrixTime = t;
    worldToLocal = GetCachedTransform()->get_worldToLocalMatrix();
    // The clip corners keep their old values here; IsVisible returns before it would read them
    // when there is no clipping.
    if (clipping == UIDrawCall::None)
        return;
    Vector2 size(clipRange.z, clipRange.w);
    // A zero width or height means the full view: the camera's when there is one, else the
    // screen's.
    if (size.x == 0.0f)
        size.x = camera ? static_cast<float>(camera->get_pixelWidth()) : static_cast<float>(ResolutionFitter::GetScreenWidth());
    if (size.y == 0.0f)
        size.y = camera ? static_cast<float>(camera->get_pixelHeight()) : static_cast<float>(ResolutionFitter::GetScreenHeight());
    const Vector2 half(size.x * 0.5f, size.y * 0.5f);
    // clipRange holds the centre in x and y and the full size in z and w. For (10, 0, 200, 100)
    // the corners are (-90, -50) and (110, 50).
    clipMin = Vector2(clipRange.x - half.x, clipRange.y - half.y);
    clipMax = Vector2(clipRange.x + half.x, clipRange.y + half.y);
}

// Runs in two steps: first it marks the nodes that changed, then it decides each widget's
// visibility and queues the materials this affects. It must come before UpdateWidgets, which reads
// both the change flags and the visibility.
void UIPanel::UpdateTransforms()
{
    const float t = KemraEngine::Time::get_realtimeSinceStartup();
    changedLastFrame = false;
    bool transformsChanged = false;
    const bool cullingActive = t > cullTime;
    // Static panels skip this walk unless a widget was added or culling has just been switched on
    // or off.
    if (!widgetsAreStatic || widgetsAdded || cullingActive != culled)
    {
        for (int32_t i = 0; i < children->_count; ++i)
        {
            UINode* node = NodeAt(i);
            if (!Game::IsLive(node->trans))
            {
                // The key is set aside and removed after the loop, since removing it now would
                // disturb the indices being walked.
                covane::Object* key = covane::ArrayGetObject(children->_keys, static_cast<size_t>(i));
                covane::ListAdd(removed, &key);
                continue;
            }
            if (node->HasChanged())
            {
                // Otherwise the flag becomes -1 rather than 0: the node itself did not move, but a
                // parent may have, and GetChangeFlag settles that.
                node->changeFlag = 1;
                transformsChanged = true;
            }
            else
                node->changeFlag = -1;
        }
        for (int32_t i = 0; i < removed->_size; ++i)
        {
            Transform* key = *static_cast<Transform**>(covane::ListElementAddress(removed, i));
            const int32_t index = covane::DictionaryFind(children, &key);
            if (index >= 0)
                covane::DictionaryRemoveAt(children, index);
        }
        ClearList(removed);
    }
    bool pass = checkVisibility || transformsChanged || rebuildAll;
    // Culling resumes after a pause, during which widgets outside the clip range were kept
    // visible. They all need the clip test now, even if nothing moved.
    if (!culled && cullingActive)
    {
        checkVisibility = true;
        pass = true;
    }
    if (pass)
    {
        const bool shouldCull = cullingActive || transformsChanged;
        for (int32_t i = 0; i < children->_count; ++i)
        {
            UINode* node = NodeAt(i);
            UIWidget* widget = node->widget.Get();
            if (!Game::IsLive(widget))
                continue;
            // A reference, so the assignment below updates the widget itself.
            int32_t& visibility = widget->visibleFlag;
            int32_t vis;
            // While culling is paused only the clip test is: a disabled,
            // inactive or transparent widget is never drawn.
            if (!shouldCull)
                vis = IsShown(widget) ? 1 : 0;
            else
            {
                if (node->changeFlag == -1)
                    node->changeFlag = GetChangeFlag(node);
                // A moved transform brings the code here even during a pause; the changed nodes
                // are then updated, still without the clip test.
                if (t <= cullTime)
                    vis = IsShown(widget) ? 1 : 0;
                else if (checkVisibility || node->changeFlag == 1)
                    vis = IsVisible(widget) ? 1 : 0;
                else
                    vis = visibility;
            }
            // Appearing or disappearing counts as a change, so that UpdateWidgets rebuilds the
            // geometry of a widget that has just come into view.
            if (vis != visibility)
                node->changeFlag = 1;
            else if (node->changeFlag != 1)
                continue;
            // A widget that was hidden and stays hidden queues nothing, even if it moved. One that
            // goes from 1 to 0 does, so that its vertices leave the draw call.
            if (vis == 1 || visibility != 0)
            {
                visibility = vis;
                QueueMaterial(widget->CallGetMaterial());
            }
        }
    }
    // Remembered so that the next call can notice the switch between paused and active culling.
    culled = cullingActive;
    checkVisibility = false;
    widgetsAdded = false;
}

// Lets the visible widgets update their geometry in the panel's space and queues the materials of
// those that report a change. It uses the matrix worked out earlier in the same LateUpdate.
void UIPanel::UpdateWidgets()
{
    for (int32_t i = 0; i < children->_count; ++i)
    {
        UINode* node = NodeAt(i);
        UIWidget* widget = node->widget.Get();
        if (widget == nullptr || widget->visibleFlag != 1 || !Game::IsLive(widget))
            continue;
        if (widget->UpdateGeometry(worldToLocal, node->changeFlag == 1))
            QueueMaterial(widget->CallGetMaterial());
    }
    // 0 is a decided "unchanged". If a static panel skips the node walk next time, the flags still
    // hold an answer and no parents are searched.
    for (int32_t i = 0; i < children->_count; ++i)
        NodeAt(i)->changeFlag = 0;
}

void UIPanel::WriteWidgets(KemraEngine::Object* material)
{
    // Destroyed widgets go first, because the loop below reads the members of whatever is listed.
    for (int32_t i = widgets->_size - 1; i >= 0; --i)
    {
        if (!Game::IsLive(WidgetAt(i)))
            covane::ListRemoveAt(widgets, i);
    }
    // The widgets' vertices enter the buffers in list order, which is why LateUpdate sorts before
    // it fills.
    for (int32_t i = 0; i < widgets->_size; ++i)
    {
        UIWidget* widget = WidgetAt(i);
        if (widget->visibleFlag != 1 || !KemraEngine::Object::op_Equality(widget->CallGetMaterial(), material))
            continue;
        if (GetNode(widget->GetCachedTransform()) != nullptr)
        {
            // Null stands for normals and tangents that are not wanted, the same choice Fill makes
            // when it hands over the buffers.
            widget->WriteToBuffers(verts, uvs, cols, generateNormals ? norms : nullptr, generateNormals ? tans : nullptr);
            continue;
        }
        const std::string path = covane::StringToUTF8(UiTools::GetHierarchy(widget->get_gameObject()));
        KemraEngine::Debug::LogErrorWithContext(
            covane::StringNew(("No transform found for " + path).c_str()), this);
    }
}

// Rebuilds the draw call of one material from scratch out of every visible widget that uses it. If
// no vertices result, an existing draw call is removed and none is made.
void UIPanel::Fill(KemraEngine::Object* material)
{
    WriteWidgets(material);
    if (verts->size > 0)
    {
        UIDrawCall* drawCall = GetDrawCall(material, true);
        drawCall->SetDepthPass(depthPass);
        drawCall->Set(verts, generateNormals ? norms : nullptr, generateNormals ? tans : nullptr, uvs, cols);
    }
    else if (UIDrawCall* drawCall = GetDrawCall(material, false))
    {
        // Taken out of the list before its object is destroyed, so that the list is not left with
        // a dead entry.
        const int32_t index = covane::ListIndexOf(drawCalls, &drawCall);
        if (index >= 0)
            covane::ListRemoveAt(drawCalls, index);
        UiTools::Destroy(drawCall->get_gameObject());
    }
    // Without this the next material would start with the vertices of this one.
    verts->Clear();
    norms->Clear();
    tans->Clear();
    uvs->Clear();
    cols->Clear();
}

// Copies the panel's clipping and pose to its draw calls. Their range holds the centre and half
// the size, so a clipRange of (10, 0, 200, 100) becomes (10, 0, 100, 50).
void UIPanel::UpdateDrawcalls()
{
    Vector4 range(0.0f, 0.0f, 0.0f, 0.0f);
    if (clipping != UIDrawCall::None)
        range = Vector4(clipRange.x, clipRange.y, clipRange.z * 0.5f, clipRange.w * 0.5f);
    // Half the screen also serves the unclipped case, where the range is still all zeros.
    if (range.z == 0.0f)
        range.z = static_cast<float>(ResolutionFitter::GetScreenWidth()) * 0.5f;
    if (range.w == 0.0f)
        range.w = static_cast<float>(ResolutionFitter::GetScreenHeight()) * 0.5f;
    const auto platform = static_cast<int32_t>(KemraEngine::Application::get_platform());
    // On these platforms the centre is moved by half a unit in x and y.
    if (platform == 2 || platform == 5 || platform == 7)
    {
        range.x -= 0.5f;
        range.y += 0.5f;
    }
    Transform* own = GetCachedTransform();
    const int32_t count = drawCalls->_size;
    if (count == 0)
        return;
    const Vector3 position = own->get_position();
    const KemraEngine::Quaternion rotation = own->get_rotation();
    const Vector3 scale = own->get_lossyScale();
    for (int32_t i = 0; i < count; ++i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        if (!Game::IsLive(drawCall))
            continue;
        drawCall->SetClipping(clipping);
        drawCall->SetClipRange(range);
        drawCall->SetClipSoftness(clipSoftness);
        drawCall->SetDepthPass(depthPass);
        Transform* t = drawCall->GetCachedTransform();
        t->set_position(position);
        t->set_rotation(rotation);
        // The draw call objects have no parent, so the panel's world scale can be set as their
        // local one.
        t->set_localScale(scale);
    }
}

// The camera that handles events for the layer comes first, and any other camera showing the layer
// is the fallback.
void UIPanel::FindCamera()
{
    UICamera* eventCamera = UICamera::FindCameraForLayer(layer);
    camera = Game::IsLive(eventCamera) ? eventCamera->cachedCamera.Get() : UiTools::CameraForLayer(layer);
}

void UIPanel::SortWidgets()
{
    // Insertion sort: lists are short and mostly sorted already.
    for (int32_t i = 1; i < widgets->_size; ++i)
    {
        UIWidget* moving = WidgetAt(i);
        int32_t j = i - 1;
        // Larger elements move one place to the right until the gap fits the moving one. Given A,
        // C, B, C moves to the end and B takes its place. The strict comparison leaves equal
        // widgets in their present order, so they do not swap from one sort to the next.
        for (; j >= 0 && UIWidget::CompareFunc(WidgetAt(j), moving) > 0; --j)
            *static_cast<UIWidget**>(covane::ListElementAddress(widgets, j + 1)) = WidgetAt(j);
        *static_cast<UIWidget**>(covane::ListElementAddress(widgets, j + 1)) = moving;
    }
}

void UIPanel::LateUpdate()
{
    UpdateTransformMatrix();
    UpdateTransforms();
    const int32_t objectLayer = get_gameObject()->get_layer();
    // The object's layer was changed from outside: the camera, the children and the existing draw
    // calls have to follow.
    if (objectLayer != layer)
    {
        layer = objectLayer;
        FindCamera();
        SetChildLayer(GetCachedTransform(), layer);
        DrawCallList* list = GetDrawCalls();
        for (int32_t i = 0; i < list->_size; ++i)
            DrawCallAt(i)->get_gameObject()->set_layer(layer);
    }
    UpdateWidgets();
    // Sorting waits until a widget was added or a depth change was reported, and must be done
    // before the fills below.
    if (depthChanged)
    {
        depthChanged = false;
        SortWidgets();
    }
    // The size is read anew in each turn, so a material queued while filling is still handled in
    // this frame.
    for (int32_t i = 0; i < changedMaterials->_size; ++i)
        Fill(*static_cast<KemraEngine::Object**>(covane::ListElementAddress(changedMaterials, i)));
    // Comes after the fills, so that draw calls made just now get their pose and clipping in the
    // same frame.
    UpdateDrawcalls();
    ClearList(changedMaterials);
    rebuildAll = false;
}

void UIPanel::Start()
{
    layer = get_gameObject()->get_layer();
    FindCamera();
    // The widgets are already listed, so this adds no entries; it makes sure that each has its
    // node.
    for (int32_t i = 0; i < widgets->_size; ++i)
        AddWidget(WidgetAt(i));
    rebuildAll = true;
}

void UIPanel::OnEnable()
{
    // No draw calls means a first start or a disable that destroyed them. The nodes are then
    // rebuilt from the widget list, and rebuildAll forces a full visibility pass.
    if (GetDrawCalls()->_size == 0)
    {
        for (int32_t i = 0; i < widgets->_size; ++i)
            AddWidget(WidgetAt(i));
        rebuildAll = true;
        return;
    }
    for (int32_t i = 0; i < drawCalls->_size; ++i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        Transform* t = drawCall->GetCachedTransform();
        // Exactly undoes the shift made in OnDisable, so the two must use the same offset.
        t->set_localPosition(t->get_localPosition() + Vector3(0.0f, kParkedOffset, 0.0f));
        drawCall->set_enabled(true);
    }
}

// Destroys the objects at once rather than through UiTools::Destroy, and empties the list so that
// OnEnable rebuilds.
void UIPanel::DestroyDrawCalls()
{
    for (int32_t i = drawCalls->_size - 1; i >= 0; --i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        if (Game::IsLive(drawCall))
            KemraEngine::Object::DestroyImmediateNow(drawCall->get_gameObject());
    }
    ClearList(drawCalls);
}

void UIPanel::OnDisable()
{
    // If the component itself was switched off, or the panel is set to release, everything drawn
    // goes. If it is still enabled, its object was deactivated, and the draw calls are only parked
    // for a quick return.
    if (!get_enabled() || releaseOnDisable)
    {
        DestroyDrawCalls();
        ClearList(changedMaterials);
        // The widget list is kept on purpose: OnEnable builds the nodes again from it.
        ClearDictionary(children);
        return;
    }
    DrawCallList* list = GetDrawCalls();
    for (int32_t i = 0; i < list->_size; ++i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        Transform* t = drawCall->GetCachedTransform();
        t->set_localPosition(t->get_localPosition() - Vector3(0.0f, kParkedOffset, 0.0f));
        drawCall->set_enabled(false);
    }
}

// Draw calls outlive scene loads on purpose, so nothing but their panel
// would ever remove them.
void UIPanel::OnDestroy()
{
    for (int32_t i = drawCalls->_size - 1; i >= 0; --i)
    {
        UIDrawCall* drawCall = DrawCallAt(i);
        if (Game::IsLive(drawCall))
            UiTools::Destroy(drawCall->get_gameObject());
    }
    ClearList(drawCalls);
}

// Position and clip range are saved as a pair, since restoring one without the other would show a
// different part of the content.
void UIPanel::StoreOffset()
{
    hasStoredOffset = true;
    storedPosition = GetCachedTransform()->get_localPosition();
    storedClipRange = clipRange;
}

void UIPanel::RestoreOffset()
{
    // Without a stored pair the fields hold nothing useful. The flag is not cleared, so the same
    // pair can be restored more than once.
    if (!hasStoredOffset)
        return;
    GetCachedTransform()->set_localPosition(storedPosition);
    // Written straight to the field, so no pause of culling starts; the draw calls get the range
    // in the next UpdateDrawcalls.
    clipRange = storedClipRange;
}

// Lets the objects below react to the message first, then runs the frame's update at once so that
// their changes show without waiting.
void UIPanel::Refresh()
{
    get_gameObject()->BroadcastMessage(covane::StringNew(kRefreshMessage), nullptr,
        KemraEngine::SendMessageOptions::ReceiverOptional);
    LateUpdate();
}

// Gives the shift that brings a rectangle back into the clip area. Soft clipping takes the fading
// border off each side: a range of (0, 0, 200, 100) with a softness of (40, 40) leaves x from -60
// to 60 and y from -10 to 10.
Vector3 UIPanel::CalculateConstrainOffset(Vector2 min, Vector2 max)
{
    Vector2 half(clipRange.z * 0.5f, clipRange.w * 0.5f);
    Vector2 areaMin(clipRange.x - half.x, clipRange.y - half.y);
    Vector2 areaMax(clipRange.x + half.x, clipRange.y + half.y);
    if (clipping == UIDrawCall::SoftClip)
    {
        areaMin = Vector2(areaMin.x + clipSoftness.x, areaMin.y + clipSoftness.y);
        areaMax = Vector2(areaMax.x - clipSoftness.x, areaMax.y - clipSoftness.y);
    }
    const Vector2 offset = UiMath::ConstrainRectOffset(min, max, areaMin, areaMax);
    return Vector3(offset.x, offset.y, 0.0f);
}

// Returns false when the target already lies within the area, and true when it was moved or has
// started to move. The offset is worked out in the panel's space and added to the target's local
// position as it is.
bool UIPanel::ConstrainTargetToBounds(Transform* target, KemraEngine::Bounds* bounds, bool immediate)
{
    const Vector3 min = bounds->get_min(), max = bounds->get_max();
    const Vector3 offset = CalculateConstrainOffset(Vector2(min.x, min.y), Vector2(max.x, max.y));
    if (Vector3::SqrMagnitude(offset) == 0.0f)
        return false;
    if (immediate)
    {
        target->set_localPosition(target->get_localPosition() + offset);
        // The caller's bounds move along with the target, so they can be used again without
        // measuring.
        bounds->set_center(bounds->get_center() + offset);
    }
    else
    {
        // The target moves there over real time, in its local space.
        SpringPosition* spring =
            SpringPosition::Begin(target->get_gameObject(), target->get_localPosition() + offset, 13.0f);
        // The goal was given as a local position, so the spring must not read it as a world one.
        // The bounds are left as they were in this branch.
        spring->useWorldSpace = false;
        spring->useRealTime = true;
    }
    return true;
}

// Measures the target's widgets in the panel's space first. The bounds are a local copy, so their
// shift is not passed on to the caller.
bool UIPanel::ConstrainTargetToWidgets(Transform* target, bool immediate)
{
    KemraEngine::Bounds bounds = UiMath::RelativeWidgetBounds(GetCachedTransform(), target);
    return ConstrainTargetToBounds(target, &bounds, immediate);
}

namespace
{
using namespace covane;

constexpr FieldDef kNodeFields[] = {
    COVANE_FIELD(UINode, visibleFlag, kFieldPublic),
    COVANE_FIELD(UINode, trans, kFieldPublic),
    COVANE_FIELD(UINode, widget, kFieldPublic),
    COVANE_FIELD(UINode, lastActive, kFieldPublic),
    COVANE_FIELD(UINode, lastPosition, kFieldPublic),
    COVANE_FIELD(UINode, lastRotation, kFieldPublic),
    COVANE_FIELD(UINode, lastScale, kFieldPublic),
    COVANE_FIELD(UINode, changeFlag, kFieldPrivate),
    COVANE_FIELD(UINode, gameObject, kFieldPrivate),
};
KEMRA_GAME_CLASS(UINodeClass, WithFields(Game::DeclareGameClass("UINode", "System.Object", kTypePublic, sizeof(UINode)),
    kNodeFields))

constexpr uint32_t kScratch = kFieldPrivate | kFieldNotSerialized;
// Fields marked kScratch are not serialized: the lists, nodes and buffers start out empty from
// Construct and are filled again as widgets add themselves. Settings such as the clipping and
// releaseOnDisable are saved.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIPanel, generateNormals, kFieldPublic),
    COVANE_FIELD(UIPanel, depthPass, kFieldPublic),
    COVANE_FIELD(UIPanel, widgetsAreStatic, kFieldPublic),
    COVANE_FIELD(UIPanel, debugInfo, kFieldPublic),
    COVANE_FIELD(UIPanel, clipping, kFieldPublic),
    COVANE_FIELD(UIPanel, clipRange, kFieldPublic),
    COVANE_FIELD(UIPanel, clipSoftness, kFieldPublic),
    COVANE_FIELD(UIPanel, children, kScratch),
    COVANE_FIELD(UIPanel, widgets, kScratch),
    COVANE_FIELD(UIPanel, changedMaterials, kScratch),
    COVANE_FIELD(UIPanel, drawCalls, kScratch),
    COVANE_FIELD(UIPanel, verts, kScratch),
    COVANE_FIELD(UIPanel, norms, kScratch),
    COVANE_FIELD(UIPanel, tans, kScratch),
    COVANE_FIELD(UIPanel, uvs, kScratch),
    COVANE_FIELD(UIPanel, cols, kScratch),
    COVANE_FIELD(UIPanel, cachedTransform, kScratch),
    COVANE_FIELD(UIPanel, camera, kScratch),
    COVANE_FIELD(UIPanel, layer, kScratch),
    COVANE_FIELD(UIPanel, depthChanged, kScratch),
    COVANE_FIELD(UIPanel, rebuildAll, kScratch),
    COVANE_FIELD(UIPanel, changedLastFrame, kScratch),
    COVANE_FIELD(UIPanel, widgetsAdded, kScratch),
    COVANE_FIELD(UIPanel, matrixTime, kScratch),
    COVANE_FIELD(UIPanel, worldToLocal, kScratch),
    COVANE_FIELD(UIPanel, clipMin, kScratch),
    COVANE_FIELD(UIPanel, clipMax, kScratch),
    COVANE_FIELD(UIPanel, removed, kScratch),
    COVANE_FIELD(UIPanel, checkVisibility, kScratch),
    COVANE_FIELD(UIPanel, cullTime, kScratch),
    COVANE_FIELD(UIPanel, culled, kScratch),
    COVANE_FIELD(UIPanel, storedPosition, kScratch),
    COVANE_FIELD(UIPanel, storedClipRange, kScratch),
    COVANE_FIELD(UIPanel, hasStoredOffset, kScratch),
    COVANE_FIELD(UIPanel, releaseOnDisable, kFieldPublic),
};
// Some script names appear twice with different C++ functions: IsVisible takes a widget or four
// corners, ConstrainTargetToBounds takes bounds or measures them, and Find comes with or without
// the choice to create. They are told apart by their parameters, so a renamed C++ function must
// keep its script name here.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIPanel::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_cachedTransform", &UIPanel::GetCachedTransform, kMethodPublic),
    COVANE_METHOD_NAMED("get_drawCalls", &UIPanel::GetDrawCalls, kMethodPublic),
    COVANE_METHOD_NAMED("get_widgets", &UIPanel::GetWidgets, kMethodPublic),
    COVANE_METHOD_NAMED("get_changedLastFrame", &UIPanel::GetChangedLastFrame, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipping", &UIPanel::GetClipping, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipping", &UIPanel::SetClipping, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipRange", &UIPanel::GetClipRange, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipRange", &UIPanel::SetClipRange, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipSoftness", &UIPanel::GetClipSoftness, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipSoftness", &UIPanel::SetClipSoftness, kMethodPublic),
    COVANE_METHOD_NAMED("get_debugInfo", &UIPanel::GetDebugInfo, kMethodPublic),
    COVANE_METHOD_NAMED("set_debugInfo", &UIPanel::SetDebugInfo, kMethodPublic),
    COVANE_METHOD(UIPanel, AddWidget, kMethodPublic),
    COVANE_METHOD(UIPanel, RemoveWidget, kMethodPublic),
    COVANE_METHOD(UIPanel, MarkMaterialAsChanged, kMethodPublic),
    COVANE_METHOD(UIPanel, MoveWidgetsTo, kMethodPublic),
    COVANE_METHOD(UIPanel, GetNode, kMethodPublic),
    COVANE_METHOD(UIPanel, WatchesTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, AddTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, RemoveTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, GetDrawCall, kMethodPublic),
    COVANE_METHOD(UIPanel, IsVisible, kMethodPublic),
    COVANE_METHOD_NAMED("IsVisible", &UIPanel::IsVisibleCorners, kMethodPublic),
    COVANE_METHOD(UIPanel, StoreOffset, kMethodPublic),
    COVANE_METHOD(UIPanel, RestoreOffset, kMethodPublic),
    COVANE_METHOD(UIPanel, Refresh, kMethodPublic),
    COVANE_METHOD(UIPanel, CalculateConstrainOffset, kMethodPublic),
    COVANE_METHOD(UIPanel, ConstrainTargetToBounds, kMethodPublic),
    COVANE_METHOD_NAMED("ConstrainTargetToBounds", &UIPanel::ConstrainTargetToWidgets, kMethodPublic),
    COVANE_METHOD_NAMED("Find", &UIPanel::FindOrCreate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIPanel, Find, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIPanel, SetChildLayer, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIPanel, UpdateTransformMatrix, kMethodPrivate),
    COVANE_METHOD(UIPanel, UpdateTransforms, kMethodPrivate),
    COVANE_METHOD(UIPanel, UpdateWidgets, kMethodPrivate),
    COVANE_METHOD(UIPanel, Fill, kMethodPrivate),
    COVANE_METHOD(UIPanel, UpdateDrawcalls, kMethodPrivate),
    COVANE_METHOD(UIPanel, Start, kMethodPrivate),
    COVANE_METHOD(UIPanel, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIPanel, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIPanel, OnDestroy, kMethodPrivate),
    COVANE_METHOD(UIPanel, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIPanelClass, With(Game::DeclareGameClass("UIPanel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPanel)), kFields, kMethods))
}
