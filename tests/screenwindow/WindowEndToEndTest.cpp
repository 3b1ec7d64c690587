// The card program in a window on an X server of the test's own: the mouse
// and the keyboard of xdotool use it as a person would, and the window's
// pixels are read back with xwd.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "XServer.h"
#include "platform/screen/TapTargets.h"
#include "platform/screen/pixels/PngFile.h"

namespace {

using vnrtest::Process;
using vnrtest::Ran;
using vnrtest::XServer;

// The longest a single wait may take, not a whole test. The waits return as soon as what they wait
// for has happened, so a large value costs time only on failure.
constexpr auto kPatience = std::chrono::seconds(30);

// The shell's navigation bar is 26 pixels high; its Done button sits at
// its right end.
constexpr int kDoneX = 222;
// In pixels of the 240 x 320 screen, before scaling. Callers multiply by the window's scale: at
// scale 2 the click goes to 444, 26.
constexpr int kDoneY = 13;

// A place on the unscaled screen, given by its size as the dumps give it. RECT, also used in these
// tests, holds the right and bottom edges instead, so the two are not filled in alike.
struct Rect {
    int x, y, width, height;
    int MiddleX() const { return x + width / 2; }
    int MiddleY() const { return y + height / 2; }
};

// Gives each test a temporary folder for its devices, scripts and pictures, and on request an X
// server. Expected captions and places come from headless runs of the same program, so that the
// tests hold few coordinates of their own.
class WindowScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X characters, so it needs a string that can be
        // changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "vnr-window-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. TearDown runs even after a fatal failure in SetUp, and
        // finds an empty path then.
        m_temp = pattern;
    }
    void TearDown() override {
        // With an error_code a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        if (!m_temp.empty()) std::filesystem::remove_all(m_temp, ec);
    }

    // Skips the test only when there is no Xvfb to run it on.
    bool StartServer() {
        // False means "skip". A server that does not start or a missing tool is a failure instead,
        // and still returns true; callers therefore ask Started() themselves before they go on.
        if (!vnrtest::OnPath("Xvfb")) return false;
        m_server = std::make_unique<XServer>();
        EXPECT_TRUE(m_server->Started()) << "Xvfb did not start";
        EXPECT_TRUE(vnrtest::OnPath("xdotool")) << "xdotool is not installed";
        EXPECT_TRUE(vnrtest::OnPath("xwd")) << "xwd is not installed";
        return true;
    }

    // Only makes up a path and creates nothing; the refusal test counts on this when it checks
    // that no device folder appeared.
    std::filesystem::path Folder(const std::string& name) const { return m_temp / name; }

    // Runs the program headless on a device of its own with this script;
    // its dumps, one a line.
    std::vector<nlohmann::json> Headless(const std::string& device, const std::string& script) {
        // The script lies beside the device folder, not in it, so that the device holds nothing
        // but what the program puts there.
        const std::filesystem::path file = Folder(device + ".script");
        // The stream is a temporary, closed at the end of this statement. The script is thus
        // written out before the program starts to read it.
        std::ofstream(file) << script;
        // Both display variables are taken out, so the run does not depend on the desktop the
        // tests are started from.
        const Ran ran = vnrtest::Run(
            {VNR_PROGRAM, "--device", Folder(device).string(), "--headless", "--script", file.string()},
            vnrtest::Environment({}, {"DISPLAY", "WAYLAND_DISPLAY"}));
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        std::vector<nlohmann::json> dumps;
        std::istringstream lines(ran.out);
        // Each line must be a whole JSON document: parse throws on anything else, which ends the
        // test. Scripts without a dump give an empty list.
        for (std::string line; std::getline(lines, line);) dumps.push_back(nlohmann::json::parse(line));
        return dumps;
    }

    // The program on a device of its own, on the test's display.
    std::unique_ptr<Process> Start(const std::string& device, const std::vector<std::string>& options) {
        // The device comes first and the test's options after it. StartServer must have been
        // called, since the environment below comes from m_server.
        std::vector<std::string> args = {VNR_PROGRAM, "--device", Folder(device).string()};
        args.insert(args.end(), options.begin(), options.end());
        // The program's output is kept beside the device folder too, under a name of its own.
        return std::make_unique<Process>(args, m_server->Environment(), Folder(device + "-run"));
    }

    // Saves what the window shows as a PNG for a person to look at; its name.
    std::string Shot(unsigned long window) {
        // Numbers the pictures over all tests of this process; the process id in the name keeps
        // apart test programs that run side by side.
        static int count = 0;
        const Ran dump = m_server->Client({"xwd", "-silent", "-id", std::to_string(window)});
        std::string error;
        std::optional<vnrtest::XwdImage> shown = vnrtest::ReadXwd(dump.out, &error);
        // The result is added to a message of a check that has already failed, so a window that
        // cannot be read gives its error as text and no further failure.
        if (!shown) return error;
        vnr::pixels::Canvas canvas(shown->width, shown->height, 0);
        // Copies pixel by pixel and sets the top byte to make each pixel opaque. The clipping
        // rectangle is the whole canvas, so nothing is left out.
        for (int y = 0; y < shown->height; ++y)
            for (int x = 0; x < shown->width; ++x)
                canvas.Set(x, y, 0xFF000000u | shown->rgb[static_cast<std::size_t>(y * shown->width + x)],
                           RECT{0, 0, shown->width, shown->height});
        // Written to /tmp and not to the test's folder, which TearDown removes before anyone could
        // look at the picture.
        const std::string file =
            "/tmp/vnr-window-shot-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".png";
        vnr::pixels::WritePng(canvas, file, &error);
        return " (the window: " + file + ")";
    }

    // Opens the Company editor in the window, types, and ends the program.
    void Ends(const struct EndCase& c, const std::string& device);

    std::filesystem::path m_temp;
    // Null until StartServer. It is a member so that the helpers can reach it, and the
    // lost-display test replaces it on each round.
    std::unique_ptr<XServer> m_server;
};

// The first entry of the list is the window on top. This returns a reference into the dump, so the
// dump has to outlive it: callers keep the list from Headless in a variable.
const nlohmann::json& TopWindow(const nlohmann::json& dump) {
    return dump.at("windows").at(0);
}

// Finds a control by its number and gives its place in unscaled pixels of the screen, read in the
// order x, y, width, height.
Rect ControlRect(const nlohmann::json& window, int id) {
    for (const nlohmann::json& control : window.at("controls")) {
        if (control.at("id") == id) {
            const auto& r = control.at("rect");
            return Rect{r.at(0), r.at(1), r.at(2), r.at(3)};
        }
    }
    // Does not stop the test: the caller goes on with an empty rectangle and clicks at 0, 0, so
    // this failure explains the ones that follow it.
    ADD_FAILURE() << "no control " << id << " in " << window.dump();
    return Rect{0, 0, 0, 0};
}

// Scripts name controls, as in IDOK, while dumps number them. These numbers must agree with the
// ids in the dumps, or ControlRect finds nothing.
constexpr int kOk = 1;
constexpr int kCardName = 1023;
constexpr int kCompany = 1002;
constexpr int kFieldValue = 1021;

// Goes the whole way with the mouse: new card, Company editor, Done, close. It then reads the
// stored line with another program. Before each step that depends on a new screen it waits for the
// caption, because an early click would land on the screen before.
TEST_F(WindowScreen, AClickTypingAndOkMakeTheCardAndDoneSavesALineThenClosingEndsTheProgram) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    // The layout, from the headless screen of another fresh device.
    const std::vector<nlohmann::json> layout =
        Headless("layout", "dump\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndump\ntap IDC_COMPANY\ndump\n");
    // One entry for each "dump" in the script. The lines below index all three, so a run that
    // broke off must stop the test here.
    ASSERT_EQ(layout.size(), 3u);
    const nlohmann::json& newCard = TopWindow(layout[0]);
    const nlohmann::json& card = TopWindow(layout[1]);
    const nlohmann::json& editor = TopWindow(layout[2]);
    const int scale = 2;  // the default

    // No option: a display is there, so the window opens.
    std::unique_ptr<Process> vnr = Start("device", {});
    // WindowOf gives 0 when no window of that process appeared; the id is needed by all the later
    // calls.
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    // The caption expected is the one the headless run had. It is the sign that the program has
    // reached this screen.
    ASSERT_TRUE(m_server->WaitForName(window, newCard.at("caption")))
        << m_server->NameOf(window) << Shot(window);
    // At the default scale the 240 x 320 screen must fill a window of 480 x 640.
    const auto geometry = m_server->GeometryOf(window);
    EXPECT_EQ(geometry.width, 240 * scale);
    EXPECT_EQ(geometry.height, 320 * scale);

    const Rect nameBox = ControlRect(newCard, kCardName);
    // The middle is worked out in screen pixels and then scaled, so the click lands well inside
    // the control, away from its edges.
    m_server->Click(window, nameBox.MiddleX() * scale, nameBox.MiddleY() * scale);
    m_server->Type(window, "Home");
    const Rect ok = ControlRect(newCard, kOk);
    m_server->Click(window, ok.MiddleX() * scale, ok.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, card.at("caption")))
        << m_server->NameOf(window) << Shot(window);

    const Rect company = ControlRect(card, kCompany);
    m_server->Click(window, company.MiddleX() * scale, company.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, editor.at("caption"))) << m_server->NameOf(window);
    const Rect box = ControlRect(editor, kFieldValue);
    m_server->Click(window, box.MiddleX() * scale, box.MiddleY() * scale);
    m_server->Type(window, "Acme Ltd");
    // Done closes the editor and keeps the text; the card's caption coming back shows that this
    // has happened.
    m_server->Click(window, kDoneX * scale, kDoneY * scale);
    ASSERT_TRUE(m_server->WaitForName(window, card.at("caption"))) << m_server->NameOf(window);

    // A request to close, as a window manager sends it. The program has to end by itself, with
    // code 0.
    ASSERT_TRUE(m_server->AskToClose(window));
    const std::optional<int> exitCode = vnr->Wait(kPatience);
    ASSERT_TRUE(exitCode.has_value()) << "closing the window did not end the program";
    EXPECT_EQ(*exitCode, 0) << vnr->Err();
    EXPECT_EQ(vnr->Out(), "");

    // Read after the program has ended, so that this sees what was stored on the device and not
    // what was still in memory. The tool prints name, type and text with tabs between them.
    const Ran stored = vnrtest::Run(
        {VNR_REG, "--device", Folder("device").string(), "query", "HKCU\\Software\\VNR\\Home", "Company"},
        {});
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(stored.out, "Company\tREG_SZ\tAcme Ltd\n");
}

// Compares the window's pixels with the pixel front end's PNG of the same
// screen, every screen pixel a square of scale x scale; empty when they match.
std::string Compare(const vnrtest::XwdImage& shown, const vnr::pixels::Canvas& screen, int scale) {
    // The sizes are compared first because the loops below rely on them: with equal sizes x /
    // scale and y / scale stay within the screen.
    if (shown.width != screen.Width() * scale || shown.height != screen.Height() * scale) {
        return "the window is " + std::to_string(shown.width) + " x " + std::to_string(shown.height);
    }
    int differing = 0;
    std::string first;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            // Integer division maps a square of window pixels to one screen pixel: at scale 3 the
            // columns 3, 4 and 5 all read column 1. The mask drops the top byte, which the values
            // from the window are compared without.
            const std::uint32_t want = screen.At(x / scale, y / scale) & 0xFFFFFFu;
            const std::uint32_t got = shown.rgb[static_cast<std::size_t>(y * shown.width + x)];
            // The count goes up for each differing pixel, as the right side runs whenever the left
            // is true; the text is made for the first one alone.
            if (want != got && differing++ == 0) {
                std::ostringstream text;
                text << "window pixel " << x << ", " << y << " is " << std::hex << got << ", not " << want;
                first = text.str();
            }
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ; the first: " + first;
}

// Reads the window until it shows `screen` (what Compare says of the last
// read when it never does): a window is drawn once it has settled.
std::string WaitUntilShown(const XServer& server, unsigned long window, const vnr::pixels::Canvas& screen,
                           int scale) {
    // Not empty, so that the loop is entered: an empty string would mean a match.
    std::string difference = "never read";
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!difference.empty() && std::chrono::steady_clock::now() < giveUp) {
        const Ran dump = server.Client({"xwd", "-silent", "-id", std::to_string(window)});
        std::string error;
        std::optional<vnrtest::XwdImage> shown = vnrtest::ReadXwd(dump.out, &error);
        // A window that cannot be read ends the wait at once; trying again is for a picture that
        // differs.
        if (!shown) return error;
        difference = Compare(*shown, screen, scale);
        // Sleeps only after a mismatch, so a match returns without delay.
        if (!difference.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return difference;
}

// One device state and the scale at which its window is compared with the headless picture.
struct ShotCase {
    const char* what;
    int scale;
    const char* seed;  // a headless script run first on the device
};

// Draws each screen twice from the same device, headless to a PNG and then in the window, and
// compares all the pixels.
TEST_F(WindowScreen, TheWindowShowsThePixelFrontEndsScreenScaledPixelForPixel) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    const ShotCase cases[] = {
        {"the new-card dialog of a fresh device, at scale 1", 1, ""},
        {"a card window with its toolbar, at scale 3", 3,
         "tap IDC_CARD_NAME\ntype Work\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype Acme "
         "Ltd\ndone\n"},
    };
    int n = 0;
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a device of its own, device1 and device2, so the second is not opened on
        // what the first has stored.
        const std::string device = "device" + std::to_string(++n);
        const std::filesystem::path png = Folder(device + ".png");
        // An empty seed is not run at all: the device must stay untouched for its first start to
        // show the new-card dialog.
        if (*c.seed != '\0') Headless(device, c.seed);
        // The screen as a fresh start shows it, as the window's will.
        Headless(device, "screenshot " + png.string() + "\n");
        std::string error;
        const std::optional<vnr::pixels::Canvas> screen = vnr::pixels::ReadPng(png, &error);
        ASSERT_TRUE(screen.has_value()) << error;

        std::unique_ptr<Process> vnr = Start(device, {"--window", "--scale", std::to_string(c.scale)});
        // The window's first frames may be incomplete, which is why the picture is compared by
        // waiting and not with a single read.
        const unsigned long window = m_server->WindowOf(vnr->Pid());
        ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
        // The window is drawn once it has settled; until then it may show less.
        EXPECT_EQ(WaitUntilShown(*m_server, window, *screen, c.scale), "");
        ASSERT_TRUE(m_server->AskToClose(window));
        // Wait gives no value on a timeout, and that is unequal to 0: one check covers both a hang
        // and a wrong exit code.
        EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();
    }
}

// One way to start without a usable display, and a piece of the message it must give.
struct RefusalCase {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> set;
    const char* says;
};

// Standard input and output are no terminal here: a file and /dev/null.
TEST_F(WindowScreen, WithoutADisplayTheWindowIsRefusedWithOneLineAndExitCode2) {
    // No X server is needed, so this test is not skipped where Xvfb is missing. The cases differ
    // in whether the window was asked for: without the option the message points to --headless,
    // with it the message is about the display.
    const RefusalCase cases[] = {
        {"no display and no terminal", {}, {}, "--headless"},
        {"the window without a display", {"--window"}, {}, "no display"},
        {"a display that cannot be opened and no terminal", {}, {"DISPLAY=:65000"}, "--headless"},
        {"the window on a display that cannot be opened",
         {"--window"},
         {"DISPLAY=:65000"},
         "cannot open the display"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {VNR_PROGRAM, "--device", Folder("device").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The rows that set DISPLAY count on Environment keeping a name that stands in both lists.
        const Ran ran = vnrtest::Run(
            args, vnrtest::Environment(c.set, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}));
        EXPECT_EQ(ran.exitCode, 2);
        EXPECT_EQ(ran.out, "");
        // Counts line ends: exactly one means a single complete line, with no further message from
        // a library.
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        // All the cases share one device folder. This check also shows that the next case starts
        // without one, as the first did.
        EXPECT_FALSE(std::filesystem::exists(Folder("device"))) << "nothing of the device is made";
    }
}

// The part of a dump of the whole screen where the window is.
vnrtest::XwdImage Crop(const vnrtest::XwdImage& screen, const XServer::Geometry& at) {
    // Takes the window's full size even if part of it lies off the screen, since Compare refuses a
    // picture of another size.
    vnrtest::XwdImage part;
    part.width = at.width;
    part.height = at.height;
    for (int y = at.y; y < at.y + at.height; ++y) {
        for (int x = at.x; x < at.x + at.width; ++x) {
            // A pixel off the screen becomes 0 and is not left out: the pixels are stored row
            // after row, and a missing one would shift all that follow. For a window at x = -2
            // each row begins with two zeros.
            const bool inside = x >= 0 && y >= 0 && x < screen.width && y < screen.height;
            part.rgb.push_back(inside ? screen.rgb[static_cast<std::size_t>(y * screen.width + x)] : 0u);
        }
    }
    return part;
}

// Covers the first window with another program's, starts a second copy on the same device, and
// checks on the dump of the whole screen that the first window is visible again.
TEST_F(WindowScreen, ASecondCopyBringsTheFirstCopysWindowToTheFront) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    // Checked here because this test alone needs it; where Xvfb is present but xlogo is not, the
    // test fails and is not skipped.
    ASSERT_TRUE(vnrtest::OnPath("xlogo")) << "xlogo is not installed";
    const std::filesystem::path png = Folder("screen.png");
    Headless("layout", "screenshot " + png.string() + "\n");
    std::string error;
    const std::optional<vnr::pixels::Canvas> screen = vnr::pixels::ReadPng(png, &error);
    ASSERT_TRUE(screen.has_value()) << error;
    const int scale = 2;

    std::unique_ptr<Process> first = Start("device", {"--window"});
    const unsigned long window = m_server->WindowOf(first->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << first->Err();
    ASSERT_TRUE(m_server->WaitForName(window, "New Business Card")) << m_server->NameOf(window);
    // Read once and used for all the later dumps, so the test counts on the window staying where
    // it is.
    const XServer::Geometry at = m_server->GeometryOf(window);
    // What the screen shows where the window is, once it shows `wanted`.
    auto shows = [&](bool wanted) {
        // Each call has its own time limit, as the lambda is used three times.
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            // Dumps the root window, so that the picture holds whatever lies in front at that
            // place, another program's window included.
            const Ran dump = m_server->Client({"xwd", "-silent", "-root"});
            std::optional<vnrtest::XwdImage> whole = vnrtest::ReadXwd(dump.out, &error);
            if (!whole) return ::testing::AssertionFailure() << error;
            const bool showsIt = Compare(Crop(*whole, at), *screen, scale).empty();
            if (showsIt == wanted) return ::testing::AssertionSuccess();
            // Looked at after the comparison, so the screen is read at least once before the wait
            // is given up.
            if (std::chrono::steady_clock::now() > giveUp)
                return ::testing::AssertionFailure()
                       << (wanted ? "the window is not in front" : "it stays in front");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    ASSERT_TRUE(shows(true));

    // Another program's window over the whole screen.
    Process cover({"xlogo", "-geometry", "1280x1024+0+0"}, m_server->Environment(), Folder("xlogo"));
    // The cover must be seen first. Without this wait the last check could pass before the cover
    // was ever drawn.
    ASSERT_TRUE(shows(false));

    std::unique_ptr<Process> second = Start("device", {"--window"});
    // The second copy opens the same device, finds the first one running and must leave with 255
    // by itself; a copy that stayed open would give no value.
    EXPECT_EQ(second->Wait(kPatience), std::optional<int>(255))
        << "the second copy ends at once; " << second->Err();
    EXPECT_TRUE(shows(true));

    ASSERT_TRUE(m_server->AskToClose(window));
    EXPECT_EQ(first->Wait(kPatience), std::optional<int>(0)) << first->Err();
}

// Enters a telephone number by clicking the keys of the panel on the screen, with no key of the
// keyboard used.
TEST_F(WindowScreen, TheInputPanelsKeysTypeIntoTheFocusedBoxWhenClicked) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    // Run on two devices: on one the layout is looked up, on the other the window works, so the
    // lookup leaves nothing behind in the device under test.
    const char* seed = "tap IDC_CARD_NAME\ntype Home\ntap IDOK\n";
    const std::vector<nlohmann::json> layout =
        Headless("layout", std::string(seed) + "dump\ntap IDC_TELEPHONE\ndump\n");
    ASSERT_EQ(layout.size(), 2u);
    // Without the panel the clicks below would land on whatever else is there, so the test stops
    // here.
    ASSERT_EQ(layout[1].at("sip"), "up") << "the phone editor raises the input panel";
    Headless("device", seed);
    const int scale = 2;

    std::unique_ptr<Process> vnr = Start("device", {"--window"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, TopWindow(layout[0]).at("caption")))
        << m_server->NameOf(window);
    const Rect telephone = ControlRect(TopWindow(layout[0]), 1003);
    m_server->Click(window, telephone.MiddleX() * scale, telephone.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, TopWindow(layout[1]).at("caption")))
        << m_server->NameOf(window);

    // The panel lies on the 80 pixels above the 26-pixel menu bar.
    const std::vector<vnr::screen::PanelKey> keys = vnr::screen::InputPanelKeys(RECT{0, 214, 240, 294});
    // Finds a key by the text it types. A missing key is reported and gives an empty rectangle, so
    // the click after it goes to 0, 0.
    auto key = [&keys](const std::u16string& types) {
        for (const vnr::screen::PanelKey& k : keys)
            if (k.types == types) return k.rect;
        ADD_FAILURE() << "no such key";
        return RECT{};
    };
    // "\b" is the panel's backspace. The box goes through 5, 55, 550, 55, 551 and 5512, so the
    // stored number shows that deleting works as well as typing.
    for (const std::u16string types : {u"5", u"5", u"0", u"\b", u"1", u"2"}) {
        const RECT r = key(types);
        // The sum of two edges halved is the middle, and only then is it scaled; with right and
        // bottom edges no width has to be added.
        m_server->Click(window, (r.left + r.right) / 2 * scale, (r.top + r.bottom) / 2 * scale);
    }
    m_server->Click(window, kDoneX * scale, kDoneY * scale);
    ASSERT_TRUE(m_server->WaitForName(window, TopWindow(layout[0]).at("caption")))
        << m_server->NameOf(window);
    ASSERT_TRUE(m_server->AskToClose(window));
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();

    const Ran stored = vnrtest::Run(
        {VNR_REG, "--device", Folder("device").string(), "query", "HKCU\\Software\\VNR\\Home", "Telephone"},
        {});
    EXPECT_EQ(stored.out, "Telephone\tREG_SZ\t5512\n") << stored.err;
}

// One way to end the program while an editor is open. The fixture's declaration of Ends already
// names this struct, so the definition has to stay in the same unnamed namespace.
struct EndCase {
    const char* what;
    // The signal also gives the exit code expected: SIGTERM is 15, so 128 + 15 makes 143, and
    // SIGINT, 2, makes 130.
    int signal;  // 0: the window manager's close
    // Differs from case to case, so a stored line can be traced to the case that typed it.
    const char* typed;
};

TEST_F(WindowScreen, ClosingTheWindowOrAnEndSignalOverAnOpenEditorEndsItAsUsualSoThatItSaves) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    const EndCase cases[] = {
        {"the window's close", 0, "Closed Ltd"},
        {"SIGTERM", SIGTERM, "Terminated Ltd"},
        {"SIGINT", SIGINT, "Interrupted Ltd"},
        {"SIGHUP", SIGHUP, "Hung up Ltd"},
    };
    int n = 0;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        Ends(c, "device" + std::to_string(++n));
        // An ASSERT that fails inside Ends leaves only Ends. Without this line the loop would go
        // on to the next case.
        if (HasFatalFailure()) return;
    }
}

// Uses three devices: one for the layout, one for a picture of the editor with the text typed, and
// one for the window. The headless runs would otherwise save their own text where the window's is
// to be checked.
void WindowScreen::Ends(const EndCase& c, const std::string& device) {
    const std::string seed = "tap IDC_CARD_NAME\ntype Home\ntap IDOK\n";
    const std::vector<nlohmann::json> layout =
        Headless(device + "-layout", seed + "dump\ntap IDC_COMPANY\ndump\n");
    ASSERT_EQ(layout.size(), 2u);
    // The screen once the typing has reached the box.
    const std::filesystem::path png = Folder(device + ".png");
    // Takes the same taps and text as the window gets below, and the picture shows the text in the
    // box. It is what the signal cases wait for.
    Headless(device + "-typed", seed + "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype " + c.typed +
                                    "\nscreenshot " + png.string() + "\n");
    std::string error;
    const std::optional<vnr::pixels::Canvas> typed = vnr::pixels::ReadPng(png, &error);
    ASSERT_TRUE(typed.has_value()) << error;
    // Leaves the device with one card, Home, whose Company line has not been filled in; the text
    // found at the end can only come from the window.
    Headless(device, seed);
    const int scale = 3;

    // The scale is given here as text and above as a number; the clicks and the comparison are
    // right only while the two agree.
    std::unique_ptr<Process> vnr = Start(device, {"--window", "--scale", "3"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, TopWindow(layout[0]).at("caption")))
        << m_server->NameOf(window);
    const Rect company = ControlRect(TopWindow(layout[0]), kCompany);
    m_server->Click(window, company.MiddleX() * scale, company.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, TopWindow(layout[1]).at("caption")))
        << m_server->NameOf(window);
    const Rect box = ControlRect(TopWindow(layout[1]), kFieldValue);
    m_server->Click(window, box.MiddleX() * scale, box.MiddleY() * scale);
    m_server->Type(window, c.typed);
    if (c.signal == 0) {
        // The close comes after the typing, and the window takes its input in order.
        ASSERT_TRUE(m_server->AskToClose(window));
    } else {
        // A signal comes by another way: it is sent once the typing shows.
        ASSERT_EQ(WaitUntilShown(*m_server, window, *typed, scale), "");
        // Nothing orders a signal after key presses still on their way through the X server. Sent
        // too early, it would end the program with part of the text.
        ASSERT_EQ(::kill(vnr->Pid(), c.signal), 0);
    }
    // As the terminal does: 0 for the close, 128 plus its number for a signal.
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(c.signal == 0 ? 0 : 128 + c.signal)) << vnr->Err();

    // Nobody pressed Done, so the text is on the device only if ending the program closed the
    // editor in the way that saves.
    const Ran stored = vnrtest::Run(
        {VNR_REG, "--device", Folder(device).string(), "query", "HKCU\\Software\\VNR\\Home", "Company"}, {});
    EXPECT_EQ(stored.out, "Company\tREG_SZ\t" + std::string(c.typed) + "\n") << stored.err;
}

// Uses the keyboard alone, where the tests above click: Ctrl-T taps, Escape leaves the editor, F1
// presses the toolbar and Ctrl-Q quits.
TEST_F(WindowScreen, TheKeysMoveAndTapTheStylusPressTheToolbarAndEndTheProgram) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    const char* seed = "tap IDC_CARD_NAME\ntype Home\ntap IDOK\n";
    // One headless run visits the three screens in turn, leaving the editor with Escape before it
    // presses the toolbar button.
    const std::vector<nlohmann::json> layout = Headless(
        "layout", std::string(seed) + "dump\ntap IDC_NAME\ndump\nkey Escape\ntoolbar ID_CARD_NEW\ndump\n");
    ASSERT_EQ(layout.size(), 3u);
    const std::string card = TopWindow(layout[0]).at("caption");
    const std::string nameEditor = TopWindow(layout[1]).at("caption");
    const std::string newCard = TopWindow(layout[2]).at("caption");
    // The waits below tell screens apart by their captions. With equal ones a wait would succeed
    // at once, although the key had done nothing.
    ASSERT_NE(card, nameEditor);
    ASSERT_NE(card, newCard);
    Headless("device", seed);

    std::unique_ptr<Process> vnr = Start("device", {"--window"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);
    // The card window's icon, which the program gives it, is the desktop window's.
    EXPECT_NE(
        m_server->Client({"xprop", "-id", std::to_string(window), "_NET_WM_ICON"}).out.find("Icon (32 x 32)"),
        std::string::npos);
    // On a new top window the stylus starts on its first control: the Name line.
    m_server->Keys(window, {"ctrl+t"});
    ASSERT_TRUE(m_server->WaitForName(window, nameEditor)) << m_server->NameOf(window);
    m_server->Keys(window, {"Escape"});
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);
    // F1 is the toolbar's first button, a new card.
    m_server->Keys(window, {"F1"});
    ASSERT_TRUE(m_server->WaitForName(window, newCard)) << m_server->NameOf(window);
    // Sent while the new-card dialog is open, so quitting must also work from there, with exit
    // code 0.
    m_server->Keys(window, {"ctrl+q"});
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();
}

// Asks for a scale that does not fit, then makes a card by mouse to show that size, drawing and
// clicks all went over to the lower scale.
TEST_F(WindowScreen, AScaleTooLargeForTheDisplayIsLoweredUntilTheWholeScreenFits) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    const std::vector<nlohmann::json> layout =
        Headless("layout", "dump\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndump\n");
    ASSERT_EQ(layout.size(), 2u);
    const nlohmann::json& newCard = TopWindow(layout[0]);
    const nlohmann::json& card = TopWindow(layout[1]);
    // The test's display is 1280 x 1024: 4 x 320 rows do not fit, 3 x 320 do.
    std::unique_ptr<Process> vnr = Start("device", {"--window", "--scale", "4"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, newCard.at("caption"))) << m_server->NameOf(window);
    // Four times 320 is 1280, more than the 1024 rows there are; three times is 960. The window
    // must therefore be 720 x 960.
    const int scale = 3;
    const auto geometry = m_server->GeometryOf(window);
    EXPECT_EQ(geometry.width, 240 * scale);
    EXPECT_EQ(geometry.height, 320 * scale);
    // Clicks are read at the scale the window took, not the one asked for.
    const Rect nameBox = ControlRect(newCard, kCardName);
    m_server->Click(window, nameBox.MiddleX() * scale, nameBox.MiddleY() * scale);
    m_server->Type(window, "Home");
    const Rect ok = ControlRect(newCard, kOk);
    m_server->Click(window, ok.MiddleX() * scale, ok.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, card.at("caption")))
        << m_server->NameOf(window) << Shot(window);
    ASSERT_TRUE(m_server->AskToClose(window));
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();
    // Compared as a whole, so the notice must be there once and nothing else beside it. The file
    // is read after the Wait above, when it is complete.
    EXPECT_EQ(vnr->Err(), "vnr: a scale of 4 does not fit the display (1280 x 1024); the window takes 3\n");
}

}  // namespace

namespace {

// A person at the window's keyboard types at once: on the first start the
// name goes to the new-card dialog's box, and in an editor opened by a click
// or by the stylus keys the text goes to its box, with no tap on it first.
TEST_F(WindowScreen, TextTypedAtOnceReachesTheBoxOnTheFirstStartAndInAnEditor) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    const std::vector<nlohmann::json> layout =
        Headless("layout", "dump\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndump\ntap IDC_COMPANY\ndump\n");
    ASSERT_EQ(layout.size(), 3u);
    const std::string newCard = TopWindow(layout[0]).at("caption");
    const std::string card = TopWindow(layout[1]).at("caption");
    const std::string editor = TopWindow(layout[2]).at("caption");
    const int scale = 2;
    // Reads the card's line from the device, once while the program still runs and once after it
    // has ended. The card made in the window is Work; Home exists only on the layout device.
    auto company = [this] {
        return vnrtest::Run({VNR_REG, "--device", Folder("device").string(), "query",
                             "HKCU\\Software\\VNR\\Work", "Company"},
                            {})
            .out;
    };

    std::unique_ptr<Process> vnr = Start("device", {"--window"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, newCard)) << m_server->NameOf(window);
    // No click comes before this. The text arrives only if the dialog gave its box the focus when
    // it opened.
    m_server->Type(window, "Work");
    m_server->Keys(window, {"Return"});
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window) << Shot(window);
    // A line with an empty text, not a missing one: the card is stored as soon as the dialog is
    // closed, before any editor is opened.
    EXPECT_EQ(company(), "Company\tREG_SZ\t\n") << "the card exists, its lines blank";

    // The place comes from the card Home of the layout run; it serves for Work because both cards
    // are shown in the same window layout.
    const Rect line = ControlRect(TopWindow(layout[1]), kCompany);
    m_server->Click(window, line.MiddleX() * scale, line.MiddleY() * scale);
    ASSERT_TRUE(m_server->WaitForName(window, editor)) << m_server->NameOf(window);
    m_server->Type(window, "Acme");
    // F10 is Done, so the keyboard both fills in the editor and saves it.
    m_server->Keys(window, {"F10"});
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);

    // The click put the stylus on Company, and it is back there now that the
    // editor has closed: Ctrl-N and Ctrl-P go there and back.
    m_server->Keys(window, {"ctrl+n", "ctrl+p", "ctrl+t"});
    ASSERT_TRUE(m_server->WaitForName(window, editor)) << m_server->NameOf(window) << Shot(window);
    // Puts the caret behind "Acme", wherever it stood when the editor opened, so that the text
    // added makes "Acme Ltd".
    m_server->Keys(window, {"End"});
    m_server->Type(window, " Ltd");
    m_server->Keys(window, {"F10"});
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);
    m_server->Keys(window, {"ctrl+q"});
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();
    // Holds both entries in one line: the second visit added to the stored text and did not
    // replace it.
    EXPECT_EQ(company(), "Company\tREG_SZ\tAcme Ltd\n");
}

// The window destroyed from outside (not closed as a window manager closes
// it), or the display gone: the program ends as a hang-up ends it, the open
// editor saved, with 129.
TEST_F(WindowScreen, ALostWindowOrDisplayEndsTheProgramAsAHangUpSoThatTheEditorSaves) {
    // Asked before the headless runs, as the servers themselves are started inside the loop; there
    // a false from StartServer is a failure.
    if (!vnrtest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const char* seed = "tap IDC_CARD_NAME\ntype Home\ntap IDOK\n";
    const std::vector<nlohmann::json> layout =
        Headless("layout", std::string(seed) + "dump\ntap IDC_COMPANY\ndump\n");
    ASSERT_EQ(layout.size(), 2u);
    const std::string editor = TopWindow(layout[1]).at("caption");
    const Rect line = ControlRect(TopWindow(layout[0]), kCompany);
    for (const std::string how : {"destroyed", "display gone"}) {
        SCOPED_TRACE(how);
        // A new server for each round, because the second way of losing the window stops the
        // server itself.
        ASSERT_TRUE(StartServer());
        const std::string device = how == "destroyed" ? "device1" : "device2";
        Headless(device, seed);
        std::unique_ptr<Process> vnr = Start(device, {"--window"});
        const unsigned long window = m_server->WindowOf(vnr->Pid());
        ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
        // The factor 2 is the default scale, since no scale is given to Start; the comparison
        // below uses the same.
        m_server->Click(window, line.MiddleX() * 2, line.MiddleY() * 2);
        ASSERT_TRUE(m_server->WaitForName(window, editor)) << m_server->NameOf(window);
        const std::string typed = how == "destroyed" ? "Destroyed Ltd" : "Gone Ltd";
        m_server->Type(window, typed);
        // Sent once the typing shows, as the screen the headless front end
        // draws for the same taps and text.
        const std::filesystem::path png = Folder(device + ".png");
        Headless(device + "-typed", std::string(seed) + "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype " +
                                        typed + "\nscreenshot " + png.string() + "\n");
        std::string error;
        const std::optional<vnr::pixels::Canvas> shot = vnr::pixels::ReadPng(png, &error);
        ASSERT_TRUE(shot.has_value()) << error;
        ASSERT_EQ(WaitUntilShown(*m_server, window, *shot, 2), "");
        if (how == "destroyed") {
            // windowclose destroys the window outright. AskToClose would send the polite request,
            // which ends the program with 0.
            m_server->Client({"xdotool", "windowclose", std::to_string(window)});
        } else {
            // With the server gone the program's connection breaks, and it has to save without a
            // display to draw on.
            m_server->Stop();
        }
        // 129 is 128 plus 1, the number of SIGHUP, though no signal was sent in either round.
        EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(129)) << vnr->Err();
        const Ran stored = vnrtest::Run(
            {VNR_REG, "--device", Folder(device).string(), "query", "HKCU\\Software\\VNR\\Home", "Company"},
            {});
        EXPECT_EQ(stored.out, "Company\tREG_SZ\t" + typed + "\n") << stored.err;
        // Drops this round's server before the next one is started; the program that used it has
        // been waited for above.
        m_server.reset();
    }
}

}  // namespace

namespace {

// The mouse wheel scrolls the picker's open list one row a notch: three
// notches down, and the first row is the fourth card, which opens.
TEST_F(WindowScreen, TheWheelScrollsThePickersOpenListOneRowANotch) {
    if (!StartServer()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(m_server->Started());
    // The first card is typed into the dialog of the first start. The others need the toolbar's
    // button to open that dialog again, which is why the loop begins at 2.
    std::string seed = "tap IDC_CARD_NAME\ntype Card 1\ntap IDOK\n";
    for (int i = 2; i <= 8; ++i)
        seed += "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Card " + std::to_string(i) + "\ntap IDOK\n";
    Headless("device", seed + "done\n");
    // Runs on the same device as the window will, unlike the other tests: the picker has to list
    // these eight cards. It opens a card and looks at it, but types nothing into it.
    const std::vector<nlohmann::json> layout =
        Headless("device", "dump\ntap IDC_CARD_LIST\ndump\ntapitem 0\ntap IDOK\ndump\n");
    ASSERT_EQ(layout.size(), 3u);
    const std::string picker = TopWindow(layout[0]).at("caption");
    const std::string card = TopWindow(layout[2]).at("caption");
    // The open list hangs on the second control of the picker and is found by position; its
    // rectangle is that of the rows dropped down, not of the closed box.
    const nlohmann::json& list = TopWindow(layout[1]).at("controls").at(1).at("list").at("rect");
    const Rect rows{list.at(0), list.at(1), list.at(2), list.at(3)};
    const Rect combo = ControlRect(TopWindow(layout[0]), 1022);
    const Rect company = ControlRect(TopWindow(layout[2]), kCompany);
    const int scale = 2;

    std::unique_ptr<Process> vnr = Start("device", {"--window"});
    const unsigned long window = m_server->WindowOf(vnr->Pid());
    ASSERT_NE(window, 0u) << "no window shown; " << vnr->Err();
    ASSERT_TRUE(m_server->WaitForName(window, picker)) << m_server->NameOf(window);
    m_server->Click(window, combo.MiddleX() * scale, combo.MiddleY() * scale);
    // In X, button 5 is one notch of the wheel downwards. The pointer is moved over the list
    // first, in the same xdotool call, so the notches go to the place under it.
    m_server->Client({"xdotool", "mousemove", "--window", std::to_string(window),
                      std::to_string(rows.MiddleX() * scale), std::to_string(rows.MiddleY() * scale), "click",
                      "5", "click", "5", "click", "5"});
    // Six pixels below the top edge lies the first row shown. After three notches that is Card 4;
    // for it to come first, the list must hold at least three cards more than it shows.
    m_server->Click(window, rows.MiddleX() * scale, (rows.y + 6) * scale);
    m_server->Keys(window, {"Return"});
    // The caption was taken from the first card and is expected here for the fourth, so it does
    // not tell which card opened. The text typed below does.
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);
    m_server->Click(window, company.MiddleX() * scale, company.MiddleY() * scale);
    // The caption is written out because the layout run above did not open this editor.
    ASSERT_TRUE(m_server->WaitForName(window, "Dialog")) << m_server->NameOf(window);
    m_server->Type(window, "WheelCo");
    m_server->Keys(window, {"F10"});
    ASSERT_TRUE(m_server->WaitForName(window, card)) << m_server->NameOf(window);
    m_server->Keys(window, {"ctrl+q"});
    EXPECT_EQ(vnr->Wait(kPatience), std::optional<int>(0)) << vnr->Err();
    const Ran stored = vnrtest::Run(
        {VNR_REG, "--device", Folder("device").string(), "query", "HKCU\\Software\\VNR\\Card 4", "Company"},
        {});
    // The query names Card 4, so a list that scrolled by another number of rows would have put the
    // text on another card and left this line blank.
    EXPECT_EQ(stored.out, "Company\tREG_SZ\tWheelCo\n") << "the fourth card was chosen; " << stored.err;
}

}  // namespace
