/*
 * Runs a resource dialog modally and routes its window messages to the virtual methods of one
 * ModalDialog object. DoModal passes the object's address through DialogBoxParamA; DialogProc
 * stores it with the window at WM_INITDIALOG and reads it back for each later command. window_ is
 * set only while the dialog is up, and the helpers test it before they use it.
 */
#include "framework/modal_dialog.h"

#include <cstdio>

#include "framework/run_options.h"

namespace {

// Centres a top-level dialog in the work area of the screen it is on.
void CenterOnScreen(HWND window) {
  RECT frame;
  if (!GetWindowRect(window, &frame)) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& area = monitor.rcWork;
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // Half of the space left over goes before the dialog: in a work area from 0 to 1920, a 400 wide
  // dialog starts at 760.
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ModalDialog::ModalDialog(int templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR ModalDialog::DoModal() {
  // A quiet run shows no window: the dialog cannot be shown, as without a desktop.
  if (CurrentRunOptions().quiet) return -1;
  fflush(stdout);
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId_), parent_,
                                   DialogProc, reinterpret_cast<LPARAM>(this));
  // The window is gone by now, so GetDlgItem and EndDialog must not use its handle.
  window_ = nullptr;
  return result;
}

bool ModalDialog::OnInitDialog() { return true; }

void ModalDialog::OnOK() { EndDialog(IDOK); }

void ModalDialog::OnCancel() { EndDialog(IDCANCEL); }

bool ModalDialog::OnCommand(int, int) { return false; }

void ModalDialog::EndDialog(INT_PTR result) {
  if (window_ != nullptr) ::EndDialog(window_, result);
}

HWND ModalDialog::GetDlgItem(int id) const {
  return window_ != nullptr ? ::GetDlgItem(window_, id) : nullptr;
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ModalDialog* dialog = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    // Set before OnInitDialog, which needs GetDlgItem to reach the controls it fills.
    dialog->window_ = window;
    BOOL focusByManager = dialog->OnInitDialog() ? TRUE : FALSE;
    if (dialog->parent_ == nullptr) {
      CenterOnScreen(window);
      // A console program's dialog would otherwise open behind the console.
      SetForegroundWindow(window);
    }
    return focusByManager;
  }
  ModalDialog* dialog = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  // Messages can arrive before WM_INITDIALOG has stored the object; they and everything but
  // commands go to the dialog manager's default handling.
  if (dialog == nullptr || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: dialog->OnOK(); return TRUE;
    case IDCANCEL: dialog->OnCancel(); return TRUE;
    default: return dialog->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
  }
}
