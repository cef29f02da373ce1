#pragma once
// Sends standard error to /dev/null for the life of the object. Audio libraries (alsa-lib under
// SDL) print their own diagnostics there while a device is looked for; the host reports the
// outcome in one line of its own instead.
namespace host {

class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();  // restores standard error
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;  // -1: standard error was left as it was
};

}  // namespace host
