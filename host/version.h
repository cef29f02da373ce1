#pragma once
// The program's version: the project's, and the git commit of a build from a checkout.
// Its definition is written by the build (cmake/write_version.cmake).

namespace host {

extern const char* const kVersion;

}  // namespace host
