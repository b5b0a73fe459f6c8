/*
 * Copies and moves files and directory trees between virtual file system entries. When both
 * entries share their handlers, the handler's own Copy or Move is tried; otherwise file bytes are
 * streamed through a buffer, and directories are walked entry by entry through
 * CopyFileOrDirectory. A move that cannot be a rename becomes a copy followed by deletion of the
 * source, and each failing step tries to put the earlier state back. The error code in the source
 * entry decides whether a failed rename may fall back to copying.
 */
#include "Runtime/Files/CopyAndMove.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
constexpr uint64_t kCopyBufferSize = 65536;
// What the backup of a move's destination gets from the handler's SetFlags
// (on the device: excluded from backups).
constexpr uint32_t kBackupFlagsMask = 11;
constexpr uint32_t kBackupFlagsValues = 3;

bool SameHandlers(const VfsEntry& a, const VfsEntry& b)
{
    return a.Handler() == b.Handler() && a.AccessorHandler() == b.AccessorHandler();
}

// Copying a directory into itself would list the copy again at each level
// and never end.
bool IsInsideSource(VfsEntry& source, VfsEntry& destination)
{
    if (!SameHandlers(source, destination))
        return false;
    // Compares absolute paths without trailing slashes. With the source "/a/b", the destination
    // "/a/b/c" has '/' at index 4 and is inside, while "/a/bc" has 'c' there and is not. Equal
    // paths count as inside.
    EngineString from = source.Handler()->ToAbsolute(source.Path());
    EngineString to = destination.Handler()->ToAbsolute(destination.Path());
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    if (to.compare(0, from.size(), from) != 0)
        return false;
    return to.size() == from.size() || to[from.size()] == '/';
}

bool CopyDirectory(VfsEntry& source, VfsEntry& destination)
{
    if (!destination.CreateAsDir())
        return false;
    FileEntryInfoArray listing;
    int counter = 0;
    if (!source.Handler()->Enumerate(source, listing, false, &counter, 0))
        return false;
    for (const FileEntryInfo& record : listing)
    {
        VfsEntry from(record.m_Path);
        EngineString target = AppendPathName(destination.Path(), GetLastPathNameComponent(record.m_Path));
        VfsEntry to(target.c_str());
        // Entries below the top are copied with the delete flag whatever the caller passed, so a
        // child of the same name is replaced. The first failure stops the walk and leaves the
        // partial copy for the caller to remove.
        if (!CopyFileOrDirectory(from, to, kCopyMoveDeleteDestination))
            return false;
    }
    return true;
}

bool CopyFileContents(VfsEntry& source, VfsEntry& destination)
{
    FileAccessor from;
    FileAccessor to;
    if (!from.Open(source, kReadPermission) || !to.Open(destination, kWritePermission))
        return false;
    const uint64_t size = from.GetSize();
    if (size == 0)
        return true;
    const uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    void* buffer = KEMRA_MALLOC(kMemTempAlloc, static_cast<size_t>(bufferSize));
    bool ok = true;
    for (uint64_t copied = 0; ok && copied < size;)
    {
        uint64_t read = 0;
        uint64_t written = 0;
        // Each pass asks for a full buffer and advances by what was read: 150000 bytes go as
        // 65536, 65536 and 18928. A read of 0 bytes counts as failure, or a source that shrank
        // meanwhile would loop forever.
        ok = from.Read(bufferSize, buffer, &read) && read != 0 && to.Write(read, buffer, &written) && written == read;
        copied += read;
    }
    KEMRA_FREE(kMemTempAlloc, buffer);
    // A failed close of the destination also fails the copy, so a move does not go on to delete
    // its source.
    return ok && to.Close();
}

void DeleteCopyAfterFailure(VfsEntry& source, VfsEntry& destination, bool recursive)
{
    if (!destination.Delete(recursive))
        LogError(FormatString("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
            source.Path(), destination.Path()));
}

bool MoveDirectoryByCopy(VfsEntry& source, VfsEntry& destination)
{
    // The source is renamed aside before it is deleted, so a deletion that fails halfway damages
    // the renamed tree and not the one at the original path. If the rename is unsupported or
    // crosses devices, the source is deleted in place; after another error the copy is removed and
    // the source stays.
    EngineString movedPath = AppendPathNameExtension(source.Path(), "tmp");
    VfsEntry moved(movedPath.c_str());
    VfsEntry* toDelete = &moved;
    if (!SameHandlers(source, moved))
        toDelete = &source;
    else if (!source.Handler()->Move(source, moved))
    {
        if (source.m_Error != kFileSystemErrorCrossDevice && source.m_Error != kFileSystemErrorNotSupported)
        {
            DeleteCopyAfterFailure(source, destination, true);
            return false;
        }
        toDelete = &source;
    }
    if (toDelete->Delete(true))
        return true;
    // Taken over before the restore, which works on fresh entries, so the caller sees why the
    // deletion failed.
    source.m_Error = toDelete->m_Error;
    VfsEntry restoredFrom(destination.Path());
    VfsEntry restoredTo(source.Path());
    // Flags 0 keep what is left at the source path from being deleted first. The copy at the
    // destination stays, as the message says.
    if (!CopyFileOrDirectory(restoredFrom, restoredTo, 0))
        LogError(FormatString("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                              "Backup is located at '%s'",
            source.Path(), destination.Path(), destination.Path()));
    return false;
}

bool MoveByCopy(VfsEntry& source, VfsEntry& destination, uint32_t flags)
{
    const bool isDirectory = source.IsDir();
    if (!CopyFileOrDirectory(source, destination, flags))
    {
        DeleteCopyAfterFailure(source, destination, true);
        return false;
    }
    if (isDirectory)
        return MoveDirectoryByCopy(source, destination);
    if (source.Delete(false))
        return true;
    // The source could not be deleted, so the copy goes instead, to avoid leaving the file in both
    // places.
    DeleteCopyAfterFailure(source, destination, false);
    return false;
}

// The backup of a move's destination, made only for kCopyMoveKeepBackup.
bool MakeBackup(VfsEntry& destination, VfsEntry& backup)
{
    if (!SameHandlers(destination, backup))
    {
        // A backup is made by renaming, which needs one handler for both paths. The error goes to
        // the destination entry, not the source.
        destination.m_Error = kFileSystemErrorCrossDevice;
        return false;
    }
    if (!destination.Handler()->Move(destination, backup))
        return false;
    backup.SetFlags(kBackupFlagsMask, kBackupFlagsValues);
    return true;
}
}

bool CopyFileOrDirectory(VfsEntry& source, VfsEntry& destination, uint32_t flags)
{
    if (source.Handler() == nullptr || destination.Handler() == nullptr)
        return false;
    // Must come before the deletion below: with equal paths, that would erase the source before it
    // is copied.
    if (IsInsideSource(source, destination))
    {
        source.m_Error = kFileSystemErrorOther;
        return false;
    }
    // The result is ignored, as there may be nothing to delete.
    if (flags & kCopyMoveDeleteDestination)
        destination.Delete(true);
    if (source.IsDir())
        return CopyDirectory(source, destination);
    if (SameHandlers(source, destination))
        return source.Handler()->Copy(source, destination);
    return CopyFileContents(source, destination);
}

bool MoveFileOrDirectory(VfsEntry& source, VfsEntry& destination, uint32_t flags)
{
    if (source.Handler() == nullptr || destination.Handler() == nullptr)
        return false;
    if (SameHandlers(source, destination))
    {
        if (IsInsideSource(source, destination))
        {
            source.m_Error = kFileSystemErrorOther;
            return false;
        }
        if (source.Handler()->Move(source, destination))
            return true;
        // Just these two errors mean that a copy may work where the rename did not; after another
        // one the move ends with both paths left to the handler.
        if (source.m_Error != kFileSystemErrorCrossDevice && source.m_Error != kFileSystemErrorNotSupported)
            return false;
    }
    else
        source.m_Error = kFileSystemErrorCrossDevice;

    EngineString backupPath = AppendPathNameExtension(destination.Path(), "bak");
    VfsEntry backup(backupPath.c_str());
    bool madeBackup = false;
    // The two low bits are compared as one value, so a backup needs them to equal
    // kCopyMoveKeepBackup exactly.
    if ((flags & 3) == kCopyMoveKeepBackup && destination.Exists())
    {
        if (!MakeBackup(destination, backup))
            return false;
        madeBackup = true;
    }
    if (MoveByCopy(source, destination, flags))
    {
        // A backup that cannot be deleted is logged but does not fail the move, since the data has
        // already arrived.
        if (madeBackup && !backup.Delete(true))
            LogError(FormatString("Unable to delete backup after file move operation from '%s' to '%s'.",
                source.Path(), destination.Path()));
        return true;
    }
    // The move answers false even when the backup is back in place; if it is not, the log tells
    // where it lies.
    if (madeBackup && !backup.Handler()->Move(backup, destination))
        LogError(FormatString("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                              "Backup is located at '%s'",
            source.Path(), destination.Path(), backup.Path()));
    return false;
}
