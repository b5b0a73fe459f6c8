#pragma once

#include <cstdint>

// An interned shader property name: an index into the property-name table,
// with the built-in kind in the top bits. Names interned before the tables
// exist are queued and given their index when the tables are set up.
// Thread safety: main thread only (interning happens at start-up and load).
struct FastPropertyName
{
    static constexpr uint32_t kBuiltinVector = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrix = 0x80000000u;
    static constexpr uint32_t kBuiltinTexture = 0xC0000000u;
    static constexpr uint32_t kBuiltinMask = 0xC0000000u;

    // Interns `name` (the tables keep their own copy). Before the tables
    // exist the name is queued: it is borrowed until then, so it must be a
    // constant.
    void Init(const char* name);
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return ((uint32_t)index & kBuiltinMask) != 0; }
    // The interned text; "" while queued.
    const char* GetName() const;

    int32_t index = -1;
};

// Set-up and teardown of the property-name tables, run by the runtime
// initialise table. Set-up builds the built-in parameter maps and the tables,
// then gives every queued name its index in the order it was queued; teardown
// frees every name and both tables (indexes start again at 0), then the
// built-in maps.
void InitializeShaderPropertyNames();
void CleanupShaderPropertyNames();
bool ShaderPropertyNamesExist();
// Names waiting for the tables.
int GetQueuedShaderPropertyNameCount();
