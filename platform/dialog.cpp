// The dialog's controls and their input semantics; the window is in dialog_window.cpp.
#include <charconv>
#include <string_view>

#include "platform/dialog.hpp"

namespace plat {

Dialog::Control* Dialog::find_any(int id) {
  for (Control& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const Dialog::Control* Dialog::find_any(int id) const {
  return const_cast<Dialog*>(this)->find_any(id);
}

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
  controls_.push_back(std::move(c));
  changed();
}

void Dialog::set_bitmap(int id, Image image) {
  if (Control* c = find(id, Kind::Bitmap)) {
    bool sound = image.w > 0 && image.h > 0 &&
                 image.argb.size() == static_cast<size_t>(image.w) * static_cast<size_t>(image.h);
    c->image = sound ? std::move(image) : Image{};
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
  if (pos < 0 || pos > count) pos = count;
  c->rows.insert(c->rows.begin() + pos, std::move(text));
  if (c->selection >= pos) ++c->selection;  // the selected row keeps its text
  changed();
}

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

void Dialog::send(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (proc_) proc_(*this, msg, wparam, lparam, user_);
}

void Dialog::attach(Proc proc, void* user) {
  proc_ = proc;
  user_ = user;
  ended_ = false;
  send(InitDialog, 0, 0);
}

void Dialog::end(int code) {
  ended_ = true;
  end_code_ = code;
}

void Dialog::click(int id) {
  Control* c = find_any(id);
  if (!c || !c->enabled || (c->kind != Kind::Button && c->kind != Kind::Checkbox)) return;
  if (c->kind == Kind::Checkbox) {
    c->checked = !c->checked;
    changed();
  }
  send(Command, command_wparam(id, Clicked), 0);
}

void Dialog::pick(int id, int row) {
  Control* c = find(id, Kind::DropList);
  if (!c || !c->enabled || row < 0 || row >= static_cast<int>(c->rows.size())) return;
  if (row == c->selection) return;
  c->selection = row;
  changed();
  send(Command, command_wparam(id, SelChange), 0);
}

void Dialog::key_escape() { send(Command, command_wparam(CANCEL_ID, Clicked), 0); }

void Dialog::close_requested() { key_escape(); }

void Dialog::key_enter() {
  for (const Control& c : controls_)
    if (c.kind == Kind::Button && c.is_default) {
      if (c.enabled) send(Command, command_wparam(c.id, Clicked), 0);
      return;
    }
}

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
      if (err != std::errc{} || end != word.data() + word.size()) row = -1;
    }
  }
  // The row first: the box may disable the list.
  if (list && row >= 0 && !ended_) pick(list->id, row);
  if (box && box_state >= 0 && box->checked != (box_state == 1) && !ended_) click(box->id);
  if (!ended_) cancel ? key_escape() : key_enter();
  proc_ = nullptr;
  return ended_ ? end_code_ : -1;
}

}  // namespace plat
