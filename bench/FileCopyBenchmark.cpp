// Caching copied files into the history and verifying them again, for a tree of 1,000 small files and
// for one 200 MB file: the bounded copy (estimate, free-space check, copy) and the digest of the copy,
// each next to `cp -a` of the same source in the same run, the floor of copying it at all, and the
// digest of the large file next to `sha256sum` of it, the floor of hashing its content.
#include "bench/ChildProcessCost.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "CorvaleCore/storage/CachedFileIntegrity.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t unlimited = std::int64_t{1} << 40;

/// The sources, made once per run in a private temporary folder that goes with the process.
class Sources {
public:
    static Sources& shared() {
        static Sources sources;
        return sources;
    }
    ~Sources() { fs::remove_all(root_); }

    [[nodiscard]] const fs::path& smallFiles() const { return smallFiles_; }
    [[nodiscard]] const fs::path& largeFile() const { return largeFile_; }
    /// A new path for one copy, in a folder emptied with `clearCopies`.
    [[nodiscard]] fs::path nextCopy() { return copies_ / std::to_string(++copyCount_); }
    void clearCopies() {
        fs::remove_all(copies_);
        fs::create_directory(copies_);
    }

private:
    Sources() {
        char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
        root_ = ::mkdtemp(folderTemplate);
        smallFiles_ = root_ / "small-files";
        for (int folder = 0; folder < 10; ++folder) {
            const fs::path subfolder = smallFiles_ / ("folder-" + std::to_string(folder));
            fs::create_directories(subfolder);
            for (int file = 0; file < 100; ++file)
                std::ofstream(subfolder / ("file-" + std::to_string(file) + ".txt"))
                    << std::string(1000 + file, static_cast<char>('a' + folder));
        }
        largeFile_ = root_ / "large.bin";
        std::ofstream large(largeFile_, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t index = 0; index < block.size(); ++index)
            block[index] = static_cast<char>(index * 131);
        for (int megabyte = 0; megabyte < 200; ++megabyte)
            large << block;
        copies_ = root_ / "copies";
        fs::create_directory(copies_);
    }

    fs::path root_;
    fs::path smallFiles_;
    fs::path largeFile_;
    fs::path copies_;
    int copyCount_ = 0;
};

const fs::path& sourceOf(const benchmark::State& state) {
    return state.range(0) == 0 ? Sources::shared().smallFiles() : Sources::shared().largeFile();
}

void BoundedCopy(benchmark::State& state) {
    Sources& sources = Sources::shared();
    const fs::path& source = sourceOf(state);
    for (auto _ : state) {
        corvale::BoundedFileCopy job(unlimited, 300);
        const fs::path copy = sources.nextCopy();
        auto estimated = job.estimatedSize({source});
        if (!estimated || !job.requireFreeSpace(copy.parent_path(), *estimated) || !job.copy(source, copy)) {
            state.SkipWithError("the copy failed");
            break;
        }
        state.PauseTiming();
        sources.clearCopies();
        state.ResumeTiming();
    }
}
BENCHMARK(BoundedCopy)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyWithCpA(benchmark::State& state) {
    Sources& sources = Sources::shared();
    const fs::path& source = sourceOf(state);
    corvale::bench::measureWithChildren(state, [&] {
        auto child = corvale::ChildProcess::spawn("/bin/cp", {"-a", source.string(), sources.nextCopy().string()});
        if (!child || child->waitForExit() != 0) state.SkipWithError("cp -a failed");
        state.PauseTiming();
        sources.clearCopies();
        state.ResumeTiming();
    });
}
BENCHMARK(CopyWithCpA)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void DigestCachedCopy(benchmark::State& state) {
    Sources& sources = Sources::shared();
    const fs::path copy = sources.nextCopy();
    corvale::BoundedFileCopy job(unlimited, 300);
    if (!job.copy(sourceOf(state), copy)) {
        state.SkipWithError("the copy failed");
        return;
    }
    for (auto _ : state) {
        auto digest = corvale::CachedFileIntegrity(job.charged()).digest(copy);
        if (!digest) state.SkipWithError("the digest failed");
        benchmark::DoNotOptimize(digest);
    }
    sources.clearCopies();
}
BENCHMARK(DigestCachedCopy)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void HashLargeFileWithSha256sum(benchmark::State& state) {
    const std::string source = Sources::shared().largeFile().string();
    corvale::bench::measureWithChildren(state, [&] {
        auto child = corvale::ChildProcess::spawn("/usr/bin/sha256sum", {source});
        if (!child) {
            state.SkipWithError("sha256sum did not start");
            return;
        }
        // Its output must be drained, or it could wait on a full pipe.
        char buffer[256];
        while (::read(child->output().get(), buffer, sizeof buffer) > 0) {
        }
        if (child->waitForExit() != 0) state.SkipWithError("sha256sum failed");
    });
}
BENCHMARK(HashLargeFileWithSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
