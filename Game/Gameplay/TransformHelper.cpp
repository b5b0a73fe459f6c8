#include "Game/Gameplay/TransformHelper.h"

#include "Game/ScriptCalls.h"

void TransformHelper::SetLocalPose(KemraEngine::Component* child, KemraEngine::Component* parent)
{
    if (!Game::IsLive(child) || !Game::IsLive(parent))
        Game::RaiseNullReference();
    auto* transform = static_cast<KemraEngine::Transform*>(child->get_transform());
    transform->set_parent(static_cast<KemraEngine::Transform*>(parent->get_transform()));
    transform->set_localPosition(KemraEngine::Vector3::get_zero());
    transform->set_localRotation(KemraEngine::Quaternion::get_identity());
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(TransformHelper, SetLocalPose, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(TransformHelperClass, WithMethods(Game::DeclareGameClass("TransformHelper", "System.Object",
    kTypePublic | kTypeSealed, sizeof(TransformHelper)), kMethods))
}
