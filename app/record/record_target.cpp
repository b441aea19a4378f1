// Reading a --db value into a record target.
#include "app/record/record_target.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <array>

#include "base/device_text.h"

namespace qrt {

namespace {

constexpr const char* kContext = "qrt::RecordTarget";

Text Sentence(const char* source, std::vector<Text> args = {}) {
    return Text(kContext, source, std::move(args));
}

// libpq's connection keywords (PostgreSQL 15) that a record's URI may carry. password and
// sslpassword are libpq's too, but refused: a secret belongs in the password file.
constexpr std::array<std::string_view, 33> kKeywords = {
    "host",
    "hostaddr",
    "port",
    "dbname",
    "user",
    "passfile",
    "channel_binding",
    "connect_timeout",
    "client_encoding",
    "options",
    "application_name",
    "fallback_application_name",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
    "sslmode",
    "sslcompression",
    "sslcert",
    "sslkey",
    "sslrootcert",
    "sslcrl",
    "sslcrldir",
    "sslsni",
    "requirepeer",
    "ssl_min_protocol_version",
    "ssl_max_protocol_version",
    "krbsrvname",
    "gsslib",
    "gssencmode",
    "service",
    "target_session_attrs",
};

bool IsKeyword(std::string_view key) {
    return std::find(kKeywords.begin(), kKeywords.end(), key) != kKeywords.end();
}

// Qt decodes what is not UTF-8 into replacement characters, so only valid UTF-8 comes back the
// same.
bool IsValidUtf8(std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A URI part with its %XX escapes decoded; nothing for a malformed escape or a zero byte, which
// libpq refuses too.
std::optional<std::string> PercentDecoded(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        if (i + 2 >= part.size()) return std::nullopt;
        const int high = HexDigit(part[i + 1]);
        const int low = HexDigit(part[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class UriReader {
public:
    explicit UriReader(Text* error) : m_error(error) {}

    std::optional<RecordTarget> Read(std::string_view uri, std::size_t schemeLength) {
        std::string_view rest = uri.substr(schemeLength);
        const std::size_t queryAt = rest.find('?');
        std::string_view query;
        if (queryAt != std::string_view::npos) {
            query = rest.substr(queryAt + 1);
            rest = rest.substr(0, queryAt);
        }
        // As libpq reads it: the part before the first '/' holds the user and the hosts.
        const std::size_t pathAt = rest.find('/');
        std::string_view authority = rest.substr(0, pathAt);
        std::string_view path =
            pathAt == std::string_view::npos ? std::string_view() : rest.substr(pathAt + 1);

        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view user = authority.substr(0, at);
            authority = authority.substr(at + 1);
            if (user.find(':') != std::string_view::npos) {
                return Fail(Sentence(QT_TRANSLATE_NOOP(
                    "qrt::RecordTarget",
                    "The record's address carries a password (user:password@): a password is "
                    "never given on the command line. Put it in the PostgreSQL password file "
                    "(~/.pgpass, or the file PGPASSFILE names) or in a service file, and give "
                    "the address without it.")));
            }
            if (!Add("user", user)) return std::nullopt;
        }
        if (!ReadHosts(authority)) return std::nullopt;
        if (!path.empty() && !Add("dbname", path)) return std::nullopt;
        if (!query.empty() && !ReadQuery(query)) return std::nullopt;

        RecordTarget target;
        target.kind = RecordTarget::Kind::Postgres;
        target.parameters = std::move(m_parameters);
        target.shown = DisplayText(uri);
        return target;
    }

private:
    std::nullopt_t Fail(Text why) {
        *m_error = std::move(why);
        return std::nullopt;
    }

    bool Malformed(const char* part) {
        Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                        "The record's address is not a PostgreSQL URI libpq "
                                        "takes: %1 is malformed."),
                      {Sentence(part)}));
        return false;
    }

    // One keyword and its value, percent-decoded; each keyword once.
    bool Add(std::string_view keyword, std::string_view encoded) {
        const std::optional<std::string> value = PercentDecoded(encoded);
        if (!value) {
            Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's address has a malformed %-escape "
                                            "(or an encoded zero byte) in its %1 part."),
                          {Text::Value(std::string(keyword))}));
            return false;
        }
        return AddDecoded(keyword, *value);
    }

    bool AddDecoded(std::string_view keyword, const std::string& value) {
        if (!IsValidUtf8(value)) {
            Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's address has a %1 that is not valid "
                                            "UTF-8."),
                          {Text::Value(std::string(keyword))}));
            return false;
        }
        // Qt's PostgreSQL driver turns every ';' of its connection options into a space, so such
        // a value would reach libpq changed. Host, user and database travel apart and keep it.
        if (value.find(';') != std::string::npos && keyword != "host" && keyword != "user" &&
            keyword != "dbname") {
            Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's address has a ';' in its %1 value, "
                                            "which Qt's PostgreSQL driver cannot pass on."),
                          {Text::Value(std::string(keyword))}));
            return false;
        }
        const auto same = [&](const auto& p) { return p.first == keyword; };
        if (std::any_of(m_parameters.begin(), m_parameters.end(), same)) {
            Fail(Sentence(
                QT_TRANSLATE_NOOP("qrt::RecordTarget", "The record's address gives %1 twice."),
                {Text::Value(std::string(keyword))}));
            return false;
        }
        m_parameters.emplace_back(keyword, value);
        return true;
    }

    // host[:port][,host[:port]...]; a host in brackets for IPv6. libpq takes the lists as
    // host=a,b and port=1,2, an empty port meaning its default.
    bool ReadHosts(std::string_view list) {
        if (list.empty()) return true;
        std::string hosts;
        std::string ports;
        bool anyHost = false;
        bool anyPort = false;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = list.find(',', start);
            std::string_view one = list.substr(start, comma - start);
            std::string_view host = one;
            std::string_view port;
            if (!one.empty() && one.front() == '[') {
                const std::size_t close = one.find(']');
                if (close == std::string_view::npos) return Malformed(kHostPart);
                host = one.substr(1, close - 1);
                std::string_view after = one.substr(close + 1);
                if (!after.empty()) {
                    if (after.front() != ':') return Malformed(kHostPart);
                    port = after.substr(1);
                }
            } else if (const std::size_t colon = one.rfind(':'); colon != std::string_view::npos) {
                host = one.substr(0, colon);
                port = one.substr(colon + 1);
            }
            const std::optional<std::string> decoded = PercentDecoded(host);
            if (!decoded) return Malformed(kHostPart);
            if (!port.empty() && !AllDigits(port)) {
                Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                                "The record's address has a port that is not a "
                                                "number.")));
                return false;
            }
            if (start > 0) {
                hosts += ',';
                ports += ',';
            }
            hosts += *decoded;
            ports += port;
            anyHost = anyHost || !decoded->empty();
            anyPort = anyPort || !port.empty();
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (anyHost && !AddDecoded("host", hosts)) return false;
        if (anyPort && !AddDecoded("port", ports)) return false;
        return true;
    }

    bool ReadQuery(std::string_view query) {
        std::size_t start = 0;
        while (start <= query.size()) {
            const std::size_t amp = query.find('&', start);
            const std::string_view pair = query.substr(start, amp - start);
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                                "The record's address has a parameter without "
                                                "keyword=value.")));
                return false;
            }
            const std::optional<std::string> key = PercentDecoded(pair.substr(0, eq));
            if (!key) return Malformed(kQueryPart);
            const std::string_view value = pair.substr(eq + 1);
            if (*key == "password" || *key == "sslpassword") {
                Fail(Sentence(
                    QT_TRANSLATE_NOOP(
                        "qrt::RecordTarget",
                        "The record's address carries a password (%1=): a password is never given "
                        "on the command line. Put it in the PostgreSQL password file (~/.pgpass, "
                        "or "
                        "the file PGPASSFILE names) or in a service file, and give the address "
                        "without it."),
                    {Text::Value(*key)}));
                return false;
            }
            if (*key == "ssl") {
                // libpq's spelling for compatibility with other clients: ssl=true is
                // sslmode=require.
                const std::optional<std::string> on = PercentDecoded(value);
                if (!on || *on != "true") {
                    Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                                    "The record's address has ssl= with a value "
                                                    "other than true.")));
                    return false;
                }
                if (!AddDecoded("sslmode", "require")) return false;
            } else if (!IsKeyword(*key)) {
                Fail(Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                                "The record's address has the parameter %1, "
                                                "which is not one of libpq's connection "
                                                "keywords."),
                              {Text::Value(DisplayText(*key))}));
                return false;
            } else if (!Add(*key, value)) {
                return false;
            }
            if (amp == std::string_view::npos) break;
            start = amp + 1;
        }
        return true;
    }

    static constexpr const char* kHostPart =
        QT_TRANSLATE_NOOP("qrt::RecordTarget", "the host part");
    static constexpr const char* kQueryPart =
        QT_TRANSLATE_NOOP("qrt::RecordTarget", "a parameter's keyword");

    Text* m_error;
    std::vector<std::pair<std::string, std::string>> m_parameters;
};

// The length of a URI scheme ("mysql" of "mysql://..."), 0 when `text` does not start with one.
std::size_t SchemeLength(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return 0;
    const auto schemeChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    };
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), schemeChar)
               ? colon
               : 0;
}

QString LoaderDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qrt-loader");
}

}  // namespace

std::optional<std::string> RecordTarget::Parameter(std::string_view keyword) const {
    for (const auto& [key, value] : parameters) {
        if (key == keyword) return value;
    }
    return std::nullopt;
}

std::string RecordTarget::Identity() const {
    switch (kind) {
        case Kind::None:
            return "none";
        case Kind::Sqlite:
            return "sqlite:" + path;
        case Kind::Postgres:
            break;
    }
    std::string identity = "postgresql:";
    for (const auto& [key, value] : parameters) {
        identity += key;
        identity += '=';
        identity += DisplayText(value);
        identity += ' ';
    }
    return identity;
}

std::optional<RecordTarget> ParseRecordTarget(std::string_view text, Text* error) {
    if (text.empty()) {
        *error = Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's target is empty: give an SQLite "
                                            "file, a postgresql:// address or none."));
        return std::nullopt;
    }
    if (text == kNoRecord) return RecordTarget{};
    for (const std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (text.substr(0, scheme.size()) == scheme) {
            return UriReader(error).Read(text, scheme.size());
        }
    }
    // Another scheme ("mysql://...") is not a file the user meant to create.
    if (const std::size_t colon = SchemeLength(text); colon > 0) {
        *error = Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's target %1 names a kind of database "
                                            "this program does not record into: give an SQLite "
                                            "file or a postgresql:// address."),
                          {Text::Value(DisplayText(text.substr(0, colon + 3)))});
        return std::nullopt;
    }
    if (!IsValidUtf8(text)) {
        *error = Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The record's file name %1 is not valid UTF-8, "
                                            "which Qt's SQLite driver needs."),
                          {Text::Value(DisplayText(text))});
        return std::nullopt;
    }
    RecordTarget target;
    target.kind = RecordTarget::Kind::Sqlite;
    // Absolute, so SQLite never takes the name for ":memory:" or a "file:" URI; a name that
    // starts with ':' is a file in the current folder, not one of Qt's resources.
    QString name = QString::fromStdString(std::string(text));
    if (name.startsWith(QLatin1Char(':'))) name.prepend(QStringLiteral("./"));
    target.path = QDir::cleanPath(QFileInfo(name).absoluteFilePath()).toStdString();
    target.shown = DisplayText(target.path);
    return target;
}

std::string DefaultRecordFile() {
    return (LoaderDataFolder() + QStringLiteral("/record.sqlite")).toStdString();
}

std::optional<RecordTarget> DefaultRecordTarget(Text* error) {
    const QString folder = LoaderDataFolder();
    if (!QDir().mkpath(folder)) {
        *error = Sentence(QT_TRANSLATE_NOOP("qrt::RecordTarget",
                                            "The folder %1 for the station's record cannot be "
                                            "made."),
                          {Text::Value(DisplayText(folder.toStdString()))});
        return std::nullopt;
    }
    return ParseRecordTarget(DefaultRecordFile(), error);
}

std::string DefaultSpoolFolder() {
    return (LoaderDataFolder() + QStringLiteral("/spool")).toStdString();
}

}  // namespace qrt
