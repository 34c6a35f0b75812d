// The score server's web side as a visitor sees it: a plain GET on loopback, and headless Chromium.
#pragma once

#include <string>

// The body of GET `target` on 127.0.0.1:port when the answer is 200; empty otherwise.
std::string HttpGet(int port, const std::string& target);

// Headless Chromium on `url` with `args` (--dump-dom prints the rendered page's DOM, --screenshot=PATH
// photographs it), its profile in the directory `profile`; what it printed.
std::string Chromium(const std::string& args, const std::string& url, const std::string& profile);
// Whether headless Chromium is installed (scripts/deps/test.list installs it).
bool HaveChromium();
