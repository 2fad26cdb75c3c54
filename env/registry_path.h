// String values several keys deep, addressed by a key path written like a file
// path (\Software\Maker\Product\Section). A read opens existing keys only and
// gives the caller's default when anything on the way is missing; a write creates
// every missing key. Keys are opened level by level and closed on the way back.
#pragma once

#include <windows.h>

#include <string>

std::string RegReadString(HKEY root, const std::string& keyPath, const std::string& valueName,
                          const std::string& defaultText);
bool RegWriteString(HKEY root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text);

// The value as RegReadString finds it, in Unicode (ReadWideStringValue): false,
// and `text` left as it was, when anything on the way is missing.
bool RegReadWideString(HKEY root, const std::string& keyPath, const std::string& valueName,
                       std::wstring* text);

// The recursion behind both: `value` carries the text in (write) and out (read).
bool RegistryWalk(HKEY key, const std::string& keyPath, const std::string& valueName,
                  std::string& value, bool create);
