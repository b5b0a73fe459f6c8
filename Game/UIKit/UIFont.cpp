/*
 * Measures, wraps and prints bitmap-font text as quads, and works out where a font's glyphs,
 * material and UV rectangle come from. Lookups and layout first go to Effective, which follows the
 * replacement links to the font that holds the data and reads its stored glyph table on first use.
 * Layout counts in whole font pixels and divides by the font size at the end. OwnSprite and
 * OwnUvRect keep what the atlas gave until MarkAsDirty drops the sprite and makes the labels take
 * their font again. CalculatePrintedSize, WrapText and Print have to advance the pen alike, or
 * sizes and line breaks stop fitting the drawn text.
 */
#include "Game/UIKit/UIFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Color;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

// Compares with the engine's own equality operator, the one scripts reach through ==, rather than
// by address.
bool Same(KemraEngine::Object* a, KemraEngine::Object* b)
{
    return KemraEngine::Object::op_Equality(a, b);
}

int32_t RoundEven(float value)
{
    return KemraEngine::Mathf::RoundToInt(value);
}

// The length of the colour code at a '[' (8 "[RRGGBB]", 3 "[-]", else 0),
// read as the kit's ParseSymbol reads it: never past the end of the text,
// never across a line break.
int32_t CodeLength(const char16_t* chars, int32_t length, int32_t at)
{
    // The shortest code, "[-]", needs two more characters after the bracket.
    if (at + 2 >= length)
        return 0;
    if (chars[at + 1] == u'-')
        return chars[at + 2] == u']' ? 3 : 0;
    // The closing bracket has to stand exactly seven places on: "[FF0000]" is a code of 8, while a
    // text ending in "[FF00]" has none there and is measured as plain characters.
    if (at + 7 >= length || chars[at + 7] != u']')
        return 0;
    for (int32_t i = at + 1; i < at + 7; ++i)
        if (chars[i] == u'\n')
            return 0;
    return 8;
}

// Room for `count` more elements, grown as Add grows the list, so that a
// print checks the capacity once rather than once per element.
template<class T>
void Reserve(BufferList<T>* list, int32_t count)
{
    // One growth step may be too small for a long text, so it is repeated until the count fits. A
    // list without a buffer gets one even for a count of 0.
    while (list->buffer == nullptr || list->size + count > list->Capacity())
        Game::BufferListGrow(list, BufferList<T>::ElementClass());
}

// Claims the next count elements and returns the first of them for the caller to fill. It does not
// test the capacity, so Reserve has to come first, and the pointer holds until the list grows
// again.
template<class T>
T* Extend(BufferList<T>* list, int32_t count)
{
    T* at = list->Data() + list->size;
    list->size += count;
    return at;
}

std::string Utf8Of(char16_t c)
{
    const covane::String* text = covane::StringNewUTF16(&c, 1);
    return covane::StringToUTF8(text);
}
}

// The UV rectangle starts as the whole texture. The colour list is made once here and serves Print
// as its stack from then on.
void UIFont::Construct()
{
    uvRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    bmFont = BitmapFontData::New();
    colors = static_cast<ColorList*>(covane::ListNew(covane::ClassFromFullName(ColorList::kScriptTypeName)));
}

void UIFont::ReadStoredGlyphTable()
{
    // Set before the attempt, so that a missing asset is loaded and reported once rather than at
    // each use of the font.
    glyphTableRead = true;
    // Glyphs the font already holds take precedence over the table at the path.
    if (covane::StringLength(glyphTablePath) == 0 || (bmFont != nullptr && bmFont->get_glyphCount() > 0))
        return;
    KemraEngine::Object* loaded =
        KemraEngine::Resources::Load(glyphTablePath, KemraEngine::TypeOf<KemraEngine::TextAsset>());
    if (!Game::IsLive(loaded))
    {
        LogError("The font's glyph table \"" + covane::StringToUTF8(glyphTablePath) + "\" is no text asset of the resources.");
        return;
    }
    if (bmFont == nullptr)
        bmFont = BitmapFontData::New();
    bmFont->ReadGlyphTable(covane::StringToUTF8(static_cast<KemraEngine::TextAsset*>(loaded)->get_text()));
}

// Gives the font at the end of the replacement links: with A replaced by B and B by C, A answers
// C. The answer is not null, since a font without a live replacement answers itself. That common
// case returns before the vector is made and so allocates nothing.
UIFont* UIFont::Effective()
{
    if (!Game::IsLive(replacement))
    {
        if (!glyphTableRead)
            ReadStoredGlyphTable();
        return this;
    }
    UIFont* font = this;
    std::vector<UIFont*> passed{this};
    while (Game::IsLive(font->replacement))
    {
        UIFont* next = font->replacement.Get();
        // Stops on a loop: with A to B to A, the walk reaches B, finds A already passed and
        // answers B.
        if (std::find(passed.begin(), passed.end(), next) != passed.end())
        {
            LogError("The replacements of this font lead back to a font already passed; the chain ends there.");
            return font;
        }
        passed.push_back(next);
        font = next;
    }
    if (!font->glyphTableRead)
        font->ReadStoredGlyphTable();
    return font;
}

// Without data the texture sizes are 1, which can be divided by. GetSize answers 0 instead, which
// AlignBy takes as nothing to align.
int32_t UIFont::GetTexWidth()
{
    BitmapFontData* data = GetBmFont();
    return data != nullptr ? data->texWidth : 1;
}

int32_t UIFont::GetTexHeight()
{
    BitmapFontData* data = GetBmFont();
    return data != nullptr ? data->texHeight : 1;
}

int32_t UIFont::GetSize()
{
    BitmapFontData* data = GetBmFont();
    return data != nullptr ? data->charSize : 0;
}

void UIFont::SetAtlas(UIAtlas* value)
{
    UIFont* font = Effective();
    if (Same(font->atlas.Get(), value))
        return;
    // The atlas's material has to be copied before the atlas is replaced, because GetMaterial
    // falls back to the font's own field once no atlas is live.
    if (!Game::IsLive(value))
    {
        // Keep drawing from the image the atlas gave.
        if (Game::IsLive(font->atlas))
            font->material = font->atlas->GetSpriteMaterial();
        if (font->OwnSprite() != nullptr)
            font->uvRect = font->OwnUvRect();
    }
    font->atlas = value;
    font->MarkAsDirty();
}

KemraEngine::Material* UIFont::GetMaterial()
{
    UIFont* font = Effective();
    if (Game::IsLive(font->atlas))
        return font->atlas->GetSpriteMaterial();
    return font->material.Get();
}

void UIFont::SetMaterial(KemraEngine::Material* value)
{
    UIFont* font = Effective();
    // While an atlas is live its material is the one in use, so a material set here is ignored.
    if (Game::IsLive(font->atlas) || Same(font->material.Get(), value))
        return;
    font->material = value;
    font->MarkAsDirty();
}

KemraEngine::Texture2D* UIFont::GetTexture()
{
    KemraEngine::Material* mat = GetMaterial();
    if (!Game::IsLive(mat))
        return nullptr;
    return KemraEngine::ScriptCast<KemraEngine::Texture2D>(mat->get_mainTexture());
}

UIAtlas::SpriteEntry* UIFont::GetSprite()
{
    return Effective()->OwnSprite();
}

// Gives the atlas sprite that holds this font's glyph image and keeps it for later calls. It works
// on this very font; GetSprite is the variant that follows the replacements first.
UIAtlas::SpriteEntry* UIFont::OwnSprite()
{
    UIFont* font = this;
    // A sprite counts only together with spriteSet; without the flag it is dropped and looked up
    // afresh.
    if (!font->spriteSet)
        font->sprite = nullptr;
    else if (font->sprite != nullptr)
        return font->sprite;
    // The sprite is null by now on either path, so without an atlas the answer is null.
    if (!Game::IsLive(font->atlas))
        return font->sprite;
    BitmapFontData* data = font->bmFont;
    if (data == nullptr || data->spriteName == nullptr || covane::StringLength(data->spriteName) == 0)
        return nullptr;
    font->sprite = font->atlas->GetSprite(data->spriteName);
    if (font->sprite != nullptr)
    {
        font->spriteSet = true;
        return font->sprite;
    }
    // When the atlas has no sprite of the stored name, the name of the font object itself is tried
    // before the error is reported.
    font->sprite = font->atlas->GetSprite(font->get_name());
    font->spriteSet = true;
    if (font->sprite != nullptr)
        return font->sprite;
    LogError("Can't find the sprite '" + covane::StringToUTF8(data->spriteName) + "' referenced by UIFont " +
             covane::StringToUTF8(UiTools::GetHierarchy(font->get_gameObject())));
    data->spriteName = covane::StringNew("");
    return nullptr;
}

Rect UIFont::GetUvRect()
{
    return Effective()->OwnUvRect();
}

// Works out the rectangle while no sprite is held and otherwise returns the stored one. Without an
// atlas that is the value set through SetUvRect or the full texture from Construct.
Rect UIFont::OwnUvRect()
{
    UIFont* font = this;
    // The order of the tests matters: OwnSprite fills the sprite field, so the null test has to
    // come before it.
    if (Game::IsLive(font->atlas) && font->sprite == nullptr && font->OwnSprite() != nullptr)
    {
        KemraEngine::Texture* texture = font->atlas->GetTexture();
        if (Game::IsLive(texture))
        {
            UIAtlas::SpriteEntry* entry = font->sprite;
            Rect r = entry->outer;
            // An atlas may store its rectangles in pixels; the rest of the method works in texture
            // coordinates from 0 to 1.
            if (font->atlas->GetCoordinates() == UIAtlas::Pixels)
                r = UiMath::ConvertToTexCoords(r, texture->get_width(), texture->get_height());
            // Padding is a fraction of the trimmed size. With a width of 0.2 and a left padding of
            // 0.5, xMin moves left by 0.1. This restores the rectangle of the untrimmed image, to
            // which the glyph positions refer.
            if (entry->get_hasPadding())
            {
                const float xMin = r.get_xMin() - entry->paddingLeft * r.width;
                const float yMin = r.get_yMin() - entry->paddingBottom * r.height;
                const float xMax = r.get_xMax() + entry->paddingRight * r.width;
                const float yMax = r.get_yMax() + entry->paddingTop * r.height;
                r = Rect::MinMaxRect(xMin, yMin, xMax, yMax);
            }
            // Has to be stored before TrimGlyphs runs, since that reads uvRect as the untrimmed
            // area.
            font->uvRect = r;
            if (entry->get_hasPadding())
                font->TrimGlyphs();
        }
    }
    return font->uvRect;
}

// Cuts the glyphs down to the part of the font image that the atlas kept, so that they do not show
// neighbouring sprites in the border that was trimmed away.
void UIFont::TrimGlyphs()
{
    KemraEngine::Texture* atlasTexture = Game::IsLive(atlas) ? atlas->GetTexture() : nullptr;
    KemraEngine::Material* mat = Game::IsLive(atlas) ? atlas->GetSpriteMaterial() : material.Get();
    KemraEngine::Texture2D* own =
        Game::IsLive(mat) ? KemraEngine::ScriptCast<KemraEngine::Texture2D>(mat->get_mainTexture()) : nullptr;
    if (!Game::IsLive(atlasTexture) || sprite == nullptr || !Game::IsLive(own) || bmFont == nullptr)
        return;
    const int32_t width = own->get_width(), height = own->get_height();
    const Rect full = UiMath::ConvertToPixels(uvRect, width, height, true);
    Rect trimmed = sprite->outer;
    // Both rectangles have to be in pixels before they are subtracted; an atlas in pixel
    // coordinates already has its own so.
    if (atlas->GetCoordinates() == UIAtlas::TexCoords)
        trimmed = UiMath::ConvertToPixels(trimmed, width, height, true);
    // The bounds are passed relative to the corner of the untrimmed image. If that spans x 100 to
    // 200 and the kept part 110 to 190, Trim gets 10 and 90.
    bmFont->Trim(RoundEven(trimmed.get_xMin() - full.get_xMin()), RoundEven(trimmed.get_yMin() - full.get_yMin()),
        RoundEven(trimmed.get_xMax() - full.get_xMin()), RoundEven(trimmed.get_yMax() - full.get_yMin()));
}

void UIFont::SetUvRect(Rect value)
{
    UIFont* font = Effective();
    // With an atlas sprite the rectangle is derived from it, so a value set by hand is ignored.
    if (font->OwnSprite() != nullptr || Rect::op_Equality(font->uvRect, value))
        return;
    font->uvRect = value;
    font->MarkAsDirty();
}

covane::String* UIFont::GetSpriteName()
{
    BitmapFontData* data = GetBmFont();
    return data != nullptr ? data->spriteName : nullptr;
}

void UIFont::SetSpriteName(covane::String* value)
{
    UIFont* font = Effective();
    if (font->bmFont == nullptr || covane::StringEquals(font->bmFont->spriteName, value))
        return;
    // The MarkAsDirty that follows drops the held sprite, so the next OwnSprite looks up the new
    // name.
    font->bmFont->spriteName = value;
    font->MarkAsDirty();
}

// The spacing is in font pixels and is added to the advance of each printed glyph and symbol; it
// may be negative to set the text closer.
void UIFont::SetHorizontalSpacing(int32_t value)
{
    UIFont* font = Effective();
    if (font->horizontalSpacing == value)
        return;
    font->horizontalSpacing = value;
    font->MarkAsDirty();
}

void UIFont::SetVerticalSpacing(int32_t value)
{
    UIFont* font = Effective();
    if (font->verticalSpacing == value)
        return;
    font->verticalSpacing = value;
    font->MarkAsDirty();
}

// Acts on this font itself, unlike the setters above, which act on the effective one. Replacing a
// font by itself means having no replacement.
void UIFont::SetReplacement(UIFont* value)
{
    UIFont* target = Same(value, this) ? nullptr : value;
    if (Same(replacement.Get(), target))
        return;
    // A loop of two is resolved in favour of the new link: if B points to A and A is now given B,
    // B's link is cleared first. The longer loops tested below are refused instead.
    if (Game::IsLive(target) && Same(target->replacement.Get(), this))
        target->SetReplacement(nullptr);
    // Longer cycles would make every answer of the chain walk forever.
    if (Game::IsLive(target) && target->References(this))
    {
        LogError("A font can't be replaced by a font whose replacements lead back to it");
        return;
    }
    // Labels are found through the links as they stand. This pass reaches those related through
    // the old replacement, and the one after the assignment those related through the new.
    if (Game::IsLive(replacement))
        MarkAsDirty();
    replacement = target;
    MarkAsDirty();
}

// Tells whether the replacement links starting at this font lead to the given one; the font itself
// counts as a match. The list of passed fonts ends the walk if the links form a loop.
bool UIFont::References(UIFont* font)
{
    if (!Game::IsLive(font))
        return false;
    std::vector<UIFont*> passed;
    for (UIFont* at = this; Game::IsLive(at); at = at->replacement.Get())
    {
        if (Same(at, font))
            return true;
        if (std::find(passed.begin(), passed.end(), at) != passed.end())
            return false;
        passed.push_back(at);
    }
    return false;
}

bool UIFont::CheckIfRelated(UIFont* a, UIFont* b)
{
    if (!Game::IsLive(a) || !Game::IsLive(b))
        return false;
    // The links run one way, so both directions are tried: a label may use a font that leads to
    // the changed one, or one that the changed font leads to.
    return Same(a, b) || a->References(b) || b->References(a);
}

// Searches the loaded labels, which is costly, so the setters above return early when nothing
// changes. Labels that are disabled or inactive are passed over.
void UIFont::MarkAsDirty()
{
    sprite = nullptr;
    covane::Array* labels = KemraEngine::Object::FindObjectsOfType<UILabel>();
    const size_t count = labels != nullptr ? covane::ArrayLength(labels) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* label = static_cast<UILabel*>(covane::ArrayGetObject(labels, i));
        if (!label->get_enabled() || !label->get_gameObject()->get_active())
            continue;
        UIFont* font = label->font.Get();
        if (!CheckIfRelated(this, font))
            continue;
        // Goes through null so that giving back the same font counts as a change. The font was
        // read into a local beforehand because this call clears the label's field.
        label->SetFont(nullptr);
        label->SetFont(font);
    }
}

// ---- Layout ----

Vector2 UIFont::CalculatePrintedSize(covane::String* text, bool encoding, int32_t symbolStyle)
{
    // Moves the pen by the rules of Print without making quads. The result is in units of the font
    // size: with size 20 and vertical spacing 2, two lines give a height of (22 + 22) / 20 = 2.2.
    UIFont* font = Effective();
    BitmapFontData* data = font->bmFont;
    if (data == nullptr || !data->get_isValid() || covane::StringLength(text) == 0)
        return Vector2(0.0f, 0.0f);
    // The colour codes are removed up front, so the loop does not have to step over them.
    if (encoding)
        text = UiTools::StripSymbols(text);
    const int32_t size = data->charSize;
    const int32_t lineHeight = size + font->verticalSpacing;
    const int32_t spacing = font->horizontalSpacing;
    const bool symbols = encoding && symbolStyle != None;
    const char16_t* chars = covane::StringChars(text);
    const int32_t length = covane::StringLength(text);
    int32_t x = 0, widest = 0, y = 0, previous = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = chars[i];
        if (c == u'\n')
        {
            previous = 0;
            widest = std::max(widest, x);
            x = 0;
            y += lineHeight;
            continue;
        }
        if (c < u' ')
        {
            previous = 0;
            continue;
        }
        if (symbols)
        {
            if (BitmapSymbol* symbol = data->MatchSymbolAt(chars, i, length))
            {
                x += spacing + symbol->width;
                // The loop adds one more, so a symbol of three characters moves on by two here.
                i += symbol->GetLength() - 1;
                previous = 0;
                continue;
            }
        }
        // A character without a glyph adds no width and leaves previous as it was, so the next
        // glyph is kerned against the last one that has a glyph.
        if (BitmapGlyph* glyph = data->GetGlyph(c, false))
        {
            x += spacing + glyph->advance + (previous != 0 ? glyph->GetKerning(previous) : 0);
            previous = c;
        }
    }
    const float scale = size < 1 ? 1.0f : 1.0f / static_cast<float>(size);
    // The last line has no line break to record its width, so x is compared once more, and its
    // height is added to y.
    return Vector2(static_cast<float>(std::max(widest, x)) * scale, static_cast<float>(y + lineHeight) * scale);
}

// Ends a line, turning a trailing space into the break: "ab " becomes "ab" and a break. A builder
// holding a lone space keeps it and gets the break appended.
void UIFont::EndLine(std::u16string& builder)
{
    if (builder.size() >= 2 && builder.back() == u' ')
        builder.back() = u'\n';
    else
        builder += u'\n';
}

covane::String* UIFont::WrapText(covane::String* text, float maxWidth, int32_t maxLineCount, bool encoding,
    int32_t symbolStyle)
{
    // Text before start has been copied to out; from start to o lies the pending word, and
    // remaining is the room left on the line. Words are copied when a space follows them, and an
    // overflow goes back to start. A maxLineCount of 0 sets no limit; with a limit, text past the
    // last line is dropped.
    UIFont* font = Effective();
    BitmapFontData* data = font->bmFont;
    const int32_t size = data != nullptr ? data->charSize : 0;
    // The width comes in units of the font size: 5.0 at size 20 gives 100 pixels.
    const int32_t lineWidth = RoundEven(maxWidth * static_cast<float>(size));
    if (lineWidth < 1 || data == nullptr || text == nullptr)
        return text;
    const char16_t* chars = covane::StringChars(text);
    const int32_t length = covane::StringLength(text);
    const int32_t spacing = font->horizontalSpacing;
    const bool symbols = encoding && symbolStyle != None;
    const bool single = maxLineCount == 1;

    std::u16string out;
    out.reserve(static_cast<size_t>(length) + 8);
    auto copy = [&](int32_t from, int32_t to) {  // text[from, to)
        if (from < to)
            out.append(chars + from, chars + to);
    };
    int32_t start = 0, remaining = lineWidth, previous = 0, lines = 1;
    // True until a word has been copied to the current line. It decides on overflow whether the
    // pending word moves down or has to be cut.
    bool lineEmpty = true;
    int32_t end = length;

    // The width of what starts at `at`, as printing advances the pen over
    // it, with the characters it takes and the kerning state after it.
    struct Step
    {
        int32_t width;
        int32_t count;
        int32_t previous;
    };
    auto measure = [&](int32_t at, int32_t before) -> Step {
        const char16_t c = chars[at];
        // Printing draws no control character and ends the kerning there.
        if (c < u' ')
            return Step{0, 1, 0};
        if (symbols)
        {
            if (BitmapSymbol* symbol = data->MatchSymbolAt(chars, at, length))
                return Step{spacing + symbol->width, symbol->GetLength(), 0};
        }
        BitmapGlyph* glyph = data->GetGlyph(c, false);
        if (glyph == nullptr)
        {
            LogError("The font has no glyph for '" + Utf8Of(c) + "' (" + std::to_string(static_cast<int>(c)) + ")");
            // Printing skips it and keeps the kerning state.
            return Step{0, 1, before};
        }
        const int32_t kerning = before != 0 ? glyph->GetKerning(before) : 0;
        return Step{glyph->advance + kerning + spacing, 1, c};
    };

    for (int32_t o = 0; o < length;)
    {
        const char16_t c = chars[o];
        if (c == u'\n')
        {
            if (lines == maxLineCount || single)
            {
                // Ends the text at this break, so the final copy leaves out what follows.
                end = o;
                break;
            }
            if (start <= o)
                copy(start, o + 1);
            else
                out += u'\n';
            start = o + 1;
            ++lines;
            previous = 0;
            lineEmpty = true;
            remaining = lineWidth;
            ++o;
            continue;
        }
        // The kerning before c is that of the character printed before it.
        const int32_t kernAfter = previous;
        // The first space after a word copies the word together with that space, so a later
        // overflow moves just what comes after. Further spaces stay pending and are skipped if the
        // line breaks there.
        if (c == u' ' && start < o && previous != u' ')
        {
            copy(start, o + 1);
            start = o + 1;
            lineEmpty = false;
            previous = u' ';
        }
        if (encoding && c == u'[')
        {
            const int32_t code = CodeLength(chars, length, o);
            if (code > 0)
            {
                // A code has no width and stays with the pending text, so a break cannot fall
                // inside it and the kerning runs across it.
                o += code;
                continue;
            }
        }
        const Step step = measure(o, kernAfter);
        // A character that fills the line exactly still fits.
        if (remaining - step.width >= 0)
        {
            remaining -= step.width;
            previous = step.previous;
            o += step.count;
            continue;
        }
        const bool lastLine = maxLineCount > 0 && lines >= maxLineCount;
        // With glyphs 10 wide and a line of 80, "hello world" overflows at the "r": "hello " is
        // already copied, its space becomes the break, and reading resumes at the "w".
        if (!single && !lineEmpty && !lastLine)
        {
            // The pending word moves to the next line and is measured again.
            while (start < length && chars[start] == u' ')
                ++start;
            EndLine(out);
            o = start;
            ++lines;
            previous = 0;
            lineEmpty = true;
            remaining = lineWidth;
            continue;
        }
        // There is no earlier word to break after, or no further line to move to, so the pending
        // text is cut right before this character.
        copy(start, o);
        if (lastLine || single)
            return covane::StringNewUTF16(out.data(), out.size());
        EndLine(out);
        ++lines;
        lineEmpty = true;
        // A space that does not fit is swallowed by the break. Another character opens the new
        // line and is measured again without kerning, as nothing stands before it.
        if (c == u' ')
        {
            start = o + 1;
            remaining = lineWidth;
            previous = 0;
        }
        else
        {
            start = o;
            const Step fresh = measure(o, 0);
            // May be negative when one glyph is wider than the line. The glyph is placed
            // regardless, so the loop moves on, and the next character with width breaks again.
            remaining = lineWidth - fresh.width;
            // What follows on the new line is kerned after it, as printing kerns it.
            previous = fresh.previous;
        }
        o += step.count;
    }
    copy(start, end);
    return covane::StringNewUTF16(out.data(), out.size());
}

void UIFont::Print(covane::String* text, Color color, BufferList<Vector3>* verts, BufferList<Vector2>* uvs,
    BufferList<Color>* cols, bool encoding, int32_t symbolStyle, int32_t alignment, int32_t lineWidth)
{
    // Appends to the three lists and leaves their earlier content in place. The pen (x, y) counts
    // font pixels with y growing downwards, and y is negated when the points are made.
    UIFont* font = Effective();
    BitmapFontData* data = font->bmFont;
    if (covane::StringLength(text) == 0 || data == nullptr)
        return;
    if (!data->get_isValid())
    {
        LogError("Attempting to print using an invalid font!");
        return;
    }
    ColorList* stack = font->colors;
    // The list is reused from print to print: setting the size to 0 keeps its storage, and the
    // base colour goes to the bottom of the stack.
    stack->_size = 0;
    covane::ListAdd(stack, &color);
    Color current = color;

    const int32_t size = data->charSize;
    const float scale = size < 1 ? 1.0f : 1.0f / static_cast<float>(size);
    const int32_t lineHeight = size + font->verticalSpacing;
    const int32_t spacing = font->horizontalSpacing;
    // The first vertex of the current line, from which AlignBy shifts the points.
    int32_t first = verts->size;
    const Rect r = font->OwnUvRect();
    // Texture coordinates per font pixel: a rectangle 0.5 wide over a font image of 256 pixels
    // gives about 0.00195. The lower bound of 1 prevents a division by zero.
    const float invX = r.width / static_cast<float>(std::max(data->texWidth, 1));
    const float invY = r.height / static_cast<float>(std::max(data->texHeight, 1));
    // Glyph rows count down from the top of the image while texture coordinates count up, so y is
    // subtracted from yMax below.
    const float rxMin = r.get_xMin(), ryMax = r.get_yMax();
    const bool symbols = encoding && symbolStyle != None;

    const char16_t* chars = covane::StringChars(text);
    const int32_t length = covane::StringLength(text);
    int32_t x = 0, y = 0, previous = 0;
    // Every character makes at most one quad.
    Reserve(verts, 4 * length);
    Reserve(uvs, 4 * length);
    Reserve(cols, 4 * length);
    constexpr char16_t kNearCodes = 128;
    BitmapGlyph* near[kNearCodes];
    // A separate flag is needed because null is a valid answer too: it records that the font has
    // no such glyph. An entry of near may be read once its flag is set.
    bool nearFound[kNearCodes] = {};

    // p0 and t0 are the top left corner, p1 and t1 the bottom right. The points go top right,
    // bottom right, bottom left, top left, and the texture coordinates have to keep that order.
    // The room was reserved above.
    auto quad = [&](Vector2 p0, Vector2 p1, Vector2 t0, Vector2 t1, Color c) {
        Color* colour = Extend(cols, 4);
        colour[0] = colour[1] = colour[2] = colour[3] = c;
        Vector3* v = Extend(verts, 4);
        v[0] = Vector3(p1.x, p0.y, 0.0f);
        v[1] = Vector3(p1.x, p1.y, 0.0f);
        v[2] = Vector3(p0.x, p1.y, 0.0f);
        v[3] = Vector3(p0.x, p0.y, 0.0f);
        Vector2* uv = Extend(uvs, 4);
        uv[0] = Vector2(t1.x, t0.y);
        uv[1] = Vector2(t1.x, t1.y);
        uv[2] = Vector2(t0.x, t1.y);
        uv[3] = Vector2(t0.x, t0.y);
    };

    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = chars[i];
        if (c == u'\n')
        {
            // The line has to be aligned before x is reset, as x is its width; the next line then
            // starts at the current end of the list.
            if (alignment != Left)
            {
                AlignBy(verts, first, alignment, x, lineWidth, size);
                first = verts->size;
            }
            y += lineHeight;
            x = 0;
            previous = 0;
            continue;
        }
        if (c < u' ')
        {
            previous = 0;
            continue;
        }
        if (encoding && c == u'[')
        {
            const int32_t code = UiTools::ParseSymbol(text, i, stack);
            if (code > 0)
            {
                // ParseSymbol may have pushed or popped a colour, so the current one is read again
                // from the top of the stack.
                current = *static_cast<Color*>(covane::ListElementAddress(stack, stack->_size - 1));
                i += code - 1;
                continue;
            }
        }
        if (symbols)
        {
            if (BitmapSymbol* symbol = data->MatchSymbolAt(chars, i, length))
            {
                const Vector2 t0(rxMin + invX * static_cast<float>(symbol->x), ryMax - invY * static_cast<float>(symbol->y));
                const Vector2 t1(t0.x + invX * static_cast<float>(symbol->width),
                    t0.y - invY * static_cast<float>(symbol->height));
                const Vector2 p0(scale * static_cast<float>(x), -scale * static_cast<float>(y));
                const Vector2 p1(p0.x + scale * static_cast<float>(symbol->width),
                    p0.y - scale * static_cast<float>(symbol->height));
                x += symbol->width + spacing;
                i += symbol->GetLength() - 1;
                // Symbols keep their own colours, drawn in white with the alpha of the text,
                // unless the style asks for tinting.
                quad(p0, p1, t0, t1, symbolStyle == Colored ? current : Color{1.0f, 1.0f, 1.0f, current.a});
                previous = 0;
                continue;
            }
        }
        BitmapGlyph* glyph;
        if (c < kNearCodes)
        {
            // Most texts are made of the first codes: each is looked up once per print.
            if (!nearFound[c])
            {
                near[c] = data->GetGlyph(c, false);
                nearFound[c] = true;
            }
            glyph = near[c];
        }
        else
            glyph = data->GetGlyph(c, false);
        // Skipped without moving the pen or touching previous, just as when measuring and
        // wrapping.
        if (glyph == nullptr)
            continue;
        // Kerning moves the pen before the glyph is placed, so it shifts this glyph and what
        // follows.
        if (previous != 0 && glyph->kerning != nullptr)
            x += glyph->GetKerning(previous);
        previous = c;
        // A space moves the pen but makes no quad.
        if (c == u' ')
        {
            x += spacing + glyph->advance;
            continue;
        }
        const Vector2 t0(rxMin + invX * static_cast<float>(glyph->x), ryMax - invY * static_cast<float>(glyph->y));
        const Vector2 t1(t0.x + invX * static_cast<float>(glyph->width), t0.y - invY * static_cast<float>(glyph->height));
        // With size 20, the pen at 30 and an offset of 2, the left edge lies at 32 / 20 = 1.6.
        const Vector2 p0(scale * static_cast<float>(x + glyph->offsetX), -scale * static_cast<float>(y + glyph->offsetY));
        const Vector2 p1(p0.x + scale * static_cast<float>(glyph->width), p0.y - scale * static_cast<float>(glyph->height));
        x += glyph->advance + spacing;
        Color shade = current;
        // Marks the channel holding the glyph: with colours from 0 to 1, the marked channel ends
        // between 0.51 and 1 and the others at 0.49 or less, so the ranges do not overlap. White
        // on channel 1 gives (0.49, 0.49, 1.0, 0.49). The value 15 is the sum of the four channel
        // bits and, like 0, leaves the colour alone.
        if (glyph->channel != 0 && glyph->channel != 15)
        {
            shade = Color{current.r * 0.49f, current.g * 0.49f, current.b * 0.49f, current.a * 0.49f};
            switch (glyph->channel)
            {
            case 1: shade.b += 0.51f; break;
            case 2: shade.g += 0.51f; break;
            case 4: shade.r += 0.51f; break;
            case 8: shade.a += 0.51f; break;
            default: break;
            }
        }
        quad(p0, p1, t0, t1, shade);
    }
    // The last line has no break after it and is aligned here, unless it drew nothing.
    if (alignment != Left && first < verts->size)
        AlignBy(verts, first, alignment, x, lineWidth, size);
}

void UIFont::Align(BufferList<Vector3>* verts, int32_t first, int32_t alignment, int32_t lineEndX, int32_t lineWidth)
{
    AlignBy(verts, first, alignment, lineEndX, lineWidth, GetSize());
}

void UIFont::AlignBy(BufferList<Vector3>* verts, int32_t first, int32_t alignment, int32_t lineEndX, int32_t lineWidth,
    int32_t size)
{
    if (alignment == Left || size < 1)
        return;
    const int32_t gap = lineWidth - lineEndX;
    // With a line width of 200 and a pen end of 120, right alignment shifts by 80 pixels and
    // centring by 40; at size 20 that is 4.0 or 2.0 units. Alignments other than Left and Right
    // are centred.
    int32_t shift = alignment == Right ? gap : RoundEven(static_cast<float>(gap) * 0.5f);
    // A line wider than the room stays at the left edge instead of moving out beyond it.
    if (shift < 0)
        shift = 0;
    const float dx = static_cast<float>(shift) / static_cast<float>(size);
    Vector3* points = verts->Data();
    // Shifts everything from first to the end of the list, so it has to run before the quads of
    // the next line are added.
    for (int32_t i = std::max(first, 0); i < verts->size; ++i)
        points[i].x += dx;
}

namespace
{
using namespace covane;

// The fields marked as not serialized are working state: the held sprite with its flag, the colour
// stack and the mark that the glyph table was read.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIFont, material, kFieldPublic),
    COVANE_FIELD(UIFont, uvRect, kFieldPublic),
    COVANE_FIELD(UIFont, bmFont, kFieldPublic),
    COVANE_FIELD(UIFont, horizontalSpacing, kFieldPublic),
    COVANE_FIELD(UIFont, verticalSpacing, kFieldPublic),
    COVANE_FIELD(UIFont, atlas, kFieldPublic),
    COVANE_FIELD(UIFont, replacement, kFieldPublic),
    COVANE_FIELD(UIFont, sprite, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIFont, spriteSet, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIFont, colors, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIFont, glyphTablePath, kFieldPublic),
    COVANE_FIELD(UIFont, glyphTableRead, kFieldPrivate | kFieldNotSerialized),
};
// Scripts see three overloads under the one name WrapText; the two shorter forms have names of
// their own on the native side.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIFont::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_bmFont", &UIFont::GetBmFont, kMethodPublic),
    COVANE_METHOD_NAMED("set_bmFont", &UIFont::SetBmFont, kMethodPublic),
    COVANE_METHOD_NAMED("get_texWidth", &UIFont::GetTexWidth, kMethodPublic),
    COVANE_METHOD_NAMED("get_texHeight", &UIFont::GetTexHeight, kMethodPublic),
    COVANE_METHOD_NAMED("get_size", &UIFont::GetSize, kMethodPublic),
    COVANE_METHOD_NAMED("get_atlas", &UIFont::GetAtlas, kMethodPublic),
    COVANE_METHOD_NAMED("set_atlas", &UIFont::SetAtlas, kMethodPublic),
    COVANE_METHOD_NAMED("get_material", &UIFont::GetMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("set_material", &UIFont::SetMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("get_texture", &UIFont::GetTexture, kMethodPublic),
    COVANE_METHOD_NAMED("get_uvRect", &UIFont::GetUvRect, kMethodPublic),
    COVANE_METHOD_NAMED("set_uvRect", &UIFont::SetUvRect, kMethodPublic),
    COVANE_METHOD_NAMED("get_spriteName", &UIFont::GetSpriteName, kMethodPublic),
    COVANE_METHOD_NAMED("set_spriteName", &UIFont::SetSpriteName, kMethodPublic),
    COVANE_METHOD_NAMED("get_horizontalSpacing", &UIFont::GetHorizontalSpacing, kMethodPublic),
    COVANE_METHOD_NAMED("set_horizontalSpacing", &UIFont::SetHorizontalSpacing, kMethodPublic),
    COVANE_METHOD_NAMED("get_verticalSpacing", &UIFont::GetVerticalSpacing, kMethodPublic),
    COVANE_METHOD_NAMED("set_verticalSpacing", &UIFont::SetVerticalSpacing, kMethodPublic),
    COVANE_METHOD_NAMED("get_sprite", &UIFont::GetSprite, kMethodPublic),
    COVANE_METHOD_NAMED("get_replacement", &UIFont::GetReplacement, kMethodPublic),
    COVANE_METHOD_NAMED("set_replacement", &UIFont::SetReplacement, kMethodPublic),
    COVANE_METHOD(UIFont, References, kMethodPublic),
    COVANE_METHOD(UIFont, CheckIfRelated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIFont, MarkAsDirty, kMethodPublic),
    COVANE_METHOD(UIFont, CalculatePrintedSize, kMethodPublic),
    COVANE_METHOD(UIFont, WrapText, kMethodPublic),
    COVANE_METHOD_NAMED("WrapText", &UIFont::WrapTextEncoded, kMethodPublic),
    COVANE_METHOD_NAMED("WrapText", &UIFont::WrapTextPlain, kMethodPublic),
    COVANE_METHOD(UIFont, Print, kMethodPublic),
    COVANE_METHOD(UIFont, Align, kMethodPublic),
};
KEMRA_GAME_CLASS(UIFontClass, With(Game::DeclareGameClass("UIFont", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIFont)), kFields, kMethods))
}
