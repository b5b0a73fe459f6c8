// Writes the seeds of the backlog-file fuzz target with the backlog's own
// writer: seeds_backlogfileseeds backlog_file <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace
{
// Builds request dictionaries and stores them two ways. The backlog manager saves lists made only
// of requests, while an array with a foreign element goes straight through the property list
// writers, in binary and XML.
PropertyListValue Request(const std::string& method, const char* data)
{
    PropertyListValue params;
    params.kind = PropertyListValue::kDictionary;
    JQVSetValue(params, "method", PropertyListValue::String(method));
    JQVSetValue(params, "timestamp", PropertyListValue::String("1700000000"));
    JQVSetValue(params, "is_new_user", PropertyListValue::Integer(1));
    // Null leaves the key out, while an empty string stores an empty value: app_start has no data,
    // app_background has empty data.
    if (data != nullptr)
        JQVSetValue(params, "data", PropertyListValue::String(data));
    JQVSetValue(params, "api_sig", PropertyListValue::String("c2lnbmF0dXJl"));
    return params;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s backlog_file <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    JQVBacklogManager& backlog = JQVBacklogManager::SharedBacklogManager();
    // Clears what an earlier run left, so the saves below start without old files. A missing file
    // does no harm, as the result is ignored.
    std::remove((folder + "/three.backlog").c_str());
    std::remove((folder + "/one.backlog").c_str());
    PropertyListValue mixed;
    mixed.kind = PropertyListValue::kArray;
    // The string is not a dictionary, and the fuzzer aborts if restoring ever returns one, so this
    // seed leads straight to that rule.
    mixed.array = {Request("app_start", nullptr), PropertyListValue::String("stray")};
    const bool ok =
        backlog.SaveParameters({Request("app_start", nullptr), Request("game_action", "{ \"k\" : \"v\" }"),
                                   Request("app_background", "")},
            folder + "/three.backlog") &&
        backlog.SaveParameters({Request("app_end", nullptr)}, folder + "/one.backlog") &&
        fuzzseeds::WriteSeed(folder + "/mixed", WriteBinaryPropertyList(mixed)) &&
        fuzzseeds::WriteSeed(folder + "/xml", WritePropertyList(mixed));
    return ok ? 0 : 1;
}
