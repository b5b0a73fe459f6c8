#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Application.h"

// Whether the internet is reachable, and an alert when it is not; the first
// scene's hand-over to the game scene once audio is not interrupted; and the
// 2D hit tests of polygon outlines (points are engine 2D vectors, polygons
// arrays of them; a null polygon raises NullReferenceException).
struct ConnectivityCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ConnectivityCheck";

    // Localisation keys of the offline alert and the development log line.
    static constexpr const char* NoConnectionTitle = "NoConnectionTitle";
    static constexpr const char* NoConnectionMessage = "NoConnectionMessage";
    static constexpr const char* NoConnectionButton = "NoConnectionButton";
    static constexpr const char* TextLoadingGame = "ConnectivityCheck: loading the game scene";
    static constexpr int32_t kGameSceneIndex = 1;

    // The first-scene step: 0, 1, 2, then 4 once the game scene is asked for.
    int32_t loadState;
    // Seconds still to wait in state 2.
    float loadDelay;

    void Construct();
    void Update() { StepSceneLoad(); }
    void StepSceneLoad();

    // True for any reachable network; otherwise false, after a one-button
    // alert on the device platform.
    static bool IsOnline();
    // As IsOnline, on the platform given (the device alone shows the alert).
    static bool IsOnlineOn(KemraEngine::RuntimePlatform platform);

    // 0 no contact, 1 contact, 2 the segment crosses an edge, 3 the start
    // point lies inside.
    static int32_t SegmentHitsPolygon(KemraEngine::Vector2 start, KemraEngine::Vector2 end, covane::Array* polygon);
    // SegmentHitsPolygon of (ax, ay)-(bx, by).
    static int32_t DrawBox(float ax, float ay, float bx, float by, covane::Array* polygon);
    // 0 or 2.
    static int32_t SegmentsIntersect(KemraEngine::Vector2 a1, KemraEngine::Vector2 a2, KemraEngine::Vector2 b1,
        KemraEngine::Vector2 b2);
    static bool PointOnSegment(KemraEngine::Vector2 point, KemraEngine::Vector2 start, KemraEngine::Vector2 end);
    // 0 outside, 1 on a vertex, 3 inside.
    static int32_t PointInPolygon(KemraEngine::Vector2 point, covane::Array* polygon);
};
