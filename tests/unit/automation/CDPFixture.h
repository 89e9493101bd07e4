#pragma once
// A CDPServer on the fakes with clients on socket pairs: raw bytes before the upgrade, frames after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include "WsFrames.h"
#include "automation/CDPServer.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeContext.h"
#include "fakes/MainLoop.h"
#include "fakes/TempDir.h"
#include "shell/AppDelegate.h"

namespace quorvane::testing {

using namespace quorvane::fakes;

inline const char kUpgrade[] =
    "GET /devtools/page/page1 HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// The test's end of a connection: raw bytes before an upgrade, frames after it.
struct Client {
    int fd = -1;
    std::string raw;      // everything before the upgrade, and the 101 answer
    std::string pending;  // frame bytes not yet whole
    bool eof = false;
    bool upgraded = false;
    std::vector<ServerFrame> frames;

    ~Client() {
        if (fd >= 0) ::close(fd);
    }
    void write(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            else if (n < 0 && errno == EAGAIN) g_main_context_iteration(nullptr, FALSE);
            else return;
        }
    }
    void drain() {
        char buffer[65536];
        std::string got;
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) eof = true;
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        if (!upgraded) {
            raw += got;
            size_t end = raw.find("\r\n\r\n");
            if (end == std::string::npos || raw.rfind("HTTP/1.1 101", 0) != 0) return;
            upgraded = true;
            got = raw.substr(end + 4);
            raw.erase(end + 4);
        }
        pending += got;
        for (auto& f : takeFrames(pending)) frames.push_back(f);
    }
    std::vector<Json> messages() const {
        std::vector<Json> out;
        for (const auto& f : frames)
            if (f.opcode == websocket::text) out.push_back(Json::parse(f.payload));
        return out;
    }
    void command(int id, const std::string& method, Json params = Json::object()) {
        write(clientFrame(websocket::text, Json{{"id", id}, {"method", method}, {"params", params}}.dump()));
    }
};

class CDPServerTest : public ::testing::Test {
protected:
    CDPServerTest() : app(fake), web(app.webView), window(app.fakeWindow) {
        server = std::make_unique<CDPServer>(9222, app);
    }

    std::unique_ptr<Client> connect() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        server->accept(std::make_shared<CDPServer::Conn>(pair[0]));
        auto client = std::make_unique<Client>();
        client->fd = pair[1];
        return client;
    }
    std::unique_ptr<Client> upgraded(const std::string& behind = "") {
        auto client = connect();
        client->write(kUpgrade + behind);
        EXPECT_TRUE(pump(*client, [&] { return client->upgraded; }));
        return client;
    }
    // Runs the loop, reading what the client is sent, until `until` holds; false at the deadline.
    [[nodiscard]] bool pump(Client& client, const std::function<bool()>& until, double seconds = 5) {
        return runMainLoopUntil(
            [&] {
                client.drain();
                return until();
            },
            seconds);
    }
    // A round-trip barrier, for checks that something did not happen: a command answered at once,
    // sent behind everything else; once its reply is in, the server has handled all that came
    // before it, and what it sent meanwhile has been read. Before an upgrade there are no
    // commands: the server having read every byte and the loop having gone idle is the barrier.
    // The barrier's own reply is taken out again.
    void settle(Client& client) {
        client.drain();
        if (client.eof) return;
        if (!client.upgraded) {
            EXPECT_TRUE(pump(client, [&] { return client.eof || unread(client) == 0; })) << "the server stopped reading";
            runMainLoopUntilIdle();
            client.drain();
            return;
        }
        client.command(kBarrier, "Browser.getVersion");
        auto isBarrier = [](const ServerFrame& f) {
            if (f.opcode != websocket::text) return false;
            Json m = Json::parse(f.payload, nullptr, false);
            return m.is_object() && m.value("id", Json()) == kBarrier;
        };
        EXPECT_TRUE(pump(client, [&] {
            return client.eof || std::any_of(client.frames.begin(), client.frames.end(), isBarrier);
        })) << "no answer to the barrier";
        std::erase_if(client.frames, isBarrier);
    }
    static constexpr int kBarrier = 2'000'000'000;
    // Bytes the client sent that the server has not read yet.
    static int unread(const Client& client) {
        int pending = 0;
        return ::ioctl(client.fd, SIOCOUTQ, &pending) == 0 ? pending : -1;
    }
    // The reply to command `id`; a missing one fails the test and gives null.
    Json reply(Client& client, int id) {
        Json found;
        EXPECT_TRUE(pump(client, [&] {
            for (const auto& m : client.messages())
                if (m.contains("id") && m["id"] == id) {
                    found = m;
                    return true;
                }
            return false;
        })) << "no reply to command " << id;
        return found;
    }

    FakePlatform fake;
    FakeContext app;
    FakeWebView* web = nullptr;
    FakeWindow* window = nullptr;
    std::unique_ptr<CDPServer> server;
};

}  // namespace quorvane::testing
