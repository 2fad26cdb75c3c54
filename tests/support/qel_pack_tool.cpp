#include "tests/support/qel_pack_tool.h"

#include <thread>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

void ReadAll(HANDLE pipe, std::string* out) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) out->append(buffer, got);
}

}  // namespace

ToolRun RunQelPack(const std::string& arguments, const std::string& input) {
  ToolRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle inRead, inWrite, outRead, outWrite;
  CreatePipe(inRead.receive(), inWrite.receive(), &inherit, 0);
  CreatePipe(outRead.receive(), outWrite.receive(), &inherit, 0);
  SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError = outWrite.get();
  const std::string program = BinDir() + "\\qel_pack.exe";
  std::string line = QuoteCommandArg(program) + " " + arguments;
  PROCESS_INFORMATION info = {};
  BOOL started = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                "C:\\", &startup, &info);
  inRead.reset();
  outWrite.reset();
  if (!started) return run;
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  std::thread reader(ReadAll, outRead.get(), &run.out);
  DWORD written = 0;
  WriteFile(inWrite.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  inWrite.reset();
  WaitForSingleObject(process.get(), 240000);
  reader.join();
  GetExitCodeProcess(process.get(), &run.exitCode);
  return run;
}
