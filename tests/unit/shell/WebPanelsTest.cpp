/*
 * Checks how the delegate answers what a web view asks of it: navigation, new windows, alerts,
 * confirms, the microphone, file inputs and downloads. The tests call the delegate's methods
 * directly, as the view would, and look at the returned policy or at what the callback received.
 * In a user run the questions become sheets or panels on the fake dialogs, with buttons scripted
 * by index and the first one as the default. A gate run has no user, so it replies at once with a
 * fixed answer, shows no dialog and opens nothing outside.
 */
#include "shell/LaunchedApp.h"

#include "documents/Documents.h"

using namespace quorvane;
using quorvane::testing::LaunchedApp;

namespace {

class WebPanelsTest : public LaunchedApp {
protected:
    // clicked sets both the link flag and the user gesture, so false describes a navigation that a
    // script started.
    NavigationAction link(const std::string& url, bool clicked = true, bool mainFrame = true) {
        NavigationAction action;
        action.url = url;
        action.linkActivated = clicked;
        action.userGesture = clicked;
        action.mainFrame = mainFrame;
        return action;
    }
};

struct NavigationCase {
    const char* name;
    NavigationAction action;
    NavigationPolicy policy;
    // Whether the address is also handed to the desktop; in the cases below this goes with a
    // cancelled navigation.
    bool opensOutside;
};

TEST_F(WebPanelsTest, NavigationStaysInsideTheAppAndSendsClickedWebLinksToTheBrowser) {
    // Not clicked and on the web, so without the download flag it would be cancelled like the
    // script navigation in the table.
    auto download = link("https://example.com/x.zip", false);
    download.download = true;
    // The view itself may go to app, blob and about addresses, with the scheme matched in any
    // case. An https or mailto link goes to the desktop only if it was clicked in the main frame.
    // Data and file addresses, and text without a scheme, are cancelled even when clicked.
    const std::vector<NavigationCase> cases = {
        {"app page", link("quorvane-app://app/quorvane3d.html", false), NavigationPolicy::allow, false},
        {"app scheme in capitals", link("QUORVANE-APP://app/x", false), NavigationPolicy::allow, false},
        {"blob", link("blob:quorvane-app://app/1234", false), NavigationPolicy::allow, false},
        {"about", link("about:blank", false), NavigationPolicy::allow, false},
        {"a download wish", download, NavigationPolicy::download, false},
        {"clicked https link", link("https://example.com/"), NavigationPolicy::cancel, true},
        {"clicked mailto", link("mailto:someone@example.com"), NavigationPolicy::cancel, true},
        {"script navigation to https", link("https://example.com/", false), NavigationPolicy::cancel, false},
        {"link clicked in a sub-frame", link("https://example.com/", true, false), NavigationPolicy::cancel, false},
        {"http on localhost outside a cdp gate", link("http://localhost:8000/", false), NavigationPolicy::cancel, false},
        {"data URL", link("data:text/html,<p>hi</p>"), NavigationPolicy::cancel, false},
        {"file URL", link("file:///etc/passwd"), NavigationPolicy::cancel, false},
        {"no scheme", link("example.com/page"), NavigationPolicy::cancel, false},
        {"no URL", link(""), NavigationPolicy::cancel, false},
    };
    launch();
    for (const auto& c : cases) {
        // The fake keeps adding to this list, so it is emptied to compare one case at a time.
        fake.workspace.opened.clear();
        EXPECT_EQ(app->decideNavigation(c.action), c.policy) << c.name;
        EXPECT_EQ(fake.workspace.opened, c.opensOutside ? std::vector<std::string>{c.action.url} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(WebPanelsTest, AGateRunOpensNothingOutside) {
    launchGate();
    EXPECT_EQ(app->decideNavigation(link("https://example.com/")), NavigationPolicy::cancel);
    // The same clicked link opens in the browser in a user run.
    app->newWindowRequested(link("https://example.com/"));
    EXPECT_TRUE(fake.workspace.opened.empty());
}

TEST_F(WebPanelsTest, ACdpGateMayBrowseLoopbackHttpOnly) {
    fake.platform.arguments = {"quorvane", "--gate", "cdp", "--cdp-port", "9", "http://127.0.0.1:1/"};
    // Built but not launched: the arguments alone make it a cdp gate, and navigation can be
    // decided without a window.
    AppDelegate cdp(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
    ASSERT_TRUE(cdp.isCdpGate());
    const std::vector<std::pair<std::string, NavigationPolicy>> cases = {
        {"http://127.0.0.1:9222/page", NavigationPolicy::allow},
        {"http://localhost/page", NavigationPolicy::allow},
        {"https://localhost/page", NavigationPolicy::cancel},
        {"https://127.0.0.1/page", NavigationPolicy::cancel},
        {"http://localhost.example.com/", NavigationPolicy::cancel},
        {"http://10.0.0.1/", NavigationPolicy::cancel},
    };
    for (const auto& [url, policy] : cases) EXPECT_EQ(cdp.decideNavigation(link(url, false)), policy) << url;
    EXPECT_TRUE(fake.workspace.opened.empty());
}

TEST_F(WebPanelsTest, NewWindowsAreNeverMadeAndOnlyClickedWebLinksOpenOutside) {
    launch();
    app->newWindowRequested(link("https://example.com/a"));
    app->newWindowRequested(link("https://example.com/b", false));
    app->newWindowRequested(link("quorvane-app://app/other.html"));
    app->newWindowRequested(link("javascript:alert(1)"));
    // Of the four requests, the second wasn't clicked, and the last two were clicked but aren't
    // web links.
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"https://example.com/a"});
}

TEST_F(WebPanelsTest, ResponsesTheViewCannotShowBecomeDownloads) {
    launch();
    // The last argument says whether the view can show the type. False as the answer turns the
    // response into a download.
    EXPECT_TRUE(app->decideResponse("quorvane-app://app/a.html", "text/html", true));
    EXPECT_FALSE(app->decideResponse("quorvane-app://app/a.zip", "application/zip", false));
}

TEST_F(WebPanelsTest, AGateRunAnswersAlertsAndConfirmsAtOnceAndLogsThem) {
    launchGate();
    bool alerted = false;
    std::optional<bool> confirmed;
    app->runAlert("Hello", [&] { alerted = true; });
    // A gate run answers yes, so a script waiting on the confirm goes on.
    app->runConfirm("Sure?", [&](bool ok) { confirmed = ok; });
    EXPECT_TRUE(alerted);
    EXPECT_EQ(confirmed, true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_EQ(lines("console"), (std::vector<std::string>{"alert: Hello", "confirm: Sure?"}));
}

TEST_F(WebPanelsTest, AUserRunShowsAlertsAndConfirmsAsSheets) {
    launch();
    // Holding the sheet shows that the page's callback waits for the user and isn't called early.
    fake.dialogs.holdSheets = true;
    bool alerted = false;
    app->runAlert("Hello", [&] { alerted = true; });
    EXPECT_FALSE(alerted) << "waits for the user";
    fake.dialogs.heldSheets.front()();
    EXPECT_TRUE(alerted);
    fake.dialogs.holdSheets = false;
    std::vector<bool> answers;
    // OK and then Cancel, which reach the page as true and false.
    fake.dialogs.buttons = {0, 1};
    app->runConfirm("Sure?", [&](bool ok) { answers.push_back(ok); });
    app->runConfirm("Really?", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    ASSERT_EQ(fake.dialogs.sheets.size(), 3u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Hello");
    EXPECT_TRUE(fake.dialogs.sheets[0].buttons.empty()) << "the default single button";
    EXPECT_EQ(fake.dialogs.sheets[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    // Unlike in a gate run, dialogs shown to a user leave no line in the report.
    EXPECT_TRUE(lines("console").empty());
}

TEST_F(WebPanelsTest, OnlyTheAppPageMayAskForTheMicrophoneAlone) {
    auto request = [](bool mic, bool camera, bool mainFrame = true, const char* origin = "quorvane-app") {
        MediaRequest r;
        r.microphone = mic;
        r.camera = camera;
        r.mainFrame = mainFrame;
        r.originProtocol = origin;
        return r;
    };
    // One of the five gets a prompt: microphone without camera, from the main frame, with the
    // app's own origin. Changing any one of these refuses it without asking.
    const std::vector<std::pair<MediaRequest, bool>> cases = {
        {request(true, false), true},           {request(false, true), false},
        {request(true, true), false},           {request(true, false, false), false},
        {request(true, false, true, "https"), false},
    };
    launch();
    for (const auto& [r, prompts] : cases) {
        fake.dialogs.sheets.clear();
        std::optional<bool> granted;
        app->requestMediaPermission(r, [&](bool ok) { granted = ok; });
        EXPECT_EQ(fake.dialogs.sheets.size(), prompts ? 1u : 0u) << "asked the user";
        // An empty value equals neither true nor false, so this also shows that a refused request
        // was answered and not left waiting.
        EXPECT_EQ(granted, prompts) << "the default button allows";
    }
    fake.dialogs.buttons = {1};
    std::optional<bool> refused;
    app->requestMediaPermission(request(true, false), [&](bool ok) { refused = ok; });
    EXPECT_EQ(refused, false);
}

TEST_F(WebPanelsTest, AGateRunHasNobodyToAskForTheMicrophone) {
    launchGate();
    MediaRequest r;
    r.microphone = true;
    r.originProtocol = "quorvane-app";
    std::optional<bool> granted;
    app->requestMediaPermission(r, [&](bool ok) { granted = ok; });
    // Refused, although a gate run says yes to confirms.
    EXPECT_EQ(granted, false);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(WebPanelsTest, ThePagesFileInputGetsWhatTheOpenDialogChose) {
    launch();
    // Two files for the first panel, then a cancelled second one.
    fake.dialogs.openAnswers = {std::vector<std::string>{"/d/a.png", "/d/b.quorvane"}, std::nullopt};
    std::vector<std::optional<std::vector<std::string>>> answers;
    app->runOpenPanel(true, false, [&](auto paths) { answers.push_back(paths); });
    app->runOpenPanel(false, false, [&](auto paths) { answers.push_back(paths); });
    ASSERT_EQ(fake.dialogs.openPanels.size(), 2u);
    EXPECT_TRUE(fake.dialogs.openPanels[0].chooseMany);
    EXPECT_FALSE(fake.dialogs.openPanels[1].chooseMany);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"/d/a.png", "/d/b.quorvane"}));
    // Cancelling arrives as no value, which differs from an empty list of files.
    EXPECT_EQ(answers[1], std::nullopt);
}

TEST_F(WebPanelsTest, AGateRunsFileInputGetsNoFilesWithoutADialog) {
    launchGate();
    // The outer optional tells whether the callback ran and the inner one holds its answer, so a
    // missing reply can't pass for "no files".
    std::optional<std::optional<std::vector<std::string>>> answer;
    app->runOpenPanel(true, false, [&](auto paths) { answer = paths; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(fake.dialogs.openPanels.empty());
}

TEST_F(WebPanelsTest, ADownloadTellsThePageItStarted) {
    launch();
    app->downloadStarted(1);
    // The test in front of the call keeps the script from throwing on a page that has no
    // quorvaneHost.
    EXPECT_EQ(web().evaluations, std::vector<std::string>{"window.quorvaneHost && quorvaneHost.downloadStarted()"});
}

TEST_F(WebPanelsTest, AFailedDownloadIsLoggedAndShownButACancelledOneIsNot) {
    launch();
    app->downloadFailed(1, "Disk full", false);
    // The last argument marks a cancelled download, which leaves neither a line nor a sheet.
    app->downloadFailed(2, "Download was cancelled", true);
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"download failed: Disk full"});
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "The file could not be saved");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "Disk full");
}

TEST_F(WebPanelsTest, AGateRunLogsAFailedDownloadWithoutASheet) {
    launchGate();
    app->downloadFailed(1, "Disk full", false);
    // The same line as in a user run, so the failure still shows in the gate's report.
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"download failed: Disk full"});
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(WebPanelsTest, DownloadsGoThroughTheDocumentController) {
    launchGate();
    std::optional<std::string> temp;
    // The callback receives a temporary path, while the final place is kept in the document
    // controller under the download's number, 3.
    app->downloadDestination(3, "a.stl", [&](std::optional<std::string> t) { temp = t; });
    ASSERT_TRUE(temp);
    EXPECT_EQ(app->documents().finalURL.count(3), 1u);
    app->downloadFailed(3, "gone", false);
    // A failed download must take its entry with it, or the number would keep pointing at a file
    // that never arrived.
    EXPECT_EQ(app->documents().finalURL.count(3), 0u);
}

}  // namespace
