#pragma once

#include <cstdint>
#include <initializer_list>

#include "Runtime/Serialize/Transfer/TypeTree.h"

// One node of a hand-made tree, in depth-first order.
struct TestNodeSpec
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint32_t metaFlags = 0;
    int16_t version = 1;
    bool isArray = false;
};

// Fills `tree` with the nodes in order (the first one becomes the root);
// indices count up from 0.
inline void BuildTestTree(TypeTree& tree, std::initializer_list<TestNodeSpec> specs)
{
    tree.Reset();
    int32_t index = 0;
    for (const TestNodeSpec& spec : specs)
    {
        size_t position = index == 0 ? 0 : tree.AppendNode(spec.level);
        tree.InternString(tree.Nodes()[position].m_TypeStrOffset, spec.type);
        tree.InternString(tree.Nodes()[position].m_NameStrOffset, spec.name);
        TypeTreeNode& node = tree.Nodes()[position];
        node.m_ByteSize = spec.byteSize;
        node.m_MetaFlag = spec.metaFlags;
        node.m_Version = spec.version;
        node.m_IsArray = spec.isArray ? 1 : 0;
        node.m_Index = index++;
    }
}
