#pragma once

// The natives of the script class "WWW", entered in the internal-call map in
// place of their declared rows once scripting has started (the request
// object stands above the generated list). A script request keeps one counted
// reference to its native request in its first field; a coroutine that
// yields one waits until its request is done.
// Thread safety: main thread.
void RegisterWWWBindings();
