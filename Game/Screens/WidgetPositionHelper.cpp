/*
 * Shows the player's carried item count by moving its object between x 0 and kShownX. Each frame
 * starts from 0 and takes the shown place only outside the tutorial, with items carried and
 * itemTime at 0; a missing controller or player also leaves it at 0.
 */
#include "Game/Screens/WidgetPositionHelper.h"

#include <string>

void WidgetPositionHelper::Update()
{
    float x = 0.0f;
    if (runController && player && !runController->tutorial && player->carriedItems > 0 &&
        player->itemTime == 0.0f)
    {
        if (countLabel)
            countLabel->SetText(covane::StringNew(std::to_string(player->carriedItems).c_str()));
        x = kShownX;
    }
    auto* own = static_cast<KemraEngine::Transform*>(get_transform());
    // Only x is compared; a write also puts y and z at 0.
    if (own->get_localPosition().x != x)
        own->set_localPosition(KemraEngine::Vector3(x, 0.0f, 0.0f));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(WidgetPositionHelper, runController, kFieldPublic),
    COVANE_FIELD(WidgetPositionHelper, player, kFieldPublic),
    COVANE_FIELD(WidgetPositionHelper, countLabel, kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(WidgetPositionHelper, Update, kMethodPrivate)};
KEMRA_GAME_CLASS(WidgetPositionHelperClass, With(Game::DeclareGameClass("WidgetPositionHelper",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(WidgetPositionHelper)), kFields, kMethods))
}
