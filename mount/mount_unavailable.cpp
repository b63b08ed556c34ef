// Builds without libfuse3 (and Windows): the index is there, serving it is
// not.
#include "mount/archive_mount.h"

namespace mount {

std::string mountUnavailableText() { return "mount is not available in this build"; }

int serveIndex(const TreeIndex&, platform::File, const MountRequest&,
               report::Diagnostics& diagnostics) {
    report::fail(diagnostics, mountUnavailableText());
    return 1;
}

int unmountFolder(std::u16string_view, report::Diagnostics& diagnostics) {
    report::fail(diagnostics, mountUnavailableText());
    return 1;
}

}  // namespace mount
