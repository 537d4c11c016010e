// Linesift's pictures, drawn here: the five glyph buttons' two-image glyphs.
#pragma once

#include <QPixmap>

QPixmap OpenGlyph();
QPixmap FilterByFileGlyph();
QPixmap FilterByKeywordsGlyph();
QPixmap SaveGlyph();
