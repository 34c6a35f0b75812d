// DataWriter: where every generator puts its files. It creates the folders under the data root, writes
// pictures as PNG and raw bytes as they are, and remembers each picture strip for the contact sheet.
// Safe to use from several generator threads at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tools/canvas.h"

namespace mkdata {

struct WrittenSheet {
    std::string name;  // path below the data root, e.g. "545/gfx.png"
    Sheet sheet;
};

class DataWriter {
public:
    explicit DataWriter(std::string root) : root_(std::move(root)) {}

    void Picture(const std::string& name, const Sheet& sheet, bool onContactSheet = true);
    void Bytes(const std::string& name, const std::vector<unsigned char>& bytes);
    // Records a failure (the generator goes on; the program exits with an error at the end).
    void Fail(const std::string& message);

    bool Ok() const;
    std::vector<std::string> Failures() const;
    std::vector<WrittenSheet> Sheets() const;
    int FilesWritten() const;

private:
    std::string PathOf(const std::string& name);

    std::string root_;
    mutable std::mutex mutex_;
    std::vector<std::string> failures_;
    std::vector<WrittenSheet> sheets_;
    int files_ = 0;
};

}  // namespace mkdata
