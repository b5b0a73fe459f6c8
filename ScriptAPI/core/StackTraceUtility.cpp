/*
 * Produces the text of stack traces for script: the current one, that of an exception with its
 * inner ones, and a tidied form of either. Extraction gives raw lines, innermost frame first, and
 * PostprocessStacktrace then works on such text line by line, dropping logging and runtime frames
 * and shortening the rest. The one piece of shared state is the project folder, which is set
 * separately and cut out of the lines during that tidying.
 */
#include "ScriptAPI/core/StackTraceUtility.h"

#include <string>
#include <string_view>
#include <vector>

#include "Platform/ScriptRuntime/ScriptException.h"

namespace KemraEngine
{
covane::String* StackTraceUtility::projectFolder = nullptr;

namespace
{
using namespace covane;
using std::string;
using std::string_view;

// Markers of the post-processing; see PostprocessStacktrace.
constexpr string_view kMarkerNativeWrapper = "(wrapper managed-to-native)";      // A
constexpr string_view kMarkerInvokeBoundary = "covane.Invoke:";                   // B
constexpr string_view kMarkerCutBefore = " (";                                    // C
constexpr string_view kMarkerUtility = "KemraEngine.StackTraceUtility:";         // D
constexpr string_view kMarkerDebug = "KemraEngine.Debug:Log";                    // E
constexpr string_view kMarkerLogger = "KemraEngine.Logger:Log";                  // F
constexpr string_view kMarkerRemoting = "(wrapper remoting-invoke";              // G
constexpr string_view kMarkerClose = ")";                                         // H
constexpr string_view kMarkerAt = "at ";                                          // I
constexpr string_view kMarkerOffset = " [0x";                                     // J
constexpr string_view kMarkerZeroOffset = "[0x00000]";                            // K
constexpr string_view kMarkerIn = " @in ";                                        // L

// Matched at the very start of a line, dots included, so "System.String:Concat" counts as a system
// line and "SystemsView:Draw" does not.
constexpr string_view kSystemPrefixes[] = {"System.", "Mono.", "covane.", "KemraEngine.Internal.",
    "KemraEngine.StackTraceUtility", "KemraEngine.DebugLogHandler"};

bool StartsWith(string_view text, string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The length test comes first because the subtraction is unsigned and would wrap for a text
// shorter than the suffix.
bool EndsWith(string_view text, string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

string_view TrimView(string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// An empty pattern matches at every position and erases nothing, so without the early return the
// loop would not end. The search resumes where the piece was cut, and text joined across the cut
// is not matched again: taking "ab" out of "aabb" leaves "ab".
void RemoveAll(string& text, string_view what)
{
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

bool IsSystemLine(string_view line)
{
    for (string_view prefix : kSystemPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

String* NewString(const string& text)
{
    return StringNewLength(text.data(), text.size());
}
}

void StackTraceUtility::SetProjectFolder(String* folder)
{
    projectFolder = folder;
}

// Skips whole lines from the innermost end. With skipFrames 1, "A\nB\n" becomes "B\n"; a count
// beyond the number of lines gives an empty text, and zero or less skips nothing.
String* StackTraceUtility::ExtractFormattedStackTrace(int32_t skipFrames)
{
    // The frame stack already gives "Ns.Type:Method(Param,Param)\n" lines,
    // innermost first; file names are not known to the runtime.
    string trace = CurrentStackTrace();
    size_t at = 0;
    for (int32_t i = 0; i < skipFrames && at < trace.size(); ++i)
    {
        size_t end = trace.find('\n', at);
        at = end == string::npos ? trace.size() : end + 1;
    }
    return NewString(trace.substr(at));
}

String* StackTraceUtility::ExtractStackTrace()
{
    return ExtractFormattedStackTrace(1);
}

// Takes a plain object, so null and non-string arguments are turned into script exceptions before
// the cast below is made.
bool StackTraceUtility::IsSystemStacktraceType(covane::Object* name)
{
    if (name == nullptr)
        RaiseNew("System", "NullReferenceException", "");
    if (name->m_Class->kind != kTypeString)
        RaiseNew("System", "InvalidCastException", "Cannot cast the object to System.String");
    return IsSystemLine(StringToUTF8(static_cast<String*>(name)));
}

// Both outputs are assigned at the very end, so an argument error raised on the way leaves the
// caller's references as they were.
void StackTraceUtility::ExtractStringFromExceptionInternal(covane::Object* exceptionObject, String*& message,
    String*& stackTrace)
{
    static Class* exceptionClass = ClassFromFullName("System.Exception");
    if (exceptionObject == nullptr)
        RaiseNew("System", "ArgumentException", "ExtractStringFromExceptionInternal called with null exception");
    if (!ObjectIsInstanceOf(exceptionObject, exceptionClass))
        RaiseNew("System", "ArgumentException",
            "ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

    Exception* exception = static_cast<Exception*>(exceptionObject);
    string text;
    string trace;
    // Walks from the outer exception inwards and puts each trace in front of what is gathered so
    // far. For an outer A caused by B the result is B's trace, the rethrow line naming A, then A's
    // trace.
    for (Exception* e = exception; e != nullptr; e = e->_innerException)
    {
        string own = StringToUTF8(e->_stackTrace);
        trace = trace.empty() ? own : own + "\n" + trace;
        string line = e->m_Class->name;
        string ownMessage = StringToUTF8(e->_message);
        // A blank message adds no separator, leaving the class name alone.
        if (!TrimView(ownMessage).empty())
            line += StackTraceText::kMessageSeparator + ownMessage;
        // Overwritten on each round, so the message returned describes the innermost exception,
        // the root cause.
        text = line;
        if (e->_innerException != nullptr)
            trace = StackTraceText::kRethrowPrefix + line + "\n" + trace;
    }
    string builder;
    // Merely a starting capacity, twice the outer trace or 512 without one; the text can grow past
    // it.
    builder.reserve(exception->_stackTrace != nullptr ? 2 * static_cast<size_t>(exception->_stackTrace->m_Length) : 512);
    builder += trace;
    builder += "\n";
    // The stack at this moment goes after the exception's own frames and shows how the extraction
    // was reached.
    builder += StringToUTF8(ExtractFormattedStackTrace(1));
    message = NewString(text);
    stackTrace = NewString(builder);
}

String* StackTraceUtility::PostprocessStacktrace(String* textObject, bool strip)
{
    if (textObject == nullptr)
        return NewString("");
    string text = StringToUTF8(textObject);
    string folder = StringToUTF8(projectFolder);
    std::vector<string> lines;
    // The bound includes the end position, so a text ending in a newline yields one last empty
    // line. The loop ends because the last piece moves the position to one past the size.
    for (size_t at = 0; at <= text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == string::npos)
            end = text.size();
        lines.emplace_back(TrimView(string_view(text).substr(at, end - at)));
        at = end + 1;
    }
    string result;
    result.reserve(text.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        string line = lines[i];
        if (line.empty() || line[0] == '\n' || StartsWith(line, kMarkerNativeWrapper))
            continue;
        if (strip)
        {
            // Drops this line and everything outside it. The test has to precede the system line
            // test, since the marker itself begins with a system prefix.
            if (StartsWith(line, kMarkerInvokeBoundary))
                break;
            // Folds a run of system lines into its last one, without its parameters. "System.A:X
            // (int)", "System.B:Y (int)", "Game:Z ()" becomes "System.B:Y", "Game:Z ()". The very
            // last entry has no successor to look at and is left as it is.
            if (i + 1 < lines.size() && IsSystemLine(line))
            {
                if (IsSystemLine(lines[i + 1]))
                    continue;
                size_t cut = line.find(kMarkerCutBefore);
                if (cut != string::npos)
                    line.erase(cut);
            }
        }
        // Looked for anywhere in the line and whatever strip says, so logging frames go even from
        // an unstripped trace.
        if (line.find(kMarkerUtility) != string::npos || line.find(kMarkerDebug) != string::npos ||
            line.find(kMarkerLogger) != string::npos)
            continue;
        if (strip && StartsWith(line, kMarkerRemoting) && EndsWith(line, kMarkerClose))
            continue;
        if (StartsWith(line, kMarkerAt))
            line.erase(0, kMarkerAt.size());
        size_t offset = line.find(kMarkerOffset);
        if (offset != string::npos)
        {
            // Cuts from the offset marker through the next closing parenthesis: "A:B () [0x00012]
            // (x) c" becomes "A:B () c". With no parenthesis after the marker the line stays
            // whole, and a zero offset is then removed by the step below.
            size_t close = line.find(kMarkerClose, offset);
            if (close != string::npos)
                line.erase(offset, close + kMarkerClose.size() - offset);
        }
        RemoveAll(line, kMarkerZeroOffset);
        // Must run before the backslashes are turned, because the folder is matched exactly as it
        // was set and one written with backslashes would no longer be found.
        RemoveAll(line, folder);
        for (char& c : line)
            if (c == '\\')
                c = '/';
        // The last marker is taken as the start of the file part. It is replaced by the opener,
        // and the closer goes at the end of the line, so the file position ends up enclosed.
        size_t in = line.rfind(kMarkerIn);
        if (in != string::npos)
        {
            line.replace(in, kMarkerIn.size(), StackTraceText::kFileOpener);
            line += StackTraceText::kParameterCloser;
        }
        result += line;
        result += "\n";
    }
    return NewString(result);
}

namespace
{
constexpr FieldDef kStackTraceUtilityFields[] = {
    COVANE_STATIC_FIELD(StackTraceUtility, projectFolder, kFieldPrivate),
};
constexpr MethodDef kStackTraceUtilityMethods[] = {
    COVANE_METHOD(StackTraceUtility, SetProjectFolder, kMethodPublic),
    COVANE_METHOD(StackTraceUtility, ExtractStackTrace, kMethodPublic),
    COVANE_METHOD(StackTraceUtility, ExtractFormattedStackTrace, kMethodPrivate),
    COVANE_METHOD(StackTraceUtility, IsSystemStacktraceType, kMethodPrivate),
    COVANE_METHOD(StackTraceUtility, ExtractStringFromExceptionInternal, kMethodPrivate),
    COVANE_METHOD(StackTraceUtility, PostprocessStacktrace, kMethodPrivate),
};
// Sealed and abstract together is how the runtime's metadata describes a static class, one that
// can be neither created nor derived from.
KEMRA_ENGINE_CLASS(StackTraceUtility, With(DeclareEngineClass("KemraEngine", "StackTraceUtility", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kStackTraceUtilityFields,
    kStackTraceUtilityMethods))
}
}
