// The database file, its pragmas and the numbered migration steps.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "db/sqlite.h"

namespace ivlora {

inline constexpr const char* kDatabaseFileName = "ivlora.db";
// The user_version the migration steps bring a file to. A file above it was
// written by a newer release and is opened as it is.
inline constexpr int64_t kSchemaVersion = 3;

// Opens (creating when missing) data_dir/ivlora.db, applies the pragmas and
// the pending migration steps, and answers the connection. On failure the
// connection is closed and SQLite's text is answered.
Result<db::Connection> open_store(const std::filesystem::path& data_dir);

// A second connection to the existing file, for long reads that should not
// hold the program's own connection: inside a transaction it sees one fixed
// state of the store while the program goes on writing. It never writes.
Result<db::Connection> open_store_reader(const std::filesystem::path& data_dir);

}  // namespace ivlora
