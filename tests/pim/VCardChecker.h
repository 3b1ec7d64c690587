// Reads a .vcf file back with Python's vobject (Debian's /usr/bin/python3) and
// compares name, company, numbers, address and e-mail with what a test expects.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vnr::test {

// Tests fill this by position, so the order of the fields is part of its use. An empty optional is
// written as JSON null, which differs from an empty string or list.
struct ExpectedCard {
    std::vector<std::string> n;  // family, given, additional, prefix, suffix
    std::string fn;
    std::optional<std::vector<std::string>> org;
    std::optional<std::string> title;
    std::map<std::string, std::string> tel;  // "WORK VOICE", "WORK FAX", "CELL", "PAGER"
    std::optional<std::string> email;
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> adr;  // box, extended, street, city, region, code, country
    std::optional<std::string> note;
    std::optional<std::vector<std::string>> categories;
};

namespace detail {

// Bytes from 0x20 up pass through, so UTF-8 stays as it is. The loop variable must be unsigned:
// where char is signed, UTF-8 bytes would be negative and be taken for control characters.
inline std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::string Json(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += (i == 0 ? "" : ", ") + Json(list[i]);
    }
    return out + "]";
}

// The string and list overloads must be declared above this template. Its inner call has only std
// types as arguments, so argument-dependent lookup would not find later overloads in this
// namespace.
template <class T>
std::string Json(const std::optional<T>& value) {
    return value ? Json(*value) : std::string("null");
}

inline std::string Json(const ExpectedCard& card) {
    std::string tel = "{";
    for (const auto& [kind, number] : card.tel) {
        // A size of 1 means only the opening brace is there, so the first entry gets no comma.
        tel += (tel.size() == 1 ? "" : ", ") + Json(kind) + ": " + Json(number);
    }
    tel += "}";
    return "{\"n\": " + Json(card.n) + ", \"fn\": " + Json(card.fn) + ", \"org\": " + Json(card.org) +
           ", \"title\": " + Json(card.title) + ", \"tel\": " + tel + ", \"email\": " + Json(card.email) +
           ", \"url\": " + Json(card.url) + ", \"adr\": " + Json(card.adr) +
           ", \"note\": " + Json(card.note) + ", \"categories\": " + Json(card.categories) + "}";
}

// Quotes one word for the shell. A single quote closes the quoting, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace detail

inline ::testing::AssertionResult VCardReadsAs(const std::filesystem::path& card,
                                               const ExpectedCard& expected) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vnr-expected-XXXXXX").string();
    // mkstemp creates the file and writes its final name into pattern; the descriptor is not
    // needed, as the stream below opens the file by name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return ::testing::AssertionFailure() << "cannot make a temporary file";
    }
    ::close(fd);
    const std::filesystem::path json = pattern;
    {
        // The enclosing block closes the stream, so the JSON is fully on disk before Python opens
        // it.
        std::ofstream out(json, std::ios::binary);
        out << detail::Json(expected);
    }
    const std::string command = "/usr/bin/python3 " + detail::Quoted(VNR_VCARD_CHECKER) + " " +
                                detail::Quoted(card.string()) + " " + detail::Quoted(json.string()) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ::testing::AssertionFailure() << "cannot run " << command;
    }
    std::string output;
    char buffer[4096];
    // The output is read to its end before pclose, since a child with a full pipe would otherwise
    // block or fail while writing.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    // This is a wait status, or -1 on error, so a checker that was killed or never ran also counts
    // as a mismatch.
    const int status = ::pclose(pipe);
    std::filesystem::remove(json);
    if (status != 0) {
        return ::testing::AssertionFailure() << card << " as vobject reads it:\n" << output;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vnr::test
