/*
 * Appends lines to a text file whose path is built once and kept in a static field. Append opens
 * and closes the file on every call, so no handle stays open between entries.
 */
#include "Game/Gameplay/MissingPieceLog.h"

#include <string>

#include "Platform/ScriptRuntime/StreamWriter.h"
#include "ScriptAPI/core/Application.h"

// Null until GetLogPath first runs; a later change of the data folder would not be noticed.
covane::String* MissingPieceLog::logPath = nullptr;

namespace
{
constexpr int32_t kBufferSize = 4096;
}

covane::String* MissingPieceLog::GetLogPath()
{
    if (logPath == nullptr)
    {
        const std::string folder = covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath());
        logPath = covane::StringNew((folder + "/" + kFileName).c_str());
    }
    return logPath;
}

void MissingPieceLog::Append(covane::String* text)
{
    // The `true` asks for appending, so lines from earlier calls are kept.
    covane::StreamWriter* writer =
        covane::StreamWriter::Open(GetLogPath(), true, covane::Encoding::get_UTF8(), kBufferSize);
    try
    {
        writer->WriteLine(text);
    }
    catch (...)
    {
        // Closed here as well, since the normal Close below is skipped when the write throws.
        writer->Close();
        throw;
    }
    writer->Close();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(MissingPieceLog, logPath, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MissingPieceLog, GetLogPath, kMethodPublic | kMethodStatic),
    COVANE_METHOD(MissingPieceLog, Append, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MissingPieceLogClass, With(Game::DeclareGameClass("MissingPieceLog", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MissingPieceLog)), kFields, kMethods))
}
