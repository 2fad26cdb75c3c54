// What a Windows program file is, read from its PE headers: the machine it is
// built for, program or DLL, its subsystem, the names it exports, its version
// resource and its Authenticode certificate table. The bytes are trusted in
// nothing: every offset, size and count is checked against the file before it
// is used, so a damaged or hostile file gives a reason, never a read outside it.
// Portable (no Windows headers).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// COFF machine values the check names.
constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xaa64;

// Optional-header subsystems.
constexpr uint16_t kSubsystemGui = 2;
constexpr uint16_t kSubsystemConsole = 3;

// The version resource: the fixed part's file and product versions (a.b.c.d)
// and the strings of its first string table ("OriginalFilename", ...), UTF-8.
struct ProgramVersion {
  bool present = false;
  uint16_t file[4] = {};
  uint16_t product[4] = {};
  std::map<std::string, std::string> strings;
  std::string String(const std::string& key) const;
};

struct ProgramImage {
  uint16_t machine = 0;
  bool pe32Plus = false;  // a PE32+ (64-bit) optional header
  bool library = false;   // a DLL
  uint16_t subsystem = 0;
  std::vector<std::string> exports;  // by name, in the export directory's order
  ProgramVersion version;
  // The first certificate of the certificate table when it is Authenticode
  // (PKCS#7 SignedData, DER); empty when the file carries none.
  std::string signature;
  bool certificateTable = false;  // the file has a certificate table at all

  bool Exports(const std::string& name) const;
};

// Reads `bytes` as a PE file into *image. False with the reason in *problem,
// beginning "not a PE file" when it is none at all and "a damaged PE file"
// when a header or a part the check reads (export directory, version
// resource, certificate table) lies outside the file or does not parse.
bool ReadProgramImage(const std::string& bytes, ProgramImage* image, std::string* problem);

// "i386", "x64 (64-bit)", "ARM64", or "machine 0x1c4".
std::string MachineName(uint16_t machine);

// "1.0.0.0".
std::string VersionText(const uint16_t version[4]);
