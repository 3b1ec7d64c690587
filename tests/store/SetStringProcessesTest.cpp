// SetString against other processes: a writer killed at any moment, and a
// reader looking while another process rewrites the value, find the old text
// or the new one, never no value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>

#include "store/CRegistry.h"
#include "tests/store/ScratchRegistry.h"

namespace {

const char16_t* const kCard = u"Software\\VNR\\Home";

std::u16string Numbered(std::uint32_t number) {
    std::string text = "value " + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// The number of a stored "value N", or -1 when the value is missing or is not one.
long NumberOf(const std::optional<scratch::RawValue>& value) {
    if (!value || value->type != REG_SZ || value->data.size() != 1024) {
        return -1;
    }
    std::string text;
    for (std::size_t i = 0; i + 1 < value->data.size() && value->data[i] != 0; i += 2) {
        text += static_cast<char>(value->data[i]);
    }
    if (text.rfind("value ", 0) != 0) {
        return -1;
    }
    return std::stol(text.substr(6));
}

// A child that writes "value N" for N = from, from + 1, ... with SetString and
// says each N on the pipe once SetString has returned.
pid_t StartWriter(const std::filesystem::path& device, std::uint32_t from, int acks, std::uint32_t count) {
    pid_t child = ::fork();
    if (child == 0) {
        vnr::registry::UseFolder(device);
        CRegistry reg;
        for (std::uint32_t n = from; n < from + count; n++) {
            reg.SetString(HKEY_CURRENT_USER, kCard, u"Email", Numbered(n).c_str());
            if (::write(acks, &n, sizeof n) != sizeof n) {
                ::_exit(2);
            }
        }
        ::_exit(0);
    }
    return child;
}

class SetStringProcesses : public scratch::ScratchRegistry {
protected:
    void SetUp() override {
        ScratchRegistry::SetUp();
        m_device = Folder() / "device";
        scratch::MakeKey(kCard);
        CRegistry().SetString(HKEY_CURRENT_USER, kCard, u"Email", Numbered(0).c_str());
    }
    std::filesystem::path m_device;
};

TEST_F(SetStringProcesses, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewValue) {
    constexpr int kKills = 150;
    std::mt19937 random(20261225);
    std::uint32_t next = 1;
    long acknowledged = 0;
    for (int kill = 0; kill < kKills; kill++) {
        int pipeFds[2];
        ASSERT_EQ(0, ::pipe(pipeFds));
        pid_t child = StartWriter(m_device, next, pipeFds[1], 1000);
        ::close(pipeFds[1]);
        // Let it write a few values, then kill it somewhere inside one.
        std::uint32_t n = 0;
        for (unsigned wait = random() % 3; wait > 0 && ::read(pipeFds[0], &n, sizeof n) == sizeof n; wait--) {
            acknowledged = n;
        }
        ::usleep(random() % 1500);
        ::kill(child, SIGKILL);
        while (::read(pipeFds[0], &n, sizeof n) == sizeof n) {
            acknowledged = n;
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        long stored = NumberOf(scratch::ReadRaw(kCard, u"Email"));
        ASSERT_NE(-1, stored) << "the value is missing or damaged after kill " << kill;
        ASSERT_GE(stored, acknowledged) << "a value SetString had returned from was lost";
        next = static_cast<std::uint32_t>(stored) + 1000;
    }
}

TEST_F(SetStringProcesses, AReaderNeverFindsTheValueMissingWhileAnotherProcessRewritesIt) {
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    pid_t child = StartWriter(m_device, 1, pipeFds[1], 300);
    ::close(pipeFds[1]);
    int reads = 0;
    int missing = 0;
    long last = 0;
    int changes = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        long stored = NumberOf(scratch::ReadRaw(kCard, u"Email"));
        reads++;
        if (stored == -1) {
            missing++;
        } else if (stored != last) {
            changes++;
            last = stored;
        }
    }
    ::close(pipeFds[0]);
    EXPECT_EQ(0, missing) << "of " << reads << " reads";
    EXPECT_EQ(300, NumberOf(scratch::ReadRaw(kCard, u"Email")));
    EXPECT_GT(changes, 1) << "the reads saw no rewrite, so the test shows nothing";
}

}  // namespace
