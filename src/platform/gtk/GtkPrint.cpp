// The page printed to a PDF with no dialog: the engine's print operation sends the document to
// GTK's "Print to File" printer, which writes a PDF into a private temporary folder; the bytes
// are read back and the folder removed.
#include <cstdlib>
#include <map>
#include <glib/gstdio.h>

#include "platform/PrivateFolder.h"
#include "platform/gtk/Callback.h"
#include "platform/gtk/GtkWebViewImpl.h"

namespace quorvane {

namespace {

// Set on the web view while its print runs: the engine lays out one print at a time.
constexpr const char kPrinting[] = "quorvane-printing";
constexpr const char kJob[] = "quorvane-print-job";

// One print, kept on its operation: the temporary folder goes with it.
struct PrintJob {
    std::string folder, file;
    PrintDone done;
    std::optional<std::string> failure;
    WebKitWebView* view = nullptr;  // weak
    bool backgrounds = true;        // the setting before this print
    GdkRGBA ground = {0, 0, 0, 0};  // the view's own background before this print
    WebKitUserStyleSheet* zoom = nullptr;  // the print's scale, for as long as it runs

    ~PrintJob() {
        removeFiles(folder, file);
        if (zoom) webkit_user_style_sheet_unref(zoom);
        if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
    static void removeFiles(const std::string& folder, const std::string& file);
};

// The folders of prints still running: an application that ends before the engine finishes one
// (Browser.close in the middle of a print) removes them on its way out.
std::map<std::string, std::string>& printFolders() {
    static auto* folders = new std::map<std::string, std::string>;
    return *folders;
}

void PrintJob::removeFiles(const std::string& folder, const std::string& file) {
    if (!file.empty()) g_remove(file.c_str());
    if (!folder.empty()) g_rmdir(folder.c_str());
    printFolders().erase(folder);
}

void removeLeftPrints() {
    auto left = printFolders();
    for (const auto& [folder, file] : left) PrintJob::removeFiles(folder, file);
}

// The file backend names its printer in GTK's own translation domain, so the name matches in
// any language.
const char* filePrinterName() { return g_dgettext("gtk30", "Print to File"); }

void printFailed(WebKitPrintOperation* operation, GError* error, gpointer) {
    auto* job = static_cast<PrintJob*>(g_object_get_data(G_OBJECT(operation), kJob));
    if (job) job->failure = error && error->message ? error->message : "the print failed";
}

std::optional<std::string> readPDF(const std::string& file, std::string& error) {
    g_autofree gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        error = "the printer wrote no PDF";
        return std::nullopt;
    }
    std::string bytes(contents, length);
    if (bytes.compare(0, 5, "%PDF-") != 0) {
        error = "the printer wrote no PDF";
        return std::nullopt;
    }
    return bytes;
}

void printFinished(WebKitPrintOperation* operation, gpointer) {
    // The reference the print started with.
    [[maybe_unused]] g_autoptr(WebKitPrintOperation) held = operation;
    auto* job = static_cast<PrintJob*>(g_object_get_data(G_OBJECT(operation), kJob));
    if (job) {
        if (job->view) {
            webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(job->view), job->backgrounds);
            webkit_web_view_set_background_color(job->view, &job->ground);
            if (job->zoom)
                webkit_user_content_manager_remove_style_sheet(webkit_web_view_get_user_content_manager(job->view), job->zoom);
            g_object_set_data(G_OBJECT(job->view), kPrinting, nullptr);
        }
        PrintDone done = std::move(job->done);
        std::string error = job->failure ? "printing failed: " + *job->failure : "";
        std::optional<std::string> pdf = job->failure ? std::nullopt : readPDF(job->file, error);
        // The folder is removed before the answer leaves.
        g_object_set_data(G_OBJECT(operation), kJob, nullptr);
        if (done) done(std::move(pdf), error);
    }
}

GtkPageSetup* pageSetupFor(const PrintRequest& request) {
    g_autoptr(GtkPaperSize) paper = gtk_paper_size_new_custom("quorvane-pdf", "PDF", request.paperWidth, request.paperHeight,
                                                    GTK_UNIT_INCH);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_page_setup_set_orientation(setup, request.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, request.marginTop, GTK_UNIT_INCH);
    gtk_page_setup_set_bottom_margin(setup, request.marginBottom, GTK_UNIT_INCH);
    gtk_page_setup_set_left_margin(setup, request.marginLeft, GTK_UNIT_INCH);
    gtk_page_setup_set_right_margin(setup, request.marginRight, GTK_UNIT_INCH);
    return setup;
}

GtkPrintSettings* printSettingsFor(const PrintRequest& request, const std::string& uri) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, filePrinterName());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    gtk_print_settings_set_orientation(settings, request.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                   : GTK_PAGE_ORIENTATION_PORTRAIT);
    if (!request.pageRanges.empty()) {
        std::vector<GtkPageRange> ranges;
        for (const auto& [start, end] : request.pageRanges) ranges.push_back({start, end});
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
        gtk_print_settings_set_page_ranges(settings, ranges.data(), static_cast<int>(ranges.size()));
    }
    return settings;
}

}  // namespace

bool keepGroundForPrint(WebKitWebView* view, const GdkRGBA& ground) {
    auto* operation = g_object_get_data(G_OBJECT(view), kPrinting);
    auto* job = operation ? static_cast<PrintJob*>(g_object_get_data(G_OBJECT(operation), kJob)) : nullptr;
    if (!job) return false;
    job->ground = ground;
    return true;
}

void GtkWebViewImpl::printPDF(const PrintRequest& request, PrintDone done) {
    if (g_object_get_data(G_OBJECT(view_.get()), kPrinting)) return done(std::nullopt, "another print of the page is in progress");
    // A new folder only this user can enter, under the user's own runtime folder; the PDF never
    // lands anywhere else.
    int error = 0;
    auto folder = PrivateFolder::make("quorvane-print-", error);
    if (!folder) return done(std::nullopt, std::string("no temporary folder for the PDF: ") + g_strerror(error));
    auto job = std::make_unique<PrintJob>();
    job->folder = *folder;
    g_autofree gchar* file = g_build_filename(job->folder.c_str(), "page.pdf", nullptr);
    job->file = file;
    static const bool atExit = (std::atexit(removeLeftPrints), true);
    (void)atExit;
    printFolders()[job->folder] = job->file;
    g_autofree gchar* uri = g_filename_to_uri(job->file.c_str(), nullptr, nullptr);
    std::string fileURI = uri ? uri : "";
    if (fileURI.empty()) return done(std::nullopt, "no temporary folder for the PDF");
    job->done = std::move(done);
    job->view = view_;
    g_object_add_weak_pointer(G_OBJECT(view_.get()), reinterpret_cast<gpointer*>(&job->view));

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    job->backgrounds = webkit_settings_get_print_backgrounds(settings);
    webkit_settings_set_print_backgrounds(settings, request.printBackground);
    // The window's ground is no part of the document: paper stays white where the page draws nothing.
    webkit_web_view_get_background_color(view_, &job->ground);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);

    // The scale is Chromium's: the page is laid out for paper 1/scale as wide and drawn that
    // much larger (GTK's own print scale instead spreads one sheet's content over several). And
    // paper has CSS's 96 px to the inch, as in Chromium, where the engine gives it 90 (it lays
    // out 1.25 px to the point).
    constexpr double kEngineToCSSInch = 72 * 1.25 / 96;
    char zoom[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_dtostr(zoom, sizeof zoom, request.scale * kEngineToCSSInch);
    std::string css = std::string("@media print { html { zoom: ") + zoom + " !important; } }";
    job->zoom = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content_, job->zoom);
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    g_autoptr(GtkPrintSettings) printSettings = printSettingsFor(request, fileURI);
    g_autoptr(GtkPageSetup) setup = pageSetupFor(request);
    webkit_print_operation_set_print_settings(operation, printSettings);
    webkit_print_operation_set_page_setup(operation, setup);
    keepWithObject(operation, kJob, std::move(job));
    g_object_set_data(G_OBJECT(view_.get()), kPrinting, operation);
    g_signal_connect(operation, "failed", G_CALLBACK(printFailed), nullptr);
    // The operation is held until "finished", which the engine always sends, after "failed" too.
    g_signal_connect(operation, "finished", G_CALLBACK(printFinished), nullptr);
    webkit_print_operation_print(operation);
}

}  // namespace quorvane
