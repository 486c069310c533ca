// The dialog script: parsing, playing the user's actions on the running
// modal dialog, answers for the helpers it opens, and the record of what
// each dialog looked like. SCRIPT.md describes the lines.
#include "window.h"

#include "win32_host.h"

#include <safeio.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

namespace {

using mfc::detail::Kind;
using mfc::detail::Window;

// One parsed script line. line is its number in the script, used in error messages; id is 0 and
// text is empty for verbs that take neither.
struct Action {
    int line;
    std::string verb;
    int id;
    std::wstring text;
    int number;  // of `slide N` and `select ID #N`
};

// All script state, shared by the loader, run_modal, take_answer and the records. actions is
// consumed from the front, and once failed is set no further action or answer is taken.
struct Script {
    std::deque<Action> actions;
    std::vector<std::string> errors;
    bool failed = false;
    std::vector<mfc::DialogState> states;
    std::vector<std::string> events;
    // Owns the windows made by create_host_window until destroy_host_window removes them.
    std::vector<std::unique_ptr<Window>> host_windows;
    // The line of the action being played or answered, prefixed to every error that fail records.
    int current_line = 0;
    std::function<void(CWnd*)> show_watcher;
};

Script& script()
{
    static Script state;
    return state;
}

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first call only measures the UTF-8 text in wide characters. A failed measure gives an
    // empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The same measure-then-convert pattern as widen, in the other direction.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// takes_id means a control id must follow the verb. takes_text means the rest of the line is its
// value.
struct VerbRow {
    const char* verb;
    bool takes_id;
    bool takes_text;
};

// One row per line kind: whether a control id and a text follow.
// clang-format off
static const VerbRow kVerbs[] = {
    {"click", true, false},
    {"check", true, false},
    {"uncheck", true, false},
    {"select", true, true},
    {"type", true, true},
    {"slide", true, true},
    {"repaint", true, false},
    {"ok", false, false},
    {"cancel", false, false},
    {"escape", false, false},
    {"close", false, false},
    {"enter", false, false},
    {"help", false, false},
    {"show", false, false},
    {"file", false, true},
    {"message", false, true},
    {"color", false, true},
};
// clang-format on

// An owner-drawn list's last paint: the swatch colour it filled (without
// the palette-relative flag) and the text it wrote.
std::string painted_text(const mfc::ItemPaint& paint)
{
    // Only the first fill and the first text count. The colour is masked to its low 24 bits, so
    // 0x02FF0000 prints as 0xFF0000.
    std::string out;
    for (const win32::DrawOp& op : paint.drawn)
        if (op.kind == win32::DrawKind::fill) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(op.brush & 0xFFFFFFu));
            out += std::string(" swatch ") + colour;
            break;
        }
    for (const win32::DrawOp& op : paint.drawn)
        if (op.kind == win32::DrawKind::text) {
            out += " \"" + narrow(op.text) + "\"";
            break;
        }
    return out.empty() ? " nothing painted" : out;
}

// A word as an error shows it: control characters escaped, so that a word
// that differs from a known one by an unseen byte does not look the same.
std::string shown(const std::string& word) { return "\"" + safeio::shown_controls(word) + "\""; }

using safeio::Number;

// A whole decimal number, an optional sign and digits only, that an int
// holds.
Number parse_number(const std::string& word, int& out)
{
    // safeio checks the range against INT_MIN and INT_MAX, so the narrowing cast cannot overflow.
    // out is left untouched on failure.
    long long value = 0;
    const Number result = safeio::parse_integer(word, INT_MIN, INT_MAX, value);
    if (result == Number::ok)
        out = static_cast<int>(value);
    return result;
}

// The number in a line's value (`digits`, the whole value or what follows
// its #), or why the line is refused ("" when it is taken).
std::string value_number(const std::string& verb, const std::string& value, const std::string& digits, int& out)
{
    // An out-of-range number falls out of the switch to the range message. value is what the
    // messages quote and digits is what gets parsed, so for "select 5 #x" the message quotes #x.
    switch (parse_number(digits, out)) {
    case Number::ok:
        return "";
    case Number::not_a_number:
        return "\"" + verb + "\" needs a number, not " + shown(value);
    case Number::out_of_range:
        break;
    }
    return "\"" + verb + "\" value " + shown(value) + " is out of range";
}

// Why the value of a line is refused, or "" when it is taken.
std::string check_value(const std::string& verb, const std::string& text, int& number)
{
    // Called only with a non-empty value, so text[0] exists. For example, slide 12 parses 12,
    // select 5 #3 parses 3, message yes is taken as a word and message 6 as a number, while select
    // 5 Red and type texts pass as they are.
    if (verb == "slide" || verb == "color")
        return value_number(verb, text, text, number);
    if (verb == "select" && text[0] == '#')
        return value_number(verb, text, text.substr(1), number);
    if (verb == "message" && text != "ok" && text != "cancel" && text != "yes" && text != "no")
        return value_number(verb, text, text, number);
    return "";
}

// These verbs are not played on the dialog. take_answer hands each one to whoever asks for that
// kind.
bool is_answer(const std::string& verb) { return verb == "file" || verb == "message" || verb == "color"; }

// The rest of a line as text: trimmed, or the inside of double quotes.
bool parse_text(const std::string& rest, std::string& out)
{
    // A rest of only spaces and tabs gives an empty text. Trailing carriage returns are trimmed so
    // that CRLF scripts parse the same.
    std::size_t b = rest.find_first_not_of(" \t");
    if (b == std::string::npos) {
        out.clear();
        return true;
    }
    std::size_t e = rest.find_last_not_of(" \t\r");
    std::string t = rest.substr(b, e - b + 1);
    // A value that opens with a quote must also close with one. The quotes are stripped and
    // nothing inside is unescaped, so "  x  " keeps its inner spaces, and a lone " is refused.
    if (t.front() == '"') {
        if (t.size() < 2 || t.back() != '"')
            return false;
        t = t.substr(1, t.size() - 2);
    }
    out = t;
    return true;
}

// Errors collect rather than stop play. Once failed is set, run_modal cancels the dialog at its
// next step and take_answer refuses answers.
void fail(const std::string& text)
{
    Script& s = script();
    s.errors.push_back("line " + std::to_string(s.current_line) + ": " + text);
    s.failed = true;
}

std::string control_name(const Window& c) { return "control " + std::to_string(c.id); }

// A dialog as the user knows it: by its title; by its template id when it
// has none.
std::string dialog_name(const Window& dialog)
{
    // For example, a dialog titled Options shows as the dialog "Options", and an untitled one with
    // id 100 shows as dialog 100.
    return dialog.text.empty() ? "dialog " + std::to_string(dialog.id) : "the dialog \"" + narrow(dialog.text) + "\"";
}

// The control an action addresses, when the user could reach it.
Window* reachable(Window& dialog, const Action& a)
{
    // The checks go in the order a user meets them: existence, then visibility, then enabled. Each
    // refusal records an error and returns null.
    Window* c = mfc::detail::child(dialog, a.id);
    if (!c) {
        fail(dialog_name(dialog) + " has no control " + std::to_string(a.id));
        return nullptr;
    }
    if (!c->visible) {
        fail(control_name(*c) + " is hidden");
        return nullptr;
    }
    if (!c->enabled) {
        fail(control_name(*c) + " is disabled");
        return nullptr;
    }
    return c;
}

// Goes straight to the dialog's window procedure as WM_COMMAND with BN_CLICKED and a null control
// handle. A dialog with no bound object gets nothing.
void command(Window& dialog, int id)
{
    if (dialog.bound)
        dialog.bound->WindowProc(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void play(Window& dialog, const Action& a)
{
    const std::string& v = a.verb;
    // show records a snapshot with result 0, which describe prints without an ending, and then
    // lets the watcher inspect the live dialog.
    if (v == "show") {
        mfc::detail::record_state(mfc::detail::snapshot(dialog, 0));
        if (script().show_watcher && dialog.bound)
            script().show_watcher(dialog.bound);
        return;
    }
    // escape and close cancel even when there is no Cancel button or it is disabled. cancel, by
    // contrast, must reach IDCANCEL as a control.
    if (v == "escape" || v == "close") {
        command(dialog, IDCANCEL);
        return;
    }
    if (v == "ok" || v == "cancel" || v == "enter") {
        Action click = a;
        // enter presses IDOK exactly as ok does.
        click.id = v == "cancel" ? IDCANCEL : IDOK;
        if (reachable(dialog, click))
            command(dialog, click.id);
        return;
    }
    if (v == "help") {
        // The dialog's own id goes in as the control id. No item handle or mouse position is
        // given.
        HELPINFO info{sizeof(HELPINFO), 1, dialog.id, nullptr, 0, 0, 0};
        if (dialog.bound)
            dialog.bound->WindowProc(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    Window* c = reachable(dialog, a);
    if (!c)
        return;
    // A box already as asked is left alone, as a user would leave it.
    if (v == "check" || v == "uncheck") {
        if (c->kind != Kind::checkbox) {
            fail(control_name(*c) + " is not a check box");
            return;
        }
        if ((c->check != 0) == (v == "check"))
            return;
    }
    // Each acting verb moves focus to its control before changing it, as a user's click would.
    // repaint leaves the focus where it was.
    if (v != "repaint")
        dialog.focus = c;
    if (v == "click" || v == "check" || v == "uncheck") {
        if (c->kind == Kind::checkbox)
            c->check = c->check ? 0 : 1;
        else if (c->kind != Kind::button) {
            fail(control_name(*c) + " is not a button");
            return;
        }
        mfc::detail::notify_parent(*c, BN_CLICKED);
    } else if (v == "select") {
        if (c->kind != Kind::combobox) {
            fail(control_name(*c) + " is not a list");
            return;
        }
        int index = CB_ERR;
        // select #N picks by index, checked against the list's items. Any other value is looked up
        // through CB_FINDSTRING across the whole list, with whatever matching the list's handler
        // does.
        if (!a.text.empty() && a.text[0] == L'#') {
            index = a.number;
            if (index < 0 || index >= static_cast<int>(c->items.size()))
                index = CB_ERR;
        } else {
            index = static_cast<int>(mfc::detail::control_message(*c, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                                  reinterpret_cast<LPARAM>(a.text.c_str())));
        }
        if (index == CB_ERR) {
            fail(control_name(*c) + " has no entry \"" + narrow(a.text) + "\"");
            return;
        }
        // The selection is set before CBN_SELCHANGE and CBN_CLOSEUP, so both handlers see it.
        c->selection = index;
        mfc::detail::notify_parent(*c, CBN_SELCHANGE);
        mfc::detail::notify_parent(*c, CBN_CLOSEUP);
    } else if (v == "type") {
        if (c->kind != Kind::edit || (c->style & ES_READONLY)) {
            fail(control_name(*c) + " takes no typing");
            return;
        }
        // Typing replaces the text. Clearing sends one EN_UPDATE, and then each appended character
        // sends its own; an empty type value just clears.
        if (!c->text.empty()) {
            c->text.clear();
            mfc::detail::notify_parent(*c, EN_UPDATE);
        }
        for (wchar_t ch : a.text) {
            // A handler may destroy the edit or its dialog mid-typing, and the rest of the text is
            // then dropped.
            if (!mfc::detail::alive(mfc::detail::handle_of(c)))
                return;
            // For example, with limit 3, typing abcd leaves abc, and the d is ignored with no
            // error.
            if (c->limit > 0 && static_cast<int>(c->text.size()) >= c->limit)
                continue;  // the edit refuses the key
            c->text += ch;
            mfc::detail::notify_parent(*c, EN_UPDATE);
        }
    } else if (v == "slide") {
        if (c->kind != Kind::trackbar) {
            fail(control_name(*c) + " is not a slider");
            return;
        }
        const int wanted = a.number;
        // For example, with range 0..10, slide 15 sets 10 and slide -2 sets 0. NM_CUSTOMDRAW goes
        // out at once, whereas repaint only marks a control for paint.
        c->position = wanted < c->range_min ? c->range_min : wanted > c->range_max ? c->range_max : wanted;
        mfc::detail::notify_parent(*c, NM_CUSTOMDRAW);
        mfc::detail::notify_parent(*c, NM_RELEASEDCAPTURE);
    } else if (v == "repaint") {
        c->needs_paint = true;
    }
}

}  // namespace

namespace mfc {

bool load_script(const std::string& text, std::string& error)
{
    // Lines are parsed into a local deque, so a failing script leaves the loaded one untouched. On
    // success it replaces the actions and clears errors and failure, but keeps states, events and
    // the show watcher.
    std::deque<Action> actions;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // A NUL would end the line's words and texts unseen.
        if (line.find('\0') != std::string::npos) {
            error = where + "holds a NUL character";
            return false;
        }
        std::istringstream words(line);
        std::string verb;
        // Blank lines, and lines whose first word starts with #, are skipped.
        if (!(words >> verb) || verb[0] == '#')
            continue;
        const VerbRow* row = nullptr;
        // Verbs match exactly, including case.
        for (const VerbRow& r : kVerbs)
            if (verb == r.verb)
                row = &r;
        if (!row) {
            error = where + "unknown action " + shown(verb);
            return false;
        }
        Action a{number, verb, 0, L"", 0};
        if (row->takes_id) {
            std::string id;
            // A missing id counts as not a number.
            const Number n = words >> id ? parse_number(id, a.id) : Number::not_a_number;
            if (n != Number::ok) {
                error = where + "\"" + verb + "\"" +
                        (n == Number::not_a_number ? " needs a control id"
                                                   : " control id " + shown(id) + " is out of range");
                return false;
            }
        }
        // For verbs without a value, anything after the id is never read.
        if (row->takes_text) {
            std::string rest, t;
            std::getline(words, rest);
            // Only type may have an empty value, which means clearing the edit.
            if (!parse_text(rest, t) || (t.empty() && verb != "type")) {
                error = where + "\"" + verb + "\" needs a value";
                return false;
            }
            const std::string refused = t.empty() ? std::string() : check_value(verb, t, a.number);
            if (!refused.empty()) {
                error = where + refused;
                return false;
            }
            a.text = widen(t);
        }
        actions.push_back(a);
    }
    Script& s = script();
    s.actions = actions;
    s.errors.clear();
    s.failed = false;
    return true;
}

void clear_script()
{
    // Unlike a new load, this also drops the show watcher. States and events are cleared by their
    // own calls.
    Script& s = script();
    s.actions.clear();
    s.errors.clear();
    s.failed = false;
    s.show_watcher = nullptr;
}

void on_show(std::function<void(CWnd* dialog)> watcher) { script().show_watcher = std::move(watcher); }

std::size_t script_actions_left() { return script().actions.size(); }

std::vector<std::string> script_errors() { return script().errors; }

// An answer is taken only when it is the very next action and nothing has failed; it is never
// searched for further down. An answer out of order later reaches run_modal, which refuses it.
bool take_answer(const char* kind, std::wstring& value)
{
    Script& s = script();
    if (s.failed || s.actions.empty() || s.actions.front().verb != kind)
        return false;
    s.current_line = s.actions.front().line;
    value = s.actions.front().text;
    s.actions.pop_front();
    return true;
}

// Returns a copy. The records outlive scripts until clear_dialog_states or clear_events empties
// them.
std::vector<DialogState> dialog_states() { return script().states; }

void clear_dialog_states() { script().states.clear(); }

std::string describe(const DialogState& d)
{
    std::ostringstream out;
    out << "Dialog " << d.template_id << " \"" << narrow(d.caption) << "\"";
    // A zero result, as from show, prints no ending.
    if (d.result)
        out << " ended with "
            << (d.result == IDOK       ? "IDOK"
                : d.result == IDCANCEL ? "IDCANCEL"
                                       : std::to_string(d.result));
    out << "\n";
    for (const ControlState& c : d.controls) {
        // Controls with id -1 show as a dash.
        out << "  " << (c.id == -1 ? std::string("-") : std::to_string(c.id)) << " " << narrow(c.cls);
        if (c.cls == L"COMBOBOX") {
            out << " selection "
                << (c.selection >= 0 ? "\"" + narrow(c.items[static_cast<std::size_t>(c.selection)]) + "\"" : "none")
                << " of [";
            for (std::size_t i = 0; i < c.items.size(); ++i)
                out << (i ? ", " : "") << narrow(c.items[i]);
            out << "]";
            if (c.owner_drawn)
                out << painted_text(c.painted);
        } else if (c.cls == L"TRACKBAR") {
            out << " position " << c.position << " of " << c.range_min << ".." << c.range_max;
        } else {
            out << " \"" << narrow(c.text) << "\"";
        }
        if (c.cls == L"CHECKBOX")
            out << (c.check ? " checked" : " unchecked");
        if (!c.enabled)
            out << " disabled";
        if (!c.visible)
            out << " hidden";
        out << "\n";
    }
    return out.str();
}

std::vector<std::string> events() { return script().events; }
void record_event(const std::string& event) { script().events.push_back(event); }
void clear_events() { script().events.clear(); }

HWND create_host_window()
{
    // The handle is taken before registering. Ownership then moves to the script's host_windows
    // list.
    std::unique_ptr<Window> w(new Window);
    w->kind = Kind::host;
    w->cls = L"HOST";
    HWND handle = detail::handle_of(w.get());
    detail::register_window(w.get());
    script().host_windows.push_back(std::move(w));
    return handle;
}

void destroy_host_window(HWND window)
{
    auto& list = script().host_windows;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (detail::handle_of(it->get()) == window) {
            // Unregistered before it is freed. A handle that is not in the list is ignored.
            detail::unregister_tree(it->get());
            list.erase(it);
            return;
        }
}

bool is_window(HWND window) { return detail::alive(window); }

}  // namespace mfc

namespace mfc::detail {

void prime_message_answer()
{
    std::wstring answer;
    if (!take_answer("message", answer))
        return;
    struct Row {
        const wchar_t* name;
        int value;
    };
    static const Row rows[] = {{L"ok", IDOK}, {L"cancel", IDCANCEL}, {L"yes", IDYES}, {L"no", IDNO}};
    // The script's reader took only a number or one of these words.
    std::string digits;
    // Non-ASCII characters become ?, which parse_number refuses, so value stays 0 unless a word
    // from rows matches. For example, message 6 pushes 6 and message yes pushes IDYES.
    for (wchar_t c : answer)
        digits += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    int value = 0;
    parse_number(digits, value);
    for (const Row& r : rows)
        if (answer == r.name)
            value = r.value;
    win32::push_message_box_answer(value);
}

void script_error(const std::string& text) { fail(text); }

void run_modal(Window& dialog)
{
    Script& s = script();
    // Paints once before the first action, then after each action unless the dialog ended.
    // Temporaries are freed after every step, so FromHandle objects never outlive one action.
    paint(dialog);
    free_temporaries();
    while (!dialog.ended) {
        if (s.failed || s.actions.empty()) {
            // Nothing more from the user: the dialog is closed by its close box.
            command(dialog, IDCANCEL);
            // A handler that ignores the cancel still gets the dialog ended with IDCANCEL, so the
            // loop always ends.
            if (!dialog.ended) {
                dialog.ended = true;
                dialog.result = IDCANCEL;
            }
            break;
        }
        const Action a = s.actions.front();
        s.actions.pop_front();
        s.current_line = a.line;
        // No helper is open to take an answer reaching this point. It records an error, so the
        // next round cancels the dialog.
        if (is_answer(a.verb))
            fail("\"" + a.verb + "\" answers nothing that is open");
        else
            play(dialog, a);
        if (!dialog.ended)
            paint(dialog);
        free_temporaries();
    }
    // Unlike a show snapshot, this final one carries the dialog's result.
    record_state(snapshot(dialog, dialog.result));
}

DialogState snapshot(const Window& dialog, int result)
{
    // Copies each child's look and the texts of its items, but not the item data. painted is the
    // list's last paint.
    DialogState d{static_cast<unsigned>(dialog.id), dialog.text, result, {}};
    for (const auto& c : dialog.children) {
        ControlState cs{c->id,        c->cls,      c->text,      c->enabled,   c->visible,      c->check,     {},
                        c->selection, c->position, c->range_min, c->range_max, owner_drawn(*c), c->last_paint};
        for (const Window::Item& item : c->items)
            cs.items.push_back(item.text);
        d.controls.push_back(cs);
    }
    return d;
}

void record_state(const DialogState& state) { script().states.push_back(state); }

}  // namespace mfc::detail
