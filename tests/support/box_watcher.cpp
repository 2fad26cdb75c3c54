/*
 * Polls from a background thread for visible dialogs of one process, notes what each message box
 * shows and presses OK. A sweep collects the dialogs through ScanTop, then reads a new message
 * box's children through ScanChild. The lists are shared with the caller's thread under mutex_, so
 * results can be read while watching goes on.
 */
#include "tests/support/box_watcher.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/dialog_watcher.h"

namespace {

struct ChildScan {
  std::string text;
  bool icon = false;
  HWND okButton = nullptr;
};

BOOL CALLBACK ScanChild(HWND child, LPARAM param) {
  ChildScan* scan = reinterpret_cast<ChildScan*>(param);
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof(cls));
  LONG style = GetWindowLongA(child, GWL_STYLE);
  if (lstrcmpiA(cls, "Static") == 0) {
    // The static type is a number in the low style bits, not a flag, so it is masked out and
    // compared whole.
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0) != 0) scan->icon = true;
    } else {
      char text[4096] = {};
      GetWindowTextA(child, text, sizeof(text));
      // Keeps the first static control with text; later ones don't overwrite it.
      if (text[0] && scan->text.empty()) scan->text = text;
    }
  } else if (lstrcmpiA(cls, "Button") == 0 && GetDlgCtrlID(child) == IDOK) {
    scan->okButton = child;
  }
  return TRUE;
}

struct TopScan {
  DWORD processId;
  std::vector<HWND> dialogs;
};

BOOL CALLBACK ScanTop(HWND window, LPARAM param) {
  TopScan* scan = reinterpret_cast<TopScan*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != scan->processId || !IsWindowVisible(window)) return TRUE;
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof(cls));
  if (lstrcmpA(cls, "#32770") == 0) scan->dialogs.push_back(window);
  return TRUE;
}

}  // namespace

bool HaveDisplay() {
  const char* display = getenv("DISPLAY");
  return display && *display;
}

// thread_ is the last member declared, so the mutex and lists exist before Loop starts using them.
// Zero is replaced by the own process here, but not in SetProcess.
BoxWatcher::BoxWatcher(DWORD processId)
    : processId_(processId ? processId : GetCurrentProcessId()), thread_([this] { Loop(); }) {}

BoxWatcher::~BoxWatcher() { Stop(); }

void BoxWatcher::Stop() {
  // The joinable test lets the destructor call this again after an explicit Stop.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
}

void BoxWatcher::Loop() {
  while (!stop_) {
    Sweep();
    Sleep(30);
  }
  // Catches a box that appeared during the last sleep.
  Sweep();
}

void BoxWatcher::Sweep() {
  TopScan top{processId_, {}};
  EnumWindows(ScanTop, reinterpret_cast<LPARAM>(&top));
  for (HWND dialog : top.dialogs) {
    if (!IsMessageBox(dialog)) {
      bool firstSight;
      {
        // The lock ends before AnswerDialog runs, so answering a dialog doesn't block Boxes().
        // Other dialogs are answered on each sweep, with firstSight true just once.
        std::lock_guard<std::mutex> lock(mutex_);
        firstSight = std::find(otherDialogs_.begin(), otherDialogs_.end(), dialog) == otherDialogs_.end();
        if (firstSight) otherDialogs_.push_back(dialog);
      }
      AnswerDialog(dialog, firstSight);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::find(handled_.begin(), handled_.end(), dialog) != handled_.end()) {
        // Still up: press OK again.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        continue;
      }
    }
    ChildScan scan;
    EnumChildWindows(dialog, ScanChild, reinterpret_cast<LPARAM>(&scan));
    SeenBox box;
    char title[512] = {};
    GetWindowTextA(dialog, title, sizeof(title));
    box.title = title;
    box.text = scan.text;
    box.hasIcon = scan.icon;
    {
      // Recorded before OK is posted, so the box is already listed when the watched program
      // continues. PostMessageA doesn't wait for that program to handle the click.
      std::lock_guard<std::mutex> lock(mutex_);
      handled_.push_back(dialog);
      boxes_.push_back(box);
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(scan.okButton));
  }
}

std::vector<SeenBox> BoxWatcher::Boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> BoxWatcher::Texts() {
  std::vector<std::string> texts;
  for (const SeenBox& box : Boxes()) texts.push_back(box.text);
  return texts;
}
