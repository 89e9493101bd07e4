// Every unit test process runs with its own home: HOME, the XDG folders and TMPDIR point into
// one private folder, made before GLib first reads them and removed at exit, so that no test
// reads or writes the user's own files or leaves anything in the temporary folder, whatever
// the code under test puts there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glib.h>
#include <glib/gstdio.h>

#include "fakes/TempDir.h"

namespace quorvane::fakes {
namespace {

std::string realTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

struct PrivateHome {
    TempDir root{"quorvane-unit", realTempFolder()};

    PrivateHome() {
        if (root.path().empty()) {
            std::fprintf(stderr, "unit tests: cannot make a private folder in %s\n", realTempFolder().c_str());
            std::exit(1);
        }
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_CACHE_HOME", "home/.cache"},
            {"XDG_STATE_HOME", "home/.local/state"},
            {"XDG_RUNTIME_DIR", "runtime"},
            {"TMPDIR", "tmp"},
        };
        for (const auto& [name, folder] : folders) {
            std::string path = root / folder;
            g_mkdir_with_parents(path.c_str(), 0700);
            g_setenv(name, path.c_str(), TRUE);
        }
    }
};

PrivateHome privateHome;

}  // namespace
}  // namespace quorvane::fakes
