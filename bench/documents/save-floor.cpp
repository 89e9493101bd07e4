// The floor for saving a large document: the least a WebKitGTK program must do to get the same
// text out of the same page and onto disk. It loads demo-page through a scheme of the same name,
// makes the same document as the bench gate, then, one warm-up round and ROUNDS more, takes what
// the page's saveText() answers with one async script call, reads its text whole (the same UTF-8
// bytes the app writes) and writes them with plain writes to a new file. Between rounds, out of
// the timing, the file is flushed and removed (so a round never waits on the last one's
// writeback or truncation) and one box is added, as the app's gate does. Prints one line of JSON:
// the seconds each timed round took and the bytes of the last text.
// Usage: documents-save-floor WEB_ROOT OUT_FILE BYTES ROUNDS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "FloorPage.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string root, out;
long bytes = 0;
int rounds = 0;
std::vector<double> seconds;
gint64 roundStarted = 0;
bool warmedUp = false;  // the first round is a warm-up, not timed
size_t written = 0;
WebKitWebView* view = nullptr;

void call(const char* body, GAsyncReadyCallback done) {
    webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, done, nullptr);
}

void nextRound();

// The value a call answered; on a failure, says why and stops.
JSCValue* answered(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::fprintf(stderr, "floor: %s\n", error ? error->message : "no value");
        if (error) g_error_free(error);
        gtk_main_quit();
    }
    return value;
}

// A step between rounds (the fill, an added box) is done: the next round.
void stepDone(GObject* source, GAsyncResult* result, gpointer) {
    JSCValue* value = answered(source, result);
    if (!value) return;
    g_object_unref(value);
    nextRound();
}

void textArrived(GObject* source, GAsyncResult* result, gpointer) {
    JSCValue* value = answered(source, result);
    if (!value) return;
    JSCValue* member = jsc_value_is_object(value) ? jsc_value_object_get_property(value, "text") : nullptr;
    GBytes* bytes = member && jsc_value_is_string(member) ? jsc_value_to_string_as_bytes(member) : nullptr;
    if (!bytes) {
        if (member) g_object_unref(member);
        std::fprintf(stderr, "floor: saveText() answered no text\n");
        gtk_main_quit();
        return;
    }
    gsize length = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &length));
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    if (fd >= 0) close(fd);
    if (done < length) {
        std::fprintf(stderr, "floor: could not write %s\n", out.c_str());
        gtk_main_quit();
        return;
    }
    g_bytes_unref(bytes);
    g_object_unref(member);
    g_object_unref(value);
    double took = double(g_get_monotonic_time() - roundStarted) / 1e6;
    if (warmedUp) seconds.push_back(took);
    warmedUp = true;
    written = length;
    // Out of the timing: this round's writeback done and its file gone, and the document changed
    // as the gate does.
    int sync = open(out.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync >= 0) {
        fdatasync(sync);
        close(sync);
    }
    unlink(out.c_str());
    call("await window.__quorvaneDocumentAdd('box'); return true", stepDone);
}

void nextRound() {
    if (int(seconds.size()) == rounds) {
        printFloorSeconds(seconds, ", \"bytes\": " + std::to_string(written));
        gtk_main_quit();
        return;
    }
    roundStarted = g_get_monotonic_time();
    call("return await quorvaneHost.saveText()", textArrived);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WEB_ROOT OUT_FILE BYTES ROUNDS\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    unlink(argv[2]);
    root = argv[1];
    out = argv[2];
    bytes = std::atol(argv[3]);
    rounds = std::atoi(argv[4]);
    view = showFloorPage(root, "", "__quorvaneDocumentFill", [] {
        call(("await window.__quorvaneDocumentFill(" + std::to_string(bytes) + "); return true").c_str(), stepDone);
    });
    gtk_main();
    return 0;
}
