/*
 * Stands in for a shader compiler by scanning source text. Compile looks for error directives
 * first, then warnings, and then makes the library, whose constructor collects the function
 * declarations once. NewFunctionWithName later searches that list and does not read the source
 * again. The scan is purely textual, so comments and preprocessor conditions do not change what it
 * finds.
 */
#include "Platform/Metal/MTLLibrary.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace
{
std::atomic<int> s_LiveFunctions{0};
std::atomic<int> s_LiveLibraries{0};

bool IsIdentifierStart(char c)
{
    // The cast matters: a plain char may be negative, and passing such a value to the character
    // functions is undefined.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier at `at` (advancing past it), or empty.
std::string ReadIdentifier(const std::string& text, size_t& at)
{
    const size_t begin = at;
    if (at < text.size() && IsIdentifierStart(text[at]))
    {
        while (at < text.size() && IsIdentifierChar(text[at]))
            ++at;
    }
    return text.substr(begin, at - begin);
}

// A return type: an identifier with namespace parts and template arguments.
bool SkipType(const std::string& text, size_t& at)
{
    // For "metal::float4 f(" this reads "metal", steps over "::", reads "float4" and stops at the
    // space. On failure `at` may already have moved, so callers pass a position they can discard.
    if (ReadIdentifier(text, at).empty())
        return false;
    for (;;)
    {
        // `at` may equal the text's size here, where compare sees an empty piece and does not
        // match; beyond the size it would throw.
        if (text.compare(at, 2, "::") == 0)
        {
            at += 2;
            if (ReadIdentifier(text, at).empty())
                return false;
        }
        else if (at < text.size() && text[at] == '<')
        {
            const size_t close = text.find('>', at);
            if (close == std::string::npos)
                return false;
            at = close + 1;
        }
        else
            return true;
    }
}

void SkipSpaces(const std::string& text, size_t& at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
}

// Every declaration `kind type name(` of the text.
std::vector<MTLLibrary::Entry> FindFunctions(const std::string& text)
{
    static const struct
    {
        const char* word;
        int type;
    } kKinds[] = {{"vertex", kMTLFunctionTypeVertex}, {"fragment", kMTLFunctionTypeFragment},
        {"kernel", kMTLFunctionTypeKernel}};
    // Entries keep source order, and duplicates stay in the list.
    std::vector<MTLLibrary::Entry> entries;
    size_t at = 0;
    while (at < text.size())
    {
        // A word starts only where the character before it is not part of an identifier, so the
        // "vertex" inside "2vertex" or "myvertex" is passed over.
        if (!IsIdentifierStart(text[at]) || (at > 0 && IsIdentifierChar(text[at - 1])))
        {
            ++at;
            continue;
        }
        // Moves `at` past the word whether or not it is a keyword, which guarantees that the loop
        // advances.
        const std::string word = ReadIdentifier(text, at);
        for (const auto& kind : kKinds)
        {
            if (word != kind.word)
                continue;
            // Tries the declaration on a copy, so a failed match resumes right after the keyword.
            // In "vertex vertex float4 f(" the first try takes "float4" as the name and finds no
            // "(", and the second then finds f.
            size_t cursor = at;
            SkipSpaces(text, cursor);
            if (!SkipType(text, cursor))
                break;
            SkipSpaces(text, cursor);
            const std::string name = ReadIdentifier(text, cursor);
            SkipSpaces(text, cursor);
            if (!name.empty() && cursor < text.size() && text[cursor] == '(')
            {
                entries.push_back({name, kind.type});
                at = cursor;
            }
            break;
        }
    }
    return entries;
}

// The lines that start (after blanks) with `directive`, joined by newlines.
std::string DirectiveLines(const std::string& text, const char* directive)
{
    std::string lines;
    size_t begin = 0;
    // With `<=` an empty last line is visited too; the loop ends because `begin` becomes the size
    // plus one after the last line.
    while (begin <= text.size())
    {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        size_t at = begin;
        while (at < end && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (text.compare(at, std::strlen(directive), directive) == 0)
        {
            if (!lines.empty())
                lines += '\n';
            // Drops the carriage return of a CRLF ending, so "  #error A\r\n#error B" gives
            // "#error A\n#error B".
            size_t last = end;
            if (last > at && text[last - 1] == '\r')
                --last;
            lines.append(text, at, last - at);
        }
        begin = end + 1;
    }
    return lines;
}
}

MTLError* MTLError::Create(const char* description, const char* failureReason)
{
    MTLError* error = new MTLError();
    // The flags keep a missing text apart from an empty one, as the strings are empty in both
    // cases.
    error->m_HasDescription = description != nullptr;
    error->m_Description = description != nullptr ? description : "";
    error->m_HasReason = failureReason != nullptr;
    error->m_Reason = failureReason != nullptr ? failureReason : "";
    return error;
}

MTLFunction::MTLFunction(std::string name, int type) : m_Name(std::move(name)), m_Type(type)
{
    s_LiveFunctions.fetch_add(1);
}

MTLFunction::~MTLFunction()
{
    s_LiveFunctions.fetch_sub(1);
}

int MTLFunction::GetLiveCount()
{
    return s_LiveFunctions.load();
}

// The entries are read from m_Source because the parameter has been moved from by then. This
// relies on m_Source being declared before m_Entries.
MTLLibrary::MTLLibrary(std::string source) : m_Source(std::move(source)), m_Entries(FindFunctions(m_Source))
{
    s_LiveLibraries.fetch_add(1);
}

MTLLibrary::~MTLLibrary()
{
    s_LiveLibraries.fetch_sub(1);
}

int MTLLibrary::GetLiveCount()
{
    return s_LiveLibraries.load();
}

MTLFunction* MTLLibrary::NewFunctionWithName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const Entry& entry : m_Entries)
    {
        // The first match wins. Each call makes a separate object with its own copy of the name
        // and type, so it may outlive the library.
        if (entry.name == name)
            return new MTLFunction(entry.name, entry.type);
    }
    return nullptr;
}

MTLLibrary* MTLLibrary::Compile(const std::string& source, MTLError** error)
{
    // Cleared first so that no stale pointer remains. An error already held there is overwritten
    // without being released.
    if (error != nullptr)
        *error = nullptr;
    // Errors take precedence: a source with both directives gives null and reports just the error
    // lines.
    const std::string errors = DirectiveLines(source, "#error");
    if (!errors.empty())
    {
        if (error != nullptr)
            *error = MTLError::Create("Compilation failed", errors.c_str());
        return nullptr;
    }
    const std::string warnings = DirectiveLines(source, "#warning");
    // Here both a library and an error come back, so callers must judge success by the library,
    // not by the error.
    if (!warnings.empty() && error != nullptr)
        *error = MTLError::Create("Compilation succeeded with warnings", warnings.c_str());
    return new MTLLibrary(source);
}
