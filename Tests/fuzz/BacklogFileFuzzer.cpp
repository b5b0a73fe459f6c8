// A backlog file of any bytes: restoring it never crashes, gives only
// parameter dictionaries (each posted again as a request), and the file is
// gone afterwards, readable or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Classes/Kemra/KemraPaths.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
std::string s_Day;
// Never destroyed: the library's own statics go first at exit.
std::shared_ptr<JQVBackendConnection>* s_Connection = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kemra-fuzz-backlog-XXXXXX";
    setenv("KEMRA_APP_ROOT", mkdtemp(pattern), 1);
    KemraResetDirectories();
    s_Day = JQVBacklogManager::BacklogRoot() + "/2023/11/14";
    // The warnings of damaged files would drown the fuzzer's own output.
    NSLogSetObserver(nullptr);
    s_Connection = new std::shared_ptr<JQVBackendConnection>(
        JQVBackendConnection::InitWithURL("http://127.0.0.1:9/zerdo/bi/v1", "KEY1", "s3cr3t"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!NSFileManager::CreateDirectoryAtPath(s_Day, nullptr))
        std::abort();
    const std::string path = s_Day + "/1700000000.backlog";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    JQVBacklogManager& backlog = JQVBacklogManager::SharedBacklogManager();
    auto restored = backlog.RestoreQueueFromBacklog();
    if (!restored || NSFileManager::FileExistsAtPath(path) || backlog.RestoreQueueFromBacklog())
        std::abort();
    for (const PropertyListValue& params : *restored)
    {
        if (params.kind != PropertyListValue::kDictionary)
            std::abort();
        auto response = (*s_Connection)->CallAnalyticsRemoteMethodWithPOSTData(params);
        if (response->GetRequest().httpBody.empty() && !params.dictionary.empty())
            std::abort();
    }
    return 0;
}
