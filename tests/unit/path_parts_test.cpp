// The path splitter: a path's file name, base name and extension, the name
// starting after the last backslash, slash or drive colon.
#include "register/path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A path and what the splitter gives for it: file name, base name, extension.
struct Split {
  std::string path, name, base, extension;
};

const Split kSplits[] = {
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

TEST(PathParts, NameAndExtensionAsThePathSplitterGivesThem) {
  for (const Split& want : kSplits) {
    SCOPED_TRACE("'" + want.path + "'");
    EXPECT_EQ(PathFileName(want.path), want.name);
    EXPECT_EQ(PathBaseName(want.path), want.base);
    EXPECT_EQ(PathExtension(want.path), want.extension);
  }
}

}  // namespace
