/*
 * Exercises the game's string table through files that the helpers write in ANSI, UTF-8 and both
 * UTF-16 byte orders, and compares what reads back as UTF-8 text. fileOf builds the file bytes,
 * and read writes them to a temporary file and captures what readStringTable logs. value and
 * entries decode stored values with the table's own encoding and re-encode them as UTF-8, so every
 * form is checked against the same expected strings. Each test gets a fresh StringGame whose
 * abortOnFile records paths, and SetUp initializes ZResource before any read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "TempDir.h"
#include "ZGame.h"
#include "ZResource.h"
#include "ZTextFace.h"
#include "ZTrueText.h"

// String tables read from files the tests write in each encoding, looked up, changed, written
// and read back.
namespace {

// Minimal game for table tests: the name and window overrides are stubs, and abortOnFile only
// records the path, so a failed read can be checked without the process ending.
class StringGame : public ZGame {
public:
    std::vector<std::string> aborted;
    const char* getGameName() override { return "Strings"; }
    const char* getSafeGameName() override { return "Strings"; }
    const char* getSafeDeveloperName() override { return "Dev"; }
    const char* getGameVersion() override { return "1"; }
    ZWindow* createGameWindow() override { return nullptr; }
    void run() override {}
    void destroyGameWindow(ZWindow*) override {}
    void abortOnFile(const char* path) override { aborted.push_back(path); }
};

// The four file forms the helpers can write; this numbering belongs to the helpers and is not the
// encoding number the table reports.
enum Form { kAnsi, kUtf8, kUtf16LE, kUtf16BE };

// The bytes of a text (code points) as a file of the form, with its byte-order mark.
std::string fileOf(const std::u32string& text, Form form) {
    std::string out;
    if (form == kAnsi) {
        // Each code point is cut to one byte, so ANSI text must stay below 256; no byte-order mark
        // is written, which is what the reader takes as single-byte text.
        for (char32_t c : text) out += static_cast<char>(c);
        return out;
    }
    if (form == kUtf8) {
        // UTF-8 byte-order mark, the three bytes that utf8() later strips again.
        out = "\xEF\xBB\xBF";
        for (char32_t c : text) {
            char units[4];
            long pos = 0;
            // encodeChar with encoding 1 writes the code point's UTF-8 units at pos and advances
            // pos, so pos ends as the byte count to append.
            ZTextFace::encodeChar(1, units, pos, c);
            out.append(units, static_cast<size_t>(pos));
        }
        return out;
    }
    bool big = form == kUtf16BE;
    // Writes one 16-bit unit in the chosen byte order; for the mark 0xFEFF, little-endian gives FF
    // FE and big-endian FE FF.
    auto unit = [&](unsigned u) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    unit(0xFEFF);
    for (char32_t c : text) {
        // Code points above the basic plane become a surrogate pair: for U+1F600, c - 0x10000 is
        // 0xF600, giving 0xD83D, then 0xDC00 | 0x200 gives 0xDE00.
        if (c >= 0x10000) {
            unit(0xD800 | ((c - 0x10000) >> 10));
            unit(0xDC00 | (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// A value of the table as code points.
std::u32string codesOf(const char* value, long encoding) {
    std::u32string codes;
    long pos = 0;
    // Decodes one character at a time with the given encoding until the 0 terminator; a null value
    // gives an empty string, so a missing key compares as empty text.
    for (unsigned long c; value && (c = ZTextFace::decodeChar(encoding, value, pos, true)) != 0;)
        codes += static_cast<char32_t>(c);
    return codes;
}

std::string utf8(const std::u32string& text) {
    // Drops the three-byte mark that fileOf puts in front of UTF-8 text.
    return fileOf(text, kUtf8).substr(3);
}

class ZGameStringTableTest : public ::testing::Test {
protected:
    void SetUp() override { ZResource::initialize(); }

    // Reads the text written in the form; returns the log lines of the read.
    std::vector<std::string> read(const std::u32string& text, Form form) {
        std::string path = dir.file("strings.txt");
        writeFile(path, fileOf(text, form));
        bool ok = false;
        // loggedMessages runs the read and returns what it logged, so tests can look for the
        // summary line; a failed read is flagged by EXPECT_TRUE, but the lines are still returned.
        auto lines = loggedMessages([&] { ok = game.readStringTable(path.c_str()); });
        EXPECT_TRUE(ok);
        return lines;
    }

    std::string value(const char* key) {
        // getString gives the raw stored bytes; these are decoded with the table's current
        // encoding and re-encoded as UTF-8, so one expected text serves every form.
        return utf8(codesOf(game.getString(key), game.getStringEncoding()));
    }

    std::vector<std::pair<std::string, std::string>> entries() {
        std::vector<std::pair<std::string, std::string>> all;
        // Walks the table by index, so order and duplicate keys both show in the result.
        for (long i = 0; i < game.getStringCount(); i++)
            all.emplace_back(game.getStringId(i),
                             utf8(codesOf(game.getStringByIndex(i), game.getStringEncoding())));
        return all;
    }

    TempDir dir;
    StringGame game;
};

// Every form, for tests that repeat their checks over all of them.
const Form kForms[] = {kAnsi, kUtf8, kUtf16LE, kUtf16BE};

TEST_F(ZGameStringTableTest, LinesBecomeEntriesByTheTableRules) {
    struct Case {
        const char* name;
        std::u32string text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"blanks kept at the end", U"k\tvalue  \r\n", {{"k", "value  "}}},
        {"blanks skipped before key and value", U"  k   \t v w\n", {{"k", "v w"}}},
        {"doubled quotes", U"k \"say \"\"hi\"\" now\"\n", {{"k", "say \"hi\" now"}}},
        {"quoted over lines, CR LF", U"k \"a\r\nb\"\r\nz 1\r\n", {{"k", "a\nb"}, {"z", "1"}}},
        {"quoted over lines, LF", U"k \"a\nb\"\nz 1\n", {{"k", "a\nb"}, {"z", "1"}}},
        {"comments, empty and blank lines", U"# c\n\n   \n\t# d\r\nk v\n", {{"k", "v"}}},
        {"key alone takes the next line (LF)",
         U"k\nnext line\nz 1",
         {{"k", "next line"}, {"z", "1"}}},
        {"key alone after CR LF has an empty value", U"k\r\nnext\r\n", {{"k", ""}, {"next", ""}}},
        {"text after a closing quote", U"a \"x\" b y\n", {{"a", "x"}, {"b", "y"}}},
        {"quoted value to the end of the file", U"k \"open", {{"k", "open"}}},
        {"key at the end of the file", U"k v\nlast", {{"k", "v"}, {"last", ""}}},
    };
    // Each case is read into the same game, and entries must equal that case alone, so each read
    // replaces the table left by the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.text, kUtf8);
        EXPECT_EQ(entries(), c.expected);
    }
    // An empty ANSI file has no bytes at all and reads as a table with no entries.
    read(U"", kAnsi);
    EXPECT_EQ(game.getStringCount(), 0);
    // An empty table written reads back empty.
    std::string written = dir.file("empty.txt");
    game.writeStringTable(written.c_str());
    // The written file of an empty table is the UTF-8 mark alone, and it reads back as empty.
    EXPECT_EQ(readFile(written), "\xEF\xBB\xBF");
    EXPECT_TRUE(game.readStringTable(written.c_str()));
    EXPECT_EQ(game.getStringCount(), 0);
}

TEST_F(ZGameStringTableTest, EachEncodingReadsTheSameTableAndReportsItself) {
    const std::u32string text = U"hello Hello there\r\nquote \"caf\u00e9\"\r\n";
    const std::u32string wide = U"cjk \u4e2d\u6587 \U0001F600\r\n";
    struct Case {
        Form form;
        long encoding;
        const char* reported;
    };
    const Case cases[] = {
        {kAnsi, 0, "ansi"}, {kUtf8, 1, "utf8"}, {kUtf16LE, 3, "utf16"}, {kUtf16BE, 3, "utf16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        // ANSI files hold one byte per code point, so the CJK and emoji line is added only for the
        // Unicode forms, giving 2 entries instead of 3.
        std::u32string all = c.form == kAnsi ? text : text + wide;
        auto lines = read(all, c.form);
        EXPECT_EQ(game.getStringEncoding(), c.encoding);
        // The read logs one summary line with the entry count and the encoding name, for example
        // "3 entries, utf16 encoding".
        std::string line = std::string("Game: strings table read, ") +
                           (c.form == kAnsi ? "2" : "3") + " entries, " + c.reported + " encoding";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
        EXPECT_EQ(value("hello"), "Hello there");
        EXPECT_EQ(value("quote"), utf8(U"caf\u00e9"));
        if (c.form != kAnsi) {
            EXPECT_EQ(value("cjk"), utf8(U"\u4e2d\u6587 \U0001F600"));
        }
    }
    // Without a mark the bytes are single-byte text, whatever they look like.
    read(U"k \u00c3\u00a9\n", kAnsi);
    EXPECT_EQ(game.getStringEncoding(), 0);
    // The two bytes stay two separate characters rather than being decoded as one UTF-8 é.
    EXPECT_EQ(codesOf(game.getString("k"), 0), U"\u00c3\u00a9");
}

TEST_F(ZGameStringTableTest, LookupsFindTheFirstEntryAndAnswerNullOutside) {
    // Both entries with the key dup are kept: lookup by key sees the first, and index 1 still
    // reaches the second.
    read(U"dup one\ndup two\nother x\n", kUtf8);
    EXPECT_EQ(value("dup"), "one");
    EXPECT_EQ(game.getString("DUP"), nullptr);  // case matters
    EXPECT_EQ(game.getString(nullptr), nullptr);
    EXPECT_STREQ(game.getStringByIndex(1), "two");
    // Index 3 is one past the three entries, and -1 below is also outside, so both give null.
    EXPECT_EQ(game.getStringByIndex(3), nullptr);
    EXPECT_EQ(game.getStringId(-1), nullptr);
}

TEST_F(ZGameStringTableTest, ChangedTablesWriteAndReadBackInEveryEncoding) {
    for (Form form : kForms) {
        SCOPED_TRACE(form);
        // Each form is read into the same game, replacing the table from the loop before; the
        // quoted value spanning two lines and the one with leading blanks must survive the write
        // below.
        read(U"greet hi\nmulti \"a\r\nb\"\ngone x\nkeep \"  padded\"\n", form);
        long encoding = game.getStringEncoding();
        // UTF-16 tables take 32-bit values and keep them as 16-bit units.
        auto set = [&](const char* key, const std::u32string& text) {
            // Encoding 3 is UTF-16: setString takes 32-bit code points ending in 0 and stores them
            // as 16-bit units, as the checks after it show.
            if (encoding == 3) {
                std::vector<uint32_t> wide(text.begin(), text.end());
                wide.push_back(0);
                game.setString(key, reinterpret_cast<const char*>(wide.data()));
            } else {
                // UTF-8 tables take UTF-8 bytes, and ANSI tables take one byte per code point.
                std::string bytes = encoding == 1 ? utf8(text) : fileOf(text, kAnsi);
                game.setString(key, bytes.c_str());
            }
        };
        set("greet", U"hello \"you\"");
        set("added", U"new\nline");
        set("added", U"second \u00e9");
        // Removing drops the entry and closes the gap; removing a key that is not in the table
        // changes nothing.
        game.removeString("gone");
        game.removeString("never there");
        // greet keeps its first place with its new value, gone is removed, and added appears once,
        // at the end, holding the last value set.
        auto expected =
            std::vector<std::pair<std::string, std::string>>{{"greet", "hello \"you\""},
                                                             {"multi", "a\nb"},
                                                             {"keep", "  padded"},
                                                             {"added", utf8(U"second \u00e9")}};
        EXPECT_EQ(entries(), expected);
        if (encoding == 3) {
            // Stored as 16-bit units, as read values are.
            const uint16_t* units = reinterpret_cast<const uint16_t*>(game.getString("added"));
            EXPECT_EQ(units[0], 's');
            EXPECT_EQ(units[7], 0xE9);
            EXPECT_EQ(units[8], 0);
        }

        std::string written = dir.file("written.txt");
        // Whatever encoding was read, the file is written as UTF-8 with its mark; key and value
        // are separated by a tab, and a value with a line break is quoted, with CR LF inside and
        // after it.
        game.writeStringTable(written.c_str());
        std::string bytes = readFile(written);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(bytes.find("multi\t\"a\r\nb\"\r\n"), std::string::npos);
        EXPECT_TRUE(game.readStringTable(written.c_str()));
        // Reading the written file back reports UTF-8 and gives the same entries, so the round
        // trip keeps order and text.
        EXPECT_EQ(game.getStringEncoding(), 1);
        EXPECT_EQ(entries(), expected);
    }
}

TEST_F(ZGameStringTableTest, AnUnreadableFileGoesToAbortOnFile) {
    read(U"k v\n", kUtf8);
    std::string missing = dir.file("missing.txt");
    // A path that does not exist makes readStringTable return false and hand that path to
    // abortOnFile exactly once.
    EXPECT_FALSE(game.readStringTable(missing.c_str()));
    EXPECT_EQ(game.aborted, std::vector<std::string>{missing});
    // The table read before stays.
    EXPECT_EQ(value("k"), "v");
}

TEST_F(ZGameStringTableTest, ReadingPreparesTheOutlineGlyphSet) {
    // Both values share é (U+00E9) and U+4E2D, so each is expected exactly once in the glyph set.
    read(U"a caf\u00e9 \u4e2d\nb \u4e2d\u00e9\n", kUtf8);
    // Reading a UTF-8 table also sets the outline text encoding to 1.
    EXPECT_EQ(ZTrueText::g_nZTrueTextEncoding, 1);
    std::vector<uint64_t> set(ZTrueText::g_nCharMap,
                              ZTrueText::g_nCharMap + ZTrueText::g_nCharsInMap);
    // U+FFFD, 32 to 127 and the two new codes, once each, in order.
    ASSERT_EQ(set.size(), 1u + 96u + 2u);
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
    // Sorted order puts the codes 32 to 127 at indices 0 to 95, then é at 96, U+4E2D at 97 and
    // U+FFFD last at 98.
    EXPECT_EQ(set[0], 32u);
    EXPECT_EQ(set[96], 0xE9u);
    EXPECT_EQ(set[97], 0x4E2Du);
    EXPECT_EQ(set[98], 0xFFFDu);
}

}  // namespace
