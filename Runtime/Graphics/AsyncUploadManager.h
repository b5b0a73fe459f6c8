#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Mutex.h"

class Object;

// Texture data uploads to the graphics device, each named by a fence: a
// 64-bit number that grows with every queued upload. Loaders keep an object
// that still waits for its upload out of the scene until its fence passed.
// This host's device takes data at once, so an upload is done by the next
// ProcessAsyncUploads.
//
// Thread safety: every call from any thread; m_Mutex guards the pending table.
class AsyncUploadManager
{
public:
    AsyncUploadManager() = default;
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Queues the data upload of the object with `instanceID` and answers its fence.
    uint64_t QueueUpload(int32_t instanceID);
    // The fence of the object's pending upload; 0 for an object that waits
    // for none (and always for classes other than Texture2D and its kin).
    uint64_t GetUploadFence(const Object& object);
    // True once the upload the fence names is done.
    bool IsFencePassed(uint64_t fence);
    // Completes every queued upload.
    void ProcessUploads();

private:
    Mutex m_Mutex;
    std::map<int32_t, uint64_t> m_Pending;
    uint64_t m_LastQueued = 0;
    uint64_t m_LastPassed = 0;
};

AsyncUploadManager& GetAsyncUploadManager();
// Lets the device run queued uploads (once per integration step).
void ProcessAsyncUploads();
