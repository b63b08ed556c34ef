/*
 * Finds out where each path leads and compares those targets rather than the spelling of the
 * paths. Each output is held against the inputs first and then against the outputs before it, and
 * the first clash ends the check with one error. A path whose target cannot be told takes no part.
 */
#include "vrk/output_targets.h"

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace vrkcli {

namespace {

// Where a run file leads, when that can be told; an output whose directory
// is missing fails when it is written, and says why then.
std::optional<platform::PathTarget> targetOf(const RunFile& file) {
    auto target = platform::pathTarget(file.path);
    if (!target) return std::nullopt;
    return target.value();
}

std::string named(const RunFile& file) {
    return file.role + " " + platform::displayText(file.path);
}

}  // namespace

bool refuseClashes(std::span<const RunFile> inputs, std::span<const RunFile> outputs,
                   report::Diagnostics& diagnostics) {
    std::vector<std::optional<platform::PathTarget>> inputTargets;
    for (const RunFile& input : inputs) inputTargets.push_back(targetOf(input));
    std::vector<std::optional<platform::PathTarget>> outputTargets;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        std::optional<platform::PathTarget> target = targetOf(outputs[o]);
        // Without a target both loops below are skipped, so -o and --guesses may both be
        // /dev/null.
        if (target && target->writtenInPlace) target.reset();
        for (std::size_t i = 0; target && i < inputs.size(); ++i) {
            if (inputs[i].mayBeReplaced || !inputTargets[i] ||
                !platform::sameTarget(*target, *inputTargets[i]))
                continue;
            report::fail(diagnostics, named(outputs[o]) + " is " + named(inputs[i]) +
                                          ", which this command reads; nothing written");
            return false;
        }
        // Looking back only is enough: the pair of outputs 0 and 2 is compared when 2 is reached.
        for (std::size_t earlier = 0; target && earlier < o; ++earlier) {
            if (!outputTargets[earlier] || !platform::sameTarget(*target, *outputTargets[earlier]))
                continue;
            report::fail(diagnostics, named(outputs[o]) + " is " + named(outputs[earlier]) +
                                          ", which this command also writes; nothing written");
            return false;
        }
        // Added even when empty, so that an index means the same output in both lists.
        outputTargets.push_back(target);
    }
    return true;
}

}  // namespace vrkcli
