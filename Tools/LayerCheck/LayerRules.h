#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The layering file (layers.txt at the root): one rule per folder, naming
// what the folder's files may include and its libraries may link.
//
//   <folder>: <name> ...        a folder, a folder with "+" (it and all its
//       why: <reason>           rule allows), or a header named in full
//       tests: <name> ...       what its test programs may link besides
//
// A rule covers the subfolders of its folder that have no rule of their own.
class LayerRules
{
public:
    // False, with the reasons in `errors`, when the text does not parse, a
    // rule has no reason, a name is neither a rule nor an existing file under
    // `root`, or the "+" names form a cycle.
    bool Parse(const std::string& text, const std::string& root, std::vector<std::string>& errors);

    // The rule whose folder is the longest prefix of `path`; "" when none.
    std::string OwnerOf(const std::string& path) const;
    // True when a file under `rule` may include `target` (a root-relative path).
    bool MayInclude(const std::string& rule, const std::string& target) const;
    // True when a library of `rule` may link one of `targetRule`.
    bool MayLink(const std::string& rule, const std::string& targetRule) const;
    // The same for a test program of `rule`, which may also link its tests: line.
    bool TestMayLink(const std::string& rule, const std::string& targetRule) const;

    const std::vector<std::string>& GetFolders() const { return m_Order; }

private:
    struct Rule
    {
        std::vector<std::string> uses;
        std::vector<std::string> tests;
        std::string why;
        int line = 0;
    };

    bool Expand(const std::string& rule, std::vector<std::string>& stack, std::vector<std::string>& errors);

    std::map<std::string, Rule> m_Rules;
    std::vector<std::string> m_Order;
    // Per rule: the rules and headers it allows, itself included.
    std::map<std::string, std::set<std::string>> m_Allowed;
};
