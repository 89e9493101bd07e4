/*
 * Asks the page for its menu model and state, installs a native bar when the model changes, and
 * sends chosen commands back to the page. Requests are asynchronous web view calls, so a menu may
 * have opened by the time an answer arrives. modelKey identifies the model last installed, while
 * tracking and rebuildWaiting put off a replacement until the open menu closes. Undo, clipboard
 * and similar actions first ask the page whether the user is typing, then go to the web view's own
 * editing or to the page. The path table has its own lock so that other threads can read it.
 */
#include "menus/CommandMenus.h"

#include "app/AppContext.h"

namespace quorvane {

namespace {

// Both scripts answer null on a page that has no quorvaneHost, where a direct call would throw.
const char* const kModelScript = "return window.quorvaneHost ? quorvaneHost.menuModel() : null";
const char* const kStateScript = "return window.quorvaneHost ? quorvaneHost.state() : null";

bool isBooleanMap(const Json& value) {
    if (!value.is_object()) return false;
    for (const auto& v : value)
        if (!v.is_boolean()) return false;
    return true;
}

}  // namespace

CommandMenus::CommandMenus(AppContext* app_) : app(app_) {
    // The renderer is asked on each call, not once at construction.
    rendererInstalled = [this] {
        return app && app->renderer().installed();
    };
}

CommandMenus::~CommandMenus() = default;

void CommandMenus::trackingChanged(bool open) {
    if (open) {
        tracking = true;
        return;
    }
    tracking = false;
    // Say the bar shows key A and the page moved to B while a menu was open: modelKey is still A,
    // so this new fetch sees the difference and installs B.
    if (rebuildWaiting) {
        rebuildWaiting = false;
        refreshModel();
    }
}

void CommandMenus::refreshModel(std::function<void()> done) {
    if (!app || !app->web()) return;
    auto alive = lifetime_.guard();
    app->web()->callAsync(kModelScript, Json::object(), [this, alive, done](const ScriptResult& result) {
        auto finish = [&] {
            if (done) done();
        };
        // Tested before any member is touched, because this object may be gone when the page
        // answers; finish uses only done.
        if (!alive) return finish();
        if (result.failed()) return finish();
        auto fetched = HostMenuModel::fromPage(result.value);
        if (!fetched) return finish();
        if (fetched->key == modelKey) return finish();
        if (tracking) {
            // Not under an open menu: the fetch after tracking ends sees the change again.
            rebuildWaiting = true;
            return finish();
        }
        modelKey = std::move(fetched->key);
        model = std::move(fetched->model);
        install(build(*model));
        finish();
    });
}

void CommandMenus::followNewPage() {
    // With the key cleared, a model with the same key as the last no longer compares equal and is
    // built again. If a menu is open, the key stays empty and the later fetch still installs it.
    modelKey.clear();
    refreshModel();
}

void CommandMenus::install(MenuItem bar) {
    // Stored first, so the bar is remembered even when there is no window to show it.
    mainMenu_ = std::move(bar);
    if (app && app->window()) app->window()->setMenuBar(*mainMenu_);
}

void CommandMenus::refreshState(const std::function<void()>& done) {
    if (!app || !app->web()) return;
    auto alive = lifetime_.guard();
    app->web()->callAsync(kStateScript, Json::object(), [this, alive, done](ScriptResult result) {
        // A failed call or a null answer leaves the earlier state in place, and done runs either
        // way.
        if (!result.failed() && result.value && result.value->is_object() && alive) pageState(*result.value);
        if (done) done();
    });
}

void CommandMenus::pageState(const Json& record) {
    if (!record.is_object()) return;
    // The map is replaced whole or not at all: {"a": true, "b": 1} keeps the old one, since 1 is
    // not a boolean. The identity is judged separately and is still passed on.
    if (auto it = record.find("checked"); it != record.end() && isBooleanMap(*it))
        checked = it->get<std::map<std::string, bool>>();
    if (auto it = record.find("identity"); it != record.end() && it->is_object() && app) {
        app->documentActions().pageIdentity(*it);
    }
}

// The request does not hold up the menu, so the answer may come after it is shown.
void CommandMenus::menuWillOpen(const MenuItem&) { refreshState(); }

void CommandMenus::run(const std::string& name, const std::function<void(std::string)>& done) {
    if (app && app->window() && app->web()) app->web()->focus();
    if (!app || !app->web()) return;
    // The name travels as a call argument, not inside the script text, so quotes in it need no
    // escaping. done hears the page's string, "error" when the call failed, or "?" for any other
    // result.
    app->web()->callAsync("return quorvaneHost.run(name)", Json{{"name", name}}, [done](ScriptResult result) {
        if (!done) return;
        if (result.failed()) return done("error");
        if (result.value && result.value->is_string()) return done(result.value->get<std::string>());
        done("?");
    });
}

void CommandMenus::runItem(const MenuItem& item) {
    if (item.payload.is_string()) run(item.payload.get<std::string>());
}

// The text is run as code, so the callers here pass fixed strings; its result and any failure are
// ignored.
void CommandMenus::host(const std::string& script) {
    if (app && app->window() && app->web()) app->web()->focus();
    if (!app || !app->web()) return;
    app->web()->callAsync(script, Json::object(), [](const ScriptResult&) {});
}

void CommandMenus::openHelp() { host("return quorvaneHost.openHelp()"); }

void CommandMenus::fieldOrPage(const std::string& native, const std::function<void()>& page) {
    if (!app || !app->web()) return;
    auto alive = lifetime_.guard();
    app->web()->callAsync("return quorvaneHost.typing()", Json::object(),
                        [this, alive, native, page](ScriptResult result) {
                            // Only a plain true counts as typing; a failed call or an answer of
                            // another type sends the action to the page.
                            bool typing = !result.failed() && result.value && result.value->is_boolean() &&
                                          result.value->get<bool>();
                            if (typing && alive && app && app->web()) sendNative(native);
                            else page();
                        });
}

void CommandMenus::sendNative(const std::string& action) {
    static const std::map<std::string, std::string> commands = {
        {"undo:", "Undo"}, {"redo:", "Redo"}, {"selectAll:", "SelectAll"}, {"delete:", "Delete"},
        {"cut:", "Cut"},   {"copy:", "Copy"}, {"paste:", "Paste"},
    };
    // An action that is not in the table does nothing.
    auto it = commands.find(action);
    if (it != commands.end() && app && app->web()) app->web()->executeEditingCommand(it->second);
}

void CommandMenus::undoItem() {
    fieldOrPage("undo:", [this] { host("quorvaneHost.undo()"); });
}

void CommandMenus::redoItem() {
    fieldOrPage("redo:", [this] { host("quorvaneHost.redo()"); });
}

void CommandMenus::selectAllItem() {
    fieldOrPage("selectAll:", [this] { host("quorvaneHost.selectAll()"); });
}

void CommandMenus::deleteItem() {
    fieldOrPage("delete:", [this] { host("quorvaneHost.deleteSelected()"); });
}

void CommandMenus::deselectItem() { host("quorvaneHost.deselect()"); }

void CommandMenus::clipboardItem(const MenuItem& sender) {
    if (!sender.payload.is_string()) return;
    std::string name = sender.payload.get<std::string>();
    // "Copy", for example, becomes "copy:" for a text field and run("Copy") otherwise. The name is
    // captured by value because the page's answer comes after this method has returned.
    std::string native = name == "Cut" ? "cut:" : name == "Copy" ? "copy:" : "paste:";
    fieldOrPage(native, [this, name] { run(name); });
}

CommandMenus::PathTable CommandMenus::paths() const {
    // The returned copy is made before the lock is released, so no later storePaths can change
    // what the caller holds.
    std::lock_guard<std::mutex> hold(pathsLock);
    return pathsStore;
}

void CommandMenus::storePaths(PathTable table) {
    // The table is replaced whole under the lock, so a reader gets the old one or the new one,
    // never a mixture.
    std::lock_guard<std::mutex> hold(pathsLock);
    pathsStore = std::move(table);
}

}  // namespace quorvane
