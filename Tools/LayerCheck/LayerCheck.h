#pragma once

#include <string>
#include <vector>

#include "Tools/LayerCheck/LayerRules.h"

// The two checks that keep the tree layered. Each answers the problems it
// found, one line each naming the place and the rule; empty when the tree
// keeps to the rules.

// Every `#include "..."` of a source or header under the product folders of
// `root` that resolves to a file of the tree must be allowed by the rule of
// the including file's folder; every such file must be covered by a rule.
std::vector<std::string> CheckIncludes(const std::string& root, const LayerRules& rules);

// One target of the build as the configure step lists it (see
// cmake/LayerGraph.cmake): its name, kind, source folder relative to the
// root, the libraries it links, and whether it sets a link multiplicity.
struct BuildTarget
{
    std::string name;
    std::string type;
    std::string folder;
    std::vector<std::string> links;
    bool setsLinkMultiplicity = false;
};

// Reads the configure step's target list: one target per line,
// "name|type|folder|links|multiplicity". False on a malformed line.
bool ParseBuildTargets(const std::string& text, std::vector<BuildTarget>& targets, std::string& error);

// Our libraries must not link in a cycle, nor set a link multiplicity; every
// link from one of our targets to another must be allowed by the rule of the
// linking target's folder. A test program or benchmark (under Tests/<folder>
// or Benchmarks/<folder>) takes <folder>'s rule and its tests: line, and may
// always link the test support in Tests/.
std::vector<std::string> CheckLinks(const std::vector<BuildTarget>& targets, const LayerRules& rules);
