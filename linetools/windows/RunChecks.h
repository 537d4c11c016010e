// What a line window checks before it starts: a run's input names a file that can be read, and a
// save has a result to write.
#pragma once

#include <QString>

#include <string>

namespace linewindows {

// The file a path box names, as the bytes the file functions take. Throws FileError "Cannot open
// file <path>" when it names no file (never chosen, removed since, a folder), before the run
// changes anything.
std::string ChosenFile(const QString& pathBox);

// Tells the user that no run has produced a result to save yet.
void WarnNothingToSave();

}  // namespace linewindows
