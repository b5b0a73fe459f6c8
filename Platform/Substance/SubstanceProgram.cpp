/*
 * Converts between KitProgram and its line-based text, and finds outputs and shuffles by
 * identifier. ParseKitText strips comments, checks the header and hands each remaining line to
 * ParseLine, which picks a parser by the first word; results collect in a scratch program that is
 * merged after the last line succeeds. WriteKitBinary emits the same syntax, so the writers and
 * parsers here must change together. Generators name their inputs in the text but hold indices
 * into the graph's input list in memory, which is why inputs must come before the outputs that use
 * them.
 */
#include "Platform/Substance/SubstanceProgram.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
bool ParseFloat(const std::string& word, float& out)
{
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    // The whole word must be consumed, so "1.5x" fails. An empty word would also leave end on the
    // terminator, hence the separate test. out is written even on failure.
    return !word.empty() && *end == '\0';
}

bool ParseUnsigned(const std::string& word, uint32_t& out)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(word.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the result, so the sign is refused explicitly. The
    // range test matters where unsigned long is 64 bits: 4294967295 passes and 4294967296 does
    // not. out is left alone on failure.
    if (word.empty() || *end != '\0' || value > 0xFFFFFFFFul || word[0] == '-')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool IsKnownInputType(uint32_t type)
{
    // Types 6 and 7, and those above 10, are refused.
    return type <= 5 || (type >= 8 && type <= 10);
}

// Returns the index of the first input with that name, or -1. Outputs store this index, so inputs
// may be appended to a graph later but not reordered.
int FindInputByName(const KitGraph& graph, const std::string& name)
{
    for (size_t i = 0; i < graph.inputs.size(); ++i)
        if (graph.inputs[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// "@name" names an input of the graph; "r,g,b,a" is a literal.
bool ParseColour(const KitGraph& graph, const std::string& word, KitColour& colour)
{
    if (!word.empty() && word[0] == '@')
    {
        colour.inputIndex = FindInputByName(graph, word.substr(1));
        // An image input has no components to serve as a colour, so it is refused as an operand.
        return colour.inputIndex >= 0 && graph.inputs[colour.inputIndex].type != Substance_IType_Image;
    }
    // A literal is read into a scratch array, so a short one such as "1,0,0" fails without
    // touching colour. inputIndex stays at -1, which is how WriteColour recognises a literal.
    float rgba[4];
    if (std::sscanf(word.c_str(), "%f,%f,%f,%f", &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        colour.rgba[i] = rgba[i];
    return true;
}

// Reads input <id> <name> <type> <values> with an optional trailing "constant". For "input 7 tint
// 2 1 0 0 constant", the flag is removed from the eight words, leaving seven, which matches four
// leading words plus the three components of type 2.
bool ParseInputLine(std::vector<std::string>& words, KitGraph& graph)
{
    KitInput input;
    if (words.size() < 4 || !ParseUnsigned(words[1], input.identifier) || !ParseUnsigned(words[3], input.type) ||
        !IsKnownInputType(input.type))
        return false;
    input.name = words[2];
    size_t next = 4;
    if (!words.empty() && words.back() == "constant")
    {
        input.constant = true;
        // The fourth word has already parsed as a number, so the word removed here is never one of
        // the four leading ones.
        words.pop_back();
    }
    int components = KitInputComponents(input.type);
    if (words.size() != next + components)
        return false;
    for (int i = 0; i < components; ++i)
        if (!ParseFloat(words[next + i], input.values[i]))
            return false;
    graph.inputs.push_back(input);
    return true;
}

bool ParseGenerator(const std::vector<std::string>& words, const KitGraph& graph, KitOutput& output)
{
    const std::string& kind = words[3];
    // ParseOutputLine has made sure of at least four words, so this subtraction cannot wrap.
    size_t argc = words.size() - 4;
    if (kind == "solid" && argc == 1)
    {
        output.generator = KitGenerator::Solid;
        return ParseColour(graph, words[4], output.first);
    }
    if ((kind == "checker" && argc == 3) || (kind == "gradient" && argc == 2))
    {
        output.generator = kind == "checker" ? KitGenerator::Checker : KitGenerator::Gradient;
        // Three arguments can only mean a checker here, whose cell count must be at least 1. A
        // gradient skips this and keeps the default parameter.
        if (argc == 3 && (!ParseFloat(words[6], output.parameter) || output.parameter < 1.0f))
            return false;
        return ParseColour(graph, words[4], output.first) && ParseColour(graph, words[5], output.second);
    }
    if (kind == "noise" && argc == 1)
    {
        output.generator = KitGenerator::Noise;
        return ParseFloat(words[4], output.parameter) && output.parameter > 0.0f;
    }
    if (kind == "image" && argc == 1)
    {
        output.generator = KitGenerator::Image;
        // The image operand is a bare name without the "@" that marks an input in a colour.
        output.imageInput = FindInputByName(graph, words[4]);
        return output.imageInput >= 0 && graph.inputs[output.imageInput].type == Substance_IType_Image;
    }
    return false;
}

bool ParseOutputLine(const std::vector<std::string>& words, KitGraph& graph)
{
    KitOutput output;
    if (words.size() < 4 || !ParseUnsigned(words[1], output.identifier))
        return false;
    output.name = words[2];
    // A failed generator may leave output half filled, but it is a local that reaches the graph
    // only after success.
    if (!ParseGenerator(words, graph, output))
        return false;
    graph.outputs.push_back(output);
    return true;
}

// shuffle <id> <format> <mipmaps> <levels> then four times <source> <channel> <low> <high>
bool ParseShuffleLine(const std::vector<std::string>& words, KitProgram& program)
{
    KitShuffle shuffle;
    if (words.size() != 21 || !ParseUnsigned(words[1], shuffle.identifier) ||
        !ParseUnsigned(words[2], shuffle.pixelFormat) || !ParseUnsigned(words[3], shuffle.mipmaps) ||
        !ParseUnsigned(words[4], shuffle.desc.useLevels))
        return false;
    for (int i = 0; i < 4; ++i)
    {
        SubstanceShuffleChannel& c = shuffle.desc.channels[i];
        // Each channel takes four words after the first five, giving 5 + 4 * 4 = 21. The last
        // channel starts at word 17 and ends at word 20.
        const std::string* w = &words[5 + i * 4];
        if (!ParseUnsigned(w[0], c.sourceIdentifier) || !ParseUnsigned(w[1], c.sourceChannel) || c.sourceChannel > 3 ||
            !ParseFloat(w[2], c.levelLow) || !ParseFloat(w[3], c.levelHigh))
            return false;
    }
    program.shuffles.push_back(shuffle);
    return true;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    // Extraction skips any run of whitespace, including the carriage return of a CRLF line. Names
    // therefore cannot contain spaces.
    while (stream >> word)
        words.push_back(word);
    return words;
}

// inGraph carries the open or closed state of a graph from one line to the next. The caller must
// pass at least one word. Returning false makes ParseKitText give up on the whole text.
bool ParseLine(std::vector<std::string>& words, KitTextKind kind, KitProgram& program, bool& inGraph)
{
    const std::string& verb = words[0];
    if (verb == "graph")
    {
        // Graphs do not nest: a second "graph" before "end" is an error.
        if (inGraph || words.size() != 2)
            return false;
        program.graphs.push_back(KitGraph());
        program.graphs.back().name = words[1];
        inGraph = true;
        return true;
    }
    if (verb == "end")
    {
        bool wasInGraph = inGraph;
        inGraph = false;
        return wasInGraph && words.size() == 1;
    }
    // While inGraph is true, the last graph in the program is the open one.
    if (verb == "input" || verb == "output")
        return inGraph && (verb == "input" ? ParseInputLine(words, program.graphs.back())
                                           : ParseOutputLine(words, program.graphs.back()));
    // Shuffles and selections belong to a binary alone and must stand outside a graph, so an
    // assembly containing either fails.
    if (kind != KitTextKind::Binary || inGraph)
        return false;
    if (verb == "shuffle")
        return ParseShuffleLine(words, program);
    uint32_t identifier = 0;
    if (verb == "select" && words.size() == 2 && ParseUnsigned(words[1], identifier))
    {
        program.selected.push_back(identifier);
        return true;
    }
    return false;
}
} // namespace

// Types 0 to 3 give 1 to 4 components, and types 8 to 10 give 2 to 4; type 9, for instance, gives
// 9 - 6 = 3. ParseInputLine and WriteKitBinary both rely on this count, so they agree on the
// length of an input line.
int KitInputComponents(uint32_t type)
{
    if (type <= 3)
        return static_cast<int>(type) + 1;
    if (type == Substance_IType_Integer)
        return 1;
    if (type >= 8 && type <= 10)
        return static_cast<int>(type) - 6;
    return 0;
}

bool KitInputIsInteger(uint32_t type)
{
    return type == Substance_IType_Integer || (type >= 8 && type <= 10);
}

int substanceGetInputComponents(uint32_t inputType)
{
    return KitInputComponents(inputType);
}

bool substanceInputIsInteger(uint32_t inputType)
{
    return KitInputIsInteger(inputType);
}

int ParseKitText(const char* data, size_t size, KitTextKind kind, KitProgram& program)
{
    const int failure = kind == KitTextKind::Assembly ? Substance_Error_BadAssembly : Substance_Error_BadBinary;
    if (data == nullptr)
        return failure;
    // The text is copied with its explicit size, so data needs no terminator.
    std::istringstream stream(std::string(data, size));
    std::string line;
    KitProgram parsed;
    bool inGraph = false;
    bool sawHeader = false;
    while (std::getline(stream, line))
    {
        // A "#" starts a comment anywhere in a line, even inside a word, so names cannot contain
        // it. Lines left empty are skipped, also ahead of the header.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::vector<std::string> words = SplitWords(line);
        if (words.empty())
            continue;
        if (!sawHeader)
        {
            const char* header = kind == KitTextKind::Assembly ? "kpkg" : "kbin";
            if (words.size() != 2 || words[0] != header || words[1] != "1")
                return failure;
            sawHeader = true;
            continue;
        }
        if (!ParseLine(words, kind, parsed, inGraph))
            return failure;
    }
    // An empty text never shows a header, and a text that stops before "end" leaves its last graph
    // open; both fail.
    if (!sawHeader || inGraph)
        return failure;
    // Appending keeps what the program already held.
    program.graphs.insert(program.graphs.end(), parsed.graphs.begin(), parsed.graphs.end());
    program.shuffles.insert(program.shuffles.end(), parsed.shuffles.begin(), parsed.shuffles.end());
    program.selected.insert(program.selected.end(), parsed.selected.begin(), parsed.selected.end());
    return Substance_Error_None;
}

namespace
{
void WriteColour(std::ostringstream& out, const KitGraph& graph, const KitColour& colour)
{
    char text[96];
    if (colour.inputIndex >= 0)
        out << " @" << graph.inputs[colour.inputIndex].name;
    else
    {
        // Nine significant digits are enough to read back the same float: 0.1f is written as
        // 0.100000001. The commas carry no spaces because SplitWords must see the literal as one
        // word.
        std::snprintf(text, sizeof(text), " %.9g,%.9g,%.9g,%.9g", colour.rgba[0], colour.rgba[1], colour.rgba[2],
            colour.rgba[3]);
        out << text;
    }
}

void WriteOutput(std::ostringstream& out, const KitGraph& graph, const KitOutput& output)
{
    // Indexed by the value of KitGenerator, so the order must follow the enum and the spellings
    // must match those in ParseGenerator.
    static const char* const kNames[] = {"solid", "checker", "gradient", "noise", "image"};
    char number[64];
    out << "output " << output.identifier << ' ' << output.name << ' ' << kNames[static_cast<int>(output.generator)];
    switch (output.generator)
    {
    case KitGenerator::Solid: WriteColour(out, graph, output.first); break;
    case KitGenerator::Checker:
    case KitGenerator::Gradient:
        WriteColour(out, graph, output.first);
        WriteColour(out, graph, output.second);
        // A gradient is written without its parameter, since the parser accepts exactly two
        // arguments for it.
        if (output.generator == KitGenerator::Checker)
        {
            std::snprintf(number, sizeof(number), " %.9g", output.parameter);
            out << number;
        }
        break;
    case KitGenerator::Noise:
        std::snprintf(number, sizeof(number), " %.9g", output.parameter);
        out << number;
        break;
    case KitGenerator::Image: out << ' ' << graph.inputs[output.imageInput].name; break;
    }
    out << '\n';
}
} // namespace

std::string WriteKitBinary(const KitProgram& program)
{
    std::ostringstream out;
    char number[64];
    out << "kbin 1\n";
    for (const KitGraph& graph : program.graphs)
    {
        out << "graph " << graph.name << '\n';
        // Inputs are written before outputs because the parser resolves an operand's name against
        // the inputs it has already read.
        for (const KitInput& input : graph.inputs)
        {
            out << "input " << input.identifier << ' ' << input.name << ' ' << input.type;
            for (int i = 0; i < KitInputComponents(input.type); ++i)
            {
                std::snprintf(number, sizeof(number), " %.9g", input.values[i]);
                out << number;
            }
            // The flag has to be the last word, where ParseInputLine looks for it.
            out << (input.constant ? " constant\n" : "\n");
        }
        for (const KitOutput& output : graph.outputs)
            WriteOutput(out, graph, output);
        out << "end\n";
    }
    // Shuffles follow the closing "end" of the last graph, as ParseLine refuses them inside one.
    for (const KitShuffle& shuffle : program.shuffles)
    {
        out << "shuffle " << shuffle.identifier << ' ' << shuffle.pixelFormat << ' ' << shuffle.mipmaps << ' '
            << shuffle.desc.useLevels;
        for (const SubstanceShuffleChannel& c : shuffle.desc.channels)
        {
            std::snprintf(number, sizeof(number), " %.9g %.9g", c.levelLow, c.levelHigh);
            out << ' ' << c.sourceIdentifier << ' ' << c.sourceChannel << number;
        }
        out << '\n';
    }
    for (uint32_t identifier : program.selected)
        out << "select " << identifier << '\n';
    return out.str();
}

// Returns the first match together with its graph, which is needed to resolve the output's input
// indices; both pointers are null when nothing matches. They point into the program's vectors, so
// adding graphs or outputs can invalidate them.
KitOutputRef FindKitOutput(const KitProgram& program, uint32_t identifier)
{
    for (const KitGraph& graph : program.graphs)
        for (const KitOutput& output : graph.outputs)
            if (output.identifier == identifier)
                return {&graph, &output};
    return {};
}

// The pointer refers to an element of the shuffle vector and may dangle once another shuffle is
// added.
const KitShuffle* FindKitShuffle(const KitProgram& program, uint32_t identifier)
{
    for (const KitShuffle& shuffle : program.shuffles)
        if (shuffle.identifier == identifier)
            return &shuffle;
    return nullptr;
}
