#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/ExecutableScript.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvale::testing {

/// The program as a user's system has it: the build installed with `cmake --install` into a folder of
/// this test process, once; its path, or empty after a failure of the current test when the
/// installation fails.
inline std::string installedCorvale() {
    static const TemporaryDirectory prefix;
    static const std::string program = [] {
        const auto installation =
            runToEnd(CORVALE_CMAKE, {"--install", CORVALE_BUILD_DIR, "--prefix", prefix.path().string()});
        if (installation.exitStatus != std::optional<int>(0)) return std::string();
        return (prefix / "bin" / "corvale").string();
    }();
    EXPECT_FALSE(program.empty()) << "the build could not be installed";
    return program;
}

/// Has the installed `program` start its capture helper through a script that first appends a line
/// to `log`, so that a test can count the helper's starts; the helper then runs as installed, with
/// the same process and parent. A later call moves the count to another log.
inline void countCaptureHelperStarts(const std::string& program, const std::filesystem::path& log) {
    const auto helper = std::filesystem::path(program).parent_path() / ".." / "libexec" / "corvale" / "CorvaleCapture";
    auto installed = helper;
    installed += ".installed";
    if (!std::filesystem::exists(installed)) std::filesystem::rename(helper, installed);
    writeExecutableScript(helper, "echo started >> '" + log.string() + "'\nexec \"$0.installed\" \"$@\"\n");
}

}  // namespace corvale::testing
