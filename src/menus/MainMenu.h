#pragma once
#include "platform/MenuItem.h"

namespace quorvane {

// The fixed bar shown from launch until the page supplies its first menu model.
namespace MainMenu {
MenuItem build();
}

}  // namespace quorvane
