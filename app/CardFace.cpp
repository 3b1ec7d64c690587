#include "app/CCardDlg.h"
#include "platform/framework/CPaintDC.h"
#include "store/CRegistry.h"
#include "store/CardFaceLines.h"

// Nothing is cached: every fill reads all 24 values, one line at a time, each
// line set before the next one's values are read.
void CCardDlg::FillCardFace() {
    CRegistry reg;
    for (const CardFaceLine& line : g_aCardFaceLines) {
        SetDlgItemText(line.nID, ComposeCardFaceLine(line, reg, m_strCardKey));
    }
}

// Editors write straight into the card store, so every paint refills the
// lines from it; the lines then paint themselves.
void CCardDlg::OnPaint() {
    CPaintDC dc(this);
    FillCardFace();
}
