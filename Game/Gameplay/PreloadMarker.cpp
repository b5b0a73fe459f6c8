/*
 * Registers the PreloadMarker component with the script runtime and exposes its flag as a public
 * field.
 */
#include "Game/Gameplay/PreloadMarker.h"

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PreloadMarker, marked, kFieldPublic),
};
KEMRA_GAME_CLASS(PreloadMarkerClass, WithFields(Game::DeclareGameClass("PreloadMarker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PreloadMarker)), kFields))
}
