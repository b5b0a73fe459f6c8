#include "Game/UIKit/UITable.h"

void UITable::RepositionIfRequested()
{
    repositionNow = false;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UITable, columns, kFieldPublic),
    COVANE_FIELD(UITable, repositionNow, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UITable, LateUpdate, kMethodPrivate),
    COVANE_METHOD(UITable, RepositionIfRequested, kMethodPublic),
};
KEMRA_GAME_CLASS(UITableClass, With(Game::DeclareGameClass("UITable", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UITable)), kFields, kMethods))
}
