#include "Game/UIKit/UIPanel.h"

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(UIPanel, widgetsAreStatic, kFieldPublic)};
KEMRA_GAME_CLASS(UIPanelClass, WithFields(Game::DeclareGameClass("UIPanel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPanel)), kFields))
}
