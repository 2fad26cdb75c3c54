// What the box watcher does with dialogs that are not message boxes (a message
// box is told by its text control, id 0xFFFF). It reads the dialog: caption,
// styles, client size and each control (id, class, text, styles, checked,
// enabled, position), in dialog units where the dialog's own font can be
// measured (dialogs of the watching process). It then plays the active
// DialogScript: clicks its buttons one by one, reads the dialog again and
// closes it with OK or the Escape key. Without a script it presses OK, so that
// a run with a display never waits for a user.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct SeenControl {
  int id = 0;
  std::string className;
  std::string text;
  LONG style = 0;
  bool visible = false;
  bool enabled = false;
  bool checked = false;  // BM_GETCHECK answered BST_CHECKED
  RECT units = {};       // position and extent in dialog units (x, y, x + cx, y + cy)
};

struct SeenDialog {
  std::string title;
  LONG style = 0;
  SIZE clientPixels = {};
  // Dialog units, font and positions: only for a dialog of this process, where
  // MapDialogRect and the dialog's font can be read.
  bool haveUnits = false;
  SIZE clientUnits = {};
  std::string fontFace;
  int fontPoints = 0;
  std::vector<SeenControl> controls;     // as it opened
  std::vector<SeenControl> afterClicks;  // after the script's clicks, before closing
  // The control `id` of `controls` (or of afterClicks); null when absent.
  const SeenControl* Control(int id, bool afterScript = false) const;
};

enum class DialogClose {
  kOk,      // BM_CLICK on the OK button
  kEscape,  // the Escape key, through the dialog's message loop
};

// While one of these lives, dialogs are answered by its script and recorded.
// One at a time.
class DialogScript {
 public:
  explicit DialogScript(std::vector<int> clicks = {}, DialogClose close = DialogClose::kOk,
                        std::string screenshotPath = std::string());
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  std::vector<SeenDialog> Dialogs();

  // For the watcher.
  void Answer(HWND dialog, bool firstSight);

 private:
  std::vector<int> clicks_;
  DialogClose close_;
  std::string screenshotPath_;
  std::mutex mutex_;
  std::vector<SeenDialog> dialogs_;
};

// True for a message box: a dialog with the static text control 0xFFFF.
bool IsMessageBox(HWND dialog);

// Called by the watcher for every dialog that is not a message box, on every
// sweep while it is up (firstSight on the first).
void AnswerDialog(HWND dialog, bool firstSight);

// Reads a dialog as it is now.
SeenDialog ReadDialog(HWND dialog);

// Writes the dialog's window, as the screen shows it, to a 24-bit BMP file.
bool SaveWindowImage(HWND window, const std::string& bmpPath);
