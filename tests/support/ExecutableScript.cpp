/*
 * Writes the text behind a /bin/sh line and then gives the owner all permissions.
 */
#include "tests/support/ExecutableScript.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace corvale::testing {

void writeExecutableScript(const std::filesystem::path& path, std::string_view body) {
    {
        std::ofstream script(path, std::ios::binary | std::ios::trunc);
        script << "#!/bin/sh\n" << body;
        if (!script) throw std::runtime_error("cannot write " + path.string());
    }
    // The block above has closed the file, since Linux refuses to run one still open for writing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace corvale::testing
