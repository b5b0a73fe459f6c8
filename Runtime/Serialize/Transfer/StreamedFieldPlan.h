#pragma once

// One top-level field of a streamed reader's field plan
// (StreamedReaderCommon::BeginFieldPlan): its name, and whether the data
// being read hold it.
struct StreamedFieldPlanEntry
{
    const char* name;
    bool stored;
};
