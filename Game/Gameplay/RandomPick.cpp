/*
 * Draws a random index into a script array or list and returns the element there, as an untyped
 * object.
 */
#include "Game/Gameplay/RandomPick.h"

#include "ScriptAPI/math/Mathf.h"

covane::Object* RandomPick::RandomElement(covane::Array* values)
{
    const size_t length = covane::ArrayLength(values);
    if (length == 0)
        return nullptr;
    // The drawn index is used as it is, so this relies on the integer Range leaving out its upper
    // bound.
    return covane::ArrayGetObject(values, static_cast<size_t>(KemraEngine::Random::Range(0, static_cast<int32_t>(length))));
}

covane::Object* RandomPick::RandomElementNoRepeat(covane::Object* values, int32_t* lastIndex)
{
    auto* list = static_cast<covane::ListObject*>(values);
    const int32_t count = list->_size;
    int32_t index = KemraEngine::Random::Range(0, count);
    // Draws again until the index differs from the last one. With a single element index 0 must be
    // allowed to repeat, or the loop would not end.
    while (index == *lastIndex && count > 1)
        index = KemraEngine::Random::Range(0, count);
    *lastIndex = index;
    return *static_cast<covane::Object**>(covane::ListElementAddress(list, index));
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(RandomPick, RandomElement, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RandomPick, RandomElementNoRepeat, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(RandomPickClass, WithMethods(Game::DeclareGameClass("RandomPick", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(RandomPick)), kMethods))
}
