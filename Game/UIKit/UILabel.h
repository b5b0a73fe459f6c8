#pragma once

#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UIWidget.h"

// The text widget: its text printed through a font, wrapped to a width and
// a line count, masked as a password, with a shadow or outline under it.
// Processing (wrapping, masking, measuring) happens lazily and only when a
// setting or the scale changed since it last ran; setters only mark.
struct UILabel : UIWidget
{
    static constexpr const char* kScriptTypeName = "UILabel";

    enum Effect : int32_t
    {
        EffectNone = 0,
        Shadow = 1,
        Outline = 2,
    };
    // One mask character per hidden character of a password.
    static constexpr char16_t kPasswordMask = u'*';

    KemraEngine::Ref<UIFont> font;
    covane::String* text;
    int32_t lineWidth;
    bool encoding;
    int32_t maxLineCount;
    bool password;
    bool showLastPasswordChar;
    int32_t effectStyle;
    KemraEngine::Color effectColor;
    int32_t symbolStyle;
    float legacyLineWidth;
    bool legacyMultiline;
    // Not stored.
    bool shouldBeProcessed;
    covane::String* processedText;
    KemraEngine::Vector3 lastScale;
    covane::String* lastText;
    int32_t lastWidth;
    bool lastEncoding;
    int32_t lastCount;
    bool lastPassword;
    bool lastShowLastChar;
    int32_t lastEffect;
    KemraEngine::Color lastEffectColor;
    KemraEngine::Vector3 printedSize;

    void Construct();

    UIFont* GetFont() { return font.Get(); }
    void SetFont(UIFont* value);
    covane::String* GetText() { return text; }
    // An absent text is ignored; the same text again changes nothing.
    void SetText(covane::String* value);
    int32_t GetLineWidth() { return lineWidth; }
    void SetLineWidth(int32_t value);
    bool GetEncoding() { return encoding; }
    void SetEncoding(bool value);
    int32_t GetMaxLineCount() { return maxLineCount; }
    void SetMaxLineCount(int32_t value);
    bool GetMultiLine() { return maxLineCount != 1; }
    void SetMultiLine(bool value);
    bool GetPassword() { return password; }
    void SetPassword(bool value);
    bool GetShowLastPasswordChar() { return showLastPasswordChar; }
    void SetShowLastPasswordChar(bool value);
    int32_t GetSymbolStyle() { return symbolStyle; }
    void SetSymbolStyle(int32_t value);
    int32_t GetEffectStyle() { return effectStyle; }
    void SetEffectStyle(int32_t value);
    KemraEngine::Color GetEffectColor() { return effectColor; }
    void SetEffectColor(KemraEngine::Color value);
    bool GetHasChanged();
    void SetHasChanged(bool value);
    covane::String* GetProcessedText();
    void RefreshFont();
    void MakePositionPerfect();

    // The widget's virtual slots.
    KemraEngine::Object* get_material();
    void MarkAsChanged();
    void MakePixelPerfect();
    KemraEngine::Vector2 get_relativeSize();
    void OnStart();
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);

    void ApplyShadow(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols, int32_t start, int32_t end, float dx, float dy);

private:
    void MarkBoth()
    {
        changed = true;
        shouldBeProcessed = true;
    }
    void ProcessText();
    float PixelSizeOfFont();
};
