#pragma once

// The installed program as a user starts it: under Xvfb with a window manager and a private session
// bus, in a home folder of its own. For the display tests of the application only.
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileTrees.h"
#include "tests/support/SessionBus.h"
#include "tests/support/StoredHistory.h"
#include "tests/support/TemporaryDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

class ApplicationDisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        // Corvale's windows go to this display, with its window manager and tray, also where the
        // clipboard is a Wayland compositor's.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        auto manager = ChildProcess::spawn("/usr/bin/openbox", {"--sm-disable"});
        ASSERT_TRUE(manager.has_value()) << manager.error().message;
        windowManager_.emplace(std::move(*manager));
        ASSERT_TRUE(
            eventually([] { return rootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }));
    }

    static std::string rootProperty(const std::string& name) {
        return runToEnd("/usr/bin/xprop", {"-root", name}).output;
    }

    /// The windows the window manager manages, as it lists them.
    static std::string managedWindows() { return rootProperty("_NET_CLIENT_LIST"); }

    static bool nameHasOwner() {
        const auto reply = runToEnd(
            "/usr/bin/dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.corvale.Corvale"});
        return reply.output.find("boolean true") != std::string::npos;
    }

    /// Starts `program_`, its standard error (its log, without a journal) kept in a file of its own
    /// that a failed test shows.
    [[nodiscard]] ChildProcess startApplication() {
        const auto log = home_ / ("corvale-" + std::to_string(applicationLogs_.size() + 1) + ".log");
        applicationLogs_.push_back(log);
        const FileDescriptor errors(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(errors) << log;
        auto application = ChildProcess::spawn(program_, {}, ChildProcess::Output::pipe, errors.get());
        EXPECT_TRUE(application.has_value()) << application.error().message;
        return std::move(*application);
    }

    void TearDown() override {
        if (!HasFailure()) return;
        for (const auto& log : applicationLogs_)
            std::cout << "--- what " << log.filename().string() << " logged:\n" << readFile(log) << "---\n";
    }

    static bool isRunning(const ChildProcess& process) {
        int status = 0;
        return ::waitpid(process.pid(), &status, WNOHANG) == 0;
    }

    /// Waits until `process` has ended, without reaping it, so that `waitForExit` then gives its exit
    /// status at once; false when it runs on.
    [[nodiscard]] static bool ends(const ChildProcess& process) {
        return eventually([&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == process.pid();
        });
    }

    /// Whether `process` holds the history's lock: the application watches the clipboard from before
    /// it opens its history.
    [[nodiscard]] bool ownsHistory(const ChildProcess& process) const {
        return holdsFileLock(process.pid(), historyPaths().ownerLock());
    }

    /// Another client (xclip) takes the clipboard with `text` and serves it until the next copy.
    /// Returns once it owns the clipboard, so that copies take it over in the order they are made.
    void copy(const std::string& text) {
        const auto file = home_ / ("copy-" + std::to_string(owners_.size()));
        writeFile(file, text);
        copyFile(file);
    }

    /// The same with the bytes of `file`, offered as `target`, or under xclip's text targets when
    /// none is given.
    void copyFile(const std::filesystem::path& file, const std::optional<std::string>& target = std::nullopt) {
        auto owner =
            ChildProcess::spawn("/bin/sh", {"-c", "exec xclip -quiet -selection clipboard ${2:+-t \"$2\"} -i \"$1\"",
                                            "sh", file.string(), target.value_or("")});
        ASSERT_TRUE(owner.has_value()) << owner.error().message;
        owners_.push_back(std::move(*owner));
        const std::string content = readFile(file);
        std::vector<std::string> reading{"-o", "-selection", "clipboard"};
        if (target) reading.insert(reading.end(), {"-t", *target});
        ASSERT_TRUE(eventually([&]() -> ::testing::AssertionResult {
            const auto read = runToEnd("/usr/bin/xclip", reading);
            if (read.output == content) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "copied " << content.size() << " bytes, the clipboard holds "
                                                 << read.output.size() << " bytes (xclip " << read << ")";
        })) << "offered as: "
            << runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
    }

    /// A look for `eventually`: whether the clipboard holds `expected` as `target`, read with xclip,
    /// or what it holds.
    static ::testing::AssertionResult clipboardHolds(const std::string& expected,
                                                     const std::string& target = "UTF8_STRING") {
        const auto read = runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", target});
        if (read.exitStatus == std::optional<int>(0) && read.output == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xclip reading " << target << " " << read;
    }

    /// Where the application keeps its preferences in this home.
    [[nodiscard]] std::filesystem::path preferencesPath() const {
        return home_ / "config" / "Corvale" / "preferences.json";
    }

    /// Sets the preferences of the next start to `json` (one object), as if the user had set them.
    void writePreferences(const std::string& json) const {
        std::filesystem::create_directories(preferencesPath().parent_path());
        writeFile(preferencesPath(), json);
    }

    /// Where the application keeps its history in this home.
    [[nodiscard]] HistoryStoragePaths historyPaths() const { return HistoryStoragePaths{home_ / "data" / "Corvale"}; }

    /// The program that `startApplication` starts: the one in the build unless a test says otherwise.
    std::string program_ = CORVALE_APPLICATION;
    TemporaryDirectory home_;
    SessionBus bus_;
    std::optional<ChildProcess> windowManager_;
    /// The clients that serve the copies made so far.
    std::vector<ChildProcess> owners_;
    /// Where each start of the application logged, in the order of the starts.
    std::vector<std::filesystem::path> applicationLogs_;
};

}  // namespace corvale::testing
