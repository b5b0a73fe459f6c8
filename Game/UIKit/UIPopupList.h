#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIAtlas.h"
#include "ScriptAPI/core/GameObject.h"

struct Localization;
struct UIFont;
struct UILabel;
struct UIPanel;
struct UISprite;

// A drop-down selector: a click builds a list of item labels over a
// background sprite beside the control, with a highlight that follows the
// finger or the arrow keys; choosing an item closes the list, shows the
// item in `textLabel` and sends it by name to `eventReceiver`. The list is
// built anew on each opening, animated in and out, and destroyed 0.15 s of
// real time after it closes.
struct UIPopupList : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPopupList";
    static constexpr const char* kListName = "Drop-down List";
    static constexpr const char* kSelectionMessage = "OnSelectionChange";
    static constexpr float kAnimationSeconds = 0.15f;
    static constexpr float kHighlightSeconds = 0.1f;

    enum Position : int32_t
    {
        Auto = 0,
        Above = 1,
        Below = 2,
    };

    using ItemList = UIAtlas::NameList;
    struct LabelList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UILabel>";
    };

    KemraEngine::Ref<UIAtlas> atlas;
    KemraEngine::Ref<UIFont> font;
    KemraEngine::Ref<UILabel> textLabel;
    covane::String* backgroundSprite;
    covane::String* highlightSprite;
    int32_t position;
    ItemList* items;
    KemraEngine::Vector2 margin;
    float textScale;
    KemraEngine::Color textColor;
    KemraEngine::Color backgroundColor;
    KemraEngine::Color highlightColor;
    bool isAnimated;
    bool isLocalized;
    KemraEngine::Ref<KemraEngine::GameObject> eventReceiver;
    covane::String* functionName;
    covane::String* mSelection;
    KemraEngine::Ref<UIPanel> panel;
    KemraEngine::Ref<KemraEngine::GameObject> child;
    KemraEngine::Ref<UISprite> background;
    KemraEngine::Ref<UISprite> highlight;
    KemraEngine::Ref<UILabel> highlightedLabel;
    LabelList* labels;
    float bgBorder;

    void Construct();

    bool GetIsOpen();
    covane::String* GetSelection() { return mSelection; }
    void SetSelection(covane::String* value);
    bool GetHandleEvents();
    void SetHandleEvents(bool value);

    void Start();
    void OnClick();
    void OnSelect(bool isSelected);
    void OnKey(int32_t key);
    void OnLocalize(Localization* localization);
    void Close();

    // The item labels' listener callbacks.
    void OnItemHover(KemraEngine::GameObject* go, bool isOver);
    void OnItemPress(KemraEngine::GameObject* go, bool isPressed);
    void Highlight(UILabel* label, bool instant);
    void Select(UILabel* label, bool instant);

    int32_t ItemCount() const { return items != nullptr ? items->_size : 0; }
    covane::String* ItemAt(int32_t i);
    int32_t LabelCount() const { return labels != nullptr ? labels->_size : 0; }
    UILabel* LabelAt(int32_t i);

private:
    void Open();
    covane::String* Shown(covane::String* item);
    // The highlight's offset from a label: its inner rectangle's left and top inside the outer one.
    KemraEngine::Vector2 HighlightPadding();
};
