#pragma once

#include "Game/GameAssembly.h"

// A table as the JSON reader makes it.
struct JsonTable : covane::DictionaryObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.Dictionary`2<System.String,System.Object>";
};

struct JsonRecordA;
struct JsonRecordB;
struct JsonRecordAList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<JsonRecordA>";
};
struct JsonRecordBList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<JsonRecordB>";
};

// Two small records filled from the text-keyed tables that Json::Deserialize
// makes. Each field is the text form of the value under its key; a record
// whose table lacks a required key cannot be built (null reference).
struct JsonRecordA : covane::Object
{
    static constexpr const char* kScriptTypeName = "JsonRecordA";
    static constexpr const char* kKeyText1 = "id";
    static constexpr const char* kKeyText2 = "name";
    static constexpr const char* kKeyText3 = "detail";
    static constexpr const char* kKeyText4 = "link";
    static constexpr const char* kKeyText5 = "extra";
    static constexpr const char* kKeyText6 = "date";
    // aText2, aText4, aText3, aText6, aText1.
    static constexpr const char* kFormat = "{0} <{1}>: {2} ({3}, #{4})";

    covane::String* aText1;
    covane::String* aText2;
    covane::String* aText3;
    covane::String* aText4;
    covane::String* aText5;
    covane::String* aText6;

    void Construct(JsonTable* table);
    static JsonRecordA* New(JsonTable* table);
    // A list of records, one for each table of `list` (a List<object> or any
    // enumerable); an element that is no table raises InvalidCastException.
    static JsonRecordAList* FromList(covane::Object* list);
    covane::String* ToString();
};

struct JsonRecordB : covane::Object
{
    static constexpr const char* kScriptTypeName = "JsonRecordB";
    static constexpr const char* kKeyText1 = JsonRecordA::kKeyText2;
    static constexpr const char* kKeyText2 = "kind";
    static constexpr const char* kKeyText3 = JsonRecordA::kKeyText4;
    static constexpr const char* kOptionalKey1 = "image";
    static constexpr const char* kOptionalKey2 = "picture";
    static constexpr const char* kFormat = "{0} [{1}] {2}";

    covane::String* bText1;
    covane::String* bText2;
    covane::String* bText3;
    covane::String* bText4;

    void Construct(JsonTable* table);
    static JsonRecordB* New(JsonTable* table);
    static JsonRecordBList* FromList(covane::Object* list);
    covane::String* ToString();
};
