// Taking a path apart as text, without asking the file system.
#pragma once

#include <string>

namespace os {

// The folder part of `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);
// The part after the last slash.
std::string NameOf(const std::string& path);

}  // namespace os
