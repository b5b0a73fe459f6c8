#pragma once

#include "Platform/ScriptRuntime/Invoker.h"

// The seven mouse messages as members of a test's script component, each
// handing its name to the component's `Note(const char*)`, and their method
// rows.
#define KEMRA_MOUSE_MESSAGE_MEMBERS                             \
    void OnMouseEntered() { Note("OnMouseEntered"); }           \
    void OnMouseOverObject() { Note("OnMouseOverObject"); }     \
    void OnMouseExited() { Note("OnMouseExited"); }             \
    void OnMousePressed() { Note("OnMousePressed"); }           \
    void OnMouseDragged() { Note("OnMouseDragged"); }           \
    void OnMouseReleased() { Note("OnMouseReleased"); }         \
    void OnMouseClicked() { Note("OnMouseClicked"); }

#define KEMRA_MOUSE_MESSAGE_ROWS(Type)                                  \
    COVANE_METHOD(Type, OnMouseEntered, ::covane::kMethodPrivate),      \
    COVANE_METHOD(Type, OnMouseOverObject, ::covane::kMethodPrivate),   \
    COVANE_METHOD(Type, OnMouseExited, ::covane::kMethodPrivate),       \
    COVANE_METHOD(Type, OnMousePressed, ::covane::kMethodPrivate),      \
    COVANE_METHOD(Type, OnMouseDragged, ::covane::kMethodPrivate),      \
    COVANE_METHOD(Type, OnMouseReleased, ::covane::kMethodPrivate),     \
    COVANE_METHOD(Type, OnMouseClicked, ::covane::kMethodPrivate)
