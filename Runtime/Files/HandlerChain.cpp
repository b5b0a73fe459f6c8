/*
 * Presents several file system handlers as one, asking them from the last added to the first, so a
 * later handler overrides earlier ones. Most operations stop at the first handler that answers
 * true. Size, type and time queries first look for the handler in which the entry exists and ask
 * only that one, since zero or false is a real answer there. Path and extended-info lookups stop
 * at the first result that differs from the no-answer value, and Enumerate alone always visits the
 * whole chain.
 */
#include "Runtime/Files/HandlerChain.h"

#include <cstring>

void HandlerChain::AddHandler(FileSystemHandler* handler)
{
    if (handler != nullptr)
        m_Handlers.push_back(handler);
}

// With three handlers the indexes run 2, 1, 0; testing before the decrement keeps the unsigned
// index from wrapping, and an empty chain answers false. Stopping at the first true matters for
// calls that change things: a Delete that succeeded in one handler is not repeated in those below
// it.
template<class Call>
bool HandlerChain::AnyAnswers(Call call)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (call(*m_Handlers[i]))
            return true;
    }
    return false;
}

// Null when no handler knows the entry; callers turn that into their own empty answer.
FileSystemHandler* HandlerChain::FirstExisting(VfsEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

bool HandlerChain::Open(VfsEntry& entry, FilePermission mode, int options)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.Open(entry, mode, options); });
}

uint64_t HandlerChain::GetSize(VfsEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr ? handler->GetSize(entry) : 0;
}

bool HandlerChain::IsHandled(const char* path)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.IsHandled(path); });
}

EngineString HandlerChain::ToAbsolute(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        EngineString result = m_Handlers[i]->ToAbsolute(path);
        // An unchanged path counts as no answer. A path that is already absolute may therefore
        // pass through the whole chain and come back as it was.
        if (result != path)
            return result;
    }
    return EngineString(path);
}

bool HandlerChain::IsAbsolute(const char* path)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.IsAbsolute(path); });
}

bool HandlerChain::GetParentPath(const char* path, EngineString& parent)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.GetParentPath(path, parent); });
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* component = m_Handlers[i]->GetLastPathComponent(path))
            return component;
    }
    return nullptr;
}

// Only the topmost handler that has the entry decides: if it holds a file there, a directory of
// the same path in a lower handler stays hidden. AnyAnswers would go on past the false and report
// the directory.
bool HandlerChain::IsDir(VfsEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsDir(entry);
}

bool HandlerChain::IsPathAttributeSet(VfsEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsPathAttributeSet(entry);
}

bool HandlerChain::IsSymLink(VfsEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsSymLink(entry);
}

FileDateTime HandlerChain::GetLastModified(VfsEntry& entry)
{
    if (FileSystemHandler* handler = FirstExisting(entry))
        return handler->GetLastModified(entry);
    FileDateTime time;
    time.Clear();
    return time;
}

// Unlike IsDir, a false here moves on to the next handler, so a lock reported by a lower one
// counts even when a higher one also has the entry.
bool HandlerChain::IsLocked(VfsEntry& entry)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.IsLocked(entry); });
}

bool HandlerChain::IsPathOptionSet(VfsEntry& entry, uint32_t value)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.IsPathOptionSet(entry, value); });
}

bool HandlerChain::SetFlags(VfsEntry& entry, uint32_t mask, uint32_t values)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.SetFlags(entry, mask, values); });
}

bool HandlerChain::CreateAsFile(VfsEntry& entry)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.CreateAsFile(entry); });
}

bool HandlerChain::CreateAsDir(VfsEntry& entry)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.CreateAsDir(entry); });
}

bool HandlerChain::Delete(VfsEntry& entry, bool recursive)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.Delete(entry, recursive); });
}

bool HandlerChain::ResolveSymLink(VfsEntry& entry, VfsEntry& target)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.ResolveSymLink(entry, target); });
}

bool HandlerChain::Lock(VfsEntry& entry, int mode)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.Lock(entry, mode); });
}

bool HandlerChain::Copy(VfsEntry& source, VfsEntry& destination)
{
    // Both entries go to the same handler, so one handler must manage the whole copy; Move works
    // alike.
    return AnyAnswers([&](FileSystemHandler& h) { return h.Copy(source, destination); });
}

bool HandlerChain::Move(VfsEntry& source, VfsEntry& destination)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.Move(source, destination); });
}

FilePathExtendedInfo HandlerChain::GetPathExtendedInfo(VfsEntry& entry)
{
    static const FilePathExtendedInfo kZero = {};
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FilePathExtendedInfo info = m_Handlers[i]->GetPathExtendedInfo(entry);
        // A record of zero bytes means the handler had nothing to tell, so the next one is asked.
        if (memcmp(&info, &kZero, sizeof(info)) != 0)
            return info;
    }
    return kZero;
}

bool HandlerChain::ExistsWhenAllowed(VfsEntry& entry, int flag)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.ExistsWhenAllowed(entry, flag); });
}

bool HandlerChain::Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
    uint32_t flags)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any = m_Handlers[i]->Enumerate(entry, listing, recursive, counter, flags) || any;
    return any;
}

bool HandlerChain::Exists(VfsEntry& entry)
{
    return AnyAnswers([&](FileSystemHandler& h) { return h.Exists(entry); });
}
