// Desktop entries, which any package or the user may install. Parsing must hold up against any text;
// a quoted Exec argument must read back as exactly that argument, and an escaped string value as
// exactly that value.
#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "fuzz/FuzzInvariant.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string argument = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    if (auto entry = parseDesktopEntry(text, "fuzzed.App")) {
        fuzz::require(entry->hidden || !entry->name.empty(), "a parsed entry that is not hidden has a name");
        const auto arguments = execArguments(entry->exec);
        const auto program = execProgram(entry->exec);
        fuzz::require(!program || !program->empty(), "a program has a name");
        const DesktopEntryIndex index({*entry}, [](std::string_view) { return std::nullopt; });
        // Entries that are hidden, or whose TryExec program is not installed (none is, here), count as absent.
        fuzz::require((entry->hidden || !entry->tryExec.empty()) == (index.entry("fuzzed.App") == nullptr),
                      "an installed entry is found by its id");
        (void)index.entryForStartupWMClass(entry->startupWMClass);
        (void)index.entryNamed(entry->startupWMClass);
        if (program) (void)index.entryForExecutable(*program);
        (void)arguments;
    }

    // Exec arguments written by this system (the login item) read back as they were. Empty arguments
    // are dropped when reading, like arguments of field codes alone.
    if (!argument.empty() && argument.find('\0') == std::string::npos) {
        const std::string quoted = quotedExecArgument(argument);
        fuzz::require(execArguments(quoted) == std::vector<std::string>{argument},
                      "a quoted Exec argument reads back unchanged");
        if (auto value = escapedStringValue(quoted)) {
            const std::string file = "[Desktop Entry]\nType=Application\nName=App\nExec=" + *value + "\n";
            const auto written = parseDesktopEntry(file, "written");
            fuzz::require(written && written->exec == quoted, "an escaped Exec value reads back unchanged");
        }
    }
    return 0;
}
