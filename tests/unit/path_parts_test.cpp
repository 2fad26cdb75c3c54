// The path splitter: a path's file name, base name and extension, the name
// starting after the last backslash, slash or drive colon.
#include "register/path_parts.h"

#include <gtest/gtest.h>

namespace {

TEST(PathParts, NameAndExtensionAsThePathSplitterGivesThem) {
  struct Case {
    const char* path;
    const char* name;
    const char* base;
    const char* extension;
  };
  const Case cases[] = {
      {"C:\\Trilogy\\Lib\\Engine.OCX", "Engine.OCX", "Engine", ".OCX"},
      {"C:\\Trilogy\\Lib.32", "Lib.32", "Lib", ".32"},
      {"C:\\Trilogy\\Lib\\", "", "", ""},
      {"C:\\Trilogy.d\\engsrv", "engsrv", "engsrv", ""},
      {"C:\\a\\archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz"},
      {"C:\\a\\.profile", ".profile", "", ".profile"},
      {"C:\\a\\name.", "name.", "name", "."},
      {"D:Lib", "Lib", "Lib", ""},
      {"C:", "", "", ""},
      {"C:/Apps/sbwiz32.dll", "sbwiz32.dll", "sbwiz32", ".dll"},
      {"C:\\Apps/Sub\\Form.ocx", "Form.ocx", "Form", ".ocx"},
      {"\\\\server\\share\\Diagram.ocx", "Diagram.ocx", "Diagram", ".ocx"},
      {"plain", "plain", "plain", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFileName(c.path), c.name) << "'" << c.path << "'";
    EXPECT_EQ(PathBaseName(c.path), c.base) << "'" << c.path << "'";
    EXPECT_EQ(PathExtension(c.path), c.extension) << "'" << c.path << "'";
  }
}

}  // namespace
