// Whether the process runs with an administrator's full rights. The run stops at
// its start when it does not, since without them writes to HKEY_LOCAL_MACHINE
// and to protected folders would be redirected instead of failing.
#pragma once

#include <windows.h>

// The probe the run asks. It answers whether the process is elevated.
using ElevationProbe = bool (*)();

// Asks the current probe.
bool ProcessIsElevated();

// Replaces the probe and returns the previous one; nullptr puts the real one
// back (tests use this to play a run without administrator rights).
ElevationProbe SetElevationProbe(ElevationProbe probe);

// The real probe: the elevation of the process's own token.
bool DefaultElevationProbe();

// Whether `token` is elevated. A token that cannot be queried counts as not
// elevated.
bool TokenIsElevated(HANDLE token);
