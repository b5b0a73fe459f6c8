// layer-check includes <root>
// layer-check links <root> <target list written by the configure step>
// layer-check seams <root> <list of the places pending the seam idiom>
// Prints every place that breaks layers.txt and exits 1; exits 0 when the
// tree keeps to it, 2 on bad arguments or an unreadable file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/LayerCheck/LayerCheck.h"
#include "Tools/LayerCheck/LayerRules.h"
#include "Tools/LayerCheck/SeamCheck.h"

namespace
{
// Leaves `text` alone when the file cannot be opened. An empty file counts as read and gives empty
// text.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream input(path);
    if (!input)
        return false;
    std::ostringstream buffer;
    buffer << input.rdbuf();
    text = buffer.str();
    return true;
}

// The count line is printed even at zero, and the result doubles as the exit code: 0 for an empty
// list, 1 otherwise.
int Report(const std::vector<std::string>& problems, const char* what)
{
    for (const std::string& problem : problems)
        std::printf("%s\n", problem.c_str());
    std::printf("%zu %s against layers.txt\n", problems.size(), what);
    return problems.empty() ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name, so includes with its root makes 3 and the other two modes make
    // 4.
    if (!((mode == "includes" && argc == 3) || ((mode == "links" || mode == "seams") && argc == 4)))
    {
        std::fprintf(stderr,
            "usage: layer-check includes <root> | layer-check links <root> <targets> | layer-check seams <root> <pending>\n");
        return 2;
    }
    const std::string root = argv[2];
    std::string text;
    // This mode takes no LayerRules, so it returns before layers.txt is loaded below.
    if (mode == "seams")
    {
        if (!ReadWholeFile(argv[3], text))
        {
            std::fprintf(stderr, "layer-check: cannot read %s\n", argv[3]);
            return 2;
        }
        return Report(CheckSeams(root, text), "seams break the seam idiom");
    }
    if (!ReadWholeFile(root + "/layers.txt", text))
    {
        std::fprintf(stderr, "layer-check: cannot read %s/layers.txt\n", root.c_str());
        return 2;
    }
    LayerRules rules;
    std::vector<std::string> errors;
    // Parse returns false only after adding an error, so this exits with 1, unlike the 2 of an
    // unreadable file. The checks must not run on half-built rules.
    if (!rules.Parse(text, root, errors))
        return Report(errors, "errors in the rules");

    if (mode == "includes")
        return Report(CheckIncludes(root, rules), "includes break the rules");

    // Only the links mode is left at this point, so argv[3] exists.
    std::string targetsText;
    if (!ReadWholeFile(argv[3], targetsText))
    {
        std::fprintf(stderr, "layer-check: cannot read %s\n", argv[3]);
        return 2;
    }
    std::vector<BuildTarget> targets;
    std::string error;
    if (!ParseBuildTargets(targetsText, targets, error))
    {
        std::fprintf(stderr, "layer-check: %s: %s\n", argv[3], error.c_str());
        return 2;
    }
    return Report(CheckLinks(targets, rules), "links break the rules");
}
