// The resources of the built program and its two zip libraries as Windows reads
// them: the program's manifest through an activation context made from it, and
// the version resources through the version API.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

// Checks what Windows itself reads from the built files, not the build's input. The manifest tests
// turn resource 1 of the program into an activation context, ask Query for one information class
// each, check the size of the answer and only then cast its bytes to a Windows structure. The
// version test walks the fixed and the string data of the program and both libraries against the
// version given by the build. CreateActCtxA reports failure as INVALID_HANDLE_VALUE, so the handle
// type used here treats that value as empty as well as null.
struct ActCtxTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { ReleaseActCtx(h); }
};
using ScopedActCtx = ScopedResource<HANDLE, ActCtxTraits>;

std::string ProgramPath() { return BinDir() + "\\qel_inst.exe"; }

// Keeps the low byte of each wide character, so ASCII text comes through unchanged; a null pointer
// gives an empty string.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// Lower-case digits in braces, as the expected list in the supported-systems test spells them. The
// text is 38 characters long, so it fits the 40-byte buffer with its terminator.
std::string GuidText(const GUID& guid) {
  char text[40] = {};
  snprintf(text, sizeof(text), "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
           static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
           guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
           guid.Data4[6], guid.Data4[7]);
  return text;
}

// The vector to fill travels through the callback's LONG_PTR. A resource with a number has no
// string behind its name pointer, so it must be told apart first and is noted as "#1" for id 1.
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  auto* names = reinterpret_cast<std::vector<std::string>*>(param);
  names->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                        : std::string(name));
  // TRUE keeps the enumeration going; stopping at the first name would hide a second manifest.
  return TRUE;
}

// The activation context that Windows makes from the program's manifest when it
// starts the program.
ScopedActCtx ProgramActivationContext() {
  // lpSource only points into this string, so it must live until CreateActCtxA has returned.
  std::string program = ProgramPath();
  ACTCTXA request = {};
  request.cbSize = sizeof(request);
  // Without this flag lpResourceName would be ignored.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = program.c_str();
  request.lpResourceName = MAKEINTRESOURCEA(1);
  return ScopedActCtx(CreateActCtxA(&request));
}

// Asks twice, first for the size and then for the data. Any failure gives an empty buffer, which
// is why callers compare the size before they cast.
std::vector<char> Query(HANDLE context, ULONG infoClass, const void* subInstance = nullptr) {
  SIZE_T needed = 0;
  // With no buffer this call is expected to fail; only the size it leaves in `needed` counts.
  QueryActCtxW(0, context, const_cast<void*>(subInstance), infoClass, nullptr, 0, &needed);
  std::vector<char> buffer(needed);
  if (needed == 0 || !QueryActCtxW(0, context, const_cast<void*>(subInstance), infoClass,
                                   buffer.data(), buffer.size(), &needed)) {
    buffer.clear();
  }
  return buffer;
}

TEST(ProgramManifest, ProgramCarriesExactlyOneManifestAsId1) {
  // Mapping the file as data is enough to read its resources and runs none of its code.
  ScopedModule module(LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module) << ProgramPath();
  std::vector<std::string> names;
  EnumResourceNamesA(module.get(), RT_MANIFEST, CollectName, reinterpret_cast<LONG_PTR>(&names));
  EXPECT_EQ(names, std::vector<std::string>{"#1"});
  // The libraries are loaded by the program and need no manifest of their own.
  for (const char* library : {"DUNZIP32.DLL", "DZIP32.DLL"}) {
    ScopedModule dll(LoadLibraryExA((BinDir() + "\\" + library).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(dll) << library;
    // Id 2 is the one Windows uses for the manifest of a DLL, as 1 is for a program.
    EXPECT_EQ(FindResourceA(dll.get(), MAKEINTRESOURCEA(2), RT_MANIFEST), nullptr) << library;
  }
}

TEST(ProgramManifest, RequiresAdministratorWithoutUiAccess) {
  ScopedActCtx context = ProgramActivationContext();
  ASSERT_TRUE(context) << "manifest not accepted, error " << GetLastError();
  std::vector<char> info = Query(context.get(), RunlevelInformationInActivationContext);
  ASSERT_GE(info.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
  const auto* runLevel = reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(info.data());
  EXPECT_EQ(runLevel->RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN);
  EXPECT_EQ(runLevel->UiAccess, 0u);
}

TEST(ProgramManifest, NamesVistaTo11AsSupportedSystems) {
  ScopedActCtx context = ProgramActivationContext();
  ASSERT_TRUE(context) << "manifest not accepted, error " << GetLastError();
  std::vector<char> info = Query(context.get(), CompatibilityInformationInActivationContext);
  ASSERT_GE(info.size(), sizeof(DWORD));
  DWORD count = *reinterpret_cast<const DWORD*>(info.data());
  // Windows 10 grew the element by the highest version tested (and so aligned the
  // list to 8 bytes); older systems answer with the short element.
  struct LongElement {
    GUID Id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
    ULONGLONG MaxVersionTested;
  };
  size_t offset = 0, stride = 0;
  // The total size tells the layouts apart. A LongElement takes 32 bytes (16 for the GUID, 4 for
  // the type, 4 of padding, 8 for the version), so five of them after the 8-byte head make 168.
  if (info.size() == 8 + count * sizeof(LongElement)) {
    offset = 8;
    stride = sizeof(LongElement);
  } else {
    ASSERT_EQ(info.size(), sizeof(DWORD) + count * sizeof(COMPATIBILITY_CONTEXT_ELEMENT));
    offset = sizeof(DWORD);
    stride = sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
  }
  std::vector<std::string> systems;
  for (DWORD i = 0; i < count; ++i) {
    const auto* element =
        reinterpret_cast<const COMPATIBILITY_CONTEXT_ELEMENT*>(info.data() + offset + i * stride);
    if (element->Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) systems.push_back(GuidText(element->Id));
  }
  EXPECT_EQ(systems, (std::vector<std::string>{
                         "{e2011457-1546-43c5-a5fe-008deee3d3f0}",    // Vista
                         "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));  // 10 and 11
}

// The manifest asks for 6.0.0.0; the system's policy binds it to the newest 6.0
// assembly it has.
TEST(ProgramManifest, DependsOnCommonControlsVersion6) {
  ScopedActCtx context = ProgramActivationContext();
  ASSERT_TRUE(context) << "manifest not accepted, error " << GetLastError();
  std::vector<char> detail = Query(context.get(), ActivationContextDetailedInformation);
  ASSERT_GE(detail.size(), sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION));
  DWORD assemblies =
      reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detail.data())->ulAssemblyCount;
  std::vector<std::string> identities;
  // Assembly indexes start at 1, so the count itself is the last valid index.
  for (DWORD index = 1; index <= assemblies; ++index) {
    std::vector<char> info = Query(context.get(), AssemblyDetailedInformationInActivationContext, &index);
    ASSERT_GE(info.size(), sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION)) << index;
    identities.push_back(Narrow(reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
                                    info.data())->lpAssemblyEncodedAssemblyIdentity));
  }
  std::string all = ::testing::PrintToString(identities);
  bool found = false;
  for (const std::string& identity : identities) {
    // Matches at the start of the identity only; the comma ends the name, so a longer name with
    // the same beginning does not pass.
    if (identity.rfind("Microsoft.Windows.Common-Controls,", 0) != 0) continue;
    found = true;
    EXPECT_NE(identity.find("version=\"6.0."), std::string::npos) << identity;
    EXPECT_NE(identity.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << identity;
  }
  // Without this check a context that lacks the assembly would pass, since the loop would have
  // compared nothing.
  EXPECT_TRUE(found) << all;
}

// The product version as CMake has it ("1.2.3"), as four numbers.
std::vector<unsigned> VersionNumbers(const std::string& text) {
  std::vector<unsigned> numbers;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, '.');) numbers.push_back(std::stoul(part));
  // "1.2.3" becomes 1, 2, 3, 0, as the version resource has four places; parts beyond the fourth
  // are dropped.
  numbers.resize(4, 0);
  return numbers;
}

TEST(ProgramVersion, ProgramAndLibrariesCarryTheProductVersion) {
  const std::string version = QEL_PRODUCT_VERSION;
  const std::vector<unsigned> numbers = VersionNumbers(version);
  struct Case {
    const char* file;
    DWORD type;
  } cases[] = {
      {"qel_inst.exe", VFT_APP},
      {"DUNZIP32.DLL", VFT_DLL},
      {"DZIP32.DLL", VFT_DLL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = BinDir() + "\\" + c.file;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));

    // VerQueryValueA hands out pointers into `data`, so the buffer must outlive this one and those
    // fetched below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two numbers, high word first: 1.2.3 is 0x00010002 here and 0x00030000 in
    // the LS half.
    for (DWORD ms : {fixed->dwFileVersionMS, fixed->dwProductVersionMS}) {
      EXPECT_EQ(HIWORD(ms), numbers[0]);
      EXPECT_EQ(LOWORD(ms), numbers[1]);
    }
    for (DWORD ls : {fixed->dwFileVersionLS, fixed->dwProductVersionLS}) {
      EXPECT_EQ(HIWORD(ls), numbers[2]);
      EXPECT_EQ(LOWORD(ls), numbers[3]);
    }
    EXPECT_EQ(fixed->dwFileType, c.type);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 2 * sizeof(WORD));
    char block[64] = {};
    // The strings lie under a key made of language and code page in hexadecimal: 0x0409 and 0x04b0
    // give "\StringFileInfo\040904b0\". Only the first translation is looked at.
    snprintf(block, sizeof(block), "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    // A string that is absent comes back as a marker, so it shows up as a failed comparison and no
    // null pointer is read.
    auto text = [&](const char* name) {
      char* value = nullptr;
      UINT chars = 0;
      if (!VerQueryValueA(data.data(), (std::string(block) + name).c_str(),
                          reinterpret_cast<void**>(&value), &chars) || value == nullptr) {
        return std::string("<missing>");
      }
      return std::string(value);
    };
    EXPECT_EQ(text("FileVersion"), version);
    EXPECT_EQ(text("ProductVersion"), version);
    EXPECT_EQ(text("OriginalFilename"), c.file);
  }
}

}  // namespace
