/*
 * Checks the menu bar, the Help search and two edit commands in a running app, and collects the
 * findings in one JSON record. waitBuilt() polls until the menus exist, check() compares them,
 * step() chooses commands, the help stages query the search, and editChecks() stores the record
 * under "result" and finishes the gate. Each stage starts the next from its callback and passes
 * the record on by value. Pending callbacks hold a shared_ptr, which keeps the gate alive between
 * stages, and over() stops the chain once the run has ended. A failed finding is recorded and does
 * not stop the later stages.
 */
#include "gates/MenuGate.h"

#include <algorithm>
#include <set>

#include <glib.h>

#include "gates/RenderedBar.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "platform/Files.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// kArrow must stay the glyph inside kJoiner: firstPart cuts a path at the bare arrow and then
// strips the blank left before it.
const char* const kJoiner = " \u25B8 ";
const char* const kArrow = "\u25B8";
const char* const kNone = "\u2014";

const std::vector<std::string> kSampleCommands = {"Circle",    "Angle",       "Point",       "Primitive",
                                                  "Wall",      "Underlay",    "Wireframe",   "Preferences",
                                                  "ZoomExtents", "Reset App", "Save"};
// The order matters: the second step expects Circle, started by the first, to be still active
// after ZoomExtents.
const std::vector<std::pair<std::string, std::string>> kExerciseSteps = {{"Circle", "active=Circle"},
                                                                         {"ZoomExtents", "active=Circle"}};
// Each pair is a text typed into the search and the command that must be among its results.
const std::vector<std::pair<std::string, std::string>> kAliasQueries = {
    {"Lathe", "Revolve"}, {"Maelstrom", "Charybdis"}, {"ExtrudeCrv", "Extrude"}};
const std::vector<std::string> kTitleCommands = {"Revolve", "SelEdgeLoop", "Preferences"};

const char* const kCommandNamesScript = "return window.__quorvaneCommandNames()";
// Takes the first Revolve button that is not hidden. It counts as shown when it has a width,
// overlaps the window vertically and has an offsetParent, which an element under display: none
// lacks.
const char* const kShowMeScript =
    "const b = [...document.querySelectorAll('.toolBtn[data-command=\"Revolve\"]')].find((x) => !x.hidden); "
    "const r = b && b.getBoundingClientRect(); "
    "return { shown: !!(r && r.width > 0 && r.bottom > 0 && r.top < innerHeight && b.offsetParent), "
    "status: document.getElementById('promptStatus').textContent }";
// Pending replace confirmations are applied, 50 at most, before the open is awaited, since waiting
// first would leave them unanswered. With an empty text nothing is opened and the script only
// counts the objects already there.
const char* const kOpenScript =
    "if (t) { const o = __quorvaneOpenQuorvaneText(t, 'h.quorvane'); "
    "for (let i = 0; i < 50 && __quorvaneOpenReplacePending(); i++) __quorvaneOpenReplaceApply(); await o; } "
    "return __quorvaneDebug().objectIds.length";
const char* const kBlurScript =
    "document.getElementById('promptInput').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: "
    "true })); await new Promise((r) => setTimeout(r, 200)); return true";
const char* const kSelectedScript = "return __quorvaneDebug().selectedIds.length";

// The menu a path starts in: the text before its first arrow, without surrounding white space.
std::string firstPart(const std::string& path) {
    gchar* part = g_strndup(path.c_str(), std::min(path.find(kArrow), path.size()));
    std::string first = g_strstrip(part);
    g_free(part);
    return first;
}

// Walks the tree depth first, growing the prefix at each submenu. A command met twice gets a count
// of 2 and keeps the path met last. Alternate items are left out, so a command's alternate does
// not count as a duplicate.
void walkInto(const std::vector<MenuItem>& items, const std::string& prefix, MenuGate::CommandTable& table) {
    for (const auto& item : items) {
        if (item.hasSubmenu) {
            walkInto(item.submenu, prefix.empty() ? item.title : prefix + kJoiner + item.title, table);
        } else if (item.payload.is_string() && !item.alternate) {
            const std::string name = item.payload.get<std::string>();
            ++table.counts[name];
            table.paths[name] = prefix + kJoiner + item.title;
        }
    }
}

// Gives the first match in depth-first order, or null. The pointer leads into `items` and is valid
// only as long as that tree is kept unchanged.
const MenuItem* findIn(const std::vector<MenuItem>& items, const std::string& command) {
    for (const auto& item : items) {
        if (item.hasSubmenu)
            if (const MenuItem* found = findIn(item.submenu, command)) return found;
        if (!item.alternate && item.payload.is_string() && item.payload.get<std::string>() == command)
            return &item;
    }
    return nullptr;
}

// The submenu the bar names as the application's help menu (the one the desktop gives its search).
const MenuItem* helpMenuOf(const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        if (!item.hasSubmenu) continue;
        if (item.identifier == "help") return &item;
        if (const MenuItem* inner = helpMenuOf(item.submenu)) return inner;
    }
    return nullptr;
}

Json sortedList(const std::set<std::string>& names) { return Json(std::vector<std::string>(names.begin(), names.end())); }

// The gate's data file as text; the empty text when it is absent, unreadable or not UTF-8.
std::string dataText(const std::optional<std::string>& path) {
    // The empty text makes the opening script in editChecks() skip its open, so every failure here
    // leads to the same path.
    if (!path) return "";
    auto read = readWholeFile(*path);
    if (!read) return "";
    std::string text = std::move(*read);
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return "";
    return text;
}

}  // namespace

// Missing names become null, and the status is cut to 120 characters to keep the record short.
const char* const MenuGate::kStateScript =
    "const d = __quorvaneDebug(); return { active: d.activeCommandName || null, display: d.displayMode || null, "
    "status: String(d.promptStatusText || '').slice(0, 120) }";

MenuGate::CommandTable MenuGate::commandTable(const MenuItem& bar) {
    CommandTable table;
    walkInto(bar.submenu, "", table);
    return table;
}

const MenuItem* MenuGate::findItem(const MenuItem& bar, const std::string& command) {
    return findIn(bar.submenu, command);
}

// Compares four accounts of the menus: the commands the model places, the bar the menus hold, the
// bar the desktop rendered and the names the page offers. Counts and paths are taken from the
// rendered bar, so "missing" and "duplicated" tell what a user would find there.
Json MenuGate::checkRecord(const HostMenuModel& model, const MenuItem& bar, const Json& rendered,
                           const std::function<std::string(const MenuItem&)>& keyLabel, bool rendererInstalled,
                           const std::optional<std::vector<std::string>>& pageCommands) {
    CommandTable table = renderedbar::commandTable(rendered);
    Json record = Json::object();

    // A set, so that a command placed in two sections adds one to "offered".
    std::set<std::string> placed;
    for (const auto& menu : model.menus)
        for (const auto& section : menu.sections)
            for (const auto& item : section) placed.insert(item.cmd);
    if (model.settings) placed.insert(*model.settings);
    record["offered"] = placed.size();

    // These names may be absent without being reported: "Open" in any case, and "TavrelApp" when
    // the renderer is not installed.
    std::set<std::string> ignorable{"Open"};
    if (!rendererInstalled) ignorable.insert("TavrelApp");
    std::set<std::string> missing;
    for (const auto& name : placed)
        if (!ignorable.count(name) && !table.counts.count(name)) missing.insert(name);
    record["missing"] = sortedList(missing);

    std::set<std::string> duplicated;
    for (const auto& [name, count] : table.counts)
        if (count > 1) duplicated.insert(name);
    record["duplicated"] = sortedList(duplicated);
    record["unplaced"] = model.unplaced;

    Json menus = renderedbar::menuTitles(rendered);
    record["menus"] = menus;
    record["renderedMismatch"] = renderedbar::mismatches(bar, rendered, keyLabel);

    Json perMenu = Json::object();
    // Paths are keyed by command, so each command counts once, in the menu its path starts with:
    // paths under "Curve" for Circle and Polyline give Curve 2.
    for (const auto& [name, path] : table.paths) {
        std::string first = firstPart(path);
        perMenu[first] = perMenu.value(first, 0) + 1;
    }
    record["perMenu"] = perMenu;

    const MenuItem* titledHelp = nullptr;
    for (const auto& item : bar.submenu) {
        if (item.title == "Help") {
            titledHelp = &item;
            break;
        }
    }
    const MenuItem* appHelp = helpMenuOf(bar.submenu);
    // Both pointers lead into `bar`, so comparing them tells whether the item identified as help
    // is the very one titled "Help" at the top level. The title must also appear in the rendered
    // bar.
    record["helpMenuIsAppHelp"] = appHelp != nullptr && appHelp == titledHelp &&
                                  std::find(menus.begin(), menus.end(), Json("Help")) != menus.end();

    Json sample = Json::object();
    for (const auto& name : kSampleCommands) {
        auto it = table.paths.find(name);
        sample[name] = it == table.paths.end() ? std::string(kNone) : it->second;
    }
    record["sample"] = sample;

    // When the page gave no usable list this set stays empty, and every rendered command is then
    // listed under "unknownItems".
    std::set<std::string> offeredByPage;
    if (pageCommands) offeredByPage.insert(pageCommands->begin(), pageCommands->end());
    std::set<std::string> unknown;
    for (const auto& [name, count] : table.counts)
        if (!offeredByPage.count(name)) unknown.insert(name);
    record["unknownItems"] = sortedList(unknown);
    return record;
}

void MenuGate::runMenuGate(AppContext& app, CommandMenus& menus, HelpSearch& help) {
    // The shared_ptr must exist before the first stage, because the stages call
    // shared_from_this(). No one else keeps the gate: it goes away with its last pending callback.
    std::shared_ptr<MenuGate> gate(new MenuGate(app, menus, help));
    gate->waitBuilt(0);
}

bool MenuGate::over() const { return app.gateFinished(); }

void MenuGate::later(double seconds, const std::function<void()>& fn) {
    auto self = shared_from_this();
    // The callback owns the gate while it waits; fn is dropped if the run ends in the meantime.
    app.platform().dispatch.after(seconds, [self, fn] {
        if (!self->over()) fn();
    });
}

// Without a web view, or when the script fails, done gets an empty optional, so a stage can go on
// with a default. Once the run is over done is not called at all, which ends the chain.
void MenuGate::call(const std::string& body, const Json& args, const std::function<void(std::optional<Json>)>& done) {
    if (!app.web()) return done(std::nullopt);
    auto self = shared_from_this();
    app.web()->callAsync(body, args, [self, done](const ScriptResult& result) {
        if (self->over()) return;
        if (result.failed()) return done(std::nullopt);
        done(result.value);
    });
}

// Hands on an object in every case, empty when the page gave none. Values of an unexpected type
// are replaced by null, or by an empty text for the status, so later stages need not check them
// again.
void MenuGate::readState(const std::function<void(Json)>& done) {
    call(kStateScript, Json::object(), [done](std::optional<Json> value) {
        Json state = Json::object();
        if (value && value->is_object()) {
            const Json& v = *value;
            auto textOrNull = [&v](const char* key) {
                auto it = v.find(key);
                return it != v.end() && it->is_string() ? *it : Json(nullptr);
            };
            state["active"] = textOrNull("active");
            state["display"] = textOrNull("display");
            auto status = v.find("status");
            state["status"] = status != v.end() && status->is_string() ? *status : Json("");
        }
        done(state);
    });
}

void MenuGate::waitBuilt(int tries) {
    if (over()) return;
    const auto& bar = menus_.mainMenu();
    // The model and the bar alone are not enough; the "Curve" menu must be in the bar too.
    bool built = menus_.model && bar &&
                 std::any_of(bar->submenu.begin(), bar->submenu.end(), [](const MenuItem& m) { return m.title == "Curve"; });
    if (built) return check();
    // Allows 201 waits of 0.1 seconds, about 20 seconds, before the run ends with an error line.
    if (tries < 201) {
        auto self = shared_from_this();
        return later(0.1, [self, tries] { self->waitBuilt(tries + 1); });
    }
    app.append("errors", "menus never built");
    app.finishGate();
}

void MenuGate::check() {
    // Without a model or a bar there is nothing to check; the time limit ends the run.
    if (!menus_.model || !menus_.mainMenu()) return;
    // Copies, because the page answers later and the menus may have changed by then.
    HostMenuModel model = *menus_.model;
    MenuItem bar = *menus_.mainMenu();
    bool renderer = menus_.rendererInstalled && menus_.rendererInstalled();
    Window* window = app.window();
    Json rendered = window ? window->gateMenuBar() : Json(nullptr);
    auto keyLabel = [window](const MenuItem& item) { return window ? window->gateKeyLabel(item) : std::string(); };
    auto self = shared_from_this();
    call(kCommandNamesScript, Json::object(), [self, model, bar, rendered, keyLabel, renderer](std::optional<Json> value) {
        // A list with anything but strings counts as no list; converting it would throw.
        std::optional<std::vector<std::string>> names;
        if (value && value->is_array() &&
            std::all_of(value->begin(), value->end(), [](const Json& v) { return v.is_string(); }))
            names = value->get<std::vector<std::string>>();
        self->exercise(checkRecord(model, bar, rendered, keyLabel, renderer, names));
    });
}

void MenuGate::exercise(const Json& record) {
    auto self = shared_from_this();
    // The state is read before the first choice, so that the first step too has something to
    // compare with.
    readState([self, record](Json before) { self->step(0, std::move(before), Json::array(), record); });
}

// Runs one exercise and calls itself with the next index. The state after a step becomes the one
// before the next, so each effect is measured against the step just before it.
void MenuGate::step(size_t index, Json before, Json steps, Json record) {
    if (index == kExerciseSteps.size()) {
        record["exercise"] = std::move(steps);
        return helpChecks(std::move(record));
    }
    const auto& [command, expectation] = kExerciseSteps[index];
    // Chosen through the item the desktop shows, as a user's click would choose it.
    Window* window = app.window();
    // The path is looked up in a freshly read bar at each step. A command without a usable item is
    // recorded as "no item", and the next step keeps the same earlier state.
    auto path = window ? renderedbar::pathOf(window->gateMenuBar(), command) : std::nullopt;
    if (!path || !window->gateChooseMenuItem(*path)) {
        steps.push_back({{"cmd", command}, {"ok", false}, {"why", "no item"}});
        return step(index + 1, std::move(before), std::move(steps), std::move(record));
    }
    auto self = shared_from_this();
    // Gives the page 0.8 seconds to show the effect. The form command = command makes plain
    // copies, as a C++17 lambda cannot capture a structured binding by its name alone.
    later(0.8, [self, index, before, steps, record, command = command, expectation = expectation]() mutable {
        self->readState([self, index, before, steps, record, command, expectation](Json after) mutable {
            const std::string prefix = "active=";
            bool ok = false;
            // With "active=Circle" the seven characters of the prefix are cut and "Circle" is
            // compared with the active command. An expectation of any other form leaves the step
            // not ok.
            if (expectation.rfind(prefix, 0) == 0) {
                auto active = after.find("active");
                ok = active != after.end() && active->is_string() &&
                     active->get<std::string>() == expectation.substr(prefix.size());
            }
            // The command must also have done something the page shows: its status line moved.
            bool effect = after.contains("status") && after["status"] != before.value("status", Json(nullptr));
            Json done = {{"cmd", command}, {"ok", ok && effect}, {"before", before}, {"after", after}};
            // Given only when the right command is active but the status line did not change; a
            // wrong active command shows in "after".
            if (ok && !effect) done["why"] = "no effect";
            steps.push_back(std::move(done));
            self->step(index + 1, after, std::move(steps), std::move(record));
        });
    });
}

void MenuGate::helpChecks(Json record) { aliasQuery(0, Json::array(), std::move(record)); }

void MenuGate::aliasQuery(size_t index, Json misses, Json record) {
    auto self = shared_from_this();
    if (index < kAliasQueries.size()) {
        const auto& [query, expected] = kAliasQueries[index];
        help_.searchForItems(
            query, 10, [self, index, misses, record, query = query, expected = expected](std::vector<std::string> found) mutable {
                if (self->over()) return;
                if (std::find(found.begin(), found.end(), expected) == found.end())
                    misses.push_back(query + "\u2192" + expected);
                self->aliasQuery(index + 1, std::move(misses), std::move(record));
            });
        return;
    }
    record["helpAliasMiss"] = std::move(misses);
    help_.searchForItems("Revolve", 10, [self, record](std::vector<std::string> found) mutable {
        if (self->over()) return;
        // Records whether a search for a command's own title returns that command; the value is
        // noted without being judged.
        record["helpRepeatsTitle"] = std::find(found.begin(), found.end(), "Revolve") != found.end();
        Json titles = Json::array();
        for (const auto& name : kTitleCommands) {
            auto all = self->help_.localizedTitles(name);
            titles.push_back(all.empty() ? std::string(kNone) : all.front());
        }
        record["helpTitles"] = std::move(titles);
        self->showMeButton(std::move(record));
    });
}

void MenuGate::showMeButton(Json record) {
    auto self = shared_from_this();
    help_.showMe("Revolve", [self, record](std::string outcome) mutable {
        if (self->over()) return;
        // The page gets a second to react before the button is looked for. Its answer is merged
        // beside the outcome, which stands alone under "result" if the script fails.
        self->later(1.0, [self, record, outcome]() mutable {
            self->call(kShowMeScript, Json::object(), [self, record, outcome](std::optional<Json> value) mutable {
                Json shown = {{"result", outcome}};
                if (value && value->is_object())
                    for (const auto& [key, v] : value->items()) shown[key] = v;
                record["showMeButton"] = std::move(shown);
                self->editChecks(std::move(record));
            });
        });
    });
}

void MenuGate::selectedCount(const std::function<void(int64_t)>& done) {
    call(kSelectedScript, Json::object(), [done](std::optional<Json> value) {
        // -1 marks a count that could not be read, to keep it apart from 0, an empty selection.
        done(value && value->is_number_integer() ? value->get<int64_t>() : -1);
    });
}

// The order is fixed: open the data, send Escape to the prompt, select all, count, deselect,
// count. The two counts mean something only against "objects", taken right after the opening. The
// data travels as the argument t, so its quotes and line breaks need no escaping in the script.
void MenuGate::editChecks(Json record) {
    auto self = shared_from_this();
    std::string text = dataText(app.gateData());
    call(kOpenScript, Json{{"t", text}}, [self, record](std::optional<Json> value) mutable {
        Json edit = Json::object();
        edit["objects"] = value && value->is_number_integer() ? value->get<int64_t>() : 0;
        self->call(kBlurScript, Json::object(), [self, record, edit](const std::optional<Json>&) mutable {
            self->menus_.selectAllItem();
            // The command's effect reaches the page later, so the count waits 0.8 seconds, as it
            // does again after the deselect.
            self->later(0.8, [self, record, edit]() mutable {
                self->selectedCount([self, record, edit](int64_t selected) mutable {
                    edit["selectAll"] = selected;
                    self->menus_.host("quorvaneHost.deselect()");
                    self->later(0.8, [self, record, edit]() mutable {
                        self->selectedCount([self, record, edit](int64_t selected) mutable {
                            edit["deselect"] = selected;
                            record["edit"] = std::move(edit);
                            // The record must be in the report before finishGate(), which ends the
                            // run.
                            self->app.report()["result"] = std::move(record);
                            self->app.finishGate();
                        });
                    });
                });
            });
        });
    });
}

}  // namespace quorvane
