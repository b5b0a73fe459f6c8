#pragma once

// One top-level field of a streamed reader's field plan
// (StreamedReaderCommon::BeginFieldPlan): its name, and whether the data
// being read hold it.
struct StreamedFieldPlanEntry
{
    const char* name;
    // The last text the transfer named this field by, found equal to `name`:
    // transfers pass the same literal every time, so the names are compared
    // once.
    const char* seen;
    bool stored;
};
