// The cache of keys that serves reads: after any mix of this process's own
// writes, what it serves is what a fresh look at the database shows.
#include <random>
#include <sstream>

#include "platform/base/Utf.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

// Turns all that the calls report under the current user into one text, so that two states of the
// registry can be compared as strings and a difference shows in the failure message.
class Cache : public RegistryTest {
protected:
    // Everything the calls report of a key and of all below it.
    void Dump(HKEY key, const std::string& path, std::ostringstream& out) {
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
        FILETIME written{};
        ExpectResult(ERROR_SUCCESS,
                     RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                      &maxName, &maxData, nullptr, &written));
        out << path << " keys=" << subKeys << " maxKey=" << maxSubKey << " values=" << values
            << " maxName=" << maxName << " maxData=" << maxData << " written=" << written.dwHighDateTime
            << ":" << written.dwLowDateTime << "\n";
        for (DWORD i = 0; i < values; ++i) {
            // Large enough for the value names used below, the longest of which has seven
            // characters.
            WCHAR name[64];
            DWORD length = 64;
            DWORD type = 0;
            // The extra byte keeps the buffer from being empty when maxData is 0: data() could
            // then be null, and a null buffer asks only for the size.
            std::vector<BYTE> data(maxData + 1);
            DWORD size = maxData + 1;
            ExpectResult(ERROR_SUCCESS,
                         RegEnumValueW(key, i, name, &length, nullptr, &type, data.data(), &size));
            out << "  " << Utf16ToUtf8(std::u16string(name, length)) << " type=" << type << " size=" << size;
            for (DWORD b = 0; b < size; ++b) {
                // The cast prints a number; a BYTE would go out as a raw character.
                out << ' ' << static_cast<int>(data[b]);
            }
            out << "\n";
        }
        for (DWORD i = 0; i < subKeys; ++i) {
            WCHAR name[MAX_PATH];
            DWORD length = MAX_PATH;
            // A subkey's time is written out twice, here from the enumeration and again from its
            // own info call in the recursion, so both ways of serving it are compared.
            FILETIME subWritten{};
            ExpectResult(ERROR_SUCCESS,
                         RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, &subWritten));
            std::u16string subName(name, length);
            out << "  key " << Utf16ToUtf8(subName) << " written=" << subWritten.dwHighDateTime << ":"
                << subWritten.dwLowDateTime << "\n";
            HKEY sub = nullptr;
            ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, &sub));
            Dump(sub, path + "\\" + Utf16ToUtf8(subName), out);
            RegCloseKey(sub);
        }
    }
    std::string Dump() {
        std::ostringstream out;
        Dump(HKEY_CURRENT_USER, "HKCU", out);
        return out.str();
    }
};

TEST_F(Cache, ServesWhatTheDatabaseHoldsAfterOwnWrites) {
    // The seed is fixed, so a build repeats the same steps on each run and the step named in a
    // failure can be reached again.
    std::mt19937 random(20261222);
    // Pairs such as Home and HOME name one key, so the cache is also tried with a spelling other
    // than the one it first saw.
    const std::vector<std::u16string> keyNames = {u"Home", u"HOME", u"Work", u"work", u"Other", u"a"};
    const std::vector<std::u16string> valueNames = {u"Email", u"EMAIL", u"Fax", u"", u"Slogans", u"x"};
    auto pick = [&](const std::vector<std::u16string>& from) { return from[random() % from.size()]; };
    // Goes 0 to 2 levels below Software\VNR. The key may be missing by then.
    auto path = [&] {
        std::u16string result = u"Software\\VNR";
        for (unsigned depth = random() % 3; depth > 0; --depth) {
            result += u"\\" + pick(keyNames);
        }
        return result;
    };
    RegCloseKey(Create(u"Software\\VNR"));
    std::string last = Dump();
    for (int step = 1; step <= 600; ++step) {
        std::u16string where = path();
        HKEY key = nullptr;
        // Of ten draws, one deletes a key, two create, one deletes a value and six set one, so the
        // tree does not empty out.
        switch (random() % 10) {
            case 0:
                // The result is ignored because the key may not exist. A name is always added, so
                // Software\VNR itself stays.
                RegDeleteKeyW(HKEY_CURRENT_USER, (where + u"\\" + pick(keyNames)).c_str());
                break;
            case 1:
            case 2:
                RegCloseKey(Create(where + u"\\" + pick(keyNames)));
                break;
            case 3:
                if (RegOpenKeyExW(HKEY_CURRENT_USER, where.c_str(), 0, KEY_ALL_ACCESS, &key) ==
                    ERROR_SUCCESS) {
                    RegDeleteValueW(key, pick(valueNames).c_str());
                    RegCloseKey(key);
                }
                break;
            default:
                if (RegOpenKeyExW(HKEY_CURRENT_USER, where.c_str(), 0, KEY_ALL_ACCESS, &key) ==
                    ERROR_SUCCESS) {
                    // From 0 to 39 bytes, all equal to the step modulo 256 (step 300 gives 44), so
                    // writing a value again usually changes its data. Types and lengths are drawn
                    // separately, so text values of odd length occur too.
                    std::vector<BYTE> data(random() % 40, static_cast<BYTE>(step));
                    RegSetValueExW(key, pick(valueNames).c_str(), 0, random() % 5, data.data(),
                                   static_cast<DWORD>(data.size()));
                    RegCloseKey(key);
                }
                break;
        }
        if (step % 25 == 0) {
            // The order matters: this dump has to come before the cache is dropped, or both would
            // read the database and always agree.
            std::string cached = Dump();
            // Choosing the folder again drops the cache, so this reads the database afresh.
            UseFolder(m_folder);
            std::string fresh = Dump();
            ASSERT_EQ(fresh, cached) << "after step " << step;
            EXPECT_NE(last, fresh) << "the writes changed nothing, so the test shows nothing";
            last = fresh;
        }
    }
}

}  // namespace
}  // namespace vnr::registry::test
