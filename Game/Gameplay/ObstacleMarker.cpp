/*
 * Declares the obstacle settings to the script runtime as a serializable component with public
 * fields and no methods, so it holds data and does nothing itself.
 */
#include "Game/Gameplay/ObstacleMarker.h"

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ObstacleMarker, guide, kFieldPublic),
    COVANE_FIELD(ObstacleMarker, high, kFieldPublic),
    COVANE_FIELD(ObstacleMarker, deadly, kFieldPublic),
    COVANE_FIELD(ObstacleMarker, height, kFieldPublic),
};
KEMRA_GAME_CLASS(ObstacleMarkerClass, WithFields(Game::DeclareGameClass("ObstacleMarker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ObstacleMarker)), kFields))
}
