#pragma once

#include "Game/GameAssembly.h"

struct UILabel;

// A bounded list of paragraphs (a log or a chat window) shown through one
// label: the list wraps each paragraph itself, keeps at most `maxEntries`
// (the oldest reused first) and shows the lines that fit, scrolled by the
// wheel while the list holds the input focus.
struct UITextList : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UITextList";

    enum Style : int32_t
    {
        Text = 0,
        Chat = 1,
    };

    struct Paragraph : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UITextList/Paragraph";
        covane::String* text;
        // System.String[]: the text wrapped and split at the separators.
        covane::Array* lines;
    };

    int32_t style;
    KemraEngine::Ref<UILabel> textLabel;
    float maxWidth;
    float maxHeight;
    int32_t maxEntries;
    bool supportScrollWheel;
    // System.Char[].
    covane::Array* separator;
    // Not stored.
    covane::ListObject* paragraphs;
    float scroll;
    bool selected;
    int32_t totalLines;

    void Construct();
    void Clear();
    void Add(covane::String* text) { AddUpdating(text, true); }
    void AddUpdating(covane::String* text, bool update);
    void Awake();
    void OnSelect(bool isSelected) { selected = isSelected; }
    void OnScroll(float amount);
    void UpdateVisibleText();

    int32_t ParagraphCount() { return paragraphs->_size; }
    Paragraph* ParagraphAt(int32_t i);

private:
    bool LabelIsLive();
    covane::Array* SplitLines(covane::String* wrapped);
};
