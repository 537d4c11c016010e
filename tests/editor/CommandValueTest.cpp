// Command values as the engine reads them: integer colours of the colour commands become
// "#rrggbb" from a colour reference, every other value passes unchanged.
#include <gtest/gtest.h>

#include "editor/CommandValue.h"

namespace {

using pagewell::EngineCommandValue;
using pagewell::HtmlColour;

// Converts integer colours to HTML text and checks which command values get that conversion. The
// parameterised test covers the conversion itself with single-byte and mixed colours; the two
// plain tests go through the command name and check when it applies.
struct ColourCase {
  int reference;
  const char* html;
};

class HtmlColourTest : public testing::TestWithParam<ColourCase> {};

// For 0x0A0B0C the lowest byte 0C is red, then 0B green and 0A blue, which gives "#0c0b0a".
TEST_P(HtmlColourTest, RedIsTheLowestByte) {
  EXPECT_EQ(HtmlColour(GetParam().reference).toStdString(), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(References, HtmlColourTest,
                         testing::Values(ColourCase{0, "#000000"}, ColourCase{255, "#ff0000"},
                                         ColourCase{0x00FF00, "#00ff00"},
                                         ColourCase{0xFF0000, "#0000ff"},
                                         ColourCase{0x808000, "#008080"},
                                         ColourCase{0xFFFFFF, "#ffffff"},
                                         ColourCase{0x0A0B0C, "#0c0b0a"}));

TEST(EngineCommandValue, IntegerColoursOfEveryColourCommandInAnyCase) {
  EXPECT_EQ(EngineCommandValue("ForeColor", 255), QVariant(QString("#ff0000")));
  EXPECT_EQ(EngineCommandValue("forecolor", 255), QVariant(QString("#ff0000")));
  EXPECT_EQ(EngineCommandValue("BackColor", 0x800000), QVariant(QString("#000080")));
  EXPECT_EQ(EngineCommandValue("HiliteColor", 0xC0C0C0), QVariant(QString("#c0c0c0")));
  // A 64-bit integer is a different QVariant type from int, so a check for int alone would let it
  // pass unconverted.
  EXPECT_EQ(EngineCommandValue("ForeColor", qlonglong(255)), QVariant(QString("#ff0000")));
}

TEST(EngineCommandValue, OtherValuesPassUnchanged) {
  // A colour already given as text is the engine's to read.
  EXPECT_EQ(EngineCommandValue("ForeColor", QString("red")), QVariant(QString("red")));
  // The value is an integer too, so it is the command name that decides whether a number is a
  // colour.
  EXPECT_EQ(EngineCommandValue("Bold", 1), QVariant(1));
  EXPECT_EQ(EngineCommandValue("JustifyLeft", 0), QVariant(0));
  EXPECT_EQ(EngineCommandValue("FontSize", QString("3")), QVariant(QString("3")));
  EXPECT_EQ(EngineCommandValue("CreateLink", QString()), QVariant(QString()));
}

}  // namespace
