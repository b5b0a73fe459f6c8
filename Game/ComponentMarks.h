#pragma once

#include <cstddef>

#include "Platform/ScriptRuntime/AttributeRecords.h"

// The marks the game's script classes carry, as one table of attribute rows
// entered into the registered metadata: required components (added with the
// component), running in edit mode, menu entries, stored private fields
// (hidden or not), obsolete members, indexer names, the derived records the
// run snapshot's XML accepts, and the compiler's marks. Rows of classes that
// are not written yet stay in the table and apply once their class exists.
namespace Game
{
struct ComponentMarkTable
{
    const covane::AttributeRow* rows;
    size_t count;
};
ComponentMarkTable ComponentMarks();
}
