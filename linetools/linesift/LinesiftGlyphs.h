// Linesift's pictures, drawn here: the five glyph buttons' two-image glyphs and the program icon.
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap OpenGlyph();
QPixmap FilterByFileGlyph();
QPixmap FilterByKeywordsGlyph();
QPixmap SaveGlyph();
QIcon ProgramIcon();
