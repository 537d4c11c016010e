// Inputs on which linetool must give the bytes the windows save: the line-break and trimming
// rules at their edges, and generated lists where many keys share a bucket and keys spread over
// every range of buckets, so that splitting by range is put to the test.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace linetool_fixtures {

struct Fixture {
  std::string name;
  std::string file1;
  std::string file2;
  std::vector<std::string> keywords;
};

// Lines of 40 bytes whose hash reads only the even positions: changing the odd ones keeps the
// bucket, so each group below is one crowded bucket.
inline std::string CrowdedBuckets(std::uint32_t seed, int groups, int perGroup) {
  std::mt19937 random(seed);
  std::string text;
  for (int group = 0; group < groups; ++group) {
    std::string line(40, 'a');
    for (std::size_t i = 0; i < line.size(); i += 2)
      line[i] = static_cast<char>('a' + random() % 26);
    for (int k = 0; k < perGroup; ++k) {
      for (std::size_t i = 1; i < line.size(); i += 2)
        line[i] = static_cast<char>('a' + random() % 4);
      text += line + (k % 3 == 0 ? "\r\n" : "\n");
      if (k % 5 == 0) text += line + "\n";  // a repeat
    }
  }
  return text;
}

// A key of `length` bytes of any value but NUL and the line breaks, which are written as 'x'.
inline std::string KeyOfAnyBytes(std::mt19937& random, std::size_t length) {
  std::string key(length, ' ');
  for (char& byte : key) {
    byte = static_cast<char>(1 + random() % 255);
    if (byte == '\r' || byte == '\n') byte = 'x';
  }
  return key;
}

inline std::string Addresses(std::uint32_t seed, int count, int distinct) {
  static const char* const kNames[] = {"anna", "Bo", "chen", "EVA", "li", "marta", "wei", "zhang"};
  static const char* const kDomains[] = {"ex.cn", "Ex.com", "mail.ex", "163.ex", "qq.ex"};
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < count; ++i) {
    const unsigned n = random() % static_cast<unsigned>(distinct);
    std::string line = std::string(kNames[n % 8]) + "." + std::to_string(n) + "@" + kDomains[n % 5];
    if (random() % 7 == 0) line = "  " + line;
    if (random() % 11 == 0) line += "\t ";
    if (random() % 13 == 0) line = "\xD6\xD0" + line;
    text += line + (random() % 4 == 0 ? "\n" : "\r\n");
    if (random() % 17 == 0) text += random() % 2 ? "\r\n" : "   \n";
  }
  return text;
}

inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> fixtures;
  fixtures.push_back(
      {"mixed line breaks", "a\rb\nc\r\nd\n\re\r\r\nb\n\rA", "e\r\nz\n", {"c", "Z"}});
  fixtures.push_back(
      {"spaces and case", " x \r\n\tx\r\nX\r\n  \r\n\r\nx\r\n Y\r\ny \r\n", "x\r\n", {"y"}});
  fixtures.push_back({"text ends at NUL",
                      std::string("a\r\nb\r\nb\0c\r\n", 11),
                      std::string("b\0a\r\n", 5),
                      {"q"}});
  // The keyword is UTF-8, as the window's keyword memo gives it on Linux.
  fixtures.push_back({"byte-order mark and high bytes",
                      "\xEF\xBB\xBF"
                      "a\r\na\r\n\xD6\xD0\xCE\xC4\r\n\xC4\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n",
                      "\xD6\xD0\xCE\xC4\r\n",
                      {"\xE4\xB8\xAD"}});
  fixtures.push_back({"empty", "", "", {"a"}});
  fixtures.push_back(
      {"crowded buckets", CrowdedBuckets(7, 40, 60), CrowdedBuckets(7, 20, 60), {"abab", "zz"}});
  // Past the few hundred keys at which a bucket starts keeping new keys unsorted until read.
  fixtures.push_back({"buckets of a thousand keys",
                      CrowdedBuckets(9, 3, 900),
                      CrowdedBuckets(9, 2, 900),
                      {"abab"}});
  fixtures.push_back({"addresses",
                      Addresses(11, 20000, 6000),
                      Addresses(12, 5000, 9000),
                      {"anna.1", "@163", "zhang", "\t"}});
  return fixtures;
}

}  // namespace linetool_fixtures
