#include "Game/Gameplay/MissingPieceLog.h"

covane::String* MissingPieceLog::logPath = nullptr;

covane::String* MissingPieceLog::GetLogPath()
{
    return logPath;
}

void MissingPieceLog::Append(covane::String*)
{
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(MissingPieceLog, logPath, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MissingPieceLog, GetLogPath, kMethodPublic | kMethodStatic),
    COVANE_METHOD(MissingPieceLog, Append, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MissingPieceLogClass, With(Game::DeclareGameClass("MissingPieceLog", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MissingPieceLog)), kFields, kMethods))
}
