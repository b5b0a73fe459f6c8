#pragma once

#include "Game/GameAssembly.h"

// The share sheet's facade. This build carries no share service: every
// operation writes its fixed line to the debug log and answers its fixed
// value; Init only records that the run asked for it.
struct ShareFacade : covane::Object
{
    static constexpr const char* kScriptTypeName = "ShareFacade";

    static bool initialised;
    // The score a screenshot share would carry once it is taken.
    static int32_t pendingScore;

    static void Init() { initialised = true; }
    static bool IsAvailable() { return false; }
    static void ShareResult(covane::String* text);
    static void ShareImage(int32_t score);
    static void ShareScore(int32_t score);
    static void ShareScreenshot(bool withText);
    // False: there is no share sheet to take the text.
    static bool ShareText();
    static void ShareOptions();
};
