#pragma once

#include <string>
#include <vector>

// A stand-in of the engine's C entries for the controller's tests: every
// entry that acts is recorded by name (with its argument), the queries
// answer what the test set, and a player loop asked to quit runs the
// engine's quit path (the quit notice, the clean-up, KemraQuitApplication).
struct RecordingEngine
{
    std::vector<std::string> calls;
    bool paused = false;
    int backgroundBehaviour = 0;
    int targetFrameRate = 30;
    std::vector<int> renderingAPIs = {2};
    bool quitInNextLoop = false;
    bool cleanedUp = false;
    // The display surfaces' queries, counted without being recorded.
    int screenshotQueries = 0;
    int liveRenderSurfaces = 0;
    // The screen manager's orientation answers.
    bool autorotating = false;
    int requestedOrientation = 3;
    // What the game view reported last (KemraUpdateSurfaceSize) and what the
    // engine wants of the main display's surface; a wanted size of 0 follows
    // the reported one.
    int reportedWidth = 0;
    int reportedHeight = 0;
    int reportedOrientation = -1;
    int surfaceReports = 0;
    int wantedWidth = 0;
    int wantedHeight = 0;
    int antiAliasing = 0;
    int linearColorSpace = 0;
    int disableDepthAndStencil = 0;

    static RecordingEngine& Get();
    void Reset();
    // The calls recorded since `from`, joined by ", ".
    std::string CallsSince(size_t from) const;
};
