// A PostgreSQL server of the tests' own: made with initdb in a temporary folder, listening on a
// Unix socket there and on 127.0.0.1 at a free port, started and stopped with pg_ctl, removed
// with its folder. initdb and postgres refuse to run as root, so a test run as root runs them as
// the `postgres` user Debian's package makes, in a folder given to that user.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qrt::test {

class PgServer {
public:
    // The superuser initdb makes, which the tests connect as (trusted on the socket and TCP).
    static constexpr const char* kSuperuser = "qrt";
    // A role that must give its password (SCRAM over TCP); Start makes it with kPassword.
    static constexpr const char* kPasswordUser = "station_pw";
    static constexpr const char* kPassword = "Wr0ng-Or-R1ght;'\\pw";

    struct Options {
        // Commits reach the disk (fsync on), as on a line's server: for measurements. The tests
        // stop their server cleanly or not at all, so they leave it off and start faster.
        bool durable = false;
        // Where its folder is made; run as root, the postgres user must be able to reach it.
        std::string parent = "/tmp";
    };

    // Starts a new server; nothing, with what went wrong (the tools' output too), when it
    // cannot.
    static std::unique_ptr<PgServer> Start(std::string* error) { return Start({}, error); }
    static std::unique_ptr<PgServer> Start(const Options& options, std::string* error);
    ~PgServer();  // stops the server and removes its folder
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // pg_ctl stop (fast) and start again, on the same folder, socket and port.
    bool Stop(std::string* error);
    bool Restart(std::string* error);

    int Port() const { return m_port; }
    const std::string& SocketFolder() const { return m_folder; }
    // "postgresql:///DB?host=<socket folder>&port=<port>" as the superuser.
    std::string SocketUri(const std::string& database) const;
    // "postgresql://USER@127.0.0.1:<port>/DB".
    std::string TcpUri(const std::string& user, const std::string& database) const;

    // Runs SQL with psql as the superuser on `database`; its output (tuples only, unaligned,
    // fields split by '|'), or nothing with the reason.
    bool Psql(const std::string& database, const std::string& sql, std::string* output,
              std::string* error) const;
    // A new empty database with a name of its own.
    std::string NewDatabase(std::string* error);

private:
    PgServer() = default;
    bool RunTool(const std::vector<std::string>& argv, std::string* error) const;

    std::string m_bin;
    std::string m_folder;
    std::string m_data;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
    int m_databases = 0;
};

}  // namespace qrt::test
