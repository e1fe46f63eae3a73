/*
 * Feeds text and files to the timeline reader and compares the entries, the music and end times,
 * the errors and the warnings with expected ones. Most cases go straight to parse_timeline as
 * strings, from two tables of cases and a few single tests. A separate group checks the lookup
 * index against a plain walk over the entries. The last group writes real files into a directory
 * of its own, points the data directory there, and also checks what the command-line check prints
 * and returns.
 */
#include "timeline_loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "case_print.h"
#include "paths.h"

namespace {

using Entries = std::vector<TTimelineEntry>;

// Tables are compared as text, so a failed check prints both of them in full and TTimelineEntry
// needs no equality operator. Two entries give "(1,2,3)(4,5,6)" and an empty table gives an empty
// string.
std::string show(const Entries& entries) {
    std::ostringstream s;
    for (const auto& e : entries) s << '(' << e.Time << ',' << e.Kind << ',' << e.Param << ')';
    return s.str();
}

// Rows are filled by position, and the defaults describe a clean file without cues. A row that
// expects an error therefore has to spell out music and end first, as std::nullopt if there are
// none.
struct ReadCase {
    const char* name;
    std::string bytes;
    Entries entries;
    // Time of the last entry of Kind 99, and for end of Kind 100. Absent is not the same as 0: a
    // cue at time 0 is written 0u.
    std::optional<std::uint32_t> music = std::nullopt;
    std::optional<std::uint32_t> end = std::nullopt;
    int error_line = 0;                     // 0: read cleanly
    // Compared only when error_line is not 0, as is error_text.
    const char* error_field = "";
    const char* error_text = "";
};

// The leading zeros keep the first 32 bytes a small number. The split then shows as Time 15 and
// Kind 7 instead of as a range error.
const std::string k33ByteRun = std::string(30, '0') + "15" + "7";  // 32 bytes of Time, then "7"

// Reading goes number by number, and what is left of a line is dropped once an entry has its
// three. In ShortLineContinuesOnNext, "1 2" takes the 3 from the next line, "4 5" is dropped, and
// 6 7 8 starts a new entry. ControlBytesSeparate passes its length, 8, because the text holds a
// NUL, and its literal is split so that the escape \x1f does not swallow the 3. The names become
// test names, so they must be unique and made of letters and digits.
const ReadCase kReadCases[] = {
    {"EmptyFile", "", {}},
    {"OneLine", "15000 2 1\n", {{15000, 2, 1}}},
    {"BlankLinesSkipped", "1 2 3\n\n   \n\t\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}},
    {"ShortLineContinuesOnNext", "1 2\n3 4 5\n6 7 8\n", {{1, 2, 3}, {6, 7, 8}}},
    {"ExtraTextIgnored", "1 2 3 junk, 99\n4 5 6 7\n", {{1, 2, 3}, {4, 5, 6}}},
    {"LastLineWithoutLineEnd", "1 2 3\n4 5 6", {{1, 2, 3}, {4, 5, 6}}},
    {"TrailingBlankLineAddsZeroEntry", "1 2 3\n\n", {{1, 2, 3}, {0, 0, 0}}},
    {"TrailingSpacesAddZeroEntry", "1 2 3\n  ", {{1, 2, 3}, {0, 0, 0}}},
    {"CrLfLines", "1 2 3\r\n4 5 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
    {"LoneCrIsNoLineEnd", "1 2 3\r4 5 6\n7 8 9\n", {{1, 2, 3}, {7, 8, 9}}},
    {"ControlBytesSeparate", std::string("1\0 2\x01\x1f" "3\n", 8), {{1, 2, 3}}},
    {"CtrlZEndsFile", "1 2 3\n\x1A" "4 5 6\n", {{1, 2, 3}}},
    {"CtrlZInsideNumber", "1 2 34\x1A" "5\n", {{1, 2, 34}}},
    {"HexForms", "$10 0x1F -0X0a\n$ff +$7FFFFFFF -$80000000\n", {{16, 31, -10}, {255, 2147483647, -2147483647 - 1}}},
    {"SignedTimeKeepsLow32Bits", "-1 0 0\n4294967296 0 0\n4294967297 0 0\n", {{4294967295u, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
    {"Int64LimitsOfTime", "9223372036854775807 0 0\n-9223372036854775808 0 0\n", {{4294967295u, 0, 0}, {0, 0, 0}}},
    {"RunSplitAfter32Bytes", k33ByteRun + " 9\n", {{15, 7, 9}}},
    {"Int32LimitsOfKindAndParam", "0 -2147483648 2147483647\n", {{0, -2147483647 - 1, 2147483647}}},
    {"KindOutOfRange", "1 2147483648 3\n4 5 6\n", {{1, 0, 3}}, std::nullopt, std::nullopt, 1, "Kind", "2147483648"},
    {"ParamBelowRange", "1 2 -2147483649\n", {{1, 2, 0}}, std::nullopt, std::nullopt, 1, "Param", "-2147483649"},
    {"TimeBeyondInt64", "9223372036854775808 1 1\n", {{0, 1, 1}}, std::nullopt, std::nullopt, 1, "Time",
     "9223372036854775808"},
    {"HundredDigitNumber", std::string(100, '7') + " 1 1\n", {{0, 0, 0}}, std::nullopt, std::nullopt, 1, "Time",
     "77777777777777777777777777777777"},
    // Hexadecimal is no way around the signed range of Kind and Param; Time keeps its low 32 bits.
    {"HexKindAboveInt32", "1 $80000000 3\n", {{1, 0, 3}}, std::nullopt, std::nullopt, 1, "Kind", "$80000000"},
    {"HexKindAllOnes", "1 $FFFFFFFF 3\n", {{1, 0, 3}}, std::nullopt, std::nullopt, 1, "Kind", "$FFFFFFFF"},
    {"HexParamAboveInt32", "1 2 $80000000\n", {{1, 2, 0}}, std::nullopt, std::nullopt, 1, "Param", "$80000000"},
    {"HexParamAllOnes", "1 2 $FFFFFFFF\n", {{1, 2, 0}}, std::nullopt, std::nullopt, 1, "Param", "$FFFFFFFF"},
    {"HexTimePast32Bits", "$100000000 2 3\n$FFFFFFFF 4 5\n$80000000 6 7\n",
     {{0, 2, 3}, {4294967295u, 4, 5}, {2147483648u, 6, 7}}},
    {"TrailingLetterInvalid", "1 3x 2\n", {{1, 0, 2}}, std::nullopt, std::nullopt, 1, "Kind", "3x"},
    {"CommaInvalid", "1,2 3 4\n", {{0, 3, 4}}, std::nullopt, std::nullopt, 1, "Time", "1,2"},
    {"BareSignInvalid", "5 - 1\n", {{5, 0, 1}}, std::nullopt, std::nullopt, 1, "Kind", "-"},
    {"BarePrefixInvalid", "5 1 0x\n", {{5, 1, 0}}, std::nullopt, std::nullopt, 1, "Param", "0x"},
    {"HexDigitWithoutPrefixInvalid", "5 1 ff\n", {{5, 1, 0}}, std::nullopt, std::nullopt, 1, "Param", "ff"},
    {"ErrorLineCountsLineEnds", "1 2 3\n\n\n5 x 6\n", {{1, 2, 3}, {5, 0, 6}}, std::nullopt, std::nullopt, 4, "Kind",
     "x"},
    {"ErrorOnContinuationLine", "1 2\nbad 3\n", {{1, 2, 0}}, std::nullopt, std::nullopt, 2, "Param", "bad"},
    {"FailingLineKeepsEntryAndEarlierCues", "0 99 0\n500 100 0\n1000 3x 2\n2000 100 0\n4000 1 1\n",
     {{0, 99, 0}, {500, 100, 0}, {1000, 0, 2}}, 0u, 500u, 3, "Kind", "3x"},
    {"FailingCueLineNotApplied", "1 2 3\n700 100 zz\n", {{1, 2, 3}, {700, 100, 0}}, std::nullopt, std::nullopt, 2,
     "Param", "zz"},
    {"CuesLastWins", "0 99 0\n10 99 0\n20 100 0\n30 100 0\n40 3 1\n",
     {{0, 99, 0}, {10, 99, 0}, {20, 100, 0}, {30, 100, 0}, {40, 3, 1}}, 10u, 30u},
    {"CueOnMultiLineEntry", "5\n99\n0\n", {{5, 99, 0}}, 5u},
    {"EntriesKeepFileOrder", "500 1 0\n100 2 0\n", {{500, 1, 0}, {100, 2, 0}}},
};

// Entries go through plain() in the notation of show(), in brackets so that an empty table is
// still visible as [].
void PrintTo(const ReadCase& c, std::ostream* os) {
    std::string entries = "[";
    entries += show(c.entries);
    entries += ']';
    CaseFields{os}("bytes", c.bytes).plain("entries", entries)("music", c.music)("end", c.end)(
        "error_line", c.error_line)("error_field", c.error_field)("error_text", c.error_text);
}

class TimelineRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TimelineRead, FollowsTheReadingRules) {
    const ReadCase& c = GetParam();
    // The default mode stops after the first bad line, so a row has at most one error and its
    // table ends with the entry that failed. The field that could not be read is 0 there: "1000 3x
    // 2" gives (1000,0,2).
    TimelineParse p = parse_timeline(c.bytes);
    EXPECT_EQ(show(p.entries), show(c.entries));
    EXPECT_EQ(p.music_time, c.music);
    EXPECT_EQ(p.end_time, c.end);
    if (c.error_line == 0) {
        // The streamed message is evaluated only when the check fails, so errors.front() is not
        // reached for a clean parse.
        EXPECT_TRUE(p.ok()) << describe(p.errors.front());
    } else {
        // Must be an ASSERT: the lines below index errors[0], which must exist.
        ASSERT_EQ(p.errors.size(), 1u);
        EXPECT_EQ(p.errors[0].line, c.error_line);
        EXPECT_EQ(p.errors[0].field, c.error_field);
        EXPECT_EQ(p.errors[0].text, c.error_text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimelineParse, CollectAllReportsEveryBadLine) {
    TimelineParse p = parse_timeline("1 x 1\n2 2 2\n3 3 y\n4 100 0\n", TimelineErrors::CollectAll);
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[0].line, 1);
    EXPECT_EQ(p.errors[1].line, 3);
    EXPECT_EQ(p.errors[1].field, "Param");
    EXPECT_EQ(p.entries.size(), 4u);
    EXPECT_EQ(p.end_time, 4u);
}

// The check reads the show's table and cues as the show does, and the bad lines of the whole file.
TEST(TimelineParse, CheckKeepsTheShowsTableAndListsEveryBadLine) {
    // The music cue is above the first bad line and the end cue below it, so one must be kept and
    // the other must not. The bad lines are 2 and 4.
    const std::string bytes = "0 99 0\n1 x 1\n2 2 2\n3 3 y\n4 100 0\n";
    const TimelineParse shown = parse_timeline(bytes);
    const TimelineParse p = parse_timeline(bytes, TimelineErrors::Check);
    EXPECT_EQ(show(p.entries), show(shown.entries));
    EXPECT_EQ(p.music_time, shown.music_time);
    EXPECT_EQ(p.end_time, std::nullopt);  // the end cue lies after the first bad line
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[1].line, 4);
    EXPECT_EQ(p.unlisted_errors, 0u);
}

// However many bad lines there are, a bounded number are kept and the rest counted, in every mode.
TEST(TimelineParse, BadLinesBeyondTheListAreCounted) {
    std::string bytes;
    // The count must be larger than kListedTimelineErrors, or no error would be left over to
    // count.
    for (int i = 0; i < 1000; ++i) bytes += "x 0 0\n";
    for (TimelineErrors mode : {TimelineErrors::CollectAll, TimelineErrors::Check}) {
        const TimelineParse p = parse_timeline(bytes, mode);
        ASSERT_EQ(p.errors.size(), kListedTimelineErrors);
        // Lines are numbered from 1 and each of them is bad, so this equality shows that the first
        // errors are the ones kept, without gaps.
        EXPECT_EQ(p.errors.back().line, static_cast<int>(kListedTimelineErrors));
        EXPECT_EQ(p.unlisted_errors, 1000 - kListedTimelineErrors);
    }
    // The table still ends at the first bad line, although the search for errors runs through all
    // 1000.
    EXPECT_EQ(parse_timeline(bytes, TimelineErrors::Check).entries.size(), 1u);
}

struct WarningCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> warnings;      // parts of each warning, in order; none for a clean file
};

const WarningCase kWarningCases[] = {
    {"CleanFile", "0 99 0\r\n0 1 0\n\n500 100 0\n\n", {}},
    {"LoneCr", "0 1 0\r100 2 0\r500 100 0\n", {"2 lines (the first is line 1) end in a CR alone", "no end cue"}},
    {"ShortLine", "0 1\n0 100 0\n", {"line 1 has fewer than three numbers", "no end cue"}},  // the cue line is eaten
    {"ShortLastLine", "0 1 0\n500 100", {"line 2 has fewer than three numbers"}},
    {"ByteOrderMark", "\xEF\xBB\xBF" "0 1 0\n500 100 0\n", {"UTF-8 byte-order mark", "no end cue"}},
    {"OutOfOrder", "0 1 0\n900 2 0\n800 3 0\n700 4 0\n0 99 0\n1000 100 0\n",
     {"2 lines (the first is line 3) have a time earlier than a line above"}},
    {"NoEndCue", "0 1 0\n", {"no end cue"}},
};

void PrintTo(const WarningCase& c, std::ostream* os) { CaseFields{os}("bytes", c.bytes)("warnings", c.warnings); }

class TimelineWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(TimelineWarnings, NameWhatIsLegalButAMistake) {
    const WarningCase& c = GetParam();
    const TimelineParse p = parse_timeline(c.bytes, TimelineErrors::Check);
    // Must stop the test on a mismatch, because the loop indexes p.warnings by the number of
    // expected ones.
    ASSERT_EQ(p.warnings.size(), c.warnings.size()) << ::testing::PrintToString(p.warnings);
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
        EXPECT_NE(p.warnings[i].find(c.warnings[i]), std::string::npos) << p.warnings[i];
    // Warnings never change what the show reads.
    EXPECT_EQ(show(p.entries), show(parse_timeline(c.bytes).entries));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineWarnings, ::testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry in force by the show's rule, walked entry by entry in file order.
std::size_t passed_by_walking(const Entries& entries, std::uint32_t show_time) {
    // Counts entries from the start and stops at the first one that is still to come, even if
    // later ones have an earlier time. Times 0, 500, 200 at show time 300 give 1, not 2.
    std::size_t i = 0;
    while (i < entries.size() && entries[i].Time <= show_time) ++i;
    return i;
}

TEST(TimelineIndex, FindsWhatTheWalkInFileOrderFinds) {
    // A fixed seed gives the same tables on each run, so a failure can be repeated.
    std::mt19937 random(27);
    for (int round = 0; round < 200; ++round) {
        // Between 0 and 39 entries, so an empty table is a possible input as well.
        Entries entries(random() % 40);
        for (auto& e : entries) e.Time = random() % 1000;  // out of order, and repeated times
        // Even rounds are sorted and odd ones stay in random order, where an early large time
        // hides the entries behind it.
        if (round % 2 == 0)
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });
        TimelineIndex index;
        index.rebuild(entries, entries.size());
        for (std::uint32_t t : {0u, 1u, 499u, 500u, 999u, 1000u, 4294967295u, static_cast<std::uint32_t>(random() % 1000)})
            ASSERT_EQ(index.passed(t), passed_by_walking(entries, t)) << show(entries) << " at " << t;
    }
    TimelineIndex index;
    // The second argument limits the index to a leading part of the table. The entry at 1000 is
    // left out, so even time 5000 below gives 3.
    index.rebuild({{0, 1, 0}, {500, 2, 0}, {200, 3, 0}, {1000, 4, 0}}, 3);  // only the first three count
    // 500 blocks the way at 300, so the entry at 200 does not count yet. At 600 both are passed at
    // once and the answer jumps from 1 to 3.
    EXPECT_EQ(index.passed(300), 1u);
    EXPECT_EQ(index.passed(600), 3u);
    EXPECT_EQ(index.passed(5000), 3u);
}

TEST(TimelineParse, DescribeNamesLineFieldAndText) {
    TimelineParse p = parse_timeline("1 2 3\n4 5z 6\n");
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(describe(p.errors[0]), "line 2: Kind \"5z\" is not a number");
}

// Absurd inputs must finish in one linear pass; these would hang or exhaust memory otherwise.
TEST(TimelineParse, TenMegabytesOfLinesReadFully) {
    std::string line = "123 4 5\n";
    std::string bytes;
    // A line has 8 bytes, so 10 MiB make 1,310,720 of them.
    for (std::size_t i = 0; i < (10u << 20) / line.size(); ++i) bytes += line;
    TimelineParse p = parse_timeline(bytes);
    EXPECT_TRUE(p.ok());
    ASSERT_EQ(p.entries.size(), bytes.size() / line.size());
    EXPECT_EQ(p.entries.back().Param, 5);
}

TEST(TimelineParse, EndlessDigitLineStopsAtFirstRun) {
    // The input has no separator and no line end. Even with CollectAll it must give one error and
    // one entry, since the rest of the line after the first 32-byte run is dropped.
    TimelineParse p = parse_timeline(std::string(10u << 20, '9'), TimelineErrors::CollectAll);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].text.size(), 32u);
    EXPECT_EQ(p.entries.size(), 1u);
}

TEST(TimelineParse, NulBytesOnlyGiveOneZeroEntry) {
    // NUL separates like a space, so no number is found, and the end of the text adds the same
    // zero entry as trailing spaces do.
    TimelineParse p = parse_timeline(std::string(10u << 20, '\0'));
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(show(p.entries), "(0,0,0)");
}

// Gives each test an empty data directory. run_timeline_check takes no path, so set_data_directory
// is how it is led to the test's file.
class TimelineFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("timeline_file_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left files behind under the same process id.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_data_directory(dir_.string());
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is replaced before the directory it names is
        // deleted.
        set_data_directory("");
        std::filesystem::remove_all(dir_);
    }
    // Binary mode keeps line ends and control bytes as given. The temporary stream closes at the
    // end of its statement, so the file is complete when the path is returned.
    std::string write(const std::string& bytes) {
        auto path = dir_ / kTimelineFileName;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(TimelineFile, MissingFileIsAnErrorWithEmptyTable) {
    TimelineParse p = read_timeline_file((dir_ / kTimelineFileName).string());
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].line, 0);
    EXPECT_TRUE(p.entries.empty());
}

TEST_F(TimelineFile, DirectoryInPlaceOfFileIsAnError) {
    std::filesystem::create_directory(dir_ / kTimelineFileName);
    TimelineParse p = read_timeline_file((dir_ / kTimelineFileName).string());
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].reason.find("not a regular file"), std::string::npos);
    EXPECT_TRUE(p.entries.empty());
}

TEST_F(TimelineFile, OversizedFileIsRefused) {
    std::string path = write("1 2 3\n");
    // Growing the file fills it with zero bytes. The text at its start is valid, so the empty
    // table below shows that nothing of it was used.
    std::filesystem::resize_file(path, kTimelineMaxBytes + 1);
    TimelineParse p = read_timeline_file(path);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_TRUE(p.entries.empty());
}

TEST_F(TimelineFile, HugeTailAfterCtrlZIsNeverRead) {
    std::string path = write("1 2 3\n\x1A");
    // Twice the limit that refuses the file in the test above. The Ctrl-Z byte ends the reading
    // before the size can matter.
    std::filesystem::resize_file(path, kTimelineMaxBytes * 2);
    TimelineParse p = read_timeline_file(path);
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(show(p.entries), "(1,2,3)");
}

TEST_F(TimelineFile, CheckPrintsTableAndCues) {
    write("0 99 0\n15000 2 1\n-1 -5 $10\n20000 100 0\n");
    std::ostringstream out, err;
    EXPECT_EQ(run_timeline_check(out, err), 0);
    // The table is printed as it was understood, in decimal: Time -1 becomes 4294967295 and $10
    // becomes 16.
    EXPECT_EQ(out.str(), "0 99 0\n15000 2 1\n4294967295 -5 16\n20000 100 0\nmusic 0\nend 20000\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(TimelineFile, CheckPrintsPartialTableAndNamesTheLine) {
    write("0 99 5\n1000 2 x1\n2000 3 0\n");
    std::ostringstream out, err;
    EXPECT_EQ(run_timeline_check(out, err), 1);
    EXPECT_EQ(out.str(), "0 99 5\n1000 2 0\nmusic 0\nend 2147483647\n");
    EXPECT_EQ(err.str(), std::string(kTimelineErrorText) + "\nEfekty.dat line 2: Param \"x1\" is not a number\n" +
                             "Efekty.dat: warning: the show reads no end cue (kind 100): it runs until Esc, and a capture "
                             "needs --until\n");
}

TEST_F(TimelineFile, CheckOfMissingFileFails) {
    std::ostringstream out, err;
    EXPECT_EQ(run_timeline_check(out, err), 1);
    // With no table at all, these are the values printed for missing cues. A printed "music 0" can
    // thus also mean that there was no music cue.
    EXPECT_EQ(out.str(), "music 0\nend 2147483647\n");
    EXPECT_NE(err.str().find(kTimelineErrorText), std::string::npos);
}

}  // namespace
