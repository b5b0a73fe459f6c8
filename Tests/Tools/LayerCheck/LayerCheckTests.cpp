/*
 * Tests the parsing of layer rules and the three checks for includes, links and seams. Rules,
 * includes and seams are tried on small source trees written to a temporary folder, while the link
 * check takes its targets from a text. The include and link tests share the rules in kRules, which
 * ParsedRules parses; the seam check takes no rules, just a list of pending places. Problems come
 * back as lines of text, which the tests compare whole or search for a part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tools/LayerCheck/LayerCheck.h"
#include "Tools/LayerCheck/LayerRules.h"
#include "Tools/LayerCheck/SeamCheck.h"

namespace fs = std::filesystem;

namespace
{
// Three layers and a module header that the middle one may name on its own.
const char* const kRules =
    "Runtime/Core:\n"
    "    why: the bottom\n"
    "Runtime/Objects: Runtime/Core+ Runtime/Audio/IAudio.h\n"
    "    why: the middle\n"
    "    tests: Tools\n"
    "Runtime/Audio: Runtime/Objects\n"
    "    why: on the middle alone\n"
    "Runtime/Audio/Mixer: Runtime/Core\n"
    "    why: a subfolder with a rule of its own\n"
    "Tools: Runtime/Audio+\n"
    "    why: anything\n";

// A scratch tree under the test's temporary folder, removed at the end.
class ScratchTree
{
public:
    // The process id keeps test programs that run side by side apart. Within one process the name
    // is the same each time, so two trees must not be alive at once: the second would wipe the
    // first.
    ScratchTree() : m_Root(fs::temp_directory_path() / ("layer-check-" + std::to_string(::getpid())))
    {
        // Clears what a run that ended without its destructor may have left under the same id.
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
    }
    ~ScratchTree() { fs::remove_all(m_Root); }

    // Takes a path relative to the root and replaces an existing file. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before a check reads it.
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((m_Root / path).parent_path());
        std::ofstream(m_Root / path) << text;
    }
    std::string Root() const { return m_Root.string(); }

private:
    fs::path m_Root;
};

// The header has to exist before Parse runs, because a name in a rule must be another rule or a
// file in the tree. It stays in the tree, so later checks on that tree meet it as well.
LayerRules ParsedRules(ScratchTree& tree)
{
    tree.Write("Runtime/Audio/IAudio.h", "#pragma once\n");
    LayerRules rules;
    std::vector<std::string> errors;
    EXPECT_TRUE(rules.Parse(kRules, tree.Root(), errors)) << (errors.empty() ? "" : errors[0]);
    return rules;
}

// Looks for the text anywhere in a line, so neither the order of the problems nor the rest of
// their wording matters to the caller.
bool AnyContains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}
}

TEST(LayerRulesTests, RefusesBrokenRules)
{
    // In the "cycle" case both names are rules, so it is their "+" references to each other that
    // are refused.
    const struct { const char* name; const char* text; const char* error; } cases[] = {
        {"no why", "Runtime/Core:\n", "gives no why"},
        {"unknown name", "Runtime/Core: Runtime/Nothing\n    why: x\n", "neither a rule nor a file"},
        {"plus on a file", "Runtime/Core: layers.txt+\n    why: x\n", "neither a rule nor a file"},
        {"cycle", "A: B+\n    why: x\nB: A+\n    why: x\n", "cycle"},
        {"second rule", "A:\n    why: x\nA:\n    why: y\n", "a second rule"},
        {"unknown key", "A:\n    why: x\n    uses: B\n", "unknown key"},
        {"no colon", "A\n", "expected"},
    };
    ScratchTree tree;
    // With the file present, "layers.txt+" is refused for its plus sign and not for a missing
    // file.
    tree.Write("layers.txt", "");
    for (const auto& c : cases)
    {
        LayerRules rules;
        std::vector<std::string> errors;
        EXPECT_FALSE(rules.Parse(c.text, tree.Root(), errors)) << c.name;
        EXPECT_TRUE(AnyContains(errors, c.error)) << c.name;
    }
}

TEST(LayerRulesTests, AllowsWhatTheRulesSayAndNothingMore)
{
    ScratchTree tree;
    const LayerRules rules = ParsedRules(tree);
    // The last two cases follow one chain. "Runtime/Audio+" gives Tools the audio layer and what
    // its rule lists, Runtime/Objects. That rule lists Objects without a "+", so the chain ends
    // there and Runtime/Core stays out of reach.
    const struct { const char* from; const char* target; bool allowed; } cases[] = {
        {"Runtime/Objects", "Runtime/Core/Mutex.h", true},
        {"Runtime/Objects", "Runtime/Objects/Sub/Deep.h", true},          // its own subfolder
        {"Runtime/Objects", "Runtime/Audio/IAudio.h", true},             // a header named in full
        {"Runtime/Objects", "Runtime/Audio/AudioSource.h", false},
        {"Runtime/Audio", "Runtime/Objects/Object.h", true},
        {"Runtime/Audio", "Runtime/Core/Mutex.h", false},                // no "+": not transitive
        {"Runtime/Audio", "Runtime/Audio/Mixer/Mixer.h", false},         // a subfolder with its own rule
        {"Runtime/Audio/Mixer", "Runtime/Audio/Source.h", false},
        {"Runtime/Core", "Runtime/Objects/Object.h", false},
        {"Tools", "Runtime/Objects/Object.h", true},                     // "+" takes the layers along
        {"Tools", "Runtime/Core/Mutex.h", false},                        // ... but only through "+"
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, rules.MayInclude(c.from, c.target)) << c.from << " -> " << c.target;
    // The deepest rule that covers the path owns it: Mixer has its own rule, while Sub falls back
    // to Runtime/Audio.
    EXPECT_EQ("Runtime/Audio/Mixer", rules.OwnerOf("Runtime/Audio/Mixer/Mixer.cpp"));
    EXPECT_EQ("Runtime/Audio", rules.OwnerOf("Runtime/Audio/Sub/A.h"));
    // Rules match whole folder names, so "Runtime/Audio" does not cover "Runtime/AudioX"; a path
    // with no owner gives an empty string.
    EXPECT_EQ("", rules.OwnerOf("Runtime/AudioX/A.h"));
}

TEST(IncludeCheckTests, ReportsForbiddenIncludesWithFileLineAndRule)
{
    ScratchTree tree;
    const LayerRules rules = ParsedRules(tree);
    tree.Write("Runtime/Core/Mutex.h", "#pragma once\n");
    // Gives no problem: the rule for Runtime/Objects lists Runtime/Core, and the standard header
    // in angle brackets is not reported.
    tree.Write("Runtime/Objects/Object.h", "#pragma once\n#include \"Runtime/Core/Mutex.h\"\n#include <vector>\n");
    // Just the third line is a problem, and its odd spacing does not hide it. The first include
    // stays in its own layer, and the last names a file that is not in the tree.
    tree.Write("Runtime/Core/Bad.cpp", "#include \"Runtime/Core/Mutex.h\"\n\n  #  include \"Runtime/Objects/Object.h\"\n"
                                       "#include \"Generated/NotInTree.h\"\n");
    // Includes are also resolved from the including file's folder: "IAudio.h" is in the same
    // layer, while "../Core/Mutex.h" becomes Runtime/Core/Mutex.h, which Runtime/Audio may not
    // name.
    tree.Write("Runtime/Audio/Local.cpp", "#include \"IAudio.h\"\n#include \"../Core/Mutex.h\"\n");
    tree.Write("Runtime/Stray/Lost.h", "#pragma once\n");

    const std::vector<std::string> problems = CheckIncludes(tree.Root(), rules);
    // The exact count also shows that the allowed includes above stay silent. It is asserted
    // because the lines below index the problems, which come in order of path.
    ASSERT_EQ(3u, problems.size());
    EXPECT_EQ("Runtime/Audio/Local.cpp:2: includes Runtime/Core/Mutex.h (Runtime/Core), which the rule for "
              "Runtime/Audio does not allow", problems[0]);
    EXPECT_EQ("Runtime/Core/Bad.cpp:3: includes Runtime/Objects/Object.h (Runtime/Objects), which the rule for "
              "Runtime/Core does not allow", problems[1]);
    EXPECT_EQ("Runtime/Stray/Lost.h: no rule of layers.txt covers this file", problems[2]);
}

TEST(LinkCheckTests, ReportsBackLinksCyclesAndMultiplicity)
{
    ScratchTree tree;
    const LayerRules rules = ParsedRules(tree);
    std::vector<BuildTarget> targets;
    std::string error;
    // Each line holds a name, a type, a source folder, the linked libraries separated by spaces,
    // and a link multiplicity that may be empty. Threads::Threads is not a target of this list.
    ASSERT_TRUE(ParseBuildTargets(
        "KemraCore|STATIC_LIBRARY|Runtime/Core|Threads::Threads KemraObjects|\n"
        "KemraObjects|STATIC_LIBRARY|Runtime/Objects|KemraCore $<LINK_ONLY:KemraAudio>|3\n"
        "KemraAudio|STATIC_LIBRARY|Runtime/Audio|KemraObjects|\n"
        "KemraTestMain|STATIC_LIBRARY|Tests|KemraCore|\n"
        "test_objects|EXECUTABLE|Tests/Runtime/Objects|KemraTestMain KemraObjects KemraTool|\n"
        "test_core|EXECUTABLE|Tests/Runtime/Core|KemraTestMain KemraObjects|\n"
        "KemraTool|STATIC_LIBRARY|Tools/Thing|KemraAudio|\n",
        targets, error)) << error;

    const std::vector<std::string> problems = CheckLinks(targets, rules);
    EXPECT_TRUE(AnyContains(problems, "KemraCore (Runtime/Core) links KemraObjects (Runtime/Objects), which the rule for Runtime/Core does not allow"));
    // The link is written as $<LINK_ONLY:KemraAudio>, so the wrapper has to be taken off for the
    // library to be recognised.
    EXPECT_TRUE(AnyContains(problems, "KemraObjects (Runtime/Objects) links KemraAudio"));
    // Comes from the 3 in the last field of the KemraObjects line.
    EXPECT_TRUE(AnyContains(problems, "KemraObjects (Runtime/Objects) sets LINK_INTERFACE_MULTIPLICITY"));
    EXPECT_TRUE(AnyContains(problems, "libraries link in a cycle: KemraAudio -> KemraObjects -> KemraAudio"));
    // A test program is held to the layer its folder mirrors. Tests/Runtime/Core falls under
    // Runtime/Core, whose rule lists no other layer and has no tests: line.
    EXPECT_TRUE(AnyContains(problems, "test_core (Tests/Runtime/Core) links KemraObjects"));
    // The objects tests may link the test support, their layer and their tests: line.
    EXPECT_FALSE(AnyContains(problems, "test_objects"));
    // Audio may link Objects. The searched text includes "links" because the cycle line names
    // KemraAudio too and must not match.
    EXPECT_FALSE(AnyContains(problems, "KemraAudio (Runtime/Audio) links"));
}

TEST(LinkCheckTests, RefusesMalformedTargetLists)
{
    std::vector<BuildTarget> targets;
    std::string error;
    // Two fields where the other lists have five; the error counts lines from 1.
    EXPECT_FALSE(ParseBuildTargets("KemraCore|STATIC_LIBRARY\n", targets, error));
    EXPECT_NE(std::string::npos, error.find("line 1"));
}

TEST(SeamCheckTests, HoldsSeamsToTheirOwnHeaderAndAnInstallerFunction)
{
    // Each case is a tree of one file. The path matters as much as the text: it tells whether a
    // header bears the seam's name and whether the file is test code.
    const struct
    {
        const char* name;
        const char* path;
        const char* text;
        // One "path: seam" entry per line, with "#" starting a comment. An entry silences the
        // problem at its place, and becomes a problem itself once there is nothing left to
        // silence.
        const char* pending;
        const char* problem;  // "" for none
    } cases[] = {
        {"a seam in its own header", "Runtime/Core/FooHooks.h", "struct FooHooks\n{\n};\n", "", ""},
        {"a seam in another header", "Runtime/Core/Foo.h", "struct FooHooks\n{\n};\n", "",
            "Runtime/Core/Foo.h:1: the seam FooHooks is declared outside its own header FooHooks.h"},
        {"a forward declaration", "Runtime/Core/Foo.h", "struct FooHooks;\n", "", ""},
        {"an install from an installer", "Runtime/Player/Start.cpp",
            "void InstallPlayerSeams()\n{\n    SetFooHooks(&kFoo);\n}\n", "", ""},
        {"an uninstall from its counterpart", "Runtime/Player/Start.cpp",
            "void RemovePlayerSeams()\n{\n    SetFooHooks(nullptr);\n}\n", "", ""},
        {"an install from a class's start-up", "Runtime/Graphics/Texture.cpp",
            "void Texture::InitializeClass()\n{\n    SetFooHooks(&kFoo);\n}\n", "",
            "Runtime/Graphics/Texture.cpp:3: SetFooHooks is called outside an installer function (in InitializeClass)"},
        {"an install from a static constructor", "Runtime/Lighting/Halo.cpp",
            "const bool s_Installed = [] {\n    SetFooHooks(&kFoo);\n    return true;\n}();\n", "",
            "Runtime/Lighting/Halo.cpp:2: SetFooHooks is called outside an installer function (at file scope)"},
        {"the setter's own definition", "Runtime/Core/FooHooks.cpp",
            "void SetFooHooks(const FooHooks* hooks)\n{\n}\n", "", ""},
        {"a pending place", "Runtime/Core/Foo.h", "struct FooHooks\n{\n};\n", "Runtime/Core/Foo.h: FooHooks\n", ""},
        {"a pending place that keeps to the idiom", "Runtime/Core/FooHooks.h", "struct FooHooks\n{\n};\n",
            "# moved\nRuntime/Core/Foo.h: FooHooks\n",
            "Runtime/Core/Foo.h: FooHooks: listed as pending, but keeps to the seam idiom now (or is gone): take it "
            "off the list"},
        {"test code installs freely", "Tests/Runtime/FooTests.cpp",
            "TEST(Foo, Bar)\n{\n    SetFooHooks(&kFoo);\n}\n", "", ""},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so the file of the case before is gone and cannot add problems.
        ScratchTree tree;
        tree.Write(c.path, c.text);
        const std::vector<std::string> problems = CheckSeams(tree.Root(), c.pending);
        if (*c.problem == '\0')
            EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
        else
        {
            ASSERT_EQ(1u, problems.size()) << c.name;
            EXPECT_EQ(c.problem, problems[0]) << c.name;
        }
    }
}
