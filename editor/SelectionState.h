// The formatting at the selection of a page in design mode, as a toolbar shows it.
#pragma once

#include <QString>

#include <functional>

namespace pagewell {

class WebBrowser;

struct SelectionState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool alignLeft = false;
  bool alignCentre = false;
  bool alignRight = false;
  QString fontName;  // the first family the selection's font names, without quotes
  QString fontSize;  // "1" to "7", or empty
};

// Asks the page without waiting: the toolbar follows the caret while the user types, and a wait
// would hand the typing to the event loop inside each key. `answer` runs once the page answers,
// and never when the browser is gone first.
void AskSelectionState(WebBrowser& browser, std::function<void(const SelectionState&)> answer);

}  // namespace pagewell
