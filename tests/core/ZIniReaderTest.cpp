/*
 * Tests ZIniReader in both of its forms: the text ini form and the hashed binary form, which is
 * stored plain, zlib-compressed, or compressed and AES-encrypted. Helper functions rebuild the
 * exact bytes a hashed file must hold: little-endian header fields, and entry blocks built from
 * hashIniSectionKey. zlib and OpenSSL undo compression and encryption so written files can be
 * checked byte for byte. Each test writes into a TempDir, reads the data back from a file and from
 * memory, and checks lookups, damage reasons and entry counts. Seeding the shared ZRandom
 * generator fixes the salt the writer draws. Child-process tests cover file-size limits,
 * allocation hooks and log lines.
 */
#include "ZIniReader.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AllocationHooks.h"
#include "DecimalCommaLocale.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZRandom.h"

namespace {

using Bytes = std::string;

// Reads four bytes at offset as a little-endian value. The loop starts at the highest byte and
// shifts earlier bytes up by 8 each step, so bytes 01 02 03 04 give 0x04030201. offset + 4 must
// not exceed the size of bytes.
uint32_t le32(const Bytes& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast to unsigned char stops bytes of 0x80 and above from sign-extending into the upper
    // bits of value.
    for (int i = 3; i >= 0; i--) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Writes value into four existing bytes, lowest byte first; bytes must already hold offset + 4
// characters. The patched lambdas use it to overwrite single header fields.
void putLe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// A new four-byte string holding value in little-endian order, used to build headers and entry
// hashes.
Bytes le32Bytes(uint32_t value) {
    Bytes bytes(4, '\0');
    putLe32(bytes, 0, value);
    return bytes;
}

// The first draws of the shared generator after seeding it; the generator is left seeded again
// so that the code under test draws exactly these.
std::vector<uint32_t> drawsAfterSeed(unsigned long seed, size_t count) {
    ZRandom::seed(seed);
    std::vector<uint32_t> draws;
    // Each draw is cut to 32 bits, the width in which the writer's salt is compared in the header.
    for (size_t i = 0; i < count; i++) draws.push_back(static_cast<uint32_t>(ZRandom::getRandom()));
    ZRandom::seed(seed);
    return draws;
}

// One setting to write or expect. The value is a std::string so it can hold high bytes, an empty
// value, or the 255-byte maximum.
struct Setting {
    const char* section;
    const char* key;
    std::string value;
};

// The entry block a hashed file must hold for these settings, in order.
Bytes entryBlock(uint32_t salt, const std::vector<Setting>& settings) {
    // Each entry is the 4-byte hash of salt, section and key, then one length byte, then the value
    // bytes. {"s", "k", "v"} therefore takes 4 + 1 + 1 = 6 bytes. A value must stay within 255
    // bytes, because the length is stored in a single char.
    Bytes block;
    for (const Setting& s : settings) {
        block += le32Bytes(ZIniReader::hashIniSectionKey(salt, s.section, s.key));
        block += static_cast<char>(s.value.size());
        block += s.value;
    }
    return block;
}

// Decodes a whole zlib stream into a buffer sized by the expected length. Any zlib error returns a
// marker string, so the caller's comparison fails with a readable message. A shorter result is
// trimmed to the length zlib reports.
Bytes inflateAll(const Bytes& stream, size_t plainLength) {
    Bytes plain(plainLength, '\0');
    uLongf size = plainLength;
    int result = uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size,
                            reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    if (result != Z_OK) return "inflate failed";
    plain.resize(size);
    return plain;
}

Bytes aesEcbDecrypt(const Bytes& data, const Bytes& key) {
    // The cipher is chosen by key length: 16 bytes gives AES-128, 24 gives AES-192, and any other
    // length gives AES-256. Callers pass only 16-, 24- or 32-byte keys. ECB needs no IV, so
    // nullptr is passed for it.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_256_ecb();
    Bytes plain(data.size(), '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_DecryptInit_ex(context, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    // Padding is off because the writer pads with zeros itself. With padding off,
    // EVP_DecryptUpdate returns every whole block and no final call is needed. data must then be a
    // multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(&plain[0]), &length,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(context);
    return plain;
}

// Reads a value through getString into a 300-byte buffer, larger than the 255-byte cap, so even
// the longest value comes back whole. Missing values become the sentinel "<absent>", which the
// case tables use to mean not found.
std::string lookup(const ZIniReader& ini, const char* section, const char* key) {
    char buffer[300];
    if (!ini.getString(section, key, buffer, sizeof(buffer))) return "<absent>";
    return buffer;
}

// The fixture gives each test its own temporary folder, so files from one test never reach
// another.
class ZIniReaderTest : public ::testing::Test {
protected:
    // A reader of the text, read from a real file.
    void readText(ZIniReader& ini, const Bytes& text) {
        std::string path = dir.file("text.ini");
        writeFile(path, text);
        // The three-argument file overload takes a key pointer and its length; nullptr and 0 mean
        // no AES key.
        ASSERT_TRUE(ini.setIni(path.c_str(), nullptr, 0));
    }

    TempDir dir;
};

// ---- Text form ----

TEST_F(ZIniReaderTest, TextGrammarTakesLinesExactlyAsWritten) {
    struct Case {
        const char* name;
        Bytes text;
        std::string section;
        std::string key;
        // The same sentinel that lookup returns, so a case can expect absence directly.
        std::string expected;  // "<absent>" when not found
    };
    // All three strings are longer than the 255-byte cap, to show that section names, keys and
    // values are each cut to 255.
    const std::string x300(300, 'x'), k300(300, 'k'), s300(300, 's');
    const Case cases[] = {
        {"blanks around '=' belong to key and value", "[main]\na = b\n", "main", "a ", " b"},
        {"the trimmed key is another key", "[main]\na = b\n", "main", "a", "<absent>"},
        {"line without '=' has the empty value", "[s]\nflag\n", "s", "flag", ""},
        {"text after ']' is a further line", "[s] word\n", "s", " word", ""},
        {"no comment syntax", "[s]\n;note=1\n", "s", ";note", "1"},
        {"quotes stay", "[s]\nk=\"v\"\n", "s", "k", "\"v\""},
        {"value keeps later '='", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"empty key", "[s]\n=v\n", "s", "", "v"},
        {"before the first section", "k=top\n[s]\n", "", "k", "top"},
        {"last value wins", "[s]\nk=1\nk=2\n", "s", "k", "2"},
        {"reopened section", "[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", "a", "k", "3"},
        {"CR, LF and blank lines", "\r\n\r\n[s]\r\n\r\nk=v\r\n", "s", "k", "v"},
        {"no final newline", "[s]\nk=v", "s", "k", "v"},
        {"unclosed section name", "[open\nk=v\n", "open", "k", "v"},
        {"two section names on a line", "[a][b]\nk=v\n", "b", "k", "v"},
        {"section case matters", "[Sec]\nKey=v\n", "sec", "Key", "<absent>"},
        {"key case matters", "[Sec]\nKey=v\n", "Sec", "key", "<absent>"},
        {"NUL ends the text", Bytes("[s]\nk=v\0j=w\n", 12), "s", "j", "<absent>"},
        {"value cut at 255", "[s]\nk=" + x300 + "\n", "s", "k", x300.substr(0, 255)},
        {"key cut at 255", "[s]\n" + k300 + "=v\n", "s", k300.substr(0, 255), "v"},
        {"section cut at 255", "[" + s300 + "]\nk=v\n", s300.substr(0, 255), "k", "v"},
    };
    // Each case is read from a real file and from memory, and both paths must give the same
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZIniReader fromFile;
        readText(fromFile, c.text);
        // Text input never sets isBinary, not even with embedded NULs.
        EXPECT_FALSE(fromFile.isBinary());
        EXPECT_EQ(lookup(fromFile, c.section.c_str(), c.key.c_str()), c.expected);
        // hasValue must agree with getString: it is true exactly when lookup does not return the
        // sentinel.
        EXPECT_EQ(fromFile.hasValue(c.section.c_str(), c.key.c_str()), c.expected != "<absent>");

        ZIniReader fromMemory;
        // The memory length covers every byte, including any after an embedded NUL. For the "NUL
        // ends the text" case, this shows that reading from memory also stops at the NUL.
        EXPECT_TRUE(fromMemory.setIni(c.text.data(), static_cast<long>(c.text.size()), nullptr, 0));
        EXPECT_EQ(lookup(fromMemory, c.section.c_str(), c.key.c_str()), c.expected);
    }
}

// An empty file, a missing file, a folder and a null path all make setIni from a file return
// false.
TEST_F(ZIniReaderTest, UnreadableOrEmptyFileGivesFalse) {
    writeFile(dir.file("empty.ini"), "");
    ZIniReader ini;
    EXPECT_FALSE(ini.setIni(dir.file("empty.ini").c_str(), nullptr, 0));
    EXPECT_FALSE(ini.setIni(dir.file("missing.ini").c_str(), nullptr, 0));
    EXPECT_FALSE(ini.setIni(dir.path().c_str(), nullptr, 0));
    EXPECT_FALSE(ini.setIni(static_cast<const char*>(nullptr), nullptr, 0));
    // From memory every block is accepted, even none.
    EXPECT_TRUE(ini.setIni(nullptr, -5, nullptr, 0));
    EXPECT_FALSE(ini.hasValue("", ""));
}

// getValue and getFloatValue convert from the start of the value. Leading blanks are skipped and
// trailing junk is ignored: "-7x" gives -7 and "-2.5e2z" gives -250. A value with no digits gives
// 0, not the default. The default 9 comes back only when the key or section is missing, and
// section names are case-sensitive, so "N" misses "n".
TEST_F(ZIniReaderTest, NumbersConvertFromTheStartOfTheValue) {
    ZIniReader ini;
    readText(ini, "[n]\nint=42\nneg=-7x\nword=abc\nspace=  3\nfloat=1.5\nexp=-2.5e2z\n");
    EXPECT_EQ(ini.getValue("n", "int", 9), 42);
    EXPECT_EQ(ini.getValue("n", "neg", 9), -7);
    EXPECT_EQ(ini.getValue("n", "word", 9), 0);
    EXPECT_EQ(ini.getValue("n", "space", 9), 3);
    EXPECT_EQ(ini.getValue("n", "absent", 9), 9);
    EXPECT_EQ(ini.getFloatValue("n", "float", 9.0f), 1.5f);
    EXPECT_EQ(ini.getFloatValue("n", "exp", 9.0f), -250.0f);
    EXPECT_EQ(ini.getFloatValue("n", "word", 9.0f), 0.0f);
    EXPECT_EQ(ini.getFloatValue("N", "float", 9.0f), 9.0f);
}

TEST(ZIniReaderNumberTest, AtofNoLocaleReadsWithADotUnderAnyLocale) {
    struct Case {
        const char* text;
        double expected;
    };
    // "1,5" gives 1.0 because the comma ends the number. A null pointer and an empty string both
    // give 0.
    const Case cases[] = {
        {"1.5", 1.5}, {"  2.25xyz", 2.25}, {"-3e2", -300.0}, {"1,5", 1.0},
        {"abc", 0.0}, {"", 0.0},           {nullptr, 0.0},
    };
    // The same checks run under the starting locale and again under a decimal-comma locale; the
    // results must not change.
    auto check = [&cases] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text ? c.text : "(null)");
            EXPECT_EQ(ZIniReader::atofNoLocale(c.text), c.expected);
        }
    };
    check();
    DecimalCommaLocale comma;
    // The test is skipped when no decimal-comma locale can be switched on.
    if (!comma.active()) GTEST_SKIP() << comma.reason();
    // Under that locale plain atof stops at the dot, which proves the locale is really in force
    // before atofNoLocale is checked again.
    ASSERT_EQ(atof("1.5"), 1.0);  // the locale really reads a comma
    check();
}

// The setters must write a dot as the decimal mark even under a comma locale. setFloatValue uses
// six decimals, so 1.5 is written as "1.500000". The value must also survive a round trip through
// a text file.
TEST_F(ZIniReaderTest, NumbersAreWrittenWithADotUnderAnyLocale) {
    DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.reason();
    ZIniReader ini;
    ASSERT_TRUE(ini.setFloatValue("n", "f", 1.5f));
    ASSERT_TRUE(ini.setFormattedValue("n", "g", "%g|%.2f", 2.5, 0.25));
    ASSERT_TRUE(ini.setValue("n", "l", -12345678L));
    EXPECT_EQ(lookup(ini, "n", "f"), "1.500000");
    EXPECT_EQ(lookup(ini, "n", "g"), "2.5|0.25");
    EXPECT_EQ(lookup(ini, "n", "l"), "-12345678");
    EXPECT_EQ(ini.getFloatValue("n", "f", 0.0f), 1.5f);

    std::string path = dir.file("numbers.ini");
    ASSERT_TRUE(ini.writeIni(path.c_str(), ZIniCompressionText));
    ZIniReader back;
    // The single-argument file overload reads without an AES key.
    ASSERT_TRUE(back.setIni(path.c_str()));
    EXPECT_EQ(back.getFloatValue("n", "f", 0.0f), 1.5f);
}

// Sections and keys keep the order of their first setString. Replacing a value leaves it in place,
// so k1 is still written before k2.
TEST_F(ZIniReaderTest, SetStringBuildsSectionsInOrderAndWritesTheTextForm) {
    ZIniReader ini;
    EXPECT_TRUE(ini.setString("a", "k1", "old"));
    EXPECT_TRUE(ini.setString("a", "k2", "v2"));
    EXPECT_TRUE(ini.setString("b", "k3", "v3"));
    EXPECT_TRUE(ini.setString("a", "k1", "v1"));  // replaces in place
    // A null value is stored as the empty value and written as "k=".
    EXPECT_TRUE(ini.setString("c", "k", nullptr));
    // A null section or a null key is refused.
    EXPECT_FALSE(ini.setString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.setString("a", nullptr, "v"));
    EXPECT_EQ(lookup(ini, "c", "k"), "");

    std::string path = dir.file("out.ini");
    ASSERT_TRUE(ini.writeIni(path.c_str(), ZIniCompressionText));
    // Each section is written as its header line, then its key=value lines, then a blank line. The
    // file ends with one NUL byte, which the text reader accepts as a closing NUL.
    EXPECT_EQ(readFile(path), Bytes("[a]\nk1=v1\nk2=v2\n\n[b]\nk3=v3\n\n[c]\nk=\n\n") + '\0');
    // The write goes through a temporary file beside the target, and that file is gone once the
    // write succeeds.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Sections and keys are indexed as they are read; every setter after that must reach the index,
// including when it grows, and clearing or reading again must leave nothing of the old reader.
TEST_F(ZIniReaderTest, LookupsSeeEverySettingMadeAfterReading) {
    // Enough sections and keys to make both kinds of index grow several times while reading.
    const int kCount = 40;
    // Builds names such as "s12" or "k7" from a prefix and a number.
    auto name = [](const char* head, int number) { return head + std::to_string(number); };
    auto valueOf = [](int section, int key) {
        return std::to_string(section) + "." + std::to_string(key);
    };
    Bytes text;
    // 40 sections of 40 keys each: 1600 entries, each with a value such as "12.7" that encodes its
    // own section and key.
    for (int i = 0; i < kCount; i++) {
        text += "[" + name("s", i) + "]\n";
        for (int j = 0; j < kCount; j++) text += name("k", j) + "=" + valueOf(i, j) + "\n";
    }
    ZIniReader ini;
    readText(ini, text);
    // The last section and key are found, so all 1600 entries were read.
    ASSERT_EQ(lookup(ini, "s39", "k39"), "39.39");

    // Each setter is wrapped in the same signature and paired with the text it must leave behind,
    // so one loop can drive all four.
    struct Setter {
        const char* name;
        std::function<bool(ZIniReader&, const char*, const char*)> set;
        std::string expected;
    };
    const Setter setters[] = {
        {"setString",
         [](ZIniReader& r, const char* s, const char* k) { return r.setString(s, k, "text"); },
         "text"},
        {"setValue",
         [](ZIniReader& r, const char* s, const char* k) { return r.setValue(s, k, -42); }, "-42"},
        {"setFloatValue",
         [](ZIniReader& r, const char* s, const char* k) { return r.setFloatValue(s, k, 0.5f); },
         "0.500000"},
        {"setFormattedValue",
         [](ZIniReader& r, const char* s, const char* k) {
             return r.setFormattedValue(s, k, "%s-%d", "f", 7);
         },
         "f-7"},
    };
    // round makes each setter's new key and section names different from the previous rounds, so
    // every round adds entries instead of only replacing earlier ones.
    int round = 0;
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        round++;
        // A changed key, a new key in a read section (the section just looked at, so also the
        // one remembered last, and another), keys that only differ by case or by a digit from
        // read ones, and a new section filled far past its first index size.
        std::vector<std::pair<std::string, std::string>> targets = {
            {"s39", "k5"},
            {"s39", name("new", round)},
            {"s7", name("new", round)},
            {"s7", "K1"},
            {"s7", "k400"},
            {"S7", "k1"},
        };
        // Forty keys go into a section no earlier round has made.
        for (int j = 0; j < kCount; j++) targets.push_back({name("fresh", round), name("k", j)});
        for (const auto& target : targets) {
            // Each target is checked right after its own set, and again below once all are set.
            // This shows that later inserts, which can grow an index, do not lose earlier ones.
            ASSERT_TRUE(setter.set(ini, target.first.c_str(), target.second.c_str()));
            EXPECT_EQ(lookup(ini, target.first.c_str(), target.second.c_str()), setter.expected)
                << target.first << " " << target.second;
        }
        for (const auto& target : targets) {
            EXPECT_EQ(lookup(ini, target.first.c_str(), target.second.c_str()), setter.expected)
                << target.first << " " << target.second;
        }
        // Neighbours keep their read values. s7:k1 must survive the sets of s7:K1 and S7:k1, which
        // differ from it only by case.
        EXPECT_EQ(lookup(ini, "s7", "k1"), "7.1");
        EXPECT_EQ(lookup(ini, "s39", "k4"), "39.4");
        EXPECT_EQ(lookup(ini, "s0", "k39"), "0.39");
    }
    // A final sweep over all 1600 read entries; only s39:k5, which every round overwrote, is
    // skipped.
    for (int i = 0; i < kCount; i++) {
        for (int j = 0; j < kCount; j++) {
            if (i == 39 && j == 5) continue;
            ASSERT_EQ(lookup(ini, name("s", i).c_str(), name("k", j).c_str()), valueOf(i, j))
                << i << " " << j;
        }
    }

    // Reading again and clearing forget every section, even the one remembered last.
    ASSERT_EQ(lookup(ini, "s7", "k1"), "7.1");
    const Bytes again = "[s7]\nk2=again\n";
    // Loading new text replaces everything, so only s7:k2 remains.
    ASSERT_TRUE(ini.setIni(again.data(), static_cast<long>(again.size()), nullptr, 0));
    EXPECT_EQ(lookup(ini, "s7", "k1"), "<absent>");
    EXPECT_EQ(lookup(ini, "s7", "k2"), "again");
    EXPECT_EQ(lookup(ini, "s8", "k1"), "<absent>");
    // clear empties the reader, and setString works on it afterwards.
    ini.clear();
    EXPECT_EQ(lookup(ini, "s7", "k2"), "<absent>");
    EXPECT_TRUE(ini.setString("s7", "k2", "after clear"));
    EXPECT_EQ(lookup(ini, "s7", "k2"), "after clear");
}

// getString fails and leaves the buffer untouched when the size is 0 or the buffer is null. A size
// of n copies at most n - 1 characters plus a NUL: size 1 gives "", size 3 gives "he", and size 6
// fits "hello" exactly. The text and hashed forms must behave the same.
TEST_F(ZIniReaderTest, GetStringCutsToTheBufferAndRefusesAnEmptyOne) {
    ZIniReader text;
    text.setString("s", "k", "hello");
    std::string path = dir.file("hashed.ini");
    // The text reader writes a hashed file, which is then read back as the second reader under
    // test.
    ASSERT_TRUE(text.writeIni(path.c_str(), ZIniCompressionHashed));
    ZIniReader hashed;
    ASSERT_TRUE(hashed.setIni(path.c_str()));
    ASSERT_TRUE(hashed.isBinary());

    for (const ZIniReader* ini : {&text, &hashed}) {
        SCOPED_TRACE(ini == &text ? "text" : "hashed");
        char buffer[8] = "#######";
        EXPECT_FALSE(ini->getString("s", "k", buffer, 0));
        EXPECT_STREQ(buffer, "#######");
        EXPECT_FALSE(ini->getString("s", "k", nullptr, 8));
        EXPECT_TRUE(ini->getString("s", "k", buffer, 1));
        EXPECT_STREQ(buffer, "");
        EXPECT_TRUE(ini->getString("s", "k", buffer, 3));
        EXPECT_STREQ(buffer, "he");
        EXPECT_TRUE(ini->getString("s", "k", buffer, 6));
        EXPECT_STREQ(buffer, "hello");
        EXPECT_FALSE(ini->getString("s", "K", buffer, sizeof(buffer)));
        EXPECT_FALSE(ini->getString(nullptr, "k", buffer, sizeof(buffer)));
    }
    char buffer[8] = "#######";
    // Only the text form is checked to empty the buffer when a key is missing.
    EXPECT_FALSE(text.getString("s", "absent", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");  // the text form empties the buffer first
}

// A text file is damaged when it holds bytes no text ini has: it is still read up to its first
// NUL. A leading byte-order mark is no part of the first line.
TEST_F(ZIniReaderTest, BinaryBytesDamageATextFileAndALeadingByteOrderMarkIsSkipped) {
    const Bytes bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        Bytes text;
        bool damaged;
        std::string renderer;  // settings:renderer, "<absent>" when not found
        std::string volume;    // settings:volume
        long entries;
    };
    // One NUL at the very end is the writer's own closing NUL and is not damage. Two NULs, a NUL
    // anywhere earlier, a control byte other than tab, CR or LF, and DEL all count as damage.
    // Bytes of 0x80 and above are text. Entry counts count distinct section and key pairs: in
    // "values of several sections" a:k is set twice, so there are 3 entries. A byte-order mark
    // that is not at the very start stays part of the key.
    const Case cases[] = {
        {"the writer's closing NUL", Bytes("[settings]\nrenderer=1\nvolume=0.8\n\n") + '\0', false,
         "1", "0.8", 2},
        {"byte-order mark", bom + "[settings]\nrenderer=1\nvolume=0.8\n", false, "1", "0.8", 2},
        {"byte-order mark and closing NUL", bom + "[settings]\nrenderer=1\n" + '\0', false, "1",
         "<absent>", 1},
        {"byte-order mark alone", bom, false, "<absent>", "<absent>", 0},
        {"byte-order mark inside is text", "[settings]\n" + bom + "renderer=1\n", false, "<absent>",
         "<absent>", 1},
        {"tab, CR, LF and high bytes", "[settings]\r\nrenderer=\t1\r\nvolume=\xc3\xa9\n", false,
         "\t1", "\xc3\xa9", 2},
        {"values of several sections", "[a]\nk=1\n[settings]\nrenderer=2\nk=3\n[a]\nk=4\n", false,
         "2", "<absent>", 3},
        {"NUL inside", Bytes("[settings]\nrenderer=1\0volume=0.8\n", 32), true, "1", "<absent>", 1},
        {"two closing NULs", Bytes("[settings]\nrenderer=1\n\0\0", 24), true, "1", "<absent>", 1},
        {"NUL first", Bytes("\0[settings]\nrenderer=1\n", 23), true, "<absent>", "<absent>", 0},
        {"control byte", "[settings]\nrenderer=1\x01\nvolume=0.8\n", true, "1\x01", "0.8", 2},
        {"escape after a byte-order mark", bom + "[settings]\n\x1bvolume=0.8\n", true, "<absent>",
         "<absent>", 1},
        {"DEL", "[settings]\nrenderer=1\x7f\n", true, "1\x7f", "<absent>", 1},
    };
    // Each case is read from a file and from memory; both readers must report the same damage,
    // values and count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZIniReader fromFile;
        readText(fromFile, c.text);
        ZIniReader fromMemory;
        ASSERT_TRUE(fromMemory.setIni(c.text.data(), static_cast<long>(c.text.size()), nullptr, 0));
        for (const ZIniReader* ini : {&fromFile, &fromMemory}) {
            EXPECT_FALSE(ini->isBinary());
            EXPECT_EQ(ini->isDamaged(), c.damaged);
            EXPECT_STREQ(ini->getDamage(), c.damaged ? "binary bytes in a text file" : "");
            EXPECT_EQ(lookup(*ini, "settings", "renderer"), c.renderer);
            EXPECT_EQ(lookup(*ini, "settings", "volume"), c.volume);
            EXPECT_EQ(ini->getEntryCount(), c.entries);
        }
    }
}

// ---- Hashed form ----

TEST(ZIniHashTest, HashUsesSignedBytesModulo2To32) {
    // Fixed expected hashes pin the exact function. The cases cover empty strings, single ASCII
    // bytes on either side, bytes 0xE9 and 0xFF, and the salt extremes 0 and 0xFFFFFFFF, so any
    // change in how bytes or the salt enter the hash shows up.
    struct Case {
        uint32_t salt;
        const char* section;
        const char* key;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, "", "", 0xAAAAAAAAu},
        {0, "a", "", 0xAAAAAACBu},
        {0, "", "a", 0x55555593u},
        {0, "\xe9", "", 0x55555543u},
        {0, "", "\xff", 0x55555531u},
        {0x12345678u, "settings", "renderer", 0xE318E3D0u},
        {0xFFFFFFFFu, "ab", "cd", 0xAA544F5Du},
        {7, "BA", "", 0xAAAA882Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ":" + c.key);
        EXPECT_EQ(ZIniReader::hashIniSectionKey(c.salt, c.section, c.key), c.expected);
    }
}

class ZIniHashedTest : public ZIniReaderTest {
protected:
    // Besides an ordinary value, these settings cover an empty value, high bytes and a 255-byte
    // value, the largest that fits one length byte.
    const std::vector<Setting> settings = {
        {"settings", "renderer", "1"},
        {"settings", "empty", ""},
        {"other", "high", "\xe9t\xe9"},
        {"other", "long", std::string(255, 'v')},
    };

    void fill(ZIniReader& ini) {
        for (const Setting& s : settings) ini.setString(s.section, s.key, s.value.c_str());
    }
};

// The header magic depends on both the mode and the key. The zlib mode ignores a key. The AES mode
// without a usable key (none, or a 5-byte one) falls back to the compressed magic. Only a 16-, 24-
// or 32-byte key gives the encrypted magic.
TEST_F(ZIniHashedTest, EveryModeWritesItsExactLayoutAndReadsBack) {
    const Bytes key16 = "0123456789abcdef";
    const Bytes key24 = "0123456789abcdefghijklmn";
    const Bytes key32 = "0123456789abcdefghijklmnopqrstuv";
    struct Case {
        const char* name;
        ZIniCompressionMode mode;
        Bytes key;
        uint32_t magic;
    };
    const Case cases[] = {
        {"plain", ZIniCompressionHashed, "", ZIniReader::kMagicPlain},
        {"compressed", ZIniCompressionZlib, "", ZIniReader::kMagicCompressed},
        {"compressed ignores a key", ZIniCompressionZlib, key16, ZIniReader::kMagicCompressed},
        {"encrypted without key", ZIniCompressionZlibAes, "", ZIniReader::kMagicCompressed},
        {"encrypted, 16-byte key", ZIniCompressionZlibAes, key16, ZIniReader::kMagicEncrypted},
        {"encrypted, 24-byte key", ZIniCompressionZlibAes, key24, ZIniReader::kMagicEncrypted},
        {"encrypted, 32-byte key", ZIniCompressionZlibAes, key32, ZIniReader::kMagicEncrypted},
        {"unusable key length", ZIniCompressionZlibAes, "12345", ZIniReader::kMagicCompressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("hashed.ini");
        ZIniReader ini;
        fill(ini);
        // Seeding here and reseeding inside drawsAfterSeed makes the writer's first draw equal
        // this value, so the salt in the header can be predicted.
        uint32_t salt = drawsAfterSeed(4242, 1)[0];
        const char* key = c.key.empty() ? nullptr : c.key.c_str();
        ASSERT_TRUE(ini.writeIni(path.c_str(), c.mode, key, c.key.size()));
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

        Bytes file = readFile(path);
        // The header is at least 20 bytes: magic at 0, salt at 4 and count at 8 in every hashed
        // form. The compressed forms add the decoded length at 12 and the stream length at 16, and
        // the stream starts at 20. The plain form's entries start at 12.
        ASSERT_GE(file.size(), 20u);
        EXPECT_EQ(le32(file, 0), c.magic);
        EXPECT_EQ(le32(file, 4), salt);
        EXPECT_EQ(le32(file, 8), settings.size());
        Bytes expectedBlock = entryBlock(salt, settings);
        if (c.magic == ZIniReader::kMagicPlain) {
            EXPECT_EQ(file.substr(12), expectedBlock);
        } else {
            EXPECT_EQ(le32(file, 12), expectedBlock.size());
            uint32_t streamLength = le32(file, 16);
            Bytes stream = file.substr(20);
            if (c.magic == ZIniReader::kMagicEncrypted) {
                // The stream is padded with zeros to whole AES blocks before encryption.
                ASSERT_EQ(stream.size() % 16, 0u);
                // The padding is always less than one 16-byte block, so the stream length in the
                // header points into the last block.
                ASSERT_LT(stream.size() - streamLength, 16u);
                stream = aesEcbDecrypt(stream, c.key);
                EXPECT_EQ(stream.substr(streamLength), Bytes(stream.size() - streamLength, '\0'));
                stream.resize(streamLength);
            } else {
                EXPECT_EQ(stream.size(), streamLength);
            }
            EXPECT_EQ(inflateAll(stream, expectedBlock.size()), expectedBlock);
        }

        // A hashed reader is read-only. Lookups still work and stay case-sensitive, but setString
        // and writeIni fail, and no copy file is created.
        ZIniReader back;
        ASSERT_TRUE(back.setIni(path.c_str(), key, c.key.size()));
        EXPECT_TRUE(back.isBinary());
        for (const Setting& s : settings) EXPECT_EQ(lookup(back, s.section, s.key), s.value);
        EXPECT_FALSE(back.hasValue("Settings", "renderer"));
        EXPECT_FALSE(back.hasValue("settings", "Renderer"));
        EXPECT_FALSE(back.setString("settings", "renderer", "2"));
        EXPECT_FALSE(back.writeIni(dir.file("copy.ini").c_str(), ZIniCompressionText));
        EXPECT_FALSE(std::filesystem::exists(dir.file("copy.ini")));
    }
}

TEST_F(ZIniHashedTest, DamagedFilesFindNothingOrTheEntriesBeforeTheDamage) {
    const Bytes key = "0123456789abcdef";
    const std::vector<Setting> three = {{"s", "k1", "one"}, {"s", "k2", "two"}, {"s", "k3", "3"}};
    auto written = [&](ZIniCompressionMode mode, const char* aesKey) {
        ZIniReader ini;
        for (const Setting& s : three) ini.setString(s.section, s.key, s.value.c_str());
        std::string path = dir.file("valid.ini");
        // Seeding before every write gives all three files the same salt.
        ZRandom::seed(77);
        EXPECT_TRUE(ini.writeIni(path.c_str(), mode, aesKey, aesKey ? 16 : 0));
        return readFile(path);
    };
    const Bytes plain = written(ZIniCompressionHashed, nullptr);
    const Bytes zipped = written(ZIniCompressionZlib, nullptr);
    const Bytes encrypted = written(ZIniCompressionZlibAes, key.c_str());
    ASSERT_EQ(le32(encrypted, 0), ZIniReader::kMagicEncrypted);
    // The header's decoded length and stream length are saved so the cases below can shift them by
    // one.
    const uint32_t plainLength = le32(zipped, 12);
    const uint32_t streamLength = le32(zipped, 16);

    auto patched = [](Bytes bytes, size_t offset, uint32_t value) {
        putLe32(bytes, offset, value);
        return bytes;
    };
    // Overwrites every byte from the given offset with a pattern set by its position, so the
    // stream no longer decodes.
    auto garbled = [](Bytes bytes, size_t from) {
        for (size_t i = from; i < bytes.size(); i++) bytes[i] = static_cast<char>(0xA5 ^ i);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes file;
        Bytes key;
        int found;  // how many of k1, k2, k3 are found, in order
    };
    // The first entry takes 5 + 3 bytes: 4 for the hash, 1 for the length byte, and 3 for "one".
    const size_t firstEntry = 5 + 3;
    // Cuts and patches show that the reader keeps only whole entries found before the damage. "cut
    // inside the second entry" ends 6 bytes into its 8, so only k1 survives. Counts larger than
    // the data, and wrong length fields in the compressed header, still find all three. A garbage
    // stream, any AES key problem, and magics close to the real ones find nothing.
    const Case cases[] = {
        {"intact plain", plain, "", 3},
        {"intact compressed", zipped, "", 3},
        {"intact encrypted", encrypted, key, 3},
        {"magic only", plain.substr(0, 4), "", 0},
        {"header cut before the count", plain.substr(0, 10), "", 0},
        {"cut inside the first entry", plain.substr(0, 12 + 3), "", 0},
        {"cut inside the second entry", plain.substr(0, 12 + firstEntry + 6), "", 1},
        {"last value runs past the end", plain.substr(0, plain.size() - 1), "", 2},
        {"huge count", patched(plain, 8, 0xFFFFFFFFu), "", 3},
        {"count of one", patched(plain, 8, 1), "", 1},
        {"count of zero", patched(plain, 8, 0), "", 0},
        {"compressed header cut", zipped.substr(0, 16), "", 0},
        {"huge plain length", patched(zipped, 12, 0xFFFFFFFFu), "", 3},
        {"plain length too small", patched(zipped, 12, plainLength - 1), "", 3},
        {"stream length past the end", patched(zipped, 16, streamLength + 1), "", 3},
        {"stream length zero", patched(zipped, 16, 0), "", 3},
        {"stream cut short", zipped.substr(0, zipped.size() - 3), "", 3},
        {"garbage stream", garbled(zipped, 20), "", 0},
        {"huge count compressed", patched(zipped, 8, 0xFFFFFFFFu), "", 3},
        {"wrong AES key", encrypted, "fedcba9876543210", 0},
        {"no AES key", encrypted, "", 0},
        {"AES key of 15 bytes", encrypted, key.substr(0, 15), 0},
        {"encrypted block cut", encrypted.substr(0, encrypted.size() - 1), key, 0},
        {"unknown magic 0x494E4210", patched(plain, 0, 0x494E4210u), "", 0},
        {"unknown magic 0x494E4214", patched(zipped, 0, 0x494E4214u), "", 0},
        {"unknown magic 0x494E421F", patched(plain, 0, 0x494E421Fu), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("damaged.ini");
        writeFile(path, c.file);
        ZIniReader ini;
        // setIni returns true for every damaged file; damage shows only in what lookups find.
        ASSERT_TRUE(
            ini.setIni(path.c_str(), c.key.empty() ? nullptr : c.key.c_str(), c.key.size()));
        EXPECT_TRUE(ini.isBinary());
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(lookup(ini, "s", three[i].key), i < c.found ? three[i].value : "<absent>")
                << three[i].key;
        }
        // getValue returns -1, the default, unless k3 was found with its value 3.
        EXPECT_EQ(ini.getValue("s", "k3", -1), c.found == 3 ? 3 : -1);

        ZIniReader fromMemory;
        EXPECT_TRUE(fromMemory.setIni(c.file.data(), static_cast<long>(c.file.size()),
                                      c.key.empty() ? nullptr : c.key.c_str(), c.key.size()));
        EXPECT_EQ(fromMemory.hasValue("s", "k1"), c.found >= 1);
    }
}

TEST_F(ZIniHashedTest, WholeFilesOfEveryModeAreNotDamagedAndCountTheirValues) {
    const Bytes key = "0123456789abcdef";
    // The modes are cast from 0 to 3; mode 0 writes text, so only it reads back with isBinary
    // false.
    for (int mode = 0; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        ZIniReader ini;
        fill(ini);
        EXPECT_EQ(ini.getEntryCount(), static_cast<long>(settings.size()));
        std::string path = dir.file("whole.ini");
        ASSERT_TRUE(ini.writeIni(path.c_str(), static_cast<ZIniCompressionMode>(mode), key.c_str(),
                                 key.size()));
        ZIniReader back;
        ASSERT_TRUE(back.setIni(path.c_str(), key.c_str(), key.size()));
        EXPECT_EQ(back.isBinary(), mode != 0);
        EXPECT_FALSE(back.isDamaged());
        EXPECT_STREQ(back.getDamage(), "");
        EXPECT_EQ(back.getEntryCount(), static_cast<long>(settings.size()));
        for (const Setting& s : settings) EXPECT_EQ(lookup(back, s.section, s.key), s.value);

        // Reading again or clearing forgets the damage of the previous file.
        Bytes cut = readFile(path);
        // Half of a hashed file is damaged. Half of a text file is still text and is not damaged.
        cut.resize(cut.size() / 2);
        ASSERT_TRUE(
            back.setIni(cut.data(), static_cast<long>(cut.size()), key.c_str(), key.size()));
        EXPECT_EQ(back.isDamaged(), mode != 0);
        // Reading the whole file again clears the damage, and clear also resets the entry count to
        // 0.
        ASSERT_TRUE(back.setIni(path.c_str(), key.c_str(), key.size()));
        EXPECT_FALSE(back.isDamaged());
        ASSERT_TRUE(
            back.setIni(cut.data(), static_cast<long>(cut.size()), key.c_str(), key.size()));
        back.clear();
        EXPECT_FALSE(back.isDamaged());
        EXPECT_EQ(back.getEntryCount(), 0);
    }
}

// Files as the game writes them, then damaged: each keeps every value that lies wholly in what
// still decodes, and says why it is not whole.
TEST_F(ZIniHashedTest, DamagedWrittenFilesKeepWhatDecodesAndSayWhy) {
    const Bytes key = "0123456789abcdef";
    // The long value in the middle spans the middle of the block and of the stream.
    const std::vector<Setting> handful = {
        {"settings", "renderer", "1"},
        {"settings", "volume", "0.8"},
        {"settings", "player",
         "Wren of the hedge; best run 3:17 on Thornfield, 42 jumps; keys Q/W/E/R, pad #2 (swapped "
         "A-B), theme amber-7, hints off"},
        {"settings", "fullscreen", "0"},
        {"settings", "language", "en"},
    };
    // all is the entry count a whole file reports: 5.
    const long all = static_cast<long>(handful.size());
    auto written = [&](ZIniCompressionMode mode, const Bytes& aesKey) {
        ZIniReader ini;
        for (const Setting& s : handful) ini.setString(s.section, s.key, s.value.c_str());
        std::string path = dir.file("settings.ini");
        // The same seed for every write gives the three files the same salt, so their layouts line
        // up.
        ZRandom::seed(31);
        EXPECT_TRUE(ini.writeIni(path.c_str(), mode, aesKey.c_str(), aesKey.size()));
        return readFile(path);
    };
    const Bytes zipped = written(ZIniCompressionZlib, "");
    const Bytes plain = written(ZIniCompressionHashed, "");
    const Bytes encrypted = written(ZIniCompressionZlibAes, key);
    ASSERT_EQ(le32(zipped, 0), ZIniReader::kMagicCompressed);
    ASSERT_EQ(le32(plain, 0), ZIniReader::kMagicPlain);
    ASSERT_EQ(le32(encrypted, 0), ZIniReader::kMagicEncrypted);
    // The middle of the zlib stream is 20 header bytes plus half of the stream length.
    const size_t streamMiddle = 20 + le32(zipped, 16) / 2;
    const size_t blockMiddle = 12 + (plain.size() - 12) / 2;
    // Adds up to 30: the 12-byte header, the renderer entry (4 + 1 + 1 byte for "1"), the volume
    // entry (4 + 1 + 3 bytes for "0.8"), then the 4-byte hash of player. So offset 30 is player's
    // length byte, and a cut at 26 falls just after volume.
    const size_t playerLength = 12 + 5 + 1 + 5 + 3 + 4;  // its length byte in the plain form

    auto cut = [](const Bytes& bytes, size_t length) { return bytes.substr(0, length); };
    auto flipped = [](Bytes bytes, size_t at, unsigned char mask) {
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes file;
        Bytes key;
        const char* damage;  // "" for a whole file; null for any reason
        size_t found;        // the first values, found intact
        size_t lost;         // the last values, absent
        long entries;        // -1: not fixed
    };
    // Flipping the count byte 5 with 0x03 gives 6, more entries than the data holds, and flipping
    // it with 0x01 gives 4, fewer. Flipping byte 15 or byte 19 changes the high byte of the
    // decoded length or of the stream length. The last byte of a zlib stream belongs to its
    // checksum, so changing it marks the data corrupt after every entry has already decoded. A cut
    // inside an AES block loses everything.
    const Case cases[] = {
        {"compressed, whole", zipped, "", "", 5, 0, all},
        {"compressed, last byte cut", cut(zipped, zipped.size() - 1), "",
         "the compressed data ends early", 5, 0, all},
        {"compressed, cut in the middle", cut(zipped, streamMiddle), "",
         "the compressed data ends early", 2, 3, 2},
        {"compressed, header cut", cut(zipped, 19), "", "its header is cut short", 0, 5, 0},
        {"compressed, magic", flipped(zipped, 0, 0x0C), "", "an unknown hashed-ini magic", 0, 5, 0},
        // Outside the hashed family the bytes are read as text.
        {"compressed, magic's family", flipped(zipped, 3, 0x20), "", "binary bytes in a text file",
         0, 5, -1},
        // Nothing tells a changed salt: no lookup finds the entries it holds.
        {"compressed, salt", flipped(zipped, 4, 0xFF), "", "", 0, 5, all},
        {"compressed, count", flipped(zipped, 8, 0x03), "",
         "it holds fewer entries than its header says", 5, 0, all},
        {"compressed, decoded length", flipped(zipped, 15, 0x01), "",
         "its decoded length does not match its header", 5, 0, all},
        {"compressed, stream length", flipped(zipped, 19, 0x01), "",
         "its compressed length runs past the end of the file", 5, 0, all},
        {"compressed, inside the stream", flipped(zipped, streamMiddle, 0xFF), "", nullptr, 2, 0,
         -1},
        {"compressed, its check", flipped(zipped, zipped.size() - 1, 0xFF), "",
         "the compressed data is corrupt", 5, 0, all},
        {"compressed, bytes added", zipped + "end", "", "bytes follow the compressed data", 5, 0,
         all},

        {"plain, whole", plain, "", "", 5, 0, all},
        {"plain, last byte cut", cut(plain, plain.size() - 1), "",
         "its entries run past the end of the data", 4, 1, 4},
        {"plain, cut in the middle", cut(plain, blockMiddle), "",
         "its entries run past the end of the data", 2, 3, 2},
        {"plain, cut after an entry", cut(plain, playerLength - 4), "",
         "it holds fewer entries than its header says", 2, 3, 2},
        {"plain, header cut", cut(plain, 11), "", "its header is cut short", 0, 5, 0},
        {"plain, magic", flipped(plain, 0, 0x0E), "", "an unknown hashed-ini magic", 0, 5, 0},
        {"plain, salt", flipped(plain, 7, 0x10), "", "", 0, 5, all},
        {"plain, count", flipped(plain, 8, 0x01), "", "it holds more entries than its header says",
         4, 1, 4},
        {"plain, a length inside", flipped(plain, playerLength, 0x80), "",
         "its entries run past the end of the data", 2, 3, 2},
        {"plain, bytes added", plain + "end", "", "bytes follow its last entry", 5, 0, all},

        {"encrypted, whole", encrypted, key, "", 5, 0, all},
        {"encrypted, last byte cut", cut(encrypted, encrypted.size() - 1), key,
         "the encrypted data ends inside a block", 0, 5, 0},
        {"encrypted, no key", encrypted, "", "it is encrypted and no usable key was given", 0, 5,
         0},
        {"encrypted, wrong key", encrypted, "fedcba9876543210", nullptr, 0, 5, -1},
        {"encrypted, a block added", encrypted + Bytes(16, '\0'), key,
         "bytes follow the compressed data", 5, 0, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("damaged.ini");
        writeFile(path, c.file);
        const char* aesKey = c.key.empty() ? nullptr : c.key.c_str();
        ZIniReader fromFile;
        ASSERT_TRUE(fromFile.setIni(path.c_str(), aesKey, c.key.size()));
        ZIniReader fromMemory;
        ASSERT_TRUE(fromMemory.setIni(c.file.data(), static_cast<long>(c.file.size()), aesKey,
                                      c.key.size()));
        // A null damage means any reason will do, so only a non-empty reason is required.
        for (const ZIniReader* ini : {&fromFile, &fromMemory}) {
            if (c.damage) {
                EXPECT_STREQ(ini->getDamage(), c.damage);
            } else {
                EXPECT_STRNE(ini->getDamage(), "");
            }
            EXPECT_EQ(ini->isDamaged(), !c.damage || *c.damage);
            // Values between the found and lost ranges may or may not survive a partial decode, so
            // they are not checked.
            for (size_t i = 0; i < handful.size(); i++) {
                if (i < c.found) {
                    EXPECT_EQ(lookup(*ini, "settings", handful[i].key), handful[i].value)
                        << handful[i].key;
                } else if (i >= handful.size() - c.lost) {
                    EXPECT_EQ(lookup(*ini, "settings", handful[i].key), "<absent>")
                        << handful[i].key;
                }
            }
            // An entry count of -1 marks cases where the number of entries is not fixed, so the
            // count is not checked.
            if (c.entries >= 0) {
                EXPECT_EQ(ini->getEntryCount(), c.entries);
            }
        }
    }
}

// compress rewrites a text file as a hashed one at the same path.
TEST_F(ZIniHashedTest, CompressRewritesATextFileInPlace) {
    std::string path = dir.file("config.ini");
    writeFile(path, "[config]\nstartscene=intro\n");
    ASSERT_TRUE(ZIniReader().compress(path.c_str(), ZIniCompressionZlib));
    Bytes file = readFile(path);
    EXPECT_EQ(le32(file, 0), ZIniReader::kMagicCompressed);
    ZIniReader ini;
    ASSERT_TRUE(ini.setIni(path.c_str()));
    EXPECT_EQ(lookup(ini, "config", "startscene"), "intro");

    // A hashed file is left alone rather than hashed again.
    EXPECT_FALSE(ZIniReader().compress(path.c_str(), ZIniCompressionHashed));
    EXPECT_EQ(readFile(path), file);
    EXPECT_FALSE(ZIniReader().compress(dir.file("missing.ini").c_str(), ZIniCompressionHashed));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.ini")));
}

// Two keys that collide under every salt: ("B" - "A") * 53 + ("A" - "v") = 0.
TEST_F(ZIniHashedTest, WriterGivesUpAfterAThousandCollidingSalts) {
    ZIniReader ini;
    ini.setString("s", "BA", "1");
    ini.setString("s", "Av", "2");
    // Draws 1001 values and leaves the generator reseeded; the writer should use up the first
    // 1000.
    std::vector<uint32_t> draws = drawsAfterSeed(99, 1001);
    std::string path = dir.file("collide.ini");
    // compressBuffer hashes the given text itself. When it gives up, it leaves neither the target
    // nor a temporary file.
    EXPECT_FALSE(ini.compressBuffer("[s]\nBA=1\nAv=2\n", path.c_str(), ZIniCompressionHashed));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(ZRandom::getRandom(), draws[1000]);  // exactly 1000 salts were drawn

    // writeIni then falls back to the text form.
    ZRandom::seed(99);
    ASSERT_TRUE(ini.writeIni(path.c_str(), ZIniCompressionZlib));
    EXPECT_EQ(readFile(path), Bytes("[s]\nBA=1\nAv=2\n\n") + '\0');
}

// ---- Writing through a temporary and one rename ----

TEST_F(ZIniReaderTest, WriteReplacesTheOldFileWithoutEverTruncatingIt) {
    // A stale temporary file is already there, and the old file is held open. The new file must
    // replace the old one by rename: the open reader still sees "old contents", because a rename
    // replaces the directory entry and leaves the opened file untouched.
    for (ZIniCompressionMode mode : {ZIniCompressionText, ZIniCompressionHashed}) {
        SCOPED_TRACE(mode);
        std::string path = dir.file("replace.ini");
        writeFile(path, "old contents");
        writeFile(path + ".tmp", "stale temporary");
        std::ifstream old(path, std::ios::binary);  // a reader holding the old file open
        ZIniReader ini;
        ini.setString("s", "k", "new");
        ASSERT_TRUE(ini.writeIni(path.c_str(), mode));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old contents");
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        ZIniReader back;
        ASSERT_TRUE(back.setIni(path.c_str()));
        EXPECT_EQ(lookup(back, "s", "k"), "new");
    }
}

TEST_F(ZIniReaderTest, WriteThatCannotStartLeavesTheOldFile) {
    std::string path = dir.file("kept.ini");
    writeFile(path, "old contents");
    // A folder at the temporary path makes the temporary impossible to create, in every mode, and
    // the target keeps its old bytes.
    std::filesystem::create_directory(path + ".tmp");  // the temporary cannot be created
    ZIniReader ini;
    ini.setString("s", "k", "new");
    for (int mode = 0; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(ini.writeIni(path.c_str(), static_cast<ZIniCompressionMode>(mode),
                                  "0123456789abcdef", 16));
        EXPECT_EQ(readFile(path), "old contents");
    }
    // A path in a missing folder fails, and the folder is not created.
    EXPECT_FALSE(ini.writeIni(dir.file("missing/folder.ini").c_str(), ZIniCompressionText));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// ---- In a child process: failing writes and the writer's log lines ----

// The child re-runs the test from the start and works in the parent's folder, which the parent
// then inspects.
class ZIniReaderDeathTest : public ::testing::Test {
protected:
    // The threadsafe style runs the child from the start of the test. Setting it in SetUp covers
    // every test in this fixture.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    TempDir dir{"BRAMBLE_TEST_DEATH_DIR"};
};

TEST_F(ZIniReaderDeathTest, WriteThatFailsMidwayRemovesTheTemporaryAndLeavesTheOldFile) {
    // The child runs with a 64-byte file-size limit. SIGXFSZ is ignored, so a write past the limit
    // returns an error instead of killing the child. The 200-byte value makes every output too
    // big. The child exits 0 only when all three writes fail. The parent then finds the old file
    // intact and no temporary file left behind.
    std::string path = dir.file("kept.ini");
    writeFile(path, "old contents");
    EXPECT_EXIT(
        {
            // Files may grow to 64 bytes only, so the writes fail partway, even for root.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 64;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string value(200, 'v');
            ZIniReader ini;
            ini.setString("s", "k", value.c_str());
            bool text = ini.writeIni(path.c_str(), ZIniCompressionText);
            bool hashed = ini.writeIni(path.c_str(), ZIniCompressionHashed);
            bool buffer = ini.compressBuffer(("[s]\nk=" + value + "\n").c_str(), path.c_str(),
                                             ZIniCompressionHashed);
            _exit(!text && !hashed && !buffer ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The largest size asked of the allocator since the hooks were installed in the child.
size_t g_largestAllocation = 0;

void noteAllocation(const volatile void*, size_t size) {
    if (size > g_largestAllocation) g_largestAllocation = size;
}

// The hooks are installed as a pair, so frees get an empty hook.
void noteFree(const volatile void*) {}

TEST_F(ZIniReaderDeathTest, ClaimedSizesAllocateNoMoreThanTheFileCanHold) {
    // The hook-install function is compared with null; when it is null, as outside a sanitizer
    // build, the test is skipped.
    if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs a sanitizer build";
    const Bytes key = "0123456789abcdef";
    const Bytes block = entryBlock(0, {{"s", "k", "v"}});
    Bytes stream(compressBound(block.size()), '\0');
    uLongf streamLength = stream.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&stream[0]), &streamLength,
                       reinterpret_cast<const Bytef*>(block.data()), block.size()),
              Z_OK);
    stream.resize(streamLength);
    auto header = [](uint32_t magic, uint32_t count) {
        return le32Bytes(magic) + le32Bytes(0) + le32Bytes(count);
    };
    // Each file claims a huge size: an entry count of 0xFFFFFFFF with the plain or compressed
    // magic, or a decoded length of 0xFFFFFFFF with the compressed or encrypted magic. The
    // encrypted file carries only one 16-byte block of junk. All of them hold a real block of at
    // most 6 entry bytes.
    const Bytes files[] = {
        header(ZIniReader::kMagicPlain, 0xFFFFFFFFu) + block,
        header(ZIniReader::kMagicCompressed, 0xFFFFFFFFu) + le32Bytes(block.size()) +
            le32Bytes(stream.size()) + stream,
        header(ZIniReader::kMagicCompressed, 1) + le32Bytes(0xFFFFFFFFu) +
            le32Bytes(stream.size()) + stream,
        header(ZIniReader::kMagicEncrypted, 1) + le32Bytes(0xFFFFFFFFu) + le32Bytes(16) +
            Bytes(16, 'x'),
    };
    // In the child, every file is read from memory and looked up. The child exits 0 only if no
    // single allocation reached 64 KiB, so sizes claimed in a header must not drive allocation.
    EXPECT_EXIT(
        {
            __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree);
            for (const Bytes& file : files) {
                ZIniReader ini;
                ini.setIni(file.data(), static_cast<long>(file.size()), key.c_str(), key.size());
                ini.hasValue("s", "k");
            }
            _exit(g_largestAllocation < 65536 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// compressBuffer keeps the first of two values for the same section and key, logs one warning
// naming the path, section and key, and still succeeds.
TEST_F(ZIniReaderDeathTest, DuplicateKeepsTheFirstValueAndIsLogged) {
    std::string log = dir.file("log.txt");
    std::string path = dir.file("dup.ini");
    EXPECT_EXIT(
        {
            ZCore::enableLog(log.c_str(), "G", "V", false);
            bool ok = ZIniReader().compressBuffer("[s]\nk=first\nk=second\n", path.c_str(),
                                                  ZIniCompressionHashed);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(readFile(log).find(": ZIniReader compress: " + path +
                                 ": warning: duplicate value for section [s], key 'k', duplicate "
                                 "value will be ignored\n"),
              std::string::npos)
        << readFile(log);
    ZIniReader ini;
    ASSERT_TRUE(ini.setIni(path.c_str()));
    EXPECT_EQ(lookup(ini, "s", "k"), "first");
}

// Two single-character pairs are searched for that collide under the first seeded salt but not
// under the second. compressBuffer must log one collision and then write with the second salt.
TEST_F(ZIniReaderDeathTest, CollisionDrawsANewSaltAndIsLogged) {
    const unsigned long kSeed = 2024;
    std::vector<uint32_t> salts = drawsAfterSeed(kSeed, 2);
    auto collide = [](uint32_t salt, const char* s1, const char* k1, const char* s2,
                      const char* k2) {
        return ZIniReader::hashIniSectionKey(salt, s1, k1) ==
               ZIniReader::hashIniSectionKey(salt, s2, k2);
    };
    // Two pairs that share a hash under the first salt only.
    std::string s1, k1, s2, k2;
    // The outer loops also test s1.empty(), because the break below only leaves the innermost
    // loop.
    for (char a = 'a'; a <= 'z' && s1.empty(); a++) {
        for (char b = 'a'; b <= 'z' && s1.empty(); b++) {
            for (char x = '0'; x <= 'z' && s1.empty(); x++) {
                for (char y = '0'; y <= 'z'; y++) {
                    std::string sa(1, a), sb(1, b), kx(1, x), ky(1, y);
                    if (a != b &&
                        collide(salts[0], sa.c_str(), kx.c_str(), sb.c_str(), ky.c_str()) &&
                        !collide(salts[1], sa.c_str(), kx.c_str(), sb.c_str(), ky.c_str())) {
                        s1 = sa, k1 = kx, s2 = sb, k2 = ky;
                        break;
                    }
                }
            }
        }
    }
    // With 26 × 26 × 75 × 75 combinations tried, a pair must be found, or the test stops here.
    ASSERT_FALSE(s1.empty());

    std::string log = dir.file("log.txt");
    std::string path = dir.file("collide.ini");
    std::string text = "[" + s1 + "]\n" + k1 + "=one\n[" + s2 + "]\n" + k2 + "=two\n";
    EXPECT_EXIT(
        {
            ZCore::enableLog(log.c_str(), "G", "V", false);
            ZRandom::seed(kSeed);
            bool ok = ZIniReader().compressBuffer(text.c_str(), path.c_str(), ZIniCompressionZlib);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // The log shows the salt and the shared hash as 8 hex digits. It names the later entry, s2:k2
    // with "two", as the one that collides with the earlier s1:k1.
    char expected[512];
    snprintf(expected, sizeof(expected),
             ": ZIniReader compress: %s: collision for salt %08x on %08x for %s:%s value two "
             "(colliding entry is %s:%s value one)\n",
             path.c_str(), salts[0],
             ZIniReader::hashIniSectionKey(salts[0], s1.c_str(), k1.c_str()), s2.c_str(),
             k2.c_str(), s1.c_str(), k1.c_str());
    std::string contents = readFile(log);
    EXPECT_NE(contents.find(expected), std::string::npos) << contents;
    size_t first = contents.find("collision");
    EXPECT_EQ(contents.find("collision", first + 1), std::string::npos);  // one line only

    Bytes file = readFile(path);
    // The header holds the second draw, so exactly one salt was rejected.
    EXPECT_EQ(le32(file, 4), salts[1]);
    ZIniReader ini;
    ASSERT_TRUE(ini.setIni(path.c_str()));
    EXPECT_EQ(lookup(ini, s1.c_str(), k1.c_str()), "one");
    EXPECT_EQ(lookup(ini, s2.c_str(), k2.c_str()), "two");
}

// The always-colliding pair fails under each of the 1000 salts drawn after seed 5. The child exits
// 0 only if compressBuffer returns false.
TEST_F(ZIniReaderDeathTest, EveryOneOfTheThousandCollisionsIsLogged) {
    std::string log = dir.file("log.txt");
    std::string path = dir.file("collide.ini");
    EXPECT_EXIT(
        {
            ZCore::enableLog(log.c_str(), "G", "V", false);
            ZRandom::seed(5);
            bool ok = ZIniReader().compressBuffer("[s]\nBA=1\nAv=2\n", path.c_str(),
                                                  ZIniCompressionHashed);
            _exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<uint32_t> salts = drawsAfterSeed(5, 1000);
    std::string contents = readFile(log);
    size_t at = 0;
    for (uint32_t salt : salts) {
        char line[256];
        snprintf(line, sizeof(line),
                 ": ZIniReader compress: %s: collision for salt %08x on %08x for s:Av value 2 "
                 "(colliding entry is s:BA value 1)\n",
                 path.c_str(), salt, ZIniReader::hashIniSectionKey(salt, "s", "BA"));
        // Each search starts where the previous line was found, so the 1000 lines must also appear
        // in the order of the draws.
        at = contents.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
}

}  // namespace
