#pragma once

#include <memory>

#include "Platform/Foundation/NSOperationQueue.h"
#include "Platform/Foundation/NSURLConnection.h"

class JQVConnectionOperation;

// The one operation queue every HTTP request of the library runs on, made on
// first use and kept for the process.
// Thread safety: any thread (the queue's own).
class JQVConnectionQueueManager
{
public:
    static JQVConnectionQueueManager& SharedConnectionQueueManager();

    std::shared_ptr<JQVConnectionOperation> AddRequestToQueue(const NSURLRequest& request,
        std::shared_ptr<NSURLConnectionDelegate> delegate);
    NSOperationQueue& GetQueue() { return m_Queue; }

private:
    NSOperationQueue m_Queue;
};
