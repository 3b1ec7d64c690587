// Whole files for the command-line tools: read at once, or written at once
// for the owner only; "-" names standard input or standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/FileDescriptor.h"

namespace vnr {

// All of the file, or of standard input for "-", up to maxBytes: a file
// larger than that is refused rather than read until memory runs out
// (/dev/zero). On failure, error names the file and the reason.
bool ReadWholeFile(const std::string& file, std::string& bytes, std::string& error,
                   std::size_t maxBytes = std::size_t{64} * 1024 * 1024);

// A file, or standard input for "-", read a piece at a time, for readers
// that need not hold it whole.
class PieceReader {
public:
    // On failure, error names the file and the reason.
    bool Open(const std::string& file, std::string& error);
    // The next piece, empty at the end; false on a read error.
    bool Read(std::string& piece, std::string& error);

private:
    std::string m_shownName;
    FileDescriptor m_opened;
    int m_fd = -1;
};

// Writes the bytes to standard output for "-", else to the file, made (or
// emptied) with mode 0600: what the tools write holds the owner's cards.
bool WriteWholeFile(const std::string& file, std::string_view bytes, std::string& error);

}  // namespace vnr
