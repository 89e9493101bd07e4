#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"
#include "app/AppContext.h"

namespace quorvane {

// The renderer link of this run: the hand-over functions of `Tavrel` on the run's platform, for
// the companions that send scenes or offer the renderer's menu item.
class TavrelLink : public RendererLink {
public:
    explicit TavrelLink(AppContext& app) : app_(app) {}

    bool installed() override;
    std::optional<Send> sendPaths(const Json& link) override;
    std::string writeEnvelope(const std::string& scene, const Json& link) override;
    void open(const std::string& envelope, std::function<void(bool, std::string)> done) override;

private:
    AppContext& app_;
};

}  // namespace quorvane
