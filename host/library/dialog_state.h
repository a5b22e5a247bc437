#pragma once

#include "host/interface/dialogs.h"

#include <list>
#include <map>

namespace standin {

/// A statement of a dialog script that shows a value.
struct Gadget {
    std::string kind;
    std::string symbol;
};

/// All that the host keeps of a dialog, and what the stand-in does with dialogs as a user would.
struct DialogState {
    static DialogState& of(const AP_Interface& dialog) { return *dialog.state_; }
    /// Those that exist, in the order of their making.
    static std::vector<AP_Interface*>& all();
    /// Those whose DIALOG value is not 0.
    static std::vector<AP_Interface*> open();

    /// Types a text into the dialog's FILENAME_FIELD, presses its ACTION_BUTTON; each announces its change. Either
    /// throws a `UsageError` when the dialog has no such gadget.
    static void enterFile(AP_Interface& dialog, const std::string& path);
    static void press(AP_Interface& dialog);
    /// The text of its MESSAGE; empty when it has none.
    static std::string status(const AP_Interface& dialog);

    /// The value of the first gadget of that kind; null when there is none.
    UI_Value* valueOf(std::string_view kind) const;

    std::map<std::string, UI_Value*, std::less<>> symbols{};
    std::list<UI_Value> ownValues{};
    std::vector<Gadget> gadgets{};
};

} // namespace standin
