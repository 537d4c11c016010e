// Uniqline's pictures, drawn here: the three buttons' two-image glyphs and the program icon.
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap OpenGlyph();
QPixmap GoGlyph();
QPixmap SaveGlyph();
QIcon ProgramIcon();
