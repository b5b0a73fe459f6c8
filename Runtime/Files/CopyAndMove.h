#pragma once

#include <cstdint>

class VfsEntry;

// Copying and moving files and whole trees between any two entries, also
// when different handlers serve them. Failures answer false and leave the
// reason in the entries' error codes.
// Thread safety: one thread at a time per pair of entries.

enum CopyMoveFlags : uint32_t
{
    // Delete the destination (recursively) before copying.
    kCopyMoveDeleteDestination = 1,
    // Move only: keep an existing destination as "<destination>.bak" until
    // the move succeeded, and put it back when it failed.
    kCopyMoveKeepBackup = 2,
};

// A directory source is copied level by level, each record with
// kCopyMoveDeleteDestination. A destination equal to or inside the source
// (same handler) fails with error 14 before anything is written.
bool CopyFileOrDirectory(VfsEntry& source, VfsEntry& destination, uint32_t flags);
// One handler: its own Move, falling back to copy and delete when that
// answers error 10 or 15; different handlers always copy and delete.
bool MoveFileOrDirectory(VfsEntry& source, VfsEntry& destination, uint32_t flags);
