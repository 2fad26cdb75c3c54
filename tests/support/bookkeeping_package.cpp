#include "tests/support/bookkeeping_package.h"

#include <windows.h>

#include <vector>

#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace scenario {

namespace {

const char kDataKey[] = "Software\\QelConfigurator\\Model_Svr\\D_Data";

std::string Record(const std::string& section, const std::string& key) {
  return section + "|" + key;
}

}  // namespace

std::string BookkeepingDataName(int i) { return Format("d%03d.ini", i); }

void LayOutBookkeepingPackage() {
  LayOutPackage();
  AddPackageFile("bookkeeping\\qel_data.zip");
  std::string tags;
  for (int i = 0; i < kBookkeepingDataFiles; ++i) tags += "D|" + BookkeepingDataName(i) + "=1.0\r\n";
  WriteFileBytes(PackagePath("package.tag"), tags);
}

std::string EarlierLocalTags(int kept, int replaced) {
  unsigned serial = 0;
  auto line = [&serial](const std::string& key) { return key + Format("=%016X\r\n", ++serial); };
  std::string text = "[I_Data]\r\n";
  for (int i = 0; i < kept; ++i) text += line(Format("old%03d.dll", i));
  text += "[D_Data]\r\n";
  for (int i = 0; i < replaced; ++i) text += line(BookkeepingDataName(i));
  for (int i = 0; i < kept; ++i) text += line(Format("olddata%03d.ini", i));
  text += "[U_Data]\r\n";
  for (int i = 0; i < kept; ++i) text += line(Format("engine%03d.ocx", i));
  return text;
}

bool ReadLocalTagRecords(const std::string& bytes, LocalTagRecords* records) {
  records->clear();
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  std::string section;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t equals = line.find('=');
    if (section.empty() || equals == std::string::npos || equals == 0) return false;
    (*records)[Record(section, line.substr(0, equals))] = line.substr(equals + 1);
  }
  return true;
}

std::string LocalTagMismatch(const LocalTagRecords& earlier, const LocalTagRecords& now,
                             const std::map<std::string, std::string>& written) {
  auto writtenValue = [&written](const std::string& record) -> const std::string* {
    if (record.compare(0, 7, "D_Data|") != 0) return nullptr;
    auto found = written.find(record.substr(7));
    return found == written.end() ? nullptr : &found->second;
  };
  for (const auto& record : earlier) {
    auto found = now.find(record.first);
    if (found == now.end()) return "earlier record lost: " + record.first;
    const std::string* value = writtenValue(record.first);
    if (found->second != record.second && (value == nullptr || found->second != *value)) {
      return "earlier record " + record.first + " holds " + found->second;
    }
  }
  for (const auto& record : now) {
    if (earlier.count(record.first) != 0) continue;
    const std::string* value = writtenValue(record.first);
    if (value == nullptr) return "record that was not written: " + record.first;
    if (record.second != *value) return "record " + record.first + " holds " + record.second;
  }
  return std::string();
}

std::map<std::string, std::string> DataStampsInRegistry() {
  std::map<std::string, std::string> stamps;
  ScopedRegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDataKey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return stamps;
  }
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    char data[256] = {};
    DWORD nameLength = sizeof(name);
    DWORD dataLength = sizeof(data) - 1;
    DWORD type = 0;
    if (RegEnumValueA(key.get(), index, name, &nameLength, nullptr, &type,
                      reinterpret_cast<BYTE*>(data), &dataLength) != ERROR_SUCCESS) {
      break;
    }
    const std::string value(data);
    const size_t dash = value.find('-');
    stamps[name] = dash == std::string::npos ? std::string() : value.substr(dash + 1);
  }
  return stamps;
}

}  // namespace scenario
