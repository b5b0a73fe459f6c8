#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/PropertyList.h"

class JQVBackendResponse;

// The backlog files: requests that were not answered, kept across runs.
// Each file is a binary property list whose root is an array of the posted
// parameter dictionaries (at most kMaxRequestsPerFile), kept under
// <Library>/analytics/yyyy/MM/dd/ as "<seconds>.backlog", or
// "<seconds>_<n>.backlog" when a save is split or the plain name is taken: a
// file is never replaced. Files are written under a temporary name and given
// their own only when complete, so a crash never leaves a partial backlog.
// Thread safety: main thread only.
class JQVBacklogManager
{
public:
    static constexpr size_t kMaxRequestsPerFile = 625;
    static constexpr const char* kExtension = "backlog";
    // Temporary files begin so (and never end in the extension).
    static constexpr const char* kTemporaryPrefix = ".pending-";

    static JQVBacklogManager& SharedBacklogManager();

    // Writes the requests' parameter dictionaries, in order. An empty list
    // writes nothing and succeeds. False (with a logged line, and no file of
    // this save left) when the directories or any file could not be made.
    bool SaveQueueToBacklog(const std::vector<std::shared_ptr<JQVBackendResponse>>& responses);
    // One file of at most kMaxRequestsPerFile requests at `path`, never
    // replacing one; false with the logged line otherwise.
    bool SaveQueue(const std::vector<std::shared_ptr<JQVBackendResponse>>& responses, const std::string& path);
    bool SaveParameters(const std::vector<PropertyListValue>& parameters, const std::string& path);

    // The next backlog file's dictionaries, its file deleted (with the day,
    // month and year folders it leaves empty); none when no file is left.
    // A file that does not parse gives an empty list and is deleted too;
    // elements that are not dictionaries are skipped with a warning.
    std::optional<std::vector<PropertyListValue>> RestoreQueueFromBacklog();

    // <Library>/analytics.
    static std::string BacklogRoot();
    // Parses a backlog file's bytes as RestoreQueueFromBacklog does.
    static std::vector<PropertyListValue> ParseBacklog(const std::string& bytes);

    // Tests: the writer every file goes through (null: the file manager's),
    // and forgetting the last scan.
    void SetWriterForTests(NSFileManager::Writer writer, void* context);
    void Reset();

private:
    std::string DirectoryForToday(time_t now) const;
    // Writes to the first free name of `stem` from counter `n` (0: no
    // counter); the path written in `written`.
    bool WriteFirstFree(const std::string& directory, const std::string& stem, int& n,
        const std::vector<PropertyListValue>& parameters, std::string& written);
    void Scan();
    void RemoveEmptyParents(const std::string& file);

    std::vector<std::string> m_Paths;
    size_t m_Next = 0;
    NSFileManager::Writer m_Writer = nullptr;
    void* m_WriterContext = nullptr;
};
