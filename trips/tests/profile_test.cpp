// SPDX-License-Identifier: GPL-3.0-or-later
// The profile layer against the bytes the Windows profile functions leave.
#include "profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb::test {
namespace {

using namespace std::string_literals;

// One write (value set) or one erase (value unset).
struct Op {
    std::string section;
    // Left empty for an erase. Apply tells the two operations apart by value alone, so a write of
    // an empty text is still a write.
    std::string key;
    std::optional<std::string> value;
};

// The operations run in order on one Profile, and after is the whole text expected from it, line
// ends included.
struct EditCase {
    const char* name;
    std::string before;
    std::vector<Op> ops;
    std::string after;
};

Op Set(std::string s, std::string k, std::string v) {
    return {std::move(s), std::move(k), std::move(v)};
}
Op Erase(std::string s) {
    return {std::move(s), "", std::nullopt};
}

// One Profile serves the whole list, so a later operation sees what an earlier one did: an erase
// followed by a write to the same section puts that section at the end of the file.
std::string Apply(const std::string& before, const std::vector<Op>& ops) {
    Profile p(before);
    for (const Op& op : ops) {
        if (op.value) {
            p.Set(op.section, op.key, *op.value);
        } else {
            p.EraseSection(op.section);
        }
    }
    return p.Serialize();
}

// Lines that are not edited keep their bytes, whether they end in LF, CR, CR LF or nothing. A line
// that is added or replaced is written as key=value with CR LF and without blanks, in the file's
// spelling if the key was there: "  Trip \t= 1 \n" set to " 9 " becomes "Trip=9\r\n". Writing the
// value a line already has is no edit, so " x = 1 " stays as it is.
TEST(Profile, EditsLeaveTheBytesTheProfileFunctionsLeave) {
    // Duplicates are treated differently by the two operations: a write touches only the first
    // matching key in the first matching section, while an erase removes every section of that
    // name. A section reaches up to the next header, so comments and blank lines in it go with an
    // erase, and a new key is placed after them.
    const std::vector<EditCase> cases = {
        {"first write creates section and key",
         "",
         {Set("TripA", "Trip", "1.5")},
         "[TripA]\r\nTrip=1.5\r\n"},
        {"existing key replaced in place keeping its spelling",
         "[TripA]\r\ntrip=1\r\nFuel=2\r\n",
         {Set("TRIPA", "TRIP", "7")},
         "[TripA]\r\ntrip=7\r\nFuel=2\r\n"},
        {"blanks around names and values trimmed on store and lookup, LF lines kept",
         "[ TripA ]\n  Trip \t= 1 \n",
         {Set(" tripa\t", " trip ", " 9 "), Set("TripA", "Fuel", "3")},
         "[ TripA ]\nTrip=9\r\nFuel=3\r\n"},
        {"new key goes after the last line of its section mid-file",
         "[A]\r\nx=1\r\n\r\n;note\r\n[B]\r\ny=2\r\n",
         {Set("a", "z", "3")},
         "[A]\r\nx=1\r\n\r\n;note\r\nz=3\r\n[B]\r\ny=2\r\n"},
        {"missing section appended in the caller's spelling, no blank line added",
         "[A]\r\nx=1\r\n\r\n",
         {Set("TripTank", "FuelLevel", "36")},
         "[A]\r\nx=1\r\n\r\n[TripTank]\r\nFuelLevel=36\r\n"},
        {"last line without line end gets CR LF before a new key",
         "[A]\r\nx=1",
         {Set("A", "y", "2")},
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"last line without line end gets CR LF before a new section",
         "[A]\nx=1",
         {Set("B", "y", "2")},
         "[A]\nx=1\r\n[B]\r\ny=2\r\n"},
        {"replacing the unterminated last line ends it in CR LF",
         "[A]\r\nx=1",
         {Set("A", "x", "5")},
         "[A]\r\nx=5\r\n"},
        {"write of the same value leaves a hand-written line alone",
         "[A]\n x = 1 ",
         {Set("A", "X", "1")},
         "[A]\n x = 1 "},
        {"only the first of duplicate sections and keys is written",
         "[A]\r\nx=1\r\nx=2\r\n[a]\r\nx=3\r\n",
         {Set("A", "x", "9")},
         "[A]\r\nx=9\r\nx=2\r\n[a]\r\nx=3\r\n"},
        {"lone CR ends a line",
         "[A]\rx=1\r[B]\ry=2\r",
         {Set("A", "x", "4")},
         "[A]\rx=4\r\n[B]\ry=2\r"},
        {"erase removes header and lines up to the next header",
         "[A]\r\nx=1\r\n;c\r\n\r\n[B]\r\ny=2\r\n",
         {Erase("a")},
         "[B]\r\ny=2\r\n"},
        {"erase of the last section leaves what comes before",
         "top\r\n[A]\r\nx=1\r\n[B]\r\ny=2",
         {Erase("B")},
         "top\r\n[A]\r\nx=1\r\n"},
        {"erase removes every duplicate of the section",
         "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n",
         {Erase("A")},
         "[B]\r\n"},
        {"erase of a missing section changes nothing", "[A]\nx=1", {Erase("B")}, "[A]\nx=1"},
        {"erase then write starts the section again at the end",
         "[TripDay]\r\nDate=01.01.2013\r\nTrip=5\r\n[TripTank]\r\nFuelLevel=3\r\n",
         {Erase("TripDay"), Set("TripDay", "Date", "02.03.2024")},
         "[TripTank]\r\nFuelLevel=3\r\n[TripDay]\r\nDate=02.03.2024\r\n"},
        {"key line without '=' is a key that can be given a value",
         "[A]\r\nflag\r\n",
         {Set("A", "flag", "1")},
         "[A]\r\nflag=1\r\n"},
        {"keys before the first header belong to no section",
         "x=1\r\n",
         {Set("A", "x", "2")},
         "x=1\r\n[A]\r\nx=2\r\n"},
        {"a byte-order mark is kept and the first section after it is found",
         "\xEF\xBB\xBF[TripA]\r\nTrip=1\r\n",
         {Set("TripA", "Trip", "2"), Set("TripA", "Fuel", "3")},
         "\xEF\xBB\xBF[TripA]\r\nTrip=2\r\nFuel=3\r\n"},
        {"erasing the first section keeps the byte-order mark",
         "\xEF\xBB\xBF[TripA]\nTrip=1\n[TripB]\nTrip=2\n",
         {Erase("TripA")},
         "\xEF\xBB\xBF[TripB]\nTrip=2\n"},
        {"a file of only a byte-order mark gets its sections after it",
         "\xEF\xBB\xBF",
         {Set("A", "x", "1")},
         "\xEF\xBB\xBF[A]\r\nx=1\r\n"},
    };
    for (const EditCase& c : cases) {
        EXPECT_EQ(Apply(c.before, c.ops), c.after) << c.name;
    }
}

TEST(Profile, ReadsWhatHandEditedFilesHold) {
    // The text mixes LF, CR LF and a lone CR as line ends, and repeats TripA in another case so
    // that the second one is hidden by the first.
    const std::string file =
        "; made by hand\n"
        "stray=0\n"
        "[TripA]\n"
        "\tTrip = 12.5 \n"
        "fuel=\"3.25\"\r\n"
        "Date=' 01.2013 '\r"
        "odd=\"x'\n"
        "bare\n"
        "empty=\n"
        "q=\"\n"
        "a=b=c\n"
        "[tripa]\n"
        "EngineTime=99\n"
        "[ TripB ] trailing\n"
        ";Trip=4\n"
        "Trip=5\n";
    const Profile p(file);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // Names match in any case and blanks around them are ignored. One pair of equal quotes is
    // taken off a value and the blanks inside it are kept; a lone quote or an unequal pair stays.
    // The first '=' ends the key, so a=b=c reads as b=c. A key without a value gives an empty
    // text, which differs from nullopt for a key that is not there. A leading ';' does not hide a
    // line from a caller who asks for that very name.
    const std::vector<Case> cases = {
        {"TRIPA", "trip", "12.5"},
        {"TripA", "Fuel", "3.25"},
        {"TripA", "Date", " 01.2013 "},
        {"TripA", "odd", "\"x'"},
        {"TripA", "bare", ""},
        {"TripA", "empty", ""},
        {"TripA", "q", "\""},
        {"TripA", "a", "b=c"},
        {"TripA", "EngineTime", std::nullopt},  // in the shadowed duplicate
        {"TripA", "stray", std::nullopt},
        {"TripB", "Trip", "5"},
        {"TripB", ";Trip", "4"},
        {"TripC", "Trip", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    // Reading leaves the text as it was, with its odd spacing, quotes and line ends.
    EXPECT_EQ(p.Serialize(), file);
    EXPECT_FALSE(p.Changed());
}

// A desktop editor saving as UTF-8 puts a byte-order mark before the first
// line; only there is it not part of the text.
TEST(Profile, ByteOrderMarkAtTheStartIsNotPartOfTheFirstLine) {
    const std::string file = "\xEF\xBB\xBF[TripA]\r\nTrip=12.5\r\n[TripB]\r\nTrip=3\r\n";
    const Profile p(file);
    EXPECT_EQ(p.Get("TripA", "Trip"), "12.5");
    EXPECT_EQ(p.Get("TripB", "Trip"), "3");
    EXPECT_EQ(p.Serialize(), file);
    // The first mark opens the file and is skipped. The second follows a line end, so it becomes
    // part of the key's name, and y can only be found with the mark in front.
    const Profile keyFirst("\xEF\xBB\xBFx=1\r\n[A]\r\n\xEF\xBB\xBFy=2\r\n");
    EXPECT_EQ(keyFirst.Get("A", "y"), std::nullopt);  // a mark mid-file is text
    EXPECT_EQ(keyFirst.Get("A", "\xEF\xBB\xBFy"), "2");
}

// The cut is made on reading only. The stored line keeps its 3000 characters, so loading and
// saving a file does not shorten a long value.
TEST(Profile, ValueReadsCutAt2047Characters) {
    Profile p;
    p.Set("A", "long", std::string(3000, 'x'));
    EXPECT_EQ(p.Get("A", "long"), std::string(Profile::kMaxValue, 'x'));
    EXPECT_NE(p.Serialize().find(std::string(3000, 'x')), std::string::npos);
}

// The two calls that change nothing come first, while the flag is still clear; after a real change
// the flag could no longer show whether they had raised it.
TEST(Profile, ChangedFlagOnlyWhenBytesChange) {
    Profile p("[A]\r\nx=1\r\n");
    EXPECT_FALSE(p.Set("A", "x", "1"));
    EXPECT_FALSE(p.EraseSection("B"));
    EXPECT_FALSE(p.Changed());
    EXPECT_TRUE(p.Set("A", "x", "2"));
    EXPECT_TRUE(p.Changed());
}

TEST(Profile, RefusesTextsThatWouldBreakTheLineStructure) {
    Profile p("[A]\r\nx=1\r\n");
    // Written out, each of these would be read back as something else: the first value would add a
    // header line, and the key x=y would come back as key x with the value y=1. A key of blanks is
    // refused like an empty one, since trimming leaves nothing of it.
    const std::vector<Op> bad = {
        Set("A", "x", "1\r\n[A]"), Set("A\n", "x", "1"), Set("A]", "x", "1"), Set("A", "x=y", "1"),
        Set("A", "[x]", "1"),      Set("", "x", "1"),    Set("A", " ", "1"),
    };
    for (const Op& op : bad) {
        EXPECT_THROW(p.Set(op.section, op.key, *op.value), std::invalid_argument)
            << op.section << "/" << op.key;
    }
    // The refusal comes before any edit, so the text and the flag are as they were.
    EXPECT_EQ(p.Serialize(), "[A]\r\nx=1\r\n");
    EXPECT_FALSE(p.Changed());
}

TEST(Profile, GarbageBytesParseAndSurviveUntouched) {
    std::string garbage;
    // 131 is odd, so each run of 256 steps gives every byte value once, in a scattered order: 7,
    // 138, 13 and so on. The 4096 steps make sixteen such runs.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    // The s suffix keeps the zero bytes; a plain literal would end at the first one and add
    // nothing.
    garbage += "\0[\0]\r\r\n\n=\0"s;
    Profile p(garbage);
    EXPECT_EQ(p.Serialize(), garbage);
    p.Set("TripA", "Trip", "1");
    EXPECT_EQ(p.Get("TripA", "Trip"), "1");
    // The new section goes after the old bytes, so they must still be there as an unchanged
    // prefix.
    EXPECT_EQ(p.Serialize().substr(0, garbage.size()), garbage);
}

}  // namespace
}  // namespace tb::test
