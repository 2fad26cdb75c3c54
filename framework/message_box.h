// Modal message boxes of the application: one OK button, no icon unless the
// caller asks for one. The call returns when the user has closed the box.
#pragma once

#include <string>

// Shows `text` with the application's title. `style` is a MB_* combination;
// MB_OK (0) gives the plain box. Returns MessageBoxA's answer.
int ShowMessageBox(const std::string& text, unsigned style = 0);
