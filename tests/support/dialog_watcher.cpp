#include "tests/support/dialog_watcher.h"

#include <cstdio>
#include <utility>

#include "framework/scoped_handles.h"

namespace {

// The limit holds for one message, so reading a dialog with several silent controls can take a
// multiple of it.
constexpr UINT kSendTimeoutMs = 2000;
constexpr int kMessageBoxTextId = 0xFFFF;

// AnswerDialog holds this for the whole answer, so the destructor of a script waits for it and
// g_active cannot dangle.
std::mutex g_activeMutex;
DialogScript* g_active = nullptr;

// Every message the watcher sends has a time limit, so that a dialog whose
// thread has stopped pumping cannot hold the watcher.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR answer = 0;
  // A timeout and a genuine answer of 0 look the same to the callers: text stays empty and a
  // button counts as unchecked.
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &answer)) {
    return 0;
  }
  return static_cast<LRESULT>(answer);
}

// WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
// process. At most 1023 characters are returned.
std::string WindowText(HWND window) {
  char text[1024] = {};
  Send(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  return text;
}

std::string ClassName(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// Pixels back to dialog units, for base units found with MapDialogRect.
LONG ToUnits(LONG pixels, LONG base, LONG unitsPerBase) {
  // Adding half a base before the division rounds to the nearest unit. With 6 pixels per 4 units,
  // 10 pixels give (10 * 4 * 2 + 6) / 12 = 7, where plain division would give 6. The base must not
  // be 0, which BaseUnits ensures through `valid`.
  return (pixels * unitsPerBase * 2 + base) / (2 * base);
}

struct Units {
  bool valid = false;
  LONG x = 0;  // pixels per 4 horizontal dialog units
  LONG y = 0;  // pixels per 8 vertical dialog units
};

Units BaseUnits(HWND dialog) {
  Units units;
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  if (pid != GetCurrentProcessId()) return units;
  // MapDialogRect converts in place, so a rectangle of 4 by 8 units comes back holding the pixels
  // of one horizontal and one vertical base.
  RECT base = {0, 0, 4, 8};
  if (!MapDialogRect(dialog, &base) || base.right <= 0 || base.bottom <= 0) return units;
  units.valid = true;
  units.x = base.right;
  units.y = base.bottom;
  return units;
}

// Carries the arguments through the single LPARAM of EnumChildWindows. It may live on the stack of
// ReadControls because the enumeration is synchronous.
struct ChildRead {
  HWND dialog;
  Units units;
  std::vector<SeenControl>* controls;
};

BOOL CALLBACK ReadChild(HWND child, LPARAM param) {
  ChildRead* read = reinterpret_cast<ChildRead*>(param);
  // EnumChildWindows also visits the children of children; only direct children of the dialog are
  // recorded. Returning TRUE keeps the enumeration going.
  if (GetParent(child) != read->dialog) return TRUE;
  SeenControl control;
  control.id = GetDlgCtrlID(child);
  control.className = ClassName(child);
  control.text = WindowText(child);
  control.style = GetWindowLongA(child, GWL_STYLE);
  control.visible = IsWindowVisible(child) != FALSE;
  control.enabled = IsWindowEnabled(child) != FALSE;
  if (lstrcmpiA(control.className.c_str(), "Button") == 0) {
    // The indeterminate state of a three-state box is not BST_CHECKED and so counts as unchecked.
    control.checked = Send(child, BM_GETCHECK) == BST_CHECKED;
  }
  if (read->units.valid) {
    RECT box;
    GetWindowRect(child, &box);
    // The rectangle is passed as two points, taking both corners from screen to client coordinates
    // of the dialog.
    MapWindowPoints(HWND_DESKTOP, read->dialog, reinterpret_cast<POINT*>(&box), 2);
    LONG x = ToUnits(box.left, read->units.x, 4);
    LONG y = ToUnits(box.top, read->units.y, 8);
    // The extent is rounded by itself and then added, so that equal controls get equal sizes
    // wherever they stand. With 6 pixels per 4 units, left 10 and width 10 give 7 and 7 + 7 = 14;
    // rounding the right edge 20 directly would give 13.
    control.units = {x, y, x + ToUnits(box.right - box.left, read->units.x, 4),
                     y + ToUnits(box.bottom - box.top, read->units.y, 8)};
  }
  read->controls->push_back(control);
  return TRUE;
}

std::vector<SeenControl> ReadControls(HWND dialog, const Units& units) {
  std::vector<SeenControl> controls;
  ChildRead read{dialog, units, &controls};
  EnumChildWindows(dialog, ReadChild, reinterpret_cast<LPARAM>(&read));
  return controls;
}

// The focused control of the dialog's thread, when it belongs to the dialog.
HWND FocusIn(HWND dialog) {
  // GetFocus only knows the calling thread's focus, so the dialog's thread is asked for its own.
  // cbSize must be set first or the call fails.
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr &&
      (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus))) {
    return info.hwndFocus;
  }
  return dialog;
}

void Close(HWND dialog, DialogClose close) {
  if (close == DialogClose::kOk) {
    HWND ok = GetDlgItem(dialog, IDOK);
    if (ok != nullptr) {
      PostMessageA(ok, BM_CLICK, 0, 0);
    } else {
      // A dialog without an OK button still gets the command that such a button would send.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return;
  }
  // A key press as the keyboard gives it: the dialog's loop turns Escape into
  // Cancel.
  HWND target = FocusIn(dialog);
  UINT scan = MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC);
  // The low word is the repeat count and the scan code starts at bit 16: scan code 1 gives
  // 0x00010001. The key-up below adds bits 30 and 31 (was down, now released), giving 0xC0010001.
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1 | (scan << 16));
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, 1 | (scan << 16) | (3u << 30));
}

}  // namespace

// The pointer leads into this object's own vector, so it must not outlive the SeenDialog. With
// duplicate ids the first control read wins.
const SeenControl* SeenDialog::Control(int id, bool afterScript) const {
  for (const SeenControl& control : afterScript ? afterClicks : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

DialogScript::DialogScript(std::vector<int> clicks, DialogClose close, std::string screenshotPath)
    : clicks_(std::move(clicks)), close_(close), screenshotPath_(std::move(screenshotPath)) {
  // Registration comes after the members are set up, since the watcher may call Answer as soon as
  // the lock is free.
  std::lock_guard<std::mutex> lock(g_activeMutex);
  g_active = this;
}

DialogScript::~DialogScript() {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  if (g_active == this) g_active = nullptr;
}

// Hands out a copy made under the lock, so a test can look through it while the watcher adds
// further dialogs.
std::vector<SeenDialog> DialogScript::Dialogs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialogs_;
}

void DialogScript::Answer(HWND dialog, bool firstSight) {
  // A dialog that is still up after its first answer is only asked to close again; a second pass
  // would click twice and record it twice.
  if (!firstSight) {
    Close(dialog, close_);
    return;
  }
  SeenDialog seen = ReadDialog(dialog);
  if (!screenshotPath_.empty()) {
    Sleep(300);  // let it paint
    SaveWindowImage(dialog, screenshotPath_);
  }
  // Each click is sent and waited for (up to the time limit), so a control that one click enables
  // can be clicked by the next.
  for (int id : clicks_) {
    HWND button = GetDlgItem(dialog, id);
    // Only what a user could click: visible and enabled.
    if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) Send(button, BM_CLICK);
  }
  seen.afterClicks = ReadControls(dialog, BaseUnits(dialog));
  {
    // The lock covers only the append, so Dialogs() does not wait through the painting pause and
    // the clicks.
    std::lock_guard<std::mutex> lock(mutex_);
    dialogs_.push_back(seen);
  }
  // Closing comes last, so the record is already there when the code that opened the dialog
  // carries on.
  Close(dialog, close_);
}

bool IsMessageBox(HWND dialog) {
  HWND text = GetDlgItem(dialog, kMessageBoxTextId);
  return text != nullptr && lstrcmpiA(ClassName(text).c_str(), "Static") == 0;
}

void AnswerDialog(HWND dialog, bool firstSight) {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  if (g_active != nullptr) {
    g_active->Answer(dialog, firstSight);
  } else {
    Close(dialog, DialogClose::kOk);
  }
}

SeenDialog ReadDialog(HWND dialog) {
  SeenDialog seen;
  seen.title = WindowText(dialog);
  seen.style = GetWindowLongA(dialog, GWL_STYLE);
  RECT client = {};
  GetClientRect(dialog, &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  seen.clientPixels = {client.right, client.bottom};
  Units units = BaseUnits(dialog);
  if (units.valid) {
    seen.haveUnits = true;
    seen.clientUnits = {ToUnits(client.right, units.x, 4), ToUnits(client.bottom, units.y, 8)};
    HFONT font = reinterpret_cast<HFONT>(Send(dialog, WM_GETFONT));
    LOGFONTA logFont = {};
    if (font != nullptr && GetObjectA(font, sizeof(logFont), &logFont) != 0) {
      seen.fontFace = logFont.lfFaceName;
      HDC screen = GetDC(nullptr);
      // A negative lfHeight gives the character height and a positive one the cell height; only
      // the size is used here.
      LONG height = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
      // A point is 1/72 inch: height 11 at 96 pixels per inch gives 11 * 72 / 96 = 8.25, rounded
      // to 8.
      seen.fontPoints = MulDiv(height, 72, GetDeviceCaps(screen, LOGPIXELSY));
      ReleaseDC(nullptr, screen);
    }
  }
  seen.controls = ReadControls(dialog, units);
  return seen;
}

bool SaveWindowImage(HWND window, const std::string& bmpPath) {
  RECT frame;
  if (!GetWindowRect(window, &frame)) return false;
  LONG width = frame.right - frame.left;
  LONG height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, old);
  }
  bool written = false;
  if (copied) {
    DWORD rowBytes = ((width * 3 + 3) / 4) * 4;
    DWORD imageBytes = rowBytes * height;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + imageBytes;
    info.bmiHeader.biSizeImage = imageBytes;
    ScopedFile out(fopen(bmpPath.c_str(), "wb"));
    written = out && fwrite(&file, sizeof(file), 1, out.get()) == 1 &&
              fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out.get()) == 1 &&
              fwrite(bits, 1, imageBytes, out.get()) == imageBytes;
    if (out) written = CloseFile(out) && written;
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}
