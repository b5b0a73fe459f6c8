#pragma once

class CullingGroup;
struct CullingGroupEvent;

// How events reach the group's script object (scripting installs it). A null
// member drops the events.
struct CullingGroupHooks
{
    void (*sendEvents)(CullingGroup& group, const CullingGroupEvent* events, int count);
};
void SetCullingGroupHooks(const CullingGroupHooks* hooks);
const CullingGroupHooks& GetCullingGroupHooks();
