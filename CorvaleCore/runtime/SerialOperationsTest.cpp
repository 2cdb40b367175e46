#include "CorvaleCore/runtime/SerialOperations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvale {
namespace {

/// Operations that log their start and keep their `done` for the test to call.
struct Fixture {
    std::optional<SerialOperations> operations{std::in_place};
    std::vector<std::string> log;
    std::vector<Task> pending;

    void addKept(const std::string& name) {
        operations->add([this, name](const Task& done) {
            log.push_back(name);
            pending.push_back(done);
        });
    }
    void addFinishing(const std::string& name) {
        operations->add([this, name](const Task& done) {
            log.push_back(name);
            done();
        });
    }
};

TEST(SerialOperationsTest, EachStartsOnceTheOneBeforeIsDone) {
    Fixture f;
    f.addKept("first");
    f.addFinishing("second");
    f.addKept("third");
    EXPECT_EQ(f.log, std::vector<std::string>{"first"});
    EXPECT_TRUE(f.operations->busy());
    f.pending.at(0)();
    // The second is done from inside itself; the third starts right after it.
    EXPECT_EQ(f.log, (std::vector<std::string>{"first", "second", "third"}));
    f.pending.at(0)();  // a second call of an earlier `done` changes nothing
    f.addFinishing("fourth");
    EXPECT_EQ(f.log.size(), 3u);
    f.pending.at(1)();
    EXPECT_EQ(f.log.back(), "fourth");
    EXPECT_FALSE(f.operations->busy());
}

TEST(SerialOperationsTest, OperationsAddedFromInsideOneWaitForIt) {
    Fixture f;
    f.operations->add([&](const Task& done) {
        f.addFinishing("inner");
        f.log.push_back("outer");
        done();
    });
    EXPECT_EQ(f.log, (std::vector<std::string>{"outer", "inner"}));
}

TEST(SerialOperationsTest, DestroyingDropsTheWaitingAndIgnoresALateDone) {
    Fixture f;
    f.addKept("first");
    f.addFinishing("never");
    f.operations.reset();
    f.pending.at(0)();
    EXPECT_EQ(f.log, std::vector<std::string>{"first"});

    // An operation may destroy its owner; the ones after it then never start.
    Fixture g;
    g.operations->add([&](const Task& done) {
        g.addFinishing("never");
        g.operations.reset();
        done();
    });
    EXPECT_TRUE(g.log.empty());
}

}  // namespace
}  // namespace corvale
