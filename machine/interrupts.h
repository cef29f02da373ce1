#pragma once
// Interrupt vectors hold C++ callables; a vector's identity (its "far address") is the callable
// object itself, so a program can save a vector and put the very same one back.
#include <functional>
#include <memory>

namespace machine {

class InterruptVector {
public:
    InterruptVector() = default;
    explicit InterruptVector(std::function<void()> entry)
        : entry_(std::make_shared<const std::function<void()>>(std::move(entry))) {}

    void operator()() const { (*entry_)(); }
    explicit operator bool() const { return entry_ != nullptr; }
    bool operator==(const InterruptVector& other) const { return entry_ == other.entry_; }

private:
    std::shared_ptr<const std::function<void()>> entry_;
};

// Vectors of the hardware interrupts the machine raises (BIOS layout: IRQ n at 08h + n).
constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kKeyboardVector = 0x09;

}  // namespace machine
