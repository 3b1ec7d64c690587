// The .reg text format ("Windows Registry Editor Version 5.00"): writing a
// tree of keys and reading a file into the operations it asks for.
//
// Reading touches no registry, so a file is checked whole before the first
// change is made: a malformed file imports nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::regfile {

struct Value {
    std::u16string name;  // empty: the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const Value&) const = default;
};

struct Key {
    std::u16string path;  // full path, beginning with the root's name
    std::vector<Value> values;
    bool operator==(const Key&) const = default;
};

// The file as UTF-16LE with a byte order mark and CRLF line ends. A string
// value is written as text only when its data is exactly the text and one
// terminator; any other data is written in hex so that every byte survives.
// A key or value whose name no .reg line can hold (one with a line break,
// which only another program can have made) is left out, with the keys below
// it, and named in leftOut; everything else is written.
void Write(const std::vector<Key>& keys, std::string& out, std::vector<std::string>& leftOut);

// The text of a file that Write made, without its byte order mark.
std::u16string TextOf(std::string_view written);

enum class Action { CreateKey, DeleteKey, SetValue, DeleteValue };

struct Operation {
    Action action = Action::CreateKey;
    std::u16string keyPath;  // as the file writes it
    Value value;             // SetValue: the value; DeleteValue: its name
    int line = 0;            // where the file asks for it
    bool operator==(const Operation&) const = default;
};

struct ParseResult {
    std::vector<Operation> operations;
    int errorLine = 0;
    std::string error;  // empty when the file is well formed
    bool Ok() const { return error.empty(); }
};

// The longest line a file may hold, in characters.
constexpr std::size_t kMaxLineUnits = std::size_t{4} << 20;

// One piece of a file's bytes after another: an empty piece at the end, false
// (with the reason in error) when the file cannot be read.
using ReadPiece = std::function<bool(std::string& piece, std::string& error)>;

// Reads UTF-16LE with a byte order mark, or UTF-8 with or without one, line
// by line as the pieces come, so that a file of any size is read with no
// more than one line held besides what it asks for. Key paths are checked
// for a known root and the registry's limits. A file whose last line has no
// line end, or whose hex data ends on a comma, was cut short and is refused.
ParseResult Parse(const ReadPiece& read);
// The same for a file that is all in memory.
ParseResult Parse(std::string_view bytes);

}  // namespace vnr::regfile
