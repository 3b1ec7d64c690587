// A real CardDAV server for a test: Debian's radicale on 127.0.0.1 on a free
// port, with its own storage folder and one htpasswd user, stopped (or
// killed and started again) by the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace synctest {

class RadicaleServer {
public:
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "s3cret pass";

    explicit RadicaleServer(std::filesystem::path folder);
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;
    ~RadicaleServer();

    // Serves HTTPS with this certificate and key from the next Start on.
    void UseTls(const std::filesystem::path& certificate, const std::filesystem::path& key);

    // Starts the server and waits until it answers; false if it never did.
    bool Start();
    // SIGKILL, as a crash or a pulled cable would end it.
    void Kill();

    int Port() const { return m_port; }
    std::string Base() const;  // http://127.0.0.1:PORT/
    std::string BookUrl(const std::string& book = "cards") const;

    // MKCOL of an address book, as a server's web page would make it.
    bool MakeBook(const std::string& book = "cards", const std::string& displayName = "Cards");
    // The .vcf files the server keeps for the book.
    std::vector<std::filesystem::path> StoredCards(const std::string& book = "cards") const;

private:
    bool StartOnPort(int port);

    std::filesystem::path m_folder;
    int m_port = 0;
    std::filesystem::path m_certificate;
    std::filesystem::path m_key;
    pid_t m_pid = -1;
};

}  // namespace synctest
