// Request URLs come from the page: whatever they say, a resolved file lies inside the web root.
#include <cstddef>
#include <cstdint>
#include <string>

#include <glib.h>

#include "hosting/AppFiles.h"

namespace {

// Drops each callback it is handed and keeps the clock at 0, so no queued work outlives an input.
class NoDispatch : public quorvane::Dispatch {
public:
    void async(std::function<void()>) override {}
    void after(double, std::function<void()>) override {}
    void every(double, std::function<void()>) override {}
    void background(std::function<void()>, std::function<void()>) override {}
    double now() const override { return 0; }
};

std::string makeRoot() {
    gchar* dir = g_dir_make_tmp("fuzz-web-XXXXXX", nullptr);
    std::string root = dir;
    g_free(dir);
    g_mkdir_with_parents((root + "/web/js").c_str(), 0755);
    g_file_set_contents((root + "/web/quorvane3d.html").c_str(), "x", 1, nullptr);
    g_file_set_contents((root + "/web/js/a.js").c_str(), "x", 1, nullptr);
    g_file_set_contents((root + "/secret").c_str(), "x", 1, nullptr);
    // This link's own path is inside the web root while its target lies one level above, so a
    // check of path text alone would accept it.
    symlink((root + "/secret").c_str(), (root + "/web/js/out").c_str());
    return root + "/web";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both objects are built once per process, and the dispatch comes first so that it outlives
    // the files that refer to it.
    static NoDispatch dispatch;
    static auto files = std::make_shared<quorvane::AppFiles>(makeRoot(), dispatch);
    std::string url = "quorvane-app://app/" + std::string(reinterpret_cast<const char*>(data), size);
    auto resolved = files->resolve(url);
    // The added slash matters: without it a sibling such as "/tmp/x/website" would pass for a file
    // under "/tmp/x/web".
    if (resolved.file && resolved.file->rfind(files->root() + "/", 0) != 0) __builtin_trap();
    return 0;
}
