#pragma once

#include <cstdarg>
#include <functional>
#include <string>

// The system log: standard error on this host, one message per call.
// Thread safety: any thread (each message is written whole).
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list args);

// Every message is also handed to the observer while one is set (tests that
// read what was logged). Null removes it.
typedef std::function<void(const std::string& message)> NSLogObserver;
void NSLogSetObserver(NSLogObserver observer);
