// Serving an index as a read-only folder through the kernel's FUSE, where
// the build has libfuse3; elsewhere every call says mount is not available.
// Every change (write, create, rename, chmod, unlink, ...) is refused with
// EROFS; reads go to the archive by position, on several threads.
#pragma once

#include <string>
#include <vector>

#include "format/result.h"
#include "mount/tree_index.h"
#include "platform/platform.h"
#include "report/diagnostics.h"

namespace mount {

// "mount is not available in this build", or empty where it is.
std::string mountUnavailableText();

struct MountRequest {
    std::u16string directory;
    bool foreground = false;
    std::vector<std::string> fuseOptions;  // each -o value, passed on as given
};

// Mounts index at the request's directory and serves it until it is
// unmounted or a SIGINT, SIGTERM or SIGHUP arrives (then it unmounts).
// Without foreground, the program goes on in the background once the
// folder is mounted and this returns in the calling process with 0.
// Problems are reported through diagnostics; returns the exit status.
int serveIndex(const TreeIndex& index, platform::File archive, const MountRequest& request,
               report::Diagnostics& diagnostics);

// Unmounts a folder mounted by serveIndex (in this process or another);
// the exit status, after reporting what failed.
int unmountFolder(std::u16string_view directory, report::Diagnostics& diagnostics);

}  // namespace mount
