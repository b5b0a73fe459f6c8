#pragma once

#include <cstdint>

#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/ThreadedStreamBuffer.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayListHooks.h"

class BuiltinShaderParams;
class GfxDisplayList;
class ShaderPropertySheet;

// A position in a recorded body whose value is refreshed at every call:
// where the value came from in the recording's sheet (-1 for a default),
// the property name, the value's position in the body, and for textures the
// unit and sampler. The shader layer's patch records have this layout.
struct DisplayListPatch
{
    int32_t valueOffset;
    int32_t nameID;
    int32_t position;
    int32_t unit;
    int32_t sampler;
};
static_assert(sizeof(DisplayListPatch) == 20, "a patch record is five words");

enum DisplayListPatchKind
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchBuffer = 4,
    kPatchKindCount = 5,
};
// Bytes a patch value of each kind takes in the body and the stream.
size_t GetPatchValueSize(int kind);

// The value one patch takes for `sheet` (GetPatchValueSize(kind) bytes at
// `out`): a built-in value when the name is a built-in of the patch's own
// table, else the sheet's value, else the kind's default.
void ResolveDisplayListPatch(int kind, const DisplayListPatch& patch, const BuiltinShaderParams& builtins,
    const ShaderPropertySheet* sheet, uint8_t* out);

// Where the client writes commands: the main stream or a display-list
// recording, with what the recording collected.
struct RecordingContext
{
    RecordingContext();
    void Reset();

    ThreadedStreamBuffer stream;
    dynamic_array<DisplayListPatch> patches[kPatchKindCount];
    bool uncacheable = false;
    bool hasStageSettings = false;
    uint8_t stageUsage[6] = {};
    int32_t globalStencilBits = 0;
    // Lists the recording calls: the body names them, so it keeps them alive.
    dynamic_array<GfxDisplayList*> calledLists;
};

class GfxDisplayList : public ThreadSharedObject
{
public:
    virtual void Call(const ShaderPropertySheet* properties) = 0;
};

// A recorded command sequence, replayed by reference with the values of the
// moment. Lives while it holds references: its creator's, one for every
// call in flight (dropped by the worker at the list's end command) and one
// during an immediate replay.
class ThreadedDisplayList : public GfxDisplayList
{
public:
    explicit ThreadedDisplayList(const RecordingContext& context);
    ~ThreadedDisplayList() override;
    void Call(const ShaderPropertySheet* properties) override;

    dynamic_array<uint8_t>& GetBody() { return m_Body; }
    const dynamic_array<DisplayListPatch>& GetPatches(int kind) const { return m_Patches[kind]; }
    size_t GetPatchValueBytes() const;
    // Writes every patch's value for `properties` at its place in the body.
    void PatchBody(const ShaderPropertySheet* properties, const BuiltinShaderParams& builtins);

private:
    dynamic_array<uint8_t> m_Body;
    dynamic_array<DisplayListPatch> m_Patches[kPatchKindCount];
    dynamic_array<GfxDisplayList*> m_CalledLists;
    bool m_HasStageSettings;
    uint8_t m_StageUsage[6];
    int32_t m_GlobalStencilBits;
};
