// Where the production record lives, as `--db TARGET` names it: an SQLite file, a PostgreSQL
// server in libpq's URI form, or none. A password never travels in the target: the URI forms
// that carry one are refused, and libpq finds it in its own password file or service file, as
// psql does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace qrt {

struct RecordTarget {
    enum class Kind { None, Sqlite, Postgres };

    Kind kind = Kind::None;
    // SQLite: the file's absolute path (valid UTF-8, as Qt's SQLite driver takes names as text).
    std::string path;
    // PostgreSQL: libpq's connection parameters, each keyword once, in the order given (host,
    // port, user and dbname from the URI's parts first). Never a password.
    std::vector<std::pair<std::string, std::string>> parameters;
    // The target as people may see it: the path, or the URI as given (it holds no password),
    // in DisplayText form.
    std::string shown;

    // The value of a PostgreSQL parameter, when given.
    std::optional<std::string> Parameter(std::string_view keyword) const;
    // What tells two targets apart, for the spool: the path, or the parameters as given.
    std::string Identity() const;
};

// The word that turns the record off.
inline constexpr std::string_view kNoRecord = "none";

// Reads a --db value: "none"; a "postgresql://" or "postgres://" URI in libpq's form
// (postgresql://[user@][host][:port][,host[:port]...][/dbname][?keyword=value&...], each part
// percent-encoded as needed, a host in brackets for IPv6, a host such as %2Fvar%2Frun%2Fpostgresql
// or a host= parameter naming a Unix socket folder); anything else is an SQLite file's path,
// made absolute against the current folder. Nothing, with one sentence in `error`, for an empty
// value, a URI that carries a password (user:password@, password=, sslpassword=; the sentence
// never repeats it, nor any other value of the URI), a keyword libpq does not know or one given
// twice, a malformed part, another kind of URI, or a path that is not valid UTF-8.
std::optional<RecordTarget> ParseRecordTarget(std::string_view text, Text* error);

// The SQLite file a station records into when no --db is given: record.sqlite in the user's
// data folder for the loader (on Linux ~/.local/share/qrt-loader, or $XDG_DATA_HOME/qrt-loader).
std::string DefaultRecordFile();
// That file as a target, with its folder made (a path given with --db must name a folder that
// exists). Nothing, with one sentence in `error`, when the folder cannot be made.
std::optional<RecordTarget> DefaultRecordTarget(Text* error);
// The folder under which results are spooled while their record cannot take them
// (<the user's data folder for the loader>/spool).
std::string DefaultSpoolFolder();

}  // namespace qrt
