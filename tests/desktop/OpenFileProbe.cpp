// Prints what OpenFile makes of its argument: the full path it found, or the
// error code, so that tests can place the program itself in a folder of their
// choice.
#include <cstdio>

#include "platform/desktop/Desktop.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    OFSTRUCT of{};
    const HFILE file = OpenFile(argv[1], &of, OF_READ);
    if (file == HFILE_ERROR) {
        std::printf("error %u\n", static_cast<unsigned>(of.nErrCode));
        return 1;
    }
    std::printf("%s\n", of.szPathName);
    return _lclose(file) == 0 ? 0 : 1;
}
