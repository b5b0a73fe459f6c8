#pragma once

// How native plug-ins answer scripts: the named method of every script
// component on the game object found by `objectName` gets `message` as its
// one text argument, on the main thread, in a later frame's plug-in message
// step. The texts are copied at once (the caller may free them on return);
// null is taken as the empty text. Messages of one thread keep their order.
// Thread safety: any thread.
extern "C" void KemraSendMessage(const char* objectName, const char* methodName, const char* message);
