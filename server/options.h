// The server's command line: one table of options, which reads the flags and prints --help. The manual
// page is made from that help (packaging/mkman.cpp), which reads its shape: the usage lines first, then
// text, then "Options:" with each "  --flag VALUE" and its text further in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "server/httpserver.h"
#include "server/limits.h"

namespace scores {

// What the command line sets.
struct Settings {
    ServerOptions server;
    Limits limits;
    std::string db;  // the boards' database URL
};

// The defaults: under systemd the state directory holds the boards, whatever the working directory is.
Settings DefaultSettings();

struct Option {
    const char* flag;
    const char* value;
    const char* help;  // lines of at most 74 characters, separated by newlines
    // Reads `value` into `settings`; false when it is no good.
    bool (*read)(std::string_view value, Settings& settings);
};

// Every serving option, in the order --help lists them.
std::span<const Option> Options();

// What the command line asks for.
enum class Command { Serve, Help, Version, Wrong };

// Reads the serving command line (the arguments after the program's name) into `settings`. With Wrong,
// `message` is what to print on standard error.
Command ReadCommandLine(std::span<char* const> args, Settings& settings, std::string& message);

// --help's text: the usage lines, what the server does, and every option.
std::string HelpText();

}  // namespace scores
