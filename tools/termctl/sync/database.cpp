#include "sync/database.h"

namespace termctl::sync {

std::optional<DbUrl> ParseDbUrl(const std::string& text, std::string* error) {
  DbUrl url;
  if (text.rfind("sqlite:", 0) == 0) {
    url.kind = DbUrl::kSqlite;
    url.target = text.substr(7);
    // "sqlite:///abs/path" and "sqlite://rel" are common spellings too.
    if (url.target.rfind("//", 0) == 0) url.target = url.target.substr(2);
    if (url.target.empty()) {
      *error = "sqlite: needs a file name (sqlite:PATH)";
      return std::nullopt;
    }
    return url;
  }
  if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) {
    url.kind = DbUrl::kPostgres;
    url.target = text;
    return url;
  }
  *error = "database URL '" + text + "' is neither sqlite:PATH nor postgresql://...";
  return std::nullopt;
}

std::string DisplayDbUrl(const DbUrl& url) {
  if (url.kind == DbUrl::kSqlite) return "sqlite:" + url.target;
  // postgresql://user:secret@host/db -> postgresql://user:***@host/db
  std::string shown = url.target;
  const size_t scheme_end = shown.find("://") + 3;
  const size_t at = shown.find('@', scheme_end);
  if (at != std::string::npos) {
    const size_t colon = shown.find(':', scheme_end);
    if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
  }
  return shown;
}

std::unique_ptr<Database> OpenDatabase(const DbUrl& url, std::string* error) {
  if (url.kind == DbUrl::kSqlite) return OpenSqlite(url.target, error);
  if (!PostgresAvailable()) {
    *error = "this termctl was built without PostgreSQL support (install libpq-dev and rebuild)";
    return nullptr;
  }
  return OpenPostgres(url.target, error);
}

Transaction::~Transaction() {
  if (open_) db_.Exec("ROLLBACK");
}

bool Transaction::Begin() {
  open_ = db_.Exec("BEGIN");
  return open_;
}

bool Transaction::Commit() {
  if (!open_) return false;
  open_ = false;
  if (db_.Exec("COMMIT")) return true;
  db_.Exec("ROLLBACK");
  return false;
}

}  // namespace termctl::sync
