// What every save that renames a new file over its target shares, so that one writer's leftovers
// are known to another: the new file's hidden name beside the target, and the owner and mode it
// takes from the file it replaces.
#pragma once

#include <string>

#include <sys/stat.h>

namespace os {

// ".<target's name>.saving-" in `folder`; six random characters complete a temporary file's name.
std::string SavingPrefix(const std::string& folder, const std::string& target);
// A name as above beside `target`, for a file linked in under it; it may exist already.
std::string RandomSavingName(const std::string& target);
// Creates a file named as above beside `target`, known to os/CommitGate.h, and locks it for as
// long as it is open, which tells a later save that its writer lives; -1 with errno when it
// fails, else the descriptor, with `path` its name.
int MakeSavingFile(const std::string& target, std::string& path);
// Removes such files beside `target` whose writer is gone: unlocked, ours and unchanged for a
// while.
void RemoveAbandonedSavingFiles(const std::string& target);
// Gives the new file `fd` the owner and permissions of the file it replaces, as `replaced`
// describes it, or where there is none the mode a plain create would give it; 0 or the errno
// value of the failure.
int TakeReplacedAttributes(int fd, const struct stat* replaced);

}  // namespace os
