#pragma once

class ShaderPropertySheet;

// What the threaded device's display lists ask of the shader layer, which
// installs this seam with its other device hooks: a value of a sheet, for the
// patches a recorded body refreshes at every call.
// Thread safety: installed on the main thread at start-up; read on the main thread.
struct GfxDisplayListHooks
{
    // The value of `kind` at `valueOffset` in `sheet`, or, for an offset
    // below 0, the value named `nameID` in the sheet's section of that kind;
    // false when there is none. Textures come as their texture id (4 bytes).
    // Null: every patch takes its kind's default.
    bool (*readSheetValue)(const ShaderPropertySheet* sheet, int kind, int valueOffset, int nameID, void* out);
};
void SetGfxDisplayListHooks(const GfxDisplayListHooks* hooks);
const GfxDisplayListHooks& GetGfxDisplayListHooks();
