// Shared main for the benchmark programs: runs the registered Google Benchmarks with the usual table,
// then prints the group's headline figures as "FIGURE name value unit" lines.
#pragma once

#include <functional>
#include <map>
#include <string>

class BenchResults {
public:
    // Real time per iteration in nanoseconds of the benchmark run with this exact name.
    double Ns(const std::string& name) const;
    std::map<std::string, double> ns;
};

void PrintFigure(const char* name, double value, const char* unit);

int RunBenchmarks(int argc, char** argv, const std::function<void(const BenchResults&)>& figures);
