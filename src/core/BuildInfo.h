#pragma once

// Values fixed when the build was configured (cmake/BuildInfo.cmake writes them).
// Nothing reads these directly but the default metadata provider: everything else asks
// `AppRuntimeMetadata`, so tests can build any combination.
namespace quillmot::BuildInfo {

extern const char *const displayName;
extern const char *const shortVersion;
extern const char *const buildNumber;
extern const char *const buildMode;
extern const char *const gitBranch;
extern const char *const commitHash;
// The source folder the build came from (its README is the manual).
extern const char *const sourceDirectory;

// The application identifiers (reverse DNS), kept in this one place.
extern const char *const releaseIdentifier;
extern const char *const developmentIdentifier;

extern const char *const feedbackAddress;

} // namespace quillmot::BuildInfo
