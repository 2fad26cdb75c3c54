// The runtime libraries the application needs in the Windows system folder,
// checked before the run changes anything.
#pragma once

// True when all seven libraries are present and readable; otherwise reports the
// first missing one (trace, then a message box) and answers false.
bool CheckRuntimePrerequisites();
