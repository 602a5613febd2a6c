#pragma once

#include <string>

namespace engine {

// A sound asset, named by its path under the assets folder ("sounds/move.wav").
// The audio backend loads it on first use and keeps it.
class AudioClip {
public:
    AudioClip() = default;
    explicit AudioClip(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] bool empty() const { return path_.empty(); }
    explicit operator bool() const { return !empty(); }

    friend bool operator==(const AudioClip&, const AudioClip&) = default;

private:
    std::string path_;
};

} // namespace engine
