#include "runtime/terminal/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "runtime/base/cp437.h"
#include "runtime/display/key_decoder.h"
#include "runtime/display/screen_buffer.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace varno {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr auto kEscDelay = std::chrono::milliseconds(25);
// A sequence cut off in the middle may be a slow link; give the rest longer to come.
constexpr auto kSequenceDelay = std::chrono::milliseconds(100);
constexpr int kRows = ScreenBuffer::kRows;
constexpr int kCols = ScreenBuffer::kCols;
constexpr int kCells = kRows * kCols;
// The last screen as text: a cell's character and marks take at most 4 bytes of UTF-8 each.
constexpr size_t kTextCap = kRows * (kCols * 4 * (1 + Cell::kMarks) + 1);

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kHandled = std::size(kFatalSignals) + 1;  // and SIGWINCH

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) as curses numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette { kMono, kColor8, kColor16 };

struct CellLook {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool hidden = false;
};

// How the monochrome adapter showed an attribute: black on black hidden, a black
// foreground on a lit background reverse, blue on black underlined, intensity bright.
CellLook MonoLook(uint8_t a) {
  int fg = a & 7, bg = (a >> 4) & 7;
  CellLook look;
  if (fg == 0 && bg == 0) {
    look.hidden = true;
    return look;
  }
  if (fg == 0) {
    look.attrs = A_REVERSE;
  } else if (fg == 1 && bg == 0) {
    look.attrs = A_UNDERLINE;
  }
  if (a & 0x08) look.attrs |= A_BOLD;
  if (a & 0x80) look.attrs |= A_BLINK;
  return look;
}

// With 16 colours every pair is defined; with 8 the bright foregrounds are bold, and
// white on black, the most common attribute, takes pair 0 (which cannot be redefined),
// leaving its place to black on black.
short PairFor(Palette p, int fg, int bg) {
  if (p == Palette::kColor16) return static_cast<short>(1 + bg * 16 + fg);
  int index = bg * 8 + (fg & 7);
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

CellLook ColorLook(Palette p, uint8_t a) {
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  CellLook look;
  look.pair = PairFor(p, fg, bg);
  if (p == Palette::kColor8 && (fg & 8)) look.attrs |= A_BOLD;
  if (a & 0x80) look.attrs |= A_BLINK;
  return look;
}

void DefinePairs(Palette p) {
  if (p == Palette::kColor16) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        short f = static_cast<short>(kPcToCurses[fg & 7] + (fg & 8));
        init_pair(PairFor(p, fg, bg), f, kPcToCurses[bg]);
      }
    }
    return;
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 8; ++fg) {
      short pair = PairFor(p, fg, bg);
      if (pair != 0) init_pair(pair, kPcToCurses[fg], kPcToCurses[bg]);
    }
  }
}

bool NoColorRequested() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

// Unicode output needs a UTF-8 character type; numbers are left in the C locale so that
// the runtime's number formatting does not change with the user's locale.
void UseUtf8Ctype() {
  std::setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs != nullptr && std::strcmp(cs, "UTF-8") == 0) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

void AppendCap(std::string& out, const char* name) {
  char* s = tigetstr(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

bool IsBlank(const Cell& cell) { return cell.ch == U' ' || cell.ch == 0 || cell.ch == 0xA0; }

// The character a cell shows: control characters as the glyphs code page 437 has for
// them (0 a blank), the right half of a wide character as nothing.
char32_t Glyph(char32_t ch) {
  return ch < 0x20 || ch == 0x7F ? Cp437ToUnicode(static_cast<uint8_t>(ch)) : ch;
}

// The screen's rows as UTF-8 lines, trailing blanks and blank rows cut. No allocation, so
// a signal handler may call it.
size_t RenderText(const Cell* cells, char* out) {
  size_t n = 0, kept = 0;
  for (int r = 0; r < kRows; ++r) {
    const Cell* row = cells + r * kCols;
    int len = kCols;
    while (len > 0 && IsBlank(row[len - 1])) --len;
    for (int c = 0; c < len; ++c) {
      if (row[c].ch == ScreenBuffer::kWideTail) continue;
      n += EncodeUtf8(Glyph(row[c].ch), out + n);
      for (char32_t m : row[c].marks) {
        if (m != 0) n += EncodeUtf8(m, out + n);
      }
    }
    out[n++] = '\n';
    if (len > 0) kept = n;
  }
  return kept;
}

}  // namespace

struct TerminalBackend::Rep {
  Options opt;
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  termios saved{};
  bool have_saved = false;
  Palette palette = Palette::kMono;
  std::array<CellLook, 256> looks{};
  int wake[2] = {-1, -1};
  std::array<struct sigaction, kHandled> old_actions{};
  bool handlers_installed = false;
  std::vector<char> alt_stack;
  stack_t old_alt_stack{};

  // The last frame drawn (or held up by a too-small terminal): cells and cursor.
  std::array<Cell, kCells> frame{};
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
  const ScreenBuffer* frame_source = nullptr;
  uint64_t frame_version = 0;
  bool have_frame = false;
  bool screen_valid = false;           // the terminal shows `frame`
  int shown_cursor = -1;               // the curs_set state, -1 unknown
  const ScreenBuffer* held = nullptr;  // a frame held back by the throttle
  Clock::time_point last_draw{};
  long frames = 0;

  KeyDecoder decoder;
  std::deque<int> keys;
  Clock::time_point pending_since{};

  std::string exit_sequence;  // written on the way out by a signal
  volatile sig_atomic_t restored = 0;
  char text[kTextCap];

  bool TooSmall() const { return LINES < kRows || COLS < kCols; }
  bool Unchanged(const ScreenBuffer& s) const {
    return have_frame && &s == frame_source && s.version() == frame_version &&
           s.cursor_row == cursor_row && s.cursor_col == cursor_col &&
           s.cursor_visible == cursor_visible;
  }
  Status Start();
  void InstallHandlers();
  void RemoveHandlers();
  void ChoosePalette();
  void Draw(const ScreenBuffer& s);
  void DrawCells(const Cell* cells);
  void DrawNotice();
  void PlaceCursor();
  void Resize();
  void ReadInput();
  void FlushDueSequence(Clock::time_point now);
  void End();
  void RestoreFromSignal();
};

namespace {

// Signal handlers reach the open session through these; they are the only state outside
// the runtime object, because a handler can reach nothing else.
TerminalBackend::Rep* g_session = nullptr;
volatile sig_atomic_t g_resized = 0;
int g_wake_fd = -1;

void OnFatalSignal(int sig) {
  if (g_session != nullptr) g_session->RestoreFromSignal();
  // SA_RESETHAND put the default action back: raised again (and delivered when this
  // handler returns), the signal ends the process as it would have without us.
  raise(sig);
}

void OnResize(int) {
  int saved = errno;
  g_resized = 1;
  if (g_wake_fd >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t w = write(g_wake_fd, &b, 1);
  }
  errno = saved;
}

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kFatalSignals) sigaddset(&set, s);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

void TerminalBackend::Rep::InstallHandlers() {
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) g_wake_fd = wake[1];
  // A crash by stack overflow still restores the terminal: handlers run on their own stack.
  alt_stack.resize(64 * 1024);
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  sigaltstack(&ss, &old_alt_stack);

  struct sigaction sa {};
  sa.sa_mask = HandledSet();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &old_actions[i]);
    if (old_actions[i].sa_handler == SIG_IGN) continue;  // nohup and the like stay in force
    sa.sa_handler = OnFatalSignal;
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigaction(kFatalSignals[i], &sa, nullptr);
  }
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &old_actions[kHandled - 1]);
  handlers_installed = true;
}

void TerminalBackend::Rep::RemoveHandlers() {
  if (!handlers_installed) return;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &old_actions[i], nullptr);
  }
  sigaction(SIGWINCH, &old_actions[kHandled - 1], nullptr);
  sigaltstack(&old_alt_stack, nullptr);
  handlers_installed = false;
  g_wake_fd = -1;
  for (int& fd : wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void TerminalBackend::Rep::ChoosePalette() {
  palette = Palette::kMono;
  if (!NoColorRequested() && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      palette = Palette::kColor16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      palette = Palette::kColor8;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
  }
  if (palette != Palette::kMono) DefinePairs(palette);
  for (int a = 0; a < 256; ++a) {
    looks[a] = palette == Palette::kMono ? MonoLook(a) : ColorLook(palette, a);
  }
}

Status TerminalBackend::Rep::Start() {
  have_saved = tcgetattr(opt.in_fd, &saved) == 0;
  UseUtf8Ctype();
  if (opt.handle_signals) InstallHandlers();  // first, so that ncurses keeps to its own
  int out_fd = dup(opt.out_fd), in_fd = dup(opt.in_fd);
  if (out_fd >= 0) out = fdopen(out_fd, "w");
  if (in_fd >= 0) in = fdopen(in_fd, "r");
  if (out == nullptr || in == nullptr) return Status::Error("cannot open the terminal");
  use_tioctl(TRUE);  // the terminal's own size wins over LINES and COLUMNS
  screen = newterm(nullptr, out, in);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    return Status::Error(std::string("the terminal type \"") + (term ? term : "") +
                         "\" is unknown; set TERM to your terminal's type");
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  typeahead(-1);  // a frame is always drawn whole, even while keys wait
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  ChoosePalette();
  exit_sequence.push_back(0x18);  // CAN ends an escape sequence a signal may have cut short
  AppendCap(exit_sequence, "sgr0");
  AppendCap(exit_sequence, "cnorm");
  AppendCap(exit_sequence, "rmcup");
  return Status();
}

void TerminalBackend::Rep::End() {
  if (screen != nullptr) {
    curs_set(1);
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  if (have_saved) tcsetattr(opt.in_fd, TCSANOW, &saved);
  if (out != nullptr) std::fclose(out);
  if (in != nullptr) std::fclose(in);
  out = in = nullptr;
  if (opt.print_last_screen && have_frame) {
    WriteAll(opt.out_fd, text, RenderText(frame.data(), text));
  }
}

void TerminalBackend::Rep::RestoreFromSignal() {
  if (restored) return;
  restored = 1;
  WriteAll(opt.out_fd, exit_sequence.data(), exit_sequence.size());
  if (have_saved) tcsetattr(opt.in_fd, TCSANOW, &saved);
  if (opt.print_last_screen && have_frame) {
    WriteAll(opt.out_fd, text, RenderText(frame.data(), text));
  }
}

void TerminalBackend::Rep::DrawCells(const Cell* cells) {
  for (int i = 0; i < kCells; ++i) {
    const Cell& cell = cells[i];
    const bool wide = cell.ch != ScreenBuffer::kWideTail && i + 1 < kCells &&
                      cells[i + 1].ch == ScreenBuffer::kWideTail;
    const bool same = cell == frame[i] && (!wide || cells[i + 1] == frame[i + 1]);
    if (screen_valid && same) continue;
    const CellLook& look = looks[cell.attr];
    // A wide character covers the cell after it; hidden, each half is a blank.
    if (cell.ch == ScreenBuffer::kWideTail && !(i > 0 && looks[cells[i - 1].attr].hidden)) {
      continue;
    }
    wchar_t wc[Cell::kMarks + 2] = {};
    wc[0] = static_cast<wchar_t>(
        look.hidden || cell.ch == ScreenBuffer::kWideTail ? U' ' : Glyph(cell.ch));
    for (size_t m = 0; m < Cell::kMarks && !look.hidden; ++m) {
      wc[m + 1] = static_cast<wchar_t>(cell.marks[m]);
    }
    cchar_t cc;
    setcchar(&cc, wc, look.attrs, look.pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move past it) but is set.
    mvwadd_wch(stdscr, i / kCols, i % kCols, &cc);
  }
}

void TerminalBackend::Rep::DrawNotice() {
  werase(stdscr);
  char msg[160];
  std::snprintf(msg, sizeof msg, "Please enlarge the terminal to at least %d x %d (it is %d x %d).",
                kCols, kRows, COLS, LINES);
  mvwaddnstr(stdscr, 0, 0, msg, std::max(COLS - 1, 0));
}

void TerminalBackend::Rep::PlaceCursor() {
  bool show = cursor_visible && screen_valid && ScreenBuffer::InRange(cursor_row, cursor_col);
  if (show != (shown_cursor == 1)) {
    curs_set(show ? 1 : 0);
    shown_cursor = show ? 1 : 0;
  }
  if (show) wmove(stdscr, cursor_row, cursor_col);
}

void TerminalBackend::Rep::Draw(const ScreenBuffer& s) {
  held = nullptr;
  if (g_resized) Resize();
  if (TooSmall()) {
    if (screen_valid || !have_frame) DrawNotice();
    screen_valid = false;
  } else {
    DrawCells(s.cells().data());
    screen_valid = true;
  }
  frame = s.cells();
  cursor_row = s.cursor_row;
  cursor_col = s.cursor_col;
  cursor_visible = s.cursor_visible;
  frame_source = &s;
  frame_version = s.version();
  have_frame = true;
  PlaceCursor();
  wrefresh(stdscr);
  last_draw = Clock::now();
  ++frames;
}

void TerminalBackend::Rep::Resize() {
  g_resized = 0;
  winsize ws{};
  if (ioctl(opt.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  screen_valid = false;
  if (TooSmall()) {
    DrawNotice();
  } else if (have_frame) {
    DrawCells(frame.data());
    screen_valid = true;
  }
  PlaceCursor();
  wrefresh(stdscr);
}

void TerminalBackend::Rep::ReadInput() {
  char buf[512];
  ssize_t n = read(opt.in_fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw TerminalClosed();
  std::vector<int> decoded;
  decoder.Feed(std::string_view(buf, static_cast<size_t>(n)), decoded);
  keys.insert(keys.end(), decoded.begin(), decoded.end());
  pending_since = Clock::now();
}

void TerminalBackend::Rep::FlushDueSequence(Clock::time_point now) {
  KeyDecoder::Pending p = decoder.pending();
  if (p == KeyDecoder::Pending::kNone) return;
  if (now < pending_since + (p == KeyDecoder::Pending::kEscape ? kEscDelay : kSequenceDelay)) {
    return;
  }
  std::vector<int> decoded;
  decoder.Flush(decoded);
  keys.insert(keys.end(), decoded.begin(), decoded.end());
}

Result<std::unique_ptr<TerminalBackend>> TerminalBackend::Open(const Options& options) {
  if (!isatty(options.in_fd) || !isatty(options.out_fd)) {
    return Status::Error("standard input and output must be a terminal");
  }
  if (g_session != nullptr) return Status::Error("a terminal session is already open");
  auto rep = std::make_unique<Rep>();
  rep->opt = options;
  g_session = rep.get();
  auto backend = std::make_unique<TerminalBackend>(std::move(rep));
  if (Status s = backend->rep_->Start(); !s.ok()) return s;  // the destructor undoes it
  return backend;
}

TerminalBackend::TerminalBackend(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}

TerminalBackend::~TerminalBackend() {
  // The handled signals wait until the terminal is restored, then act as they would have.
  sigset_t set = HandledSet(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  if (!rep_->restored) {
    rep_->restored = 1;
    rep_->End();
  }
  rep_->RemoveHandlers();
  g_session = nullptr;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalBackend::Present(const ScreenBuffer& screen, bool force) {
  Rep& r = *rep_;
  if (g_resized) r.Resize();
  if (r.Unchanged(screen)) {
    r.held = nullptr;
    return;
  }
  if (!force && Clock::now() - r.last_draw < kFrameInterval) {
    r.held = &screen;
    return;
  }
  r.Draw(screen);
}

std::optional<int> TerminalBackend::ReadKey(int timeout_ms) {
  Rep& r = *rep_;
  if (r.held != nullptr && timeout_ms != 0) r.Draw(*r.held);
  const bool forever = timeout_ms < 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  bool polled = false;
  for (;;) {
    if (g_resized) r.Resize();
    Clock::time_point now = Clock::now();
    r.FlushDueSequence(now);
    if (!r.keys.empty()) {
      int k = r.keys.front();
      r.keys.pop_front();
      return k;
    }
    if (polled && !forever && now >= deadline) return std::nullopt;
    Clock::time_point until = forever ? Clock::time_point::max() : deadline;
    KeyDecoder::Pending p = r.decoder.pending();
    if (p != KeyDecoder::Pending::kNone) {
      until = std::min(until, r.pending_since +
                                  (p == KeyDecoder::Pending::kEscape ? kEscDelay : kSequenceDelay));
    }
    int wait_ms = -1;
    if (until != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    pollfd fds[2] = {{r.opt.in_fd, POLLIN, 0}, {r.wake[0], POLLIN, 0}};
    int n = poll(fds, r.wake[0] >= 0 ? 2 : 1, wait_ms);
    polled = true;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw TerminalClosed();
    }
    if (r.wake[0] >= 0 && fds[1].revents != 0) {
      char drain[64];
      while (read(r.wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents != 0) r.ReadInput();
  }
}

void TerminalBackend::DiscardKeys() {
  Rep& r = *rep_;
  tcflush(r.opt.in_fd, TCIFLUSH);
  r.keys.clear();
  std::vector<int> dropped;
  r.decoder.Flush(dropped);
}

bool TerminalBackend::IsColor() const { return rep_->palette != Palette::kMono; }

void TerminalBackend::Pause(int microseconds) {
  if (rep_->held != nullptr) rep_->Draw(*rep_->held);
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

long TerminalBackend::frames() const { return rep_->frames; }

}  // namespace varno
