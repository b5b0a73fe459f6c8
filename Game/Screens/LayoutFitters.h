#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

struct UIFont;
struct UILabel;
struct UIWidget;

// Enlarges and whitens the first widget of its object for one language;
// every other language gets the widget's saved colour and scale back.
struct LocalizedScaleHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LocalizedScaleHelper";

    KemraEngine::Ref<UIWidget> widget;
    float scaleFactor;
    KemraEngine::Color savedColour;
    KemraEngine::Vector3 savedScale;

    void Construct() { scaleFactor = 1.5f; }
    void ApplyLanguage();
    void Start() { ApplyLanguage(); }
};

// Fits the object's full-screen picture to the screen: centred, with bars
// above and below or left and right to keep the picture's aspect.
struct FullScreenTexture : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FullScreenTexture";

    bool keepAspect;

    void Construct() { keepAspect = true; }
    void FitToScreen();
    void Start() { FitToScreen(); }
};

// Replaces fonts, colours and scales of every label of its object tree (an
// editing tool of the scenes).
struct LabelBatchTool : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LabelBatchTool";

    KemraEngine::Ref<UIFont> fromFont;
    KemraEngine::Ref<UIFont> toFont;
    KemraEngine::Color toColour;
    KemraEngine::Color fromColour;
    KemraEngine::Ref<UIFont> copyFont;
    int32_t matchStyle;
    KemraEngine::Ref<UIFont> scaledFont;
    KemraEngine::Vector3 labelScale;
    int32_t colourMatchStyle;
    KemraEngine::Color fontColour;

    void Construct();
    void ReplaceFont();
    void ReplaceColour();
    void RefreshLabels();
    void ReplaceFontAndScale();
    void RecolourByStyle();
    // Gives every label without one its localized-scale companion.
    void AddMissingComponent();
    void CopyFont() { scaledFont = copyFont.Get(); }

private:
    // Calls `step` on the label of every object of the tree, an object
    // before its children, children in transform order.
    template<class Step>
    void Walk(Step step);
};
