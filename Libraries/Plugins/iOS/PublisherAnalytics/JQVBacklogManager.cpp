/*
 * Keeps unsent calls on disk as binary property lists in one folder per day, and hands them back
 * one file at a time. Saving takes the parameters out of the responses, splits them into slices
 * and writes each under the first free name. Restoring walks a sorted list of paths that Scan
 * builds, and deletes each file as it is read along with the date folders this empties. From then
 * on the returned requests exist in memory alone, so a caller that cannot send them has to save
 * them again.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Classes/Kemra/KemraPaths.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClock.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
// Enough for any number of saves within one second.
constexpr int kMaxNameAttempts = 100000;

std::string ParentOf(const std::string& path)
{
    // A path without a slash has the empty text as its parent, which ends the climb in
    // RemoveEmptyParents.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasBacklogExtension(const std::string& name)
{
    const std::string suffix = std::string(".") + JQVBacklogManager::kExtension;
    // The name must be longer than the suffix, so a file called just by the extension does not
    // count.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<PropertyListValue> ParametersOf(const std::vector<std::shared_ptr<JQVBackendResponse>>& responses)
{
    std::vector<PropertyListValue> parameters;
    parameters.reserve(responses.size());
    // Copies the parameters in queue order; headers and login data are not kept. No entry may be
    // null.
    for (const auto& response : responses)
        parameters.push_back(response->GetParams());
    return parameters;
}

// Writes one file; EEXIST in `error` when the name is taken.
bool WriteBacklogFile(const std::vector<PropertyListValue>& parameters, const std::string& path,
    NSFileManager::Writer writer, void* context, int& error)
{
    PropertyListValue root;
    root.kind = PropertyListValue::kArray;
    root.array = parameters;
    const std::string bytes = WriteBinaryPropertyList(root);
    if (bytes.empty())
    {
        // Any code other than EEXIST makes WriteFirstFree give up; trying more names would not
        // help a list that cannot be encoded.
        error = EINVAL;
        return false;
    }
    return NSFileManager::CreateFileAtPathNoReplace(path, bytes, JQVBacklogManager::kTemporaryPrefix, &error,
        writer, context);
}

void LogFileFailure(const std::string& path)
{
    NSLog("Could not create backlog file at path: %s\n", path.c_str());
}
}

JQVBacklogManager& JQVBacklogManager::SharedBacklogManager()
{
    static JQVBacklogManager s_Manager;
    return s_Manager;
}

std::string JQVBacklogManager::BacklogRoot()
{
    const char* library = KemraGetLibraryDirectory();
    return library != nullptr ? std::string(library) + "/analytics" : std::string();
}

std::string JQVBacklogManager::DirectoryForToday(time_t now) const
{
    const struct tm local = JQVClock::LocalDate(now);
    char date[32];
    // Zero padding makes text order match date order, which the sort in Scan relies on: 09 sorts
    // before 10, where a bare 9 would come after it.
    std::snprintf(date, sizeof(date), "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return BacklogRoot() + "/" + date;
}

bool JQVBacklogManager::SaveParameters(const std::vector<PropertyListValue>& parameters, const std::string& path)
{
    int error = 0;
    // The path is used as given: its folder is not created here, and a name already taken is a
    // failure, not a reason to try another.
    if (WriteBacklogFile(parameters, path, m_Writer, m_WriterContext, error))
        return true;
    LogFileFailure(path);
    return false;
}

bool JQVBacklogManager::SaveQueue(const std::vector<std::shared_ptr<JQVBackendResponse>>& responses,
    const std::string& path)
{
    return SaveParameters(ParametersOf(responses), path);
}

bool JQVBacklogManager::WriteFirstFree(const std::string& directory, const std::string& stem, int& n,
    const std::vector<PropertyListValue>& parameters, std::string& written)
{
    // Two saves in one second (or a split save after a plain one) must not
    // overwrite each other: a taken name moves on to the next counter.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt)
    {
        // Counter 0 gives the plain stem and 1 gives the stem with _1. The counter belongs to the
        // caller and is left at the name that worked, so the next slice need not retry earlier
        // ones.
        const std::string name =
            n == 0 ? stem + "." + kExtension : stem + "_" + std::to_string(n) + "." + kExtension;
        const std::string path = directory + "/" + name;
        int error = 0;
        if (WriteBacklogFile(parameters, path, m_Writer, m_WriterContext, error))
        {
            written = path;
            return true;
        }
        // A taken name is the one error worth another attempt; others, such as a full disk, would
        // repeat for each name.
        if (error != EEXIST)
        {
            LogFileFailure(path);
            return false;
        }
        ++n;
    }
    LogFileFailure(directory + "/" + stem);
    return false;
}

bool JQVBacklogManager::SaveQueueToBacklog(const std::vector<std::shared_ptr<JQVBackendResponse>>& responses)
{
    // Nothing to save counts as success and leaves no folder or file behind.
    if (responses.empty())
        return true;
    const time_t now = JQVClock::Now();
    const std::string directory = DirectoryForToday(now);
    std::string error;
    if (!NSFileManager::CreateDirectoryAtPath(directory, &error))
    {
        NSLog("Could not create backlog directories: %s\n", error.c_str());
        return false;
    }
    char stem[32];
    std::snprintf(stem, sizeof(stem), "%.0f", (double)now);
    const std::vector<PropertyListValue> parameters = ParametersOf(responses);
    // A queue that fits one file uses the plain name, and a split one numbers from 1. With a limit
    // of 3, seven requests would become _1 and _2 with three each and _3 with one, if those names
    // are free.
    int n = parameters.size() <= kMaxRequestsPerFile ? 0 : 1;
    std::vector<std::string> written;
    for (size_t start = 0; start < parameters.size(); start += kMaxRequestsPerFile)
    {
        const size_t end = std::min(parameters.size(), start + kMaxRequestsPerFile);
        const std::vector<PropertyListValue> slice(parameters.begin() + (long)start, parameters.begin() + (long)end);
        std::string path;
        if (!WriteFirstFree(directory, stem, n, slice, path))
        {
            // All or nothing: the caller keeps the whole queue, so the
            // slices already written would be sent twice.
            for (const std::string& done : written)
                NSFileManager::RemoveItemAtPath(done);
            return false;
        }
        written.push_back(path);
        ++n;
    }
    return true;
}

void JQVBacklogManager::Scan()
{
    m_Next = 0;
    m_Paths.clear();
    for (const std::string& path : NSFileManager::SubpathsOfDirectoryAtPath(BacklogRoot()))
    {
        const std::string name = NameOf(path);
        // A temporary file is what a write left when the process died in it.
        if (name.rfind(kTemporaryPrefix, 0) == 0)
            NSFileManager::RemoveItemAtPath(path);
        else if (HasBacklogExtension(name))
            m_Paths.push_back(path);
    }
    // Directory listings promise no order; sorting by path puts earlier days first.
    std::sort(m_Paths.begin(), m_Paths.end());
}

void JQVBacklogManager::RemoveEmptyParents(const std::string& file)
{
    const std::string root = BacklogRoot();
    std::string directory = ParentOf(file);
    // Three levels match the day, month and year folders of DirectoryForToday.
    for (int level = 0; level < 3; ++level)
    {
        // Never the analytics folder or anything above it, however shallow
        // the file was.
        if (directory.size() <= root.size() || directory.compare(0, root.size() + 1, root + "/") != 0)
            return;
        // A folder that still holds something ends the climb, since its parents cannot be empty
        // either.
        if (!NSFileManager::ContentsOfDirectoryAtPath(directory).empty() || !NSFileManager::RemoveItemAtPath(directory))
            return;
        directory = ParentOf(directory);
    }
}

std::vector<PropertyListValue> JQVBacklogManager::ParseBacklog(const std::string& bytes)
{
    std::vector<PropertyListValue> requests;
    PropertyListValue root;
    // The root must be an array, as WriteBacklogFile stores it. An empty result still lets the
    // caller move on to the next file.
    if (!ParsePropertyList(bytes.data(), bytes.size(), root) || root.kind != PropertyListValue::kArray)
    {
        NSLog("WARNING: a backlog file is not a list of requests and is dropped\n");
        return requests;
    }
    for (PropertyListValue& element : root.array)
    {
        if (element.kind == PropertyListValue::kDictionary)
            requests.push_back(std::move(element));
        else
            NSLog("WARNING: skipping a backlog entry that is not a dictionary\n");
    }
    return requests;
}

std::optional<std::vector<PropertyListValue>> JQVBacklogManager::RestoreQueueFromBacklog()
{
    // The disk is scanned again once the list is used up, so files saved in the meantime are found
    // then, not in the middle of a pass.
    if (m_Paths.empty() || m_Next >= m_Paths.size())
        Scan();
    // No value means the backlog is empty, while an empty list means one file held nothing usable
    // and more may follow. A loop over the backlog must stop on the former, not the latter.
    if (m_Paths.empty())
        return std::nullopt;
    const std::string path = m_Paths[m_Next++];
    std::string bytes;
    std::vector<PropertyListValue> requests;
    if (NSFileManager::ContentsAtPath(path, bytes))
        requests = ParseBacklog(bytes);
    // Deleted even when unreadable: a damaged file would otherwise be read
    // again on every start.
    NSFileManager::RemoveItemAtPath(path);
    RemoveEmptyParents(path);
    return requests;
}

void JQVBacklogManager::SetWriterForTests(NSFileManager::Writer writer, void* context)
{
    // The context is kept as a bare pointer and handed to the writer at each save, so it must stay
    // valid until it is replaced or Reset runs.
    m_Writer = writer;
    m_WriterContext = context;
}

void JQVBacklogManager::Reset()
{
    // Forgets the scan but leaves the files on disk; with the list empty, the next restore scans
    // afresh.
    m_Paths.clear();
    m_Next = 0;
    m_Writer = nullptr;
    m_WriterContext = nullptr;
}
