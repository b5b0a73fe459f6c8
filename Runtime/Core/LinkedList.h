#pragma once

#include <cstddef>

// Intrusive doubly linked lists: nodes are embedded in their owners. A list is
// a sentinel node whose next is the first element and prev the last; a node in
// no list has null links.
// Thread safety: none.
template<class T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // Unlinks the node from wherever it is and links it just before
    // `position`; before a list's sentinel that is an append.
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

private:
    template<class U> friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

template<class T>
class List
{
public:
    List() { MakeEmpty(); }
    // Leaves the remaining nodes unlinked.
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    class iterator
    {
    public:
        explicit iterator(ListNode<T>* node) : m_Node(node) {}
        ListNode<T>& operator*() const { return *m_Node; }
        ListNode<T>* operator->() const { return m_Node; }
        iterator& operator++() { m_Node = m_Node->GetNext(); return *this; }
        bool operator==(const iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const iterator& other) const { return m_Node != other.m_Node; }
    private:
        ListNode<T>* m_Node;
    };

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }
    bool empty() const { return m_Root.m_Next == &m_Root; }
    ListNode<T>* front() { return empty() ? nullptr : m_Root.m_Next; }
    ListNode<T>* back() { return empty() ? nullptr : m_Root.m_Prev; }
    ListNode<T>& root() { return m_Root; }

    void push_back(ListNode<T>& node) { node.InsertBefore(m_Root); }
    void push_front(ListNode<T>& node) { node.InsertBefore(*m_Root.m_Next); }
    static void InsertBefore(ListNode<T>& position, ListNode<T>& node) { node.InsertBefore(position); }

    size_t size_slow() const
    {
        size_t count = 0;
        for (const ListNode<T>* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }

    // Moves every node of `other` to the end of this list, in order, in
    // constant time (the per-frame update lists move whole lists every pass).
    void append(List& other)
    {
        if (&other == this || other.empty())
            return;
        ListNode<T>* first = other.m_Root.m_Next;
        ListNode<T>* last = other.m_Root.m_Prev;
        ListNode<T>* tail = m_Root.m_Prev;
        tail->m_Next = first;
        first->m_Prev = tail;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
        other.MakeEmpty();
    }

private:
    void MakeEmpty()
    {
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }

    ListNode<T> m_Root;
};

// Iterates a list whose callbacks may add or remove nodes: the nodes move to
// the iterator's own list first, and each is put back into the source as it
// is visited. Leaving the loop early puts the unvisited nodes back at the
// source's end, in order.
template<class T>
class SafeIterator
{
public:
    explicit SafeIterator(List<T>& list) : m_Source(list), m_Current(nullptr) { m_Pending.append(list); }
    ~SafeIterator() { m_Source.append(m_Pending); }
    SafeIterator(const SafeIterator&) = delete;
    SafeIterator& operator=(const SafeIterator&) = delete;

    // The next node, back in the source list; null once all are visited.
    ListNode<T>* Next()
    {
        ListNode<T>* node = m_Pending.front();
        if (node == nullptr)
        {
            m_Current = nullptr;
            return nullptr;
        }
        m_Source.push_back(*node);
        m_Current = node;
        return node;
    }
    ListNode<T>* GetCurrent() const { return m_Current; }

private:
    List<T>& m_Source;
    List<T> m_Pending;
    ListNode<T>* m_Current;
};
