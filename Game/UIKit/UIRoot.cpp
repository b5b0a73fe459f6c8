/*
 * Scales a UI tree so that a chosen number of local units spans two world units in height, and
 * broadcasts messages to the trees of all enabled roots. OnEnable and OnDisable keep the shared
 * static `list`, which Roots() creates on first use. Update checks the scale on each call, so a
 * change of screen height or of `manualHeight` takes effect by itself.
 */
#include "Game/UIKit/UIRoot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/UIKit/UIOrthoCamera.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/Camera.h"

using KemraEngine::Vector3;

UIRoot::RootList* UIRoot::list = nullptr;

namespace
{
bool NearlyEqual(float a, float b)
{
    // The tolerance is the smallest positive float, so in practice this asks for equality.
    return std::abs(a - b) <= FLT_TRUE_MIN;
}

// The first orthographic-camera component on the object or below it that
// is active, else the first of all, inactive ones included.
UIOrthoCamera* FindOrthoCamera(KemraEngine::GameObject* object)
{
    UIOrthoCamera* active = object->GetComponentInChildren<UIOrthoCamera>(false);
    if (Game::IsLive(active))
        return active;
    covane::Array* all = object->GetComponentsInChildren<UIOrthoCamera>(true);
    return covane::ArrayLength(all) > 0 ? static_cast<UIOrthoCamera*>(covane::ArrayGetObject(all, 0)) : nullptr;
}

void Send(UIRoot::RootList* roots, covane::String* message, covane::Object* argument)
{
    // The size is read again on each pass, as a receiver may enable or disable roots while the
    // message is going round.
    for (int32_t i = 0; i < roots->_size; ++i)
    {
        UIRoot* root = *static_cast<UIRoot**>(covane::ListElementAddress(roots, i));
        if (Game::IsLive(root))
            root->get_gameObject()->BroadcastMessage(message, argument, KemraEngine::SendMessageOptions::ReceiverOptional);
    }
}
}

void UIRoot::Construct()
{
    automatic = true;
    manualHeight = 800;
}

UIRoot::RootList* UIRoot::Roots()
{
    if (list == nullptr)
        list = static_cast<RootList*>(covane::ListNew(covane::ClassFromFullName(RootList::kScriptTypeName)));
    return list;
}

void UIRoot::Broadcast(covane::String* message)
{
    Send(Roots(), message, nullptr);
}

void UIRoot::BroadcastWith(covane::String* message, covane::Object* argument)
{
    // A null argument is logged and nothing is sent; messages without one go through Broadcast.
    if (argument == nullptr)
    {
        KemraEngine::Debug::LogErrorMessage(covane::StringNew("A root broadcast with an argument was given none"));
        return;
    }
    Send(Roots(), message, argument);
}

void UIRoot::OnEnable()
{
    // The list calls take the address of an element, hence the local copy of `this`.
    UIRoot* self = this;
    covane::ListAdd(Roots(), &self);
}

void UIRoot::OnDisable()
{
    UIRoot* self = this;
    const int32_t at = covane::ListIndexOf(Roots(), &self);
    // `list` is set by now, because Roots() ran just above.
    if (at >= 0)
        covane::ListRemoveAt(list, at);
}

void UIRoot::Start()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    UIOrthoCamera* ortho = FindOrthoCamera(get_gameObject());
    if (!Game::IsLive(ortho))
        return;
    KemraEngine::Debug::LogWarningWithContext(
        covane::StringNew("A root scales its UI itself: the orthographic camera below it is disabled and set to size 1"),
        ortho);
    ortho->set_enabled(false);
    auto* camera = ortho->GetComponent<KemraEngine::Camera>();
    // Size 1 is half the visible height, so the camera shows 2 world units, matching the 2 in
    // Update's scale.
    if (Game::IsLive(camera))
        camera->set_orthographicSize(1.0f);
}

int32_t UIRoot::GetActiveHeight()
{
    return automatic ? ResolutionFitter::GetScreenHeight() : manualHeight;
}

void UIRoot::Update()
{
    // Covers an Update with no live transform cached yet.
    if (!Game::IsLive(cachedTransform))
        cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    // Stored back, so after `automatic` is switched off the last screen height stays in use. The
    // floor of 2 avoids a division by zero and keeps the scale at 1 or less; a height of 800 gives
    // 0.0025.
    manualHeight = std::max(2, GetActiveHeight());
    const float scale = 2.0f / static_cast<float>(manualHeight);
    const Vector3 now = cachedTransform->get_localScale();
    // Written only on a difference, which spares the transform a needless change each time.
    if (!NearlyEqual(now.x, scale) || !NearlyEqual(now.y, scale) || !NearlyEqual(now.z, scale))
        cachedTransform->set_localScale(Vector3(scale, scale, scale));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIRoot, automatic, kFieldPublic),
    COVANE_FIELD(UIRoot, manualHeight, kFieldPublic),
    COVANE_FIELD(UIRoot, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(UIRoot, list, kFieldPrivate),
};
// Both broadcasts are registered under one name and differ by their parameters.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIRoot::Construct, kMethodPublic),
    COVANE_METHOD(UIRoot, Broadcast, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("Broadcast", &UIRoot::BroadcastWith, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIRoot, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIRoot, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIRoot, Start, kMethodPrivate),
    COVANE_METHOD(UIRoot, Update, kMethodPrivate),
};
// The size follows the struct by itself, but a new field still needs its own entry in kFields.
KEMRA_GAME_CLASS(UIRootClass, With(Game::DeclareGameClass("UIRoot", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIRoot)), kFields, kMethods))
}
