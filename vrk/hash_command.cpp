// vrk hash TEXT...: the hash a name-list line holding TEXT gives, to check
// a guess against the hashes of an archive.
#include "format/vrk_format.h"
#include "platform/name_codec.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

namespace {

// The most a line of a name list holds; the rest of a longer line is read
// as lines of its own.
constexpr std::size_t kListLineBytes = platform::kLineBufferBytes - 1;

// TEXT as a list line gives it: control characters at its end dropped.
std::u16string asListLine(std::u16string text) {
    while (!text.empty() && text.back() < 0x20) text.pop_back();
    return text;
}

}  // namespace

int runHash(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::vector<std::string> texts;
    parser
        .addOption("TEXT", texts,
                   "a directory (\"/data/maps\", \"\" for the root) or a file name (\"level1.bin\")")
        .required()
        .typeName("");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    OutputBuffer out;
    for (const std::string& bytes : texts) {
        const std::u16string text = argumentText(bytes);
        const std::u16string line = asListLine(text);
        if (platform::encodeName(line).size() > kListLineBytes) {
            flushOutput(out);  // the warning after the lines before it
            report::note(diagnostics, "warning: " + platform::displayText(text) + " is longer than the " +
                                          std::to_string(kListLineBytes) +
                                          " bytes a name-list line holds; a list cannot name it");
        }
        put(out, vrk::hexNameText(vrk::hashName(line)) + "  " +
                     platform::displayText(text) + "\n");
    }
    return finishOutput(out, diagnostics) ? 0 : 1;
}

}  // namespace vrkcli
