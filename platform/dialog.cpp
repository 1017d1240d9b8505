// The dialog's controls and their input semantics; the window is in dialog_window.cpp.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/dialog.hpp"

namespace plat {

// With duplicate ids the control added first wins. The pointer leads into controls_, so look the
// control up again after anything that may add controls.
Dialog::Control* Dialog::find_any(int id) {
  for (Control& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const Dialog::Control* Dialog::find_any(int id) const {
  return const_cast<Dialog*>(this)->find_any(id);
}

// An id that belongs to another kind counts as absent, so the methods built on this ignore a wrong
// id or return their default value.
Dialog::Control* Dialog::find(int id, Kind kind) {
  Control* c = find_any(id);
  return c && c->kind == kind ? c : nullptr;
}

const Dialog::Control* Dialog::find(int id, Kind kind) const {
  return const_cast<Dialog*>(this)->find(id, kind);
}

void Dialog::add(int id, Kind kind, int x, int y, int w, int h, std::string text, bool is_default) {
  Control c;
  c.id = id, c.kind = kind, c.x = x, c.y = y, c.w = w, c.h = h;
  c.text = std::move(text);
  c.is_default = is_default;
  if (kind == Kind::Tree) {
    // Node 0 is the element TREE_ROOT indexes. It is not a valid item, so it cannot be deleted or
    // toggled, and real items start at 1, which leaves 0 free as tree_insert's failure value.
    c.nodes.resize(1);  // the top level
    c.nodes[0].expanded = true;
  }
  controls_.push_back(std::move(c));
  changed();
}

void Dialog::set_bitmap(int id, Image image) {
  if (Control* c = find(id, Kind::Bitmap)) {
    // The pixel count must match the stated size: 16 by 16 needs exactly 256 entries. Anything
    // else is stored as an empty image.
    bool sound = image.w > 0 && image.h > 0 &&
                 image.argb.size() == static_cast<size_t>(image.w) * static_cast<size_t>(image.h);
    c->image = sound ? std::move(image) : Image{};
    // Rises on refused images too, since those also replace the old picture.
    ++c->image_generation;
    changed();
  }
}

void Dialog::check(int id, bool checked) {
  if (Control* c = find(id, Kind::Checkbox)) {
    c->checked = checked;
    changed();
  }
}

bool Dialog::is_checked(int id) const {
  const Control* c = find(id, Kind::Checkbox);
  return c && c->checked;
}

void Dialog::enable(int id, bool enabled) {
  if (Control* c = find_any(id)) {
    c->enabled = enabled;
    changed();
  }
}

bool Dialog::is_enabled(int id) const {
  const Control* c = find_any(id);
  return c && c->enabled;
}

void Dialog::list_insert(int id, int pos, std::string text) {
  Control* c = find(id, Kind::DropList);
  if (!c) return;
  int count = static_cast<int>(c->rows.size());
  // A position outside the list appends.
  if (pos < 0 || pos > count) pos = count;
  c->rows.insert(c->rows.begin() + pos, std::move(text));
  // With row 2 selected, an insert at 1 moves the selection to 3 and an insert at 3 leaves it. No
  // selection is -1, which is below every valid position and so stays.
  if (c->selection >= pos) ++c->selection;  // the selected row keeps its text
  changed();
}

// A row outside the list clears the selection. Unlike pick, this sends no SelChange, so the
// procedure can call it without being called back.
void Dialog::list_select(int id, int row) {
  Control* c = find(id, Kind::DropList);
  if (!c) return;
  c->selection = row >= 0 && row < static_cast<int>(c->rows.size()) ? row : -1;
  changed();
}

int Dialog::list_selection(int id) const {
  const Control* c = find(id, Kind::DropList);
  return c ? c->selection : -1;
}

int Dialog::list_count(int id) const {
  const Control* c = find(id, Kind::DropList);
  return c ? static_cast<int>(c->rows.size()) : 0;
}

std::string Dialog::list_text(int id, int row) const {
  const Control* c = find(id, Kind::DropList);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return {};
  return c->rows[row];
}

void Dialog::progress_set(int id, int pos) {
  if (Control* c = find(id, Kind::Progress)) {
    c->pos = pos;
    changed();
  }
}

int Dialog::progress_pos(int id) const {
  const Control* c = find(id, Kind::Progress);
  return c ? c->pos : 0;
}

void Dialog::progress_color(int id, uint8_t r, uint8_t g, uint8_t b) {
  if (Control* c = find(id, Kind::Progress)) {
    // 255, 34, 17 packs to 0xFF2211.
    c->rgb = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    changed();
  }
}

uint32_t Dialog::progress_rgb(int id) const {
  const Control* c = find(id, Kind::Progress);
  return c ? c->rgb : 0;
}

bool Dialog::control_rect(int id, int& x, int& y, int& w, int& h) const {
  const Control* c = find_any(id);
  if (!c) return false;
  x = c->x, y = c->y, w = c->w, h = c->h;
  return true;
}

void Dialog::set_background(uint32_t rgb) {
  background_ = rgb & 0xFFFFFF;
  changed();
}

void Dialog::move(int id, int x, int y, int w, int h) {
  if (Control* c = find_any(id)) {
    c->x = x, c->y = y, c->w = w, c->h = h;
    // A taller tree shows more rows, so the old top row may now lie too far down.
    if (c->kind == Kind::Tree) tree_clamp_scroll(*c);
    changed();
  }
}

void Dialog::resize(int w, int h) {
  if (!resizable_ || w < 1 || h < 1) return;
  width_ = w, height_ = h;
  // The new size is stored before the message goes out, so the procedure can lay out its controls
  // against it. Width travels in wparam and height in lparam.
  send(Size, static_cast<uintptr_t>(w), h);
  changed();
}

// ---- the tree ----

bool Dialog::tree_valid(const Control& c, TreeItem item) {
  return item > 0 && static_cast<size_t>(item) < c.nodes.size() && c.nodes[item].alive;
}

// Lists the visible rows from top to bottom, each with its depth, by visiting an item before its
// children. Children of a closed item are left out. An open A holding B and C, followed by a
// closed D, gives A 0, B 1, C 1, D 0. The parent passed in is not listed itself.
void Dialog::tree_flatten(const Control& c, TreeItem parent, int depth,
                          std::vector<std::pair<TreeItem, int>>& rows) {
  for (TreeItem child : c.nodes[parent].children) {
    rows.emplace_back(child, depth);
    if (c.nodes[child].expanded) tree_flatten(c, child, depth + 1, rows);
  }
}

// An item handle is its index in nodes. Slots are only appended and deletion leaves them in place,
// so handles stay stable and a deleted one is not handed out again.
Dialog::TreeItem Dialog::tree_insert(int id, TreeItem parent, std::string text, int icon, void* data) {
  Control* c = find(id, Kind::Tree);
  if (!c || (parent != TREE_ROOT && !tree_valid(*c, parent))) return 0;
  TreeNode node;
  node.parent = parent;
  node.text = std::move(text);
  node.icon = icon;
  node.data = data;
  c->nodes.push_back(std::move(node));
  TreeItem item = static_cast<TreeItem>(c->nodes.size() - 1);
  // The parent is indexed only after the push_back, which may move the nodes and would leave an
  // earlier reference dangling.
  c->nodes[parent].children.push_back(item);
  changed();
  return item;
}

// Unlinks the item from its parent, then works through its whole subtree with an explicit stack.
// The slots are emptied and marked dead, not erased, because erasing would shift the handles of
// later items. Nothing is sent and the data pointers are just dropped, so their owner must release
// what they point to.
bool Dialog::tree_delete(int id, TreeItem item) {
  Control* c = find(id, Kind::Tree);
  if (!c || !tree_valid(*c, item)) return false;
  std::vector<TreeItem>& siblings = c->nodes[c->nodes[item].parent].children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), item));
  std::vector<TreeItem> doomed{item};
  while (!doomed.empty()) {
    TreeItem gone = doomed.back();
    doomed.pop_back();
    TreeNode& node = c->nodes[gone];
    // The children must be copied to the stack before the node is reset, which empties its list.
    doomed.insert(doomed.end(), node.children.begin(), node.children.end());
    node = TreeNode{};
    node.alive = false;
    if (c->tree_selected == gone) c->tree_selected = TREE_ROOT;
  }
  tree_clamp_scroll(*c);
  changed();
  return true;
}

bool Dialog::tree_exists(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item);
}

std::string Dialog::tree_text(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item) ? c->nodes[item].text : std::string{};
}

int Dialog::tree_icon(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item) ? c->nodes[item].icon : -1;
}

void* Dialog::tree_data(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item) ? c->nodes[item].data : nullptr;
}

void Dialog::tree_set_data(int id, TreeItem item, void* data) {
  Control* c = find(id, Kind::Tree);
  if (c && tree_valid(*c, item)) c->nodes[item].data = data;
}

std::vector<Dialog::TreeItem> Dialog::tree_children(int id, TreeItem parent) const {
  const Control* c = find(id, Kind::Tree);
  if (!c || (parent != TREE_ROOT && !tree_valid(*c, parent))) return {};
  return c->nodes[parent].children;
}

// TREE_ROOT is the answer both for a top-level item and for an invalid one; tree_exists tells them
// apart.
Dialog::TreeItem Dialog::tree_parent(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item) ? c->nodes[item].parent : TREE_ROOT;
}

bool Dialog::tree_expanded(int id, TreeItem item) const {
  const Control* c = find(id, Kind::Tree);
  return c && tree_valid(*c, item) && c->nodes[item].expanded;
}

// Sets the state directly, even on an item without children, and sends no ItemExpanding as
// tree_toggle does.
void Dialog::tree_expand(int id, TreeItem item, bool expand) {
  Control* c = find(id, Kind::Tree);
  if (!c || !tree_valid(*c, item)) return;
  c->nodes[item].expanded = expand;
  tree_clamp_scroll(*c);
  changed();
}

void Dialog::tree_select(int id, TreeItem item) {
  Control* c = find(id, Kind::Tree);
  if (!c) return;
  // An invalid item clears the selection.
  c->tree_selected = tree_valid(*c, item) ? item : TREE_ROOT;
  changed();
}

Dialog::TreeItem Dialog::tree_selection(int id) const {
  const Control* c = find(id, Kind::Tree);
  return c ? c->tree_selected : TREE_ROOT;
}

void Dialog::tree_set_icons(int id, std::vector<Image> icons) {
  Control* c = find(id, Kind::Tree);
  if (!c) return;
  // A badly sized icon is blanked in place, not removed, so the icons after it keep their indexes.
  for (Image& icon : icons)
    if (icon.w <= 0 || icon.h <= 0 ||
        icon.argb.size() != static_cast<size_t>(icon.w) * static_cast<size_t>(icon.h))
      icon = Image{};
  c->icons = std::move(icons);
  ++c->image_generation;
  changed();
}

int Dialog::tree_icon_count(int id) const {
  const Control* c = find(id, Kind::Tree);
  return c ? static_cast<int>(c->icons.size()) : 0;
}

std::vector<Dialog::TreeItem> Dialog::tree_rows(int id) const {
  const Control* c = find(id, Kind::Tree);
  if (!c) return {};
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(*c, TREE_ROOT, 0, rows);
  std::vector<TreeItem> items;
  for (const auto& row : rows) items.push_back(row.first);
  return items;
}

int Dialog::tree_top_row(int id) const {
  const Control* c = find(id, Kind::Tree);
  return c ? c->tree_top : 0;
}

int Dialog::tree_page_rows(int id) const {
  const Control* c = find(id, Kind::Tree);
  // A partly visible last row does not count: a height of three and a half rows gives 3. The
  // minimum of 1 keeps paging and scrolling working in a very low control.
  return c ? std::max(1, c->h / TREE_ROW_HEIGHT) : 1;
}

bool Dialog::tree_scroll_bar_shown(const Control& c) {
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(c, TREE_ROOT, 0, rows);
  // Rows that fill the height exactly need no bar.
  return static_cast<int>(rows.size()) * TREE_ROW_HEIGHT > c.h;
}

// Places the thumb between the two arrow buttons, its length being the visible share of the rows.
// With 20 rows, a page of 5 and a track of 100, h is 25 and room is 15; top row 15 puts the thumb
// 75 below the upper arrow, flush with the end of the track.
void Dialog::tree_thumb(const Control& c, int& y, int& h) {
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(c, TREE_ROOT, 0, rows);
  const int total = std::max(1, static_cast<int>(rows.size()));
  const int page = std::max(1, c.h / TREE_ROW_HEIGHT);
  const int track = std::max(0, c.h - 2 * SCROLL_BAR_WIDTH);
  // The thumb is kept at least 8 high, unless the track itself is shorter.
  h = std::min(track, std::max(8, track * page / total));
  // At least 1, as it is a divisor below and would be 0 or less when all rows fit.
  const int room = std::max(1, total - page);
  y = SCROLL_BAR_WIDTH + (track - h) * std::min(c.tree_top, room) / room;
}

// Keeps the last page full: 20 rows with a page of 5 allow top rows 0 to 15. It must run after
// each change to the visible rows or the height.
void Dialog::tree_clamp_scroll(Control& c) {
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(c, TREE_ROOT, 0, rows);
  int page = std::max(1, c.h / TREE_ROW_HEIGHT);
  c.tree_top = std::clamp(c.tree_top, 0, std::max(0, static_cast<int>(rows.size()) - page));
}

// Scrolls just far enough to show the selected row: with a page of 5 and top row 3, row 12 moves
// the top to 8. A selection hidden in a closed item matches no row, and then only the clamp
// applies.
void Dialog::tree_show_selection(Control& c) {
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(c, TREE_ROOT, 0, rows);
  int page = std::max(1, c.h / TREE_ROW_HEIGHT);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    if (rows[r].first == c.tree_selected) {
      if (r < c.tree_top) c.tree_top = r;
      if (r >= c.tree_top + page) c.tree_top = r - page + 1;
    }
  tree_clamp_scroll(c);
}

// Opens or closes an item as the user would: a disabled tree ignores it, and opening first asks
// the procedure. Closing sends no message.
void Dialog::tree_toggle(int id, TreeItem item) {
  Control* c = find(id, Kind::Tree);
  if (!c || !c->enabled || !tree_valid(*c, item)) return;
  if (c->nodes[item].expanded) {
    c->nodes[item].expanded = false;
    // A selection inside the closed item moves up to it.
    for (TreeItem s = c->tree_selected; tree_valid(*c, s); s = c->nodes[s].parent)
      if (s == item) c->tree_selected = item;
    tree_clamp_scroll(*c);
    changed();
    return;
  }
  if (c->nodes[item].children.empty()) return;
  // Sent while the item is still closed, so the procedure can fill in or remove its children
  // before they show.
  send(Command, command_wparam(id, ItemExpanding), item);
  // The procedure may have changed the controls: look the item up again.
  c = find(id, Kind::Tree);
  if (!c || !tree_valid(*c, item)) return;
  // Stays closed if the procedure removed the last child.
  c->nodes[item].expanded = !c->nodes[item].children.empty();
  tree_clamp_scroll(*c);
  changed();
}

void Dialog::tree_scroll(int id, int rows) {
  Control* c = find(id, Kind::Tree);
  if (!c || !c->enabled) return;
  c->tree_top += rows;
  tree_clamp_scroll(*c);
  changed();
}

void Dialog::tree_key(int id, TreeKey key) {
  Control* c = find(id, Kind::Tree);
  if (!c || !c->enabled) return;
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(*c, TREE_ROOT, 0, rows);
  if (rows.empty()) return;
  // Stays -1 when nothing is selected or the selected item is not visible; each key then selects
  // the first row.
  int at = -1;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    if (rows[r].first == c->tree_selected) at = r;
  TreeItem sel = c->tree_selected;
  switch (key) {
    case TreeKey::Up:
      sel = rows[at < 0 ? 0 : std::max(at - 1, 0)].first;
      break;
    case TreeKey::Down:
      sel = rows[at < 0 ? 0 : std::min(at + 1, static_cast<int>(rows.size()) - 1)].first;
      break;
    // Right first opens a closed item and, on the next press, steps to its first child. Left
    // mirrors this by closing an open item, then stepping to the parent.
    case TreeKey::Right:
      if (at < 0) {
        sel = rows[0].first;
      } else if (!c->nodes[sel].expanded) {
        tree_toggle(id, sel);
        // Opening runs the procedure, which may have changed the controls, so the old pointer
        // cannot be used.
        c = find(id, Kind::Tree);
        if (!c) return;
      } else if (!c->nodes[sel].children.empty()) {
        sel = c->nodes[sel].children.front();
      }
      break;
    case TreeKey::Left:
      if (at < 0) {
        sel = rows[0].first;
      } else if (c->nodes[sel].expanded) {
        tree_toggle(id, sel);
        c = find(id, Kind::Tree);
        if (!c) return;
      } else if (c->nodes[sel].parent != TREE_ROOT) {
        sel = c->nodes[sel].parent;
      }
      break;
  }
  // The procedure may have deleted the item during the toggle, so it is checked again.
  c->tree_selected = tree_valid(*c, sel) ? sel : TREE_ROOT;
  tree_show_selection(*c);
  changed();
}

// Coordinates are relative to the control. The scroll bar is tested first, since its strip covers
// the right end of the rows; a click there leaves the selection alone.
void Dialog::tree_click(int id, int x, int y, bool twice) {
  Control* c = find(id, Kind::Tree);
  if (!c || !c->enabled || x < 0 || y < 0 || x >= c->w || y >= c->h) return;
  const int page = std::max(1, c->h / TREE_ROW_HEIGHT);
  if (tree_scroll_bar_shown(*c) && x >= c->w - SCROLL_BAR_WIDTH) {
    if (y < SCROLL_BAR_WIDTH) tree_scroll(id, -1);
    else if (y >= c->h - SCROLL_BAR_WIDTH) tree_scroll(id, 1);
    else {
      // A click in the track moves one page towards the pointer; one on the thumb itself does
      // nothing.
      int thumb_y, thumb_h;
      tree_thumb(*c, thumb_y, thumb_h);
      if (y < thumb_y) tree_scroll(id, -page);
      else if (y >= thumb_y + thumb_h) tree_scroll(id, page);
    }
    return;
  }
  std::vector<std::pair<TreeItem, int>> rows;
  tree_flatten(*c, TREE_ROOT, 0, rows);
  // With top row 3, a click in the third visible row gives row 5.
  int r = c->tree_top + y / TREE_ROW_HEIGHT;
  if (r >= static_cast<int>(rows.size())) return;
  auto [item, depth] = rows[r];
  c->tree_selected = item;
  changed();
  // The button column of the item's level.
  const int button_x = 2 + depth * TREE_INDENT;
  const bool on_button = x >= button_x && x < button_x + TREE_INDENT;
  // A double click toggles from anywhere in the row, a single click only from the button. The row
  // is already selected by then, so closing it does not have to move the selection.
  if ((on_button && !c->nodes[item].children.empty()) || twice) tree_toggle(id, item);
}

void Dialog::send(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (proc_) proc_(*this, msg, wparam, lparam, user_);
}

void Dialog::attach(Proc proc, void* user) {
  proc_ = proc;
  user_ = user;
  // Cleared before InitDialog, so a procedure that calls end while handling it is not overruled.
  ended_ = false;
  send(InitDialog, 0, 0);
}

// Only records the result; a second call replaces the first code.
void Dialog::end(int code) {
  ended_ = true;
  end_code_ = code;
}

void Dialog::click(int id) {
  Control* c = find_any(id);
  if (!c || !c->enabled || (c->kind != Kind::Button && c->kind != Kind::Checkbox)) return;
  if (c->kind == Kind::Checkbox) {
    // Flipped before the message, so the procedure reads the new state from is_checked.
    c->checked = !c->checked;
    changed();
  }
  send(Command, command_wparam(id, Clicked), 0);
}

void Dialog::pick(int id, int row) {
  Control* c = find(id, Kind::DropList);
  if (!c || !c->enabled || row < 0 || row >= static_cast<int>(c->rows.size())) return;
  // Picking the row that is already selected is no change and sends nothing.
  if (row == c->selection) return;
  c->selection = row;
  changed();
  send(Command, command_wparam(id, SelChange), 0);
}

// Sends the cancel command without looking for a control of that id, so it works in a dialog
// without a cancel button.
void Dialog::key_escape() { send(Command, command_wparam(CANCEL_ID, Clicked), 0); }

void Dialog::close_requested() { key_escape(); }

void Dialog::key_enter() {
  for (const Control& c : controls_)
    if (c.kind == Kind::Button && c.is_default) {
      if (c.enabled) send(Command, command_wparam(c.id, Clicked), 0);
      // Only the first default button counts, and a disabled one swallows the key. Returning at
      // once also matters because the procedure may have changed controls_ during the loop.
      return;
    }
}

// Answers the dialog from a comma-separated script instead of from a user. The words are collected
// first, then played as a pick, a click and a closing key on the first list and first checkbox.
// "windowed,2,run" picks row 2, unchecks the box if it is checked and presses Enter; an empty
// script just presses Enter.
int Dialog::answer_from_seam(const char* script) {
  Control* box = nullptr;
  Control* list = nullptr;
  for (Control& c : controls_) {
    if (!box && c.kind == Kind::Checkbox) box = &c;
    if (!list && c.kind == Kind::DropList) list = &c;
  }
  int row = -1, box_state = -1;
  bool cancel = false;
  std::string_view rest(script);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (word == "fullscreen" || word == "windowed") {
      box_state = word == "fullscreen";
    } else if (word == "exit") {
      cancel = true;
    } else if (word != "run") {
      auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), row);
      // A word that is not wholly a number, such as "2x", drops any row given so far. Among
      // several numbers the last one counts.
      if (err != std::errc{} || end != word.data() + word.size()) row = -1;
    }
  }
  // The row first: the box may disable the list.
  if (list && row >= 0 && !ended_) pick(list->id, row);
  // A click toggles, so it is sent only if the box differs from the wanted state. The procedure
  // may end the dialog at any step, hence the repeated ended_ test.
  if (box && box_state >= 0 && box->checked != (box_state == 1) && !ended_) click(box->id);
  if (!ended_) cancel ? key_escape() : key_enter();
  // Detached here, so later input reaches no procedure until attach is called again. The result is
  // -1 if the procedure did not end the dialog.
  proc_ = nullptr;
  return ended_ ? end_code_ : -1;
}

}  // namespace plat
