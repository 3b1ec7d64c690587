// The probe program: a small program on the framework that the headless tests
// drive through its script, and read back from its dumps. The main window
// counts its paints on screen; the form reports on stderr each change of its
// list's selection and how it ended.
#include <cstdio>

#include "platform/framework/CComboBox.h"
#include "platform/framework/CDialog.h"
#include "platform/framework/CPaintDC.h"
#include "platform/framework/CWinApp.h"
#include "platform/shell/Shell.h"
#include "probe_resource.h"

// A modal form whose results outlive its window: OnDestroy copies the word and the picked entry
// into public members, which CMainDlg::OnForm reads once DoModal has returned.
class CFormDlg : public CDialog {
public:
    CFormDlg() : CDialog(IDD_PROBE_FORM) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_wndPick.Attach(GetDlgItem(m_hWnd, IDC_PICK));
        for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
            m_wndPick.AddString(name);
        }
        // The index counts in the list's own order, so in a list that sorts its entries 0 means
        // "Alpha", not the "zeta" added first.
        m_wndPick.SetCurSel(0);
        // A second list, which starts with nothing selected.
        m_wndPickNone.Attach(GetDlgItem(m_hWnd, IDC_PICK_NONE));
        for (LPCWSTR name : {u"one", u"two"}) {
            m_wndPickNone.AddString(name);
        }
        return TRUE;
    }

    // With an empty word the base OnOK is not reached, so the form stays open behind the message
    // and can be corrected.
    void OnOK() override {
        CString word;
        GetDlgItemText(IDC_WORD, word);
        if (word.IsEmpty()) {
            MessageBox(u"Type a word first.", u"Form", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        CDialog::OnOK();
    }

    CString m_strWord;
    CString m_strPick;

protected:
    afx_msg void OnWordFocus() { SipShowIM(SIPF_ON); }

    afx_msg void OnPickChange() {
        CString picked;
        m_wndPick.GetLBText(m_wndPick.GetCurSel(), picked);
        std::fprintf(stderr, "pick changed to \"%s\"\n", picked.ToUtf8().c_str());
    }

    // The controls can still be read here, before the base class handles the message; after
    // DoModal they are gone. The handler is tied to the window's end and not to OK, so the members
    // are filled and the line is printed for other results too.
    afx_msg void OnDestroy() {
        GetDlgItemText(IDC_WORD, m_strWord);
        m_wndPick.GetLBText(m_wndPick.GetCurSel(), m_strPick);
        std::fprintf(stderr, "form destroyed with %d, word \"%s\"\n", m_nModalResult,
                     m_strWord.ToUtf8().c_str());
        CWnd::OnDestroy();
    }

    CComboBox m_wndPick;
    CComboBox m_wndPickNone;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
ON_EN_SETFOCUS(IDC_WORD, OnWordFocus)
ON_CBN_SELCHANGE(IDC_PICK, OnPickChange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CMainDlg : public CDialog {
public:
    CMainDlg() : CDialog(IDD_PROBE_MAIN) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (CCeCommandBar* bar = GetCommandBar()) {
            bar->LoadToolBar(IDR_PROBEBAR);
        }
        return TRUE;
    }

protected:
    // The CPaintDC has to exist even though nothing is drawn with it: it validates the window, and
    // without it WM_PAINT would keep coming. The count goes up before it is shown, so the first
    // paint reads "Paints: 1".
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        ++m_nPaints;
        SetDlgItemText(IDC_PAINTS, CString::FromUtf8("Paints: " + std::to_string(m_nPaints)));
    }

    afx_msg void OnForm() {
        CFormDlg dlg;
        // Must be set before DoModal, which creates the window and returns only when the form has
        // ended.
        dlg.m_bShellFullScreen = FALSE;
        INT_PTR result = dlg.DoModal();
        SetDlgItemText(IDC_GREETING, u"Hello, " + dlg.m_strWord + u" / " + dlg.m_strPick + u" / " +
                                         CString::FromUtf8(std::to_string(result)));
    }

    afx_msg void OnAsk() {
        int answer = MessageBox(u"Keep going?", u"Question", MB_YESNO | MB_ICONQUESTION);
        SetDlgItemText(IDC_GREETING, answer == IDYES ? u"yes" : u"no");
    }

    int m_nPaints = 0;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_WM_PAINT()
ON_COMMAND(IDC_GREETING, OnForm)
ON_COMMAND(ID_PROBE_FORM, OnForm)
ON_COMMAND(ID_PROBE_ASK, OnAsk)
END_MESSAGE_MAP()

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CMainDlg dlg;
        // The dialog lives on this stack frame, so the pointer is cleared again before the dialog
        // goes out of scope.
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        // FALSE tells the framework not to enter its message loop: the program's work ended with
        // the modal dialog.
        return FALSE;
    }
};

CProbeApp theApp;
