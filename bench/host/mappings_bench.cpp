// The mapping file is made here, in a scratch directory that is also the working directory while the
// host's reader runs.
#include "bench/host/mappings_bench.h"

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/figures.h"
#include "host/padmappings.h"

namespace {

constexpr int kLines = 102300;          // lines of 41 bytes: the reader's whole 4 MiB
constexpr int kGlfwLines = kLines / 8;  // GLFW's time grows with the square of the lines: a part is enough

std::string Guid(int i) {
    char guid[33];
    std::snprintf(guid, sizeof guid, "03000000%08x0000%08x0000", 0x1000 + i, i * 7);
    return guid;
}

double SecondsOf(const auto& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void PrintMappingFigures() {
    std::string text;
    for (int i = 0; i < kLines; ++i) text += Guid(i) + ",P,a:b0,\n";
    std::printf("mapping file: %d lines, %zu bytes\n", kLines, text.size());

    namespace fs = std::filesystem;
    fs::path home = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("cc-mappings-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    std::ofstream("gamecontrollerdb.txt", std::ios::binary) << text;

    const std::string connected = Guid(kLines / 2);
    NxPadMappings mappings;
    double read = SecondsOf([&] { mappings.ReadFile("gamecontrollerdb.txt"); });
    double handOver = SecondsOf([&] {
        if (const std::string* line = mappings.Find(connected)) glfwUpdateGamepadMappings(line->c_str());
    });
    std::string part = text.substr(0, text.size() / kLines * kGlfwLines);
    double glfw = SecondsOf([&] { glfwUpdateGamepadMappings(part.c_str()); });
    std::printf("the table kept %zu lines; GLFW was given %d lines\n", mappings.Size(), kGlfwLines);
    PrintFigure("gamepad_mappings_read_ms", read * 1e3, "ms");
    PrintFigure("gamepad_mappings_connected_line_to_glfw_ms", handOver * 1e3, "ms");
    PrintFigure("gamepad_mappings_glfw_eighth_of_file_s", glfw, "s");

    fs::current_path(home);
    fs::remove_all(dir);
}
