/*
 * Static helpers that attach one component's transform to another and log an integer as binary
 * digits, together with the registration of a behaviour whose methods are empty.
 */
#include "Game/Gameplay/TransformHelper.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"

void TransformHelper::SetLocalPose(KemraEngine::Component* child, KemraEngine::Component* parent)
{
    // Both are checked before anything changes, so a failed call leaves the child where it was.
    if (!Game::IsLive(child) || !Game::IsLive(parent))
        Game::RaiseNullReference();
    auto* transform = static_cast<KemraEngine::Transform*>(child->get_transform());
    transform->set_parent(static_cast<KemraEngine::Transform*>(parent->get_transform()));
    // Set after the parent, because local values are relative to the parent in force at that
    // moment. The scale is not reset.
    transform->set_localPosition(KemraEngine::Vector3::get_zero());
    transform->set_localRotation(KemraEngine::Quaternion::get_identity());
}

std::string TransformHelper::BitsOf(int32_t value)
{
    std::string bits;
    // Leading zeros are kept: 5 gives 29 zeros and then 101, and -1 gives 32 ones.
    for (int bit = 31; bit >= 0; --bit)
        bits += (static_cast<uint32_t>(value) >> bit) & 1u ? '1' : '0';
    return bits;
}

void TransformHelper::LogBits(int32_t value)
{
    // Tested first, so other builds do not even build the string.
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(covane::StringNew(BitsOf(value).c_str()));
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TransformHelper, SetLocalPose, kMethodPublic | kMethodStatic),
    COVANE_METHOD(TransformHelper, LogBits, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TransformHelperClass, WithMethods(Game::DeclareGameClass("TransformHelper", "System.Object",
    kTypePublic | kTypeSealed, sizeof(TransformHelper)), kMethods))
}

namespace
{
using namespace covane;

constexpr MethodDef kEmptyMethods[] = {
    COVANE_METHOD(EmptyBehaviourJ, Start, kMethodPrivate),
    COVANE_METHOD(EmptyBehaviourJ, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(EmptyBehaviourJClass, WithMethods(Game::DeclareGameClass("EmptyBehaviourJ", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(EmptyBehaviourJ)), kEmptyMethods))
}
