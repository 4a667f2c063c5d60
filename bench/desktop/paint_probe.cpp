// What the user sees, read from the X server's pixels: the whole-program
// benchmarks' eye and hand. It stays connected to $DISPLAY and answers one
// line per command read from standard input (times are CLOCK_MONOTONIC
// nanoseconds, the clock a measuring parent and the load observer read):
//
//   backdrop RRGGBB
//       paints the root window one flat colour, so that nothing on the empty
//       screen (the server's default weave holds pure white) looks like a view
//       -> "ok"
//   count RRGGBB TOL X Y W H
//       pixels of the rectangle within TOL of the colour in every channel
//       -> "count N"
//   until RRGGBB TOL MIN MAX X Y W H TIMEOUT_MS
//       grabs the rectangle again and again until at least MIN and at most
//       MAX pixels match (a view's detail, not a blank view of that colour)
//       -> "at NS" (the start of the grab that saw them), or "timeout"
//   type KEYSYM TIMES X Y W H TIMEOUT_MS
//       TIMES times: grabs the rectangle, presses and releases the key
//       (XTest) and grabs until a glyph has appeared in it, then lets the
//       frame settle. A glyph is a change from dark to bright in at least
//       three columns: a blinking caret lights one or two.
//       -> "typed MS MS ..." (key press to the grab that saw the glyph)
//   locate KEYSYM X Y W H TIMEOUT_MS
//       presses the key once and reports where a glyph appeared
//       -> "glyph X Y W H", or "timeout"
//   frames X Y W H DURATION_MS
//       grabs the rectangle again and again for the duration and counts the
//       grabs that differ from the one before: the frames the user saw there
//       -> "frames N"
//   key KEYSYM [MODIFIER_KEYSYM]
//       presses and releases the key (with the modifier held) -> "ok"
//   pointer X Y
//       moves the pointer there (without a window manager the keyboard
//       follows the pointer) -> "ok"
//   click X Y
//       moves the pointer there and clicks the first button -> "at NS" (the click)
//   click-until X Y RRGGBB TOL MIN MAX X Y W H TIMEOUT_MS
//       clicks, then waits as `until` does -> "at NS NS" (the click, the
//       grab that saw the pixels), or "timeout NS"
//   wheel BUTTON TIMES X Y W H TIMEOUT_MS
//       TIMES times, at the pointer: grabs the rectangle, turns the wheel one
//       click (button 4 up, 5 down) and grabs until the rectangle's pixels
//       change, then waits until they have been still for 150 ms (a smooth
//       scroll has ended) -> "wheeled MS MS ..." (click to the first change;
//       -1: none in time)
//   scroll BUTTON PER_SECOND DURATION_MS X Y W H
//       turns the wheel PER_SECOND clicks a second for the duration while
//       counting the grabs that differ from the one before
//       -> "scrolled FRAMES CLICKS"
//
// Grabs go through shared memory (MIT-SHM), a copy of the rectangle and no
// more; between grabs it sleeps half a millisecond.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void nap() {
  timespec t{0, 500000};
  nanosleep(&t, nullptr);
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb parse_rgb(const std::string& hex) {
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

// One shared-memory image as large as the screen, reused for every grab.
class Screen {
 public:
  explicit Screen(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    const int screen = DefaultScreen(display);
    width_ = DisplayWidth(display, screen);
    height_ = DisplayHeight(display, screen);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                             nullptr, &shm_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(display, &shm_);
    XSync(display, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  }
  ~Screen() {
    XShmDetach(display_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Rect clip(Rect r) const {
    if (r.w <= 0 || r.h <= 0) return {0, 0, width_, height_};
    r.x = std::clamp(r.x, 0, width_ - 1);
    r.y = std::clamp(r.y, 0, height_ - 1);
    r.w = std::min(r.w, width_ - r.x);
    r.h = std::min(r.h, height_ - r.y);
    return r;
  }

  // Copies the rectangle into `pixels` (0xRRGGBB, row by row).
  void grab(const Rect& r, std::vector<std::uint32_t>& pixels) {
    XImage* part = image_;
    const int saved_w = part->width, saved_h = part->height;
    part->width = r.w;
    part->height = r.h;
    XShmGetImage(display_, root_, part, r.x, r.y, AllPlanes);
    pixels.resize(static_cast<size_t>(r.w) * r.h);
    // The server writes the rows of the rectangle packed, at its own width.
    const size_t stride = static_cast<size_t>(r.w) * static_cast<size_t>(part->bits_per_pixel / 8);
    for (int y = 0; y < r.h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(part->data + static_cast<size_t>(y) * stride);
      std::copy(row, row + r.w, pixels.begin() + static_cast<std::ptrdiff_t>(y) * r.w);
    }
    part->width = saved_w;
    part->height = saved_h;
  }

 private:
  Display* display_;
  Window root_;
  int width_ = 0, height_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

long matching(const std::vector<std::uint32_t>& pixels, Rgb c, int tol) {
  long n = 0;
  for (const std::uint32_t p : pixels) {
    if (std::abs(channel(p, 16) - c.r) <= tol && std::abs(channel(p, 8) - c.g) <= tol &&
        std::abs(channel(p, 0) - c.b) <= tol) {
      ++n;
    }
  }
  return n;
}

bool dark(std::uint32_t p) { return std::max({channel(p, 16), channel(p, 8), channel(p, 0)}) < 110; }
bool bright(std::uint32_t p) { return std::min({channel(p, 16), channel(p, 8), channel(p, 0)}) >= 170; }

// The bounding box of the pixels gone from dark to bright, if they span at least three columns.
bool glyph_between(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, const Rect& r,
                   Rect& box) {
  int x0 = r.w, x1 = -1, y0 = r.h, y1 = -1, columns = 0;
  for (int x = 0; x < r.w; ++x) {
    bool lit = false;
    for (int y = 0; y < r.h; ++y) {
      const size_t i = static_cast<size_t>(y) * r.w + x;
      if (dark(before[i]) && bright(after[i])) {
        lit = true;
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    if (lit) {
      ++columns;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  }
  if (columns < 3) return false;
  box = {r.x + x0, r.y + y0, x1 - x0 + 1, y1 - y0 + 1};
  return true;
}

class Probe {
 public:
  explicit Probe(Display* display) : display_(display), screen_(display) {}

  void backdrop(Rgb c) {
    const Window root = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root, static_cast<unsigned long>((c.r << 16) | (c.g << 8) | c.b));
    XClearWindow(display_, root);
    XSync(display_, False);
  }

  long count(Rgb c, int tol, Rect r) {
    r = screen_.clip(r);
    screen_.grab(r, now_);
    return matching(now_, c, tol);
  }

  // The start of the first grab with `min` to `max` matching pixels, or -1.
  std::int64_t until(Rgb c, int tol, long min, long max, Rect r, int timeout_ms) {
    r = screen_.clip(r);
    const std::int64_t deadline = now_ns() + timeout_ms * 1000000LL;
    for (;;) {
      const std::int64_t at = now_ns();
      screen_.grab(r, now_);
      const long n = matching(now_, c, tol);
      if (n >= min && n <= max) return at;
      if (at > deadline) return -1;
      nap();
    }
  }

  long frames(Rect r, int duration_ms) {
    r = screen_.clip(r);
    const std::int64_t end = now_ns() + duration_ms * 1000000LL;
    screen_.grab(r, before_);
    long changes = 0;
    while (now_ns() < end) {
      nap();
      screen_.grab(r, now_);
      if (now_ != before_) {
        ++changes;
        std::swap(now_, before_);
      }
    }
    return changes;
  }

  void key(KeySym sym, KeySym modifier = NoSymbol) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
    if (mod) XTestFakeKeyEvent(display_, mod, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(display_, mod, False, CurrentTime);
    XSync(display_, False);
  }

  void pointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }

  std::int64_t click(int x, int y) {
    pointer(x, y);
    const std::int64_t at = now_ns();
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return at;
  }
  void wheel_click(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XFlush(display_);
  }
  // Milliseconds from one wheel click to the first grab that differs (-1: none in time).
  double wheel_until_moved(unsigned button, Rect r, int timeout_ms) {
    r = screen_.clip(r);
    screen_.grab(r, before_);
    const std::int64_t clicked = now_ns();
    wheel_click(button);
    const std::int64_t deadline = clicked + timeout_ms * 1000000LL;
    double moved = -1;
    for (;;) {
      const std::int64_t at = now_ns();
      screen_.grab(r, now_);
      if (now_ != before_) {
        moved = static_cast<double>(at - clicked) / 1e6;
        break;
      }
      if (at > deadline) return -1;
      nap();
    }
    // The scroll may go on for a while (smoothly); wait until it rests.
    std::int64_t still_since = now_ns();
    while (now_ns() - still_since < 150000000LL && now_ns() < deadline + 2000000000LL) {
      nap();
      screen_.grab(r, before_);
      if (before_ != now_) {
        std::swap(before_, now_);
        still_since = now_ns();
      }
    }
    return moved;
  }
  // Wheel clicks at a steady rate; the frames seen meanwhile.
  std::pair<long, long> steady_scroll(unsigned button, int per_second, int duration_ms, Rect r) {
    r = screen_.clip(r);
    const std::int64_t start = now_ns();
    const std::int64_t end = start + duration_ms * 1000000LL;
    const std::int64_t step = 1000000000LL / std::max(1, per_second);
    std::int64_t next_click = start;
    long clicks = 0, changes = 0;
    screen_.grab(r, before_);
    while (now_ns() < end) {
      if (now_ns() >= next_click) {
        wheel_click(button);
        ++clicks;
        next_click += step;
      }
      nap();
      screen_.grab(r, now_);
      if (now_ != before_) {
        ++changes;
        std::swap(now_, before_);
      }
    }
    return {changes, clicks};
  }

  // Milliseconds from the key press to the grab that saw its glyph (-1: none
  // in time), and where it appeared.
  double press_until_glyph(KeySym sym, Rect r, int timeout_ms, Rect& box) {
    r = screen_.clip(r);
    screen_.grab(r, before_);
    const KeyCode code = XKeysymToKeycode(display_, sym);
    const std::int64_t pressed = now_ns();
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XFlush(display_);
    bool released = false;
    const std::int64_t deadline = pressed + timeout_ms * 1000000LL;
    for (;;) {
      const std::int64_t at = now_ns();
      screen_.grab(r, now_);
      if (!released) {  // a key held down 20 ms or more would repeat; a typist's is shorter
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
        released = true;
      }
      if (glyph_between(before_, now_, r, box)) return static_cast<double>(at - pressed) / 1e6;
      if (at > deadline) return -1;
      nap();
    }
  }

 private:
  Display* display_;
  Screen screen_;
  std::vector<std::uint32_t> before_, now_;
};

KeySym keysym(const std::string& name) { return XStringToKeysym(name.c_str()); }

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "paint-probe: no display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XShmQueryExtension(display) || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "paint-probe: the display lacks MIT-SHM or XTEST\n");
    return 1;
  }
  {
    Probe probe(display);
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      std::string command, colour;
      in >> command;
      Rect r;
      int tol = 0, timeout = 0, times = 0;
      long min = 0, max = 0;
      std::ostringstream out;
      if (command == "backdrop" && in >> colour) {
        probe.backdrop(parse_rgb(colour));
        out << "ok";
      } else if (command == "count" && in >> colour >> tol >> r.x >> r.y >> r.w >> r.h) {
        out << "count " << probe.count(parse_rgb(colour), tol, r);
      } else if (command == "until" && in >> colour >> tol >> min >> max >> r.x >> r.y >> r.w >> r.h >> timeout) {
        const std::int64_t at = probe.until(parse_rgb(colour), tol, min, max, r, timeout);
        if (at < 0) out << "timeout";
        else out << "at " << at;
      } else if (command == "type" && in >> colour >> times >> r.x >> r.y >> r.w >> r.h >> timeout) {
        out << "typed";
        for (int i = 0; i < times; ++i) {
          Rect box;
          out << ' ' << probe.press_until_glyph(keysym(colour), r, timeout, box);
          // Let the frame and the caret settle; an odd pause, so presses fall anywhere in a frame.
          timespec t{0, (90 + (i * 37) % 60) * 1000000L};
          nanosleep(&t, nullptr);
        }
      } else if (command == "locate" && in >> colour >> r.x >> r.y >> r.w >> r.h >> timeout) {
        Rect box;
        if (probe.press_until_glyph(keysym(colour), r, timeout, box) < 0) out << "timeout";
        else out << "glyph " << box.x << ' ' << box.y << ' ' << box.w << ' ' << box.h;
      } else if (command == "frames" && in >> r.x >> r.y >> r.w >> r.h >> timeout) {
        out << "frames " << probe.frames(r, timeout);
      } else if (command == "key" && in >> colour) {
        std::string modifier;
        in >> modifier;
        probe.key(keysym(colour), modifier.empty() ? NoSymbol : keysym(modifier));
        out << "ok";
      } else if (command == "click" && in >> r.x >> r.y) {
        out << "at " << probe.click(r.x, r.y);
      } else if (command == "click-until" && in >> r.x >> r.y) {
        const std::int64_t clicked = probe.click(r.x, r.y);
        if (in >> colour >> tol >> min >> max >> r.x >> r.y >> r.w >> r.h >> timeout) {
          const std::int64_t at = probe.until(parse_rgb(colour), tol, min, max, r, timeout);
          if (at < 0) out << "timeout " << clicked;
          else out << "at " << clicked << ' ' << at;
        } else {
          out << "error " << line;
        }
      } else if (command == "wheel" && in >> min >> times >> r.x >> r.y >> r.w >> r.h >> timeout) {
        out << "wheeled";
        for (int i = 0; i < times; ++i) {
          out << ' ' << probe.wheel_until_moved(static_cast<unsigned>(min), r, timeout);
          // An odd pause, so clicks fall anywhere in a frame.
          timespec t{0, (60 + (i * 37) % 60) * 1000000L};
          nanosleep(&t, nullptr);
        }
      } else if (command == "scroll" && in >> min >> times >> timeout >> r.x >> r.y >> r.w >> r.h) {
        const auto [frames, clicks] = probe.steady_scroll(static_cast<unsigned>(min), times, timeout, r);
        out << "scrolled " << frames << ' ' << clicks;
      } else if (command == "pointer" && in >> r.x >> r.y) {
        probe.pointer(r.x, r.y);
        out << "ok";
      } else {
        out << "error " << line;
      }
      std::cout << out.str() << std::endl;
    }
  }
  XCloseDisplay(display);
  return 0;
}
