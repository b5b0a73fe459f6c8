/*
 * Walks smooth curves through an array of nodes one point at a time. Create only stores its inputs
 * on a new object; the work happens in MoveNext, which leaves its result in current for
 * get_Current to box. Both iterators go from fresh through running to ended and rely on a new
 * object's fields starting at zero. The node array is held by pointer, so nodes changed between
 * two steps alter the points still to come.
 */
#pragma once

#include <cstdint>

#include "Game/GameAssembly.h"
#include "Game/Gameplay/Interpolation.h"

namespace KemraEngine
{
struct Transform;
}

// What a node type needs to be walked: its closed class names and how a
// node becomes a point. Scene-object nodes are read again at every point,
// so paths follow moving objects.
template<class Node>
struct NodeKind;

template<>
struct NodeKind<KemraEngine::Transform>
{
    // The class table registers under this name and Create resolves it, so both follow a change
    // here.
    static constexpr const char* kBezierName = "BezierNodeIterator`1<KemraEngine.Transform>";
    static constexpr const char* kCatmullRomName = "CatmullRomNodeIterator`1<KemraEngine.Transform>";
    static constexpr Interpolation::ToVector3 kToVector3 = &Interpolation::PositionOf;
};

template<>
struct NodeKind<KemraEngine::Vector3>
{
    static constexpr const char* kBezierName = "BezierNodeIterator`1<KemraEngine.Vector3>";
    static constexpr const char* kCatmullRomName = "CatmullRomNodeIterator`1<KemraEngine.Vector3>";
    static constexpr Interpolation::ToVector3 kToVector3 = &Interpolation::SameVector;
};

namespace nodeiterators
{
// Create never sets the state, so a new iterator has to read as kFresh through its value 0; keep
// that one first.
enum State : int32_t
{
    kFresh,
    kRunning,
    kEnded,
};
covane::Object* BoxPoint(KemraEngine::Vector3 point);
[[noreturn]] void RaiseResetNotSupported();
}

// The points of an eased Bezier curve through the nodes, one per step value
// (elapsed times of the duration). An iterator is its own enumerable: the
// first enumeration walks it, later ones walk fresh copies.
template<class Node>
struct BezierNodeIterator : covane::Object
{
    // Node[]
    covane::Array* nodes;
    // Vector3[], one per node, converted again at every step.
    covane::Array* points;
    // System.Single[]
    covane::Array* steps;
    // The next entry of steps to use, not the one current was made from.
    int32_t stepIndex;
    float step;
    int32_t ease;
    float duration;
    int32_t state;
    KemraEngine::Vector3 current;
    bool enumerated;

    // Checks nothing: too few nodes or an empty step array shows only at the first MoveNext.
    static BezierNodeIterator* Create(Interpolation::EaseType ease, covane::Array* nodes, float duration, covane::Array* steps)
    {
        static covane::Class* klass = covane::ClassFromFullName(NodeKind<Node>::kBezierName);
        auto* made = static_cast<BezierNodeIterator*>(covane::NewObject(klass));
        made->ease = static_cast<int32_t>(ease);
        made->nodes = nodes;
        made->duration = duration;
        made->steps = steps;
        return made;
    }
    covane::Object* GetEnumerator()
    {
        if (!enumerated)
        {
            enumerated = true;
            return this;
        }
        // The copy shares the node and step arrays but starts again at the first step.
        return Create(static_cast<Interpolation::EaseType>(ease), nodes, duration, steps);
    }
    // Fewer than two nodes end the walk at once without a point. With three step values the method
    // returns true three times; the fourth call finds stepIndex at 3 and ends the walk for good.
    bool MoveNext()
    {
        const size_t count = covane::ArrayLength(nodes);
        if (state == nodeiterators::kFresh)
        {
            state = count < 2 ? nodeiterators::kEnded : nodeiterators::kRunning;
            if (state == nodeiterators::kRunning)
                points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector3"), static_cast<int64_t>(count));
        }
        // A disposed iterator also leaves here, since Dispose sets the ended state.
        if (state != nodeiterators::kRunning || stepIndex >= static_cast<int32_t>(covane::ArrayLength(steps)))
        {
            state = nodeiterators::kEnded;
            return false;
        }
        step = reinterpret_cast<float*>(covane::ArrayElements(steps))[stepIndex++];
        auto* point = reinterpret_cast<KemraEngine::Vector3*>(covane::ArrayElements(points));
        for (size_t i = 0; i < count; ++i)
            point[i] = NodeKind<Node>::kToVector3(nodes, i);
        current = Interpolation::BezierPoint(static_cast<Interpolation::EaseType>(ease), points, step, duration);
        return true;
    }
    covane::Object* get_Current() { return nodeiterators::BoxPoint(current); }
    void Reset() { nodeiterators::RaiseResetNotSupported(); }
    void Dispose() { state = nodeiterators::kEnded; }
};

// The points of Catmull-Rom segments through the nodes: the first node,
// then slices + 1 points per segment, each segment ending on its end node.
// A looped path closes back onto the first node and ends there.
template<class Node>
struct CatmullRomNodeIterator : covane::Object
{
    covane::Array* nodes;
    int32_t last;
    // The node the present segment starts from; -1 until the first segment opens.
    int32_t segment;
    bool loop;
    // The four control nodes of a segment: the curve runs from startIndex to endIndex, and the
    // outer two shape its tangents.
    int32_t previousIndex;
    int32_t startIndex;
    int32_t endIndex;
    int32_t nextIndex;
    // Points strictly between two nodes; the end node makes one more, hence a stepCount of slices
    // + 1.
    int32_t slices;
    int32_t stepCount;
    // Runs from 1 to stepCount. Step 0 is left out because it would repeat the point that ended
    // the previous segment.
    int32_t step;
    int32_t state;
    KemraEngine::Vector3 current;
    bool enumerated;

    static CatmullRomNodeIterator* Create(covane::Array* nodes, int32_t slices, bool loop)
    {
        static covane::Class* klass = covane::ClassFromFullName(NodeKind<Node>::kCatmullRomName);
        auto* made = static_cast<CatmullRomNodeIterator*>(covane::NewObject(klass));
        made->nodes = nodes;
        made->slices = slices;
        made->loop = loop;
        return made;
    }
    covane::Object* GetEnumerator()
    {
        if (!enumerated)
        {
            enumerated = true;
            return this;
        }
        return Create(nodes, slices, loop);
    }
    // Three nodes with one slice give 5 points on an open path: the first node, then 2 for each of
    // two segments. A loop adds a third segment and gives 7.
    bool MoveNext()
    {
        if (state == nodeiterators::kFresh)
            return Begin();
        if (state != nodeiterators::kRunning)
            return false;
        // Also true right after Begin, so the first segment opens here like the later ones.
        if (step > stepCount && !NextSegment())
        {
            state = nodeiterators::kEnded;
            return false;
        }
        auto at = [this](int32_t index) { return NodeKind<Node>::kToVector3(nodes, static_cast<size_t>(index)); };
        current = Interpolation::CatmullRomPoint(at(previousIndex), at(startIndex), at(endIndex), at(nextIndex),
            static_cast<float>(step), static_cast<float>(stepCount));
        ++step;
        return true;
    }
    covane::Object* get_Current() { return nodeiterators::BoxPoint(current); }
    void Reset() { nodeiterators::RaiseResetNotSupported(); }
    void Dispose() { state = nodeiterators::kEnded; }

private:
    bool Begin()
    {
        const int32_t count = static_cast<int32_t>(covane::ArrayLength(nodes));
        if (count < 2)
        {
            state = nodeiterators::kEnded;
            return false;
        }
        state = nodeiterators::kRunning;
        last = count - 1;
        segment = -1;
        stepCount = slices + 1;
        // One past the end, so the next MoveNext asks NextSegment for segment 0.
        step = stepCount + 1;
        current = NodeKind<Node>::kToVector3(nodes, 0);
        return true;
    }
    bool NextSegment()
    {
        ++segment;
        // An open path has last segments; a loop has one more, from the last node back to the
        // first.
        if (loop ? segment > last : segment >= last)
            return false;
        // Open ends repeat their own node as the missing neighbour, while a loop wraps around.
        // With four nodes, segment 0 uses 0, 0, 1, 2 when open and 3, 0, 1, 2 when looped; segment
        // 2 uses 1, 2, 3, 3 or 1, 2, 3, 0. The loop's closing segment 3 uses 2, 3, 0, 1.
        previousIndex = segment == 0 ? (loop ? last : 0) : segment - 1;
        startIndex = segment;
        endIndex = segment == last ? (loop ? 0 : last) : segment + 1;
        nextIndex = endIndex == last ? (loop ? 0 : last) : endIndex + 1;
        step = 1;
        return true;
    }
};
