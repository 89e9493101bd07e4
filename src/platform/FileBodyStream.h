#pragma once
#include <gio/gio.h>

namespace quorvane {

// A stream of the first `size` bytes of the open regular file `fd` (which it owns), for a scheme
// response. Pieces of the file are read ahead on GIO's worker threads, one while the engine takes
// the one before, so the main thread never waits on the disk and memory stays at two pieces
// whatever the file's size. The stream fails with G_IO_ERROR_PARTIAL_INPUT when the file ends
// early (another program truncated it), and with the read's own error when one fails.
GInputStream* fileBodyStreamNew(int fd, guint64 size);

}  // namespace quorvane
