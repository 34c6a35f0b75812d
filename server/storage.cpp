// Chooses the storage backend from the connection URL.
#include "server/storage.h"

namespace scores {

std::unique_ptr<Storage> OpenStorage(const std::string& url, std::string& error) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) {
        std::string path = url.substr(kSqlite.size());
        if (path.empty()) {
            error = "sqlite: needs a file path";
            return nullptr;
        }
        return OpenSqliteStorage(path, error);
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return OpenPostgresStorage(url, error);
    error = "unknown database URL (use sqlite:PATH or postgresql://...)";
    return nullptr;
}

}  // namespace scores
