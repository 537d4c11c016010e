// The windows' per-line observer and their pause.
#include "linetools/windows/ProgressObserver.h"

#include <QProgressBar>

#include "linetools/core/ProgressRule.h"
#include "platform/Application.h"

namespace linewindows {

// Makes the two callbacks a run calls as it works; both hold the application by reference, and the
// observer also the bar, which must outlive it.
linecore::LineObserver ProgressOver(QProgressBar& bar, std::size_t count) {
  return [&app = platform::Application::Instance(), &bar, progress = linecore::ProgressRule(count)](
             std::size_t index, std::size_t) mutable {
    app.ProcessMessages();
    // Comes after the events, which may include the window's closing, and before the bar is
    // touched.
    app.StopIfTerminated();
    const int percent = progress.PercentAt(index);
    if (percent != bar.value()) bar.setValue(percent);
  };
}

linecore::Pause ServeEvents() {
  return [&app = platform::Application::Instance()] {
    app.ProcessMessagesNow();
    app.StopIfTerminated();
  };
}

}  // namespace linewindows
