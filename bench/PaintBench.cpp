// One paint of the card window's screen by the pixel front end: the card's
// thirteen lines in plain ASCII, and the same lines in Arabic and Hebrew,
// which go through the bidi algorithm and the shaper; and the layout of one
// line, kept from an earlier paint and new.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/screen/ScreenModel.h"
#include "platform/screen/pixels/Canvas.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/pixels/TextLayout.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"
#include "res/resource.h"

namespace {

constexpr int kLines[] = {IDC_NAME,   IDC_POSITION,       IDC_COMPANY, IDC_DEPARTMENT, IDC_TELEPHONE,
                          IDC_MOBILE, IDC_EMAIL,          IDC_FAX,     IDC_PAGER,      IDC_WEBSITE,
                          IDC_STREET, IDC_CERTIFICATIONS, IDC_SLOGANS};

HWND OpenCard(const std::u16string& text) {
    const auto* resources = vnr::res::ProgramResources();
    const auto tmpl = resources != nullptr ? resources->LoadDialog(IDD_CARD) : std::nullopt;
    if (!tmpl) {
        return nullptr;
    }
    HWND card = vnr::win::CreateDialogFromTemplate(*tmpl, IDD_CARD, nullptr, nullptr, 0);
    ShowWindow(card, SW_SHOW);
    for (int id : kLines) {
        SetDlgItemTextW(card, id, text.c_str());
    }
    return card;
}

void PaintCard(benchmark::State& state, const std::u16string& text) {
    HWND card = OpenCard(text);
    if (card == nullptr) {
        state.SkipWithError("no card template");
        return;
    }
    const vnr::screen::ScreenView view = vnr::screen::Capture();
    for (auto _ : state) {
        vnr::pixels::Canvas screen = vnr::pixels::PaintScreen(view);
        benchmark::DoNotOptimize(screen.Pixels().data());
    }
    DestroyWindow(card);
}

void BM_PaintCardAscii(benchmark::State& state) {
    PaintCard(state, u"Company: Acme Widgets Ltd");
}
BENCHMARK(BM_PaintCardAscii);

void BM_PaintCardArabicHebrew(benchmark::State& state) {
    PaintCard(state, u"Company: شركة مرحبا שלום עולם");
}
BENCHMARK(BM_PaintCardArabicHebrew);

void BM_LayOutLine(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vnr::pixels::LayOutLine(text).width);
    }
}
BENCHMARK_CAPTURE(BM_LayOutLine, ascii, u"Company: Acme Widgets Ltd");
BENCHMARK_CAPTURE(BM_LayOutLine, arabic_hebrew, u"Company: شركة مرحبا שלום עולם");

// A line not laid out before (layouts are kept): a number after the text
// makes each one new.
void BM_LayOutNewLine(benchmark::State& state, const std::u16string& text) {
    int n = 0;
    for (auto _ : state) {
        std::u16string line = text;
        for (int k = n++ % 100000; k > 0; k /= 10) line += static_cast<char16_t>(u'0' + k % 10);
        benchmark::DoNotOptimize(vnr::pixels::LayOutLine(line).width);
    }
}
BENCHMARK_CAPTURE(BM_LayOutNewLine, ascii, u"Company: Acme Widgets Ltd ");
BENCHMARK_CAPTURE(BM_LayOutNewLine, arabic_hebrew, u"Company: شركة مرحبا שלום עולם ");

}  // namespace

BENCHMARK_MAIN();
