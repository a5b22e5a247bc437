/*
 * Finds and reads dialog scripts, and keeps the values that connect a dialog's gadgets with the
 * handlers interested in them. readUIFile reduces a script to pairs of gadget kind and symbol;
 * symbols lead to values, which are either handed in through setValueSymbol or made on demand.
 * enterFile and press then act on a value found by its gadget's kind: they assign it and call
 * changed, which runs the handlers. A list shared by all dialogs tracks those alive.
 */
#include "host/interface/dialogs.h"

#include "host/library/dialog_state.h"
#include "host/library/errors.h"
#include "host/library/text.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

using namespace standin;

namespace {

std::optional<std::string> findScript(const char* name)
{
    // An absolute name is tried as it stands, through the empty folder; a relative one is tried in
    // the folders in turn, and the first regular file wins.
    std::vector<std::string> folders{""};
    if (*name != '/') {
        const char* searchPath = std::getenv("HOUDINI_UI_PATH");
        folders = searchPath ? split(searchPath, ':') : std::vector{expandVariables("$HH/config/Applications", 1)};
    }
    for (const std::string& folder : folders) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) return path.string();
    }
    return std::nullopt;
}

/// The script without its comments and with empty quotes; none when a quote or a bracket is left open.
std::optional<std::string> blankedScript(std::string_view script)
{
    std::string blanked;
    int depth = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script.substr(i, 2) == "//") {
            // Stops on the line's end, which is still copied below. A comment that ends the script
            // leaves the index at the script's size, hence the check before copying.
            i = std::min(script.find('\n', i), script.size());
        } else if (script[i] == '"') {
            // Quoted text may hold brackets, semicolons or "//", so it is jumped over whole.
            i = script.find('"', i + 1);
            if (i == script.npos) return std::nullopt;
            blanked += "\"\"";
            continue;
        } else if (script[i] == '{' || script[i] == '}') {
            depth += script[i] == '{' ? 1 : -1;
            if (depth < 0) return std::nullopt;
        }
        if (i < script.size()) blanked += script[i];
    }
    if (depth != 0) return std::nullopt;
    return blanked;
}

// Brackets end a statement just as semicolons do. From "{ a = LABEL "" VALUE(b.val); }" comes a
// gadget of kind LABEL with the symbol b.val. A statement lacking either part is skipped, and a
// script without a DIALOG is refused.
std::optional<std::vector<Gadget>> readGadgets(std::string_view script)
{
    const std::optional<std::string> blanked = blankedScript(script);
    if (!blanked) return std::nullopt;
    static const std::regex kKind(R"(=\s*([A-Z_]+))"), kValue(R"(VALUE\(\s*([A-Za-z_][\w.]*)\s*\))");
    std::vector<Gadget> gadgets;
    for (const std::string& statement : split(std::regex_replace(*blanked, std::regex("[{}]"), ";"), ';')) {
        std::smatch kind, value;
        if (std::regex_search(statement, kind, kKind) && std::regex_search(statement, value, kValue))
            gadgets.push_back({kind[1], value[1]});
    }
    if (std::ranges::count(gadgets, "DIALOG", &Gadget::kind) == 0) return std::nullopt;
    return gadgets;
}

UI_Value& valueOfKind(const AP_Interface& dialog, std::string_view kind)
{
    UI_Value* value = DialogState::of(dialog).valueOf(kind);
    if (!value) throw UsageError("the dialog has no " + std::string(kind));
    return *value;
}

} // namespace

UI_Object::~UI_Object() = default;

UI_Value& UI_Value::operator=(int value)
{
    text_ = std::to_string(value);
    return *this;
}

UI_Value& UI_Value::operator=(const char* text)
{
    text_ = text ? text : "";
    return *this;
}

// Text that does not start with a number, or starts with one beyond int, gives 0; "12abc" gives
// 12.
UI_Value::operator int() const
{
    int value = 0;
    std::from_chars(text_.data(), text_.data() + text_.size(), value);
    return value;
}

void UI_Value::addInterest(UI_Object* client, UI_EventMethod method)
{
    interests_.push_back({client, method});
}

void UI_Value::changed(UI_Object* origin)
{
    UI_Event event{this, origin};
    // A handler may take a further interest.
    for (const Interest interest : std::vector(interests_)) (interest.client->*interest.method)(&event);
}

AP_Interface::AP_Interface() : state_(std::make_unique<DialogState>())
{
    DialogState::all().push_back(this);
}

AP_Interface::~AP_Interface()
{
    std::erase(DialogState::all(), this);
}

void AP_Interface::setValueSymbol(const char* symbol, UI_Value* value)
{
    state_->symbols[symbol] = value;
}

bool AP_Interface::readUIFile(const char* name)
{
    const std::optional<std::string> path = findScript(name);
    if (!path) return false;
    std::ifstream file(*path);
    std::ostringstream script;
    script << file.rdbuf();
    const std::optional<std::vector<Gadget>> gadgets = file ? readGadgets(script.str()) : std::nullopt;
    // Nothing of the dialog has changed up to here, so a failed read leaves the earlier gadgets in
    // place.
    if (!gadgets) return false;
    state_->gadgets = *gadgets;
    // Gives a value to those symbols that have none yet, which valueOf relies on when it looks
    // them up with at.
    for (const Gadget& gadget : *gadgets) getValueSymbol(gadget.symbol.c_str());
    return true;
}

UI_Value* AP_Interface::getValueSymbol(const char* symbol)
{
    // The reference lets the next line write a new value into the map. The list never moves its
    // elements, so pointers handed out earlier stay good as more are added.
    UI_Value*& value = state_->symbols[symbol];
    if (!value) value = &state_->ownValues.emplace_back();
    return value;
}

namespace standin {

std::vector<AP_Interface*>& DialogState::all()
{
    static std::vector<AP_Interface*> dialogs;
    return dialogs;
}

std::vector<AP_Interface*> DialogState::open()
{
    std::vector<AP_Interface*> open;
    for (AP_Interface* dialog : all())
        if (const UI_Value* shown = of(*dialog).valueOf("DIALOG"); shown && int(*shown) != 0) open.push_back(dialog);
    return open;
}

void DialogState::enterFile(AP_Interface& dialog, const std::string& path)
{
    UI_Value& field = valueOfKind(dialog, "FILENAME_FIELD");
    // Assigning tells nobody; it takes changed to run the handlers.
    field = path.c_str();
    field.changed(nullptr);
}

void DialogState::press(AP_Interface& dialog)
{
    UI_Value& button = valueOfKind(dialog, "ACTION_BUTTON");
    button = 1;
    button.changed(nullptr);
}

std::string DialogState::status(const AP_Interface& dialog)
{
    const UI_Value* message = of(dialog).valueOf("MESSAGE");
    return message ? static_cast<const char*>(*message) : "";
}

UI_Value* DialogState::valueOf(std::string_view kind) const
{
    const auto gadget = std::ranges::find(gadgets, kind, &Gadget::kind);
    if (gadget == gadgets.end()) return nullptr;
    return symbols.at(gadget->symbol);
}

} // namespace standin
