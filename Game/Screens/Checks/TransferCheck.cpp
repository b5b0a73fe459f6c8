/*
 * Counts its own updates and writes the count into each log line, for updates and level loads
 * alike, so the lines can be put in order.
 */
#include "Game/Screens/Checks/TransferCheck.h"

#include <cstdio>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"

void TransferCheck::Awake()
{
    // The counter belongs to this object, so the object must outlive the level change for the
    // count to run on.
    KemraEngine::Object::DontDestroyOnLoad(get_gameObject());
}

void TransferCheck::Update()
{
    // Counted before logging, so the first line says frame 1; a level callback before any update
    // would report 0.
    ++frames;
    char line[48];
    std::snprintf(line, sizeof(line), kFrameFormat, frames);
    Game::LogDebug(line);
}

void TransferCheck::OnLevelWasLoaded(int32_t level)
{
    char line[96];
    std::snprintf(line, sizeof(line), kLoadedFormat, level, frames);
    Game::LogDebug(line);
}

namespace
{
using namespace covane;

constexpr FieldDef kCheckFields[] = {
    COVANE_FIELD(TransferCheck, frames, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kCheckMethods[] = {
    COVANE_METHOD(TransferCheck, Awake, kMethodPrivate),
    COVANE_METHOD(TransferCheck, Update, kMethodPrivate),
    COVANE_METHOD(TransferCheck, OnLevelWasLoaded, kMethodPrivate),
};
KEMRA_GAME_CLASS(TransferCheckClass, With(Game::DeclareGameClass("TransferCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TransferCheck)), kCheckFields, kCheckMethods))
}
