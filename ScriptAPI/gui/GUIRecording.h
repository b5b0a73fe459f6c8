#pragma once

#include <string>
#include <vector>

#include "ScriptAPI/math/MathValueTypes.h"

// What the immediate-mode GUI members were asked: kind, rectangle, text and
// alignment of each call, in order. GUI.Box, Label and Button (plain text)
// record and draw; the layout members only record. Tests and tools read the
// record and clear it.
namespace KemraEngine
{
enum class GUICallKind : int32_t
{
    Label,
    Box,
    BeginArea,
    EndArea,
    BeginHorizontal,
    EndHorizontal,
    FlexibleSpace,
    LayoutLabel,
    Button,
};

struct GUICall
{
    GUICallKind kind;
    Rect rect;
    std::string text;
    int32_t alignment;
    bool expandHeight;
};

struct GUIRecording
{
    static std::vector<GUICall>& Calls();
    static void BeginPass() { Calls().clear(); }
    static void Add(GUICallKind kind, Rect rect, const std::string& text, int32_t alignment = 0,
        bool expandHeight = false);
    // The number of recorded calls of one kind.
    static size_t Count(GUICallKind kind);
};
}
