/*
 * Turns rich-text markup into a list of format changes and replays such changes on a stack of
 * formats. ParseRichText scans for '<' and lets ReadTag try to read a tag there against the name
 * table; TagsNest then accepts or rejects the list as a whole. The text itself is not altered:
 * each record keeps the position and length of its tag, so the layout can hide those characters.
 * PushFormat takes the records one by one in text order, on a stack that already holds a base
 * format.
 */
#include "Runtime/Text/RichText.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct TagName
{
    const char* name;
    // 0 marks a name that carries a plain number inside a quad tag and has no FormatChange bit of
    // its own.
    int bits;
};
// In match order; the position names stand only as closing tags of type 0.
const TagName kTagNames[] = {
    {"b", FormatChange::kBold},
    {"i", FormatChange::kItalic},
    {"color", FormatChange::kColor},
    {"size", FormatChange::kSize},
    {"material", FormatChange::kMaterial},
    {"quad", FormatChange::kQuad},
    {"x", 0},
    {"y", 0},
    {"width", 0},
    {"height", 0},
};

// Folds capitals so that names match in either case: 'B' (66) becomes 98, 'b'. The table's names
// must therefore be lower case.
int FoldLowByte(UTF16Char c)
{
    const int low = c & 0xFF;
    return low >= 'A' && low <= 'Z' ? low + 32 : low;
}

// The length of `name` when the text at `at` starts with it, else 0.
size_t MatchName(const UTF16String& text, size_t at, const char* name)
{
    size_t i = 0;
    for (; name[i] != 0; ++i)
        if (at + i >= text.length() || FoldLowByte(text.data()[at + i]) != name[i])
            return 0;
    return i;
}

// No name in the table is the beginning of another, so the first hit is the only possible one. A
// hit covers just the name: "bold" matches "b" here, and ReadTag turns it down by its next
// character.
const TagName* MatchTagName(const UTF16String& text, size_t at, size_t& length)
{
    for (const TagName& tag : kTagNames)
        if ((length = MatchName(text, at, tag.name)) != 0)
            return &tag;
    return nullptr;
}

// The low bytes of text.data()[from, to), without a pair of surrounding quotes.
std::string ValueText(const UTF16String& text, size_t from, size_t to)
{
    std::string value;
    for (size_t i = from; i < to; ++i)
        value.push_back(char(text.data()[i] & 0xFF));
    // A bare pair of quotes has size 2 and is kept; "red" in quotes shrinks from 5 characters to
    // 3.
    if (value.size() > 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

size_t FindChar(const UTF16String& text, size_t from, UTF16Char c)
{
    for (size_t i = from; i < text.length(); ++i)
        if (text.data()[i] == c)
            return i;
    return std::string::npos;
}

// An unreadable value does not reject the tag. A bad colour becomes white, and atol yields 0 for
// text without a number; TextLayout::Prepare reads size 0 as the base size.
void ApplyValue(FormatChange& change, int bits, const std::string& value)
{
    if (bits == FormatChange::kColor)
    {
        if (!ParseHTMLColor(value.c_str(), change.color))
            change.color = ColorRGBA32(255, 255, 255, 255);
    }
    else if (bits == FormatChange::kSize)
        change.size = int(std::atol(value.c_str()));
    else if (bits == FormatChange::kMaterial)
        change.material = int(std::atol(value.c_str()));
}

// The attributes of an opening quad tag, from `at` to its '>'.
size_t ReadQuadAttributes(const UTF16String& text, size_t at, FormatChange& change)
{
    while (at < text.length() && text.data()[at] != '>')
    {
        size_t nameLength = 0;
        const TagName* name = MatchTagName(text, at, nameLength);
        if (name == nullptr || name->bits == FormatChange::kBold || name->bits == FormatChange::kItalic ||
            name->bits == FormatChange::kQuad || at + nameLength >= text.length() || text.data()[at + nameLength] != '=')
        {
            // Blanks, unknown names and names without '=' are passed over one character at a time,
            // so they do not spoil the tag.
            ++at;
            continue;
        }
        const size_t from = at + nameLength + 1;
        size_t to = from;
        while (to < text.length() && text.data()[to] != ' ' && text.data()[to] != '>')
            ++to;
        const std::string value = ValueText(text, from, to);
        // The attribute's bit joins kQuad, so PushFormat applies a quad's color, size or material
        // just as it does for a separate tag.
        change.tag |= name->bits;
        ApplyValue(change, name->bits, value);
        float number = 0.0f;
        const std::string which = name->name;
        // When no number can be read, the defaults stay: 0 for x and y, 1 for width and height.
        if (name->bits == 0 && std::sscanf(value.c_str(), "%f", &number) == 1)
        {
            if (which == "x")
                change.x = number;
            else if (which == "y")
                change.y = number;
            else if (which == "width")
                change.width = number;
            else
                change.height = number;
        }
        // Stops on the blank or '>' itself, since the loop condition has to see the '>'.
        at = to;
    }
    return at;
}

// Reads the tag at text.data()[at] == '<'; the index of its '>', or npos for none.
size_t ReadTag(const UTF16String& text, size_t at, FormatChange& change)
{
    size_t i = at + 1;
    const bool closing = i < text.length() && text.data()[i] == '/';
    if (closing)
        ++i;
    size_t nameLength = 0;
    const TagName* name = MatchTagName(text, i, nameLength);
    if (name == nullptr)
        return std::string::npos;
    i += nameLength;
    if (i >= text.length())
        return std::string::npos;
    const UTF16Char next = text.data()[i];
    const bool quad = name->bits == FormatChange::kQuad;
    if (closing ? next != '>' : !(next == '=' || next == '>' || (quad && next == ' ')))
        return std::string::npos;
    change = FormatChange();
    change.position = int(at);
    change.tag = name->bits | (closing ? FormatChange::kClosing : 0);
    // Outside a quad a position name becomes a closing tag of type 0. No opening tag has that
    // type, so TagsNest fails and the records are dropped.
    if (name->bits == 0)
        change.tag = FormatChange::kClosing;
    size_t end = i;
    if (!closing && quad)
        end = ReadQuadAttributes(text, i, change);
    else if (!closing && next == '=')
    {
        end = FindChar(text, i, '>');
        if (end != std::string::npos)
            ApplyValue(change, name->bits, ValueText(text, i + 1, end));
    }
    if (end == std::string::npos || end >= text.length() || text.data()[end] != '>')
        return std::string::npos;
    // Counts both brackets: a tag from 4 to 6 has length 3.
    change.length = int(end - at + 1);
    return end;
}

// Compares the full set of bits, so a quad with a size attribute is matched by its generated
// closing record, which copies those bits.
bool TagsNest(const std::vector<FormatChange>& changes)
{
    std::vector<int> open;
    for (const FormatChange& change : changes)
    {
        if ((change.tag & FormatChange::kClosing) == 0)
        {
            open.push_back(change.tag);
            continue;
        }
        if (open.empty() || open.back() != (change.tag & ~FormatChange::kClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}
} // namespace

std::vector<FormatChange> ParseRichText(const UTF16String& text)
{
    std::vector<FormatChange> changes;
    for (size_t i = 0; i < text.length(); ++i)
    {
        if (text.data()[i] != '<')
            continue;
        FormatChange change;
        const size_t end = ReadTag(text, i, change);
        if (end == std::string::npos)
            continue;
        changes.push_back(change);
        // An image encloses no text, so it gets its closing record here. Length 0 means that
        // record pops the format without hiding further characters.
        if ((change.tag & FormatChange::kQuad) && !(change.tag & FormatChange::kClosing))
        {
            FormatChange close = change;
            close.tag |= FormatChange::kClosing;
            close.length = 0;
            changes.push_back(close);
        }
        // The loop's ++i resumes behind the '>'. After a rejected '<' it moves on by one
        // character, so a tag right behind a stray '<' is still found.
        i = end;
    }
    if (!TagsNest(changes))
        changes.clear();
    return changes;
}

// Needs a non-empty stack, and never pops the last entry, so a base format remains. Styles add up:
// italic inside bold gives 1 | 2 = 3.
void PushFormat(std::vector<TextFormat>& stack, const FormatChange& change)
{
    if (change.tag & FormatChange::kClosing)
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    TextFormat format = stack.back();
    if (change.tag & FormatChange::kBold)
        format.style |= 1;
    if (change.tag & FormatChange::kItalic)
        format.style |= 2;
    if (change.tag & FormatChange::kColor)
        format.color = change.color;
    if (change.tag & FormatChange::kSize)
        format.size = change.size;
    if (change.tag & FormatChange::kMaterial)
        format.material = change.material;
    stack.push_back(format);
}
