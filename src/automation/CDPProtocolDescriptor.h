#pragma once
#include "platform/Json.h"

namespace quorvane {

// The protocol descriptor served at /json/protocol: every domain, command and event the server
// implements, read from the method tables themselves. Commands accepted without any effect say
// so in their description.
Json protocolDescriptor();

}  // namespace quorvane
