// Watches for dialog windows (message boxes) of one process while it is alive,
// records what each one showed and presses its OK button, so that runs with a
// display go on without a user. Needs a display (Xvfb in the test runs).
// Dialogs that are not message boxes are not among Boxes(): they go to
// AnswerDialog (dialog_watcher.h), which reads and answers them.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SeenBox {
  std::string title;
  std::string text;   // the message text
  bool hasIcon = false;
};

class BoxWatcher {
 public:
  // Watches windows of process `processId` (0: this process).
  explicit BoxWatcher(DWORD processId = 0);
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  void SetProcess(DWORD processId) { processId_ = processId; }
  // Stops watching, after one more sweep.
  void Stop();
  std::vector<SeenBox> Boxes();
  std::vector<std::string> Texts();

 private:
  void Loop();
  void Sweep();

  std::atomic<DWORD> processId_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  std::vector<HWND> handled_;
  std::vector<HWND> otherDialogs_;
  std::thread thread_;
};

// True when a display is there, so that message boxes block until answered.
bool HaveDisplay();
