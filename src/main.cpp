// Process entry: the desktop's pieces are made here and handed to the core.
#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/GlibDispatch.h"
#include "platform/InspectorVariables.h"
#include "platform/JsonFileDefaults.h"
#include "platform/gtk/GtkApp.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkHttp.h"
#include "platform/gtk/GtkPasteboard.h"
#include "platform/gtk/GtkSeatless.h"
#include "platform/gtk/GtkWorkspace.h"
#include "shell/Bundle.h"
#include "shell/CommandLine.h"
#include "shell/Entry.h"

namespace {

// <prefix>/RELATIVE beside <prefix>/bin/quorvane.
std::string besideProgram(const char* relative) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = '\0';
    gchar* bin = g_path_get_dirname(exe);
    gchar* prefix = g_path_get_dirname(bin);
    std::string path = std::string(prefix) + "/" + relative;
    g_free(prefix);
    g_free(bin);
    return path;
}

// <prefix>/share/quorvane.
std::optional<std::string> resourcesFolder() {
    std::string folder = besideProgram("share/quorvane");
    if (folder.empty() || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    std::vector<std::string> arguments(argv, argv + argc);

    // The page's WebAssembly needs shared memory; the web process inherits this.
    setenv("JSC_useSharedArrayBuffer", "1", 0);
    auto resources = resourcesFolder();
    Bundle bundle = Bundle::load(resources);
    // The page is inspectable in a development build only; the environment is cleaned before any
    // thread or child process starts, so the engine and every child see it so.
    if (!bundle.isDevBuild) removeInspectorVariables();
    char* cwd = g_get_current_dir();
    std::string currentDirectory = cwd;
    g_free(cwd);

    // Before the display opens: GDK names the X11 window class (its client leader's too) and the
    // Wayland app id from these. Parsing GTK's arguments sets the class from the program name with
    // a capital, so the class is set after that and before gtk_init opens the display.
    g_set_prgname(applicationId);
    gtk_parse_args(&argc, &argv);

    // Help, the version and a mistyped option need no display.
    CommandLine line = CommandLine::read(std::vector<std::string>(argv, argv + argc), bundle.isDevBuild, currentDirectory);
    switch (line.action) {
    case CommandLine::Action::help:
        fputs(usageText(bundle.isDevBuild).c_str(), stdout);
        return 0;
    case CommandLine::Action::version:
        fputs(versionText(bundle.appVersion, bundle.isDevBuild).c_str(), stdout);
        return 0;
    case CommandLine::Action::refuse:
        g_printerr("quorvane: %s\nTry \u201cquorvane --help\u201d for the options.\n", line.problem.c_str());
        return 2;
    case CommandLine::Action::run:
        break;
    }
    for (const auto& option : line.ignored)
        g_printerr("quorvane: %s is an option of development builds; this build ignores it\n", option.c_str());

    gdk_set_program_class(applicationId);
    quietSeatlessDisplay();
    gtk_init(&argc, &argv);
    quietSeatlessChildren(besideProgram("lib/quorvane/gtk-3.0/modules/quorvane-seatless.so"));
    g_set_application_name("Quorvane");
    // Installed, the icon theme has the icon; the build tree keeps its copy beside the program.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), besideProgram("share/icons").c_str());
    gtk_window_set_default_icon_name(applicationId);

    // Tests serve their own feed with a certificate that only they trust.
    if (const char* trust = getenv("QUORVANE_TLS_CA_FILE"); trust && bundle.isDevBuild) gtkHttpTrustOnly(trust);

    GlibDispatch dispatch;
    GtkApp app(!line.gateRun, line.files);
    GtkDialogs dialogs;
    dialogs.parent = [&app] { return app.mainWindow(); };
    JsonFileDefaults defaults(JsonFileDefaults::standardPath(), &dispatch);
    if (defaults.problem()) g_printerr("main: %s\n", defaults.problem()->c_str());
    GtkWorkspace workspace(bundle.isDevBuild);

    Platform platform{app,
                      dispatch,
                      dialogs,
                      defaults,
                      workspace,
                      [] { return std::make_unique<GtkPasteboard>(); },
                      arguments,
                      currentDirectory,
                      [](const std::string& name) -> std::optional<std::string> {
                          const char* value = getenv(name.c_str());
                          if (!value) return std::nullopt;
                          return std::string(value);
                      },
                      resources,
                      gtkHttpGet};
    return runQuorvane(platform);
}
