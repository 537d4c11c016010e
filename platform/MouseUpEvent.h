// The mouse-up event of a control for any mouse button; Qt's buttons answer only the left one.
#pragma once

#include <QPoint>
#include <Qt>

#include <functional>

class QObject;
class QWidget;

namespace platform {

// The control, the button released, the keys held and the point in the control's coordinates.
using MouseUpHandler = std::function<void(QObject* sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, const QPoint& point)>;

// Runs the handler after every mouse button released on the control, before the control's own
// handling; a failure ends the handler in the default error box.
void SetOnMouseUp(QWidget* control, MouseUpHandler handler);

}  // namespace platform
