// ICU, loaded when a program first needs it rather than linked: linked, it
// costs every start of a program over a millisecond, and most runs never sort
// a list or measure text. Its C functions are named with the major version of
// the headers they are built with (u_charType is u_charType_72), which
// VNR_ICU_NAME spells.
#pragma once

#include <dlfcn.h>
#include <unicode/uvernum.h>

#include <string>

#define VNR_ICU_TEXT2(x) #x
#define VNR_ICU_TEXT(x) VNR_ICU_TEXT2(x)
// The exported name of an ICU function, for dlsym.
#define VNR_ICU_NAME(function) VNR_ICU_TEXT(function)

namespace vnr {

// "icuuc" or "icui18n", of the version the headers are; null when it cannot be loaded.
inline void* OpenIcuLibrary(const char* name) {
    const std::string file = std::string("lib") + name + ".so." VNR_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Finds one function of the library; false when it has none of that name.
template <typename Call>
bool BindIcu(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

}  // namespace vnr
