// Linesift's version information as the application object carries it on every platform; the
// Windows program file carries the same values in linesift.rc.
#pragma once

inline constexpr char kLinesiftVersion[] = "1.0.0.0";
inline constexpr char kLinesiftCompany[] = "Corvane";
inline constexpr char kLinesiftWebAddress[] = "www.corvane.example";

// Gives the version and the maker's name to the running application object.
void ApplyLinesiftVersion();
