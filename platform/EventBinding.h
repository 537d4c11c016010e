// Connects a control's signal to a window's event handler, which is run by the application
// object so that a failure ends the handler in the default error box instead of reaching Qt.
#pragma once

#include <QObject>

#include "platform/Application.h"

namespace platform {

template <typename Sender, typename Signal, typename Window>
void Bind(Sender* sender, Signal signal, Window* window, void (Window::*handler)(QObject*)) {
  QObject::connect(sender, signal, window, [sender, window, handler] {
    Application::Instance().HandleEvent([&] { (window->*handler)(sender); });
  });
}

}  // namespace platform
