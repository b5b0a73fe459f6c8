/*
 * Plays one playable graph at a time: Play builds and starts a graph record, Stop releases it, and
 * the clock calls in between go to that record. A null m_Graph means nothing is playing.
 * ProcessFrameCallback receives a batch of entries and walks each one's tree, so it works from the
 * entries rather than from one player's m_Graph.
 */
#include "Runtime/Animator/DirectorPlayer.h"

#include "Runtime/Animator/Playable.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// `context` must point to a DirectorFrameData, as the cast is unchecked.
void ProcessFrameVisit(void* context, Playable* node, Playable*)
{
    const DirectorFrameData& frame = *static_cast<const DirectorFrameData*>(context);
    node->ProcessFrame(frame, frame.userData);
}
}

DirectorPlayer::DirectorPlayer(MemoryLabel label) : Behaviour(label), m_Graph(nullptr)
{
}

DirectorPlayer::~DirectorPlayer()
{
}

void DirectorPlayer::GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>& callbacks)
{
    callbacks.push_back(DirectorPhaseCallback{&DirectorPlayer::ProcessFrameCallback, kDirectorDefaultPhase});
}

void DirectorPlayer::OnPlayableGraphChanged(const DirectorFrameData&, Playable*, int)
{
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Graph != nullptr)
        m_Graph->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_Graph != nullptr ? m_Graph->GetTime() : 0.0;
}

void DirectorPlayer::Play(Playable* root, ScriptingObjectPtr userObject)
{
    Stop();
    m_Graph = KEMRA_NEW(DirectorGraph, kMemDirector)();
    // Time mode and phase are set before Start, since a later phase change has no effect.
    m_Graph->SetTimeUpdateMode(GetTimeUpdateMode());
    UpdatePhase();
    DirectorGraph::Bind(*m_Graph, root, this, -1, userObject);
    m_Graph->Start();
}

void DirectorPlayer::Stop()
{
    if (m_Graph == nullptr)
        return;
    DirectorGraph* graph = m_Graph;
    // Cleared before Release, so a nested Stop returns early instead of releasing twice.
    m_Graph = nullptr;
    graph->Release();
}

void DirectorPlayer::UpdatePhase()
{
    if (m_Graph != nullptr)
        m_Graph->SetPhase(kDirectorDefaultPhase);
}

void DirectorPlayer::MainThreadCleanup()
{
    // Leaves the director while m_Graph is still set; Stop then clears it.
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->RemovePlayer(this);
    Stop();
    Super::MainThreadCleanup();
}

void DirectorPlayer::ProcessFrameCallback(dynamic_array<DirectorPlayerEntry>& entries)
{
    for (DirectorPlayerEntry& entry : entries)
    {
        PlayableTraversalVisitor visitor;
        visitor.callback = &ProcessFrameVisit;
        TraversePlayables(visitor, &entry.graph->frame, entry.root, nullptr, 1.0f);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)
