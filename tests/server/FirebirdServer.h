#pragma once
// A private Firebird server for the tests: its own root folder and
// firebird.conf, its own port on 127.0.0.1, its own lock folder and its own
// security database with a known SYSDBA password. It runs as a child of the
// test and is stopped at the end; the system's service and its files are
// never used.

#include "batch/BatchSupport.h"
#include "udf/FirebirdSandbox.h"
#include "support/SystemTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace krk_e2e {

// A port on 127.0.0.1 that nothing listens on right now.
inline int FreeLocalPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline bool Listening(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline std::string ShellQuoted(const std::string& s)
{
    return "'" + Replace(s, "'", "'\\''") + "'";
}

class TFirebirdServer {
public:
    static constexpr char Password[] = "krkSrv7q";

    // The server program: KROKOWNIK_FIREBIRD_SERVER, else Debian's.
    static std::string Binary()
    {
        const char* own = std::getenv("KROKOWNIK_FIREBIRD_SERVER");
        return own && *own ? own : "/usr/sbin/firebird";
    }

    // Prepares the root and starts the server; on failure SkipReason says why.
    explicit TFirebirdServer(const fs::path& systemRoot)
    {
        if (::access(Binary().c_str(), X_OK) != 0) {
            SkipReason = "no Firebird server program " + Binary() + " (Debian package firebird3.0-server)";
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "krk-fbserver-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        krk::test::MakeFirebirdRootFolder(root_, systemRoot);
        fs::create_directories(root_ / "lock");
        fs::create_directories(root_ / "data");
        Port = FreeLocalPort();
        std::ofstream(root_ / "firebird.conf") << "RemoteServicePort = " << Port << "\n"
                                               << "RemoteBindAddress = 127.0.0.1\n"
                                               << "SecurityDatabase = " << (root_ / "security3.fdb").string() << "\n"
                                               << "ServerMode = Super\n";
        // The security database, made as Debian makes the system's, through
        // the embedded engine of the private root.
        const std::string security = (root_ / "security3.fdb").string();
        const std::string script =
            "echo \"CREATE DATABASE '" + security + "';\" | isql-fb -q && "
            "isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql " + ShellQuoted(security) + " && "
            "echo \"CREATE USER SYSDBA PASSWORD '" + std::string(Password) + "' USING PLUGIN Srp; COMMIT;\" | "
            "isql-fb -q -user SYSDBA " + ShellQuoted(security);
        if (RunWithRoot(script) != 0) {
            SkipReason = "the private security database could not be made (isql-fb, firebird3.0-utils)";
            return;
        }
        Start();
    }

    ~TFirebirdServer()
    {
        Stop();
        if (!root_.empty()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    bool Start()
    {
        std::vector<std::string> env = ChildEnvironment(
            {"FIREBIRD", "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD"},
            {{"FIREBIRD", root_.string()}, {"FIREBIRD_LOCK", (root_ / "lock").string()}});
        server_ = std::make_unique<TChild>();
        server_->Start({Binary()}, env, root_.string(), (root_ / "server-stderr.txt").string(), false);
        for (int i = 0; i < 200 && !Listening(Port); ++i)
            std::this_thread::sleep_for(50ms);
        if (!Listening(Port)) {
            SkipReason = "the private Firebird server did not start on port " + std::to_string(Port);
            server_.reset();
            return false;
        }
        return true;
    }

    // Ends the server at once, as a crash or an administrator would.
    void Kill() { server_.reset(); }

    void Stop()
    {
        if (!server_)
            return;
        // A loaded machine may keep the server's shutdown busy for long:
        // after 15 s it is killed (the wait does that), which loses nothing
        // of a test's own server.
        server_->Terminate();
        server_->Wait(15s);
        server_.reset();
    }

    bool Running() const { return server_ != nullptr; }
    // A database file of the server's own data folder, and its name through the server.
    std::string File(const std::string& name) const { return (root_ / "data" / name).string(); }
    std::string Remote(const std::string& name) const
    {
        return "localhost/" + std::to_string(Port) + ":" + File(name);
    }

    std::string SkipReason;
    int Port = 0;

private:
    int RunWithRoot(const std::string& script) const
    {
        std::string command = "cd " + ShellQuoted(root_.string()) + " && FIREBIRD=" + ShellQuoted(root_.string()) +
                              " FIREBIRD_LOCK=" + ShellQuoted((root_ / "lock").string()) + " sh -c " +
                              ShellQuoted(script) + " >" + ShellQuoted((root_ / "setup.txt").string()) + " 2>&1";
        return std::system(command.c_str());
    }

    fs::path root_;
    std::unique_ptr<TChild> server_;
};

// A test fixture (Base: ::testing::Test or a TestWithParam) with one private
// server for its whole suite. A test is skipped with the reason where the
// server cannot run; a server a test killed is started again.
template <typename Base>
class TServerSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        EnsureFirebirdLock();
        krk::InitSystemTools();
        server = new TFirebirdServer(FIREBIRD_SYSTEM_ROOT);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // Never a silent pass: a machine without the server shows the reason.
        if (!server->SkipReason.empty())
            GTEST_SKIP() << server->SkipReason;
        if (!server->Running())
            ASSERT_TRUE(server->Start()) << server->SkipReason;
    }
    static inline TFirebirdServer* server = nullptr;
};

} // namespace krk_e2e
