// The modal-dialog base of the framework: a dialog template from the program's
// resources, shown with DialogBoxParamA and owned by one object for as long as
// it is up. A derived class fills its controls in OnInitDialog and reacts to OK
// and Cancel; the dialog manager sends Cancel for the Escape key and for closing
// the window.
#pragma once

#include <windows.h>

class ModalDialog {
 public:
  // The dialog of resource `templateId` in the program's own module. A null
  // `parent` gives a top-level dialog, centred on the screen.
  explicit ModalDialog(int templateId, HWND parent = nullptr);
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Shows the dialog and returns when it has closed, with the result given to
  // EndDialog (IDOK, IDCANCEL). -1 when it could not be shown at all: no
  // template, or no desktop to show it on, or a quiet run (/quiet), which shows
  // no window. The run waits meanwhile.
  INT_PTR DoModal();

 protected:
  // After the dialog and its controls exist, before it is shown. True lets the
  // dialog manager put the focus on the first control that takes it.
  virtual bool OnInitDialog();
  // OK (IDOK, also the Enter key on the default button): ends with IDOK.
  virtual void OnOK();
  // Cancel (IDCANCEL: the Escape key, closing the window): ends with IDCANCEL.
  virtual void OnCancel();
  // Any other command of a control: its id and notification code (BN_CLICKED).
  // True when handled.
  virtual bool OnCommand(int id, int code);

  void EndDialog(INT_PTR result);
  // The control `id` of the dialog while it is up; null otherwise.
  HWND GetDlgItem(int id) const;
  // The dialog window while it is up; null otherwise.
  HWND Window() const { return window_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int templateId_;
  HWND parent_;
  HWND window_ = nullptr;
};
