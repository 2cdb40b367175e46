#include "CorvaleCore/storage/HistoryRepository.h"

#include "tests/support/HistoryRecordSamples.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace corvale {
namespace {

using testing::pendingRecord;
using testing::singleRepresentation;

/// The child's endless work, continuing the numbering of what it finds and reporting each committed
/// number on `progress`: each commit puts one new record, whose text is
/// its sequence number, on top of the history and drops the oldest beyond 20. Half of the records carry a payload file.
[[noreturn]] void commitForever(const HistoryStoragePaths& paths, int progress) {
    HistoryRepository repository(paths);
    if (!repository.open()) ::_exit(2);
    auto loaded = repository.load();
    if (!loaded) ::_exit(3);
    std::vector<HistoryRecord> records = *loaded;
    std::int64_t number = 0;
    if (!records.empty()) {
        auto newest = repository.resolve(records.front());
        if (!newest || !newest->text()) ::_exit(5);
        number = std::stoll(*newest->text()) + 1;
    }
    for (;; ++number) {
        std::string text = std::to_string(number);
        if (number % 2 == 1) text += std::string(400, ' ');
        records.insert(records.begin(), pendingRecord({singleRepresentation("public.utf8-plain-text", bytesOf(text))}));
        if (records.size() > 20) records.pop_back();
        if (!repository.commit(records)) ::_exit(4);
        if (::write(progress, &number, sizeof number) != sizeof number) ::_exit(6);
        for (HistoryRecord& record : records)
            record.pending.reset();
    }
}

std::int64_t numberOf(HistoryRepository& repository, const HistoryRecord& record) {
    auto item = repository.resolve(record);
    EXPECT_TRUE(item) << item.error().description();
    if (!item) return -1;
    return std::stoll(*item->text());
}

TEST(HistoryCrashSafetyTest, KillingACommittingProcessNeverBreaksTheHistory) {
    testing::TemporaryDirectory folder;
    const HistoryStoragePaths paths{folder.path()};
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            commitForever(paths, progress[1]);
        }
        ::close(progress[1]);
        // The child keeps committing while its reports are read, so the kill lands anywhere in a commit.
        std::int64_t lastCommitted = -1;
        for (int reports = std::uniform_int_distribution<int>(1, 12)(random); reports > 0; --reports) {
            ASSERT_EQ(::read(progress[0], &lastCommitted, sizeof lastCommitted), ssize_t{sizeof lastCommitted});
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ::close(progress[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

        HistoryRepository repository(paths);
        auto opened = repository.open();
        ASSERT_TRUE(opened) << opened.error().description();
        auto records = repository.load();
        ASSERT_TRUE(records) << records.error().description();
        ASSERT_LE(records->size(), 20u);
        ASSERT_FALSE(records->empty());
        // Consecutive numbers, newest first, and nothing that was reported committed is lost.
        for (std::size_t index = 0; index < records->size(); ++index) {
            const std::int64_t number = numberOf(repository, (*records)[index]);
            if (index == 0) {
                EXPECT_GE(number, lastCommitted);
            } else {
                EXPECT_EQ(number, numberOf(repository, (*records)[index - 1]) - 1);
            }
        }
    }
}

}  // namespace
}  // namespace corvale
