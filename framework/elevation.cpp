/*
 * Answers whether the process is elevated through a replaceable function pointer, which at first
 * points to a query of the process's own token. A token that cannot be opened gives false, just as
 * a failed query does.
 */
#include "framework/elevation.h"

#include "framework/scoped_handles.h"

namespace {
ElevationProbe g_probe = DefaultElevationProbe;
}  // namespace

bool TokenIsElevated(HANDLE token) {
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) {
    return false;
  }
  return elevation.TokenIsElevated != 0;
}

bool DefaultElevationProbe() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return false;
  return TokenIsElevated(token.get());
}

bool ProcessIsElevated() { return g_probe(); }

ElevationProbe SetElevationProbe(ElevationProbe probe) {
  ElevationProbe previous = g_probe;
  // The pointer is never null, so ProcessIsElevated can call it unchecked.
  g_probe = probe ? probe : DefaultElevationProbe;
  return previous;
}
