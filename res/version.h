// The version of Velnora: the About box shows it, every program's --version
// prints it, and the build takes its own version from this line.
#pragma once

#define VNR_VERSION_TEXT "1.0"
