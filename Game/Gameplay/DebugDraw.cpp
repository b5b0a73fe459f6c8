/*
 * Logs a message when a condition is false and draws cross-shaped markers out of debug lines. The
 * methods are static and keep no state, so they can be called in any order.
 */
#include "Game/Gameplay/DebugDraw.h"

#include "ScriptAPI/core/Debug.h"

using KemraEngine::Vector3;

void DebugDraw::Assert(bool condition, covane::String* message)
{
    if (!condition)
        KemraEngine::Debug::LogErrorMessage(message);
}

void DebugDraw::Warn(bool condition, covane::String* message)
{
    if (!condition)
        KemraEngine::Debug::LogWarningMessage(message);
}

void DebugDraw::DrawMarker(Vector3 position, KemraEngine::Color colour, float size, bool detailed)
{
    // Each line runs from -half to +half around the position, so it is twice as long as the vector
    // given.
    const auto line = [&](Vector3 half) {
        KemraEngine::Debug::DrawLine(position - half, position + half, colour);
    };
    line(Vector3(size, 0.0f, 0.0f));
    line(Vector3(0.0f, size, 0.0f));
    line(Vector3(0.0f, 0.0f, size));
    if (!detailed)
        return;
    // Mirrored through the centre, these four vectors reach all eight corners of a cube with edge
    // 2 * size.
    line(Vector3(size, size, size));
    line(Vector3(-size, size, size));
    line(Vector3(size, size, -size));
    line(Vector3(-size, size, -size));
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(DebugDraw, Assert, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DebugDraw, Warn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DebugDraw, DrawMarker, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DebugDraw, DrawMarkerAt, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(DebugDrawClass, WithMethods(Game::DeclareGameClass("DebugDraw", "System.Object",
    kTypePublic | kTypeSealed, sizeof(DebugDraw)), kMethods))
}
