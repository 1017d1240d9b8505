/*
 * Prints a message to stderr and, when a display is there, shows it in a plain X window drawn with
 * the server's "fixed" font. message_box prints first, then hands the split text to run_box, which
 * measures the text, sizes the window around it and runs its own event loop until a key, click or
 * close command sets an answer. The loop takes events by window, so the thread's other windows
 * wait while the box is open. Window, graphics context and font live just as long as that one
 * call.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui.hpp"
#include "platform/x11.hpp"

namespace plat {
namespace {

const char* icon_word(Icon icon) {
  switch (icon) {
    case Icon::Exclamation: return "warning";
    case Icon::Error: return "error";
    case Icon::Information: return "info";
    case Icon::Plain: break;
  }
  return nullptr;
}

// Cuts at '\n' and drops every '\r', so "a\r\nb" gives "a" and "b". The last piece is added even
// when empty: "" gives one empty line, and the result is never an empty vector.
std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines;
  std::string cur;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  lines.push_back(cur);
  return lines;
}

struct Button {
  int id, x, y, w, h;
  const char* label;
};

// The predicate XIfEvent runs on queued events; it runs inside Xlib, so it must just compare and
// make no Xlib calls.
Bool is_event_of(::Display*, XEvent* ev, XPointer window) {
  return ev->xany.window == *reinterpret_cast<::Window*>(window) ? True : False;
}

// Falls back when the colour cannot be allocated, so a box is still drawn on a display with few
// colours.
unsigned long named_pixel(::Display* dpy, int screen, const char* name, unsigned long fallback) {
  XColor c, exact;
  if (XAllocNamedColor(dpy, DefaultColormap(dpy, screen), name, &c, &exact)) return c.pixel;
  return fallback;
}

int run_box(XConn& xc, const std::vector<std::string>& lines, const char* caption, Icon icon,
            Buttons buttons) {
  ::Display* dpy = xc.dpy();
  int scr = xc.screen();
  XFontStruct* font = XLoadQueryFont(dpy, "fixed");
  // Without the font nothing can be measured or drawn, so the box answers as if confirmed; the
  // text is on stderr by then.
  if (!font) return ID_OK;
  const int line_h = font->ascent + font->descent + 2;
  // The icon is a disc 32 pixels wide; 40 leaves 8 pixels between it and the text.
  const int pad = 16, icon_w = icon == Icon::Plain ? 0 : 40;
  int text_w = 0;
  for (const std::string& l : lines)
    text_w = std::max(text_w, XTextWidth(font, l.data(), static_cast<int>(l.size())));
  const int btn_w = 80, btn_h = line_h + 10, gap = 10;
  const int nbtn = buttons == Buttons::OkCancel ? 2 : 1;
  // Wide enough for the text or the button row, whichever needs more: two buttons need 32 + 160 +
  // 10 = 202 pixels. The next line raises the result to at least 200 and then caps it at the
  // screen width.
  int width = std::max(pad * 2 + icon_w + text_w, pad * 2 + nbtn * btn_w + (nbtn - 1) * gap);
  width = std::min(std::max(width, 200), DisplayWidth(dpy, scr));
  const int text_h = static_cast<int>(lines.size()) * line_h;
  const int height = pad + std::max(text_h, icon_w) + pad + btn_h + pad;

  unsigned long white = WhitePixel(dpy, scr), black = BlackPixel(dpy, scr);
  unsigned long face = named_pixel(dpy, scr, "gray85", white);
  unsigned long mark = named_pixel(dpy, scr, icon == Icon::Error ? "red3" : icon == Icon::Information ? "blue3" : "gold3", black);
  ::Window win = XCreateSimpleWindow(dpy, xc.root(), (DisplayWidth(dpy, scr) - width) / 2,
                                     (DisplayHeight(dpy, scr) - height) / 2, width, height, 1,
                                     black, face);
  XStoreName(dpy, win, caption);
  XSizeHints hints{};
  // Equal minimum and maximum sizes ask the window manager not to let the user resize the box, as
  // the layout is computed once.
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(dpy, win, &hints);
  Atom wm_delete = xc.atom("WM_DELETE_WINDOW");
  XSetWMProtocols(dpy, win, &wm_delete, 1);
  XSelectInput(dpy, win, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  GC gc = XCreateGC(dpy, win, 0, nullptr);
  XSetFont(dpy, gc, font->fid);

  std::vector<Button> btns;
  // Centres the button row: at width 202 with two buttons it starts at (202 - 170) / 2 = 16, and
  // Cancel follows at 106.
  int bx = (width - (nbtn * btn_w + (nbtn - 1) * gap)) / 2, by = height - pad - btn_h;
  btns.push_back({ID_OK, bx, by, btn_w, btn_h, "OK"});
  if (nbtn == 2) btns.push_back({ID_CANCEL, bx + btn_w + gap, by, btn_w, btn_h, "Cancel"});

  XMapRaised(dpy, win);
  // With a lone OK button there is no cancel to report, so Escape and the close command answer
  // ID_OK.
  const int escape_answer = nbtn == 2 ? ID_CANCEL : ID_OK;
  // 0 means undecided; both button ids are non-zero, so setting either one ends the loop.
  int answer = 0;
  while (answer == 0) {
    // Only this box's events are taken; those of the thread's other windows stay queued.
    XEvent ev;
    XIfEvent(dpy, &ev, is_event_of, reinterpret_cast<XPointer>(&win));
    switch (ev.type) {
      case Expose: {
        // Exposed areas come as a run counting down to 0; the last one repaints the whole window.
        if (ev.xexpose.count) break;
        XClearWindow(dpy, win);
        if (icon != Icon::Plain) {
          XSetForeground(dpy, gc, mark);
          XFillArc(dpy, win, gc, pad, pad, 32, 32, 0, 360 * 64);
          XSetForeground(dpy, gc, white);
          const char* g = icon == Icon::Information ? "i" : "!";
          XDrawString(dpy, win, gc, pad + 16 - XTextWidth(font, g, 1) / 2, pad + 16 + font->ascent / 2, g, 1);
        }
        XSetForeground(dpy, gc, black);
        int y = pad + font->ascent;
        for (const std::string& l : lines) {
          XDrawString(dpy, win, gc, pad + icon_w, y, l.data(), static_cast<int>(l.size()));
          y += line_h;
        }
        for (const Button& b : btns) {
          XDrawRectangle(dpy, win, gc, b.x, b.y, b.w, b.h);
          int lw = XTextWidth(font, b.label, static_cast<int>(std::strlen(b.label)));
          // Centres the glyphs, not the baseline: with ascent 11 and descent 2 the button is 25
          // high and the baseline falls at (25 + 9) / 2 = 17.
          XDrawString(dpy, win, gc, b.x + (b.w - lw) / 2, b.y + (b.h + font->ascent - font->descent) / 2,
                      b.label, static_cast<int>(std::strlen(b.label)));
        }
        break;
      }
      case KeyPress: {
        KeySym ks = XLookupKeysym(&ev.xkey, 0);
        if (ks == XK_Return || ks == XK_KP_Enter || ks == XK_space) answer = ID_OK;
        else if (ks == XK_Escape) answer = escape_answer;
        break;
      }
      case ButtonPress:
        // Left and top edges belong to a button, right and bottom edges do not; a click outside
        // leaves the answer at 0.
        for (const Button& b : btns)
          if (ev.xbutton.x >= b.x && ev.xbutton.x < b.x + b.w && ev.xbutton.y >= b.y &&
              ev.xbutton.y < b.y + b.h)
            answer = b.id;
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete) answer = escape_answer;
        break;
      default:
        break;
    }
  }
  XFreeGC(dpy, gc);
  XDestroyWindow(dpy, win);
  XFreeFont(dpy, font);
  // Sends the destroy request now, as the caller may not touch the connection again for a while.
  XFlush(dpy);
  return answer;
}

}  // namespace

int message_box(const char* text, const char* caption, Icon icon, Buttons buttons) {
  if (!text) text = "";
  if (!caption) caption = "";
  const char* word = icon_word(icon);
  // Printed before the early returns below, so the text reaches stderr whether or not a window
  // opens.
  std::fprintf(stderr, "[%s%s%s] %s\n", caption, word ? ": " : "", word ? word : "", text);
  std::fflush(stderr);
  const char* seam = std::getenv("DEMO_MSGBOX");
  if (seam && std::strcmp(seam, "stderr") == 0) return ID_OK;
  XConn* xc = XConn::this_thread();
  if (!xc) return ID_OK;
  return run_box(*xc, split_lines(text), caption, icon, buttons);
}

}  // namespace plat
