#include "Game/UIKit/UILabel.h"

void UILabel::SetText(covane::String* value)
{
    if (covane::StringEquals(text, value))
        return;
    text = value;
    changed = true;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(UILabel, text, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILabel::Construct, kMethodPublic),
    COVANE_METHOD(UILabel, GetText, kMethodPublic),
    COVANE_METHOD(UILabel, SetText, kMethodPublic),
};
KEMRA_GAME_CLASS(UILabelClass, With(Game::DeclareGameClass("UILabel", "UIWidget", kTypePublic | kTypeSerializable,
    sizeof(UILabel)), kFields, kMethods))
}
