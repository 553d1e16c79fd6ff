// Reading every entry of a zip of 1,000 deflated files (about 50 MB) through the virtual file
// system (mounted zip, ZResource open and read whole; and loadResource) and through the zip
// library directly; and opening files by name in a zip of 50,000 small ones, through the file
// system and by the zip library's own search (unzLocateFile); and mounting the zip of 50,000
// files. Prints each figure and the lookup ratio and, last, the file system / library
// throughput ratio (target: at least 0.9).
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "ZCore.h"
#include "ZResource.h"
#include "ZResourceArchiveZip.h"

namespace {

// Entries in the large archive of deflated files.
const int kFiles = 1000;
// Entries in the archive used for lookups and mounting.
const int kManyFiles = 50000;
// The zip library's search walks the directory from its start: it is timed on a sample of
// names spread over the whole directory, taken in this stride.
const int kLocateSamples = 40;
// 7919 is prime and does not divide 50,000, so the samples scatter over the directory: 0, 7919, …,
// 47514, then 55433 mod 50000 = 5433.
const int kLocateStride = 7919;

// A generated zip: its temporary folder, its path, its entry names in the order they were written
// (which is directory order) and the total uncompressed bytes.
struct Archive {
    std::string folder;
    std::string path;
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

// Game data of several kinds: text with a per-file vocabulary, records with a little noise,
// and runs, so that files compress between about 2:1 and 10:1.
std::string makeContents(int index, size_t size) {
    static const char* const kWords[] = {"bramble", "sky",   "coin",  "chest", "heart",  "stone",
                                         "spike",   "cloud", "wind",  "fall",  "meters", "score",
                                         "sprite",  "scene", "brush", "frame", "x=",     "y="};
    // Each file gets its own reproducible seed; index + 1 keeps file 0 from starting at a zero
    // state.
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
    // A linear congruential step that returns the top 24 bits of the new state.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
        // index % 3 picks the kind of file: 0 gives words, 1 gives records, 2 gives runs.
        switch (index % 3) {
            case 0:
                out += kWords[(next() + static_cast<uint32_t>(index)) % 18];
                // About one separator in seven is a newline (next() % 7 == 0); the rest are
                // spaces.
                out += next() % 7 ? " " : "\n";
                break;
            case 1: {
                char record[32];
                // The longest record, "49999,359,1;", is 12 characters, well within the 32-byte
                // buffer.
                snprintf(record, sizeof(record), "%05u,%03u,%u;", next() % 50000, next() % 360,
                         next() % 2);
                out += record;
                break;
            }
            default:
                // A run of 1 to 40 copies of one lowercase letter, then one arbitrary byte from
                // the low 8 bits of next() that ends the run.
                out.append(1 + next() % 40, static_cast<char>('a' + next() % 26));
                out += static_cast<char>(next());
                break;
        }
    }
    // The loop can overshoot by up to one chunk, which is at most 41 bytes for a run; the reserve
    // of size + 64 covers that, and this trims the result to exactly size.
    out.resize(size);
    return out;
}

const Archive& archive() {
    static const Archive made = [] {
        Archive a;
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/bramble-bench-XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (!folder) {
            perror("mkdtemp");
            exit(1);
        }
        a.folder = folder;
        a.path = a.folder + "/bench.zip";
        zipFile zip = zipOpen(a.path.c_str(), APPEND_STATUS_CREATE);
        bool ok = zip != nullptr;
        uint32_t state = 7;
        for (int i = 0; ok && i < kFiles; i++) {
            state = state * 1664525u + 1013904223u;
            // Sizes range from 5000 to 94999 bytes; with a mean near 50,000 over 1000 files, that
            // is about 50 MB.
            size_t size = 5000 + (state >> 8) % 90000;
            char name[64];
            // Files are spread over 20 folders: i = 437 gives data/set17/file0437.dat.
            snprintf(name, sizeof(name), "data/set%02d/file%04d.dat", i % 20, i);
            std::string contents = makeContents(i, size);
            zip_fileinfo info{};
            ok = zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION) == ZIP_OK &&
                 zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(size)) == ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK;
            a.names.push_back(name);
            a.bytes += size;
        }
        // Any failure to create, write or close the zip ends the program, since no benchmark could
        // run without it.
        if (!zip || zipClose(zip, nullptr) != ZIP_OK || !ok) {
            fprintf(stderr, "cannot write %s\n", a.path.c_str());
            exit(1);
        }
        return a;
    }();
    return made;
}

// Small stored files in a few hundred folders, named as game data is.
const Archive& manyFiles() {
    static const Archive made = [] {
        Archive a;
        // The second zip shares the first one's folder; calling manyFiles therefore makes both,
        // and one remove_all in main deletes both.
        a.folder = archive().folder;
        a.path = a.folder + "/many.zip";
        zipFile zip = zipOpen(a.path.c_str(), APPEND_STATUS_CREATE);
        bool ok = zip != nullptr;
        for (int i = 0; ok && i < kManyFiles; i++) {
            char name[64];
            snprintf(name, sizeof(name), "many/set%03d/Item%05d.txt", i % 250, i);
            char contents[32];
            // The contents are like "item 7\n"; snprintf returns their length without the
            // terminator, and that length is what gets written.
            int size = snprintf(contents, sizeof(contents), "item %d\n", i);
            zip_fileinfo info{};
            // Method 0 stores the entries without compression.
            ok = zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) ==
                     ZIP_OK &&
                 zipWriteInFileInZip(zip, contents, static_cast<unsigned>(size)) == ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK;
            a.names.push_back(name);
            a.bytes += static_cast<uint64_t>(size);
        }
        if (!zip || zipClose(zip, nullptr) != ZIP_OK || !ok) {
            fprintf(stderr, "cannot write %s\n", a.path.c_str());
            exit(1);
        }
        return a;
    }();
    return made;
}

void BM_FileSystemOpenRead(benchmark::State& state) {
    const Archive& a = archive();
    std::vector<char> buffer;
    for (auto _ : state) {
        for (const std::string& name : a.names) {
            ZResource file;
            int size = 0;
            // Finds the size by seeking to the end, reading the position, then seeking back, then
            // reads the whole entry at once.
            if (file.open(name.c_str(), ZResourceModeRead) != ZResourceOk ||
                file.seek(ZResourceWhenceEnd, 0) != ZResourceOk || file.tell(size) != ZResourceOk ||
                file.seek(ZResourceWhenceSet, 0) != ZResourceOk) {
                state.SkipWithError("open failed");
                return;
            }
            // The buffer only grows, so after the largest file is seen no iteration allocates.
            if (buffer.size() < static_cast<size_t>(size)) buffer.resize(size);
            if (file.read(buffer.data(), static_cast<unsigned long>(size)) != ZResourceOk)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.bytes));
}

void BM_FileSystemLoad(benchmark::State& state) {
    const Archive& a = archive();
    for (auto _ : state) {
        for (const std::string& name : a.names) {
            unsigned char* data = nullptr;
            unsigned long size = 0;
            if (!ZResource::loadResource(name.c_str(), data, size)) {
                state.SkipWithError("load failed");
                return;
            }
            benchmark::DoNotOptimize(data);
            // Each loaded buffer is freed inside the timed loop, so allocation and release are
            // part of the figure.
            delete[] data;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.bytes));
}

void BM_Library(benchmark::State& state) {
    const Archive& a = archive();
    std::vector<char> buffer;
    for (auto _ : state) {
        // The archive is reopened each iteration, so the library figure includes reading the zip's
        // directory. The file system side uses the mount made once in main.
        unzFile zip = unzOpen(a.path.c_str());
        if (!zip || unzGoToFirstFile(zip) != UNZ_OK) {
            state.SkipWithError("open failed");
            return;
        }
        do {
            unz_file_info info;
            if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(zip) != UNZ_OK) {
                state.SkipWithError("entry failed");
                break;
            }
            if (buffer.size() < info.uncompressed_size) buffer.resize(info.uncompressed_size);
            int read = unzReadCurrentFile(zip, buffer.data(),
                                          static_cast<unsigned>(info.uncompressed_size));
            if (read != static_cast<int>(info.uncompressed_size) ||
                unzCloseCurrentFile(zip) != UNZ_OK)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(buffer.data());
        } while (unzGoToNextFile(zip) == UNZ_OK);
        unzClose(zip);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.bytes));
}

// One iteration opens one file by name (in lower case, as lookups ignore case) and reads it;
// the iterations go through every file of the archive in turn.
void BM_LookupFileSystem(benchmark::State& state) {
    const Archive& a = manyFiles();
    // The names are lowered once, before the timed loop.
    std::vector<std::string> lowered = a.names;
    for (std::string& name : lowered)
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    char buffer[32];
    size_t next = 0;
    for (auto _ : state) {
        ZResource file;
        if (file.open(lowered[next].c_str(), ZResourceModeRead) != ZResourceOk ||
            file.readAndCount(buffer, sizeof(buffer)) == 0) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(buffer);
        // The names are visited in order, wrapping after the last one; with exactly kManyFiles
        // iterations, each file is opened once.
        next = (next + 1) % lowered.size();
    }
}

// The same through the zip library: unzLocateFile without regard to case, then the read.
void BM_LookupLibrary(benchmark::State& state) {
    const Archive& a = manyFiles();
    unzFile zip = unzOpen(a.path.c_str());
    if (!zip) {
        state.SkipWithError("open failed");
        return;
    }
    char buffer[32];
    size_t next = 0;
    for (auto _ : state) {
        // Copying and lowering the name happen inside the timed loop, so their cost is in the
        // library figure.
        std::string name = a.names[next];
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // Passing 2 makes the comparison ignore case. The search scans the directory from its
        // start, so its cost grows with the entry's position.
        if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
            state.SkipWithError("locate failed");
            break;
        }
        if (unzReadCurrentFile(zip, buffer, sizeof(buffer)) <= 0 ||
            unzCloseCurrentFile(zip) != UNZ_OK)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer);
        next = (next + kLocateStride) % a.names.size();
    }
    unzClose(zip);
}

// Mounting lists, checks and indexes the whole directory; the mounted archive is not kept.
void BM_MountManyFiles(benchmark::State& state) {
    const Archive& a = manyFiles();
    for (auto _ : state) {
        ZResourceArchiveZip zip;
        if (zip.openArchive(a.path.c_str(), 0, nullptr) != ZResourceOk ||
            zip.entries().count != kManyFiles) {
            state.SkipWithError("mount failed");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_MountManyFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
// Exactly one pass over all the names.
BENCHMARK(BM_LookupFileSystem)->Iterations(kManyFiles)->UseRealTime();
BENCHMARK(BM_LookupLibrary)
    ->Iterations(kLocateSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FileSystemOpenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileSystemLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Library)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    RatioReporter reporter(argc, argv, "0.25");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Archive& a = archive();
    const Archive& many = manyFiles();
    printf("%d files, %.1f MB, zip of %.1f MB; %d small files, zip of %.1f MB\n", kFiles,
           a.bytes / 1e6, std::filesystem::file_size(a.path) / 1e6, kManyFiles,
           std::filesystem::file_size(many.path) / 1e6);
    // Both zips are mounted into the virtual file system once, before any run; if either mount
    // fails, the program exits before benchmarking.
    for (const Archive* mounted : {&a, &many}) {
        if (ZResource::addArchive(mounted->path.c_str(), 0, nullptr) != ZResourceOk) {
            fprintf(stderr, "cannot mount %s\n", mounted->path.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Lookup / unzLocateFile", "BM_LookupFileSystem", "BM_LookupLibrary");
    for (const char* own : {"BM_FileSystemLoad", "BM_FileSystemOpenRead"})
        reporter.printRatio(std::string(own + 3) + " / library", own, "BM_Library");
    benchmark::Shutdown();
    std::error_code error;
    // The error_code overload reports a failure to remove the folder through error instead of
    // throwing.
    std::filesystem::remove_all(a.folder, error);
    return 0;
}
