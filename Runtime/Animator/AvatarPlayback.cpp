/*
 * Records flattened snapshots of an Animator's memory and finds them again by time. RecordFrame
 * writes behind the cursor frame and moves the cursor there; Seek moves it within the recorded
 * range, so the next recording goes on from the sought frame. The start, stop and cursor index are
 * all -1 while nothing is recorded. Each frame owns its two blocks, which FreeFrame hands back to
 * m_Allocator.
 */
#include "Runtime/Animator/AvatarPlayback.h"

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Core/LogAssert.h"

AvatarPlayback::AvatarPlayback(MemoryLabel label) : m_Frames(label), m_Allocator(label)
{
}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
    m_Frames.clear_dealloc();
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    if (frame.avatar != nullptr)
        m_Allocator.Deallocate(frame.avatar);
    if (frame.controller != nullptr)
        kinetra::DestroyFlatControllerMemory(frame.controller, m_Allocator);
    // Resetting the slot nulls its pointers, so freeing it again does nothing.
    frame = Frame();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_StartIndex = m_StopIndex = m_CursorIndex = -1;
}

void AvatarPlayback::SetFrameCapacity(int32_t capacity)
{
    Clear();
    m_FrameCapacity = capacity;
    // A ring overwrites its slots in place: they exist before the first frame.
    if (capacity > 0)
        m_Frames.resize_initialized((size_t)capacity, Frame());
}

int32_t AvatarPlayback::Following(int32_t index) const
{
    // A ring of 3 goes 0, 1, 2, 0; from -1 the next index is 0 with or without a ring.
    const int32_t next = index + 1;
    return m_FrameCapacity > 0 ? next % m_FrameCapacity : next;
}

void AvatarPlayback::RecordFrame(float delta, const kinetra::AvatarMemory& avatar, const kinetra::ControllerMemory* controller)
{
    if (m_FrameCapacity == -1)
    {
        LogString("Could not record Animator. Frame allocation has failed.", 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    Frame frame;
    // Read before the cursor moves: a cursor frame at 1.5 and a delta of 0.5 give 2.0.
    frame.time = m_StartIndex == -1 ? 0.0f : m_Frames[(size_t)m_CursorIndex].time + delta;
    frame.avatar = kinetra::FlattenAvatarMemory(avatar, m_Allocator);
    if (controller != nullptr)
    {
        size_t size = 0;
        frame.controller = kinetra::FlattenControllerMemory(*controller, m_Allocator, &size);
        frame.controllerSize = (uint32_t)size;
    }
    const int32_t index = Following(m_CursorIndex);
    m_CursorIndex = index;
    // The first frame takes the start from -1 to 0. In a ring of 3 the fourth frame lands on index
    // 0, the oldest, so the start moves on to 1.
    if (m_StartIndex == -1 || m_StartIndex == index)
        m_StartIndex = Following(m_StartIndex);
    m_StopIndex = index;
    if (m_FrameCapacity <= 0)
    {
        // Recording again after a seek goes on from the sought frame: the
        // frames after it are dropped, so indices keep naming their frames.
        while (m_Frames.size() > (size_t)index)
        {
            FreeFrame(m_Frames.back());
            m_Frames.pop_back();
        }
        m_Frames.push_back(frame);
        return;
    }
    FreeFrame(m_Frames[(size_t)index]);
    m_Frames[(size_t)index] = frame;
}

float AvatarPlayback::Seek(float time, const Frame** found)
{
    *found = nullptr;
    if (m_StartIndex == -1)
        return 0.0f;
    int32_t result = m_StartIndex;
    // Ends at the first later frame, which relies on times not falling from start to stop. The
    // stop index is tested after its frame was looked at, so that frame can be found too.
    for (int32_t i = m_StartIndex;; i = Following(i))
    {
        if (m_Frames[(size_t)i].time <= time)
            result = i;
        else
            break;
        if (i == m_StopIndex)
            break;
    }
    m_CursorIndex = result;
    *found = &m_Frames[(size_t)result];
    return (*found)->time;
}

float AvatarPlayback::GetCursorTime() const
{
    return m_CursorIndex == -1 ? -1.0f : m_Frames[(size_t)m_CursorIndex].time;
}

float AvatarPlayback::GetStopTime() const
{
    return m_CursorIndex == -1 ? -1.0f : m_Frames[(size_t)m_StopIndex].time;
}
