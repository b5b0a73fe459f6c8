#pragma once

#include <cstdint>

class Object;

// The one user-authorisation dialog: a pending request makes the GUI show
// the dialog behaviour, and only it, until the request is no longer pending.
// Thread safety: main thread only.
struct UserAuthorizationDialogRecord
{
    // Non-zero while a request waits for the user's answer.
    int pendingRequest = 0;
    // The dialog's hidden game object, 0 when there is none.
    int32_t dialogInstanceID = 0;
};
UserAuthorizationDialogRecord& GetUserAuthorizationDialogRecord();

// The check every GUI dispatch makes first: with a request pending, the
// hidden dialog object (empty name, hide flag 1, a Transform and a
// "UserAuthorizationDialog" script component) is made when missing and its
// script component answered; with none pending an existing dialog object is
// destroyed at once and null answered. Null also when the dialog's script is
// not there.
Object* UpdateUserAuthorizationDialog();
