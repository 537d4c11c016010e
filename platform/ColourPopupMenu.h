// A popup menu of the sixteen basic colours of HTML 4.01, each item a swatch and a name, the
// selected colour checked; choosing an item selects its colour and raises OnSelectColour.
#pragma once

#include <QMenu>

#include <functional>

class QActionGroup;

namespace platform {

class TColourPopupMenu : public QMenu {
 public:
  using SelectColourHandler = std::function<void(QObject* sender)>;

  explicit TColourPopupMenu(QWidget* parent);

  // Shows the menu with its top-left corner at the screen point and returns at once.
  void Popup(const QPoint& point);
  // The selected colour as a colour reference: red in the lowest byte, then green, then blue.
  // Black until the first choice.
  int SelectedColour() const { return selectedColour_; }
  // Runs after every choice, also of the colour already selected; never when the menu closes
  // without one.
  void SetOnSelectColour(SelectColourHandler handler) { onSelectColour_ = std::move(handler); }

 private:
  void Choose(QAction* item);

  QActionGroup* items_;
  int selectedColour_ = 0;
  SelectColourHandler onSelectColour_;
};

}  // namespace platform
