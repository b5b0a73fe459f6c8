/*
 * Parses the lines of a text asset into a managed string dictionary and answers key lookups from
 * it. Awake publishes the component in Instance, then Load hands the asset's text to ParseInto,
 * which fills the table made by Construct. GetText is static and reaches that table through
 * Instance, but only when no Localization exists.
 */
#include "Game/Gameplay/ConfigTable.h"

#include <vector>

#include "Game/UIKit/Localization.h"
#include "ScriptAPI/core/Debug.h"

ConfigTable* ConfigTable::Instance = nullptr;

namespace
{
// A carriage return at a line's end, and the escaped form some exported
// tables carry inside values.
constexpr const char* kCarriageReturn = "\r";
constexpr const char* kEscapedReturn = "\\r";

// The class is looked up by its full name on the first call and kept for later ones.
covane::Class* TableClass()
{
    static covane::Class* klass =
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>");
    return klass;
}

void RemoveAll(std::string& text, const std::string& sequence)
{
    // The search resumes at the erased position rather than after it, so a run such as two
    // carriage returns in a row goes completely.
    for (size_t at = text.find(sequence); at != std::string::npos; at = text.find(sequence, at))
        text.erase(at, sequence.size());
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // A non-blank character is known to exist here, so find_last_not_of cannot return npos.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
}

void ConfigTable::Construct()
{
    table = static_cast<covane::DictionaryObject*>(covane::NewObject(TableClass()));
}

void ConfigTable::Awake()
{
    Instance = this;
    Load();
}

void ConfigTable::Load()
{
    KemraEngine::TextAsset* asset = textAsset.Get();
    if (!KemraEngine::Object::op_Implicit(asset))
    {
        KemraEngine::Debug::LogErrorMessage(covane::StringNew("The configuration table has no text asset"));
        return;
    }
    covane::String* text = asset->get_text();
    // A null text is parsed as an empty one, which adds no entry.
    ParseInto(table, text != nullptr ? covane::StringToUTF8(text) : std::string());
}

void ConfigTable::ParseInto(covane::DictionaryObject* into, const std::string& text)
{
    size_t start = 0;
    // The bound is inclusive so that text without a final newline still gives its last line; start
    // then becomes size + 1 and ends the loop.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> parts;
        size_t from = 0;
        // "a=b" gives two parts and "a=" gives two with an empty second; "a" gives one and "a=b=c"
        // three, and both of those lines are skipped below.
        for (size_t eq = line.find('='); ; eq = line.find('=', from))
        {
            parts.push_back(line.substr(from, eq == std::string::npos ? std::string::npos : eq - from));
            if (eq == std::string::npos)
                break;
            from = eq + 1;
        }
        if (parts.size() != 2)
            continue;
        std::string key = Trimmed(parts[0]);
        std::string value = Trimmed(parts[1]);
        RemoveAll(key, kCarriageReturn);
        RemoveAll(value, kCarriageReturn);
        // This is a backslash followed by the letter r, two plain characters that trimming does
        // not touch. Keys keep theirs.
        RemoveAll(value, kEscapedReturn);
        covane::String* keyText = covane::StringNew(key.c_str());
        covane::String* valueText = covane::StringNew(value.c_str());
        if (covane::DictionaryFind(into, &keyText) < 0)
            covane::DictionaryAdd(into, &keyText, &valueText);
    }
}

covane::String* ConfigTable::GetText(covane::String* key)
{
    // Once a Localization exists its answer is final, and the table is not asked even for a key it
    // holds.
    if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
        return Localization::s_Instance->Get(key);
    if (!KemraEngine::Object::op_Implicit(Instance))
        return key;
    const int32_t index = covane::DictionaryFind(Instance->table, &key);
    if (index >= 0)
        return static_cast<covane::String*>(covane::ArrayGetObject(Instance->table->_values, static_cast<size_t>(index)));
    const std::string name = key != nullptr ? covane::StringToUTF8(key) : std::string();
    KemraEngine::Debug::LogErrorMessage(
        covane::StringNew((std::string(kMissingPrefix) + name + kMissingSuffix).c_str()));
    return key;
}

namespace
{
using namespace covane;

// The dictionary's full type is spelled out because a DictionaryObject pointer does not tell its
// key and value types.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ConfigTable, textAsset, kFieldPublic),
    COVANE_FIELD_TYPED(ConfigTable, table, "System.Collections.Generic.Dictionary`2<System.String,System.String>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(ConfigTable, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ConfigTable::Construct, kMethodPublic),
    COVANE_METHOD(ConfigTable, Awake, kMethodPrivate),
    COVANE_METHOD(ConfigTable, Load, kMethodPublic),
    COVANE_METHOD(ConfigTable, GetText, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ConfigTableClass, With(Game::DeclareGameClass("ConfigTable", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ConfigTable)), kFields, kMethods))
}
