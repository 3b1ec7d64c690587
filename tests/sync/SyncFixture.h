// Devices that sync through a real Radicale: each test has its own server,
// storage and devices in a scratch folder, and runs the real vnr-card.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "tests/beam/FullCard.h"
#include "tests/sync/RadicaleServer.h"
#include "tests/vnr-card/VnrCardRun.h"

namespace synctest {

namespace fs = std::filesystem;
using cardtest::RunResult;
using vnr::cardtool::CardValues;

// A card with all 24 values filled (non-ASCII, ';', line breaks), made
// different from its neighbours by the number in each.
inline CardValues NumberedCard(int number) {
    CardValues card;
    const std::u16string n = vnr::Utf8ToUtf16(std::to_string(number));
    for (const auto& [name, value] : beamtest::FullCard()) {
        card[name] = std::u16string(value.View()) + (std::u16string_view(name) == u"FaxExt" ? u"" : u" ") + n;
    }
    return card;
}

inline std::u16string CardName(int number) {
    return u"Card " + vnr::Utf8ToUtf16(std::to_string(number));
}

class SyncFixture : public scratch::ScratchRegistry {
protected:
    void SetUp() override {
        ScratchRegistry::SetUp();
        setenv("VELNORA_DEVICE", (Folder() / "default-device").c_str(), 1);
        setenv("XDG_DATA_HOME", (Folder() / "xdg").c_str(), 1);
        // No desktop keyring is asked: the password comes from the command.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_server = std::make_unique<RadicaleServer>(Folder() / "radicale");
        ASSERT_TRUE(m_server->Start()) << "radicale did not start";
        ASSERT_TRUE(m_server->MakeBook());
        cardtest::WriteFile(Folder() / "password",
                            std::string(RadicaleServer::kPassword) + "\nsecond line\n");
    }
    void TearDown() override {
        m_server.reset();
        ScratchRegistry::TearDown();
    }

    RadicaleServer& Server() { return *m_server; }
    fs::path Device(const std::string& name) const { return Folder() / name; }

    // As a user keeps it: the command names where the password is, and only
    // what it prints holds it.
    std::string PasswordCommand() const { return "cat '" + (Folder() / "password").string() + "'"; }

    // The command line of a device's first sync with that server address.
    std::vector<std::string> FirstSync(const std::string& device, const std::string& server) const {
        return {VNR_CARD_BINARY,
                "--device",
                Device(device).string(),
                "sync",
                "--server",
                server,
                "--user",
                RadicaleServer::kUser,
                "--password-command",
                PasswordCommand()};
    }

    // vnr-card sync on the device; the first sync of a device gives the
    // server and the user, later ones repeat the profile.
    RunResult Sync(const std::string& device, std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {VNR_CARD_BINARY, "--device", Device(device).string(), "sync"};
        if (!fs::exists(Device(device) / "sync" / "profile")) {
            argv = FirstSync(device, Server().BookUrl());
        }
        argv.insert(argv.end(), options.begin(), options.end());
        return cardtest::RunProgram(Folder(), argv);
    }

    static void OnDevice(const fs::path& device) { vnr::registry::UseFolder(device); }

    void PutCard(const std::string& device, const std::u16string& name, const CardValues& card) {
        OnDevice(Device(device));
        WriteCard(name, card);
    }

    // Many cards in one registry commit, as a restore would write them.
    void PutCards(const std::string& device, int first, int last) {
        OnDevice(Device(device));
        vnr::registry::Transaction transaction;
        for (int i = first; i <= last; ++i) {
            WriteCard(CardName(i), NumberedCard(i));
        }
        ASSERT_EQ(transaction.Commit(), ERROR_SUCCESS);
    }

    static void WriteCard(const std::u16string& name, const CardValues& card) {
        EnsureCardRoot();
        CString key;
        CreateCard(CString(name), key);
        vnr::cardtool::WriteCardValues(CString(CARD_ROOT) + u"\\" + CString(name), card);
    }

    void SetValue(const std::string& device, const std::u16string& name, const char16_t* value,
                  const std::u16string& text) {
        OnDevice(Device(device));
        CRegistry reg;
        reg.SetString(HKEY_CURRENT_USER, CString(CARD_ROOT) + u"\\" + CString(name), value, CString(text));
    }

    void RemoveCard(const std::string& device, const std::u16string& name) {
        OnDevice(Device(device));
        DeleteCard(CString(CARD_ROOT) + u"\\" + CString(name));
    }

    CardValues ValuesOf(const std::string& device, const std::u16string& name) {
        OnDevice(Device(device));
        return vnr::cardtool::ReadCardValues(CString(CARD_ROOT) + u"\\" + CString(name));
    }

    // The card names of the device, sorted by code unit.
    std::vector<std::u16string> NamesOn(const std::string& device) {
        OnDevice(Device(device));
        std::vector<std::u16string> names;
        for (const CString& name : vnr::cardtool::SortedCardNames()) {
            names.emplace_back(name.View());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::unique_ptr<RadicaleServer> m_server;
};

}  // namespace synctest
