/*
 * Runs one radicale process for a test, on a loopback port, and asks it for address books. The
 * constructor lays out the folder; Start then picks a port, writes the config, spawns the process
 * and polls until a connection succeeds. m_port outlives Kill, so a second Start brings the same
 * storage back at the same port. MakeBook needs a server that answers, while StoredCards reads the
 * disk and works after Kill too.
 */
#include "tests/sync/RadicaleServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "tools/carddav/HttpClient.h"

extern char** environ;

namespace synctest {

namespace fs = std::filesystem;

namespace {

// A port the kernel has just handed out; another process may still take it
// before radicale does, so Start tries again on a fresh one.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then tells which number it chose.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// A finished TCP handshake counts as an answer; no HTTP is sent, so the polling in StartOnPort
// needs no login.
bool Answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

RadicaleServer::RadicaleServer(fs::path folder) : m_folder(std::move(folder)) {
    // This also makes m_folder itself, which the users file below needs: an ofstream creates no
    // folders.
    fs::create_directories(m_folder / "storage");
    std::ofstream(m_folder / "users") << kUser << ":" << kPassword << "\n";
}

RadicaleServer::~RadicaleServer() {
    Kill();
}

std::string RadicaleServer::Base() const {
    return (m_certificate.empty() ? "http" : "https") + std::string("://127.0.0.1:") +
           std::to_string(m_port) + "/";
}

// Only the paths are kept, so both files must still exist at the next Start. Base answers with
// https from this call on.
void RadicaleServer::UseTls(const fs::path& certificate, const fs::path& key) {
    m_certificate = certificate;
    m_key = key;
}

std::string RadicaleServer::BookUrl(const std::string& book) const {
    return Base() + kUser + "/" + book + "/";
}

// After a first start the port is kept, because the devices' profiles hold the address with it.
// Only a server that has no port yet tries up to five.
bool RadicaleServer::Start() {
    if (m_port != 0) {
        return StartOnPort(m_port);
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnPort(FreePort())) {
            return true;
        }
    }
    return false;
}

bool RadicaleServer::StartOnPort(int port) {
    m_port = port;
    const fs::path config = m_folder / "config";
    // Written anew at each start, so that a UseTls since the last one takes effect. The stream is
    // a temporary, closed at the end of the statement and thus before radicale reads the file.
    std::ofstream(config) << "[server]\nhosts = 127.0.0.1:" << port << "\n"
                          << (m_certificate.empty() ? std::string()
                                                    : "ssl = True\ncertificate = " + m_certificate.string() +
                                                          "\nkey = " + m_key.string() + "\n")
                          << "[auth]\ntype = htpasswd\nhtpasswd_filename = " << (m_folder / "users").string()
                          << "\nhtpasswd_encryption = plain\ndelay = 0\n"
                          << "[storage]\nfilesystem_folder = " << (m_folder / "storage").string() << "\n"
                          << "[rights]\ntype = owner_only\n"
                          << "[logging]\nlevel = error\n";
    const std::string log = (m_folder / "radicale.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Comes after the open of 1, as it copies that descriptor: errors go to the log too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> argv = {"/usr/bin/radicale", "--config", config.string()};
    // These point into argv's strings, so argv must stay unchanged until the spawn.
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // After a failed spawn the value of m_pid is unspecified, and Kill must not signal it.
        m_pid = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child's end is looked for before the port, since another process holding the port
        // would answer as well. The wait also reaps it, so its number must be forgotten.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended: the port was taken
            return false;
        }
        if (Answers(port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return false;
}

void RadicaleServer::Kill() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

// The resourcetype in the body makes it an address book, not a plain collection. displayName goes
// in as it is, so it must be valid XML text.
bool RadicaleServer::MakeBook(const std::string& book, const std::string& displayName) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype>"
        "<D:collection/><C:addressbook/></D:resourcetype><D:displayname>" +
        displayName + "</D:displayname></D:prop></D:set></D:mkcol>";
    const vnr::carddav::Url url = *vnr::carddav::ParseUrl(BookUrl(book));
    vnr::carddav::HttpClient http(
        {std::string(), false, kUser, kPassword, vnr::carddav::AuthScheme::Basic, url});
    vnr::carddav::HttpResponse response;
    std::string problem;
    return http.Request("MKCOL", url, {{"Content-Type", "application/xml"}}, body, response, problem) &&
           response.status == 201;
}

std::vector<fs::path> RadicaleServer::StoredCards(const std::string& book) const {
    std::vector<fs::path> cards;
    const fs::path folder = m_folder / "storage" / "collection-root" / kUser / book;
    std::error_code error;
    // With the error code given, a missing folder yields no entries instead of an exception. The
    // order is unspecified.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".vcf") {
            cards.push_back(entry.path());
        }
    }
    return cards;
}

}  // namespace synctest
