#include "framework/message_box.h"

#include <windows.h>

#include "framework/app_framework.h"

int ShowMessageBox(const std::string& text, unsigned style) {
  fflush(stdout);
  return MessageBoxA(nullptr, text.c_str(), ApplicationTitle().c_str(),
                     style | MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}
