// Uniqline's pictures, drawn here: the three buttons' two-image glyphs.
#pragma once

#include <QPixmap>

QPixmap OpenGlyph();
QPixmap GoGlyph();
QPixmap SaveGlyph();
