/*
 * Stores a bitmap font's glyphs and symbols and finds them by character code or by text.
 * savedGlyphs is the lasting list; while glyphTable is empty, GetGlyph fills it from that list or,
 * through LegacyCheck, from the older array, and FindInTable searches it by way of the slot index
 * that IndexSlots maintains. ReadGlyphTable has ReadTable check a whole JSON text into plain
 * records and only then creates glyphs through GetGlyph, so that list and table grow together.
 * List, table and index describe the same glyphs, so a change to one has to be carried through to
 * the others.
 */
#include "Game/UIKit/BitmapFontData.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "ScriptAPI/core/Debug.h"

namespace
{
// The static is separate for each T, so each class is looked up by name once. A failed creation is
// raised here, which is why the callers use the result without a test.
template<class T>
T* NewOf()
{
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    auto* made = static_cast<T*>(covane::NewObject(klass));
    if (made == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A font record could not be made");
    return made;
}

template<class L>
L* NewList()
{
    static covane::Class* klass = covane::ClassFromFullName(L::kScriptTypeName);
    return static_cast<L*>(covane::ListNew(klass));
}

// For lists of references, where the element address holds a pointer. Kerning lists hold the pairs
// themselves and use ListElementAddress directly.
template<class T>
T* ListItem(covane::ListObject* list, int32_t i)
{
    return *static_cast<T**>(covane::ListElementAddress(list, i));
}

// The product wraps modulo 2^32 and callers keep its low bits. As the multiplier is odd, codes
// collide only when they agree in those low bits: with 64 slots, code 1 goes to slot 49, code 2 to
// slot 34, and code 65 to slot 49 again.
uint32_t SlotHash(int32_t code)
{
    return static_cast<uint32_t>(code) * 2654435761u;
}

void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}
}

// ---- BitmapGlyph ----

BitmapGlyph* BitmapGlyph::New(int32_t code)
{
    BitmapGlyph* glyph = NewOf<BitmapGlyph>();
    glyph->index = code;
    return glyph;
}

// The list stays null until SetKerning stores a first pair, so a null list simply means no
// kerning.
int32_t BitmapGlyph::GetKerning(int32_t previous)
{
    if (kerning == nullptr)
        return 0;
    for (int32_t i = 0; i < kerning->_size; ++i)
    {
        const auto* pair = static_cast<KerningPair*>(covane::ListElementAddress(kerning, i));
        if (pair->previousChar == previous)
            return pair->amount;
    }
    return 0;
}

// Keeps one pair per previous character by overwriting an existing one; GetKerning stops at the
// first match and would never reach a second.
void BitmapGlyph::SetKerning(int32_t previous, int32_t amount)
{
    if (kerning == nullptr)
        kerning = NewList<KerningList>();
    for (int32_t i = 0; i < kerning->_size; ++i)
    {
        auto* pair = static_cast<KerningPair*>(covane::ListElementAddress(kerning, i));
        if (pair->previousChar == previous)
        {
            pair->amount = amount;
            return;
        }
    }
    const KerningPair pair{previous, amount};
    covane::ListAdd(kerning, &pair);
}

void BitmapGlyph::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    // The far edges are taken before x, y and the size change below, since the right and bottom
    // cuts need the original ones. With x 2, width 10 and limits 4 to 10, right is 12: the left
    // cut gives x 4, width 8 and offsetX + 2, then the right cut takes 2 more, leaving width 6.
    const int32_t right = x + width;
    const int32_t bottom = y + height;
    if (x < xMin)
    {
        const int32_t d = xMin - x;
        offsetX += d;
        width -= d;
        x = xMin;
    }
    if (y < yMin)
    {
        const int32_t d = yMin - y;
        offsetY += d;
        height -= d;
        y = yMin;
    }
    // Cutting the right or bottom leaves the origin in place, so the offsets stay unchanged.
    if (right > xMax)
        width -= right - xMax;
    if (bottom > yMax)
        height -= bottom - yMax;
}

// ---- BitmapSymbol ----

BitmapSymbol* BitmapSymbol::New(covane::String* text)
{
    BitmapSymbol* symbol = NewOf<BitmapSymbol>();
    symbol->sequence = text;
    return symbol;
}

// Measured on first use and then kept, so a sequence changed afterwards does not alter the length.
// Since 0 means not yet measured, an empty sequence is measured on each call.
int32_t BitmapSymbol::GetLength()
{
    if (length == 0)
        length = covane::StringLength(sequence);
    return length;
}

// ---- BitmapFontData ----

BitmapFontData* BitmapFontData::New()
{
    BitmapFontData* data = NewOf<BitmapFontData>();
    data->Construct();
    return data;
}

// Also registered as the script constructor. The slot index is not made here; IndexSlots builds it
// at the first lookup in a filled table.
void BitmapFontData::Construct()
{
    savedGlyphs = NewList<GlyphList>();
    symbols = NewList<SymbolList>();
    static covane::Class* tableClass = covane::ClassFromFullName(GlyphTable::kScriptTypeName);
    glyphTable = static_cast<GlyphTable*>(covane::NewObject(tableClass));
}

// More than a query: with no saved glyphs, the call converts the older array as a side effect.
// Saved glyphs take precedence, and the array is then left untouched.
bool BitmapFontData::get_isValid()
{
    return SavedCount() != 0 || LegacyCheck();
}

// Moves the older array into savedGlyphs and the table. True means an array was converted, even if
// all its entries were null.
bool BitmapFontData::LegacyCheck()
{
    if (legacyGlyphs == nullptr || covane::ArrayLength(legacyGlyphs) == 0)
        return false;
    if (savedGlyphs == nullptr)
        savedGlyphs = NewList<GlyphList>();
    const size_t count = covane::ArrayLength(legacyGlyphs);
    for (size_t i = 0; i < count; ++i)
    {
        auto* glyph = static_cast<BitmapGlyph*>(covane::ArrayGetObject(legacyGlyphs, i));
        if (glyph == nullptr)
            continue;
        // In the array the position is the character code, so the glyph at position 65 gets index
        // 65 whatever it held before.
        glyph->index = static_cast<int32_t>(i);
        covane::ListAdd(savedGlyphs, &glyph);
        AddToTable(glyph);
    }
    // Dropping the array makes the conversion happen once; a second run would add the same glyphs
    // to the list again.
    legacyGlyphs = nullptr;
    return true;
}

int32_t BitmapFontData::get_glyphCount()
{
    // The validity test has to run first, since it may convert the older array and so fill the
    // list being counted.
    return get_isValid() ? SavedCount() : 0;
}

BitmapSymbol* BitmapFontData::SymbolAt(int32_t i)
{
    return ListItem<BitmapSymbol>(symbols, i);
}

BitmapGlyph* BitmapFontData::SavedAt(int32_t i)
{
    return ListItem<BitmapGlyph>(savedGlyphs, i);
}

// Brings the index up to date with the table. Entries added since the last call are put into the
// existing slots; otherwise the whole index is rebuilt.
void BitmapFontData::IndexSlots()
{
    const int32_t count = glyphTable->_count;
    // The count is the only sign of change, so code that replaces the table must also drop the
    // index, as Clear does.
    if (glyphSlots != nullptr && indexedCount == count)
        return;
    int32_t capacity = static_cast<int32_t>(covane::ArrayLength(glyphSlots));
    int32_t from = indexedCount;
    // Entries removed behind the index's back, or too full a table: made anew.
    if (glyphSlots == nullptr || indexedCount > count || capacity < count * 2)
    {
        // The capacity is a power of two, so that a mask can replace the modulo, and at least
        // twice the entry count, so that free slots remain to end every probe. 32 entries fit in
        // 64 slots; 33 need 66 and get 128.
        capacity = 64;
        while (capacity < count * 2)
            capacity *= 2;
        static covane::Class* intClass = covane::ClassFromFullName("System.Int32");
        // The new array's zeros mark every slot as free, so all entries are placed again from the
        // first.
        glyphSlots = covane::ArrayNew(intClass, capacity);
        from = 0;
    }
    // Taken only now, because the branch above may have replaced the slot array.
    auto* slots = reinterpret_cast<int32_t*>(covane::ArrayElements(glyphSlots));
    const auto* keys = reinterpret_cast<const int32_t*>(covane::ArrayElements(glyphTable->_keys));
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (int32_t entry = from; entry < count; ++entry)
    {
        // A taken slot passes the entry on to the next one, wrapping at the end. With 64 slots and
        // code 1 already in slot 49, code 65 goes to slot 50.
        uint32_t at = SlotHash(keys[entry]) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = entry + 1;
    }
    indexedCount = count;
}

void BitmapFontData::AddToTable(BitmapGlyph* glyph)
{
    // A code listed twice keeps its first glyph, as a dictionary refuses the second.
    if (FindInTable(glyph->index) != nullptr)
        return;
    // The new entry is not indexed here; the next FindInTable notices the higher count and adds
    // it.
    covane::DictionaryAdd(glyphTable, &glyph->index, &glyph);
}

// Follows the same probe path as IndexSlots, so hash, mask and step must stay alike in both.
BitmapGlyph* BitmapFontData::FindInTable(int32_t code)
{
    if (glyphTable->_count == 0)
        return nullptr;
    // Must come before the slots are read, as it may add entries or replace the array.
    IndexSlots();
    const int32_t capacity = static_cast<int32_t>(covane::ArrayLength(glyphSlots));
    const auto* slots = reinterpret_cast<const int32_t*>(covane::ArrayElements(glyphSlots));
    const auto* keys = reinterpret_cast<const int32_t*>(covane::ArrayElements(glyphTable->_keys));
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (uint32_t at = SlotHash(code) & mask;; at = (at + 1) & mask)
    {
        const int32_t entry = slots[at];
        // A free slot ends the search: had the code been indexed, it would have been placed here
        // or earlier on the path.
        if (entry == 0)
            return nullptr;
        // Different codes can share a path, so the key itself decides. Slots hold the entry number
        // plus one, hence the subtraction.
        if (keys[entry - 1] == code)
            return static_cast<BitmapGlyph*>(covane::ArrayGetObject(glyphTable->_values, static_cast<size_t>(entry - 1)));
    }
}

// Returns null for an unknown code unless create is set, in which case a glyph with only its index
// set is stored and returned.
BitmapGlyph* BitmapFontData::GetGlyph(int32_t code, bool create)
{
    // The table is not serialized, so it can be empty while the saved list is full. The first
    // lookup fills it, and later ones skip this step.
    if (glyphTable->_count == 0)
    {
        if (SavedCount() != 0)
        {
            for (int32_t i = 0; i < SavedCount(); ++i)
                AddToTable(SavedAt(i));
        }
        else
            LegacyCheck();
    }
    BitmapGlyph* glyph = FindInTable(code);
    if (glyph == nullptr && create)
    {
        glyph = BitmapGlyph::New(code);
        if (savedGlyphs == nullptr)
            savedGlyphs = NewList<GlyphList>();
        // Added to both: the list is what gets saved, the table is what lookups use.
        covane::ListAdd(savedGlyphs, &glyph);
        AddToTable(glyph);
    }
    return glyph;
}

// Compares whole sequences, unlike MatchSymbolAt, which looks for a symbol inside a text. New
// symbols go to the end of the list, and that order decides which one MatchSymbolAt prefers.
BitmapSymbol* BitmapFontData::GetSymbol(covane::String* sequence, bool create)
{
    for (int32_t i = 0; i < SymbolCount(); ++i)
    {
        BitmapSymbol* symbol = SymbolAt(i);
        if (covane::StringEquals(symbol->sequence, sequence))
            return symbol;
    }
    if (!create)
        return nullptr;
    BitmapSymbol* symbol = BitmapSymbol::New(sequence);
    covane::ListAdd(symbols, &symbol);
    return symbol;
}

// textLength is the end position counted from the start of the text, not the number of characters
// after offset.
BitmapSymbol* BitmapFontData::MatchSymbol(covane::String* text, int32_t offset, int32_t textLength)
{
    // The length given may not exceed the text's own.
    if (textLength > covane::StringLength(text))
        textLength = covane::StringLength(text);
    return MatchSymbolAt(covane::StringChars(text), offset, textLength);
}

// The first fitting symbol in list order wins, not the longest: if ":)" is listed before ":))",
// the longer one is never returned.
BitmapSymbol* BitmapFontData::MatchSymbolAt(const char16_t* text, int32_t offset, int32_t textLength)
{
    const int32_t count = SymbolCount();
    if (count == 0 || offset < 0)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        BitmapSymbol* symbol = SymbolAt(i);
        const int32_t n = symbol->GetLength();
        // Keeps the comparison inside the text: with textLength 5 and offset 3, a symbol of 3
        // characters is skipped. An empty sequence would match everywhere, so it is passed over
        // too.
        if (n == 0 || n > textLength - offset)
            continue;
        const char16_t* chars = covane::StringChars(symbol->sequence);
        // Compares UTF-16 units exactly, so case matters.
        if (std::memcmp(chars, text + offset, static_cast<size_t>(n) * sizeof(char16_t)) == 0)
            return symbol;
    }
    return nullptr;
}

// Empties the glyph data only; symbols, measures and spriteName stay.
void BitmapFontData::Clear()
{
    legacyGlyphs = nullptr;
    static covane::Class* tableClass = covane::ClassFromFullName(GlyphTable::kScriptTypeName);
    glyphTable = static_cast<GlyphTable*>(covane::NewObject(tableClass));
    // The index has to go with the table. An old count of 10 would otherwise pass as current once
    // the new table held 10 entries, and the slots would point at the wrong ones.
    glyphSlots = nullptr;
    indexedCount = 0;
    if (savedGlyphs != nullptr)
        savedGlyphs->_size = 0;
}

// The table refers to the same glyph objects as the list, so lookups see the trimmed rectangles
// without a rebuild.
void BitmapFontData::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    if (!get_isValid())
        return;
    for (int32_t i = 0; i < SavedCount(); ++i)
    {
        if (BitmapGlyph* glyph = SavedAt(i))
            glyph->Trim(xMin, yMin, xMax, yMax);
    }
}

// Picks the first of three sizes that is larger than count, or 0 when none is: 255 gives 256, 256
// gives 65536, 65536 gives 262144, and 262144 gives 0.
int32_t BitmapFontData::GetCollectionSize(int32_t count)
{
    if (count < 256)
        return 256;
    if (count < 65536)
        return 65536;
    if (count > 262143)
        return 0;
    return 262144;
}

// ---- The font maker's glyph table ----

namespace
{
using nlohmann::json;

// An integer member within [low, high], or a reason in `error`.
bool IntMember(const json& object, const char* key, int64_t low, int64_t high, int32_t& out, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
    {
        error = std::string("\"") + key + "\" is missing";
        return false;
    }
    // A number written with a fraction, such as 3.0, is refused as well, since the parser stores
    // it as floating point.
    if (!found->is_number_integer())
    {
        error = std::string("\"") + key + "\" is not an integer";
        return false;
    }
    // Read as 64 bits so that a value like 3000000000 is reported as out of range instead of being
    // cut to fit.
    const int64_t value = found->get<int64_t>();
    if (value < low || value > high)
    {
        error = std::string("\"") + key + "\" is out of range (" + std::to_string(value) + ")";
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// A missing member and one of another type give the same message.
bool TextMember(const json& object, const char* key, std::string& out, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
    {
        error = std::string("\"") + key + "\" is missing or not a text";
        return false;
    }
    out = found->get<std::string>();
    return true;
}

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
// Codes are UTF-16 units, as the texts that print them hold.
constexpr int64_t kLastCode = 0xFFFF;

// Plain copy of one glyph entry, held until the whole text has been accepted, so that a refused
// text creates no script objects.
struct ReadGlyph
{
    int32_t index, x, y, width, height, offsetX, offsetY, advance, channel;
    std::vector<std::pair<int32_t, int32_t>> kerning;
};

// Stops at the first problem and describes it in error. The output arguments may be partly filled
// by then, so the caller passes locals and uses them only on success.
bool ReadTable(const std::string& text, int32_t& charSize, int32_t& baseOffset, int32_t& texWidth, int32_t& texHeight,
    std::vector<ReadGlyph>& glyphs, std::string& error)
{
    // The last argument turns exceptions off; a syntax error yields a discarded value instead,
    // which the next test catches.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
    {
        error = "the text is not a JSON object";
        return false;
    }
    std::string face, page;
    int32_t pixelSize = 0;
    // The chain stops at the first failure, so error keeps that one's reason. face, page and
    // pixelSize are required but not passed on. The texture size must be read before the glyphs,
    // whose ranges depend on it.
    if (!TextMember(root, "face", face, error) || !TextMember(root, "page", page, error) ||
        !IntMember(root, "pixelSize", 1, kIntMax, pixelSize, error) ||
        !IntMember(root, "charSize", 1, kIntMax, charSize, error) ||
        !IntMember(root, "baseOffset", kIntMin, kIntMax, baseOffset, error) ||
        !IntMember(root, "texWidth", 1, kIntMax, texWidth, error) ||
        !IntMember(root, "texHeight", 1, kIntMax, texHeight, error))
        return false;
    const auto list = root.find("glyphs");
    if (list == root.end() || !list->is_array())
    {
        error = "\"glyphs\" is missing or not a list";
        return false;
    }
    for (size_t i = 0; i < list->size(); ++i)
    {
        const json& entry = (*list)[i];
        // Names the entry by its position in the list, as in: glyph 3: "x" is missing.
        const std::string where = "glyph " + std::to_string(i) + ": ";
        if (!entry.is_object())
        {
            error = where + "not an object";
            return false;
        }
        ReadGlyph glyph{};
        if (!IntMember(entry, "index", 0, kLastCode, glyph.index, error) ||
            !IntMember(entry, "x", 0, texWidth, glyph.x, error) || !IntMember(entry, "y", 0, texHeight, glyph.y, error) ||
            !IntMember(entry, "width", 0, texWidth, glyph.width, error) ||
            !IntMember(entry, "height", 0, texHeight, glyph.height, error) ||
            !IntMember(entry, "offsetX", kIntMin, kIntMax, glyph.offsetX, error) ||
            !IntMember(entry, "offsetY", kIntMin, kIntMax, glyph.offsetY, error) ||
            !IntMember(entry, "advance", kIntMin, kIntMax, glyph.advance, error) ||
            !IntMember(entry, "channel", 0, 15, glyph.channel, error))
        {
            error = where + error;
            return false;
        }
        // Added as 64 bits, since two large int32 values could overflow. Touching the edge is
        // allowed: in a texture 256 wide, x 250 with width 6 passes and width 7 is refused.
        if (static_cast<int64_t>(glyph.x) + glyph.width > texWidth ||
            static_cast<int64_t>(glyph.y) + glyph.height > texHeight)
        {
            error = where + "its rectangle lies outside the " + std::to_string(texWidth) + " x " +
                    std::to_string(texHeight) + " texture";
            return false;
        }
        // Kerning is optional; a glyph without the member gets no pairs.
        const auto pairs = entry.find("kerning");
        if (pairs != entry.end())
        {
            if (!pairs->is_array())
            {
                error = where + "\"kerning\" is not a list";
                return false;
            }
            for (const json& pair : *pairs)
            {
                int32_t previous = 0, amount = 0;
                if (!pair.is_object())
                {
                    error = where + "a kerning pair is not an object";
                    return false;
                }
                if (!IntMember(pair, "previousChar", 0, kLastCode, previous, error) ||
                    !IntMember(pair, "amount", kIntMin, kIntMax, amount, error))
                {
                    error = where + "kerning: " + error;
                    return false;
                }
                glyph.kerning.emplace_back(previous, amount);
            }
        }
        glyphs.push_back(std::move(glyph));
    }
    return true;
}
}

// Replaces symbols and measures as well as glyphs, so symbols have to be added again after a load.
// spriteName is kept.
bool BitmapFontData::ReadGlyphTable(const std::string& json)
{
    int32_t size = 0, base = 0, width = 0, height = 0;
    std::vector<ReadGlyph> read;
    std::string error;
    // Everything is checked before the data changes, so a refusal leaves it empty.
    Clear();
    symbols->_size = 0;
    charSize = baseOffset = texWidth = texHeight = 0;
    if (!ReadTable(json, size, base, width, height, read, error))
    {
        LogError("The font glyph table was refused: " + error);
        return false;
    }
    charSize = size;
    baseOffset = base;
    texWidth = width;
    texHeight = height;
    for (const ReadGlyph& in : read)
    {
        // An index listed twice yields the same glyph again: the later entry overwrites its
        // measures, while kerning pairs of both are merged, the later amount winning for the same
        // previous character.
        BitmapGlyph* glyph = GetGlyph(in.index, true);
        glyph->x = in.x;
        glyph->y = in.y;
        glyph->width = in.width;
        glyph->height = in.height;
        glyph->offsetX = in.offsetX;
        glyph->offsetY = in.offsetY;
        glyph->advance = in.advance;
        glyph->channel = in.channel;
        for (const auto& [previous, amount] : in.kerning)
            glyph->SetKerning(previous, amount);
    }
    return true;
}

// The script entry point; the parser works on UTF-8 bytes, so the UTF-16 string is converted
// first.
bool BitmapFontData::LoadGlyphTable(covane::String* json)
{
    return ReadGlyphTable(covane::StringToUTF8(json));
}

namespace
{
using namespace covane;

constexpr FieldDef kPairFields[] = {
    COVANE_FIELD(BitmapGlyph::KerningPair, previousChar, kFieldPublic),
    COVANE_FIELD(BitmapGlyph::KerningPair, amount, kFieldPublic),
};
// The pair is a value type whose struct has no object header, so the header size is added here.
// The other records derive from covane::Object, and their sizeof already includes it.
KEMRA_GAME_CLASS(BitmapGlyphKerningPairClass, WithFields(Game::DeclareGameClass("BitmapGlyph/KerningPair",
    "System.ValueType", kTypePublic | kTypeSealed | kTypeSerializable,
    covane::kObjectHeaderSize + sizeof(BitmapGlyph::KerningPair)), kPairFields))

constexpr FieldDef kGlyphFields[] = {
    COVANE_FIELD(BitmapGlyph, index, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, x, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, y, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, width, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, height, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, offsetX, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, offsetY, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, advance, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, channel, kFieldPublic),
    COVANE_FIELD(BitmapGlyph, kerning, kFieldPublic),
};
constexpr MethodDef kGlyphMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BitmapGlyph::Construct, kMethodPublic),
    COVANE_METHOD(BitmapGlyph, GetKerning, kMethodPublic),
    COVANE_METHOD(BitmapGlyph, SetKerning, kMethodPublic),
    COVANE_METHOD(BitmapGlyph, Trim, kMethodPublic),
};
KEMRA_GAME_CLASS(BitmapGlyphClass, With(Game::DeclareGameClass("BitmapGlyph", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(BitmapGlyph)), kGlyphFields, kGlyphMethods))

constexpr FieldDef kSymbolFields[] = {
    COVANE_FIELD(BitmapSymbol, sequence, kFieldPublic),
    COVANE_FIELD(BitmapSymbol, x, kFieldPublic),
    COVANE_FIELD(BitmapSymbol, y, kFieldPublic),
    COVANE_FIELD(BitmapSymbol, width, kFieldPublic),
    COVANE_FIELD(BitmapSymbol, height, kFieldPublic),
    COVANE_FIELD(BitmapSymbol, length, kFieldPrivate),
};
// GetLength appears to scripts as the getter of a length property, so they get the measured value
// rather than the raw field.
constexpr MethodDef kSymbolMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BitmapSymbol::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_length", &BitmapSymbol::GetLength, kMethodPublic),
};
KEMRA_GAME_CLASS(BitmapSymbolClass, With(Game::DeclareGameClass("BitmapSymbol", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(BitmapSymbol)), kSymbolFields, kSymbolMethods))

constexpr FieldDef kDataFields[] = {
    COVANE_FIELD_TYPED(BitmapFontData, legacyGlyphs, "BitmapGlyph[]", kFieldPublic),
    COVANE_FIELD(BitmapFontData, charSize, kFieldPublic),
    COVANE_FIELD(BitmapFontData, baseOffset, kFieldPublic),
    COVANE_FIELD(BitmapFontData, texWidth, kFieldPublic),
    COVANE_FIELD(BitmapFontData, texHeight, kFieldPublic),
    COVANE_FIELD(BitmapFontData, spriteName, kFieldPublic),
    COVANE_FIELD(BitmapFontData, savedGlyphs, kFieldPublic),
    COVANE_FIELD(BitmapFontData, symbols, kFieldPublic),
    COVANE_FIELD(BitmapFontData, glyphTable, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(BitmapFontData, glyphSlots, "System.Int32[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(BitmapFontData, indexedCount, kFieldPrivate | kFieldNotSerialized),
};
// GetGlyph is registered twice, with and without the create flag. ReadGlyphTable takes a
// std::string and is not listed; scripts reach it through LoadGlyphTable.
constexpr MethodDef kDataMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BitmapFontData::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_isValid", &BitmapFontData::get_isValid, kMethodPublic),
    COVANE_METHOD(BitmapFontData, LegacyCheck, kMethodPublic),
    COVANE_METHOD_NAMED("get_glyphCount", &BitmapFontData::get_glyphCount, kMethodPublic),
    COVANE_METHOD(BitmapFontData, GetGlyph, kMethodPublic),
    COVANE_METHOD_NAMED("GetGlyph", &BitmapFontData::GetGlyphOnly, kMethodPublic),
    COVANE_METHOD(BitmapFontData, GetSymbol, kMethodPublic),
    COVANE_METHOD(BitmapFontData, MatchSymbol, kMethodPublic),
    COVANE_METHOD(BitmapFontData, Clear, kMethodPublic),
    COVANE_METHOD(BitmapFontData, Trim, kMethodPublic),
    COVANE_METHOD(BitmapFontData, GetCollectionSize, kMethodPublic | kMethodStatic),
    COVANE_METHOD(BitmapFontData, LoadGlyphTable, kMethodPublic),
};
// The table, slot array and indexed count are declared as not serialized; they can be rebuilt from
// savedGlyphs, so only the list needs storing.
KEMRA_GAME_CLASS(BitmapFontDataClass, With(Game::DeclareGameClass("BitmapFontData", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(BitmapFontData)), kDataFields, kDataMethods))
}
