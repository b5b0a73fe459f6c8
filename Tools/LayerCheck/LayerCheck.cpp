/*
 * Checks the source tree and the build's target list against the layer rules and returns each
 * breach as a line of text. CheckIncludes walks the product folders and, for each include that
 * resolves to a file of the tree, asks the rules whether the including file's owner may use it.
 * ParseBuildTargets turns the configure step's list into targets; CheckLinks puts the same
 * question about their links, then searches them for cycles. The rules must have been parsed
 * successfully beforehand, since a rule without an expanded set permits nothing.
 */
#include "Tools/LayerCheck/LayerCheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// The folders whose code the include rules govern. Tests and benchmarks are
// held to the layers through what they link.
const char* const kProductFolders[] = {"Platform", "Classes", "Runtime", "ScriptAPI", "artifacts", "Game",
    "Libraries", "Tools"};

// The match is case-sensitive, and a file with another extension is left out of both the include
// and the coverage check.
bool IsSourceFile(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".c" || extension == ".inl" || extension == ".mm";
}

// The quoted name of an include directive, or "" when the line is none.
std::string QuotedInclude(const std::string& line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return "";
    const size_t open = line.find('"', at + 7);
    // The quote must be the first thing after the keyword: in `#include <map> // "x"` a quote is
    // found, but '<' comes before it, so the line is rejected.
    if (open == std::string::npos || line.find_first_not_of(" \t", at + 7) != open)
        return "";
    const size_t close = line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// The root-relative path an include names: from the root first, as our
// includes are written, then beside the including file. "" when the name is
// not a file of the tree (a system or generated header).
std::string ResolveInclude(const fs::path& root, const fs::path& includingFile, const std::string& name)
{
    std::error_code error;
    // Normalising lets the rules see the real folder: Tools/../Runtime/A.h becomes Runtime/A.h.
    // The error_code form makes a missing file a plain false instead of an exception.
    if (fs::is_regular_file(root / name, error))
        return fs::path(name).lexically_normal().generic_string();
    const fs::path beside = (includingFile.parent_path() / name).lexically_normal();
    if (fs::is_regular_file(beside, error))
        return fs::relative(beside, root, error).generic_string();
    return "";
}

// An uncovered file yields one problem and its includes go unchecked, as there is no rule to hold
// them to. Lines are read as text, so an include inside an inactive #if branch counts as well.
void CheckFile(const fs::path& root, const fs::path& file, const LayerRules& rules, std::vector<std::string>& problems)
{
    const std::string relative = fs::relative(file, root).generic_string();
    const std::string rule = rules.OwnerOf(relative);
    if (rule.empty())
    {
        problems.push_back(relative + ": no rule of layers.txt covers this file");
        return;
    }
    std::ifstream input(file);
    int number = 0;
    for (std::string line; std::getline(input, line);)
    {
        ++number;
        const std::string name = QuotedInclude(line);
        if (name.empty())
            continue;
        const std::string target = ResolveInclude(root, file, name);
        if (target.empty() || rules.MayInclude(rule, target))
            continue;
        const std::string targetRule = rules.OwnerOf(target);
        problems.push_back(relative + ":" + std::to_string(number) + ": includes " + target + " (" +
                           (targetRule.empty() ? "no rule" : targetRule) + "), which the rule for " + rule +
                           " does not allow");
    }
}

// The rule a target is held to, and whether it is a test program (which also
// takes the rule's tests: line); "" when no rule covers it.
std::string RuleOfTarget(const BuildTarget& target, const LayerRules& rules, bool& isTest)
{
    // Tests/Runtime/GI is looked up as Runtime/GI. The slash in the prefix keeps a folder such as
    // TestsExtra, and Tests itself, from being treated this way.
    isTest = false;
    for (const char* prefix : {"Tests/", "Benchmarks/"})
    {
        const std::string folder = prefix;
        if (target.folder.compare(0, folder.size(), folder) == 0)
        {
            isTest = true;
            return rules.OwnerOf(target.folder.substr(folder.size()));
        }
    }
    return rules.OwnerOf(target.folder);
}

// 14 is the length of "Tests/Support/"; comparing with the slash keeps Tests/SupportOld out.
bool IsTestSupport(const BuildTarget& target)
{
    return target.folder == "Tests" || target.folder == "Tests/Support" ||
           target.folder.compare(0, 14, "Tests/Support/") == 0;
}

// Folders of tests that exercise third-party code and fuzz targets, which
// link what they parse: held to no layer.
bool IsUnlayeredTestFolder(const std::string& folder)
{
    return folder == "Tests/Dependencies" || folder == "Tests/fuzz" || folder.compare(0, 11, "Tests/fuzz/") == 0;
}

// A depth-first search over library links. Meeting a link that is still on the current path closes
// a cycle. A finished library is not walked again, so the list may leave out some cycles, but when
// any exist at least one is reported.
void FindLibraryCycles(const std::map<std::string, const BuildTarget*>& byName, std::vector<std::string>& problems)
{
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::set<std::string> reported;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        state[name] = 1;
        path.push_back(name);
        for (const std::string& link : byName.at(name)->links)
        {
            // Names outside the build have no entry in byName, and visit relies on at() finding
            // one. Links to executables are skipped, so no reported cycle runs through one.
            if (byName.count(link) == 0 || byName.at(link)->type == "EXECUTABLE")
                continue;
            if (state[link] == 1)
            {
                std::string cycle;
                // The cycle starts where the link sits on the path: for the path A, B, C with C
                // linking B it reads B -> C -> B.
                for (auto at = std::find(path.begin(), path.end(), link); at != path.end(); ++at)
                    cycle += *at + " -> ";
                cycle += link;
                if (reported.insert(cycle).second)
                    problems.push_back("libraries link in a cycle: " + cycle);
            }
            else if (state[link] == 0)
                visit(link);
        }
        path.pop_back();
        state[name] = 2;
    };
    for (const auto& entry : byName)
        if (state[entry.first] == 0)
            visit(entry.first);
}
}

std::vector<std::string> CheckIncludes(const std::string& rootText, const LayerRules& rules)
{
    std::vector<std::string> problems;
    const fs::path root(rootText);
    for (const char* top : kProductFolders)
    {
        // Iterating a missing folder would throw.
        if (!fs::is_directory(root / top))
            continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top))
            if (entry.is_regular_file() && IsSourceFile(entry.path()))
                files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the report the same from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            CheckFile(root, file, rules, problems);
    }
    return problems;
}

bool ParseBuildTargets(const std::string& text, std::vector<BuildTarget>& targets, std::string& error)
{
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(field);
        // getline yields no field after a final '|', so "A|STATIC|Runtime|B|" splits into four;
        // the empty multiplicity is put back here.
        if (fields.size() == 4)
            fields.push_back("");
        if (fields.size() != 5 || fields[0].empty())
        {
            error = "line " + std::to_string(number) + ": expected name|type|folder|links|multiplicity";
            return false;
        }
        BuildTarget target{fields[0], fields[1], fields[2], {}, !fields[4].empty()};
        // Links come as CMake wrote them, generator expressions included: any
        // word of them may name a target.
        // "::" belongs to a name (Threads::Threads); a lone ':' ends a
        // generator expression's keyword ($<LINK_ONLY:KemraCore>).
        std::string word;
        // The added ';' ends the last word, since a word is stored only when a separator follows
        // it.
        const std::string links = fields[3] + ";";
        for (size_t at = 0; at < links.size(); ++at)
        {
            const char c = links[at];
            const bool doubleColon = c == ':' && ((at + 1 < links.size() && links[at + 1] == ':') ||
                                                     (at > 0 && links[at - 1] == ':'));
            if (std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.' || doubleColon)
                word += c;
            else if (!word.empty())
            {
                target.links.push_back(word);
                word.clear();
            }
        }
        // unique drops only equal neighbours, hence the sort: Core;$<LINK_ONLY:Core> gives Core,
        // LINK_ONLY, Core and ends as Core, LINK_ONLY. CheckLinks later passes over the keyword
        // unless a target bears its name.
        std::sort(target.links.begin(), target.links.end());
        target.links.erase(std::unique(target.links.begin(), target.links.end()), target.links.end());
        targets.push_back(std::move(target));
    }
    return true;
}

std::vector<std::string> CheckLinks(const std::vector<BuildTarget>& targets, const LayerRules& rules)
{
    std::vector<std::string> problems;
    std::map<std::string, const BuildTarget*> byName;
    for (const BuildTarget& target : targets)
        byName[target.name] = &target;

    for (const BuildTarget& target : targets)
    {
        // This test stands before the exemptions below, so it holds for test support and fuzz
        // targets too.
        if (target.setsLinkMultiplicity)
            problems.push_back(target.name + " (" + target.folder +
                               ") sets LINK_INTERFACE_MULTIPLICITY: its libraries link in a cycle");
        if (IsUnlayeredTestFolder(target.folder) || IsTestSupport(target))
            continue;
        bool isTest = false;
        const std::string rule = RuleOfTarget(target, rules, isTest);
        for (const std::string& link : target.links)
        {
            const auto found = byName.find(link);
            // Passes over system libraries and generator keywords, which are no targets here, and
            // a target naming itself; FindLibraryCycles still reports a library that links itself.
            if (found == byName.end() || found->second == &target)
                continue;
            const BuildTarget& linked = *found->second;
            // Only tests get this pass; for other targets a link to test support goes through the
            // rules.
            if (isTest && IsTestSupport(linked))
                continue;
            // Reported for each link that gets this far, so a target without links to other
            // targets needs no rule.
            if (rule.empty())
            {
                problems.push_back(target.name + " (" + target.folder + ") links " + link +
                                   ", but no rule of layers.txt covers its folder");
                continue;
            }
            bool linkedIsTest = false;
            const std::string linkedRule = RuleOfTarget(linked, rules, linkedIsTest);
            const bool allowed = isTest ? rules.TestMayLink(rule, linkedRule) : rules.MayLink(rule, linkedRule);
            if (!allowed)
                problems.push_back(target.name + " (" + target.folder + ") links " + link + " (" + linked.folder +
                                   "), which the rule for " + rule + (isTest ? " and its tests: line do" : " does") +
                                   " not allow");
        }
    }
    FindLibraryCycles(byName, problems);
    return problems;
}
