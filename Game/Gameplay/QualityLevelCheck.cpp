/*
 * Logs the graphics quality level on the first Update and, when setsLevel is on, changes it and
 * logs a second line in the same frame.
 */
#include "Game/Gameplay/QualityLevelCheck.h"

#include <cstdio>

#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/TextAsset.h"

namespace
{
void ReportLevel(const char* when)
{
    char line[96];
    std::snprintf(line, sizeof line, "quality-check: level %d %s",
        KemraEngine::QualitySettings::GetQualityLevel(), when);
    KemraEngine::Debug::Log(covane::StringNew(line));
}
}

void QualityLevelCheck::Update()
{
    if (done)
        return;
    // Set before the early return below, so the level is reported once whether or not there is one
    // to set.
    done = true;
    ReportLevel("at start");
    if (!setsLevel)
        return;
    KemraEngine::QualitySettings::SetQualityLevel(level, true);
    // Reads the level back from the engine instead of printing the field, so the line shows what
    // took effect.
    ReportLevel("after SetQualityLevel");
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(QualityLevelCheck, setsLevel, kFieldPublic),
    COVANE_FIELD(QualityLevelCheck, level, kFieldPublic),
    COVANE_FIELD(QualityLevelCheck, done, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(QualityLevelCheck, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(QualityLevelCheckClass, With(Game::DeclareGameClass("QualityLevelCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(QualityLevelCheck)), kFields, kMethods))
}
