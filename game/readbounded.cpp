// The size is what was read, never what the file said it was: a file that grows while it is read stops
// at the bound all the same.
#include "game/readbounded.h"

#include <memory>

#include "host/readfile.h"

bool ReadUpTo(std::FILE* from, std::size_t limit, std::string* text) {
    text->clear();
    char buf[65536];
    std::size_t n;
    while (text->size() <= limit && (n = std::fread(buf, 1, sizeof buf, from)) > 0) text->append(buf, n);
    return !std::ferror(from);
}

bool ReadBounded(const std::string& path, std::size_t limit, const char* what, std::string* text,
                 std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(NxOpenRegularFile(path.c_str()), std::fclose);
    if (!file) {
        *error = std::string("cannot read the ") + what + " " + path + " (not a regular file)";
        return false;
    }
    std::string read;
    if (!ReadUpTo(file.get(), limit, &read)) {
        *error = std::string("cannot read the ") + what + " " + path;
        return false;
    }
    if (read.size() > limit) {
        *error = std::string("the ") + what + " " + path + " is larger than " + std::to_string(limit >> 20) +
                 " MiB";
        return false;
    }
    *text = std::move(read);
    return true;
}
