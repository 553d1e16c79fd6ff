/*
 * Tests the zip archive reader end to end. Helpers make reproducible contents and write zips
 * either through the zip library's writer or byte by byte, for AES, traditional encryption, zip64
 * fields and data before the zip. Entries are read back two ways: through an open handle by
 * readEntry and as a whole-file load by loadEntry. The tests cover the low-level file callbacks,
 * well-formed archives, damaged and lying records, encryption, zip64, fixtures from other tools,
 * overlap refusal, the shared lock and threads. Tests that touch process-wide mounts, the log or
 * allocation hooks run in death-test children and report through exit status, standard error or a
 * log file.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocationHooks.h"
#include "ArchiveFixtures.h"
#include "LoggedMessages.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZResource.h"
#include "ZResourceArchiveZip.h"
#include "ZResourceArchiveZipEntry.h"
#include "ZResourceFile.h"
#include "ZSysLock.h"
#include "ZZipFileCallbacks.h"

namespace {

// ---- Contents ----

// Compressible text that differs from seed to seed.
std::string textFor(const std::string& seed, size_t size) {
    // (state >> 24) % 10 picks one of these ten words per generator step. The repeats make the
    // text compress, and the newline word gives it line breaks.
    static const char* const kWords[] = {"bramble ", "sky ",   "coin ", "heart ", "stone ",
                                         "spike ",   "falls ", "the ",  "\n",     "meters 42 "};
    // The seed's bytes are folded into the starting state one at a time, so each seed starts the
    // generator at a different point and yields different text.
    uint32_t state = 2166136261u;
    for (char c : seed) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string text;
    // Whole words are appended until size is reached and the last one is then cut, so the result
    // is exactly size bytes.
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += kWords[(state >> 24) % 10];
    }
    text.resize(size);
    return text;
}

// Incompressible bytes: each is the top byte of one generator step. The same seed always gives the
// same bytes, so a test can compare what it reads with a fresh copy instead of keeping the
// original.
std::string noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Packs a date into the 32-bit DOS form that zip headers store: years since 1980 in the top seven
// bits, then month, day, hour, minute and seconds halved. The halving drops odd seconds, so
// 13:45:30 and 13:45:31 both store 15.
uint32_t dosTime(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t(year - 1980) << 25) | (uint32_t(month) << 21) | (uint32_t(day) << 16) |
           (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
}

// Both times use even seconds, so they survive the halving. StatTakesTheDosTimeAsLocalTime expects
// them back as whole UTC instants shifted by the zone.
const uint32_t kSummer = dosTime(2021, 7, 15, 13, 45, 30);
const uint32_t kWinter = dosTime(2020, 1, 10, 8, 0, 0);

// ---- Zips written by the zip library's own writer ----

struct Item {
    // One entry for writeZip. method 0 stores the data as is and Z_DEFLATED compresses it. time
    // becomes the entry's DOS date.
    std::string name;
    std::string data;
    int method = Z_DEFLATED;
    uint32_t time = kSummer;
};

// Writes the items in order to a new zip at path. Once a step fails, ok short-circuits every later
// library call, but zipClose still runs so the handle is released. The result is false if any step
// failed.
bool writeZip(const std::string& path, const std::vector<Item>& items) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Item& item : items) {
        // The info is zeroed first, so the DOS date is the only value it carries into the header.
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        info.dosDate = item.time;
        // A stored item (method 0) is written with level 0; every other method uses the default
        // compression level.
        ok = ok &&
             zipOpenNewFileInZip(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 item.method, item.method ? Z_DEFAULT_COMPRESSION : 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, item.data.data(), static_cast<unsigned>(item.data.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// ---- Zips written by hand: what that writer cannot make ----
// AES entries (method 99), traditional encryption (the system's writer gets its cipher wrong on
// 64-bit hosts) and data before the zip.

void put16(std::string& out, uint32_t value) {
    // Little-endian, as every zip field: low byte first. Bits above 16 are dropped, so put16(out,
    // 0x12345) appends 45 23.
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, uint32_t value) {
    // put32 and put64 are built from put16 by writing the low half first. For example, put32(out,
    // 0x04034b50) appends the bytes 50 4b 03 04.
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void put64(std::string& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

// Reads the four bytes at offset at as a little-endian value. The caller keeps at + 4 within the
// string.
uint32_t get32(const std::string& in, size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Overwrites four bytes in place and leaves the length unchanged. The tests use it to falsify
// size, CRC and offset fields of a zip that was written correctly.
void patch32(std::string& bytes, size_t at, uint32_t value) {
    std::string le;
    put32(le, value);
    bytes.replace(at, 4, le);
}

// Compresses in a single call as raw deflate. The negative window bits leave out the zlib header
// and trailer, which zip entries do not carry.
std::string deflateRaw(const std::string& data) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole result, so one Z_FINISH call completes, and total_out
    // then trims the buffer to what was produced.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The CRC-32 of the data as given. buildZip always passes the uncompressed bytes, whatever the
// method or encryption.
uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The traditional cipher, written out from the format's description.
std::string traditionalEncrypt(const std::string& password, const std::string& plain) {
    // The three keys start from fixed values and are mixed with each password byte in turn. Each
    // plain byte is then XORed with a byte derived from keys[2], and the keys are updated with
    // that plain byte. So every key byte depends on the password and on all earlier plaintext.
    uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    // One byte folded into a CRC register without a table: the byte is XORed in, then eight
    // single-bit shifts follow, each with a conditional XOR.
    auto crcStep = [](uint32_t crc, unsigned char byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        return crc;
    };
    auto update = [&](unsigned char byte) {
        keys[0] = crcStep(keys[0], byte);
        keys[1] = (keys[1] + (keys[0] & 0xff)) * 134775813u + 1;
        keys[2] = crcStep(keys[2], static_cast<unsigned char>(keys[1] >> 24));
    };
    for (char c : password) update(static_cast<unsigned char>(c));
    std::string out = plain;
    for (char& c : out) {
        // Only the low 16 bits of keys[2] matter here. OR-ing in 2 keeps bit 1 set, and (t * (t ^
        // 1)) >> 8 is truncated to give the key byte.
        uint32_t t = (keys[2] & 0xffff) | 2;
        unsigned char p = static_cast<unsigned char>(c);
        c = static_cast<char>(p ^ static_cast<unsigned char>((t * (t ^ 1)) >> 8));
        // The keys advance on the plain byte, not the cipher byte. A decryptor therefore has to
        // update with each byte it has just recovered.
        update(p);
    }
    return out;
}

// Salt, verifier, body encrypted in counter mode with a little-endian block number from 1, and
// the first ten bytes of the HMAC-SHA1 of the encrypted body.
std::string aesEncrypt(const std::string& password, int strength, const std::string& body,
                       uint32_t seed) {
    // Strength 1, 2 or 3 gives keys of 16, 24 or 32 bytes. The salt is half the key length: 8, 12
    // or 16 bytes.
    size_t keyLength = 8 + 8 * static_cast<size_t>(strength);
    std::string salt = noise(keyLength / 2, seed);
    // derived receives the encryption key, the authentication key and a two-byte verifier: 2 *
    // keyLength + 2 bytes. At strength 3 that is 66 bytes, the array's size.
    unsigned char derived[66];
    PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()),
                           static_cast<int>(salt.size()), 1000, static_cast<int>(2 * keyLength + 2),
                           derived);
    // ECB over single blocks serves as the block function of a counter mode built by hand below.
    // Any strength other than 1 or 2 selects the 256-bit cipher.
    const EVP_CIPHER* cipher = strength == 1   ? EVP_aes_128_ecb()
                               : strength == 2 ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
    std::string encrypted = body;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, cipher, nullptr, derived, nullptr);
    // Padding is off, so each 16-byte counter encrypts to exactly 16 bytes of key stream.
    EVP_CIPHER_CTX_set_padding(context, 0);
    // Block n, counting from 0, uses the counter n + 1, written little-endian into the first eight
    // bytes. A partial last block XORs only the bytes it has, so the output is as long as body. An
    // empty body runs no blocks.
    for (size_t block = 0; block * 16 < encrypted.size(); block++) {
        unsigned char counter[16] = {0};
        uint64_t number = block + 1;
        for (int i = 0; i < 8; i++) counter[i] = static_cast<unsigned char>(number >> (8 * i));
        unsigned char pad[16];
        int produced = 0;
        EVP_EncryptUpdate(context, pad, &produced, counter, 16);
        for (size_t i = 0; i < 16 && block * 16 + i < encrypted.size(); i++)
            encrypted[block * 16 + i] = static_cast<char>(encrypted[block * 16 + i] ^ pad[i]);
    }
    EVP_CIPHER_CTX_free(context);
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int codeLength = 0;
    // HMAC-SHA1 over the encrypted bytes, keyed with the second keyLength bytes of derived. Only
    // the first ten bytes of the code are kept.
    HMAC(EVP_sha1(), derived + keyLength, static_cast<int>(keyLength),
         reinterpret_cast<const unsigned char*>(encrypted.data()), encrypted.size(), code,
         &codeLength);
    // The layout is salt, two verifier bytes, encrypted body, then ten code bytes. The tamper
    // cases in AesEntries index into the payload with this same layout.
    return salt + std::string(reinterpret_cast<char*>(derived + 2 * keyLength), 2) + encrypted +
           std::string(reinterpret_cast<char*>(code), 10);
}

struct RawEntry {
    // Crypt picks how buildZip wraps the body. kTraditional prepends a 12-byte encryption header.
    // kAes records method 99 with the real method moved into an extra field.
    enum Crypt { kPlain, kTraditional, kAes };
    std::string name;
    std::string data;
    uint16_t method = Z_DEFLATED;  // of the data itself
    Crypt crypt = kPlain;
    // Used only when crypt is not kPlain. Both ciphers take it byte by byte.
    std::string password = {};
    // 1, 2 or 3, as aesEncrypt reads it.
    int strength = 1;
    int aesVersion = 2;       // version 1 keeps the CRC, version 2 stores 0
    bool descriptor = false;  // sizes follow the data; traditional check byte from the time
    // Flips bits of the CRC that is recorded, while the stored data stays intact, so only the
    // check against the data can notice.
    bool wrongCrc = false;
    // The directory record's values moved into a zip64 field: kZip64Size for the uncompressed
    // size, kZip64Compressed and kZip64Offset for the others.
    int zip64 = 0;
};

// Flags for RawEntry::zip64, combined with |. The directory's zip64 field keeps their order:
// uncompressed, compressed, offset.
enum { kZip64Size = 1, kZip64Compressed = 2, kZip64Offset = 4 };

// bytes is the whole file. payload and payloadLength locate each entry's stored bytes, encryption
// header included, in entry order and counting any prefix, so that tests can damage them.
struct RawZip {
    std::string bytes;
    std::vector<size_t> payload;  // where each entry's stored bytes start
    std::vector<size_t> payloadLength;
};

// zip64End writes the zip64 end records, with the classic record's fields all overflowed.
RawZip buildZip(const std::vector<RawEntry>& entries, const std::string& prefix = "",
                bool zip64End = false) {
    // Each entry is written as local header, payload and optional data descriptor into out. Its
    // directory record is built separately and appended after all payloads, followed by the end
    // records. All sizes pass through uint32_t, so contents stay far below 4 GiB even when zip64
    // fields are set.
    RawZip zip;
    std::string out;
    std::string directory;
    for (size_t i = 0; i < entries.size(); i++) {
        const RawEntry& e = entries[i];
        // body is what gets stored before any encryption: raw deflate for Z_DEFLATED, the data
        // itself for any other method.
        std::string body = e.method == Z_DEFLATED ? deflateRaw(e.data) : e.data;
        uint32_t crc = crcOf(e.data);
        uint16_t flags = 0;
        uint16_t method = e.method;
        std::string extra;
        std::string payload;
        // Traditional encryption sets flag bit 0, and bit 3 when a descriptor follows. The 12-byte
        // header is 11 seeded bytes and a check byte. That byte is the CRC's top byte, or with a
        // descriptor the high byte of the DOS time field, since the header is written before the
        // sizes.
        if (e.crypt == RawEntry::kTraditional) {
            flags |= 1;
            if (e.descriptor) flags |= 8;
            std::string header = noise(11, static_cast<uint32_t>(i + 7));
            header += static_cast<char>(e.descriptor ? (kSummer >> 8) & 0xff : crc >> 24);
            payload = traditionalEncrypt(e.password, header + body);
        } else if (e.crypt == RawEntry::kAes) {
            flags |= 1;
            method = 99;
            put16(extra, 0x9901);
            put16(extra, 7);
            put16(extra, static_cast<uint32_t>(e.aesVersion));
            extra += "AE";
            extra += static_cast<char>(e.strength);
            put16(extra, e.method);
            payload = aesEncrypt(e.password, e.strength, body, static_cast<uint32_t>(i + 11));
            if (e.aesVersion == 2) crc = 0;
        } else {
            payload = body;
        }
        // This runs after the version-2 zeroing, so a version-2 entry with wrongCrc records the
        // flipped zero rather than a flipped real CRC.
        if (e.wrongCrc) crc ^= 0x5a5a5a5a;
        // localOffset counts from the start of out, without the prefix. In a prefixed zip every
        // recorded offset is therefore short by prefix.size(), and a reader has to account for
        // that shift.
        uint32_t localOffset = static_cast<uint32_t>(out.size());
        uint32_t size = static_cast<uint32_t>(e.data.size());
        uint32_t compressed = static_cast<uint32_t>(payload.size());

        // A local header with zip64 sizes carries both of them.
        std::string localExtra = extra;
        // The local zip64 field always carries both sizes (16 bytes) whichever flags are set, and
        // the local size fields then hold 0xFFFFFFFF.
        if (e.zip64) {
            put16(localExtra, 0x0001);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, compressed);
        }
        put32(out, 0x04034b50);
        put16(out, e.zip64 ? 45 : e.crypt == RawEntry::kAes ? 51 : 20);
        put16(out, flags);
        put16(out, method);
        put16(out, kSummer & 0xffff);
        put16(out, kSummer >> 16);
        // With a descriptor, the local CRC and sizes are zero and the real values follow the
        // payload under their own signature.
        put32(out, e.descriptor ? 0 : crc);
        put32(out, e.descriptor ? 0 : e.zip64 ? 0xFFFFFFFFu : compressed);
        put32(out, e.descriptor ? 0 : e.zip64 ? 0xFFFFFFFFu : size);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, static_cast<uint32_t>(localExtra.size()));
        out += e.name + localExtra;
        // Unlike localOffset, these offsets include prefix.size(), because tests use them to index
        // zip.bytes.
        zip.payload.push_back(prefix.size() + out.size());
        zip.payloadLength.push_back(payload.size());
        out += payload;
        if (e.descriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, compressed);
            put32(out, size);
        }

        std::string centralExtra;
        // The directory's zip64 field holds only the flagged values, eight bytes each, in the
        // order uncompressed, compressed, offset. With all three set it has 24 bytes of values
        // after its 4-byte id and size.
        if (e.zip64) {
            std::string values;
            if (e.zip64 & kZip64Size) put64(values, size);
            if (e.zip64 & kZip64Compressed) put64(values, compressed);
            if (e.zip64 & kZip64Offset) put64(values, localOffset);
            put16(centralExtra, 0x0001);
            put16(centralExtra, static_cast<uint32_t>(values.size()));
            centralExtra += values;
        }
        // The AES extra field follows the zip64 field, so the zip64 field's id comes right after
        // the name, as DamagedZip64FieldsFailCleanly assumes.
        centralExtra += extra;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, e.zip64 ? 45 : e.crypt == RawEntry::kAes ? 51 : 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, kSummer & 0xffff);
        put16(directory, kSummer >> 16);
        put32(directory, crc);
        // Only fields whose flag is set become 0xFFFFFFFF. A reader takes a value from the zip64
        // field only where the record holds that mark, and in the field's order.
        put32(directory, e.zip64 & kZip64Compressed ? 0xFFFFFFFFu : compressed);
        put32(directory, e.zip64 & kZip64Size ? 0xFFFFFFFFu : size);
        put16(directory, static_cast<uint32_t>(e.name.size()));
        put16(directory, static_cast<uint32_t>(centralExtra.size()));
        // Comment length, disk number, internal attributes and external attributes are all zero.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, e.zip64 & kZip64Offset ? 0xFFFFFFFFu : localOffset);
        directory += e.name + centralExtra;
    }
    // Like localOffset, directoryOffset ignores the prefix.
    uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    // The zip64 end record, 44 bytes after its size field, is followed by a locator pointing back
    // at recordAt. The classic record after it has every count, size and offset at its overflow
    // value, so the real values are only in the 64-bit record.
    if (zip64End) {
        uint64_t recordAt = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, directory.size());
        put64(out, directoryOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, recordAt);
        put32(out, 1);
    }
    // The classic end record: two disk numbers, entries on this disk and in total, directory size
    // and offset, and a zero comment length. With no entries it is 22 bytes, which
    // ZipOfNothingButItsEndRecordMountsEmpty relies on.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // With zip64End the classic record says 0xFFFF entries, so the true count comes only from the
    // 64-bit record.
    put16(out, zip64End ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put16(out, zip64End ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put32(out, zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(directory.size()));
    put32(out, zip64End ? 0xFFFFFFFFu : directoryOffset);
    put16(out, 0);
    // The prefix is prepended last. It moves every byte without changing any recorded offset.
    zip.bytes = prefix + out;
    return zip;
}

// Where an entry's records start in a zip: "PK\3\4" local header or "PK\1\2" directory record.
size_t recordOf(const std::string& zip, const std::string& name, bool central) {
    // Walks each occurrence of the signature and returns the first whose name field starts with
    // name. The name field begins 30 bytes into a local header and 46 into a directory record. The
    // comparison is over name's length only, so a name that begins a longer, earlier entry's name
    // matches that entry; no match gives npos.
    std::string signature = central ? std::string("PK\1\2", 4) : std::string("PK\3\4", 4);
    size_t nameAt = central ? 46 : 30;
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1))
        if (zip.compare(at + nameAt, name.size(), name) == 0) return at;
    return std::string::npos;
}

// ---- Reading ----

// The whole file through an open handle; false when it does not open or read.
bool readEntry(ZResourceArchive& archive, const char* path, std::string& out) {
    // The size comes from seeking to the end and telling; the position then goes back to 0 for a
    // single read of the whole size. tell reports an int, so entries are sized within int. An
    // empty entry succeeds without calling read.
    std::unique_ptr<ZResourceFile> file(archive.openFile(path));
    if (!file) return false;
    int size = 0;
    if (file->seek(ZResourceWhenceEnd, 0) != ZResourceOk || file->tell(size) != ZResourceOk ||
        file->seek(ZResourceWhenceSet, 0) != ZResourceOk)
        return false;
    out.assign(static_cast<size_t>(size), '\0');
    return size == 0 || file->read(&out[0], static_cast<unsigned long>(size)) == ZResourceOk;
}

// loadFile hands back a buffer from new[] that the caller owns. It is copied into out and freed
// here.
bool loadEntry(ZResourceArchive& archive, const char* path, std::string& out) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!archive.loadFile(path, data, size)) return false;
    out.assign(reinterpret_cast<char*>(data), size);
    delete[] data;
    return true;
}

// Resources are initialized once per suite. Each test gets its own temporary directory, and save
// writes a named file into it and returns the path.
class ZipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZResource::initialize(); }

    std::string save(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    TempDir dir;
};

// ---- File callbacks ----

using ZipCallbacksTest = ZipTest;

// openFile stores the stream in its first argument and returns the same pointer, and closeFile
// clears it again. Opens for writing are refused and create no file, and a missing file gives
// null.
TEST_F(ZipCallbacksTest, OpenOnlyForReadingAndCloseForgetsTheHandle) {
    std::string path = save("ten.bin", "0123456789");
    ZResource* opened = nullptr;

    void* stream = ZZipFileCallbacks::openFile(
        &opened, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(opened, stream);
    EXPECT_EQ(ZZipFileCallbacks::closeFile(&opened, stream), 0);
    EXPECT_EQ(opened, nullptr);

    std::string created = dir.file("created.bin");
    EXPECT_EQ(ZZipFileCallbacks::openFile(&opened, created.c_str(),
                                          ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE),
              nullptr);
    // The refused write-mode open must leave no file behind.
    EXPECT_FALSE(ZResource::stat(created.c_str(), nullptr));
    EXPECT_EQ(ZZipFileCallbacks::openFile(&opened, dir.file("missing.bin").c_str(),
                                          ZLIB_FILEFUNC_MODE_READ),
              nullptr);
    EXPECT_EQ(opened, nullptr);
}

TEST_F(ZipCallbacksTest, ReadsAllOrNothingAndPassesSeekFailuresOn) {
    std::string path = save("ten.bin", "0123456789");
    ZResource handle;
    ASSERT_EQ(handle.open(path.c_str(), ZResourceModeRead), ZResourceOk);
    char buffer[8] = {0};

    // The first argument is not needed once the stream exists: the stream is the ZResource handle
    // itself.
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, 2, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(ZZipFileCallbacks::readFile(nullptr, &handle, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(ZZipFileCallbacks::tellFile(nullptr, &handle), 6);
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, 3, ZLIB_FILEFUNC_SEEK_CUR), 0);
    // Reads are all or nothing. With one byte left, a four-byte read returns 0, not 1.
    EXPECT_EQ(ZZipFileCallbacks::readFile(nullptr, &handle, buffer, 4), 0u);  // 1 of 4 left
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, 0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(ZZipFileCallbacks::tellFile(nullptr, &handle), 10);
    // The library steps back with a negative offset wrapped into its unsigned type.
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, uLong(-4), ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(ZZipFileCallbacks::tellFile(nullptr, &handle), 6);
    // A negative absolute position is refused with -1.
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, uLong(-4), ZLIB_FILEFUNC_SEEK_SET), -1);
    // The wrapped value stands for INT_MIN - 1, a relative step outside int, and is refused. An
    // absolute position just past INT_MAX is refused below in the same way.
    EXPECT_EQ(
        ZZipFileCallbacks::seekFile(nullptr, &handle, uLong(INT_MIN) - 1, ZLIB_FILEFUNC_SEEK_CUR),
        -1);

    // 7 is no known origin, so the call gives -1.
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &handle, 0, 7), -1);
    EXPECT_EQ(
        ZZipFileCallbacks::seekFile(nullptr, &handle, uLong(INT_MAX) + 1, ZLIB_FILEFUNC_SEEK_SET),
        -1);
    ZResource closed;  // its seek answers 1000
    EXPECT_EQ(ZZipFileCallbacks::seekFile(nullptr, &closed, 0, ZLIB_FILEFUNC_SEEK_SET), -1);
    // On a handle that was never opened, tell reports 0 and reads hand back 0 bytes.
    EXPECT_EQ(ZZipFileCallbacks::tellFile(nullptr, &closed), 0);
    EXPECT_EQ(ZZipFileCallbacks::readFile(nullptr, &closed, buffer, 1), 0u);
    // Writing through the callbacks returns 0 bytes even on an open handle.
    EXPECT_EQ(ZZipFileCallbacks::writeFile(nullptr, &handle, buffer, 1), 0u);
}

// ---- Archives written by the zip library ----

using ZipArchiveTest = ZipTest;

// Every item comes back in directory order with its name, name length, folder flag and size. Each
// file reads the same through an open handle and a whole-file load, and stat reports it as
// archived with its size.
TEST_F(ZipArchiveTest, ReadsWhatTheZipLibraryWrote) {
    // The items cover stored and deflated data, empty entries under both methods, a folder, a
    // 300000-byte entry, and names of 259, 65534 and 65535 characters.
    const std::vector<Item> items = {
        {"readme.txt", textFor("readme", 1200)},
        {"stored.bin", noise(3000, 1), 0},
        {"data/", "", 0},
        {"data/game/game.ini", "[config]\nstartscene=start\n"},
        {"empty-stored", "", 0},
        {"empty-deflated", ""},
        {"big.txt", textFor("big", 300000)},
        {std::string(259, 'n'), "259 characters"},
        // The most a name field holds, and what it holds before that.
        {std::string(65534, 'n') + "x", "65535 characters"},
        {std::string(65534, 'n'), "65534 characters"},
    };
    std::string path = dir.file("good.zip");
    ASSERT_TRUE(writeZip(path, items));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    ASSERT_EQ(archive.entries().count, static_cast<int32_t>(items.size()));
    const ZResourceArchiveZipEntry* entry = archive.entries().head;
    for (const Item& item : items) {
        SCOPED_TRACE(item.name.substr(0, 40));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::string(entry->name), item.name);
        EXPECT_EQ(entry->nameLength, item.name.size());
        EXPECT_EQ(entry->isFolder, item.name.back() == '/');
        EXPECT_EQ(entry->uncompressedSize, item.data.size());
        // The walk advances before the folder check, so it stays in step with items.
        entry = ZList<ZResourceArchiveZipEntry>::nextOf(entry);
        if (item.name.back() == '/') continue;

        std::string read, loaded;
        EXPECT_TRUE(readEntry(archive, item.name.c_str(), read));
        EXPECT_TRUE(read == item.data);
        EXPECT_TRUE(loadEntry(archive, item.name.c_str(), loaded));
        EXPECT_TRUE(loaded == item.data);
        ZResourceStat stat;
        ASSERT_TRUE(archive.statFile(item.name.c_str(), &stat));
        EXPECT_EQ(stat.size, static_cast<int64_t>(item.data.size()));
        EXPECT_TRUE(stat.isArchived);
    }
    std::string contents;
    // A name of 259 n's followed by x matches no entry. It only begins like the 65535-character
    // name, and lookups compare whole names.
    EXPECT_FALSE(readEntry(archive, std::string(259, 'n').append("x").c_str(), contents));

    EXPECT_EQ(archive.createFile("readme.txt"), nullptr);  // read-only
}

// Each of these fails with ZResourceErrorNoArchive: no file, an empty one, plain text, and
// tar-like bytes. The archive that failed to open then finds nothing.
TEST_F(ZipArchiveTest, MissingAndForeignFilesDoNotOpen) {
    const struct {
        const char* label;
        const char* bytes;  // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"text", "This is not an archive, just a few words of text.\n"},
        {"tar-like", "ustar\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir.file(std::string(c.label) + ".zip");
        if (c.bytes) writeFile(path, c.bytes);
        ZResourceArchiveZip archive;
        EXPECT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceErrorNoArchive);
        EXPECT_EQ(archive.openFile("anything"), nullptr);
        ZResourceStat stat;
        EXPECT_FALSE(archive.statFile("anything", &stat));
    }
}

// Lookups ignore case but nothing else. Names must have the same length, separators must be
// forward slashes, there is no leading slash, and a trailing slash counts. A folder entry answers
// stat but not open or load.
TEST_F(ZipArchiveTest, NamesMatchWithoutCaseOverEqualLengths) {
    std::string path = dir.file("case.zip");
    ASSERT_TRUE(writeZip(path, {{"Data/", "", 0}, {"Data/Game/Game.INI", "ini"}}));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    const struct {
        const char* path;
        bool opens;
        bool stats;
    } cases[] = {
        {"Data/Game/Game.INI", true, true},
        {"data/game/game.ini", true, true},
        {"DATA/GAME/GAME.INI", true, true},
        {"data/game/game.ini/", false, false},
        {"data/game/game.in", false, false},
        {"data/game/game.ini ", false, false},
        {"data\\game\\game.ini", false, false},
        {"/data/game/game.ini", false, false},
        {"data/", false, true},  // a folder: not opened, but known to stat
        {"DATA/", false, true},
        {"data", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string contents;
        EXPECT_EQ(readEntry(archive, c.path, contents), c.opens);
        EXPECT_EQ(loadEntry(archive, c.path, contents), c.opens);
        // Prefilled with values that differ from what statFile reports, so the checks below see
        // what the call wrote.
        ZResourceStat stat = {true, false, 0, -1};
        EXPECT_EQ(archive.statFile(c.path, &stat), c.stats);
        if (c.stats) {
            // Under the zip rule a folder reports isFolder false, as ZipLookup describes.
            EXPECT_FALSE(stat.isFolder);  // folders included
        }
    }
}

// The first open inflates into entry->contents and takes a reference. Later opens, by any letter
// case, reuse that same buffer, and the last close frees it.
TEST_F(ZipArchiveTest, OpenFilesShareOneInflationUntilTheLastCloses) {
    std::string contents = textFor("shared", 10000);
    std::string path = dir.file("shared.zip");
    ASSERT_TRUE(writeZip(path, {{"shared.txt", contents}}));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);
    ZResourceArchiveZipEntry* entry = archive.findEntry("shared.txt", true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->referenceCount, 0);
    EXPECT_EQ(entry->contents, nullptr);

    std::unique_ptr<ZResourceFile> first(archive.openFile("shared.txt"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(entry->referenceCount, 1);
    unsigned char* inflated = entry->contents;
    ASSERT_NE(inflated, nullptr);
    // Marks the shared copy: a second open that inflated again would not see it.
    inflated[0] = '#';
    // The uppercase name finds the same entry, so it shares the same buffer.
    std::unique_ptr<ZResourceFile> second(archive.openFile("SHARED.TXT"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_EQ(entry->contents, inflated);
    char byte = 0;
    EXPECT_EQ(second->read(&byte, 1), ZResourceOk);
    EXPECT_EQ(byte, '#');

    // A whole-file load inflates on its own and leaves the shared copy alone.
    std::string loaded;
    ASSERT_TRUE(loadEntry(archive, "shared.txt", loaded));
    EXPECT_TRUE(loaded == contents);
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_EQ(entry->contents, inflated);

    // Each close drops one reference. Only the last one frees contents and sets it back to null.
    first.reset();
    EXPECT_EQ(entry->referenceCount, 1);
    EXPECT_EQ(entry->contents, inflated);
    second.reset();
    EXPECT_EQ(entry->referenceCount, 0);
    EXPECT_EQ(entry->contents, nullptr);

    // readEntry opens and closes within the call, so afterwards the entry holds no shared copy
    // again.
    std::string again;
    ASSERT_TRUE(readEntry(archive, "shared.txt", again));
    EXPECT_TRUE(again == contents);
    EXPECT_EQ(entry->contents, nullptr);
}

// Open files keep the entry alive after the archive is gone. Deleting the archive with two handles
// open leaves both readable, and the last reset frees the entry.
TEST_F(ZipArchiveTest, FilesOpenWhenTheArchiveGoesStayReadable) {
    std::string contents = textFor("orphan", 3000);
    std::string path = dir.file("orphan.zip");
    ASSERT_TRUE(writeZip(path, {{"orphan.txt", contents}, {"other.txt", "other"}}));
    auto* archive = new ZResourceArchiveZip();
    ASSERT_EQ(archive->openArchive(path.c_str(), 0, nullptr), ZResourceOk);
    std::unique_ptr<ZResourceFile> first(archive->openFile("orphan.txt"));
    std::unique_ptr<ZResourceFile> second(archive->openFile("orphan.txt"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    delete archive;

    std::string read(contents.size(), '\0');
    EXPECT_EQ(first->read(&read[0], read.size()), ZResourceOk);
    EXPECT_TRUE(read == contents);
    first.reset();
    EXPECT_EQ(second->read(&read[0], read.size()), ZResourceOk);
    EXPECT_TRUE(read == contents);
    second.reset();  // the last one frees the entry
}

// In every case below, the position may go before 0 or past the end, and a read advances it by the
// full count asked. Bytes outside the entry come back as zeros, and the result is
// ZResourceErrorShort whenever any of them is asked for. readAndCount returns the bytes copied
// from the entry instead. Example: seeking to 90 and reading 100 copies 10 bytes and leaves 90
// zeros, ending at 190.
TEST_F(ZipArchiveTest, ReadsAtEveryEdge) {
    std::string contents;
    // 100 bytes cycling from A to Z, so the byte expected at each position is known.
    for (int i = 0; i < 100; i++) contents += static_cast<char>('A' + i % 26);
    std::string path = dir.file("edge.zip");
    ASSERT_TRUE(writeZip(path, {{"edge.txt", contents}, {"empty.txt", ""}}));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    // offset is applied with whence: from 0, from the current position (0 on a fresh handle), or
    // from the end at 100.
    const struct {
        const char* label;
        const char* name;
        ZResourceWhence whence;
        int offset;
        unsigned long count;
        long result;
        unsigned long copied;  // bytes that came from the entry
        int after;             // position afterwards
    } cases[] = {
        {"whole", "edge.txt", ZResourceWhenceSet, 0, 100, ZResourceOk, 100, 100},
        {"inside", "edge.txt", ZResourceWhenceSet, 10, 20, ZResourceOk, 20, 30},
        {"from the current position", "edge.txt", ZResourceWhenceCurrent, 30, 5, ZResourceOk, 5,
         35},
        {"last bytes from the end", "edge.txt", ZResourceWhenceEnd, -10, 10, ZResourceOk, 10, 100},
        {"runs past the end", "edge.txt", ZResourceWhenceSet, 90, 100, ZResourceErrorShort, 10,
         190},
        {"at the end", "edge.txt", ZResourceWhenceEnd, 0, 100, ZResourceErrorShort, 0, 200},
        {"at the end, nothing asked", "edge.txt", ZResourceWhenceEnd, 0, 0, ZResourceOk, 0, 100},
        {"past the end", "edge.txt", ZResourceWhenceSet, 150, 10, ZResourceErrorShort, 0, 160},
        {"starts before the start", "edge.txt", ZResourceWhenceSet, -5, 10, ZResourceErrorShort, 5,
         5},
        {"wholly before the start", "edge.txt", ZResourceWhenceSet, -100, 10, ZResourceErrorShort,
         0, -90},
        {"before the start, nothing asked", "edge.txt", ZResourceWhenceSet, -5, 0, ZResourceOk, 0,
         -5},
        {"empty entry", "empty.txt", ZResourceWhenceSet, 0, 1, ZResourceErrorShort, 0, 1},
        {"empty entry, nothing asked", "empty.txt", ZResourceWhenceSet, 0, 0, ZResourceOk, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case runs twice on a fresh handle, once through read and once through readAndCount.
        for (bool counting : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (counting ? " (readAndCount)" : " (read)"));
            std::unique_ptr<ZResourceFile> file(archive.openFile(c.name));
            ASSERT_NE(file, nullptr);
            const std::string& data = std::string(c.name) == "edge.txt" ? contents : "";
            EXPECT_EQ(file->seek(c.whence, c.offset), ZResourceOk);
            int start = 0;
            ASSERT_EQ(file->tell(start), ZResourceOk);

            // The 8 bytes past count start as 0xAA and must still hold 0xAA after the call.
            std::string buffer(c.count + 8, '\xAA');  // the tail must stay untouched
            if (counting) {
                EXPECT_EQ(file->readAndCount(&buffer[0], c.count), c.copied);
            } else {
                EXPECT_EQ(file->read(&buffer[0], c.count), c.result);
            }
            for (unsigned long i = 0; i < c.count; i++) {
                long at = start + static_cast<long>(i);
                // The expected byte is the entry's byte where the position falls inside it, and
                // zero where it falls before 0 or at or past the end.
                char expected = at >= 0 && at < static_cast<long>(data.size()) ? data[at] : '\0';
                ASSERT_EQ(buffer[i], expected) << "byte " << i;
            }
            EXPECT_EQ(buffer.substr(c.count), std::string(8, '\xAA'));
            int after = 0;
            EXPECT_EQ(file->tell(after), ZResourceOk);
            EXPECT_EQ(after, c.after);
        }
    }
}

// Sets TZ for one scope.
class TimeZone {
public:
    // Saves the current TZ, sets zone and calls tzset so the change takes effect at once. The
    // destructor puts the old value back, or removes TZ if there was none, and calls tzset again.
    explicit TimeZone(const char* zone) {
        const char* old = getenv("TZ");
        // m_had records whether TZ was set at all, so the destructor can tell unsetting apart from
        // restoring.
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The DOS time carries no zone, so stat reads it as local time. The same stored 13:45:30 is then a
// later UTC instant west of UTC and an earlier one east of it. Example: EST5EDT in July is UTC-4,
// giving summerUtc + 4 * 3600. JST-9 in January gives winterUtc - 9 * 3600.
TEST_F(ZipArchiveTest, StatTakesTheDosTimeAsLocalTime) {
    std::string path = dir.file("times.zip");
    ASSERT_TRUE(writeZip(path, {{"summer.txt", "sun", Z_DEFLATED, kSummer},
                                {"winter.txt", "snow!", Z_DEFLATED, kWinter}}));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    const int64_t summerUtc = 1626356730;  // 2021-07-15 13:45:30 UTC
    const int64_t winterUtc = 1578643200;  // 2020-01-10 08:00:00 UTC
    const struct {
        const char* zone;
        const char* name;
        int64_t expected;
    } cases[] = {
        {"UTC0", "summer.txt", summerUtc},
        {"EST5EDT", "summer.txt", summerUtc + 4 * 3600},  // daylight saving time
        {"EST5EDT", "winter.txt", winterUtc + 5 * 3600},
        {"JST-9", "winter.txt", winterUtc - 9 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.name);
        TimeZone zone(c.zone);
        ZResourceStat stat;
        ASSERT_TRUE(archive.statFile(c.name, &stat));
        EXPECT_EQ(stat.modificationTime, c.expected);
        EXPECT_FALSE(stat.isFolder);
        EXPECT_TRUE(stat.isArchived);
        EXPECT_EQ(stat.size, std::string(c.name) == "summer.txt" ? 3 : 5);
    }
}

// Only direct children are listed, in directory order, and folders are named without their slash
// and marked as folders. A folder appears only where it has its own entry, so other and
// data/sub/deeper are never listed. The folder argument works as a name prefix: with "data",
// database.txt is listed as base.txt.
TEST_F(ZipArchiveTest, EnumeratesDirectChildrenOfAFolder) {
    std::string path = dir.file("tree.zip");
    ASSERT_TRUE(writeZip(path, {{"data/", "", 0},
                                {"data/a.txt", "a"},
                                {"data/sub/", "", 0},
                                {"data/sub/deep.txt", "d"},
                                {"data/sub/deeper/x.txt", "x"},
                                {"database.txt", "b"},
                                {"other/b.txt", "o"},
                                {"top.txt", "t"}}));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    // Appends each name, marking folders, to the string passed as user data. Returning true lets
    // the walk go on.
    auto collect = [](const char* name, bool isFolder, void* user) {
        *static_cast<std::string*>(user) += std::string(name) + (isFolder ? "(dir) " : " ");
        return true;
    };
    const struct {
        const char* folder;
        const char* listed;
    } cases[] = {
        {"data/", "a.txt sub(dir) "},
        {"DATA/SUB", "deep.txt "},
        {"data", "a.txt sub(dir) base.txt "},  // a plain prefix of the name
        {"", "data(dir) database.txt top.txt "},
        {"other/b.txt", ""},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string listed;
        EXPECT_TRUE(archive.enumerateFolder(c.folder, collect, &listed));
        EXPECT_EQ(listed, c.listed);
    }

    int calls = 0;
    auto stop = [](const char*, bool, void* user) {
        ++*static_cast<int*>(user);
        return false;
    };
    // A callback that returns false stops the walk after its first call, and enumerateFolder then
    // returns false.
    EXPECT_FALSE(archive.enumerateFolder("data/", stop, &calls));
    EXPECT_EQ(calls, 1);
}

// ---- Damaged archives ----

TEST_F(ZipArchiveTest, DamagedArchivesFailCleanly) {
    // One good two-entry zip receives one kind of damage per case. Each entry must then read
    // exactly its contents, fail while still known to stat, or be missing altogether; or the mount
    // itself is refused. Peak memory is measured across all cases to show that damaged size claims
    // are never allocated.
    const std::string text = textFor("damaged", 5000);
    // 300000 noise bytes, stored: large enough that a size claim over it could be allocated before
    // being found false.
    const std::string bytes = noise(300000, 5);
    std::string goodPath = dir.file("good.zip");
    ASSERT_TRUE(writeZip(goodPath, {{"a.txt", text}, {"b.bin", bytes, 0}}));
    const std::string good = readFile(goodPath);
    const size_t localA = recordOf(good, "a.txt", false);
    const size_t localB = recordOf(good, "b.bin", false);
    const size_t centralA = recordOf(good, "a.txt", true);
    const size_t centralB = recordOf(good, "b.bin", true);
    // The search runs from the back, so it finds the end record; the directory's offset is at 16
    // within it.
    const size_t end = good.rfind(std::string("PK\5\6", 4));
    ASSERT_NE(centralB, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Offset 20 in a directory record holds the compressed size.
    const uint32_t compressedA = get32(good, centralA + 20);

    // Sizes and CRCs sit at the same offsets (from 14) after a local header's and a directory
    // record's first 16 and 20 bytes; a damaged file usually has both wrong.
    auto both = [](std::string& zip, size_t local, size_t central, size_t field, uint32_t value) {
        // The lambda's first argument is the local header's offset and the second the directory
        // record's. field 0 is the CRC, 4 the compressed size and 8 the uncompressed size.
        patch32(zip, local + 14 + field, value);
        patch32(zip, central + 16 + field, value);
    };
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak so far. Only its growth over the cases below is checked.
    const long peakBefore = usage.ru_maxrss;
    enum Outcome { kContents, kFails, kMissing };
    // mounted is the expected result of openArchive; a and b are the expected outcomes for a.txt
    // and b.bin. A garbled first directory record loses both entries, a garbled second one only
    // b.bin. Claims beyond the data fail the entry they sit on, and a compressed size past the
    // directory's start removes that entry at mount.
    const struct {
        const char* label;
        std::function<void(std::string&)> damage;
        long mounted;
        Outcome a;
        Outcome b;
    } cases[] = {
        {"intact", [](std::string&) {}, ZResourceOk, kContents, kContents},
        {"cut in half", [](std::string& z) { z.resize(z.size() / 2); }, ZResourceErrorNoArchive,
         kMissing, kMissing},
        {"directory offset past the end",
         [&](std::string& z) { patch32(z, end + 16, 0x7FFFFFF0u); }, ZResourceErrorNoArchive,
         kMissing, kMissing},
        {"first directory record garbled", [&](std::string& z) { z[centralA] = 'X'; }, ZResourceOk,
         kMissing, kMissing},
        {"second directory record garbled", [&](std::string& z) { z[centralB + 1] = 'X'; },
         ZResourceOk, kContents, kMissing},
        {"deflated data garbled",
         [&](std::string& z) {
             // 30 fixed header bytes and the five-byte name a.txt lead to the deflated data,
             // assuming no local extra field. Bytes 40 to 59 of that data are inverted under 0x55.
             for (size_t i = 40; i < 60; i++) z[localA + 30 + 5 + i] ^= 0x55;
         },
         ZResourceOk, kFails, kContents},
        {"stored data garbled", [&](std::string& z) { z[localB + 30 + 5 + 1000] ^= 1; },
         ZResourceOk, kContents, kFails},
        {"CRC garbled", [&](std::string& z) { both(z, localB, centralB, 0, 0x12345678u); },
         ZResourceOk, kContents, kFails},
        {"size claimed smaller than the data",
         [&](std::string& z) { both(z, localA, centralA, 8, 100); }, ZResourceOk, kFails,
         kContents},
        {"stored size claimed larger than the stored bytes",
         [&](std::string& z) { both(z, localB, centralB, 8, 300001); }, ZResourceOk, kContents,
         kFails},
        {"stored size claimed far beyond the stored bytes",
         [&](std::string& z) { both(z, localB, centralB, 8, 300000000); }, ZResourceOk, kContents,
         kFails},
        {"size beyond what deflate can give",
         [&](std::string& z) { both(z, localA, centralA, 8, compressedA * 1032 + 1025); },
         ZResourceOk, kFails, kContents},
        {"huge claimed size", [&](std::string& z) { both(z, localA, centralA, 8, 0xFFFFFFF0u); },
         ZResourceOk, kFails, kContents},
        // A claim past the directory's start is refused at mount; the neighbour it covers stays.
        {"compressed size past the archive",
         [&](std::string& z) { both(z, localA, centralA, 4, 0x7FFFFFF0u); }, ZResourceOk, kMissing,
         kContents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string damaged = good;
        c.damage(damaged);
        std::string path = save("damaged.zip", damaged);
        ZResourceArchiveZip archive;
        // A refused mount has nothing left to read, so those cases stop here.
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), c.mounted);
        if (c.mounted != ZResourceOk) continue;
        const struct {
            const char* name;
            Outcome outcome;
            const std::string& contents;
        } entries[] = {{"a.txt", c.a, text}, {"b.bin", c.b, bytes}};
        for (const auto& e : entries) {
            SCOPED_TRACE(e.name);
            std::string read, loaded;
            ZResourceStat stat;
            EXPECT_EQ(archive.statFile(e.name, &stat), e.outcome != kMissing);
            EXPECT_EQ(readEntry(archive, e.name, read), e.outcome == kContents);
            EXPECT_EQ(loadEntry(archive, e.name, loaded), e.outcome == kContents);
            if (e.outcome == kContents) {
                EXPECT_TRUE(read == e.contents);
                EXPECT_TRUE(loaded == e.contents);
            }
        }
    }
    // Claimed sizes are refused before anything is allocated for them.
    getrusage(RUSAGE_SELF, &usage);
    // 128L * 1024 kilobytes allows 128 MiB of growth. That is well under the 300000000-byte and
    // near-4 GiB claims made above.
    EXPECT_LT(usage.ru_maxrss - peakBefore, 128L * 1024);  // kilobytes
}

// Whatever one damaged byte or a cut does, an entry either fails or reads exactly as written.
TEST_F(ZipArchiveTest, EveryCutAndFlippedByteGivesAnErrorOrTheTruth) {
    // Tries every prefix length and every single-byte inversion of a small zip with text, noise
    // and a folder. Every mount either succeeds or reports no archive. Any entry that does read,
    // by either way, must read exactly as written.
    const std::vector<Item> items = {
        {"a.txt", textFor("a", 300)}, {"b.bin", noise(50, 9), 0}, {"d/", "", 0}};
    std::string goodPath = dir.file("small.zip");
    ASSERT_TRUE(writeZip(goodPath, items));
    const std::string good = readFile(goodPath);

    auto check = [&](const std::string& bytes, const std::string& label) {
        std::string path = save("mutant.zip", bytes);
        ZResourceArchiveZip archive;
        long result = archive.openArchive(path.c_str(), 0, nullptr);
        ASSERT_TRUE(result == ZResourceOk || result == ZResourceErrorNoArchive) << label;
        for (const Item& item : items) {
            std::string read, loaded;
            if (readEntry(archive, item.name.c_str(), read)) {
                ASSERT_TRUE(read == item.data) << label << " " << item.name;
            }
            if (loadEntry(archive, item.name.c_str(), loaded)) {
                ASSERT_TRUE(loaded == item.data) << label << " " << item.name;
            }
        }
    };
    for (size_t length = 0; length < good.size(); length++)
        check(good.substr(0, length), "cut at " + std::to_string(length));
    for (size_t at = 0; at < good.size(); at++) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        check(flipped, "flipped at " + std::to_string(at));
    }
}

// ---- Encrypted entries ----

TEST_F(ZipArchiveTest, TraditionalEncryption) {
    // secret.txt is built with the traditional cipher next to a plain entry. The archive's
    // password decides whether the secret reads, and a damaged body fails even with the right
    // password. The password tazeI differs from tazel only in the capital I.
    const std::string text = textFor("secret", 4000);
    const struct {
        const char* label;
        uint16_t method;
        bool descriptor;
        const char* archivePassword;
        const char* entryPassword;
        size_t flip;  // a payload byte to damage; 0 for none
        bool opens;
    } cases[] = {
        {"stored", 0, false, "tazel", "tazel", 0, true},
        {"deflated", Z_DEFLATED, false, "tazel", "tazel", 0, true},
        {"check byte from the time", Z_DEFLATED, true, "tazel", "tazel", 0, true},
        {"wrong password", Z_DEFLATED, false, "tazeI", "tazel", 0, false},
        {"wrong password, stored", 0, false, "tazeI", "tazel", 0, false},
        {"no password", Z_DEFLATED, false, nullptr, "tazel", 0, false},
        {"damaged body", 0, false, "tazel", "tazel", 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The aggregate's fields follow RawEntry's order: name, data, method, crypt, password.
        RawEntry secret{"secret.txt", text, c.method, RawEntry::kTraditional, c.entryPassword};
        secret.descriptor = c.descriptor;
        RawZip zip = buildZip({secret, {"plain.txt", "not encrypted"}});
        // Offset 100 lies past the 12-byte encryption header, so the check byte still passes and
        // only the body is damaged.
        if (c.flip) zip.bytes[zip.payload[0] + c.flip] ^= 0x20;
        std::string path = save("traditional.zip", zip.bytes);
        ZResourceArchiveZip archive;
        // The mount succeeds whatever the password; only reading the encrypted entry depends on
        // it.
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, c.archivePassword), ZResourceOk);

        std::string read, loaded;
        EXPECT_EQ(readEntry(archive, "secret.txt", read), c.opens);
        EXPECT_EQ(loadEntry(archive, "secret.txt", loaded), c.opens);
        if (c.opens) {
            EXPECT_TRUE(read == text);
            EXPECT_TRUE(loaded == text);
        }
        // The password is for the encrypted entries only.
        EXPECT_TRUE(readEntry(archive, "plain.txt", read));
        EXPECT_EQ(read, "not encrypted");
    }
}

// A plain entry is followed by an AES one whose payload can be tampered with in one part. stat
// gives the real size from the directory in every case. The secret reads only with the right
// password and an untouched payload, and the plain entry reads regardless. The 300-character
// password case expects only its first 255 characters to be used.
TEST_F(ZipArchiveTest, AesEntries) {
    const std::string longPassword = textFor("password", 300);
    enum Tamper { kNone, kSalt, kVerifier, kBody, kCode };
    const struct {
        const char* label;
        int strength;
        uint16_t method;
        int version;
        std::string data;
        std::string archivePassword;
        std::string entryPassword;
        Tamper tamper;
        bool wrongCrc;
        std::string prefix;
        bool opens;
    } cases[] = {
        {"AES-128 stored", 1, 0, 2, noise(1000, 1), "pw", "pw", kNone, false, "", true},
        {"AES-256 deflated", 3, Z_DEFLATED, 2, textFor("aes", 60000), "pw", "pw", kNone, false, "",
         true},
        {"AES-192 deflated, CRC kept", 2, Z_DEFLATED, 1, textFor("crc", 3000), "pw", "pw", kNone,
         false, "", true},
        // Past 256 blocks the counter carries into its second byte.
        {"AES-128 stored, long", 1, 0, 2, noise(10000, 2), "pw", "pw", kNone, false, "", true},
        {"AES-256 empty", 3, Z_DEFLATED, 2, "", "pw", "pw", kNone, false, "", true},
        {"data before the zip", 3, Z_DEFLATED, 2, textFor("stub", 2000), "pw", "pw", kNone, false,
         noise(333, 4), true},
        {"password kept to 255 characters", 1, Z_DEFLATED, 2, textFor("long", 500), longPassword,
         longPassword.substr(0, 255), kNone, false, "", true},
        {"wrong password", 1, Z_DEFLATED, 2, textFor("a", 500), "pW", "pw", kNone, false, "",
         false},
        {"no password", 1, Z_DEFLATED, 2, textFor("a", 500), "", "pw", kNone, false, "", false},
        {"salt tampered", 1, 0, 2, noise(500, 6), "pw", "pw", kSalt, false, "", false},
        {"verifier tampered", 1, 0, 2, noise(500, 6), "pw", "pw", kVerifier, false, "", false},
        {"data tampered", 3, 0, 2, noise(500, 6), "pw", "pw", kBody, false, "", false},
        {"authentication code tampered", 3, Z_DEFLATED, 2, textFor("b", 500), "pw", "pw", kCode,
         false, "", false},
        {"CRC kept but wrong", 2, Z_DEFLATED, 1, textFor("c", 500), "pw", "pw", kNone, true, "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RawEntry secret{"secret.bin", c.data, c.method, RawEntry::kAes, c.entryPassword};
        secret.strength = c.strength;
        secret.aesVersion = c.version;
        secret.wrongCrc = c.wrongCrc;
        // The secret is entry 1, so payload[1] and payloadLength[1] locate its salt, verifier,
        // body and code.
        RawZip zip = buildZip({{"plain.txt", "in the clear"}, secret}, c.prefix);
        // The salt length for the strength, as in aesEncrypt: 8, 12 or 16 bytes.
        size_t salt = 4 + 4 * static_cast<size_t>(c.strength);
        size_t at = zip.payload[1];
        switch (c.tamper) {
            case kNone:
                break;
            case kSalt:
                zip.bytes[at] ^= 1;
                break;
            case kVerifier:
                zip.bytes[at + salt] ^= 1;
                break;
            case kBody:
                // Byte 7 of the encrypted body, after the salt and the two verifier bytes.
                zip.bytes[at + salt + 2 + 7] ^= 1;
                break;
            case kCode:
                // The payload's last byte is the last of the ten code bytes.
                zip.bytes[at + zip.payloadLength[1] - 1] ^= 1;
                break;
        }
        std::string path = save("aes.zip", zip.bytes);
        ZResourceArchiveZip archive;
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, c.archivePassword.c_str()), ZResourceOk);

        ZResourceStat stat;
        ASSERT_TRUE(archive.statFile("secret.bin", &stat));
        EXPECT_EQ(stat.size, static_cast<int64_t>(c.data.size()));
        std::string read, loaded;
        EXPECT_EQ(readEntry(archive, "secret.bin", read), c.opens);
        EXPECT_EQ(loadEntry(archive, "secret.bin", loaded), c.opens);
        if (c.opens) {
            EXPECT_TRUE(read == c.data);
            EXPECT_TRUE(loaded == c.data);
        }
        EXPECT_TRUE(readEntry(archive, "plain.txt", read));
        EXPECT_EQ(read, "in the clear");
    }
}

// Each case writes the same false value into both the directory record (size fields from 20) and
// the local header (size fields from 18). The mount succeeds, but the entry must neither open nor
// load. A compressed size of 20 is exactly the salt, verifier and code at strength 1 (8 + 2 + 10),
// with no room for the 400-byte body.
TEST_F(ZipArchiveTest, AesSizeClaimsAreCheckedAgainstTheArchive) {
    RawEntry secret{"secret.bin", noise(400, 8), 0, RawEntry::kAes, "pw"};
    const RawZip zip = buildZip({secret});
    const size_t central = recordOf(zip.bytes, "secret.bin", true);
    const size_t local = recordOf(zip.bytes, "secret.bin", false);
    const struct {
        const char* label;
        size_t field;  // from the size fields' start: 0 compressed, 4 uncompressed
        uint32_t value;
    } cases[] = {
        {"compressed past the archive", 0, 0x7FFFFF00u},
        {"compressed shorter than salt, verifier and code", 0, 20},
        {"stored size other than the data", 4, 401},
        {"huge uncompressed", 4, 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = zip.bytes;
        patch32(bytes, central + 20 + c.field, c.value);
        patch32(bytes, local + 18 + c.field, c.value);
        std::string path = save("claims.zip", bytes);
        ZResourceArchiveZip archive;
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, "pw"), ZResourceOk);
        std::string contents;
        EXPECT_FALSE(readEntry(archive, "secret.bin", contents));
        EXPECT_FALSE(loadEntry(archive, "secret.bin", contents));
    }
}

// ---- Zip64 ----

TEST_F(ZipArchiveTest, Zip64FieldsGiveTheRealSizesAndOffsets) {
    // In each layout, the first two entries carry zip64 fields as the case sets them and a third
    // has none. Every entry must stat with its real size and read in full both ways.
    const std::string text = textFor("zip64", 7000);
    const std::string bytes = noise(900, 12);
    const int kAll = kZip64Size | kZip64Compressed | kZip64Offset;
    const struct {
        const char* label;
        int zip64;
        uint16_t method;
        RawEntry::Crypt crypt;
        bool descriptor;
        bool end64;
    } cases[] = {
        // What zip -fz writes: the uncompressed size alone, and the 64-bit end records.
        {"uncompressed size, deflated", kZip64Size, Z_DEFLATED, RawEntry::kPlain, false, true},
        {"uncompressed size, stored", kZip64Size, 0, RawEntry::kPlain, false, false},
        {"both sizes", kZip64Size | kZip64Compressed, Z_DEFLATED, RawEntry::kPlain, false, false},
        {"offset alone", kZip64Offset, 0, RawEntry::kPlain, false, true},
        {"sizes and offset", kAll, Z_DEFLATED, RawEntry::kPlain, false, true},
        {"sizes after the data", kAll, Z_DEFLATED, RawEntry::kPlain, true, false},
        {"traditional encryption", kAll, Z_DEFLATED, RawEntry::kTraditional, false, true},
        {"AES", kZip64Size | kZip64Compressed, Z_DEFLATED, RawEntry::kAes, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RawEntry first{"first.txt", text, c.method, c.crypt, "pw"};
        first.zip64 = c.zip64;
        // A data descriptor is used only for unencrypted entries in these cases.
        first.descriptor = c.descriptor && c.crypt == RawEntry::kPlain;
        RawEntry second{"second.bin", bytes, 0};
        second.zip64 = c.zip64;
        RawEntry plain{"plain.txt", "no zip64 here"};
        // end64 adds the 64-bit end records, making the classic end record's counts and offsets
        // overflow marks.
        std::string path = save("zip64.zip", buildZip({first, second, plain}, "", c.end64).bytes);
        ZResourceArchiveZip archive;
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, "pw"), ZResourceOk);
        ASSERT_EQ(archive.entries().count, 3);
        for (const auto& [name, contents] : std::vector<std::pair<const char*, std::string>>{
                 {"first.txt", text}, {"second.bin", bytes}, {"plain.txt", "no zip64 here"}}) {
            SCOPED_TRACE(name);
            ZResourceStat stat;
            ASSERT_TRUE(archive.statFile(name, &stat));
            EXPECT_EQ(stat.size, static_cast<int64_t>(contents.size()));
            std::string read, loaded;
            EXPECT_TRUE(readEntry(archive, name, read));
            EXPECT_TRUE(read == contents);
            EXPECT_TRUE(loadEntry(archive, name, loaded));
            EXPECT_TRUE(loaded == contents);
        }
    }
}

// A zip64 field that lies fails the entry; it never reads as other bytes.
TEST_F(ZipArchiveTest, DamagedZip64FieldsFailCleanly) {
    // Each case changes one part of entry.txt's zip64 field in the directory. That entry must then
    // fail both ways, while after.txt still reads.
    const std::string text = textFor("lies", 3000);
    RawEntry entry{"entry.txt", text};
    entry.zip64 = kZip64Size | kZip64Compressed | kZip64Offset;
    const RawZip zip = buildZip({entry, {"after.txt", "after"}});
    const size_t central = recordOf(zip.bytes, "entry.txt", true);
    const size_t field = central + 46 + entry.name.size();  // the zip64 field's id
    const uint32_t compressed = static_cast<uint32_t>(zip.payloadLength[0]);
    // With all three flags the field's values sit at +4 (uncompressed), +12 (compressed) and +20
    // (offset) from its id. +2 is its size: 16 there is shorter than the 24 bytes of values.
    // write16 patches two bytes instead of four.
    const struct {
        const char* label;
        size_t at;  // from the field's id
        uint32_t value;
        bool write16;
    } cases[] = {
        {"field shorter than its values", 2, 16, true},
        {"field id changed", 0, 0x0002, true},
        {"uncompressed size larger", 4, static_cast<uint32_t>(text.size() + 1), false},
        {"uncompressed size smaller", 4, static_cast<uint32_t>(text.size() - 1), false},
        {"compressed size past the archive", 12, 0x7FFFFF00u, false},
        {"compressed size short", 12, compressed - 1, false},
        {"offset past the archive", 20, 0x7FFFFF00u, false},
        {"offset of another header", 20,
         static_cast<uint32_t>(recordOf(zip.bytes, "after.txt", false)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = zip.bytes;
        if (c.write16) {
            bytes[field + c.at] = static_cast<char>(c.value & 0xff);
            bytes[field + c.at + 1] = static_cast<char>(c.value >> 8);
        } else {
            // patch32 changes only the low half of an eight-byte value; the high half stays zero.
            patch32(bytes, field + c.at, c.value);
        }
        std::string path = save("lies.zip", bytes);
        ZResourceArchiveZip archive;
        ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);
        std::string read;
        EXPECT_FALSE(readEntry(archive, "entry.txt", read));
        EXPECT_FALSE(loadEntry(archive, "entry.txt", read));
        EXPECT_TRUE(readEntry(archive, "after.txt", read));
        EXPECT_EQ(read, "after");
    }
}

// ---- Zips made by other tools ----

TEST_F(ZipArchiveTest, ZipsMadeByOtherToolsReadAsTheirSources) {
    using namespace ArchiveFixtures;
    // Each fixture must mount with one log line, the "added archive" line, meaning no entry was
    // refused. It must hold exactly its files and folders. Files read and load as their sources,
    // with stat giving the same size, and folders answer stat.
    const std::vector<std::string> all = allFiles();
    const std::vector<std::string> folders = allFolders();
    const struct {
        const char* file;
        const char* password;
        std::vector<std::string> files;
        std::vector<std::string> folders;
    } cases[] = {
        {"infozip.zip", nullptr, all, folders},
        {"infozip-zip64.zip", nullptr, all, folders},
        {"infozip-stream.zip", nullptr, all, folders},
        {"infozip-encrypted.zip", "secret", {"a.txt", "text.txt", "noise.bin"}, {}},
        {"7z.zip", nullptr, {"a.txt", "text.txt", "noise.bin", "sub/c.txt"}, {"sub/"}},
        {"7z-aes.zip", "secret", {"a.txt", "text.txt"}, {}},
        {"empty.zip", nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = path(c.file);
        ZResourceArchiveZip archive;
        // Nothing of theirs is refused as overlapping another entry.
        std::vector<std::string> messages = loggedMessages(
            [&] { ASSERT_EQ(archive.openArchive(file.c_str(), 0, c.password), ZResourceOk); });
        // The one expected line is the mount's own; any refusal would add a warning.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].find("Resource: added archive '" + file + "'"), 0u);
        EXPECT_EQ(archive.entries().count, static_cast<int32_t>(c.files.size() + c.folders.size()));
        for (const std::string& name : c.files) {
            SCOPED_TRACE(name);
            const std::string expected = source(name);
            std::string read, loaded;
            EXPECT_TRUE(readEntry(archive, name.c_str(), read));
            EXPECT_TRUE(read == expected);
            EXPECT_TRUE(loadEntry(archive, name.c_str(), loaded));
            EXPECT_TRUE(loaded == expected);
            ZResourceStat stat;
            ASSERT_TRUE(archive.statFile(name.c_str(), &stat));
            EXPECT_EQ(stat.size, static_cast<int64_t>(expected.size()));
        }
        for (const std::string& name : c.folders) {
            ZResourceStat stat;
            EXPECT_TRUE(archive.statFile(name.c_str(), &stat)) << name;
        }
    }
}

// An unreadable entry fails both ways and logs its reason each time: one ERROR line from readEntry
// and an identical one from loadEntry. A wrong password is given as "Secret" for fixtures made
// with "secret".
TEST_F(ZipArchiveTest, EntriesThatCannotBeReadSayWhy) {
    using namespace ArchiveFixtures;
    const struct {
        const char* file;
        const char* password;
        const char* entry;
        const char* why;
    } cases[] = {
        {"7z-deflate64.zip", nullptr, "text.txt",
         "uses unsupported compression method 9 (Deflate64)"},
        {"7z-bzip2.zip", nullptr, "text.txt", "uses unsupported compression method 12 (BZip2)"},
        {"7z-lzma.zip", nullptr, "text.txt", "uses unsupported compression method 14 (LZMA)"},
        {"7z-ppmd.zip", nullptr, "text.txt", "uses unsupported compression method 98 (PPMd)"},
        {"infozip-encrypted.zip", nullptr, "text.txt", "is encrypted and no password was given"},
        {"infozip-encrypted.zip", "Secret", "text.txt", "was not decrypted: wrong password"},
        {"7z-aes.zip", nullptr, "a.txt", "is encrypted and no password was given"},
        {"7z-aes.zip", "Secret", "a.txt", "was not decrypted: wrong password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.password ? c.password : "(none)"));
        std::string file = path(c.file);
        ZResourceArchiveZip archive;
        ASSERT_EQ(archive.openArchive(file.c_str(), 0, c.password), ZResourceOk);
        std::vector<std::string> messages = loggedMessages([&] {
            std::string contents;
            EXPECT_FALSE(readEntry(archive, c.entry, contents));
            EXPECT_FALSE(loadEntry(archive, c.entry, contents));
        });
        // The line quotes the entry and the archive path, then the reason, then the level.
        std::string expected = std::string("Resource: '") + c.entry + "' in archive '" + file +
                               "' " + c.why + ", ERROR";
        EXPECT_EQ(messages, (std::vector<std::string>{expected, expected}));
    }
}

// What a name finds, the same for stat, open and whole-file load: a file's contents, a folder
// (known to stat only, and as no folder: the zip rule), or nothing.
struct ZipLookup {
    std::string name;
    // kFolder expects stat to succeed with size 0 and isFolder false, and open and load to fail.
    // contents defaults to empty, so that size check falls out of it.
    enum { kFile, kFolder, kMissing } kind;
    std::string contents = {};
};

// Checks stat, open and whole-file load of each name against one expected kind, so the three must
// agree. The trace shows the first 30 characters and the length, since these names run to hundreds
// of characters.
void expectZipLookups(ZResourceArchiveZip& archive, const std::vector<ZipLookup>& lookups) {
    for (const ZipLookup& lookup : lookups) {
        SCOPED_TRACE(lookup.name.substr(0, 30) + "... of " + std::to_string(lookup.name.size()));
        // Prefilled with values statFile does not report, so the checks see what the call wrote.
        ZResourceStat stat = {true, false, 0, -1};
        EXPECT_EQ(archive.statFile(lookup.name.c_str(), &stat), lookup.kind != ZipLookup::kMissing);
        if (lookup.kind != ZipLookup::kMissing) {
            EXPECT_FALSE(stat.isFolder);
            EXPECT_EQ(stat.size, static_cast<int64_t>(lookup.contents.size()));
        }
        std::string read, loaded;
        EXPECT_EQ(readEntry(archive, lookup.name.c_str(), read), lookup.kind == ZipLookup::kFile);
        EXPECT_EQ(loadEntry(archive, lookup.name.c_str(), loaded), lookup.kind == ZipLookup::kFile);
        if (lookup.kind == ZipLookup::kFile) {
            EXPECT_EQ(read, lookup.contents);
            EXPECT_EQ(loaded, lookup.contents);
        }
    }
}

// Each entry is found by the whole name its tool wrote; the first 259 characters of a longer
// name are a name of their own (a folder, another file) or none.
TEST_F(ZipArchiveTest, LongNamesAreFoundWholeAndTheirFirstCharactersMeanNothingElse) {
    using namespace ArchiveFixtures;
    std::string file = path("long-names.zip");
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(file.c_str(), 0, nullptr), ZResourceOk);
    // A 259-character prefix of a longer name is missing unless that prefix is itself an entry, a
    // folder or a file. One character more than a twin's name finds nothing.
    expectZipLookups(archive, {
                                  {kZipLong, ZipLookup::kFile, "a name of 309 characters\n"},
                                  {kZipLong.substr(0, 259), ZipLookup::kMissing},
                                  {kZipCutFolder, ZipLookup::kFolder},
                                  {kZipUnderCutFolder, ZipLookup::kFile,
                                   "under a folder named by its first 259 characters\n"},
                                  {kZipTwin, ZipLookup::kFile, "259 characters\n"},
                                  {kZipTwinLonger, ZipLookup::kFile, "259 characters and more\n"},
                                  {kZipTwinLonger.substr(0, 260), ZipLookup::kMissing},
                              });

    // Listing hands out names of up to 259 characters: a longer one is left out, not cut to
    // its twin's name.
    std::vector<std::string> listed;
    // Collects every listed name across both enumerateFolder calls.
    auto collect = [](const char* name, bool, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
        return true;
    };
    std::vector<std::string> messages = loggedMessages([&] {
        EXPECT_TRUE(archive.enumerateFolder("", collect, &listed));
        EXPECT_TRUE(archive.enumerateFolder(kZipCutFolder.c_str(), collect, &listed));
    });
    // The root lists kZipTwin and the cut folder lists file.txt. kZipTwinLonger is left out rather
    // than listed under its twin's name.
    EXPECT_EQ(listed, (std::vector<std::string>{kZipTwin, "file.txt"}));
    ASSERT_EQ(messages.size(), 1u);
    // The one warning starts with the skipped name's first 100 characters.
    EXPECT_EQ(messages[0].rfind("Resource: '" + kZipTwinLonger.substr(0, 100), 0), 0u);
    EXPECT_NE(messages[0].find("' in archive '" + file +
                               "' is not listed: its name in the folder is longer than 259 "
                               "characters, WARNING"),
              std::string::npos);
}

// Records whose stored bytes overlap would each inflate the same data: all of them are refused
// at mount, the rest of the archive stays.
TEST_F(ZipArchiveTest, EntriesWhoseDataOverlapAreRefusedAtMount) {
    using namespace ArchiveFixtures;
    // The line that names one refused entry. Messages from the mount are compared after the first,
    // which is the "added archive" line.
    auto refusal = [](const std::string& entry, const std::string& file) {
        return "Resource: '" + entry + "' in archive '" + file +
               "' overlaps the data of another entry: refused, WARNING";
    };
    std::vector<std::string> copies;
    // copy01.bin to copy12.bin. With kernel.bin that makes 13 refusals, so ten are named and one
    // line counts the other three.
    for (int i = 1; i <= 12; i++)
        copies.push_back((i < 10 ? "copy0" : "copy") + std::to_string(i) + ".bin");
    std::vector<std::string> sharing = {"kernel.bin"};
    sharing.insert(sharing.end(), copies.begin(), copies.end());
    std::string textGood;
    for (int i = 0; i < 20; i++) textGood += "read as written\n";

    const struct {
        const char* file;
        std::vector<std::pair<std::string, std::string>> kept;  // name, contents
        std::vector<std::string> refused;                       // in directory order
    } cases[] = {
        {"overlap-shared-header.zip", {{"good.txt", textGood}}, sharing},
        {"overlap-into-next.zip", {{"c.txt", "charlie\n"}}, {"a.txt", "b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = path(c.file);
        ZResourceArchiveZip archive;
        std::vector<std::string> messages = loggedMessages(
            [&] { ASSERT_EQ(archive.openArchive(file.c_str(), 0, nullptr), ZResourceOk); });

        // Ten are named; a last line counts the others.
        std::vector<std::string> expected;
        // At most ten refusals are named, in directory order, and a final line counts the rest.
        for (size_t i = 0; i < c.refused.size() && i < 10; i++)
            expected.push_back(refusal(c.refused[i], file));
        if (c.refused.size() > 10)
            expected.push_back("Resource: archive '" + file +
                               "': " + std::to_string(c.refused.size() - 10) +
                               " more entries refused, WARNING");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.end()), expected);

        // Refused entries are not in the list, so the count equals what was kept.
        EXPECT_EQ(archive.entries().count, static_cast<int32_t>(c.kept.size()));
        std::vector<ZipLookup> lookups;
        for (const auto& [name, contents] : c.kept)
            lookups.push_back({name, ZipLookup::kFile, contents});
        for (const std::string& name : c.refused) lookups.push_back({name, ZipLookup::kMissing});
        expectZipLookups(archive, lookups);
    }
}

// Where each claim ends: a local header's fixed part and the stored bytes, from the header's
// offset, all before the directory. Claims that touch are not an overlap; one byte more is.
TEST_F(ZipArchiveTest, OverlapsAreFoundWhereverTwoClaimsShareAByte) {
    // A claim runs from the local header's offset over its 30 fixed bytes plus the stored size.
    // With a's header at 0, a size of localB - 30 ends exactly at localB and passes. localB - 29
    // takes one byte of b's header, and both are refused. A claim past the directory's start
    // refuses only the entry that makes it.
    const std::string a = textFor("a", 200), b = noise(300, 3), c = "charlie";
    std::string goodPath = dir.file("three.zip");
    // All three are stored, so each compressed size equals its data's size.
    ASSERT_TRUE(writeZip(goodPath, {{"a.txt", a, 0}, {"b.bin", b, 0}, {"c.txt", c, 0}}));
    const std::string good = readFile(goodPath);
    const uint32_t localA = static_cast<uint32_t>(recordOf(good, "a.txt", false));
    const uint32_t localB = static_cast<uint32_t>(recordOf(good, "b.bin", false));
    const uint32_t localC = static_cast<uint32_t>(recordOf(good, "c.txt", false));
    const size_t centralA = recordOf(good, "a.txt", true);
    const size_t centralB = recordOf(good, "b.bin", true);
    const size_t centralC = recordOf(good, "c.txt", true);
    // Offset 16 in the end record holds where the directory starts.
    const uint32_t directory = get32(good, good.rfind(std::string("PK\5\6", 4)) + 16);
    ASSERT_EQ(localA, 0u);
    ASSERT_LT(localB, localC);

    const std::string overlaps = "overlaps the data of another entry";
    const std::string pastEntries = "claims data past the start of the archive's directory";
    const struct {
        const char* label;
        size_t at;  // a directory record's field: +20 stored size, +42 local header's offset
        uint32_t value;
        std::vector<std::pair<std::string, std::string>> refused;  // name, why
    } cases[] = {
        {"intact", centralA + 20, static_cast<uint32_t>(a.size()), {}},
        {"a's claim ends where b's local header starts", centralA + 20, localB - 30, {}},
        {"a's claim runs one byte into b's local header",
         centralA + 20,
         localB - 29,
         {{"a.txt", overlaps}, {"b.bin", overlaps}}},
        {"b's record points at a's local header",
         centralB + 42,
         localA,
         {{"a.txt", overlaps}, {"b.bin", overlaps}}},
        {"c's record points into a's data",
         centralC + 42,
         localA + 40,
         {{"a.txt", overlaps}, {"c.txt", overlaps}}},
        // b lies wholly inside a's claim, and c overlaps a alone: found all the same.
        {"a's claim runs over b and one byte into c",
         centralA + 20,
         localC - 29,
         {{"a.txt", overlaps}, {"b.bin", overlaps}, {"c.txt", overlaps}}},
        {"c's claim ends where the directory starts", centralC + 20, directory - localC - 30, {}},
        {"c's claim runs one byte into the directory",
         centralC + 20,
         directory - localC - 29,
         {{"c.txt", pastEntries}}},
        {"a's claim runs past the directory", centralA + 20, 0x7FFFFFF0u, {{"a.txt", pastEntries}}},
        {"b's record points past the archive",
         centralB + 42,
         0x7FFFFFF0u,
         {{"b.bin", pastEntries}}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        std::string bytes = good;
        // Each case patches one 32-bit field in a fresh copy of the good zip.
        patch32(bytes, cs.at, cs.value);
        std::string path = save("patched.zip", bytes);
        ZResourceArchiveZip archive;
        std::vector<std::string> messages = loggedMessages(
            [&] { ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk); });
        std::vector<std::string> expected;
        for (const auto& [name, why] : cs.refused)
            expected.push_back("Resource: '" + name + "' in archive '" + path + "' " + why +
                               ": refused, WARNING");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.end()), expected);
        for (const char* name : {"a.txt", "b.bin", "c.txt"}) {
            bool refused = false;
            for (const auto& entry : cs.refused) refused |= entry.first == name;
            ZResourceStat stat;
            EXPECT_EQ(archive.statFile(name, &stat), !refused) << name;
        }
    }
}

// The end record alone is 22 bytes; offset 20 is its comment length, and 8 and 10 its two entry
// counts. It mounts only when the comment length matches the bytes that follow and the counts are
// zero. In every case the archive then holds nothing, and listing its root succeeds with no calls.
TEST_F(ZipArchiveTest, ZipOfNothingButItsEndRecordMountsEmpty) {
    std::string endRecord = buildZip({}).bytes;
    ASSERT_EQ(endRecord.size(), 22u);
    std::string withComment = endRecord;
    // A comment length of 5 matches the five bytes of "hello" appended next.
    withComment[20] = 5;
    withComment += "hello";
    std::string wrongComment = withComment + "!";
    std::string counted = endRecord;
    // Both entry counts now claim one entry, though the directory is empty.
    counted[8] = counted[10] = 1;
    const struct {
        const char* label;
        std::string bytes;
        long result;
    } cases[] = {
        {"end record", endRecord, ZResourceOk},
        {"with its comment", withComment, ZResourceOk},
        {"with more than its comment", wrongComment, ZResourceErrorNoArchive},
        {"counting an entry", counted, ZResourceErrorNoArchive},
        {"cut short", endRecord.substr(0, 21), ZResourceErrorNoArchive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = save("empty.zip", c.bytes);
        ZResourceArchiveZip archive;
        EXPECT_EQ(archive.openArchive(path.c_str(), 0, nullptr), c.result);
        EXPECT_EQ(archive.entries().count, 0);
        ZResourceStat stat;
        EXPECT_FALSE(archive.statFile("", &stat));
        EXPECT_EQ(archive.openFile("a"), nullptr);
        int listed = 0;
        auto count = [](const char*, bool, void* user) {
            ++*static_cast<int*>(user);
            return true;
        };
        EXPECT_TRUE(archive.enumerateFolder("", count, &listed));
        EXPECT_EQ(listed, 0);
    }
}

// ---- Process-wide state and threads ----

TEST_F(ZipArchiveTest, LockLivesFromTheFirstToTheLastZipArchive) {
    // The lock is created with the first live ZResourceArchiveZip and freed with the last. No
    // other instance may be alive when this test starts, or the first check fails.
    ASSERT_EQ(ZResourceArchiveZip::globalLock(), nullptr);
    auto* first = new ZResourceArchiveZip();
    ZSysLock* lock = ZResourceArchiveZip::globalLock();
    EXPECT_NE(lock, nullptr);
    auto* second = new ZResourceArchiveZip();
    EXPECT_EQ(ZResourceArchiveZip::globalLock(), lock);
    delete first;
    EXPECT_EQ(ZResourceArchiveZip::globalLock(), lock);
    delete second;
    EXPECT_EQ(ZResourceArchiveZip::globalLock(), nullptr);
}

// 24 entries of 1 to 115070 bytes (1 + i * 5003), text or noise, stored for odd i and deflated for
// even i. Eight threads each run 40 rounds, mixing whole loads with two files read in uneven
// pieces. Afterwards every entry must be back to no references and no shared buffer.
TEST_F(ZipArchiveTest, ThreadsOpenAndReadEntriesConcurrently) {
    std::vector<Item> items;
    for (int i = 0; i < 24; i++) {
        std::string name = "t" + std::to_string(i) + ".bin";
        size_t size = 1 + static_cast<size_t>(i) * 5003;
        // 8 is Z_DEFLATED's value, so even i compresses and odd i is stored.
        items.push_back({name, i % 3 ? textFor(name, size) : noise(size, i), i % 2 ? 0 : 8});
    }
    std::string path = dir.file("threads.zip");
    ASSERT_TRUE(writeZip(path, items));
    ZResourceArchiveZip archive;
    ASSERT_EQ(archive.openArchive(path.c_str(), 0, nullptr), ZResourceOk);

    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            uint32_t state = 12345u + static_cast<uint32_t>(t);
            // Each thread has its own seeded generator, so its choices repeat from run to run,
            // though the interleaving does not.
            auto next = [&state] {
                state = state * 1664525u + 1013904223u;
                return state >> 8;
            };
            for (int round = 0; round < 40; round++) {
                const Item& a = items[next() % items.size()];
                const Item& b = items[next() % items.size()];
                // About one round in four loads a whole entry instead of opening two files.
                if (next() % 4 == 0) {
                    std::string loaded;
                    if (!loadEntry(archive, a.name.c_str(), loaded)) failed++;
                    if (loaded != a.data) wrong++;
                    continue;
                }
                // Two files open at once, read in uneven pieces.
                std::unique_ptr<ZResourceFile> first(archive.openFile(a.name.c_str()));
                std::unique_ptr<ZResourceFile> second(archive.openFile(b.name.c_str()));
                if (!first || !second) {
                    failed++;
                    continue;
                }
                std::string read(a.data.size(), '\0');
                for (size_t done = 0; done < read.size();) {
                    // Pieces of 1 to 9000 bytes, cut short at the end so the last piece fits.
                    size_t piece = std::min<size_t>(1 + next() % 9000, read.size() - done);
                    if (first->read(&read[done], piece) != ZResourceOk) failed++;
                    done += piece;
                }
                if (read != a.data) wrong++;
                std::string other(b.data.size(), '\0');
                if (second->read(&other[0], other.size()) != ZResourceOk || other != b.data)
                    wrong++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // After all threads join, every entry must have dropped its references and freed its shared
    // buffer.
    for (const ZResourceArchiveZipEntry* entry : archive.entries()) {
        EXPECT_EQ(entry->referenceCount, 0) << entry->name;
        EXPECT_EQ(entry->contents, nullptr) << entry->name;
    }
}

// ---- Through the file system ----
// Mounts and the log are process-wide: these run in a child process (threadsafe death tests
// re-execute the program) that reports on standard error.

class ZipArchiveDeathTest : public ::testing::Test {
protected:
    // Threadsafe style re-executes the test binary for the child, so the child starts without the
    // parent's mounts, log or hooks.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    TempDir dir{"BRAMBLE_TEST_DEATH_DIR"};
};

// Mounts four archives with the log written to a file and checks each "added archive" line. A
// prefixed empty zip and a bare end record both count 0 entries, one entry uses the singular, and
// a folder counts as an entry. _exit ends the child without running exit handlers.
TEST_F(ZipArchiveDeathTest, LogsTheNumberOfEntries) {
    std::string none = dir.file("none.zip");
    std::string bare = dir.file("bare.zip");
    std::string one = dir.file("one.zip");
    std::string three = dir.file("three.zip");
    // The seven-byte prefix comes before an end record with no entries.
    writeFile(none, buildZip({}, "#!stub\n").bytes);
    writeFile(bare, buildZip({}).bytes);  // the end record alone
    ASSERT_TRUE(writeZip(one, {{"a", "a"}}));
    ASSERT_TRUE(writeZip(three, {{"a", "a"}, {"b/", "", 0}, {"b/c", "c"}}));
    std::string log = dir.file("log.txt");
    EXPECT_EXIT(
        {
            ZResource::initialize();
            ZCore::enableLog(log.c_str(), "G", "V", false);
            for (const std::string& path : {none, bare, one, three}) {
                ZResourceArchiveZip archive;
                archive.openArchive(path.c_str(), 0, nullptr);
            }
            ZCore::disableLog();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::string text = readFile(log);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(": Resource: added archive '" + none + "' with 0 entries\n"),
              std::string::npos);
    EXPECT_NE(text.find(": Resource: added archive '" + bare + "' with 0 entries\n"),
              std::string::npos);
    EXPECT_NE(text.find(": Resource: added archive '" + one + "' with 1 entry\n"),
              std::string::npos);
    EXPECT_NE(text.find(": Resource: added archive '" + three + "' with 3 entries\n"),
              std::string::npos);
}

// The file system hands archives the whole request, and they compare it with whole names: open,
// whole-file load and stat agree on what each name means, however long.
TEST_F(ZipArchiveDeathTest, LongNamesMeanOneThingThroughTheFileSystem) {
    using namespace ArchiveFixtures;
    // Mounts a zip and a tar fixture through the file system. Every long file name must open and
    // read, load whole, and stat with its size. The cut folders must stat with size 0 and neither
    // open nor load. The child prints its counts, and the parent matches them in standard error.
    auto child = [] {
        ZResource::initialize();
        int mounted = 0;
        // mounted counts successful mounts; 2 means both archives were added.
        for (const char* file : {"long-names.zip", "long-names-gnu.tar"})
            mounted += ZResource::addArchive(path(file).c_str(), 0, nullptr) == ZResourceOk;
        const std::pair<std::string, std::string> files[] = {
            {kZipLong, "a name of 309 characters\n"},
            {kZipUnderCutFolder, "under a folder named by its first 259 characters\n"},
            {kZipTwin, "259 characters\n"},
            {kZipTwinLonger, "259 characters and more\n"},
            {kTarUnderCutFolder, "under a folder named by its first 255 characters\n"},
            {kTarTwinLonger, "255 characters and more\n"},
        };
        int wrong = 0;
        for (const auto& [name, expected] : files) {
            ZResource file;
            std::string read(expected.size(), '\0');
            unsigned char* data = nullptr;
            unsigned long size = 0;
            ZResourceStat stat;
            bool ok = file.open(name.c_str(), ZResourceModeRead) == ZResourceOk &&
                      file.read(&read[0], read.size()) == ZResourceOk && read == expected &&
                      ZResource::loadResource(name.c_str(), data, size) &&
                      std::string(reinterpret_cast<char*>(data), size) == expected &&
                      ZResource::stat(name.c_str(), &stat) &&
                      stat.size == static_cast<int64_t>(expected.size());
            delete[] data;
            wrong += !ok;
        }
        // Folders: known to stat, with nothing to open or load.
        for (const std::string& name : {kZipCutFolder, kTarCutFolder}) {
            ZResource file;
            unsigned char* data = nullptr;
            unsigned long size = 0;
            ZResourceStat stat;
            // A folder counts as wrong if stat fails or gives a size, or if open or load succeeds.
            wrong += !ZResource::stat(name.c_str(), &stat) || stat.size != 0 ||
                     file.open(name.c_str(), ZResourceModeRead) == ZResourceOk ||
                     ZResource::loadResource(name.c_str(), data, size);
        }
        fprintf(stderr, "mounted=%d wrong=%d\n", mounted, wrong);
        exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "mounted=2 wrong=0");
}

// An empty zip, the zip64 fixture and a tar are mounted together. Every source file must read and
// load through the file system. hard.txt exists in the tar only, and its contents must equal
// a.txt's source.
TEST_F(ZipArchiveDeathTest, ArchivesOfOtherToolsMountAndReadThroughTheFileSystem) {
    using namespace ArchiveFixtures;
    auto child = [] {
        ZResource::initialize();
        int mounted = 0, wrong = 0;
        for (const char* file : {"empty.zip", "infozip-zip64.zip", "posix.tar"})
            mounted += ZResource::addArchive(path(file).c_str(), 0, nullptr) == ZResourceOk;
        // hard.txt is in the tar only.
        std::vector<std::pair<std::string, std::string>> files = {{"hard.txt", "a.txt"}};
        // Each source file is looked up under its own name.
        for (const std::string& name : allFiles()) files.push_back({name, name});
        for (const auto& [name, sourceName] : files) {
            std::string expected = source(sourceName);
            ZResource file;
            std::string read(expected.size(), '\0');
            unsigned char* data = nullptr;
            unsigned long size = 0;
            bool ok = file.open(name.c_str(), ZResourceModeRead) == ZResourceOk &&
                      file.read(&read[0], read.size()) == ZResourceOk && read == expected &&
                      ZResource::loadResource(name.c_str(), data, size) &&
                      std::string(reinterpret_cast<char*>(data), size) == expected;
            delete[] data;
            if (!ok) {
                fprintf(stderr, "wrong: %s\n", name.c_str());
                wrong++;
            }
        }
        fprintf(stderr, "mounted=%d wrong=%d\n", mounted, wrong);
        exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "mounted=3 wrong=0");
}

// The inner zip exists only as an entry of the outer one, so the second addArchive finds it
// through the first mount. The open uses backslashes and other letter case, which the archive's
// own lookup refuses in NamesMatchWithoutCaseOverEqualLengths. Reading past the end must report
// ZResourceErrorShort, and stat must mark the entry as archived.
TEST_F(ZipArchiveDeathTest, ZipInsideAMountedArchiveIsReadThroughTheFileSystem) {
    const std::string ini = "[config]\nstartscene=start\n" + textFor("ini", 5000);
    const std::string other = textFor("other", 700);
    std::string innerPath = dir.file("inner.zip");
    ASSERT_TRUE(writeZip(innerPath, {{"data/", "", 0}, {"data/game/game.ini", ini}}));
    std::string outer = dir.file("outer.zip");
    ASSERT_TRUE(writeZip(outer, {{"inner.zip", readFile(innerPath)}, {"other.txt", other}}));
    // Removing the inner file leaves the outer archive as the only place to find it.
    remove(innerPath.c_str());  // only the copy inside the outer archive remains

    // Every flag printed must be 1 for the expected text to match.
    EXPECT_EXIT(
        {
            ZResource::initialize();
            bool mounted = ZResource::addArchive(outer.c_str(), 0, nullptr) == ZResourceOk &&
                           ZResource::addArchive("inner.zip", 0, nullptr) == ZResourceOk;

            ZResource file;
            std::string read(ini.size(), '\0');
            bool opened = file.open("DATA\\Game\\game.INI", ZResourceModeRead) == ZResourceOk &&
                          file.read(&read[0], read.size()) == ZResourceOk && read == ini;
            char past[4];
            bool shortRead = file.read(past, sizeof(past)) == ZResourceErrorShort;
            file.close();

            ZResourceStat stat;
            bool stated = ZResource::stat("data/game/game.ini", &stat) && stat.isArchived &&
                          stat.size == static_cast<int64_t>(ini.size());
            unsigned char* data = nullptr;
            unsigned long size = 0;
            bool loaded = ZResource::loadResource("other.txt", data, size) &&
                          std::string(reinterpret_cast<char*>(data), size) == other;
            delete[] data;
            fprintf(stderr, "mounted=%d opened=%d short=%d stated=%d loaded=%d\n", mounted, opened,
                    shortRead, stated, loaded);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "mounted=1 opened=1 short=1 stated=1 loaded=1");
}

// ---- Allocations ----
// Allocation hooks cannot be removed once installed: these tests install them in a child.

// Blocks of at least g_nNoteFrom bytes allocated while it is set, the first few of them: the
// zip library's own buffers stay below the sizes a test sets.
size_t g_nNoteFrom = SIZE_MAX;
// Counts every noted block, including any beyond the four addresses kept.
int g_nLargeBlocks = 0;
// Addresses of the first four noted blocks, in allocation order.
const volatile void* g_lpLargeBlocks[4];

// Called by the sanitizer on each allocation. A block is noted only while its size reaches
// g_nNoteFrom; at SIZE_MAX nothing is noted.
void noteLargeBlock(const volatile void* block, size_t size) {
    if (size < g_nNoteFrom) return;
    if (g_nLargeBlocks < 4) g_lpLargeBlocks[g_nLargeBlocks] = block;
    g_nLargeBlocks++;
}

// Frees are not tracked; only where large blocks come from matters.
void noteFree(const volatile void*) {}

// A stored entry's bytes are read into one buffer, checked against the CRC and handed over
// whole: no second buffer of its size is made to copy them into.
TEST_F(ZipArchiveDeathTest, StoredEntriesLoadIntoTheBufferTheyAreReadInto) {
    // The installer is checked for null first. Without a sanitizer build it is absent, and the
    // test is skipped.
    if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs a sanitizer build";
    const std::string bytes = noise(300000, 21);
    const struct {
        const char* label;
        int zip64;  // read from its local header, without the zip library
    } cases[] = {{"plain", 0}, {"zip64", kZip64Size | kZip64Compressed}};
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        RawEntry entry{"stored.bin", bytes, 0};
        entry.zip64 = c.zip64;
        paths.push_back(dir.file(std::string(c.label) + ".zip"));
        writeFile(paths.back(), buildZip({entry}).bytes);
    }
    EXPECT_EXIT(
        {
            ZResource::initialize();
            __sanitizer_install_malloc_and_free_hooks(noteLargeBlock, noteFree);
            std::string report;
            for (size_t i = 0; i < paths.size(); i++) {
                ZResourceArchiveZip archive;
                archive.openArchive(paths[i].c_str(), 0, nullptr);
                unsigned char* data = nullptr;
                unsigned long size = 0;
                g_nLargeBlocks = 0;
                // Noting starts just before loadFile and stops just after, so the mount's blocks
                // are not counted. The threshold is the entry's own size, above what the zip
                // library allocates for itself.
                g_nNoteFrom = bytes.size();
                bool loaded = archive.loadFile("stored.bin", data, size);
                g_nNoteFrom = SIZE_MAX;
                bool same = loaded && size == bytes.size() && memcmp(data, bytes.data(), size) == 0;
                // handed holds when the first large block is the buffer loadFile returned, so the
                // bytes were read straight into it. The expected blocks=1 also shows that no
                // second buffer of that size was made.
                bool handed = g_nLargeBlocks > 0 && g_lpLargeBlocks[0] == data;
                report += std::string(cases[i].label) + ": same=" + std::to_string(same) +
                          " blocks=" + std::to_string(g_nLargeBlocks) +
                          " handed=" + std::to_string(handed) + "; ";
                delete[] data;
            }
            fprintf(stderr, "%s\n", report.c_str());
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "plain: same=1 blocks=1 handed=1; zip64: same=1 blocks=1 handed=1; ");
}

}  // namespace
