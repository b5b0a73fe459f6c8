/*
 * Registers a state behaviour whose single raw handler, on state entry, takes the Animator from
 * its first argument, finds that object's transform and sets its local scale.
 */
#include "Game/Screens/Checks/AnimatorStateCheck.h"

#include "ScriptAPI/core/Transform.h"

namespace
{
using namespace covane;

// OnStateEnter (Animator, AnimatorStateInfo, int layer).
covane::Object* OnStateEnter(const Method*, covane::Object*, void** arguments)
{
    auto* animator = static_cast<KemraEngine::Component*>(arguments[0]);
    if (animator == nullptr)
        return nullptr;
    // The scale is set, not multiplied: an object at 3, 3, 3 ends at 2, 2, 1.
    auto* transform = static_cast<KemraEngine::Transform*>(animator->get_transform());
    if (transform != nullptr)
        transform->set_localScale(KemraEngine::Vector3{2.0f, 2.0f, 1.0f});
    return nullptr;
}

// The order must match the handler's argument array, where index 0 is the Animator.
const char* const kStateParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32"};
constexpr MethodDef kCheckMethods[] = {
    COVANE_METHOD_RAW("OnStateEnter", OnStateEnter, "System.Void", kStateParams, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(AnimatorStateCheckClass, WithMethods(Game::DeclareGameClass("AnimatorStateCheck",
    "KemraEngine.StateMachineBehaviour", kTypePublic | kTypeSerializable, sizeof(AnimatorStateCheck)), kCheckMethods))
}
