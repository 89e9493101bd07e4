// The page hands its menu model to the application as JSON; decoding it must never crash, and a
// model that decodes has a key that decodes to the same model.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menus/HostMenuModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto model = quorvane::HostMenuModel::decode(bytes);
    auto value = quorvane::parseJsonLimited(bytes);
    if (!value) return 0;
    auto fetched = quorvane::HostMenuModel::fromPage(*value);
    if (fetched) {
        auto again = quorvane::HostMenuModel::decode(fetched->key);
        if (!again || !(*again == fetched->model)) __builtin_trap();
    }
    (void)model;
    return 0;
}
