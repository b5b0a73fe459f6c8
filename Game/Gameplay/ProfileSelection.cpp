/*
 * Registers two behaviour classes with the script runtime: ProfileSelection with its static
 * Instance field and its methods, and EmptyBehaviourH with neither. The method bodies are inline
 * in the header, and Awake there sets the Instance defined here.
 */
#include "Game/Gameplay/ProfileSelection.h"

ProfileSelection* ProfileSelection::Instance = nullptr;

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(ProfileSelection, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ProfileSelection, Awake, kMethodPrivate),
    COVANE_METHOD(ProfileSelection, Start, kMethodPrivate),
    COVANE_METHOD(ProfileSelection, GetCurrentProfileId, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ProfileSelectionClass, With(Game::DeclareGameClass("ProfileSelection", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ProfileSelection)), kFields, kMethods))

KEMRA_GAME_CLASS(EmptyBehaviourHClass, Game::DeclareGameClass("EmptyBehaviourH", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(EmptyBehaviourH)))
}
