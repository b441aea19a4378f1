// The tests' PostgreSQL server: initdb, pg_ctl and psql run as child processes.
#include "tests/record/pg_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qrt::test {

namespace {

namespace fs = std::filesystem;

// Runs `argv` (argv[0] a full path), as `user` when one is given, and returns its exit code, or
// -1 when it could not be run; standard output and error go to `output`.
int Run(const std::vector<std::string>& argv, const passwd* user, std::string* output) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        if (user != nullptr) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                ::setuid(user->pw_uid) != 0) {
                _exit(126);
            }
            ::setenv("HOME", user->pw_dir, 1);
            ::setenv("USER", user->pw_name, 1);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) output->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The newest PostgreSQL's programs Debian installed (/usr/lib/postgresql/<major>/bin).
std::string FindBin() {
    std::string best;
    int bestMajor = -1;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        const int major = std::atoi(name.c_str());
        if (major > bestMajor && fs::exists(entry.path() / "bin" / "initdb")) {
            bestMajor = major;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string SqlLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

std::unique_ptr<PgServer> PgServer::Start(const Options& options, std::string* error) {
    std::unique_ptr<PgServer> server(new PgServer);
    server->m_bin = FindBin();
    if (server->m_bin.empty()) {
        *error = "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (Debian: postgresql)";
        return nullptr;
    }
    std::string name = options.parent + "/qrt-pg-XXXXXX";
    char* folder = name.data();
    if (::mkdtemp(folder) == nullptr) {
        *error = std::string("mkdtemp: ") + std::strerror(errno);
        return nullptr;
    }
    server->m_folder = folder;
    server->m_data = server->m_folder + "/data";
    // initdb and postgres refuse root: the package's postgres user owns the folder then.
    if (::geteuid() == 0) {
        const passwd* postgres = ::getpwnam("postgres");
        if (postgres == nullptr || ::chown(folder, postgres->pw_uid, postgres->pw_gid) != 0) {
            *error = "running as root, and there is no postgres user to run the server as";
            return nullptr;
        }
        server->m_asPostgres = true;
    }
    ::chmod(folder, 0755);
    // --no-sync, and fsync = off unless durable: the tests stop the server cleanly or not at all,
    // so nothing needs to reach the disk for them, and a start stays within a few seconds on a
    // loaded machine.
    if (!server->RunTool({server->m_bin + "/initdb", "-D", server->m_data, "-U", kSuperuser, "-A",
                          "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                         error)) {
        return nullptr;
    }
    {
        std::ofstream hba(server->m_data + "/pg_hba.conf", std::ios::trunc);
        hba << "local all all trust\n"
            << "host all " << kPasswordUser << " 127.0.0.1/32 scram-sha-256\n"
            << "host all all 127.0.0.1/32 trust\n";
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->m_port = FreePort();
        {
            std::ofstream conf(server->m_data + "/postgresql.auto.conf", std::ios::trunc);
            conf << "port = " << server->m_port << "\n"
                 << "listen_addresses = '127.0.0.1'\n"
                 << "unix_socket_directories = '" << server->m_folder << "'\n"
                 << "fsync = " << (options.durable ? "on" : "off") << "\n"
                 << "shared_buffers = 16MB\n"
                 << "max_connections = 40\n";
        }
        if (server->Restart(error)) break;
        if (attempt == 4) return nullptr;
    }
    std::string output;
    if (!server->Psql("postgres",
                      std::string("CREATE ROLE ") + kPasswordUser + " LOGIN PASSWORD " +
                          SqlLiteral(kPassword),
                      &output, error)) {
        return nullptr;
    }
    return server;
}

PgServer::~PgServer() {
    if (m_running) {
        std::string ignored;
        RunTool({m_bin + "/pg_ctl", "-D", m_data, "-m", "immediate", "-w", "stop"}, &ignored);
    }
    if (!m_folder.empty()) {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
}

bool PgServer::RunTool(const std::vector<std::string>& argv, std::string* error) const {
    std::string output;
    const passwd* user = m_asPostgres ? ::getpwnam("postgres") : nullptr;
    const int code = Run(argv, user, &output);
    if (code == 0) return true;
    *error = argv[0] + " ended with " + std::to_string(code) + ": " + output;
    return false;
}

bool PgServer::Stop(std::string* error) {
    if (!RunTool({m_bin + "/pg_ctl", "-D", m_data, "-m", "fast", "-w", "stop"}, error)) {
        return false;
    }
    m_running = false;
    return true;
}

bool PgServer::Restart(std::string* error) {
    if (!RunTool({m_bin + "/pg_ctl", "-D", m_data, "-l", m_folder + "/server.log", "-w", "-t", "60",
                  "start"},
                 error)) {
        std::ifstream log(m_folder + "/server.log");
        *error += std::string(std::istreambuf_iterator<char>(log), {});
        return false;
    }
    m_running = true;
    return true;
}

std::string PgServer::SocketUri(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + m_folder + "&port=" + std::to_string(m_port) +
           "&user=" + kSuperuser;
}

std::string PgServer::TcpUri(const std::string& user, const std::string& database) const {
    return "postgresql://" + user + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

bool PgServer::Psql(const std::string& database, const std::string& sql, std::string* output,
                    std::string* error) const {
    output->clear();
    const int code =
        Run({m_bin + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", m_folder, "-p",
             std::to_string(m_port), "-U", kSuperuser, "-d", database, "-c", sql},
            nullptr, output);
    if (code == 0) {
        while (!output->empty() && output->back() == '\n') output->pop_back();
        return true;
    }
    *error = "psql ended with " + std::to_string(code) + ": " + *output;
    return false;
}

std::string PgServer::NewDatabase(std::string* error) {
    const std::string name = "record_" + std::to_string(++m_databases);
    std::string output;
    if (!Psql("postgres", "CREATE DATABASE " + name, &output, error)) return {};
    return name;
}

}  // namespace qrt::test
