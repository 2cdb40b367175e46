/*
 * Finds the first ignored-application rule that the sampled activity satisfies. The sampled
 * identifiers are lowercased once into local copies, and each rule then needs just one set lookup
 * or one comparison against them.
 */
#include "CorvaleCore/capture/ClipboardCapturePolicy.h"

namespace corvale {

std::optional<CapturePauseReason> ClipboardCapturePolicy::pauseReason(const std::vector<IgnoredApplication>& rules,
                                                                      const ApplicationActivity& activity) {
    if (rules.empty()) return std::nullopt;
    std::optional<std::string> foreground;
    if (activity.foregroundBundleIdentifier) foreground = lowercasedIdentifier(*activity.foregroundBundleIdentifier);
    std::set<std::string> running;
    for (const std::string& identifier : activity.runningBundleIdentifiers)
        running.insert(lowercasedIdentifier(identifier));
    // The application in front runs too, even if a sample of the running ones missed it.
    if (foreground) running.insert(*foreground);

    for (const IgnoredApplication& rule : rules) {
        const std::string identifier = rule.id();
        // The rule's identifier is used as it stands, so it must already be lowercase. With no
        // application in front, the empty optional equals no identifier and a foreground rule
        // cannot match.
        const bool matches = rule.condition() == IgnoredApplication::Condition::running ? running.contains(identifier)
                                                                                        : foreground == identifier;
        if (matches) return CapturePauseReason{rule};
    }
    return std::nullopt;
}

}  // namespace corvale
