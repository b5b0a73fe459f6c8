#include "Game/UIKit/UIPanel.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"

using KemraEngine::Transform;

UINode* UINode::New(Transform* transform)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* node = static_cast<UINode*>(covane::NewObject(klass));
    if (node == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A panel node could not be made");
    node->visibleFlag = -1;
    node->changeFlag = -1;
    node->trans = transform;
    node->lastPosition = transform->get_localPosition();
    node->lastRotation = transform->get_localRotation();
    node->lastScale = transform->get_localScale();
    node->gameObject = transform->get_gameObject();
    return node;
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
}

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
    node->widget = widget;
    if (covane::ListIndexOf(widgets, &widget) >= 0)
        return;
    covane::ListAdd(widgets, &widget);
    QueueMaterial(widget->CallGetMaterial());
    depthChanged = true;
    widgetsAdded = true;
}

void UIPanel::RemoveWidget(UIWidget* widget)
{
    if (!Game::IsLive(widget))
        return;
    Transform* transform = widget->GetCachedTransform();
    if (UINode* node = GetNode(transform))
    {
        if (node->visibleFlag == 1 || widget->visibleFlag == 1)
            QueueMaterial(widget->CallGetMaterial());
        RemoveTransform(transform);
    }
    const int32_t index = covane::ListIndexOf(widgets, &widget);
    if (index >= 0)
        covane::ListRemoveAt(widgets, index);
}

void UIPanel::MarkMaterialAsChanged(KemraEngine::Object* material, bool sort)
{
    if (!Game::IsLive(material))
        return;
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

bool UIPanel::WatchesTransform(Transform* transform)
{
    return KemraEngine::Object::op_Equality(transform, GetCachedTransform()) ||
           covane::DictionaryFind(children, &transform) >= 0;
}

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
            break;
        }
        UINode* node = UINode::New(t);
        covane::DictionaryAdd(children, &t, &node);
        if (result == nullptr)
            result = node;
    }
    return result;
}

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
    if (create && Game::IsLive(last) && !KemraEngine::Object::op_Equality(last, transform))
    {
        UIPanel* added = last->get_gameObject()->AddComponent<UIPanel>();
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
        if (Game::IsLive(child->GetComponent<UIPanel>()))
            continue;
        child->get_gameObject()->set_layer(layer);
        SetChildLayer(child, layer);
    }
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

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIPanel, generateNormals, kFieldPublic),
    COVANE_FIELD(UIPanel, depthPass, kFieldPublic),
    COVANE_FIELD(UIPanel, widgetsAreStatic, kFieldPublic),
    COVANE_FIELD(UIPanel, debugInfo, kFieldPublic),
    COVANE_FIELD(UIPanel, clipping, kFieldPublic),
    COVANE_FIELD(UIPanel, clipRange, kFieldPublic),
    COVANE_FIELD(UIPanel, clipSoftness, kFieldPublic),
    COVANE_FIELD(UIPanel, children, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, widgets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, changedMaterials, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, depthChanged, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, changedLastFrame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPanel, widgetsAdded, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIPanel::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_cachedTransform", &UIPanel::GetCachedTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, AddWidget, kMethodPublic),
    COVANE_METHOD(UIPanel, RemoveWidget, kMethodPublic),
    COVANE_METHOD(UIPanel, MarkMaterialAsChanged, kMethodPublic),
    COVANE_METHOD(UIPanel, GetNode, kMethodPublic),
    COVANE_METHOD(UIPanel, WatchesTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, AddTransform, kMethodPublic),
    COVANE_METHOD(UIPanel, RemoveTransform, kMethodPublic),
    COVANE_METHOD_NAMED("Find", &UIPanel::FindOrCreate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIPanel, Find, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIPanel, SetChildLayer, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UIPanelClass, With(Game::DeclareGameClass("UIPanel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPanel)), kFields, kMethods))
}
