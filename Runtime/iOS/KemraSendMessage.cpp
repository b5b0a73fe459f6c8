/*
 * Hands a plug-in's message to the one shared queue, so nothing is delivered here.
 */
#include "Runtime/iOS/KemraSendMessage.h"

#include "Runtime/iOS/PluginMessageQueue.h"

extern "C" void KemraSendMessage(const char* objectName, const char* methodName, const char* message)
{
    GetPluginMessageQueue().Post(objectName, methodName, message);
}
