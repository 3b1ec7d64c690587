// setup: hands the full path of setup.ini, which ships beside this program,
// to the desktop's Application Manager. No window, no message, exit code 0.
#include <new>

#include "platform/desktop/Desktop.h"
#include "platform/registry/Registry.h"

#define SETUP_PATH_CHARS 1024
#define APPMGR_PATH_CHARS 1024
#define PARAMETERS_CHARS 2048

static const char c_szSetupFile[] = "setup.ini";
static const char c_szAppMgrKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
static const char c_szParametersFormat[] = "/install \"%s\"";

// Step 1. Fails when setup.ini is not found or its full path does not fit the
// structure, rather than passing a wrong path, and when the path holds a
// double quotation mark, which the quoted parameter could not carry whole.
static BOOL FindSetupFile(LPSTR pszSetupPath) {
    OFSTRUCT of;
    HFILE hFile = OpenFile(c_szSetupFile, &of, OF_READ);
    if (hFile == HFILE_ERROR) return FALSE;
    _lclose(hFile);

    int i = 0;
    for (; of.szPathName[i] != '\0' && i < SETUP_PATH_CHARS - 1; i++) {
        if (of.szPathName[i] == '"') return FALSE;
        pszSetupPath[i] = of.szPathName[i];
    }
    pszSetupPath[i] = '\0';
    return TRUE;
}

// Copies REG_SZ data up to its terminator or its stored length. Text that
// would not fit is not taken cut short: the path stays empty.
static void CopyRegText(LPSTR pszAppMgrPath, const BYTE* pData, DWORD cbData) {
    DWORD cch = 0;
    while (cch < cbData && pData[cch] != 0) cch++;
    if (cch > APPMGR_PATH_CHARS - 1) return;
    for (DWORD i = 0; i < cch; i++) pszAppMgrPath[i] = static_cast<char>(pData[i]);
    pszAppMgrPath[cch] = '\0';
}

// Step 2. The key is opened for reading only: a desktop user who may not
// write HKEY_LOCAL_MACHINE must still be able to install.
static void FindAppManager(LPSTR pszAppMgrPath) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, c_szAppMgrKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;

    DWORD cbMaxData = 0;
    if (RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &cbMaxData, nullptr, nullptr) == ERROR_SUCCESS) {
        BYTE* pData = new (std::nothrow) BYTE[cbMaxData];
        if (pData != nullptr) {
            DWORD dwType = REG_NONE;
            DWORD cbData = cbMaxData;
            if (RegQueryValueExA(hKey, "", nullptr, &dwType, pData, &cbData) == ERROR_SUCCESS &&
                dwType == REG_SZ)
                CopyRegText(pszAppMgrPath, pData, cbData);
            delete[] pData;
        }
    }
    RegCloseKey(hKey);
}

// Step 3. Whatever the start reports is ignored.
static void StartAppManager(LPCSTR pszAppMgrPath, LPCSTR pszSetupPath) {
    char szParameters[PARAMETERS_CHARS];
    wsprintfA(szParameters, c_szParametersFormat, pszSetupPath);
    ShellExecuteA(nullptr, nullptr, pszAppMgrPath, szParameters, nullptr, SW_SHOW);
}

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int /*nShowCmd*/) {
    char szSetupPath[SETUP_PATH_CHARS] = "";
    char szAppMgrPath[APPMGR_PATH_CHARS] = "";

    if (!FindSetupFile(szSetupPath)) return 0;
    FindAppManager(szAppMgrPath);
    StartAppManager(szAppMgrPath, szSetupPath);
    return 0;
}
