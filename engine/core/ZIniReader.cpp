/*
 * Reads settings from a text ini or from a hashed binary form, and writes them back in either
 * form. parseContents sniffs the magic: text is walked line by line into sections indexed by name,
 * while the binary form is decrypted and inflated when needed, then walked into entries held in a
 * hash table keyed by a salted hash of section and key. Binary entries point into m_data for their
 * values, so that buffer lives until clear(); text parsing frees it. Lookups route on m_isBinary,
 * and only text content can be changed or written. compressBuffer builds the binary form, retrying
 * random salts until no two settings share a hash.
 */
#include "ZIniReader.h"

#include <locale.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZFileWriter.h"
#include "ZInflater.h"
#include "ZLittleEndian.h"
#include "ZLog.h"
#include "ZRandom.h"
#include "ZResource.h"
#include "ZZipDecoder.h"

namespace {

// Longest section name, key or value kept by the text grammar.
constexpr unsigned long kMaxText = 255;
// Clearing the low four bits lets every magic that differs from kMagicFamily only there count as
// the hashed form; parseHashed then accepts only the known ones.
constexpr uint32_t kMagicFamilyMask = ~0xFu;
constexpr uint32_t kMagicFamily = 0x494E4210;
constexpr uint64_t kEntryHeaderSize = 5;  // hash and length byte
constexpr uint64_t kPlainHeaderSize = 12;
constexpr uint64_t kCompressedHeaderSize = 20;
// Deflate expands at most about 1032 to 1, so a stream that gives more cannot be genuine.
constexpr uint64_t kMaxInflateRatio = 1032;
// A header claiming a tiny or zero plain length still gets a usable first buffer.
constexpr uint64_t kMinInflateCapacity = 256;
// Salts tried by compressBuffer before it gives up on a collision-free table.
constexpr long kMaxSalts = 1000;
constexpr unsigned long kAesBlock = 16;

// Fewer than four bytes cannot hold a magic, so such data is taken as text.
bool isHashedForm(const unsigned char* data, uint64_t length) {
    return length >= 4 && (ZLittleEndian::read32(data) & kMagicFamilyMask) == kMagicFamily;
}

// One C locale for the whole process, made on first use and kept.
locale_t cLocale() {
    // newlocale returns 0 on failure; every caller then falls back to the thread's current locale.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Encrypts or decrypts whole AES blocks in place; false for a bad key length or a partial block.
bool aesEcbInPlace(bool encrypt, const char* key, unsigned long keyLength, unsigned char* data,
                   uint64_t length) {
    const EVP_CIPHER* cipher = ZZipDecoder::aesEcbCipher(keyLength);
    // EVP takes an int length, hence the INT_MAX bound; a null cipher means the key length is
    // unsupported.
    if (!cipher || !key || length % kAesBlock != 0 || length > INT_MAX) return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return false;
    int updated = 0;
    int finished = 0;
    // With padding off, Final adds no bytes, so the output must be exactly as long as the input.
    bool ok =
        EVP_CipherInit_ex(context, cipher, nullptr, reinterpret_cast<const unsigned char*>(key),
                          nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_CipherUpdate(context, data, &updated, data, static_cast<int>(length)) == 1 &&
        EVP_CipherFinal_ex(context, data + updated, &finished) == 1 &&
        static_cast<uint64_t>(updated) + static_cast<uint64_t>(finished) == length;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

// Walks an ini text once and calls found(section, key, value) for each setting line, until it
// returns false. Nothing is trimmed; names and values longer than 255 characters are cut.
template <class Found>
void walkIniText(const char* text, Found&& found) {
    // section carries over between lines, so each setting takes the latest header; settings before
    // any header get the empty section.
    char section[kMaxText + 1] = "";
    char key[kMaxText + 1];
    char value[kMaxText + 1];
    const char* p = text;
    while (*p) {
        if (*p == '\r' || *p == '\n') {
            p++;
            continue;
        }
        unsigned long n = 0;
        if (*p == '[') {
            // What follows the ']' on the same line is read as a line of its own.
            for (p++; *p && *p != ']' && *p != '\r' && *p != '\n'; p++) {
                // Characters past 255 are still consumed but dropped, so an overlong name is cut,
                // not split onto another line.
                if (n < kMaxText) section[n++] = *p;
            }
            section[n] = 0;
            // A header cut off by the line's end is kept as read: "[abc" followed by a newline
            // names section "abc".
            if (*p == ']') p++;
            continue;
        }
        // A line without '=' becomes a key with an empty value: "flag" gives key "flag" and value
        // "".
        for (; *p && *p != '=' && *p != '\r' && *p != '\n'; p++) {
            if (n < kMaxText) key[n++] = *p;
        }
        key[n] = 0;
        n = 0;
        if (*p == '=') {
            for (p++; *p && *p != '\r' && *p != '\n'; p++) {
                if (n < kMaxText) value[n++] = *p;
            }
        }
        value[n] = 0;
        if (!found(static_cast<const char*>(section), static_cast<const char*>(key),
                   static_cast<const char*>(value))) {
            return;
        }
    }
}

uint64_t roundUpToAesBlock(uint64_t length) {
    // Rounds up to whole AES blocks: 20 gives 32, 32 stays 32, 0 stays 0.
    return (length + kAesBlock - 1) / kAesBlock * kAesBlock;
}

void freeEntriesOut(ZList<ZIniBinHashEntryOut>& entries, ZHashTableLong& table) {
    for (ZIniBinHashEntryOut* entry : entries) {
        entries.remove(entry);
        table.hashRemove(entry);
        delete entry;
    }
}

}  // namespace

ZIniReader::~ZIniReader() {
    clear();
}

bool ZIniReader::setIni(const char* path, const char* key, unsigned long keyLength) {
    clear();
    if (!path) return false;
    // A folder opens on some systems and answers a huge length.
    ZResourceStat info;
    // A failed stat is not fatal here; open decides whether the path is readable.
    if (ZResource::stat(path, &info) && info.isFolder) return false;
    ZResource file;
    if (file.open(path, ZResourceModeRead) != ZResourceOk) return false;
    // tell reports an int, so files must be under INT_MAX bytes, and an empty file is refused.
    int length = 0;
    if (file.seek(ZResourceWhenceEnd, 0) != ZResourceOk || file.tell(length) != ZResourceOk ||
        length <= 0 || file.seek(ZResourceWhenceSet, 0) != ZResourceOk) {
        return false;
    }
    // The extra byte holds a NUL so the text walk stops at the data's end.
    unsigned char* data = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
    if (!data) return false;
    if (file.read(data, static_cast<unsigned long>(length)) != ZResourceOk) {
        delete[] data;
        return false;
    }
    data[length] = 0;
    // The reader now owns data; clear() frees it.
    m_data = data;
    m_dataLength = length;
    parseContents(key, keyLength);
    return true;
}

bool ZIniReader::setIni(const char* data, long length, const char* key, unsigned long keyLength) {
    clear();
    // Null data or a negative length gives an empty buffer, which parses as text holding no
    // settings.
    if (!data || length < 0) length = 0;
    m_data = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
    if (!m_data) return true;
    if (length > 0) std::memcpy(m_data, data, static_cast<size_t>(length));
    m_data[length] = 0;
    m_dataLength = length;
    parseContents(key, keyLength);
    return true;
}

void ZIniReader::clear() {
    for (ZIniTextSection* section : m_sections) {
        m_sections.remove(section);
        delete section;
    }
    m_sectionIndex.clear();
    m_lastSection = nullptr;
    delete[] m_entries;
    m_entries = nullptr;
    m_entryCount = 0;
    // The buckets only point at entries in m_entries, freed just above, so emptying them suffices.
    std::fill(std::begin(m_entryTable.buckets), std::end(m_entryTable.buckets), nullptr);
    delete[] m_data;
    m_data = nullptr;
    m_dataLength = 0;
    m_isBinary = false;
    m_damage = "";
    m_salt = 0;
}

long ZIniReader::getEntryCount() const {
    // The binary count is the entries actually decoded, not what the header claimed.
    if (m_isBinary) return static_cast<long>(m_entryCount);
    long count = 0;
    for (ZIniTextSection* section : m_sections) count += section->getSettings().count;
    return count;
}

void ZIniReader::parseContents(const char* key, unsigned long keyLength) {
    // The hashed form keeps m_data, since its entries point into it.
    if (isHashedForm(m_data, static_cast<uint64_t>(m_dataLength))) {
        m_isBinary = true;
        parseHashed(key, keyLength);
        return;
    }
    const char* text = reinterpret_cast<const char*>(m_data);
    uint64_t length = static_cast<uint64_t>(m_dataLength);
    // Editors may start a UTF-8 file with a byte-order mark, which would join the first name.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    // The text writer ends its files with one NUL; any other NUL or control byte means the file
    // is no text ini. It is still read up to its first NUL.
    for (uint64_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool control = (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
        if (control && !(c == 0 && i + 1 == length)) {
            setDamage("binary bytes in a text file");
            break;
        }
    }
    // The walk runs even after damage was set, so the settings before the first NUL are kept.
    walkIniText(text, [this](const char* section, const char* name, const char* value) {
        setString(section, name, value);
        return true;
    });
    // The walk hands out its own stack buffers, never pointers into m_data, so the raw bytes are
    // no longer needed.
    delete[] m_data;
    m_data = nullptr;
    m_dataLength = 0;
}

// The sizes the header claims are checked, never trusted: the zlib stream ends by itself, the
// output is bounded by what the stream can make, and the walk keeps each entry that lies wholly
// in the bytes decoded, so damage leaves the entries before it and a reason.
void ZIniReader::parseHashed(const char* key, unsigned long keyLength) {
    uint64_t length = static_cast<uint64_t>(m_dataLength);
    uint32_t magic = ZLittleEndian::read32(m_data);
    if (magic != kMagicPlain && magic != kMagicCompressed && magic != kMagicEncrypted) {
        setDamage("an unknown hashed-ini magic");
        return;
    }
    // The plain header is magic, salt and count; the compressed and encrypted forms add the plain
    // and stream lengths.
    if (length < (magic == kMagicPlain ? kPlainHeaderSize : kCompressedHeaderSize)) {
        setDamage("its header is cut short");
        return;
    }
    // Lookups hash with this salt, so they match the hashes compressBuffer wrote.
    m_salt = ZLittleEndian::read32(m_data + 4);
    uint64_t count = ZLittleEndian::read32(m_data + 8);
    if (magic == kMagicPlain) {
        walkEntries(m_data + kPlainHeaderSize, length - kPlainHeaderSize, count);
        return;
    }

    uint64_t plainLength = ZLittleEndian::read32(m_data + 12);
    uint64_t streamLength = ZLittleEndian::read32(m_data + 16);
    unsigned char* stream = m_data + kCompressedHeaderSize;
    uint64_t available = length - kCompressedHeaderSize;
    if (magic == kMagicEncrypted) {
        if (!key || !ZZipDecoder::aesEcbCipher(keyLength)) {
            setDamage("it is encrypted and no usable key was given");
        } else if (available % kAesBlock != 0) {
            setDamage("the encrypted data ends inside a block");
        } else if (!aesEcbInPlace(false, key, keyLength, stream, available)) {
            setDamage("the encrypted data could not be decrypted");
        }
        if (isDamaged()) return;
    }
    unsigned char* plain = nullptr;
    uint64_t plainSize = 0;
    uint64_t consumed = 0;
    // The claimed length only sizes the first buffer; the output never grows past what deflate
    // can make of the input, whatever the header says.
    ZInflater::End end =
        ZInflater::inflate(stream, available, MAX_WBITS, std::max(plainLength, kMinInflateCapacity),
                           available * kMaxInflateRatio, plain, plainSize, consumed);
    // Even a failed inflate may hand back a partial buffer; it replaces m_data so entries walked
    // from it stay valid.
    if (plain) {
        delete[] m_data;
        m_data = plain;
        m_dataLength = static_cast<int64_t>(plainSize);
    }
    // The encrypted form pads the stream with zeros to its last whole block.
    uint64_t streamEnd = magic == kMagicEncrypted ? roundUpToAesBlock(consumed) : consumed;
    // Only the first failing check sets a reason here: the inflater's outcome first, then the
    // lengths against the file and the header.
    if (end == ZInflater::eCorrupt) {
        setDamage("the compressed data is corrupt");
    } else if (end == ZInflater::eEarly) {
        setDamage("the compressed data ends early");
    } else if (end == ZInflater::eNoMemory) {
        setDamage("there was no memory to decode it");
    } else if (streamLength > available) {
        setDamage("its compressed length runs past the end of the file");
    } else if (streamEnd < available) {
        setDamage("bytes follow the compressed data");
    } else if (streamLength != consumed) {
        setDamage("its compressed length does not match the data");
    } else if (plainSize != plainLength) {
        setDamage("its decoded length does not match its header");
    }
    // Entries are walked from the partial output even when damaged, keeping the whole ones before
    // the damage.
    if (plain) walkEntries(plain, plainSize, count);
}

// The count bounds the walk: in the plain form nothing else tells entries from bytes after them.
void ZIniReader::walkEntries(const unsigned char* block, uint64_t blockLength, uint64_t count) {
    // However many entries the header claims, the block holds at most one per five bytes.
    uint64_t room = std::min(count, blockLength / kEntryHeaderSize);
    // A room of zero allocates nothing, and the loop below does not run.
    if (room > 0) {
        m_entries = new (std::nothrow) ZIniBinHashEntry[room];
        if (!m_entries) {
            setDamage("there was no memory to decode it");
            return;
        }
    }
    uint64_t position = 0;
    while (m_entryCount < room) {
        // Each entry is a 4-byte hash, a length byte and that many value bytes: a length byte of 3
        // needs 8 bytes from position.
        if (blockLength - position < kEntryHeaderSize) break;
        uint64_t valueLength = block[position + 4];
        if (blockLength - position - kEntryHeaderSize < valueLength) break;
        ZIniBinHashEntry& entry = m_entries[m_entryCount++];
        entry.setHashKey(static_cast<long>(ZLittleEndian::read32(block + position)));
        // The record starts at the length byte, which getString reads as record[0], followed by
        // the value.
        entry.setValueRecord(block + position + 4);
        m_entryTable.hashInsert(&entry);
        position += kEntryHeaderSize + valueLength;
    }
    uint64_t left = blockLength - position;
    // Short of the claimed count: leftover bytes mean a cut entry, none mean the header
    // overstated.
    if (m_entryCount < count) {
        setDamage(left > 0 ? "its entries run past the end of the data"
                           : "it holds fewer entries than its header says");
    } else if (left >= kEntryHeaderSize && block[position + 4] <= left - kEntryHeaderSize) {
        setDamage("it holds more entries than its header says");
    } else if (left > 0) {
        setDamage("bytes follow its last entry");
    }
}

ZIniTextSection* ZIniReader::findSection(const char* section) const {
    if (!section) return nullptr;
    // Readers and the parser ask for many keys of one section in a row.
    if (m_lastSection && std::strcmp(m_lastSection->getName(), section) == 0) return m_lastSection;
    ZIniTextSection* found = m_sectionIndex.find(section);
    if (found) m_lastSection = found;
    return found;
}

const unsigned char* ZIniReader::findValueRecord(const char* section, const char* key) const {
    // A zero entry count covers text readers and empty binaries alike.
    if (!section || !key || m_entryCount == 0) return nullptr;
    long hash = static_cast<long>(hashIniSectionKey(m_salt, section, key));
    ZObjectHashableLong* found = m_entryTable.hashFind(hash);
    return found ? static_cast<ZIniBinHashEntry*>(found)->getValueRecord() : nullptr;
}

bool ZIniReader::hasValue(const char* section, const char* key) const {
    if (m_isBinary) return findValueRecord(section, key) != nullptr;
    ZIniTextSection* found = findSection(section);
    return found && found->findSetting(key);
}

bool ZIniReader::getString(const char* section, const char* key, char* buffer,
                           unsigned long size) const {
    if (!buffer || size == 0) return false;
    const char* value = nullptr;
    unsigned long valueLength = 0;
    if (m_isBinary) {
        const unsigned char* record = findValueRecord(section, key);
        if (!record) return false;
        // Binary values carry no NUL; the length byte bounds the copy.
        value = reinterpret_cast<const char*>(record + 1);
        valueLength = record[0];
    } else {
        buffer[0] = 0;
        ZIniTextSection* found = findSection(section);
        ZIniTextSetting* setting = found ? found->findSetting(key) : nullptr;
        if (!setting) return false;
        value = setting->getValue();
        valueLength = std::strlen(value);
    }
    // Values are cut to fit: a 10-character value in a 4-byte buffer copies 3 characters and the
    // NUL.
    unsigned long copied = std::min(valueLength, size - 1);
    std::memcpy(buffer, value, copied);
    buffer[copied] = 0;
    return true;
}

long ZIniReader::getValue(const char* section, const char* key, long defaultValue) {
    // Present but non-numeric text gives 0, not defaultValue: "abc" yields 0.
    if (!getString(section, key, m_scratch, kScratchSize)) return defaultValue;
    return std::strtol(m_scratch, nullptr, 10);
}

float ZIniReader::getFloatValue(const char* section, const char* key, float defaultValue) {
    if (!getString(section, key, m_scratch, kScratchSize)) return defaultValue;
    // Parses with '.' as the decimal point whatever the process locale.
    return static_cast<float>(atofNoLocale(m_scratch));
}

bool ZIniReader::setString(const char* section, const char* key, const char* value) {
    // The binary form has no names to store, so it cannot be changed.
    if (m_isBinary || !section || !key) return false;
    ZIniTextSection* found = findSection(section);
    if (!found) {
        found = new ZIniTextSection(section);
        m_sections.addToTail(found);
        // The index keeps the section's own name pointer, which lives as long as the section.
        m_sectionIndex.insert(found->getName(), ZIniNameIndex<ZIniTextSection>::hashName(section),
                              found);
        m_lastSection = found;
    }
    found->setSetting(key, value ? value : "");
    return true;
}

bool ZIniReader::setValue(const char* section, const char* key, long value) {
    formatNoLocale(m_scratch, kScratchSize - 1, "%ld", value);
    return setString(section, key, m_scratch);
}

bool ZIniReader::setFloatValue(const char* section, const char* key, float value) {
    // %f gives six decimals with a '.', so 1.5 is stored as "1.500000".
    formatNoLocale(m_scratch, kScratchSize - 1, "%f", static_cast<double>(value));
    return setString(section, key, m_scratch);
}

bool ZIniReader::setFormattedValue(const char* section, const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformatNoLocale(m_scratch, kScratchSize - 1, format, args);
    va_end(args);
    return setString(section, key, m_scratch);
}

bool ZIniReader::writeIni(const char* path, ZIniCompressionMode mode, const char* key,
                          unsigned long keyLength) {
    if (m_isBinary || !path || !*path) return false;
    std::string text;
    for (ZIniTextSection* section : m_sections) {
        // Each section is written as "[name]", its "key=value" lines and a blank line.
        text.append("[").append(section->getName()).append("]\n");
        for (ZIniTextSetting* setting : section->getSettings()) {
            text.append(setting->getKey()).append("=").append(setting->getValue()).append("\n");
        }
        text.append("\n");
    }
    // When compression fails, the settings are still saved, as text.
    if (mode != ZIniCompressionText && compressBuffer(text.c_str(), path, mode, key, keyLength)) {
        return true;
    }
    // The text form ends with a NUL byte.
    return ZFileWriter::writeFileReplacing(path, text.c_str(), text.size() + 1, nullptr, 0);
}

bool ZIniReader::compress(const char* path, ZIniCompressionMode mode, const char* key,
                          unsigned long keyLength) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!path || !ZResource::loadResource(path, data, size)) return false;
    // Hashing the bytes of a file that is hashed already would destroy it.
    bool ok = false;
    if (!isHashedForm(data, size)) {
        // The copy adds the NUL that the loaded bytes may lack.
        std::string text(reinterpret_cast<const char*>(data), size);
        ok = compressBuffer(text.c_str(), path, mode, key, keyLength);
    }
    delete[] data;
    return ok;
}

bool ZIniReader::compressBuffer(const char* text, const char* path, ZIniCompressionMode mode,
                                const char* key, unsigned long keyLength) {
    if (!text || !path || !*path) return false;
    // Encryption needs the AES mode and a non-empty key; otherwise the zlib form is written.
    bool encrypt = mode == ZIniCompressionZlibAes && key && keyLength != 0;
    if (encrypt && !ZZipDecoder::aesEcbCipher(keyLength)) {
        ZLog::logMessage(
            "ZIniReader compress: %s: key length %lu is not 16, 24 or 32, writing without "
            "encryption, WARNING",
            path, keyLength);
        encrypt = false;
    }

    ZList<ZIniBinHashEntryOut> entries;
    ZHashTableLong table;
    uint32_t salt = 0;
    bool collided = true;
    for (long attempt = 0; attempt < kMaxSalts && collided; attempt++) {
        // Each attempt starts from an empty table, so nothing from a condemned salt is kept.
        freeEntriesOut(entries, table);
        salt = static_cast<uint32_t>(ZRandom::getRandom());
        collided = false;
        walkIniText(text, [&](const char* section, const char* name, const char* value) {
            uint32_t hash = hashIniSectionKey(salt, section, name);
            ZIniBinHashEntryOut* found =
                static_cast<ZIniBinHashEntryOut*>(table.hashFind(static_cast<long>(hash)));
            if (!found) {
                ZIniBinHashEntryOut* entry = new ZIniBinHashEntryOut(hash, section, name, value);
                entries.addToTail(entry);
                table.hashInsert(entry);
            } else if (std::strcmp(found->getSection(), section) == 0 &&
                       std::strcmp(found->getKey(), name) == 0) {
                ZLog::logMessage(
                    "ZIniReader compress: %s: warning: duplicate value for section [%s], key "
                    "'%s', duplicate value will be ignored",
                    path, section, name);
            } else {
                ZLog::logMessage(
                    "ZIniReader compress: %s: collision for salt %08x on %08x for %s:%s value %s "
                    "(colliding entry is %s:%s value %s)",
                    path, salt, hash, section, name, value, found->getSection(), found->getKey(),
                    found->getValue());
                collided = true;
            }
            // The first collision condemns this salt: no use hashing the rest with it.
            return !collided;
        });
    }
    // All kMaxSalts salts collided; nothing is written.
    if (collided) {
        freeEntriesOut(entries, table);
        return false;
    }

    std::vector<unsigned char> block;
    for (ZIniBinHashEntryOut* entry : entries) {
        size_t valueLength = std::strlen(entry->getValue());
        ZLittleEndian::append32(block, static_cast<uint32_t>(entry->hashKey));
        // One length byte suffices because the text walk cuts values at 255 characters.
        block.push_back(static_cast<unsigned char>(valueLength));
        block.insert(block.end(), entry->getValue(), entry->getValue() + valueLength);
    }
    uint32_t count = static_cast<uint32_t>(entries.count);
    freeEntriesOut(entries, table);

    uint32_t magic = kMagicPlain;
    std::vector<unsigned char> lengths;
    if (mode == ZIniCompressionZlib || mode == ZIniCompressionZlibAes) {
        // compressBound is the worst case for this input, so compress never runs out of room.
        uLongf streamLength = compressBound(static_cast<uLong>(block.size()));
        // Zero-filled, so the padding after the stream is already cleared.
        std::vector<unsigned char> stream(roundUpToAesBlock(streamLength), 0);
        if (::compress(stream.data(), &streamLength, block.data(),
                       static_cast<uLong>(block.size())) == Z_OK) {
            magic = kMagicCompressed;
            ZLittleEndian::append32(lengths, static_cast<uint32_t>(block.size()));
            ZLittleEndian::append32(lengths, static_cast<uint32_t>(streamLength));
            // The stream grows to whole blocks only for encryption.
            stream.resize(roundUpToAesBlock(streamLength));
            if (encrypt && aesEcbInPlace(true, key, keyLength, stream.data(), stream.size())) {
                magic = kMagicEncrypted;
            } else {
                // The unencrypted form carries no padding, since the reader expects its stream to
                // end the file.
                stream.resize(streamLength);
            }
            // If compress fails, block stays raw and the magic stays plain.
            block.swap(stream);
        }
    }

    std::vector<unsigned char> header;
    ZLittleEndian::append32(header, magic);
    ZLittleEndian::append32(header, salt);
    ZLittleEndian::append32(header, count);
    // Only the compressed forms have the two length fields.
    header.insert(header.end(), lengths.begin(), lengths.end());
    return ZFileWriter::writeFileReplacing(path, header.data(), header.size(), block.data(),
                                           block.size());
}

char* ZIniReader::allocCopyString(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    // The caller owns the copy and frees it with delete[].
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

double ZIniReader::atofNoLocale(const char* text) {
    if (!text) return 0.0;
    locale_t locale = cLocale();
    return locale ? strtod_l(text, nullptr, locale) : std::strtod(text, nullptr);
}

int ZIniReader::formatNoLocale(char* buffer, unsigned long size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = vformatNoLocale(buffer, size, format, args);
    va_end(args);
    return written;
}

int ZIniReader::vformatNoLocale(char* buffer, unsigned long size, const char* format,
                                va_list args) {
    if (!buffer || size == 0) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    // uselocale switches this thread only, so other threads keep formatting in their locale.
    locale_t locale = cLocale();
    // The previous locale is kept so it can be restored after formatting.
    locale_t previous = locale ? uselocale(locale) : static_cast<locale_t>(0);
    int written = vsnprintf(buffer, size, format, args);
    if (locale) uselocale(previous);
    return written;
}

uint32_t ZIniReader::hashIniSectionKey(uint32_t salt, const char* section, const char* key) {
    // Bytes enter as signed values; unsigned arithmetic wraps modulo 2^32 as stored.
    uint32_t h = salt;
    for (const char* p = section ? section : ""; *p; p++) {
        // With salt 0, section "a" gives 97; a byte 0xE9 enters as -23, which wraps to 0xFFFFFFE9.
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    // The mix between the two loops keeps the section's bytes from running straight into the
    // key's.
    h ^= 0xAAAAAAAAu;
    for (const char* p = key ? key : ""; *p; p++) {
        h = h * 53u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}
