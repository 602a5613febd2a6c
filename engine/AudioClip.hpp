#pragma once

#include <string>

namespace engine {

// A sound asset, named by its path under the assets folder ("sounds/move.wav").
// The audio backend loads it on first use and keeps it.
class AudioClip {
public:
    AudioClip() noexcept = default;
    explicit AudioClip(std::string path) noexcept : path_(std::move(path)) {}

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    [[nodiscard]] bool empty() const noexcept { return path_.empty(); }
    explicit operator bool() const noexcept { return !empty(); }

    friend bool operator==(const AudioClip&, const AudioClip&) = default;

private:
    std::string path_;
};

} // namespace engine
