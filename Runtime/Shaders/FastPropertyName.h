#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

// An interned shader property name: -1 until initialised, an ordinary name's
// number (0, 1, 2, ... in first-interned order), or a built-in parameter's
// table index with its kind in the top two bits. Names interned before the
// table exists are queued and get their values when it is created; files
// only ever carry the text.
// Thread safety: any thread. One mutex guards interning, the queue and the
// table's creation and destruction (the loading thread interns while objects
// are read, the main thread at the same time).
struct FastPropertyName
{
    static constexpr uint32_t kBuiltinVector = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrix = 0x80000000u;
    static constexpr uint32_t kBuiltinTexture = 0xC0000000u;
    static constexpr uint32_t kBuiltinMask = 0xC0000000u;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t value) : index(value) {}

    // Sets `index` for `name`. Before the table exists the request is queued
    // and the text borrowed until then, so it must live for the whole run.
    void Init(const char* name);
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && uint32_t(index) > 0x3FFFFFFFu; }
    // The interned text; "<noninit>" for -1 and for a number never given.
    const char* GetName() const;

    // The value of `name`, interned when new. Needs the table.
    static int IDFromName(const char* name);
    // The interned name whose property-name hash is `hash` (of several, the
    // last in name order), -1 for none.
    static int FindByHash(uint32_t hash);

    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    int32_t index = -1;
};

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    EngineString name;
    if constexpr (!TransferFunction::kIsReading)
        name = GetName();
    // A string aligns the stream to 4 bytes after itself.
    transfer.Transfer(name, "name");
    if constexpr (TransferFunction::kIsReading)
    {
        // A type tree without the field leaves the value as it was.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            if (!transfer.DidReadLastProperty())
                return;
        }
        // Read names outlive the table as interned copies, so the text given to Init need not stay.
        index = IDFromName(name.c_str());
    }
}

// The 28-bit hash material animation bindings store for a property name:
// zlib's CRC-32 of its bytes, low 28 bits.
uint32_t ComputePropertyNameHash(const char* name);

// Set-up and teardown of the property-name table, run by the runtime
// initialise table. Set-up builds the built-in maps and the table, then gives
// every queued name its value in queue order; teardown frees every name, the
// table and the built-in maps (numbering starts again at 0).
void InitializeShaderPropertyNames();
void CleanupShaderPropertyNames();
bool ShaderPropertyNamesExist();
// Odd while the table exists, and different for each table made: a cache of
// names' values made under one generation holds while it stays current.
uint32_t GetShaderPropertyNamesGeneration();
// Names waiting for the table.
int GetQueuedShaderPropertyNameCount();

// Shader tags: one id per name, ASCII case-insensitive, in first-use order.
int GetShaderTagID(const char* name);
// The tag's name, "<unknown tag>" for an id never given.
const char* GetShaderTagName(int id);
// Registers the twelve fixed tags ("LIGHTMODE" 0 ... "SHADOWSUPPORT" 11) into
// an empty tag map; the shader runtime's initialisation runs it.
void RegisterFixedShaderTags();
// Frees the tag map.
void CleanupShaderTags();
