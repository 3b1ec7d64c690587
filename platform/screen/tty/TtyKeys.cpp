#include "platform/screen/tty/TtyKeys.h"

#include <signal.h>

#include <array>
#include <charconv>

#include "platform/base/Utf.h"

namespace vnr::screen::tty {
namespace {

constexpr unsigned char kEsc = 0x1B;
// The longest sequence read; a longer one is no key and is dropped.
constexpr std::size_t kMaxSequence = 64;
// The most a paste types; the rest is left out.
constexpr std::size_t kMaxPaste = 1 << 20;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The bytes a raw terminal sends for control keys.
struct ControlByte {
    unsigned char byte;
    Action (*action)();
};
const std::array<ControlByte, 12> kControlBytes{{
    {0x09, [] { return ActionOfKey(Key::Tab, kNoModifier); }},
    {0x0D, [] { return ActionOfKey(Key::Enter, kNoModifier); }},
    {0x0A, [] { return ActionOfKey(Key::Enter, kNoModifier); }},
    {0x7F, [] { return ActionOfKey(Key::Backspace, kNoModifier); }},
    {0x08, [] { return ActionOfKey(Key::Backspace, kNoModifier); }},
    {0x0E, [] { return ActionOfKey(Key::Letter, kCtrl, 'n'); }},
    {0x10, [] { return ActionOfKey(Key::Letter, kCtrl, 'p'); }},
    {0x11, [] { return ActionOfKey(Key::Letter, kCtrl, 'q'); }},
    {0x14, [] { return ActionOfKey(Key::Letter, kCtrl, 't'); }},
    {0x03, [] { return Of(ActionKind::End, SIGINT); }},
    {0x1C, [] { return Of(ActionKind::End, SIGQUIT); }},
    {0x1A, [] { return Of(ActionKind::Suspend); }},
}};

// ESC [ N ~ (and rxvt's ESC [ N ^, $, @): the key of each number.
struct NumberedKey {
    int number;
    Key key;
};
constexpr std::array<NumberedKey, 20> kNumberedKeys{{
    {1, Key::Home},     {2, Key::Insert}, {3, Key::Delete}, {4, Key::End},  {5, Key::PageUp},
    {6, Key::PageDown}, {7, Key::Home},   {8, Key::End},    {11, FKey(1)},  {12, FKey(2)},
    {13, FKey(3)},      {14, FKey(4)},    {15, FKey(5)},    {17, FKey(6)},  {18, FKey(7)},
    {19, FKey(8)},      {20, FKey(9)},    {21, FKey(10)},   {23, FKey(11)}, {24, FKey(12)},
}};

// ESC [ 1 ; M X and ESC O X: the key of each final letter.
struct LetterKey {
    unsigned char final;
    Key key;
};
constexpr std::array<LetterKey, 10> kLetterKeys{{
    {'A', Key::Up},
    {'B', Key::Down},
    {'C', Key::Right},
    {'D', Key::Left},
    {'H', Key::Home},
    {'F', Key::End},
    {'P', FKey(1)},
    {'Q', FKey(2)},
    {'R', FKey(3)},
    {'S', FKey(4)},
}};

// rxvt's arrows with Ctrl (ESC O a) and with Shift (ESC [ a).
constexpr std::string_view kRxvtArrows = "abcd";

std::optional<Key> LetterKeyOf(unsigned char final) {
    for (const LetterKey& k : kLetterKeys) {
        if (k.final == final) return k.key;
    }
    return std::nullopt;
}

std::optional<Key> NumberedKeyOf(int number) {
    for (const NumberedKey& k : kNumberedKeys) {
        if (k.number == number) return k.key;
    }
    return std::nullopt;
}

// The numbers of a sequence's parameters ("1;5" is 1 and 5); a missing one
// is 0.
std::vector<int> Numbers(std::string_view params) {
    std::vector<int> numbers;
    for (;;) {
        const std::size_t cut = params.find(';');
        const std::string_view part = params.substr(0, cut);
        int n = 0;
        std::from_chars(part.data(), part.data() + part.size(), n);
        numbers.push_back(n);
        if (cut == std::string_view::npos) break;
        params.remove_prefix(cut + 1);
    }
    return numbers;
}

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4 (Meta 8 as Alt).
unsigned ModifiersOf(int parameter) {
    if (parameter < 2) return kNoModifier;
    const unsigned bits = static_cast<unsigned>(parameter - 1);
    unsigned modifiers = kNoModifier;
    if ((bits & 1) != 0) modifiers |= kShift;
    if ((bits & (2 | 8)) != 0) modifiers |= kAlt;
    if ((bits & 4) != 0) modifiers |= kCtrl;
    return modifiers;
}

// rxvt's a, b, c, d, in the order of xterm's A, B, C, D.
Key Arrow(std::size_t index) {
    constexpr std::array<Key, 4> kArrows{Key::Up, Key::Down, Key::Right, Key::Left};
    return kArrows[index];
}

void Emit(const Action& action, std::vector<Action>* out) {
    if (action.kind != ActionKind::None) out->push_back(action);
}

}  // namespace

std::vector<Action> KeyReader::Feed(std::string_view bytes) {
    std::vector<Action> out;
    for (char c : bytes) Take(static_cast<unsigned char>(c), &out);
    return out;
}

std::optional<std::chrono::milliseconds> KeyReader::Holding() const {
    switch (m_state) {
        case State::Ground:
            return std::nullopt;
        case State::Paste:
            return kPastePause;
        default:
            return kEscapePause;
    }
}

std::vector<Action> KeyReader::Pause() {
    std::vector<Action> out;
    switch (m_state) {
        case State::Escape:
        case State::EscapeEscape:
            out.push_back(ActionOfKey(Key::Escape, kNoModifier));
            break;
        case State::Paste:
            EndPaste(&out);
            break;
        case State::Utf8:
            out.push_back(TextOf(u"\uFFFD"));
            break;
        default:
            // A sequence cut short is no key.
            break;
    }
    Reset();
    return out;
}

void KeyReader::Reset() {
    m_state = State::Ground;
    m_alt = false;
    m_sequence.clear();
    m_utf8.clear();
    m_utf8Length = 0;
}

void KeyReader::Take(unsigned char byte, std::vector<Action>* out) {
    switch (m_state) {
        case State::Ground:
            return Ground(byte, out);
        case State::Utf8: {
            if ((byte & 0xC0) != 0x80) {
                // The character was cut: what came stands for nothing whole.
                out->push_back(TextOf(u"\uFFFD"));
                Reset();
                return Ground(byte, out);
            }
            m_utf8 += static_cast<char>(byte);
            if (m_utf8.size() < m_utf8Length) return;
            out->push_back(TextOf(Utf8ToUtf16(m_utf8)));
            return Reset();
        }
        case State::Escape:
            if (byte == '[') {
                m_state = State::Csi;
                return;
            }
            if (byte == 'O') {
                m_state = State::Ss3;
                return;
            }
            if (byte == kEsc) {
                m_state = State::EscapeEscape;
                return;
            }
            if (byte < 0x20) {
                // A control key right after Escape (Escape, then Ctrl-Q) is
                // no sequence: both count.
                Emit(ActionOfKey(Key::Escape, kNoModifier), out);
                Reset();
                return Ground(byte, out);
            }
            // Alt and a key (ESC x): no key of ours, and never Escape.
            return Reset();
        case State::EscapeEscape:
            m_alt = true;
            if (byte == '[') {
                m_state = State::Csi;
                return;
            }
            if (byte == 'O') {
                m_state = State::Ss3;
                return;
            }
            // ESC ESC is Alt and Escape: Escape, as a person meant it.
            Emit(ActionOfKey(Key::Escape, kNoModifier), out);
            Reset();
            return Ground(byte, out);
        case State::Csi:
            if (m_sequence.empty() && byte == '[') {
                m_state = State::LinuxFunction;
                return;
            }
            if (byte >= 0x20 && byte <= 0x3F) {
                if (m_sequence.size() >= kMaxSequence) return Reset();
                m_sequence += static_cast<char>(byte);
                return;
            }
            if (byte >= 0x40 && byte <= 0x7E) return EndCsi(byte, out);
            // A control byte breaks the sequence off and counts on its own.
            Reset();
            return Ground(byte, out);
        case State::LinuxFunction:
            // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
            if (byte >= 'A' && byte <= 'E') {
                Emit(ActionOfKey(FKey(1 + (byte - 'A')), m_alt ? kAlt : kNoModifier), out);
            }
            return Reset();
        case State::Ss3:
            if (byte >= '0' && byte <= '9') {
                if (m_sequence.size() >= kMaxSequence) return Reset();
                m_sequence += static_cast<char>(byte);
                return;
            }
            if (byte >= 0x40 && byte <= 0x7E) return EndSs3(byte, out);
            Reset();
            return Ground(byte, out);
        case State::X10Mouse:
            m_sequence += static_cast<char>(byte);
            if (m_sequence.size() < 3) return;
            Mouse(static_cast<unsigned char>(m_sequence[0]) - 32,
                  static_cast<unsigned char>(m_sequence[1]) - 33,
                  static_cast<unsigned char>(m_sequence[2]) - 33, true, out);
            return Reset();
        case State::Paste:
            if (m_paste.size() == kMaxPaste + kPasteEnd.size()) {
                // Past the cap only the end mark is looked for, in a window
                // of the last bytes that the mark may reach into.
                m_pasteCut = true;
                m_paste.erase(kMaxPaste, 1);
            }
            m_paste += static_cast<char>(byte);
            if (m_paste.size() >= kPasteEnd.size() &&
                std::string_view(m_paste).substr(m_paste.size() - kPasteEnd.size()) == kPasteEnd) {
                m_paste.resize(m_paste.size() - kPasteEnd.size());
                EndPaste(out);
                Reset();
            }
            return;
    }
}

void KeyReader::Ground(unsigned char byte, std::vector<Action>* out) {
    if (byte == kEsc) {
        m_state = State::Escape;
        return;
    }
    if (byte < 0x20 || byte == 0x7F) {
        for (const ControlByte& control : kControlBytes) {
            if (control.byte == byte) return Emit(control.action(), out);
        }
        return;
    }
    if (byte < 0x80) {
        out->push_back(TextOf(std::u16string(1, static_cast<char16_t>(byte))));
        return;
    }
    const std::size_t length = (byte & 0xE0) == 0xC0   ? 2
                               : (byte & 0xF0) == 0xE0 ? 3
                               : (byte & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0) {
        out->push_back(TextOf(u"\uFFFD"));
        return;
    }
    m_state = State::Utf8;
    m_utf8.assign(1, static_cast<char>(byte));
    m_utf8Length = length;
}

void KeyReader::EndCsi(unsigned char final, std::vector<Action>* out) {
    const std::string params = m_sequence;
    const unsigned alt = m_alt ? kAlt : kNoModifier;
    Reset();
    if (!params.empty() && params.front() == '<') {
        // SGR mouse: ESC [ < BUTTON ; COL ; ROW M for a press, m for a release.
        if (final != 'M' && final != 'm') return;
        const std::vector<int> n = Numbers(std::string_view(params).substr(1));
        if (n.size() == 3) Mouse(n[0], n[1] - 1, n[2] - 1, final == 'M', out);
        return;
    }
    if (params.find_first_of("<=>?") != std::string::npos) return;  // reports and private forms
    if (final == 'M' && params.empty()) {
        // X10 mouse: three bytes follow.
        m_state = State::X10Mouse;
        return;
    }
    const std::vector<int> n = Numbers(params);
    const unsigned modifiers = alt | ModifiersOf(n.size() > 1 ? n[1] : 0);
    switch (final) {
        case '~':
            if (n[0] == 200) {
                m_state = State::Paste;
                m_paste.clear();
                m_pasteCut = false;
                return;
            }
            if (const auto key = NumberedKeyOf(n[0])) Emit(ActionOfKey(*key, modifiers), out);
            return;
        case '^':
        case '$':
        case '@':
            // rxvt: Ctrl (^), Shift ($) or both (@) by the final byte.
            if (const auto key = NumberedKeyOf(n[0])) {
                const unsigned held = final == '^' ? kCtrl : final == '$' ? kShift : kCtrl | kShift;
                Emit(ActionOfKey(*key, alt | held), out);
            }
            return;
        case 'Z':
            Emit(ActionOfKey(Key::Tab, modifiers | kShift), out);
            return;
        default:
            break;
    }
    if (const std::size_t arrow = kRxvtArrows.find(static_cast<char>(final));
        arrow != std::string_view::npos) {
        Emit(ActionOfKey(Arrow(arrow), alt | kShift), out);
        return;
    }
    if (const auto key = LetterKeyOf(final)) Emit(ActionOfKey(*key, modifiers), out);
    // Anything else (focus reports I and O, the keypad's middle E, replies
    // to queries) is read whole and left.
}

void KeyReader::EndSs3(unsigned char final, std::vector<Action>* out) {
    const unsigned modifiers =
        (m_alt ? kAlt : kNoModifier) | ModifiersOf(m_sequence.empty() ? 0 : Numbers(m_sequence)[0]);
    Reset();
    if (const std::size_t arrow = kRxvtArrows.find(static_cast<char>(final));
        arrow != std::string_view::npos) {
        Emit(ActionOfKey(Arrow(arrow), modifiers | kCtrl), out);
        return;
    }
    if (final == 'M') {
        Emit(ActionOfKey(Key::Enter, modifiers), out);  // the keypad's Enter
        return;
    }
    if (const auto key = LetterKeyOf(final)) Emit(ActionOfKey(*key, modifiers), out);
}

void KeyReader::EndPaste(std::vector<Action>* out) {
    // Pasted text is typed: its line breaks become blanks (a box holds one
    // line) and other control characters are left out.
    if (m_pasteCut && m_paste.size() > kMaxPaste) m_paste.resize(kMaxPaste);
    std::u16string text;
    for (char16_t unit : Utf8ToUtf16(m_paste)) {
        if (unit == u'\r' || unit == u'\n' || unit == u'\t') {
            if (!text.empty() && text.back() != u' ') text += u' ';
        } else if (unit >= 0x20 && unit != 0x7F) {
            text += unit;
        }
    }
    m_paste.clear();
    if (!text.empty()) out->push_back(TextOf(std::move(text)));
}

void KeyReader::Mouse(int button, int col, int row, bool press, std::vector<Action>* out) {
    if (!press || col < 0 || row < 0) return;
    // Motion (32) and the modifier bits (4, 8, 16) aside, 0 is the first
    // button, 64 and 65 the wheel up and down.
    if ((button & 32) != 0) return;
    const int base = button & ~(4 | 8 | 16);
    Action action;
    action.at = POINT{col, row};
    if (base == 0) {
        action.kind = ActionKind::Click;
    } else if (base == 64 || base == 65) {
        action.kind = ActionKind::Wheel;
        action.number = base == 64 ? -1 : 1;
    } else {
        return;
    }
    out->push_back(action);
}

}  // namespace vnr::screen::tty
