// The pictures of Pagewell's toolbar and window: twelve 16 x 16 tool pictures in the order the
// actions index them, a greyed and a highlighted set of the same, and the window icon.
#pragma once

#include <QList>
#include <QPixmap>

namespace pagewell {

enum ToolPicture {
  PictureBold,
  PictureItalic,
  PictureUnderline,
  PictureFontColour,
  PictureAlignLeft,
  PictureCentre,
  PictureAlignRight,
  PictureJustify,
  PictureLink,
  PictureImage,
  PictureSave,
  PictureOpen,
  ToolPictureCount
};

QList<QPixmap> NormalToolPictures();
// Grey shapes lightened towards the button face, as disabled buttons show them.
QList<QPixmap> GreyedToolPictures(const QList<QPixmap>& normal);
// Brighter colours, shown under the mouse.
QList<QPixmap> HighlightedToolPictures(const QList<QPixmap>& normal);

}  // namespace pagewell
