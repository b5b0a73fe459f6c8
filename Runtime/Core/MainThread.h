#pragma once

// True on the process's main thread.
bool CurrentThreadIsMainThread();
