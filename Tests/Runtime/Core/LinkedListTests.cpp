/*
 * Checks a list whose links sit inside the items themselves, so moving an item between lists only
 * relinks its node. Each test links stack items into lists, moves or removes some, and compares
 * the order that Values() reads back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/LinkedList.h"

namespace
{
struct Item
{
    // The node is given the address of its own item, which GetData() leads back to, so an Item has
    // to stay where it was built while it is linked.
    explicit Item(int v) : value(v), node(this) {}
    int value;
    ListNode<Item> node;
};

std::vector<int> Values(List<Item>& list)
{
    std::vector<int> values;
    for (ListNode<Item>& node : list)
        values.push_back(node.GetData()->value);
    return values;
}
} // namespace

TEST(LinkedListTests, InsertBeforeMovesANodeBetweenLists)
{
    Item a(1), b(2), c(3);
    List<Item> first, second;
    first.push_back(a.node);
    first.push_back(b.node);
    second.push_back(c.node);
    // Puts a in front of c and takes it out of first in the same call.
    List<Item>::InsertBefore(c.node, a.node);
    EXPECT_EQ(Values(first), (std::vector<int>{2}));
    EXPECT_EQ(Values(second), (std::vector<int>{1, 3}));
    // The root stands after the last node, so inserting before it appends: {1, 3} becomes {1, 3,
    // 2}.
    List<Item>::InsertBefore(second.root(), b.node);
    EXPECT_EQ(Values(second), (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(first.empty());
    b.node.RemoveFromList();
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(second.size_slow(), 2u);
}

TEST(LinkedListTests, SafeIterationSurvivesRemovalDuringTheLoop)
{
    Item items[] = {Item(1), Item(2), Item(3), Item(4)};
    List<Item> list;
    for (Item& item : items)
        list.push_back(item.node);
    std::vector<int> visited;
    {
        SafeIterator<Item> it(list);
        while (ListNode<Item>* node = it.Next())
        {
            visited.push_back(node->GetData()->value);
            if (node->GetData()->value == 2)
            {
                // Drops the node due next, then the current one, so the visit must go from 2
                // straight to 4.
                items[2].node.RemoveFromList();
                node->RemoveFromList();
            }
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 4}));
}

TEST(LinkedListTests, LeavingSafeIterationEarlyKeepsTheListIntact)
{
    Item items[] = {Item(1), Item(2), Item(3), Item(4), Item(5)};
    List<Item> list;
    for (Item& item : items)
        list.push_back(item.node);
    {
        // The break leaves 3, 4 and 5 unvisited. The block ends the iterator's life before the
        // list is read, and all five nodes must then be linked in their old order.
        SafeIterator<Item> it(list);
        while (ListNode<Item>* node = it.Next())
        {
            if (node->GetData()->value == 2)
                break;
        }
    }
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5}));
    for (Item& item : items)
        EXPECT_TRUE(item.node.IsInList());
}

TEST(LinkedListTests, AppendMovesAWholeListInOrder)
{
    Item a(1), b(2), c(3), d(4);
    List<Item> first, second;
    first.push_back(a.node);
    second.push_back(b.node);
    second.push_back(c.node);
    first.append(second);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(second.empty());
    first.append(second);
    // Appending a list to itself must change nothing, just like appending an empty one.
    first.append(first);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2, 3}));
    second.append(first);
    second.push_back(d.node);
    EXPECT_EQ(Values(second), (std::vector<int>{1, 2, 3, 4}));
    c.node.RemoveFromList();
    EXPECT_EQ(Values(second), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(first.size_slow(), 0u);
}
