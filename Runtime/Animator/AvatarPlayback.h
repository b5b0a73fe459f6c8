#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Core/dynamic_array.h"

namespace kinetra
{
struct AvatarMemory;
struct ControllerMemory;
}

// An Animator's recorder: while it records, every evaluated frame keeps a
// snapshot of the Animator's avatar memory and its controller's memory, each
// flattened into one block, with a time stamp; playing back copies the
// snapshot for a time into the Animator again. Nothing in the player starts
// it; the operations that would (mode, speed, capacity) size the frames
// first.
// Frame capacity: -1 no frame storage yet (recording warns and keeps
// nothing), 0 or less frames grow without limit, above 0 a ring of that many
// frames in which the oldest is overwritten.
// Thread safety: main thread, while no job of its Animator runs.
class AvatarPlayback
{
public:
    struct Frame
    {
        kinetra::AvatarMemory* avatar = nullptr;
        kinetra::ControllerMemory* controller = nullptr;
        uint32_t controllerSize = 0;
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemoryLabel label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Clears the frames; a positive capacity makes the ring's slots at once.
    void SetFrameCapacity(int32_t capacity);
    int32_t GetFrameCapacity() const { return m_FrameCapacity; }

    // The snapshot `delta` after the cursor frame (time 0 for the first).
    void RecordFrame(float delta, const kinetra::AvatarMemory& avatar, const kinetra::ControllerMemory* controller);
    // Moves the cursor to the last frame not later than `time` (the first
    // frame for an earlier time) and hands out its blocks; its time, or 0
    // and no blocks while empty.
    float Seek(float time, const Frame** found);
    // -1 while the cursor is -1.
    float GetCursorTime() const;
    float GetStopTime() const;
    void Clear();

    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetStopIndex() const { return m_StopIndex; }
    int32_t GetCursorIndex() const { return m_CursorIndex; }
    const dynamic_array<Frame>& GetFrames() const { return m_Frames; }

private:
    void FreeFrame(Frame& frame);
    int32_t Following(int32_t index) const;

    dynamic_array<Frame> m_Frames;
    int32_t m_FrameCapacity = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_CursorIndex = -1;
    kinetra::memory::KinetraAllocator m_Allocator;
};
