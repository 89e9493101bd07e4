#pragma once
#include <glib-object.h>

#include <functional>
#include <memory>

// A lambda handed to a signal: variadic, so commas inside the lambda's braces are fine.
#define QV_CALLBACK(...) G_CALLBACK((__VA_ARGS__))
