// The .reg reader on any bytes. A file it takes is applied to a plain tree,
// written out, read again and applied again: the tree must come back the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Utf.h"
#include "tools/vnr-reg/RegFile.h"

namespace {

using vnr::regfile::Action;
using vnr::regfile::Key;
using vnr::regfile::Operation;
using vnr::regfile::Value;

// Keys in the order first named, names compared without regard to case, as
// the registry compares them.
struct Tree {
    // At most one key per path, whatever its case, because Apply adds one only after Find has
    // missed.
    std::vector<Key> keys;

    // The pointer goes into the vector, so it holds only until keys next grows or shrinks.
    Key* Find(const std::u16string& path) {
        const std::u16string folded = vnr::FoldCase(path);
        for (Key& key : keys) {
            if (vnr::FoldCase(key.path) == folded) {
                return &key;
            }
        }
        return nullptr;
    }

    void Apply(const Operation& operation) {
        switch (operation.action) {
            case Action::CreateKey:
                if (Find(operation.keyPath) == nullptr) {
                    keys.push_back(Key{operation.keyPath, {}});
                }
                break;
            case Action::DeleteKey: {
                const std::u16string folded = vnr::FoldCase(operation.keyPath);
                std::erase_if(keys, [&](const Key& key) {
                    const std::u16string k = vnr::FoldCase(key.path);
                    // The added backslash limits the match to real subkeys: deleting A\B takes A\B
                    // and A\B\C but leaves A\BC.
                    return k == folded || k.starts_with(folded + u'\\');
                });
                break;
            }
            case Action::SetValue:
            case Action::DeleteValue: {
                Key* key = Find(operation.keyPath);
                if (key == nullptr) {
                    // A value operation on a key not yet in the tree creates it, and so does a
                    // deletion, which then leaves the key empty.
                    key = &keys.emplace_back(Key{operation.keyPath, {}});
                }
                const std::u16string folded = vnr::FoldCase(operation.value.name);
                auto it = std::find_if(key->values.begin(), key->values.end(),
                                       [&](const Value& v) { return vnr::FoldCase(v.name) == folded; });
                if (operation.action == Action::DeleteValue) {
                    if (it != key->values.end()) {
                        key->values.erase(it);
                    }
                } else if (it != key->values.end()) {
                    // Name and place stay as first set: "Size" followed by "SIZE" leaves one
                    // value, spelled "Size", with the second type and data.
                    it->type = operation.value.type;
                    it->data = operation.value.data;
                } else {
                    key->values.push_back(operation.value);
                }
                break;
            }
        }
    }
};

// Order matters: the operations run from an empty tree, so a key deleted and then set again holds
// just what came after the deletion.
Tree Build(const std::vector<Operation>& operations) {
    Tree tree;
    for (const Operation& operation : operations) {
        tree.Apply(operation);
    }
    return tree;
}

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_regfile: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const vnr::regfile::ParseResult parsed = vnr::regfile::Parse(file);
    // Read in pieces, as from a pipe, the same file gives the same answer.
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 17;
    std::size_t at = 0;
    // Hands out the next piece and moves on by its real length, so at stops at the file's size and
    // substr stays in range. With a first byte of 20 the size is 1 + 20 % 17 = 4, and a 10-byte
    // file comes as 4, 4, 2 and then empty pieces.
    const vnr::regfile::ParseResult inPieces = vnr::regfile::Parse([&](std::string& piece, std::string&) {
        piece.assign(file.substr(at, pieceSize));
        at += piece.size();
        return true;
    });
    if (inPieces.operations != parsed.operations || inPieces.error != parsed.error ||
        inPieces.errorLine != parsed.errorLine) {
        Fault("the file read in pieces reads otherwise");
    }
    if (!parsed.Ok()) {
        // Refusal is all or nothing: no operation from before the bad line may be left, and lines
        // count from 1.
        if (!parsed.operations.empty() || parsed.errorLine < 1) {
            Fault("a refused file still gives operations, or no line");
        }
        return 0;
    }
    const Tree first = Build(parsed.operations);
    std::string bytes;
    std::vector<std::string> leftOut;
    vnr::regfile::Write(first.keys, bytes, leftOut);
    if (!leftOut.empty()) {
        Fault("a name read from a file cannot be written");
    }
    const vnr::regfile::ParseResult again = vnr::regfile::Parse(bytes);
    if (!again.Ok()) {
        std::fprintf(stderr, "line %d: %s\n", again.errorLine, again.error.c_str());
        Fault("the file written is refused");
    }
    // Trees are compared, not operation lists, which may rightly differ: a value set twice is two
    // operations but one value in the tree. Vector equality also holds the keys to their order.
    if (Build(again.operations).keys != first.keys) {
        Fault("the tree read back differs");
    }
    return 0;
}
