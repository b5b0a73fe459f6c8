#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"

// The abstract base of everything an animator state can play. The objects
// that use a motion link themselves to it and hear of its changes through
// their messages.
class Motion : public NamedObject
{
public:
    static constexpr int kClassID = 207;
    static constexpr bool kIsAbstract = true;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Motion"; }

    explicit Motion(MemoryLabel label);
    ~Motion() override;
    int GetClassID() const override { return kClassID; }

    // Removes every link to a user.
    void MainThreadCleanup() override;

    virtual float GetMuscleClipDuration() const = 0;
    virtual float GetMeanAngularSpeed() const = 0;
    virtual Vector3f GetMeanVelocity() const = 0;
    virtual float GetEffectiveSpeed() const = 0;
    virtual bool HasHumanoidCurves() const = 0;
    virtual bool HasLoopTime() const = 0;
    virtual bool IsLegacyClip() const = 0;
    // Links a user both ways: the user unlinks itself when it goes
    // (UnlinkUser); linking twice keeps one link.
    void LinkUser(Object& user);
    void UnlinkUser(Object& user);
    size_t GetUserCount() const { return m_Users.size(); }

protected:
    // Delivers a message without parameter to every user, the last linked
    // first; a handler may unlink users meanwhile.
    void SendMessageToUsers(const MessageIdentifier& message);

private:
    dynamic_array<Object*> m_Users;
};
