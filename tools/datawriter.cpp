// File output of the generator.
#include "tools/datawriter.h"

#include <cstdio>
#include <filesystem>

namespace mkdata {

// Joins name onto the data root and creates any missing parent folders, so callers can pass nested
// names such as "545/sfx/001.wav". The error-code form of create_directories does not throw, and a
// failure here is not recorded by itself.
std::string DataWriter::PathOf(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(root_) / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return path.string();
}

void DataWriter::Picture(const std::string& name, const Sheet& sheet, bool onContactSheet) {
    std::string path;
    {
        // Only the path and folder creation run under the lock. The PNG is encoded and saved
        // outside it, so several threads can encode at once, and the lock is taken again below to
        // update the shared counters and lists.
        std::lock_guard lock(mutex_);
        path = PathOf(name);
    }
    bool saved = sheet.Picture().SavePng(path);
    std::lock_guard lock(mutex_);
    if (!saved) {
        failures_.push_back("cannot write " + path);
        return;
    }
    ++files_;
    // Only pictures that were saved are kept for the contact sheet, each with its name.
    if (onContactSheet) sheets_.push_back({name, sheet});
}

void DataWriter::Bytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    // Unlike Picture, the lock is held for the whole write.
    std::lock_guard lock(mutex_);
    std::string path = PathOf(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool saved = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed close counts as a failure too, as does a short write. An empty vector writes zero
    // bytes, which equals its size, so it still counts as saved.
    if (f && std::fclose(f) != 0) saved = false;
    if (!saved) {
        failures_.push_back("cannot write " + path);
        return;
    }
    ++files_;
}

void DataWriter::Fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    failures_.push_back(message);
}

bool DataWriter::Ok() const {
    std::lock_guard lock(mutex_);
    return failures_.empty();
}

// Returns a copy, so the caller can read it while other threads go on adding entries.
std::vector<std::string> DataWriter::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<WrittenSheet> DataWriter::Sheets() const {
    std::lock_guard lock(mutex_);
    return sheets_;
}

int DataWriter::FilesWritten() const {
    std::lock_guard lock(mutex_);
    return files_;
}

}  // namespace mkdata
