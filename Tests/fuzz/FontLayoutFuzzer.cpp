// Text layout on the test font over arbitrary UTF-16 with colour codes and
// symbols read: wrapping and printing never throw, and every line of a
// wrapped text prints within the width it was wrapped to.
#include <cstring>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "Tests/fuzz/GameFuzzSupport.h"

namespace
{
using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

UIFont* g_Font = nullptr;
BufferList<Vector3>* g_Verts = nullptr;
BufferList<Vector2>* g_Uvs = nullptr;
BufferList<Color>* g_Cols = nullptr;

template<class T>
T* Kept(T* object)
{
    covane::GCHandleNew(object);
    return object;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    BitmapFontData* data = fontfixture::MakeData(true);
    // Kerning pulls and pushes; no glyph is wider than its advance with it.
    data->GetGlyph('V', false)->SetKerning('A', -1);
    data->GetGlyph('A', false)->SetKerning('V', 2);
    data->GetGlyph('o', false)->SetKerning('T', 1);
    BitmapSymbol* smile = data->GetSymbol(covane::StringNew(":)"), true);
    smile->width = 8;
    smile->height = 10;
    data->GetSymbol(covane::StringNew("<3"), true)->width = 4;
    g_Font = Kept(fontfixture::NewPlainFont(data));
    g_Verts = Kept(BufferList<Vector3>::New());
    g_Uvs = Kept(BufferList<Vector2>::New());
    g_Cols = Kept(BufferList<Color>::New());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // From 1 to 20.9 font units: every glyph and symbol fits a line alone.
    const float width = 1.0f + static_cast<float>(data[0] % 200) / 10.0f;
    const int32_t lines = data[1] % 4;
    const int32_t style = data[2] % 3;
    const size_t units = (size - 3) / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data + 3, units * 2);
    covane::String* source = covane::StringNewUTF16(text.data(), text.size());

    covane::String* wrapped = g_Font->WrapText(source, width, lines, true, style);
    g_Font->CalculatePrintedSize(wrapped, true, style);
    g_Verts->Clear();
    g_Uvs->Clear();
    g_Cols->Clear();
    g_Font->Print(wrapped, Color{1.0f, 1.0f, 1.0f, 1.0f}, g_Verts, g_Uvs, g_Cols, true, style, UIFont::Left, 0);
    if (g_Verts->size % 4 != 0 || g_Uvs->size != g_Verts->size || g_Cols->size != g_Verts->size)
        __builtin_trap();
    for (int32_t i = 0; i < g_Verts->size; ++i)
    {
        if ((*g_Verts)[i].x > width + 1e-4f)
            __builtin_trap();
    }
    return 0;
}
