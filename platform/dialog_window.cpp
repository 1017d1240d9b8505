// The dialog's X window: drawing with core X requests and the core font, mouse and
// keyboard input, the drop-down list's popup, the modal loop.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dialog.hpp"
#include "platform/stop_signal.hpp"
#include "platform/x11.hpp"

namespace plat {
namespace {

// Colours of the controls, 0xRRGGBB.
constexpr uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040,
                   kText = 0x000000, kGrayText = 0x808080, kField = 0xFFFFFF, kHot = 0x000080;
// Side of the square check box in pixels. It is centred in the control's height, and the label
// starts 5 pixels to its right.
constexpr int kCheckSize = 13;

// Fonts tried in order; "fixed" is built into every X server.
const char* const kFonts[] = {
    "-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
    "-*-*-medium-r-normal--12-*-*-*-p-*-iso8859-1",
    "fixed",
};

}  // namespace

struct Dialog::Window {
  // xc, dpy and visual must be set before pixel() is used, since it reads all three. make_window
  // fills them in first.
  XConn* xc = nullptr;
  ::Display* dpy = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  ::Window win = 0;
  // Everything is drawn into this pixmap and then copied to the window in one request, so
  // half-drawn controls do not show. back_w and back_h record its size, so paint() can tell when
  // the dialog's size has moved on.
  Pixmap back = 0;
  int back_w = 0, back_h = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  Atom wm_delete = 0;
  // Follows MapNotify and UnmapNotify. While it is false, changed() and Expose draw nothing;
  // MapNotify then paints the current state in full.
  bool viewable = false;
  // A button or check box held down with the mouse.
  int pressed_id = -1;
  // Whether the pointer is still over the held control. It decides both the sunken look of a
  // button and whether the release counts as a click.
  bool press_inside = false;
  // The open drop-down list.
  ::Window popup = 0;
  // The id of the list that owns the popup, looked up again at each use. close_popup sets it to
  // -1, so a caller that needs it afterwards must copy it first.
  int popup_id = -1;
  int popup_w = 0, popup_h = 0;
  // The highlighted row, -1 for none. It starts at the list's selection and follows the mouse and
  // the arrow keys; nothing is picked until a release or Enter.
  int hot_row = -1;
  // Bitmaps converted to the screen's pixel format, by control index.
  struct Converted {
    // The control's image_generation at the time of conversion. A difference means that the
    // picture was replaced. Both counters start at 0, so a control that never got a picture
    // converts nothing.
    unsigned generation = 0;
    XImage* image = nullptr;
    std::vector<XImage*> icons;  // a tree's icon list
    // Freeing is explicit because the struct has no destructor: when `converted` grows, the raw
    // pointers are simply carried over. XDestroyImage frees the pixel data along with the image.
    void drop() {
      if (image) XDestroyImage(image);
      image = nullptr;
      for (XImage* icon : icons)
        if (icon) XDestroyImage(icon);
      icons.clear();
    }
  };
  std::vector<Converted> converted;
  // The last press in a tree, for double clicks.
  Time last_press_time = 0;
  int last_press_id = -1, last_press_x = 0, last_press_y = 0;

  static void window_event(Dialog& d, const XEvent& ev);
  // After a window of ours is destroyed: drops what the server still sends for it.
  void drop_events(::Window id) {
    // Waits until the server has handled the destroy request, so every event it sent for the
    // window is in the queue before the loop below removes them. Left there, they would match no
    // dialog's filter and stay queued.
    XSync(dpy, False);
    auto of = [](::Display*, XEvent* ev, XPointer id) -> Bool {
      return ev->xany.window == reinterpret_cast<::Window>(id);
    };
    XEvent ev;
    while (XCheckIfEvent(dpy, &ev, of, reinterpret_cast<XPointer>(id))) {
    }
  }
  static void popup_event(Dialog& d, const XEvent& ev);

  // Frees only the client-side images. The window, pixmap, GC and font are released by
  // Dialog::destroy, which must run while this object still exists.
  ~Window() {
    for (Converted& c : converted) c.drop();
  }

  // The popup's row height: the font's height and 4 pixels. Painting, hit testing and the popup's
  // size all use it, so they agree on where a row lies.
  int row_height() const { return font->ascent + font->descent + 4; }

  // Turns 0xRRGGBB into the pixel value of the screen's visual: computed from the channel masks on
  // true-colour visuals, otherwise asked of the colormap.
  unsigned long pixel(uint32_t rgb) {
    uint8_t r = rgb >> 16, g = rgb >> 8, b = rgb;
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
      auto place = [](uint8_t v, unsigned long mask) -> unsigned long {
        if (!mask) return 0;
        int shift = std::countr_zero(mask), bits = std::popcount(mask);
        unsigned long max = (1ul << bits) - 1;
        // Scales 0..255 to the channel's width, rounding to nearest. With the mask 0xF800 (5 bits,
        // shift 11), v = 128 gives (128 * 31 + 127) / 255 = 16, placed as 0x8000; 255 gives 31,
        // the full mask.
        return ((v * max + 127) / 255) << shift;
      };
      return place(r, visual->red_mask) | place(g, visual->green_mask) | place(b, visual->blue_mask);
    }
    XColor c{};
    // X colours have 16 bits a channel; 257 maps 255 to exactly 65535.
    c.red = r * 257, c.green = g * 257, c.blue = b * 257;
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(dpy, DefaultColormap(dpy, xc->screen()), &c)) return c.pixel;
    // The colormap is full: takes white or black, whichever is nearer to the average brightness.
    return (r + g + b) / 3 >= 128 ? WhitePixel(dpy, xc->screen()) : BlackPixel(dpy, xc->screen());
  }

  // Leaves the colour set in the shared GC, so each drawing step has to set its own colour first;
  // fill, bevel and text all change it.
  void color(uint32_t rgb) { XSetForeground(dpy, gc, pixel(rgb)); }

  void fill(Drawable d, int x, int y, int w, int h, uint32_t rgb) {
    // Also guards against negative sizes, which would turn into huge unsigned ones in the X
    // request. Callers rely on it, for example for a progress bar at 0.
    if (w <= 0 || h <= 0) return;
    color(rgb);
    XFillRectangle(dpy, d, gc, x, y, w, h);
  }

  // A one-pixel edge inside the rectangle. The bottom and right lines are drawn last and so own
  // the corners they share with the top and left ones.
  void bevel(Drawable d, int x, int y, int w, int h, bool raised) {
    if (w < 2 || h < 2) return;
    color(raised ? kLight : kShadow);
    XDrawLine(dpy, d, gc, x, y, x + w - 1, y);
    XDrawLine(dpy, d, gc, x, y, x, y + h - 1);
    color(raised ? kDark : kLight);
    XDrawLine(dpy, d, gc, x, y + h - 1, x + w - 1, y + h - 1);
    XDrawLine(dpy, d, gc, x + w - 1, y, x + w - 1, y + h - 1);
  }

  int text_width(const std::string& s) { return XTextWidth(font, s.data(), static_cast<int>(s.size())); }

  // Text with its left edge at x, centred vertically in the band y..y+h.
  void text(Drawable d, int x, int y, int h, const std::string& s, uint32_t rgb) {
    color(rgb);
    // XDrawString takes the baseline, not the top. With h = 18, ascent 11 and descent 3 the
    // baseline is y + 13, so the text covers y + 2 to y + 16 with 2 pixels free on either side.
    XDrawString(dpy, d, gc, x, y + (h + font->ascent - font->descent) / 2, s.data(),
                static_cast<int>(s.size()));
  }

  // Transparent pixels are blended over `under`.
  XImage* convert(const Image& img, uint32_t under) {
    int bpp_pad = BitmapPad(dpy);
    XImage* xi = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, img.w, img.h, bpp_pad, 0);
    if (!xi) return nullptr;
    // Must come from the C allocator, because XDestroyImage releases the data with free. The row
    // size is taken from Xlib, which pads each line to the server's rule.
    xi->data = static_cast<char*>(std::calloc(static_cast<size_t>(xi->bytes_per_line), img.h));
    if (!xi->data) {
      XDestroyImage(xi);
      return nullptr;
    }
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        uint32_t p = img.argb[static_cast<size_t>(y) * img.w + x];
        uint32_t a = p >> 24, out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t c = (p >> shift) & 0xFF, f = (under >> shift) & 0xFF;
          // Blends each channel with rounding: alpha 0 gives exactly the colour under it and 255
          // exactly the picture's. A white channel at alpha 128 over 0 becomes (255 * 128 + 127) /
          // 255 = 128.
          out |= ((c * a + f * (255 - a) + 127) / 255) << shift;
        }
        XPutPixel(xi, x, y, pixel(out));
      }
    return xi;
  }
};

// Sizes are raised to at least 1, since X refuses to create a window or pixmap with a zero side.
Dialog::Dialog(int width, int height, std::string title)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), title_(std::move(title)) {}

Dialog::~Dialog() { destroy(); }

void Dialog::set_title(std::string title) {
  title_ = std::move(title);
  if (win_) {
    // Without a flush the request could sit in the output buffer until the next event round.
    XStoreName(win_->dpy, win_->win, title_.c_str());
    XFlush(win_->dpy);
  }
}

// Builds the window and its drawing resources without mapping it. win_ is set only at the very
// end, so a failure leaves the dialog as it was; calling it again with a window present does
// nothing.
bool Dialog::make_window() {
  if (win_) return true;
  XConn* xc = XConn::this_thread();
  if (!xc) return false;
  auto w = std::make_unique<Window>();
  w->xc = xc;
  w->dpy = xc->dpy();
  ::Display* dpy = w->dpy;
  int scr = xc->screen();
  w->visual = DefaultVisual(dpy, scr);
  w->depth = DefaultDepth(dpy, scr);
  for (const char* name : kFonts)
    if ((w->font = XLoadQueryFont(dpy, name))) break;
  // The font is loaded before any window or pixmap is made, so at this point there is nothing on
  // the server to undo.
  if (!w->font) return false;

  int x = (DisplayWidth(dpy, scr) - width_) / 2, y = (DisplayHeight(dpy, scr) - height_) / 2;
  XSetWindowAttributes attrs{};
  attrs.background_pixel = w->pixel(background_);
  // Button1MotionMask reports movement only while the left button is held, which is all that press
  // tracking needs. StructureNotifyMask brings the map, unmap and size events.
  attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                     Button1MotionMask | StructureNotifyMask;
  w->win = XCreateWindow(dpy, xc->root(), x, y, width_, height_, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy, w->win, title_.c_str());
  XSizeHints size{};
  // The position is marked as the user's own choice as well as the program's, because many window
  // managers ignore a position that only the program asks for.
  size.flags = USPosition | PPosition | PMinSize;
  size.x = x, size.y = y;
  if (resizable_) {
    size.min_width = size.min_height = 1;
  } else {
    size.flags |= PMaxSize;
    // Equal minimum and maximum sizes are how a window manager is told that a window cannot be
    // resized.
    size.min_width = size.max_width = width_;
    size.min_height = size.max_height = height_;
  }
  XSetWMNormalHints(dpy, w->win, &size);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy, w->win, &hints);
  // No decorations: the dialog has no caption bar of its own.
  long motif[5] = {2 /* decorations given */, 0, 0, 0, 0};
  Atom motif_atom = xc->atom("_MOTIF_WM_HINTS");
  // Format 32 means an array of long to Xlib, even where long has 64 bits; an array of 32-bit
  // integers would be read wrongly.
  XChangeProperty(dpy, w->win, motif_atom, motif_atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  Atom type = xc->atom("_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(dpy, w->win, xc->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  w->wm_delete = xc->atom("WM_DELETE_WINDOW");
  // By joining this protocol the dialog gets a ClientMessage when it is closed, instead of having
  // its X connection cut by the window manager.
  XSetWMProtocols(dpy, w->win, &w->wm_delete, 1);
  w->back = XCreatePixmap(dpy, w->win, width_, height_, w->depth);
  w->back_w = width_, w->back_h = height_;
  // One GC serves the pixmap, the window and the popup. That works because they share the screen's
  // default depth.
  w->gc = XCreateGC(dpy, w->back, 0, nullptr);
  XSetFont(dpy, w->gc, w->font->fid);
  win_ = std::move(w);
  return true;
}

bool Dialog::create_modeless() {
  // Drops an earlier procedure, so that input changes only the controls.
  proc_ = nullptr;
  return make_window();
}

void Dialog::show() {
  if (!win_) return;
  XMapRaised(win_->dpy, win_->win);
  XFlush(win_->dpy);
}

int Dialog::x_fd() const { return win_ ? win_->xc->fd() : -1; }

unsigned long Dialog::window_id() const { return win_ ? win_->win : 0; }

void Dialog::changed() {
  // Callers can report a change at any time: without a visible window this does nothing, and the
  // next MapNotify paints whatever state has been reached.
  if (!win_ || !win_->viewable) return;
  paint();
  XFlush(win_->dpy);
}

// Redraws all controls in the order they were added, so later ones cover earlier ones. It needs a
// window; callers check that first.
void Dialog::paint() {
  Window& w = *win_;
  Drawable d = w.back;
  if (w.back_w != width_ || w.back_h != height_) {  // resized
    XFreePixmap(w.dpy, w.back);
    w.back = XCreatePixmap(w.dpy, w.win, width_, height_, w.depth);
    w.back_w = width_, w.back_h = height_;
    d = w.back;
  }
  w.fill(d, 0, 0, width_, height_, background_);
  // Keeps one cache slot per control at the same index. New slots start empty and are filled when
  // their control is drawn.
  w.converted.resize(controls_.size());
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Control& c = controls_[i];
    const uint32_t ink = c.enabled ? kText : kGrayText;
    switch (c.kind) {
      case Kind::Bitmap: {
        Window::Converted& cv = w.converted[i];
        if (cv.generation != c.image_generation) {
          cv.drop();
          cv.image = c.image.w > 0 ? w.convert(c.image, background_) : nullptr;
          cv.generation = c.image_generation;
        }
        if (cv.image)
          XPutImage(w.dpy, d, w.gc, cv.image, 0, 0, c.x, c.y, std::min(c.w, c.image.w),
                    std::min(c.h, c.image.h));
        break;
      }
      case Kind::Checkbox: {
        int by = c.y + (c.h - kCheckSize) / 2;
        w.fill(d, c.x, by, kCheckSize, kCheckSize, c.enabled ? kField : kFace);
        w.bevel(d, c.x, by, kCheckSize, kCheckSize, false);
        if (c.checked) {
          w.color(ink);
          // Draws the tick three times, each a pixel lower, to make the strokes three pixels
          // thick.
          for (int t = 0; t < 3; ++t) {
            XDrawLine(w.dpy, d, w.gc, c.x + 3, by + 5 + t, c.x + 5, by + 7 + t);
            XDrawLine(w.dpy, d, w.gc, c.x + 5, by + 7 + t, c.x + 9, by + 3 + t);
          }
        }
        w.text(d, c.x + kCheckSize + 5, c.y, c.h, c.text, ink);
        break;
      }
      case Kind::DropList: {
        w.fill(d, c.x, c.y, c.w, c.h, c.enabled ? kField : kFace);
        w.bevel(d, c.x, c.y, c.w, c.h, false);
        // Indexes the rows directly, so the selection must be either -1 or a valid row.
        if (c.selection >= 0) w.text(d, c.x + 4, c.y, c.h, c.rows[c.selection], ink);
        // A square arrow button inside the 2-pixel border. For a list 120 wide and 20 high, bw is
        // 16 and bx is c.x + 102, which leaves 2 pixels to the right edge.
        int bw = c.h - 4, bx = c.x + c.w - 2 - bw, by = c.y + 2;
        w.fill(d, bx, by, bw, bw, kFace);
        w.bevel(d, bx, by, bw, bw, true);
        XPoint tri[3] = {{static_cast<short>(bx + bw / 2 - 4), static_cast<short>(by + bw / 2 - 2)},
                         {static_cast<short>(bx + bw / 2 + 4), static_cast<short>(by + bw / 2 - 2)},
                         {static_cast<short>(bx + bw / 2), static_cast<short>(by + bw / 2 + 2)}};
        w.color(ink);
        XFillPolygon(w.dpy, d, w.gc, tri, 3, Convex, CoordModeOrigin);
        break;
      }
      case Kind::Button: {
        // A held button springs back up while the pointer is dragged off it, showing that a
        // release there will not click.
        bool down = w.pressed_id == c.id && w.press_inside;
        int x = c.x, y = c.y, bw = c.w, bh = c.h;
        if (c.is_default) {
          w.color(kText);
          XDrawRectangle(w.dpy, d, w.gc, x, y, bw - 1, bh - 1);
          // The default button's black frame takes one pixel on each side, and the button shrinks
          // to fit, so both sorts keep the same outer size.
          ++x, ++y, bw -= 2, bh -= 2;
        }
        w.bevel(d, x, y, bw, bh, !down);
        int off = down ? 1 : 0;
        w.text(d, x + (bw - w.text_width(c.text)) / 2 + off, y + off, bh, c.text, ink);
        break;
      }
      case Kind::Progress: {
        w.bevel(d, c.x, c.y, c.w, c.h, false);
        int inner = c.w - 4, pos = std::clamp(c.pos, 0, 100);
        // Only the drawn value is clamped. At a width of 204 the inside is 200 pixels, so position
        // 25 fills 50 of them and position 150 fills all 200.
        w.fill(d, c.x + 2, c.y + 2, inner * pos / 100, c.h - 4, c.rgb);
        break;
      }
      case Kind::Label:
        w.text(d, c.x, c.y, c.h, c.text, ink);
        break;
      case Kind::Tree:
        paint_tree(c, &w.converted[i]);
        break;
    }
  }
  XCopyArea(w.dpy, w.back, w.win, w.gc, 0, 0, width_, height_, 0, 0);
  if (w.popup) paint_popup();
}

// The cache comes as void* because the header only declares Window, so its Converted type cannot
// be named there.
void Dialog::paint_tree(const Control& c, void* cache) {
  Window& w = *win_;
  auto& cv = *static_cast<Window::Converted*>(cache);
  // The size check also catches a cache that does not yet hold one entry for every icon. Entries
  // without a picture are kept as null, so positions still match the icon indices.
  if (cv.generation != c.image_generation || cv.icons.size() != c.icons.size()) {
    cv.drop();
    for (const Image& icon : c.icons) cv.icons.push_back(icon.w > 0 ? w.convert(icon, kField) : nullptr);
    cv.generation = c.image_generation;
  }
  Drawable d = w.back;
  w.fill(d, c.x, c.y, c.w, c.h, kField);
  XRectangle clip{static_cast<short>(c.x), static_cast<short>(c.y),
                  static_cast<unsigned short>(std::max(c.w, 0)), static_cast<unsigned short>(std::max(c.h, 0))};
  // Cuts long texts and a partly visible last row at the control's edge. The GC is shared, so the
  // clip has to be taken off again at the end.
  XSetClipRectangles(w.dpy, w.gc, 0, 0, &clip, 1, Unsorted);

  // The rows with, for each level, whether a line goes on below the row.
  struct Row {
    TreeItem item;
    int depth;
    std::vector<bool> more;  // by level: the ancestor (or the item) there has a next sibling
  };
  std::vector<Row> rows;
  std::vector<bool> more;
  auto walk = [&](auto&& self, TreeItem parent, int depth) -> void {
    const std::vector<TreeItem>& kids = c.nodes[parent].children;
    for (size_t k = 0; k < kids.size(); ++k) {
      // Cuts off deeper levels left by an expanded sibling. With A (expanded, child A1) and then B
      // at the top level, the rows get {true}, {true, false} and {false}: the line at level 0 runs
      // past A1 down to B and ends there.
      more.resize(static_cast<size_t>(depth) + 1);
      more[depth] = k + 1 < kids.size();
      // The row takes its own copy of `more`, because the walk goes on changing it.
      rows.push_back({kids[k], depth, more});
      if (c.nodes[kids[k]].expanded) self(self, kids[k], depth + 1);
    }
  };
  walk(walk, TREE_ROOT, 0);

  const int half = TREE_ROW_HEIGHT / 2;
  for (int r = c.tree_top; r < static_cast<int>(rows.size()); ++r) {
    const int y = c.y + (r - c.tree_top) * TREE_ROW_HEIGHT;
    if (y >= c.y + c.h) break;
    const Row& row = rows[r];
    const TreeNode& node = c.nodes[row.item];
    const int bx = c.x + 2 + row.depth * TREE_INDENT;  // the level's button column
    const int mid = bx + TREE_INDENT / 2;
    // The lines of the levels above, then the item's own joint.
    w.color(kShadow);
    for (int level = 0; level < row.depth; ++level)
      if (row.more[level]) {
        int lx = c.x + 2 + level * TREE_INDENT + TREE_INDENT / 2;
        XDrawLine(w.dpy, d, w.gc, lx, y, lx, y + TREE_ROW_HEIGHT - 1);
      }
    // Only the very first item of the tree has nothing above it. After scrolling, the top visible
    // row still gets its line from above.
    const bool first_at_top = row.depth == 0 && r == 0;
    XDrawLine(w.dpy, d, w.gc, mid, first_at_top ? y + half : y, mid,
              row.more[row.depth] ? y + TREE_ROW_HEIGHT - 1 : y + half);
    XDrawLine(w.dpy, d, w.gc, mid, y + half, bx + TREE_INDENT, y + half);
    if (!node.children.empty()) {
      const int s = 9, sx = mid - s / 2, sy = y + half - s / 2;
      w.fill(d, sx, sy, s, s, kField);
      w.color(kShadow);
      // XDrawRectangle covers one pixel more than the width and height it is given, hence s - 1.
      XDrawRectangle(w.dpy, d, w.gc, sx, sy, s - 1, s - 1);
      w.color(kText);
      XDrawLine(w.dpy, d, w.gc, sx + 2, sy + s / 2, sx + s - 3, sy + s / 2);
      // The horizontal stroke alone is a minus; a collapsed item gets the vertical one too, making
      // a plus.
      if (!node.expanded) XDrawLine(w.dpy, d, w.gc, sx + s / 2, sy + 2, sx + s / 2, sy + s - 3);
    }
    int tx = bx + TREE_INDENT;
    if (node.icon >= 0 && static_cast<size_t>(node.icon) < cv.icons.size() && cv.icons[node.icon]) {
      const Image& icon = c.icons[node.icon];
      XPutImage(w.dpy, d, w.gc, cv.icons[node.icon], 0, 0, tx, y + (TREE_ROW_HEIGHT - icon.h) / 2,
                icon.w, icon.h);
    }
    // The icon's column is reserved even when there is no icon, so the texts of one level line up.
    tx += TREE_ICON_WIDTH + 3;
    const bool selected = row.item == c.tree_selected;
    if (selected) w.fill(d, tx - 1, y + 1, w.text_width(node.text) + 4, TREE_ROW_HEIGHT - 2, kHot);
    w.text(d, tx + 1, y, TREE_ROW_HEIGHT, node.text, selected ? kField : (c.enabled ? kText : kGrayText));
  }
  // The bar appears only when the rows do not all fit: 10 rows take 180 pixels, so a control 150
  // high gets one. It is painted after the rows and covers texts that reach under it.
  if (static_cast<int>(rows.size()) * TREE_ROW_HEIGHT > c.h) {
    const int sx = c.x + c.w - SCROLL_BAR_WIDTH, sb = SCROLL_BAR_WIDTH;
    w.fill(d, sx, c.y, sb, c.h, 0xE8E6E2);
    auto arrow = [&](int ay, bool up) {
      w.fill(d, sx, ay, sb, sb, kFace);
      w.bevel(d, sx, ay, sb, sb, true);
      const short cx = static_cast<short>(sx + sb / 2), cy = static_cast<short>(ay + sb / 2);
      const short base = static_cast<short>(up ? cy + 2 : cy - 2), tip = static_cast<short>(up ? cy - 2 : cy + 2);
      XPoint tri[3] = {{static_cast<short>(cx - 4), base}, {static_cast<short>(cx + 4), base}, {cx, tip}};
      w.color(kText);
      XFillPolygon(w.dpy, d, w.gc, tri, 3, Convex, CoordModeOrigin);
    };
    arrow(c.y, true);
    arrow(c.y + c.h - sb, false);
    int ty, th;
    tree_thumb(c, ty, th);
    // tree_thumb answers in control coordinates, so the control's top is added here.
    w.fill(d, sx, c.y + ty, sb, th, kFace);
    w.bevel(d, sx, c.y + ty, sb, th, true);
  }
  // Takes the clip off the shared GC; otherwise later controls and the final copy to the window
  // would be cut to this tree.
  XSetClipMask(w.dpy, w.gc, None);
}

void Dialog::paint_popup() {
  Window& w = *win_;
  const Control* list = find(w.popup_id, Kind::DropList);
  if (!list) return;
  const int rh = w.row_height();
  w.fill(w.popup, 0, 0, w.popup_w, w.popup_h, kField);
  for (int r = 0; r < static_cast<int>(list->rows.size()); ++r) {
    bool hot = r == w.hot_row;
    if (hot) w.fill(w.popup, 1, 1 + r * rh, w.popup_w - 2, rh, kHot);
    w.text(w.popup, 4, 1 + r * rh, rh, list->rows[r], hot ? kField : kText);
  }
  w.color(kText);
  XDrawRectangle(w.dpy, w.popup, w.gc, 0, 0, w.popup_w - 1, w.popup_h - 1);
}

// Opens the list's popup as a top-level window of its own, so it can reach beyond the dialog's
// edges.
void Dialog::open_popup(const Control& list) {
  Window& w = *win_;
  ::Display* dpy = w.dpy;
  const int rh = w.row_height();
  w.popup_id = list.id;
  w.popup_w = list.w;
  // An empty list still gets one blank row. The 2 extra pixels are the frame: 3 rows of 18 make a
  // height of 56.
  w.popup_h = std::max<int>(1, list.rows.size()) * rh + 2;
  w.hot_row = list.selection;
  int rx = 0, ry = 0;
  ::Window child;
  XTranslateCoordinates(dpy, w.win, w.xc->root(), list.x, list.y + list.h, &rx, &ry, &child);
  // Above the list when it would leave the screen below.
  if (ry + w.popup_h > DisplayHeight(dpy, w.xc->screen())) ry -= list.h + w.popup_h;
  XSetWindowAttributes attrs{};
  // Keeps the window manager from decorating, moving or focusing the popup. The keyboard stays
  // with the dialog's window, which passes keys on to popup_key.
  attrs.override_redirect = True;
  attrs.background_pixel = w.pixel(kField);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  w.popup = XCreateWindow(dpy, w.xc->root(), rx, ry, w.popup_w, w.popup_h, 0, CopyFromParent,
                          InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XMapRaised(dpy, w.popup);
  // Every press and release now reaches the popup, so a click elsewhere closes it.
  XGrabPointer(dpy, w.popup, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
  XFlush(dpy);
}

void Dialog::close_popup() {
  Window& w = *win_;
  if (!w.popup) return;
  XUngrabPointer(w.dpy, CurrentTime);
  XDestroyWindow(w.dpy, w.popup);
  // Needs the window's id, so it comes before popup is cleared.
  w.drop_events(w.popup);
  w.popup = 0;
  w.popup_id = -1;
}

// The row under popup coordinates, or -1.
int Dialog::popup_row(int x, int y) const {
  const Window& w = *win_;
  const Control* list = find(w.popup_id, Kind::DropList);
  if (!list || x < 0 || x >= w.popup_w || y < 1 || y >= w.popup_h - 1) return -1;
  // Undoes the painted layout, where row r starts at 1 + r * height: with rows of 18, y = 37 gives
  // row 2.
  int row = (y - 1) / w.row_height();
  return row < static_cast<int>(list->rows.size()) ? row : -1;
}

// The enabled control that takes clicks at dialog coordinates, or null.
Dialog::Control* Dialog::control_at(int x, int y) {
  // Goes from the last control added to the first, so the one drawn on top wins. A disabled
  // control still covers those below it and swallows the click; bitmaps, labels and progress bars
  // let it through.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    Control& c = *it;
    bool takes_clicks = c.kind == Kind::Button || c.kind == Kind::Checkbox ||
                        c.kind == Kind::DropList || c.kind == Kind::Tree;
    if (takes_clicks && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h)
      return c.enabled ? &c : nullptr;
  }
  return nullptr;
}

void Dialog::Window::popup_event(Dialog& d, const XEvent& ev) {
  Window& w = *d.win_;
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) d.paint_popup();
      break;
    case MotionNotify: {
      int row = d.popup_row(ev.xmotion.x, ev.xmotion.y);
      // Off the rows the last highlight stays, so Enter still has a row to pick.
      if (row >= 0 && row != w.hot_row) {
        w.hot_row = row;
        d.paint_popup();
      }
      break;
    }
    case ButtonPress:
      // A press outside the list closes it; on the list, the release picks.
      if (ev.xbutton.x < 0 || ev.xbutton.y < 0 || ev.xbutton.x >= w.popup_w ||
          ev.xbutton.y >= w.popup_h)
        d.close_popup();
      break;
    case ButtonRelease: {
      // Also the release of the press that opened the list, when dragged onto a row.
      int row = d.popup_row(ev.xbutton.x, ev.xbutton.y);
      if (row >= 0) {
        // close_popup clears popup_id, so the id is saved first. The popup is closed before the
        // pick because the procedure that pick notifies may do anything, including ending the
        // dialog.
        int id = w.popup_id;
        d.close_popup();
        d.pick(id, row);
      }
      break;
    }
    default:
      break;
  }
}

void Dialog::popup_key(unsigned long keysym) {
  Window& w = *win_;
  const Control* list = find(w.popup_id, Kind::DropList);
  int count = list ? static_cast<int>(list->rows.size()) : 0;
  if (keysym == XK_Escape) {
    close_popup();
  } else if (keysym == XK_Return || keysym == XK_KP_Enter) {
    int id = w.popup_id, row = w.hot_row;
    close_popup();
    pick(id, row);
  } else if ((keysym == XK_Down || keysym == XK_Up) && count > 0) {
    int step = keysym == XK_Down ? 1 : -1;
    // With no row highlighted (-1), either arrow leads to row 0; at the ends the highlight stays
    // put instead of wrapping.
    w.hot_row = std::clamp(w.hot_row + step, 0, count - 1);
    paint_popup();
  }
}

void Dialog::Window::window_event(Dialog& d, const XEvent& ev) {
  Window& w = *d.win_;
  switch (ev.type) {
    case Expose:
      // A series of Expose events counts down to 0; painting at the last one redraws everything
      // once.
      if (ev.xexpose.count == 0 && w.viewable) d.paint();
      break;
    case MapNotify: {
      w.viewable = true;
      d.paint();
      // The window may have been unmapped again by the time the server handles the focus request,
      // which is then answered with a BadMatch error. The trap is there for that error.
      XErrorTrap trap(*w.xc);
      XSetInputFocus(w.dpy, w.win, RevertToParent, CurrentTime);
      break;
    }
    case UnmapNotify:
      w.viewable = false;
      break;
    case ConfigureNotify:
      // Moving the window sends this event too, so only a real change of size is passed on.
      if (d.resizable_ && (ev.xconfigure.width != d.width_ || ev.xconfigure.height != d.height_))
        d.resize(ev.xconfigure.width, ev.xconfigure.height);
      break;
    case KeyPress: {
      unsigned long ks = XLookupKeysym(const_cast<XKeyEvent*>(&ev.xkey), 0);
      // An open list gets the keys first, so Esc closes the list and not the dialog.
      if (w.popup) {
        d.popup_key(ks);
      } else if (ks == XK_Escape) {
        d.key_escape();
      } else if (ks == XK_Return || ks == XK_KP_Enter) {
        d.key_enter();
      } else if (ks == XK_Up || ks == XK_Down || ks == XK_Left || ks == XK_Right) {
        // The arrows go to the dialog's first tree.
        for (const Control& c : d.controls_)
          if (c.kind == Kind::Tree) {
            d.tree_key(c.id, ks == XK_Up     ? TreeKey::Up
                             : ks == XK_Down ? TreeKey::Down
                             : ks == XK_Left ? TreeKey::Left
                                             : TreeKey::Right);
            break;
          }
      }
      break;
    }
    case ButtonPress: {
      const unsigned button = ev.xbutton.button;
      if (button != Button1 && button != Button4 && button != Button5) break;
      Control* c = d.control_at(ev.xbutton.x, ev.xbutton.y);
      if (!c) break;
      if (button != Button1) {  // the wheel
        // X reports the wheel as presses of buttons 4 (up) and 5 (down); one notch scrolls three
        // rows.
        if (c->kind == Kind::Tree) d.tree_scroll(c->id, button == Button4 ? -3 : 3);
        break;
      }
      if (c->kind == Kind::Tree) {
        const int x = ev.xbutton.x - c->x, y = ev.xbutton.y - c->y;
        const bool twice = w.last_press_id == c->id && ev.xbutton.time - w.last_press_time < 400 &&
                           std::abs(x - w.last_press_x) < 4 && std::abs(y - w.last_press_y) < 4;
        // A double click uses up the press, so a third quick one counts as a new first click. All
        // of this is stored before tree_click, whose notification may run the dialog's procedure.
        w.last_press_id = twice ? -1 : c->id;
        w.last_press_time = ev.xbutton.time;
        w.last_press_x = x, w.last_press_y = y;
        d.tree_click(c->id, x, y, twice);
      } else if (c->kind == Kind::DropList) {
        d.open_popup(*c);
      } else {
        // The press only marks the control; the click happens on release. X keeps sending movement
        // and the release to this window while the button is down, even from outside it.
        w.pressed_id = c->id;
        w.press_inside = true;
        d.changed();
      }
      break;
    }
    case MotionNotify:
      if (w.pressed_id >= 0) {
        int x, y, cw, ch;
        d.control_rect(w.pressed_id, x, y, cw, ch);
        bool inside = ev.xmotion.x >= x && ev.xmotion.x < x + cw && ev.xmotion.y >= y &&
                      ev.xmotion.y < y + ch;
        if (inside != w.press_inside) {
          w.press_inside = inside;
          d.changed();
        }
      }
      break;
    case ButtonRelease:
      if (ev.xbutton.button == Button1 && w.pressed_id >= 0) {
        int id = w.pressed_id;
        bool inside = w.press_inside;
        // Cleared before the repaint, so the control is drawn released, and before click, whose
        // procedure may destroy the window; nothing here touches w after that.
        w.pressed_id = -1;
        d.changed();
        if (inside) d.click(id);
      }
      break;
    case ClientMessage:
      if (static_cast<Atom>(ev.xclient.data.l[0]) == w.wm_delete) d.close_requested();
      break;
    default:
      break;
  }
}

void Dialog::handle_x_events() {
  if (!win_) return;
  ::Display* dpy = win_->dpy;
  // Only this dialog's events are taken; those of other windows on the thread's connection
  // stay queued for their owners.
  auto mine = [](::Display*, XEvent* ev, XPointer self) -> Bool {
    const Window* w = reinterpret_cast<const Dialog*>(self)->win_.get();
    return w && (ev->xany.window == w->win || (w->popup && ev->xany.window == w->popup));
  };
  XEvent ev;
  // win_ is tested again each time because a handler can destroy the window. The filter tests it
  // as well, and matches only this dialog's window and its open popup.
  while (win_ && XCheckIfEvent(dpy, &ev, mine, reinterpret_cast<XPointer>(this))) {
    if (win_->popup && ev.xany.window == win_->popup) Window::popup_event(*this, ev);
    else Window::window_event(*this, ev);
  }
  XFlush(dpy);
}

// Only waits; it takes no events. Events that Xlib has already read into its queue do not make the
// descriptor readable, so handle_x_events should run first, as in run_modal.
bool Dialog::wait_events(int other_fd, int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  if (win_) fds[n++] = {win_->xc->fd(), POLLIN, 0};
  if (other_fd >= 0) fds[n++] = {other_fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(fds, n, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Does nothing without a window, so the destructor can call it after run_modal already has. The
// popup goes first, while the window's state is still there, and win_ is reset last because
// drop_events is its method.
void Dialog::destroy() {
  if (!win_) return;
  close_popup();
  ::Display* dpy = win_->dpy;
  XFreeGC(dpy, win_->gc);
  XFreePixmap(dpy, win_->back);
  XDestroyWindow(dpy, win_->win);
  XFreeFont(dpy, win_->font);
  win_->drop_events(win_->win);
  win_.reset();
}

int Dialog::run_modal(Proc proc, void* user) {
  // Tested before any window is made, so this path needs no display.
  if (const char* seam = std::getenv("DEMO_SETUP")) {
    attach(proc, user);
    return answer_from_seam(seam);
  }
  if (!make_window()) {
    std::fprintf(stderr, "no X display: the dialog cannot be shown\n");
    return -1;
  }
  // The window exists by now but is not mapped, so InitDialog can set up the controls unseen. A
  // procedure that ends the dialog there is never shown.
  attach(proc, user);
  if (!ended_) show();
  while (!ended_ && win_) {
    // A stop signal closes the dialog as the window manager's close does. Until it has
    // come, its descriptor wakes the wait (and stays readable after).
    const bool signalled = stop_signal() != 0;
    if (signalled) {
      // If the procedure does not end the dialog on this, it is asked again on each later round,
      // that is, whenever X events wake the loop.
      close_requested();
      if (ended_) break;
    }
    handle_x_events();
    // Once the signal has come its descriptor stays readable, and waiting on it would make the
    // loop spin; from then on only X events are waited for.
    if (!ended_) wait_events(signalled ? -1 : stop_signal_fd(), -1);
  }
  destroy();
  // Later input calls must not reach a procedure whose `user` data may be gone once the caller
  // returns.
  proc_ = nullptr;
  return end_code_;
}

}  // namespace plat
