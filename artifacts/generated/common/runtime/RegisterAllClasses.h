#pragma once

#include "Runtime/Objects/ClassRegistry.h"

// One row of the generated class list.
struct GeneratedClassRow
{
    const char* name;
    int classID;
    int baseClassID;
    bool isAbstract;
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

constexpr int kGeneratedClassCount = 89;
extern const GeneratedClassRow kGeneratedClassList[kGeneratedClassCount];

// Installs the callbacks of every class in the list, in list order; the
// classes themselves enter the registry in InitializeAllClasses.
void RegisterAllClasses();
