/*
 * Runs shell scripts on the Linux host from a Windows program under Wine, and translates Windows
 * paths for them. RunUnixScript writes the wrapped script to the temporary folder, starts /bin/sh
 * and gets output and exit status back through files. The link helpers build their commands from
 * UnixPath and ShellQuote and run them through it.
 */
#include "tests/support/unix_shell.h"

#include <windows.h>

#include <vector>

#include "framework/command_line.h"
#include "framework/strings.h"
#include "tests/support/test_env.h"

namespace {

constexpr DWORD kPollMs = 10;

unsigned g_scriptCounter = 0;

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
  using UnixFileName = char*(CDECL*)(const WCHAR*);
  // Looked up at run time because this export belongs to Wine's kernel32; where it is absent,
  // every path counts as having no host path.
  auto toUnix = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return std::string();
  // Length -1 makes the count include the terminator. If the conversion fails, the one zeroed
  // element still forms an empty string.
  int length = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(length > 0 ? length : 1);
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), length);
  char* unix = toUnix(wide.data());
  if (unix == nullptr) return std::string();
  std::string result = unix;
  // Wine allocates the returned name on the process heap and leaves freeing it to the caller, so
  // it is copied first.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the text, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunUnixScript(const std::string& script, std::string* output, unsigned long timeoutMs) {
  // Wine starts a host program but hands back no process to wait on, so the
  // script ends by renaming its status file into place, and we wait for that.
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string base = Format("%sqelsh%08lx%x", folder,
                                  static_cast<unsigned long>(GetCurrentProcessId()),
                                  ++g_scriptCounter);
  const std::string scriptPath = base + ".sh";
  const std::string outPath = base + ".out";
  const std::string statusPath = base + ".status";
  const std::string unixOut = UnixPath(outPath);
  const std::string unixStatus = UnixPath(statusPath);
  if (unixOut.empty() || unixStatus.empty()) return -1;
  // The parentheses make a subshell, so "exit 3" in the script ends only that and echo still
  // records the 3. The status is written under another name and then renamed, so the polling loop
  // cannot find the file before its content is there.
  const std::string wrapped = "(\n" + script + "\n) >" + ShellQuote(unixOut) +
                              " 2>&1 </dev/null\n"
                              "echo $? >" + ShellQuote(unixStatus + ".part") + "\n"
                              "mv " + ShellQuote(unixStatus + ".part") + " " +
                              ShellQuote(unixStatus) + "\n";
  // A status file left by an earlier process with the same id would end the wait at once with the
  // wrong result.
  DeleteFileA(statusPath.c_str());
  if (!WriteFileBytes(scriptPath, wrapped)) return -1;
  std::string commandLine = "/bin/sh " + QuoteCommandArg(UnixPath(scriptPath));
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA("/bin/sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    DeleteFileA(scriptPath.c_str());
    return -1;
  }
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  int status = -1;
  // Only the sleeps are counted: 60000 ms at 10 ms each allows 6000 checks. When time runs out the
  // status stays -1, and the script itself is not stopped.
  for (DWORD waited = 0; waited < timeoutMs; waited += kPollMs) {
    if (FileExists(statusPath)) {
      status = atoi(ReadFileBytes(statusPath).c_str());
      break;
    }
    Sleep(kPollMs);
  }
  if (output) *output = ReadFileBytes(outPath);
  DeleteFileA(scriptPath.c_str());
  DeleteFileA(outPath.c_str());
  DeleteFileA(statusPath.c_str());
  return status;
}

bool MakeHostLink(const std::string& target, const std::string& link, std::string* error) {
  const size_t slash = link.rfind('\\');
  // The link does not exist yet, so its folder is translated and the name is added after a "/". A
  // link without a backslash leaves the folder empty and is turned down below, before slash + 1 is
  // used.
  const std::string folder = slash == std::string::npos ? std::string() : UnixPath(link.substr(0, slash));
  const std::string to = UnixPath(target);
  if (folder.empty() || to.empty()) {
    if (error != nullptr) *error = "no host path for " + link + " or " + target;
    return false;
  }
  std::string output;
  const int status = RunUnixScript(
      "ln -s " + ShellQuote(to) + " " + ShellQuote(folder + "/" + link.substr(slash + 1)), &output);
  if (status != 0 && error != nullptr) *error = Format("ln -s ended with %d: ", status) + output;
  return status == 0;
}

void RemoveHostLinksBelow(const std::string& folder) {
  const std::string host = UnixPath(folder);
  // find does not follow links by default, so only the links go and their targets stay.
  if (!host.empty()) RunUnixScript("find " + ShellQuote(host) + " -type l -delete 2>/dev/null; exit 0");
}
