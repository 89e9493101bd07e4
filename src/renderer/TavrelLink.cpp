/*
 * Binds the Tavrel functions to the running app by passing its workspace, environment, dispatch
 * queue, clock and build kind. Nothing is cached, so each call looks these up again.
 */
#include "renderer/TavrelLink.h"

#include "renderer/Tavrel.h"

namespace quorvane {

bool TavrelLink::installed() { return Tavrel::installedPath(app_.platform().workspace, app_.isDevBuild()).has_value(); }

std::optional<RendererLink::Send> TavrelLink::sendPaths(const Json& link) {
    auto request = Tavrel::linkRequest(link);
    if (!request) return std::nullopt;
    auto folder = Tavrel::linkFolder(Tavrel::linkRoot(app_.isDevBuild(), app_.platform().environment), request->linkId);
    if (!folder) return std::nullopt;
    // Send 7 gives "send-7.tavrel" and ".send-7.tavrel.part" in one folder. Tavrel::writeEnvelope
    // builds the same scene name itself, so the two must change together.
    const std::string number = std::to_string(request->seq);
    return Send{*folder + "/send-" + number + ".tavrel", *folder + "/.send-" + number + ".tavrel.part"};
}

std::string TavrelLink::writeEnvelope(const std::string& scene, const Json& link) {
    return Tavrel::writeEnvelope(scene, link, app_.now());
}

void TavrelLink::open(const std::string& envelope, std::function<void(bool, std::string)> done) {
    Tavrel::openFile(app_.platform().workspace, app_.platform().dispatch, app_.isDevBuild(), envelope, std::move(done));
}

}  // namespace quorvane
