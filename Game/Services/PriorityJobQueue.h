#pragma once

#include "Game/GameAssembly.h"

// Items grouped by a 32-bit priority, the smallest number first, first in
// first out inside a group. A group exists only while it holds an item, and
// never holds an item twice.
struct PriorityJobGroup : covane::Object
{
    static constexpr const char* kScriptTypeName = "PriorityJobGroup";
    int32_t priority;
    covane::ListObject* items;  // List<object>
};

struct PriorityJobQueue : covane::Object
{
    static constexpr const char* kScriptTypeName = "PriorityJobQueue";
    static constexpr const char* kDumpHeader = "PriorityJobQueue:";
    static constexpr const char* kDumpPriority = ": priority ";
    static constexpr const char* kDumpItem = " ";

    // List<PriorityJobGroup> in ascending priority.
    covane::ListObject* groups;

    static PriorityJobQueue* New();
    void Construct();
    void Add(int32_t priority, covane::Object* item);
    // Only on a queue that is not empty.
    covane::Object* Dequeue();
    covane::Object* Peek();
    bool IsEmpty();
    // Debug builds only: a header and one line per item in queue order.
    void Dump();
};
