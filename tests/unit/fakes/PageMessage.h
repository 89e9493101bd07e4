#pragma once
#include "platform/Json.h"

namespace quorvane::fakes {

// A message as the page script posts it: the JSON text of the body's own members with the secret
// beside them. What is not a map carries no secret, as nothing but a map can.
inline Json sealed(const Json& body, const Json& secret) {
    if (!body.is_object()) return body;
    Json message = body;
    message["secret"] = secret;
    return message.dump();
}

}  // namespace quorvane::fakes
