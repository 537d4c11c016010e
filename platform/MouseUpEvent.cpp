// An event filter owned by the control, so it lives exactly as long as the control.
#include "platform/MouseUpEvent.h"

#include <QMouseEvent>
#include <QWidget>

#include "platform/Application.h"

namespace platform {
namespace {

class MouseUpFilter : public QObject {
 public:
  MouseUpFilter(QWidget* control, MouseUpHandler handler)
      : QObject(control), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      Application::Instance().HandleEvent([&] {
        handler_(watched, mouse->button(), mouse->modifiers(), mouse->position().toPoint());
      });
    }
    return false;
  }

 private:
  MouseUpHandler handler_;
};

}  // namespace

void SetOnMouseUp(QWidget* control, MouseUpHandler handler) {
  control->installEventFilter(new MouseUpFilter(control, std::move(handler)));
}

}  // namespace platform
