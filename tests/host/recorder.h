// A delegate that writes down every host call it receives, for the host's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/nxgame.h"

class Recorder : public NxGameDelegate {
public:
    std::vector<std::string> calls;
    std::function<void()> onUpdate;  // runs inside each update, after it is recorded
    int updates = 0, renders = 0;

    void StartGame() override { calls.push_back("start"); }
    void SuspendGame() override { calls.push_back("suspend"); }
    void ResumeGame() override { calls.push_back("resume"); }
    void UpdateGame() override {
        calls.push_back("update");
        ++updates;
        if (onUpdate) onUpdate();
    }
    void RenderGame() override {
        calls.push_back("render");
        ++renders;
    }
    void KeyEvent(int event, int data) override {
        calls.push_back("key " + std::to_string(event) + " " + std::to_string(data));
    }
    void MouseEvent(int event, int data, float x, float y) override {
        calls.push_back("mouse " + std::to_string(event) + " " + std::to_string(data) + " " +
                        std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }

    // The calls other than renders and updates, which most tests do not care about.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const auto& c : calls) {
            if (c != "render" && c != "update") events.push_back(c);
        }
        return events;
    }
};
