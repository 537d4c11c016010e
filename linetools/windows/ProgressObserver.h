// How a line window's run keeps the window alive: before each line it serves the event loop and
// advances the progress bar by the progress rule; in pauses of other work it serves the loop. Both
// throw platform::ProgramEnding once the window has closed, which stops the run at once.
#pragma once

#include <cstddef>

#include "linetools/core/Deduplicate.h"

class QProgressBar;

namespace linewindows {

// Serves the event loop and sets the bar to the rule's percentage before each of `count` lines,
// writing the bar only when the percentage changes.
linecore::LineObserver ProgressOver(QProgressBar& bar, std::size_t count);

// Serves the event loop in the pauses of work that does not go line by line (loading a file,
// reading the table's keys); pauses come milliseconds apart, so each serves what came meanwhile.
linecore::Pause ServeEvents();

}  // namespace linewindows
