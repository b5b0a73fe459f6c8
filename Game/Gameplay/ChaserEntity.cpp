#include "Game/Gameplay/ChaserEntity.h"

void ChaserEntity::PlayDefaultAnimation()
{
    if (!chaserAnimation)
        return;
    chaserAnimation->Play();
    ++defaultPlays;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ChaserEntity, groundHeight, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, groundFollowing, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, jumpSpeed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, angles, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, chaserAnimation, kFieldPublic),
    COVANE_FIELD(ChaserEntity, resets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, defaultPlays, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, jumpNoticed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, jumpNoticeDelay, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ChaserEntity, Start, kMethodPrivate),
    COVANE_METHOD(ChaserEntity, ResetChaser, kMethodPublic),
    COVANE_METHOD(ChaserEntity, PlayDefaultAnimation, kMethodPublic),
    COVANE_METHOD(ChaserEntity, NoticeJump, kMethodPublic),
};
KEMRA_GAME_CLASS(ChaserEntityClass, With(Game::DeclareGameClass("ChaserEntity", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntity)), kFields, kMethods))
}
