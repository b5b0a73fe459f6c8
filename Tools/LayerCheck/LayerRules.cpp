/*
 * Reads the layer rules from text and answers which folder may include or link which other. Parse
 * collects the rules, checks that the names they use exist, and has Expand work out the full set
 * of names each rule allows. The queries read those results, so Parse must have returned true
 * before them. OwnerOf maps a path to its rule, and the other queries look names up in that rule's
 * expanded set.
 */
#include "Tools/LayerCheck/LayerRules.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace
{
std::string Trim(const std::string& text)
{
    // '\r' is trimmed too, so a file with Windows line ends parses alike.
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// The '/' test keeps Runtime/GI from claiming Runtime/GIData/A.h.
bool IsUnder(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                 path[folder.size()] == '/');
}
}

bool LayerRules::Parse(const std::string& text, const std::string& root, std::vector<std::string>& errors)
{
    const size_t errorsBefore = errors.size();
    std::istringstream lines(text);
    std::string current;
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        const std::string content = Trim(line.substr(0, line.find('#')));
        if (content.empty())
            continue;
        const size_t colon = content.find(':');
        if (colon == std::string::npos)
        {
            errors.push_back("layers.txt:" + std::to_string(number) + ": expected '<folder>: <names>' or '<key>: <text>'");
            continue;
        }
        const std::string key = Trim(content.substr(0, colon));
        const std::string value = content.substr(colon + 1);
        // The untrimmed line decides: text at the left edge opens a rule, an indented line belongs
        // to the rule above. The line cannot be empty here, since its content is not.
        if (line[0] != ' ' && line[0] != '\t')
        {
            if (m_Rules.count(key) != 0)
                errors.push_back("layers.txt:" + std::to_string(number) + ": a second rule for " + key);
            current = key;
            m_Rules[key].uses = SplitWords(value);
            m_Rules[key].line = number;
            m_Order.push_back(key);
        }
        else if (current.empty())
            errors.push_back("layers.txt:" + std::to_string(number) + ": '" + key + ":' before any rule");
        else if (key == "why")
            m_Rules[current].why = Trim(value);
        else if (key == "tests")
            m_Rules[current].tests = SplitWords(value);
        else
            errors.push_back("layers.txt:" + std::to_string(number) + ": unknown key '" + key + "'");
    }

    // A second pass, so that a rule may name one further down the text.
    for (const auto& [folder, rule] : m_Rules)
    {
        if (rule.why.empty())
            errors.push_back("layers.txt:" + std::to_string(rule.line) + ": the rule for " + folder + " gives no why");
        std::vector<std::string> names = rule.uses;
        names.insert(names.end(), rule.tests.begin(), rule.tests.end());
        for (const std::string& name : names)
        {
            const bool whole = name.back() == '+';
            const std::string bare = whole ? name.substr(0, name.size() - 1) : name;
            if (m_Rules.count(bare) != 0)
                continue;
            // '+' asks for a rule's expanded set, which a single file does not have, so a file may
            // be named only without it.
            if (!whole && std::filesystem::is_regular_file(std::filesystem::path(root) / bare))
                continue;
            errors.push_back("layers.txt:" + std::to_string(rule.line) + ": " + folder + " names " + name +
                             ", which is neither a rule nor a file");
        }
    }
    // Expand indexes m_Rules with [], which would quietly create a missing rule, so the names must
    // have passed the checks above first.
    if (errors.size() != errorsBefore)
        return false;

    for (const std::string& folder : m_Order)
    {
        std::vector<std::string> stack;
        if (!Expand(folder, stack, errors))
            return false;
    }
    return true;
}

// Stores in m_Allowed the rule itself, its plain names and, for each name with '+', that rule's
// whole set. If Game uses Runtime+ and Runtime uses Platform, Game gets Game, Runtime and
// Platform; with plain Runtime it gets no Platform. Only '+' recurses, so two rules naming each
// other plainly form no cycle.
bool LayerRules::Expand(const std::string& folder, std::vector<std::string>& stack, std::vector<std::string>& errors)
{
    if (m_Allowed.count(folder) != 0)
        return true;
    if (std::find(stack.begin(), stack.end(), folder) != stack.end())
    {
        std::string cycle;
        for (const std::string& entry : stack)
            cycle += entry + " -> ";
        errors.push_back("layers.txt: the rules use each other in a cycle: " + cycle + folder);
        return false;
    }
    stack.push_back(folder);
    std::set<std::string> allowed = {folder};
    for (const std::string& name : m_Rules[folder].uses)
    {
        if (name.back() != '+')
        {
            allowed.insert(name);
            continue;
        }
        const std::string below = name.substr(0, name.size() - 1);
        if (!Expand(below, stack, errors))
            return false;
        allowed.insert(m_Allowed[below].begin(), m_Allowed[below].end());
    }
    stack.pop_back();
    m_Allowed[folder] = std::move(allowed);
    return true;
}

// The longest match wins: with rules Runtime and Runtime/GI, Runtime/GI/A.h belongs to Runtime/GI.
// The answer is empty when no rule covers the path.
std::string LayerRules::OwnerOf(const std::string& path) const
{
    std::string best;
    for (const auto& entry : m_Rules)
        if (IsUnder(path, entry.first) && entry.first.size() > best.size())
            best = entry.first;
    return best;
}

bool LayerRules::MayInclude(const std::string& rule, const std::string& target) const
{
    const auto allowed = m_Allowed.find(rule);
    if (allowed == m_Allowed.end())
        return false;
    // A target is allowed by its own file name or through its owner. With only Runtime allowed, a
    // header owned by a separate Runtime/GI rule is refused.
    return allowed->second.count(target) != 0 || allowed->second.count(OwnerOf(target)) != 0;
}

bool LayerRules::MayLink(const std::string& rule, const std::string& targetRule) const
{
    const auto allowed = m_Allowed.find(rule);
    return allowed != m_Allowed.end() && allowed->second.count(targetRule) != 0;
}

bool LayerRules::TestMayLink(const std::string& rule, const std::string& targetRule) const
{
    if (MayLink(rule, targetRule))
        return true;
    const auto found = m_Rules.find(rule);
    if (found == m_Rules.end())
        return false;
    // Parse does not expand the tests: names, so '+' is resolved here through MayLink, whose set
    // includes the named rule itself.
    for (const std::string& name : found->second.tests)
        if (name == targetRule || (name.back() == '+' && MayLink(name.substr(0, name.size() - 1), targetRule)))
            return true;
    return false;
}
