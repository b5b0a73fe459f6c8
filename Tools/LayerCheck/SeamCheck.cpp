/*
 * Scans the source files of a fixed set of top-level folders line by line for seam declarations
 * and setter calls that break the idiom. CheckSeams parses the pending list, walks the folders and
 * passes the code files to CheckSeamFile, which adds to one shared SeamFindings. A violation there
 * becomes a problem line or, when its place is pending, a kept entry. The walk has to finish
 * before the list is compared with the kept entries, since until then an entry may still be
 * matched.
 */
#include "Tools/LayerCheck/SeamCheck.h"

// The seam patterns below are std::regex: libstdc++ 12's regex compiler trips
// a false maybe-uninitialized warning in sanitizer builds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// The folders of product code; tests and benchmarks install seams freely.
const char* const kSeamFolders[] = {"Platform", "Classes", "Runtime", "ScriptAPI", "artifacts", "Game", "Libraries",
    "Tools"};

// Compares the last extension, case included: "Mesh.inl.h" counts as .h, while .hpp and .c files
// are passed over.
bool IsCodeFile(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".mm" || extension == ".inl";
}

// Entries are later compared as whole strings, so the spacing inside one must be exactly "<path>:
// <name>".
std::set<std::string> ParsePending(const std::string& text)
{
    std::set<std::string> places;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        // The comment goes before the trimming, so "A.h: XHooks  # later" leaves "A.h: XHooks"
        // without the blanks in front of the '#'.
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        const size_t first = line.find_first_not_of(" \t");
        // The '\r' is trimmed so that entries of a list with Windows line ends still match.
        const size_t last = line.find_last_not_of(" \t\r");
        if (first != std::string::npos)
            places.insert(line.substr(first, last - first + 1));
    }
    return places;
}

// The name of the function a top-level line opens, when it opens one: the
// identifier before its first '('. Lines inside a body are indented.
bool OpensTopLevelFunction(const std::string& line, std::string& name)
{
    // These lines leave the caller's current function as it is, so a brace on its own line or an
    // indented body stays with the function opened above.
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' || line[0] == '/' || line[0] == '{' ||
        line[0] == '}')
        return false;
    const size_t open = line.find('(');
    if (open == std::string::npos)
    {
        // A file-scope initialiser (a static constructor) is no installer.
        if (line.find('=') != std::string::npos)
        {
            // True with an empty name makes the caller forget the previous function; otherwise
            // calls below this initialiser would count as part of it.
            name = "";
            return true;
        }
        return false;
    }
    // Walks back from the '(' over blanks, then over identifier characters: "void
    // Player::InstallSeams (int x)" gives "InstallSeams", because ':' ends the walk.
    size_t end = open;
    while (end > 0 && line[end - 1] == ' ')
        --end;
    size_t begin = end;
    while (begin > 0 && (std::isalnum((unsigned char)line[begin - 1]) || line[begin - 1] == '_'))
        --begin;
    // "x = [] {" and "s_Done = Install(...)" run at file scope: no function.
    name = line.find('=') != std::string::npos && line.find('=') < open ? "" : line.substr(begin, end - begin);
    return true;
}

// A plain prefix test: an empty name, which stands for file scope, is no installer.
bool IsInstallerName(const std::string& function)
{
    for (const char* prefix : {"Install", "Uninstall", "Remove"})
        if (function.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
            return true;
    return false;
}

struct SeamFindings
{
    std::vector<std::string> problems;
    // Pending places that still break the idiom; list entries missing here are reported at the
    // end.
    std::set<std::string> keptPending;
};

// Headers are checked for declarations, other files for setter calls. `function` carries the last
// top-level name down to the indented lines below it, so the result depends on bodies being
// indented.
void CheckSeamFile(const std::string& relative, const fs::path& file, const std::set<std::string>& pending,
    SeamFindings& findings)
{
    // Needs "struct" in the first column and no ';' on the line, which leaves out forward
    // declarations such as "struct MeshHooks;".
    static const std::regex kDeclaration(R"(^struct ([A-Za-z0-9_]+Hooks)\b[^;]*$)");
    static const std::regex kInstall(R"(\b(Set[A-Za-z0-9_]+Hooks)\s*\()");
    const std::string fileName = fs::path(relative).filename().string();
    const bool header = fs::path(relative).extension() == ".h";
    std::ifstream input(file);
    std::string function;
    int number = 0;
    for (std::string line; std::getline(input, line);)
    {
        ++number;
        std::string opened;
        // Updated before the line is searched, so a call on the same line as its function's
        // opening is credited to that function.
        if (OpensTopLevelFunction(line, opened))
            function = opened;
        std::smatch match;
        const std::string at = relative + ":" + std::to_string(number) + ": ";
        if (header && std::regex_search(line, match, kDeclaration) && fileName != match[1].str() + ".h")
        {
            // The key has no line number, so a pending entry survives edits that move the code,
            // and one entry covers all its matches in the file.
            const std::string place = relative + ": " + match[1].str();
            if (pending.count(place) != 0)
                findings.keptPending.insert(place);
            else
                findings.problems.push_back(at + "the seam " + match[1].str() + " is declared outside its own header " +
                                            match[1].str() + ".h");
        }
        if (header || line.find("KEMRA_DEFINE_HOOKS") != std::string::npos || !std::regex_search(line, match, kInstall))
            continue;
        // The setter's own definition is no install; an installer's
        // counterpart (Remove..., Uninstall...) takes the seams out again.
        if (line.compare(0, 5, "void ") == 0 || IsInstallerName(function))
            continue;
        const std::string place = relative + ": " + match[1].str();
        if (pending.count(place) != 0)
            findings.keptPending.insert(place);
        else
            findings.problems.push_back(at + match[1].str() + " is called outside an installer function (" +
                                        (function.empty() ? std::string("at file scope") : "in " + function) + ")");
    }
}
}

std::vector<std::string> CheckSeams(const std::string& root, const std::string& pendingText)
{
    const std::set<std::string> pending = ParsePending(pendingText);
    SeamFindings findings;
    for (const char* top : kSeamFolders)
    {
        std::error_code error;
        const fs::path folder = fs::path(root) / top;
        if (!fs::is_directory(folder, error))
            continue;
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
        {
            if (!it->is_regular_file() || !IsCodeFile(it->path()))
                continue;
            // Forward slashes on all platforms, as the pending list and the prefix test below
            // expect.
            const std::string relative = fs::relative(it->path(), root).generic_string();
            // The check's own sources name the pattern they look for.
            if (relative.compare(0, 16, "Tools/LayerCheck") == 0)
                continue;
            CheckSeamFile(relative, it->path(), pending, findings);
        }
    }
    for (const std::string& place : pending)
        if (findings.keptPending.count(place) == 0)
            findings.problems.push_back(place + ": listed as pending, but keeps to the seam idiom now (or is gone): "
                                                "take it off the list");
    std::sort(findings.problems.begin(), findings.problems.end());
    return findings.problems;
}
