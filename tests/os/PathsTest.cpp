// Taking a path apart: the folder a replacement's temporary file goes into and the name it is
// made from.
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

TEST(Paths, FolderAndName) {
  struct Case {
    std::string path, folder, name;
  } cases[] = {{"out.txt", ".", "out.txt"},
               {"/out.txt", "/", "out.txt"},
               {"/data/lists/out.txt", "/data/lists", "out.txt"},
               {"lists/out.txt", "lists", "out.txt"},
               {"lists/", "lists", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace os
