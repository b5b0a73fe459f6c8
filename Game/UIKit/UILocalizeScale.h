#pragma once

#include <string>

#include "Game/GameAssembly.h"

struct UILabel;

// A label's horizontal scale per language: a table of scales by language and
// key that the designers fill, and the measurement that finds the widest
// scale at which the label's text stays within its line limit. Screens fit
// their labels with FitWidth; CheckAgainstTable reports where the table and
// the measurement disagree, one line per label in the report file.
struct UILocalizeScale : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UILocalizeScale";
    static constexpr const char* kDefaultReportName = "localize_scale_report.txt";
    // The narrowest scale the fit measures at; at or below it it stops.
    static constexpr float kNarrowestScale = 15.0f;

    struct Item : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UILocalizeScale/Item";
        covane::String* key;
        float scale;
        bool uniform;

        void Construct() { key = covane::StringNew(""); }
    };
    struct Entry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UILocalizeScale/Entry";
        covane::String* language;
        covane::Array* items;  // UILocalizeScale/Item[]

        void Construct() { language = covane::StringNew(""); }
    };

    // What the fit reads of a label besides its measured size: the line
    // limit, and the size and vertical spacing of its font. The label's own
    // members answer unless a test installs stand-in labels.
    struct LabelLines
    {
        int32_t (*getMaxLineCount)(UILabel* label);
        void (*setMaxLineCount)(UILabel* label, int32_t count);
        // False when the label has no live font.
        bool (*getFontLines)(UILabel* label, float* size, float* verticalSpacing);
    };
    // Borrows `lines`, which must outlive every fit; null restores the label's own.
    static void SetLabelLines(const LabelLines* lines);

    covane::Array* entries;  // UILocalizeScale/Entry[]

    // The report file; the persistent data path's report when none is set.
    static covane::String* reportPath;

    void Construct();
    void Start() { ApplyTable(); }
    // The table's scale for the UILocalize key in the current language, when
    // the table has one; nothing without a UILocalize.
    void ApplyTable();
    // The widest x scale, in steps of 1 from the current one, at which the
    // text keeps within the label's line limit; the label ends unchanged.
    // Raises NullReferenceException without a label or a font.
    float FitWidth();
    // True, with a report line, when the table's scale and the fitted one
    // differ by more than 0.01. The scale ends unchanged.
    bool CheckAgainstTable();
    // The object's hierarchy path, outermost parent first.
    covane::String* GetPath();
    static void AppendReport(covane::String* line);
    static std::string ReportPath();
};
