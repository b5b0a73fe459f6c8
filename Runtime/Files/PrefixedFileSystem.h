#pragma once

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/FileAdapter.h"
#include "Runtime/Files/VirtualFileSystem.h"

// The part a handler serving paths under its own prefix ("mem:/",
// "archive:/") shares with the others: the prefix, kept without a trailing
// "/", absolute paths made from it and parents looked up among the handler's
// own nodes.
// Thread safety: the prefix is fixed at construction; HasNode is the
// handler's own, under its own lock.
class PrefixedFileSystem : public IFileForwardingHandler<FileSystemHandler>
{
public:
    explicit PrefixedFileSystem(const char* prefix);

    // The prefix joined with `path` (null: the prefix alone).
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    // `parent`: the path without its last component; true when the handler
    // has a node there.
    bool GetParentPath(const char* path, EngineString& parent) override;

    const EngineString& GetPrefix() const { return m_Prefix; }

protected:
    // Whether a node (file or directory) answers `path`.
    virtual bool HasNode(const char* path) = 0;

    // The key of a directory to list: `key` without one trailing "/".
    static EngineString ListedDirectoryKey(EngineString key);
    // The listing entry of the node at `key`: its path (after the prefix when
    // the listing was asked for by an absolute path, cut to the entry's room),
    // neither a link nor hidden. The caller fills the rest.
    FileEntryInfo ListedEntry(const EngineString& key, bool absolute) const;

    const EngineString m_Prefix;
};
