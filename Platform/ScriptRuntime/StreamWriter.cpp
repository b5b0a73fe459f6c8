/*
 * Writes text to a POSIX file through a managed byte buffer and registers the class with the
 * runtime's metadata. Construct opens the file and makes the buffer; Write encodes to UTF-8 and
 * fills the buffer, which goes to the descriptor when more room is needed, on Flush or on Close.
 * m_Open guards the order of calls: writing and flushing need an open writer, while closing a
 * closed one does nothing.
 */
#include "Platform/ScriptRuntime/StreamWriter.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace covane
{
namespace
{
constexpr const char* kCorlib = "mscorlib.dll";

// An empty path leaves the quoted name out of the message; the write and close errors use this, as
// the writer does not keep its path.
[[noreturn]] void RaiseFileError(const char* what, const std::string& path, int error)
{
    const std::string file = path.empty() ? std::string() : " \"" + path + "\"";
    const std::string message = std::string(what) + file + ": " + std::strerror(error);
    RaiseNew("System.IO", "IOException", message.c_str());
}

void RequireOpen(const StreamWriter* writer)
{
    if (!writer->m_Open)
        RaiseNew("System", "ObjectDisposedException", "Cannot write to a closed TextWriter.");
}

// Writes every byte or raises; a write interrupted by a signal is retried.
void WriteAll(int fd, const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, so the loop goes on from `done`: of 1000 bytes
        // with 600 taken, the next call offers 400. A result of 0 sets no errno and is reported as
        // EIO, which also keeps the loop from spinning.
        if (n <= 0)
            RaiseFileError("Could not write to the file", "", n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
}

void FlushBuffer(StreamWriter* writer)
{
    const int32_t count = writer->m_Count;
    // Emptied before the write, so when that raises, a later Flush or Close does not send the same
    // bytes again.
    writer->m_Count = 0;
    if (count > 0)
        WriteAll(writer->m_Fd, ArrayElements(writer->m_Buffer), static_cast<size_t>(count));
}
}

void StreamWriter::Construct(String* path, bool append, Encoding* encoding, int32_t bufferSize)
{
    // NewObject leaves the fields zero, and 0 is a valid descriptor. Marking the writer closed
    // first means that one whose constructor raises below never writes to or closes descriptor 0.
    m_Fd = -1;
    m_Open = false;
    if (path == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: path");
    if (bufferSize <= 0)
        RaiseNew("System", "ArgumentOutOfRangeException", "Positive number required.\nParameter name: bufferSize");
    // Compared by identity with the object that get_UTF8 answers; null stands for UTF-8 too.
    if (encoding != nullptr && encoding != Encoding::get_UTF8())
        RaiseNew("System", "NotSupportedException", "Only UTF-8 text files are written.");
    const std::string file = StringToUTF8(path);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = -1;
    do
        fd = ::open(file.c_str(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        RaiseFileError("Could not open the file", file, errno);
    static Class* byteClass = ClassFromFullName("System.Byte");
    m_Buffer = ArrayNew(byteClass, bufferSize);
    m_Count = 0;
    m_Fd = fd;
    m_Open = true;
}

void StreamWriter::ConstructAppend(String* path, bool append)
{
    Construct(path, append, nullptr, kDefaultBufferSize);
}

StreamWriter* StreamWriter::Open(String* path, bool append, Encoding* encoding, int32_t bufferSize)
{
    static Class* writerClass = ClassFromFullName(kScriptTypeName);
    auto* writer = static_cast<StreamWriter*>(NewObject(writerClass));
    writer->Construct(path, append, encoding, bufferSize);
    return writer;
}

void StreamWriter::Write(String* text)
{
    RequireOpen(this);
    if (text == nullptr)
        return;
    const std::string bytes = StringToUTF8(text);
    const auto capacity = static_cast<int32_t>(ArrayLength(m_Buffer));
    size_t done = 0;
    while (done < bytes.size())
    {
        // A full buffer is flushed only when more bytes come, so text that fills it exactly stays
        // there until then. With 1000 of 1024 bytes used, a 100-byte text puts in 24, flushes,
        // then puts in 76. A character may be split across two writes; the file still gets its
        // bytes in order.
        if (m_Count == capacity)
            FlushBuffer(this);
        const size_t room = static_cast<size_t>(capacity - m_Count);
        const size_t part = std::min(room, bytes.size() - done);
        std::memcpy(ArrayElements(m_Buffer) + m_Count, bytes.data() + done, part);
        m_Count += static_cast<int32_t>(part);
        done += part;
    }
}

void StreamWriter::WriteLine(String* text)
{
    // A null text adds nothing, so the line is then just the newline.
    Write(text);
    Write(StringNew("\n"));
}

void StreamWriter::Flush()
{
    RequireOpen(this);
    FlushBuffer(this);
}

void StreamWriter::Close()
{
    if (!m_Open)
        return;
    // The writer counts as closed before anything can raise, so a second Close after a failure
    // returns at once and cannot close a descriptor number that has since been reused. FlushBuffer
    // is no help here, since it writes to m_Fd, already -1; hence the local copy.
    m_Open = false;
    const int fd = m_Fd;
    m_Fd = -1;
    try
    {
        const int32_t count = m_Count;
        m_Count = 0;
        if (count > 0)
            WriteAll(fd, ArrayElements(m_Buffer), static_cast<size_t>(count));
    }
    catch (...)
    {
        ::close(fd);
        throw;
    }
    // After EINTR, Linux has already released the descriptor, so it is neither retried nor
    // reported.
    if (::close(fd) != 0 && errno != EINTR)
        RaiseFileError("Could not close the file", "", errno);
}

namespace
{
constexpr ClassDef DeclareCore(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareClass(kCorlib, nameSpace, name, parent, flags, size);
}

// Variadic because the initialiser contains commas, which the preprocessor would otherwise take as
// separate arguments.
#define COVANE_IO_CLASS(id, ...)                \
    constexpr ClassDef k##id = __VA_ARGS__;     \
    COVANE_REGISTER_CLASS(id, k##id)

constexpr FieldDef kWriterFields[] = {
    COVANE_FIELD_TYPED(StreamWriter, m_Buffer, "System.Byte[]", kFieldPrivate),
    COVANE_FIELD(StreamWriter, m_Count, kFieldPrivate),
    COVANE_FIELD(StreamWriter, m_Fd, kFieldPrivate),
    COVANE_FIELD(StreamWriter, m_Open, kFieldPrivate),
};
// The two constructors share the name ".ctor" and differ in their parameters.
constexpr MethodDef kWriterMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &StreamWriter::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &StreamWriter::ConstructAppend, kMethodPublic),
    COVANE_METHOD(StreamWriter, Write, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(StreamWriter, WriteLine, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(StreamWriter, Flush, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(StreamWriter, Close, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(StreamWriter, Dispose, kMethodPublic),
};
// The lambda runs at compile time, so that `interfaces` can be set on the definition before it
// becomes a constant.
COVANE_IO_CLASS(StreamWriter, [] {
    ClassDef def = With(DeclareCore("System.IO", "StreamWriter", "System.Object", kTypePublic | kTypeSerializable,
        sizeof(StreamWriter)), kWriterFields, kWriterMethods);
    def.interfaces = "System.IDisposable";
    return def;
}())
#undef COVANE_IO_CLASS
}
}
