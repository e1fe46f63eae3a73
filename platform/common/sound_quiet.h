// While one lives, the audio system's own error lines stay off stderr (SDL opening a device on
// a machine without a sound card); the show then says it in one line.
#pragma once

class QuietAudioErrors {
public:
    QuietAudioErrors();
    ~QuietAudioErrors();
    QuietAudioErrors(const QuietAudioErrors&) = delete;
    QuietAudioErrors& operator=(const QuietAudioErrors&) = delete;

private:
    void* library_ = nullptr;
    void* restore_ = nullptr;
};
