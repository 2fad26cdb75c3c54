// The build machine's side of a Windows test: shell scripts run on the Linux
// host that runs Wine (to make symbolic links, or to mount a small file system
// as a Wine drive), and the host's path of a Windows path.
#pragma once

#include <string>

// The host's path of `windowsPath` (kernel32's wine_get_unix_file_name); empty
// when the path has none.
std::string UnixPath(const std::string& windowsPath);

// Runs `script` with /bin/sh on the host and waits for its end (at most
// `timeoutMs`, a minute unless given). Returns its exit status, or -1 when it
// could not be started or did not end in time; its standard output and error
// go to *output when given.
int RunUnixScript(const std::string& script, std::string* output = nullptr,
                  unsigned long timeoutMs = 60000);

// Quotes a text for the shell ('...').
std::string ShellQuote(const std::string& text);

// Makes `link` (a Windows path whose folder exists) a host symbolic link to
// `target`; false, and why in *error, when it could not be made.
bool MakeHostLink(const std::string& target, const std::string& link,
                  std::string* error = nullptr);

// Removes every host symbolic link below `folder` (the links only), so that a
// removal of the folder afterwards cannot reach through one.
void RemoveHostLinksBelow(const std::string& folder);
