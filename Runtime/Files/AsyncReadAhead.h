#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

class File;

// The bytes that follow a file's last read, read in one piece once the reads
// of that file run on from each other. A loader that reads a file block by
// block then costs one file read per window instead of one per block, and
// a block that lies in the window is a copy, cheap enough for the requester
// to make itself. The window grows with the run, as each fill shows the
// file is read on: a short run reads little it does not use, a long one
// crosses to the read thread seldom. Only one file's run is followed at a
// time: that of the last read.
// Thread safety: one thread at a time (the read manager's cache lock).
class AsyncReadAhead
{
public:
    // The first fill of a run, doubled by each next one up to the largest.
    static constexpr uint64_t kFirstWindowSize = 64 * 1024;
    static constexpr uint64_t kWindowSize = 1024 * 1024;
    // Larger reads are read straight: their file read costs little more than
    // the copy of their bytes, which the window would only make twice.
    static constexpr uint64_t kLargestRead = kFirstWindowSize / 2;

    AsyncReadAhead() = default;
    ~AsyncReadAhead();
    AsyncReadAhead(const AsyncReadAhead&) = delete;
    AsyncReadAhead& operator=(const AsyncReadAhead&) = delete;

    // Copies the bytes from the window when it holds all of them; false,
    // with nothing done, otherwise.
    bool Copy(const char* path, uint64_t offset, void* buffer, uint64_t size);
    // Reads the window from `offset` of `file` when this read of `path`
    // starts where the last one ended, then copies from it. False, with
    // nothing copied, when it does not or the window does not hold all
    // `size` bytes (the file ends before); the caller then reads straight.
    bool Fill(File& file, const char* path, uint64_t offset, void* buffer, uint64_t size);
    // Records where a read of `path` ended: the next read that starts there
    // fills the window.
    void NoteRead(const char* path, uint64_t offset, uint64_t size);
    // The file was closed: what the window holds of it may be stale.
    void Forget(const char* path);

private:
    bool Holds(const char* path, uint64_t offset, uint64_t size) const;

    EngineString m_Path;
    // Where the last read of m_Path ended, and how much its next fill reads.
    uint64_t m_RunEnd = 0;
    uint64_t m_FillSize = kFirstWindowSize;
    // m_Length bytes of m_Path from m_Offset; empty when m_Length is 0.
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint8_t* m_Window = nullptr;
    uint64_t m_Capacity = 0;
};
