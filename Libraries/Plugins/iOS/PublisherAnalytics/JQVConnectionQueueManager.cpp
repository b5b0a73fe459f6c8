/*
 * Wraps each request and its delegate in an operation, adds it to one process-wide queue and
 * returns it, so the caller can cancel it later.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionQueueManager.h"

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionOperation.h"

JQVConnectionQueueManager& JQVConnectionQueueManager::SharedConnectionQueueManager()
{
    // Never destroyed: requests may still run while the process exits.
    static JQVConnectionQueueManager* s_Shared = new JQVConnectionQueueManager();
    return *s_Shared;
}

std::shared_ptr<JQVConnectionOperation> JQVConnectionQueueManager::AddRequestToQueue(const NSURLRequest& request,
    std::shared_ptr<NSURLConnectionDelegate> delegate)
{
    // The operation copies the request, so the caller may change or rebuild its own afterwards.
    auto operation = std::make_shared<JQVConnectionOperation>(std::move(delegate), request);
    m_Queue.AddOperation(operation);
    return operation;
}
